#pragma once

#include "core/model/CommandBar.h"
#include "core/model/CommandItem.h"
#include "core/model/Session.h"
#include "core/model/WindowIDs.h"
#include "core/network/NetProfile.h"
#include "core/session/RemoteDesktopFiles.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

class CommandLibrary;
class Defaults;
class SessionLibrary;
class SheetRequests;
// An open tab. Built by the session layer; this model keeps the list and the selection.
class TerminalSession;
class TabFileBrowser;
class TerminalTyping;
class WaitHistoryStore;
struct TabServices;
class TabWebPage;

// The open tabs of every main window, the selected tab of each and the active window; opening
// sessions into tabs (or handing them to other programs), the look of a tab, sending text and
// running commands and bar buttons.
//
// A main-thread object above the libraries and the sheet requests: it asks the session library
// about saved sessions and records recents there, reads the commands, and sets sheet requests.
// Tabs are held by shared pointer; views and runners keep weak ones.
class TabsAndWindows : public QObject
{
    Q_OBJECT
public:
    // What opening a session needs from the rest of the program; tests replace parts of it. Every
    // hook runs on the main thread.
    struct OpenHooks
    {
        // Makes the tab for a session; a TerminalSession on the model's settings when empty.
        std::function<std::shared_ptr<TerminalSession>(const Session&)> makeTab;
        // Makes the model of an SFTP or FTP tab (for the default tab maker); none when empty.
        std::function<std::unique_ptr<TabFileBrowser>(TerminalSession&)> makeFileBrowser;
        // Makes the page model of each web tab the model makes (TabServices::makeWebPage); web
        // tabs get none when empty.
        std::function<std::unique_ptr<TabWebPage>(TerminalSession& tab)> makeWebPage;
        // Told of the typing in every tab the default tab maker makes; none when null.
        QPointer<TerminalTyping> typing;
        // Adds what the rest of the program gives every tab the default tab maker makes (keyring
        // look-ups, saved colour schemes, desktop notices) to `tabServices()`.
        std::function<void(TabServices&)> completeTabServices;
        // The saved network profiles; none when empty.
        std::function<QList<NetProfile>()> networkProfiles;
        // Applies a profile and then calls `done` (on the main thread, while `context` lives) with
        // none on success or the text for the user; a profile is reported unchanged when empty.
        std::function<void(const NetProfile&, QObject* context,
                           std::function<void(std::optional<QString> message)> done)>
            applyNetworkProfile;
        // Shows a modal alert and calls `dismissed` once the user closed it; without a hook the alert
        // is dropped and `dismissed` runs at once.
        std::function<void(const QString& title, const QString& text, std::function<void()> dismissed)> alert;
        // Opens an address in the user's default browser; nothing is opened when empty.
        std::function<void(const QUrl&)> openURL;
        // Hands RDP and VNC sessions to other programs; nothing is opened when empty.
        std::function<std::expected<void, HandOffError>(const Session&)> openRDP;
        std::function<std::expected<void, HandOffError>(const Session&)> openVNC;
    };

    TabsAndWindows(Defaults& defaults, SessionLibrary& sessions, const CommandLibrary& commands,
                   SheetRequests& sheets, QObject* parent = nullptr);
    ~TabsAndWindows() override;

    // Every open tab of every main window, in tab order.
    const QList<std::shared_ptr<TerminalSession>>& tabs() const { return m_tabs; }
    void setTabs(QList<std::shared_ptr<TerminalSession>> tabs);
    // The selected tab of each main window (window id -> tab id).
    const QHash<QUuid, QUuid>& selectedTabIDs() const { return m_selectedTabIDs; }
    void setSelectedTabIDs(QHash<QUuid, QUuid> selection);
    QUuid activeWindowID() const { return m_activeWindowID; }
    void setActiveWindowID(const QUuid& id);

    // Selects a tab of a window (none clears the window's selection) and, on the next turn of the
    // event loop, asks whatever the window has selected then to take the keyboard focus.
    void selectTab(const std::optional<QUuid>& tabID, const QUuid& window);
    // The window's tabs, in tab order.
    QList<std::shared_ptr<TerminalSession>> tabsInWindow(const QUuid& window) const;
    // The window's selected tab; null when there is none or it has moved to another window.
    std::shared_ptr<TerminalSession> selectedTab(const QUuid& window) const;
    // The open tab with that id; null when there is none.
    std::shared_ptr<TerminalSession> tab(const QUuid& tabID) const;
    // Drag and drop in the tab bar, also between windows: puts the tab just before or after
    // `target`, in the target's window, and selects it there.
    void moveTab(const QUuid& tabID, const TerminalSession& target, bool after);
    // Sends the tab to a new window and returns the window's id; the caller opens the window.
    QUuid moveTabToNewWindow(TerminalSession& tab);
    // Stops the tab's log quietly, disconnects and removes it; a closed selected tab passes the
    // selection to the tab that followed it (or the new last tab).
    void closeTab(TerminalSession& tab);
    // Closes every tab of a window that goes away and drops its selection.
    void closeWindowTabs(const QUuid& window);
    // Next (+1) or previous (-1) tab of the active window, wrapping around.
    void selectAdjacentTab(int offset);
    // Tab 1…8 of the active window; 9 is always the last tab.
    void selectTabNumber(int number);

    // Theme and font of a tab; a saved session behind the tab keeps them too.
    void setTabTheme(const QString& themeName, TerminalSession& tab);
    void setTabFont(TerminalSession& tab, const std::optional<QString>& fontName,
                    const std::optional<double>& fontSize);
    // Larger (+) or smaller (-) text in the active window's selected tab.
    void adjustFontSize(double delta);
    bool isSavedSession(const TerminalSession& tab) const;
    // Opens the session editor on a copy of the tab's session, under the same id.
    void saveTabAsSession(const TerminalSession& tab);
    // Opens the Share Log sheet; logs still being written are marked as recording.
    void requestShareLog(const QString& sessionName, const std::optional<QString>& preselect);
    // A log file was renamed: tabs whose last log it was follow it.
    void logFileMoved(const QString& from, const QString& to);
    // Open tabs (quick connections too) using the colour scheme `oldName` take `newName`.
    void reassignTheme(const QString& oldName, const QString& newName);
    // Tabs of the session without a title of their own show its new name.
    void retitleTabs(const QUuid& sessionID, const QString& name);
    // Open tabs of a saved session take its new settings, in tab order; their connections stay.
    void applySavedSession(const Session& session);

    const OpenHooks& openHooks() const { return m_open; }
    void setOpenHooks(OpenHooks hooks) { m_open = std::move(hooks); }
    // Where the tabs the default tab maker makes record their waits; each tab keeps its own when null.
    void setWaitHistory(WaitHistoryStore* history) { m_waitHistory = history; }
    // What the default tab maker gives a tab: the model's settings and wait history, the hooks' file
    // browser, web page and typing, completed by `OpenHooks::completeTabServices`.
    TabServices tabServices() const;
    // The one road from a saved or ad-hoc session to a connection: applies the session's network
    // profile first (unless skipped), records a saved session among the recents, then hands RDP and
    // VNC to other programs, opens web sessions in the browser or an open web tab of the same
    // origin, and otherwise appends, selects and connects a new tab in `window` (the active window
    // when none). Failures of the hand-offs are shown through the alert hook; connection failures
    // are the tab's own.
    void openSession(const Session& session, const std::optional<QUuid>& window = std::nullopt,
                     bool skipNetworkProfile = false);
    // Applies the profile, tells the user when that failed, then opens the session with the profile
    // step skipped (so it connects either way).
    void applyProfileThenOpen(const Session& session, const std::optional<QUuid>& window,
                              const NetProfile& profile);
    void openRDP(const Session& session);
    void openVNC(const Session& session);
    // Opens a web address of a session (its first when none is given) through openSession: the web
    // session itself for its own first address, else a derived web session that is never saved.
    void openWebAddress(const Session& session, const std::optional<QUrl>& address = std::nullopt,
                        const std::optional<QUuid>& window = std::nullopt);
    // The saved session behind a tab (its source for a derived web session).
    std::optional<Session> sourceSession(const TerminalSession& tab) const;

    bool sendToAllTabs() const { return m_sendToAllTabs; }
    void setSendToAllTabs(bool on);
    // The tabs that text goes to: with `toAll` (the "Send to All Tabs" switch when absent) every
    // connected tab of every window, else the active window's selected tab whatever its state;
    // file-transfer and web tabs never.
    QList<std::shared_ptr<TerminalSession>> sendTargets(const std::optional<bool>& toAll) const;
    // Hands the text to every target tab (each spaces it by the delays on its own), then gives the
    // keyboard focus to the active window's selected tab when `focus` is on.
    void sendText(const QString& text, bool appendEnter, int lineDelayMs, int charDelayMs,
                  const std::optional<bool>& toAll, bool focus);
    // Runs a saved command: its steps in every target tab, or the placeholder form for its blanks
    // (only with a terminal tab selected), or its text with the delay settings as fallbacks.
    void runCommand(const CommandItem& command, const std::optional<bool>& toAll = std::nullopt);
    // Runs the linked command when it still exists, else sends the button's own text.
    void pressButton(const BarButton& button, const std::optional<bool>& toAll = std::nullopt);

Q_SIGNALS:
    void tabsChanged();
    void selectedTabIDsChanged();
    void activeWindowIDChanged();
    void sendToAllTabsChanged();

private:
    // Through the alert hook; `dismissed` runs once it is closed (at once without a hook).
    void showAlert(const QString& title, const QString& text, std::function<void()> dismissed = {});

    Defaults& m_defaults;
    SessionLibrary& m_sessions;
    const CommandLibrary& m_commands;
    SheetRequests& m_sheets;
    QList<std::shared_ptr<TerminalSession>> m_tabs;
    QHash<QUuid, QUuid> m_selectedTabIDs;
    QUuid m_activeWindowID = mainWindowID;
    bool m_sendToAllTabs = false;
    OpenHooks m_open;
    WaitHistoryStore* m_waitHistory = nullptr;
};
