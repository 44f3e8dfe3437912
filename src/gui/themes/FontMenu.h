#pragma once

#include <QMenu>
#include <QPointer>

class Defaults;
class SheetRequests;
class TabsAndWindows;
class TerminalSession;

// "Font (<family> <size> pt)": Bigger, Smaller and Default Size, then the system font and every
// installed fixed-pitch family, the tab's own checked; a choice goes to the tab and its saved
// session (the model keeps sizes within 8...48). Ends with a link to the settings window (disabled
// while no settings window is registered).
//
// Main thread only. Rebuilt each time it opens; refers to its tab weakly.
class FontMenu : public QMenu
{
    Q_OBJECT
public:
    // What the menu calls the system's own fixed-pitch font (an empty family).
    static QString systemFontLabel();

    FontMenu(Defaults& defaults, TabsAndWindows& tabs, SheetRequests& sheets, TerminalSession& tab,
             QWidget* parent = nullptr);

    void rebuild();
    // The size that "Default Size" gives: the `defaultFontSize` setting when at least 8, else 14.
    static double defaultSize(const Defaults& defaults);

private:
    Defaults& m_defaults;
    TabsAndWindows& m_tabs;
    SheetRequests& m_sheets;
    QPointer<TerminalSession> m_tab;
};
