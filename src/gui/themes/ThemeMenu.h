#pragma once

#include <QMenu>
#include <QPointer>

class SheetRequests;
class TabsAndWindows;
class TerminalSession;

// "Terminal Color Scheme": the built-in schemes, then the user's own (those of the tab's store), the tab's
// scheme checked; choosing one gives it to the tab and to the tab's saved session. Ends with a link to the
// settings window (disabled while no settings window is registered).
//
// Main thread only. The entries are rebuilt each time the menu opens, from the tab as it is then;
// the menu refers to its tab weakly.
class ThemeMenu : public QMenu
{
    Q_OBJECT
public:
    ThemeMenu(TabsAndWindows& tabs, SheetRequests& sheets, TerminalSession& tab, QWidget* parent = nullptr);

    // Fills the entries from the current state (also done whenever the menu is about to show).
    void rebuild();

private:
    TabsAndWindows& m_tabs;
    SheetRequests& m_sheets;
    QPointer<TerminalSession> m_tab;
};
