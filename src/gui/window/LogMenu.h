#pragma once

#include <QPointer>
#include <QToolButton>

class QMenu;
class SheetRequests;
class TabsAndWindows;
class TerminalSession;

// The Log button of one tab: a click starts or stops the tab's session log, the arrow opens the
// other logging actions (TabActions). While the tab logs, the label is red with the filled
// symbol. Main thread; holds the tab weakly and follows its logging state.
class LogMenu : public QToolButton
{
    Q_OBJECT
public:
    LogMenu(TerminalSession& tab, TabsAndWindows& tabs, SheetRequests& sheets, QWidget* parent = nullptr);

    TerminalSession* tab() const { return m_tab.data(); }
    // The pull-down menu, filled afresh each time it opens.
    QMenu* pullDown() const { return m_menu; }
    // Fills the menu for the tab's state now (it does so itself before it shows).
    void fillMenu();

private:
    void follow();

    QPointer<TerminalSession> m_tab;
    TabsAndWindows& m_tabs;
    SheetRequests& m_sheets;
    QMenu* m_menu = nullptr;
};
