#pragma once

#include "core/model/Session.h"
#include "gui/platform/MenuRows.h"

#include <QUuid>

#include <functional>
#include <optional>

class QMenu;
class QWidget;
class SessionLibrary;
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
    // --- The session again, and the tab's window. New main windows open through the sheet
    // requests' window requests ("terminal" with the window's id).
    // The tab's own copy of its session (with the tab's scheme and font) again, in the tab's window.
    static void cloneSession(const TerminalSession& tab, TabsAndWindows& tabs);
    // The same in a new window, which opens once a tab is there for it (after a network profile,
    // when the session has one); a clone that makes no tab (RDP, VNC, a web page in the browser or
    // one whose origin is open already) opens no empty window. Returns the new window's id.
    static QUuid cloneInNewWindow(const TerminalSession& tab, TabsAndWindows& tabs, SheetRequests& sheets);
    // Moves the tab itself to a new window and opens it.
    static QUuid sendToNewWindow(TerminalSession& tab, TabsAndWindows& tabs, SheetRequests& sheets);
    // "Edit Session Settings…" on the saved session of the tab, else "Save to Session List…".
    static QString editSessionTitle(const TerminalSession& tab, const TabsAndWindows& tabs);
    static void editOrSaveSession(const TerminalSession& tab, TabsAndWindows& tabs,
                                  const SessionLibrary& library, SheetRequests& sheets);
    // A file tab to the same host in the tab's window: the session as SFTP, named "<name> (SFTP)",
    // under the same id, so editing it edits the saved SSH session.
    static void openSFTP(const TerminalSession& tab, TabsAndWindows& tabs);
    // The same for a saved session (the session list's menu), in `window` (the active one when none).
    static void openSFTP(const Session& session, TabsAndWindows& tabs, const std::optional<QUuid>& window);
    // Drops the tab's own name; the session's name shows again.
    static void useSessionName(TerminalSession& tab);
    // A break on the line (Telnet, serial); nothing without a transport.
    static void sendBreak(TerminalSession& tab);
    // Erases the scrollback locally (ESC [ 3 J fed to the screen); nothing is sent to the host.
    static void clearScrollback(TerminalSession& tab);

    // --- Logging and output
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

    // A menu row that acts on the tab (held weakly) when chosen.
    static MenuRow tabRow(TerminalSession& tab, const char* name, const QString& title,
                          std::function<void(TerminalSession&)> act);

    // The logging rows, in order: Start/Stop Logging, Log Session As…, Show Log in File Manager
    // (shown once the tab has a log file), Share Log… (enabled once a Share Log sheet exists), a
    // separator (shown with `dividedOutput`), Save Output As…, Copy All Output.
    static QList<MenuRow> loggingRows(TerminalSession& tab, TabsAndWindows& tabs, const SheetRequests& sheets,
                                      QWidget* parent, bool dividedOutput);
    // The logging items, in order: Start/Stop Logging, Log Session As…, Show Log in File Manager
    // (once the tab has a log file), Share Log… (enabled once a Share Log sheet exists), a
    // separator, Save Output As…, Copy All Output. Each holds the tab weakly.
    static void addLoggingItems(QMenu& menu, TerminalSession& tab, TabsAndWindows& tabs,
                                const SheetRequests& sheets, QWidget* parent);
};
