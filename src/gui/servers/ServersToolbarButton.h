#pragma once

#include <QToolButton>

class ContentView;
class ServersModel;

// The main window's servers button: opens the servers window; white on green while a server runs,
// with what runs in its tooltip. Main thread; the model outlives it.
class ServersToolbarButton : public QToolButton
{
    Q_OBJECT
public:
    explicit ServersToolbarButton(ServersModel& model, QWidget* parent = nullptr);

    // Puts a button into the window's toolbar, at the place kept for it.
    static ServersToolbarButton* install(ContentView& window, ServersModel& model);

    ServersModel& model() const { return m_model; }
    // Whether it shows the running look.
    bool lit() const { return m_lit; }

private:
    void follow();

    ServersModel& m_model;
    bool m_lit = false;
};
