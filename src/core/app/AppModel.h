#pragma once

#include "core/commands/TemplateRequest.h"
#include "core/model/BarRequests.h"
#include "core/model/CommandBar.h"
#include "core/model/CommandItem.h"
#include "core/model/DataStores.h"
#include "core/model/Session.h"
#include "core/model/ShareLogRequest.h"
#include "core/model/WindowIDs.h"
#include "core/network/NetProfile.h"
#include "core/session/RemoteDesktopHandOff.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

class Defaults;
// An open tab. Built by the session layer; the model only keeps the list and the selection.
class TerminalSession;

// The application's central model: the saved sessions, session folders, commands, command groups
// and button bars, the recents and favourites, the open tabs of every main window and the requests
// that open the main window's sheets.
//
// A main-thread object. Construction runs the whole start-up (stores, migrations, seeds) and cannot
// fail; problems with the stores become `storeNotices` for the user. Every assignment of one of the
// five stored lists publishes the change and then, once `loaded` is true, rewrites that list's store
// at once (the commands store on the stores' writer thread: see DataStores). Tabs are held by shared pointer;
// views and runners keep weak ones.
class AppModel : public QObject
{
    Q_OBJECT
public:
    static constexpr QUuid mainWindowID = ::mainWindowID;

    // Runs the start-up against the given settings and data folder; `formerSettingsPath` is the
    // settings file of the product Vornhelm replaces.
    AppModel(Defaults& defaults, const QString& dataFolder, const QString& formerSettingsPath,
             QObject* parent = nullptr);
    ~AppModel() override;

    // The process-wide instance on the user's settings and data folder, started on first use.
    static AppModel& shared();

    Defaults& defaults() const { return m_defaults; }
    DataStores& stores() { return m_stores; }
    // True once start-up has loaded every store; gates all store writes.
    bool loaded() const { return m_loaded; }

    // The stored lists. Assigning publishes, then writes the store when loaded.
    const QList<Session>& sessions() const { return m_sessions; }
    void setSessions(QList<Session> sessions);
    const QStringList& savedSessionFolders() const { return m_savedSessionFolders; }
    void setSavedSessionFolders(QStringList folders);
    const QList<CommandItem>& commands() const { return m_commands; }
    void setCommands(QList<CommandItem> commands);
    const QStringList& savedGroupPaths() const { return m_savedGroupPaths; }
    void setSavedGroupPaths(QStringList paths);
    const QList<CommandBar>& bars() const { return m_bars; }
    void setBars(QList<CommandBar> bars);

    // Every open tab of every main window, in tab order.
    const QList<std::shared_ptr<TerminalSession>>& tabs() const { return m_tabs; }
    void setTabs(QList<std::shared_ptr<TerminalSession>> tabs);
    // The selected tab of each main window (window id -> tab id).
    const QHash<QUuid, QUuid>& selectedTabIDs() const { return m_selectedTabIDs; }
    void setSelectedTabIDs(QHash<QUuid, QUuid> selection);
    QUuid activeWindowID() const { return m_activeWindowID; }
    void setActiveWindowID(const QUuid& id);

    bool sendToAllTabs() const { return m_sendToAllTabs; }
    void setSendToAllTabs(bool on);
    bool showCommandManager() const { return m_showCommandManager; }
    void setShowCommandManager(bool on);
    bool showCommandWindow() const { return m_showCommandWindow; }
    void setShowCommandWindow(bool on);
    bool showQuickConnect() const { return m_showQuickConnect; }
    void setShowQuickConnect(bool on);
    bool showImport() const { return m_showImport; }
    void setShowImport(bool on);
    bool showExport() const { return m_showExport; }
    void setShowExport(bool on);

    // Sheet requests: the sheet is open while the field holds a value.
    const std::optional<ButtonEdit>& editingButton() const { return m_editingButton; }
    void setEditingButton(std::optional<ButtonEdit> edit);
    const std::optional<BarNaming>& namingBar() const { return m_namingBar; }
    void setNamingBar(std::optional<BarNaming> naming);
    const std::optional<Session>& editingSession() const { return m_editingSession; }
    void setEditingSession(std::optional<Session> session);
    const std::optional<CommandItem>& editingCommand() const { return m_editingCommand; }
    void setEditingCommand(std::optional<CommandItem> command);
    const std::optional<TemplateRequest>& fillingTemplate() const { return m_fillingTemplate; }
    void setFillingTemplate(std::optional<TemplateRequest> request);
    const std::optional<ShareLogRequest>& shareLogRequest() const { return m_shareLogRequest; }
    void setShareLogRequest(std::optional<ShareLogRequest> request);

    // Recently opened sessions, newest first; assigning writes `recentSessions`.
    const QList<QUuid>& recentIDs() const { return m_recentIDs; }
    void setRecentIDs(QList<QUuid> ids);
    // Favourite sessions in the order added; assigning writes `favoriteSessions`.
    const QList<QUuid>& favoriteIDs() const { return m_favoriteIDs; }
    void setFavoriteIDs(QList<QUuid> ids);

    // Every session folder in use or saved, with all ancestors, sorted for people ("Sessions" when
    // there is none at all).
    QStringList allSessionFolders() const;
    // The same for command groups, with no default entry.
    QStringList allCommandGroups() const;

    // The built-in command library used when "commands.json" is missing or unreadable; built once per
    // process.
    static const QList<CommandItem>& starterCommands();

    // Session passwords live in the keyring (SessionPasswords); the model reaches them through these
    // hooks so that it can be built without one. shared() installs the keyring's; without hooks
    // password steps do nothing.
    struct PasswordHooks
    {
        std::function<void(const QString& password, const QUuid& sessionID)> save;
        std::function<void(const QUuid& sessionID)> remove;
    };
    void setPasswordHooks(PasswordHooks hooks) { m_passwords = std::move(hooks); }

    // Session and folder operations. Each assigns a changed list once (written when loaded).
    // Replaces the record with the same id, or appends it. A non-empty password is kept in the
    // keyring when savePassword is on; savePassword off removes a stored one.
    void saveSession(const Session& session, const std::optional<QString>& password = std::nullopt);
    // Appends a copy named "<name> copy" under a new id, savePassword off.
    void duplicateSession(const Session& session);
    // Removes the session, its passwords and its favourite mark; the recents stay.
    void deleteSession(const Session& session);
    void deleteSessions(const QSet<QUuid>& ids);
    // Records a new, possibly empty, folder (normalised); nothing when it exists in any form.
    void addSessionFolder(const QString& path);
    // Renames or moves a folder with everything inside it; merges into an existing folder.
    void renameSessionFolder(const QString& oldPath, const QString& newPath);
    // Removes a folder and its subfolders; their sessions go to the parent ("Sessions" at the top).
    void deleteSessionFolder(const QString& path);
    // Puts the sessions into the folder, after its last session.
    void moveSessionsToFolder(const QSet<QUuid>& ids, const QString& path);
    // Drag and drop: puts the sessions just before or after the target, in its folder.
    void moveSessions(const QSet<QUuid>& ids, const Session& target, bool after);
    // Sorts the sessions of exactly that folder by name, in place among the others.
    void sortSessionFolder(const QString& path);
    // Adds the hosts of the SSH client configuration that are not saved yet (host, user and port);
    // returns how many.
    int importSSHConfig();
    int importSSHConfig(const QString& configPath);

    // A colour scheme was renamed or removed: saved sessions and open tabs using `oldName` take
    // `newName`. shared() connects it to the scheme store.
    void reassignTheme(const QString& oldName, const QString& newName);

    // Web addresses of sessions.
    // The session to open for a web address: the web session itself when the address is its first,
    // else a derived, never saved, web session pointing at the first saved one (nullopt when there is
    // nothing to open). Opening it belongs to the session-opening operation.
    static std::optional<Session> webSessionFor(const Session& session, const std::optional<QUrl>& address);
    // The saved session behind a tab's session (its source for a derived web session).
    std::optional<Session> sourceSession(const Session& tabSession) const;
    std::optional<Session> sourceSession(const TerminalSession& tab) const;
    // Opens a web address of a session (its first when none is given) through openSession: the web
    // session itself for its own first address, else a derived web session that is never saved.
    void openWebAddress(const Session& session, const std::optional<QUrl>& address = std::nullopt,
                        const std::optional<QUuid>& window = std::nullopt);
    void addWebAddress(const QUrl& address, const QUuid& sessionID);
    void removeWebAddress(const QUrl& address, const QUuid& sessionID);

    // Command and group operations. Group rules compare a command's group exactly as stored (except
    // where a target group is normalised); each assigns a changed list once.
    void saveCommand(const CommandItem& command);
    void deleteCommands(const QSet<QUuid>& ids);
    void addCommandGroup(const QString& path);
    void renameCommandGroup(const QString& oldPath, const QString& newPath);
    // Deletes the group, its subgroups and all their commands.
    void deleteCommandGroup(const QString& path);
    void moveCommandsToGroup(const QSet<QUuid>& ids, const QString& path);
    void moveCommands(const QSet<QUuid>& ids, const CommandItem& target, bool after);
    // Sorts the commands of exactly that group by title, in place among the others.
    void sortCommandGroup(const QString& path);
    // The commands in the group and its subgroups.
    int commandCount(const QString& path) const;

    // Writes every group and command to one JSON file, atomically; the error text on failure (the
    // file is then left as it was).
    std::expected<void, QString> exportCommands(const QString& filePath) const;
    // Adds the commands of a command file (export, JSON list or CSV) that the library lacks, under new
    // ids, and records the file's groups; returns how many commands were added, or the error text.
    std::expected<int, QString> importCommands(const QString& filePath);
    // The same import with the file read and parsed on a thread of its own, so that a large file
    // does not hold the window; the merge runs on the main thread, where `done` is then called
    // (not at all once `context` is gone). The model must outlive the call.
    void importCommandsInBackground(const QString& filePath, QObject* context,
                                    std::function<void(std::expected<int, QString>)> done);

    // --- Opening sessions, tabs and windows, recents and favourites (AppModelTabs.cpp)

    // What opening a session needs from the rest of the program; tests replace parts of it. Every
    // hook runs on the main thread.
    struct OpenHooks
    {
        // Makes the tab for a session; a TerminalSession on the model's settings when empty.
        std::function<std::shared_ptr<TerminalSession>(const Session&)> makeTab;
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
        // Opens an address in the user's default browser; the desktop's handler when empty.
        std::function<void(const QUrl&)> openURL;
        // Hands RDP and VNC sessions to other programs; the shared RemoteDesktopHandOff when empty.
        std::function<std::expected<void, HandOffError>(const Session&)> openRDP;
        std::function<std::expected<void, HandOffError>(const Session&)> openVNC;
    };
    const OpenHooks& openHooks() const { return m_open; }
    void setOpenHooks(OpenHooks hooks) { m_open = std::move(hooks); }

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
    // How many recents opening sessions keeps.
    static constexpr int recentLimit = 8;

    // Adds the sessions to the favourites unless every one of them is a favourite already; then
    // removes them all.
    void toggleFavorites(const QList<QUuid>& ids);
    void removeRecent(const QUuid& id);
    // Drag and drop in the recents: puts `id` just before or after `target` (at the end when the
    // target is not a recent).
    void moveRecent(const QUuid& id, const QUuid& target, bool after);
    // The saved sessions named by the recents, in that order; unknown ids are skipped.
    QList<Session> recentSessions() const;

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

    // --- Sending text and running commands (AppModelSending.cpp)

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

    // --- Button bars (AppModelBars.cpp). Each change assigns `bars` once (written when loaded).

    std::optional<CommandBar> bar(const QUuid& barID) const;
    bool isCommandOnBar(const QUuid& commandID) const;
    // A blank name becomes "Bar <n>"; any other is kept exactly as given.
    QUuid addBar(const QString& name, bool visible);
    // Stores the name trimmed; a blank name changes nothing.
    void renameBar(const QUuid& barID, const QString& name);
    void deleteBar(const QUuid& barID);
    void setBarVisible(const QUuid& barID, bool visible);
    // Puts the target in the bar's place: exchanged with a visible target; a hidden target is shown
    // there and the bar, now hidden, follows it.
    void swapBars(const QUuid& barID, const QUuid& targetID);
    // Exchanges the bar with the one `offset` places away (limited to the list).
    void moveBar(const QUuid& barID, int offset);
    // Saves the button on that bar (in place, or appended) and takes it off every other bar.
    void putButton(const BarButton& button, const QUuid& barID);
    void removeButton(const QUuid& buttonID);
    // Drag and drop: onto the bar, in front of `beforeID` when that is on it, else at the end.
    void moveButton(const QUuid& buttonID, const QUuid& barID, const std::optional<QUuid>& beforeID);
    // A linked button for the command, unless the bar has one for it already.
    void addCommandToBar(const CommandItem& command, const QUuid& barID);
    // Runs the linked command when it still exists, else sends the button's own text.
    void pressButton(const BarButton& button, const std::optional<bool>& toAll = std::nullopt);

    // Texts for the user about stores that could not be read or written, oldest first.
    const QStringList& storeNotices() const { return m_storeNotices; }
    void clearStoreNotices();

Q_SIGNALS:
    void sessionsChanged();
    void savedSessionFoldersChanged();
    void commandsChanged();
    void savedGroupPathsChanged();
    void barsChanged();
    void tabsChanged();
    void selectedTabIDsChanged();
    void activeWindowIDChanged();
    void sendToAllTabsChanged();
    void showCommandManagerChanged();
    void showCommandWindowChanged();
    void showQuickConnectChanged();
    void showImportChanged();
    void showExportChanged();
    void editingButtonChanged();
    void namingBarChanged();
    void editingSessionChanged();
    void editingCommandChanged();
    void fillingTemplateChanged();
    void shareLogRequestChanged();
    void recentIDsChanged();
    void favoriteIDsChanged();
    void storeNoticesChanged();

private:
    void start(const QString& formerSettingsPath);
    QList<QUuid> readIdentifiers(const QString& key) const;
    void writeIdentifiers(const QString& key, const QList<QUuid>& ids);
    void renameThemes(const QString& flag, const QList<std::pair<QString, QString>>& renames);
    void keepDefaultTheme();
    void seedTemplates();
    void seedDemoSet();
    void addStoreNotice(const QString& message);
    // Through the alert hook; `dismissed` runs once it is closed (at once without a hook).
    void showAlert(const QString& title, const QString& text, std::function<void()> dismissed = {});
    // Open tabs of a saved session take its new settings, in tab order; their connections stay.
    void refreshOpenTabs(const Session& session);
    // The first saved session with that id, or -1.
    qsizetype indexOfSession(const QUuid& id) const;

    // A command file read and prepared for merging: new groups normalised, and for each command the
    // key of the row as the file gave it.
    struct CommandImport
    {
        QStringList groups;
        QList<CommandItem> commands;
        QStringList keys;
    };
    // Thread-safe: touches no member.
    static std::expected<CommandImport, QString> readCommandImport(const QString& filePath);
    int mergeCommandImport(CommandImport import);

    Defaults& m_defaults;
    DataStores m_stores;
    bool m_loaded = false;

    QList<Session> m_sessions;
    QStringList m_savedSessionFolders;
    QList<CommandItem> m_commands;
    QStringList m_savedGroupPaths;
    QList<std::shared_ptr<TerminalSession>> m_tabs;
    QHash<QUuid, QUuid> m_selectedTabIDs;
    QUuid m_activeWindowID = mainWindowID;
    bool m_sendToAllTabs = false;
    bool m_showCommandManager = true;
    QList<CommandBar> m_bars;
    std::optional<ButtonEdit> m_editingButton;
    std::optional<BarNaming> m_namingBar;
    bool m_showCommandWindow = false;
    std::optional<Session> m_editingSession;
    std::optional<CommandItem> m_editingCommand;
    std::optional<TemplateRequest> m_fillingTemplate;
    bool m_showQuickConnect = false;
    bool m_showImport = false;
    bool m_showExport = false;
    std::optional<ShareLogRequest> m_shareLogRequest;
    QList<QUuid> m_recentIDs;
    QList<QUuid> m_favoriteIDs;
    QStringList m_storeNotices;
    PasswordHooks m_passwords;
    OpenHooks m_open;
};
