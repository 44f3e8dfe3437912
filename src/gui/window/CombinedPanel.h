#pragma once

#include <QWidget>

#include <functional>

class Defaults;
class SheetRequests;
class QButtonGroup;
class QStackedWidget;

// Sessions and Commands stacked behind a two-way switch; the switch's choice is the shared setting
// "panelSideTab". The Commands panel is made the first time it is chosen (a first window shows
// Sessions). Main thread; the panels inside are owned by this widget.
class CombinedPanel : public QWidget
{
    Q_OBJECT
public:
    CombinedPanel(Defaults& defaults, SheetRequests& sheets, QWidget* sessions,
                  std::function<QWidget*()> makeCommands, QWidget* parent = nullptr);

    // "sessions" or "commands": what the switch shows as chosen.
    QString selection() const;
    // The user's choice on the switch.
    void choose(const QString& value);

private:
    void refresh();

    Defaults& m_defaults;
    SheetRequests& m_sheets;
    QButtonGroup* m_switch = nullptr;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_sessions = nullptr;
    QWidget* m_commands = nullptr;
    std::function<QWidget*()> m_makeCommands;
};
