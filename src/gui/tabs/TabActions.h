#pragma once

class QMenu;
class QWidget;
class SheetRequests;
class TabsAndWindows;
class TerminalSession;

// The actions on one terminal tab that several menus offer (the toolbar's Log menu, the tab's
// context menu, the Session menu), defined once. Main thread. Dialogs open window-modal over
// `parent`'s window; failures are reported by the tab itself (notices in its terminal, an alert
// for a failed save).
class TabActions
{
public:
    // Stops an open log (with its "Logging stopped" notice), else starts an automatic one.
    static void toggleLogging(TerminalSession& tab);
    // The user picks the log file; logging starts into it.
    static void logSessionAs(TerminalSession& tab, QWidget* parent);
    // Shows the tab's last log file in the file manager; nothing when it never logged.
    static void showLogInFileManager(const TerminalSession& tab);
    // Asks for the Share Log sheet with the tab's last log preselected (none when it never logged).
    static void shareLog(const TerminalSession& tab, TabsAndWindows& tabs);
    // The user picks a file; the whole terminal text is written to it.
    static void saveOutputAs(TerminalSession& tab, QWidget* parent);
    // Replaces the clipboard's content with the tab's whole output text.
    static void copyAllOutput(const TerminalSession& tab);

    // The logging items, in order: Start/Stop Logging, Log Session As…, Show Log in File Manager
    // (once the tab has a log file), Share Log… (enabled once a Share Log sheet exists), a
    // separator, Save Output As…, Copy All Output. Each holds the tab weakly.
    static void addLoggingItems(QMenu& menu, TerminalSession& tab, TabsAndWindows& tabs,
                                const SheetRequests& sheets, QWidget* parent);
};
