#pragma once

#include <QWidget>

class ComposeState;
class Defaults;
class QLabel;
class QPushButton;
class SheetRequests;

// The bar under the terminal while Compose is in its own window: Show brings that window forward
// (the editor takes the keys), Dock Here puts Compose back under the terminal. Main thread.
class ComposeFloatingBar : public QWidget
{
    Q_OBJECT
public:
    ComposeFloatingBar(ComposeState& state, Defaults& defaults, SheetRequests& sheets,
                       QWidget* parent = nullptr);

    QPushButton* showButton() const { return m_show; }
    QPushButton* dockButton() const { return m_dock; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    Defaults& m_defaults;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QPushButton* m_show = nullptr;
    QPushButton* m_dock = nullptr;
};
