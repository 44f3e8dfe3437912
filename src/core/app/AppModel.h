#pragma once

#include "core/app/ButtonBars.h"
#include "core/app/CommandLibrary.h"
#include "core/app/SessionLibrary.h"
#include "core/app/SheetRequests.h"
#include "core/app/TabsAndWindows.h"
#include "core/model/DataStores.h"
#include "core/model/WindowIDs.h"

#include <QObject>
#include <QString>

class Defaults;

// The application's model: a front that builds the sub-models on one settings file and data folder,
// runs the start-up in order and wires what crosses between them and what comes from outside.
//
// A main-thread object. Construction runs the whole start-up (stores, migrations, seeds) and cannot
// fail; problems with the stores become store notices for the user (SheetRequests). The stored
// sub-models write their stores only once start-up has loaded them all.
class AppModel : public QObject
{
    Q_OBJECT
public:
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

    SheetRequests& sheetRequests() { return m_sheetRequests; }
    SessionLibrary& sessionLibrary() { return m_sessionLibrary; }
    CommandLibrary& commandLibrary() { return m_commandLibrary; }
    ButtonBars& buttonBars() { return m_buttonBars; }
    TabsAndWindows& tabsAndWindows() { return m_tabsAndWindows; }

    // A colour scheme was renamed or removed: saved sessions, then open tabs using `oldName` take
    // `newName`. shared() connects it to the scheme store.
    void reassignTheme(const QString& oldName, const QString& newName);

    // --- Forwards to the sub-models, while callers move over to them.
    static constexpr QUuid mainWindowID = ::mainWindowID;
    using PasswordHooks = SessionLibrary::PasswordHooks;
    using OpenHooks = TabsAndWindows::OpenHooks;
    const QList<Session>& sessions() const { return m_sessionLibrary.sessions(); }
    void setSessions(QList<Session> sessions) { m_sessionLibrary.setSessions(std::move(sessions)); }
    const QStringList& savedSessionFolders() const { return m_sessionLibrary.savedSessionFolders(); }
    void setSavedSessionFolders(QStringList folders)
    {
        m_sessionLibrary.setSavedSessionFolders(std::move(folders));
    }
    const QList<CommandItem>& commands() const { return m_commandLibrary.commands(); }
    void setCommands(QList<CommandItem> commands) { m_commandLibrary.setCommands(std::move(commands)); }
    const QStringList& savedGroupPaths() const { return m_commandLibrary.savedGroupPaths(); }
    void setSavedGroupPaths(QStringList paths) { m_commandLibrary.setSavedGroupPaths(std::move(paths)); }
    const QList<CommandBar>& bars() const { return m_buttonBars.bars(); }
    void setBars(QList<CommandBar> bars) { m_buttonBars.setBars(std::move(bars)); }
    const QList<std::shared_ptr<TerminalSession>>& tabs() const { return m_tabsAndWindows.tabs(); }
    void setTabs(QList<std::shared_ptr<TerminalSession>> tabs) { m_tabsAndWindows.setTabs(std::move(tabs)); }
    const QHash<QUuid, QUuid>& selectedTabIDs() const { return m_tabsAndWindows.selectedTabIDs(); }
    void setSelectedTabIDs(QHash<QUuid, QUuid> selection)
    {
        m_tabsAndWindows.setSelectedTabIDs(std::move(selection));
    }
    QUuid activeWindowID() const { return m_tabsAndWindows.activeWindowID(); }
    void setActiveWindowID(const QUuid& id) { m_tabsAndWindows.setActiveWindowID(id); }
    bool sendToAllTabs() const { return m_tabsAndWindows.sendToAllTabs(); }
    void setSendToAllTabs(bool on) { m_tabsAndWindows.setSendToAllTabs(on); }
    bool showCommandManager() const { return m_sheetRequests.showCommandManager(); }
    void setShowCommandManager(bool on) { m_sheetRequests.setShowCommandManager(on); }
    bool showCommandWindow() const { return m_sheetRequests.showCommandWindow(); }
    void setShowCommandWindow(bool on) { m_sheetRequests.setShowCommandWindow(on); }
    bool showQuickConnect() const { return m_sheetRequests.showQuickConnect(); }
    void setShowQuickConnect(bool on) { m_sheetRequests.setShowQuickConnect(on); }
    bool showImport() const { return m_sheetRequests.showImport(); }
    void setShowImport(bool on) { m_sheetRequests.setShowImport(on); }
    bool showExport() const { return m_sheetRequests.showExport(); }
    void setShowExport(bool on) { m_sheetRequests.setShowExport(on); }
    const std::optional<ButtonEdit>& editingButton() const { return m_sheetRequests.editingButton(); }
    void setEditingButton(std::optional<ButtonEdit> edit)
    {
        m_sheetRequests.setEditingButton(std::move(edit));
    }
    const std::optional<BarNaming>& namingBar() const { return m_sheetRequests.namingBar(); }
    void setNamingBar(std::optional<BarNaming> naming) { m_sheetRequests.setNamingBar(std::move(naming)); }
    const std::optional<Session>& editingSession() const { return m_sheetRequests.editingSession(); }
    void setEditingSession(std::optional<Session> session)
    {
        m_sheetRequests.setEditingSession(std::move(session));
    }
    const std::optional<CommandItem>& editingCommand() const { return m_sheetRequests.editingCommand(); }
    void setEditingCommand(std::optional<CommandItem> command)
    {
        m_sheetRequests.setEditingCommand(std::move(command));
    }
    const std::optional<TemplateRequest>& fillingTemplate() const
    {
        return m_sheetRequests.fillingTemplate();
    }
    void setFillingTemplate(std::optional<TemplateRequest> request)
    {
        m_sheetRequests.setFillingTemplate(std::move(request));
    }
    const std::optional<ShareLogRequest>& shareLogRequest() const
    {
        return m_sheetRequests.shareLogRequest();
    }
    void setShareLogRequest(std::optional<ShareLogRequest> request)
    {
        m_sheetRequests.setShareLogRequest(std::move(request));
    }
    const QList<QUuid>& recentIDs() const { return m_sessionLibrary.recentIDs(); }
    void setRecentIDs(QList<QUuid> ids) { m_sessionLibrary.setRecentIDs(std::move(ids)); }
    const QList<QUuid>& favoriteIDs() const { return m_sessionLibrary.favoriteIDs(); }
    void setFavoriteIDs(QList<QUuid> ids) { m_sessionLibrary.setFavoriteIDs(std::move(ids)); }
    QStringList allSessionFolders() const { return m_sessionLibrary.allSessionFolders(); }
    QStringList allCommandGroups() const { return m_commandLibrary.allCommandGroups(); }
    static const QList<CommandItem>& starterCommands() { return CommandLibrary::starterCommands(); }
    void setPasswordHooks(PasswordHooks hooks) { m_sessionLibrary.setPasswordHooks(std::move(hooks)); }
    void saveSession(const Session& session, const std::optional<QString>& password = std::nullopt)
    {
        m_sessionLibrary.saveSession(session, password);
    }
    void duplicateSession(const Session& session) { m_sessionLibrary.duplicateSession(session); }
    void deleteSession(const Session& session) { m_sessionLibrary.deleteSession(session); }
    void deleteSessions(const QSet<QUuid>& ids) { m_sessionLibrary.deleteSessions(ids); }
    void addSessionFolder(const QString& path) { m_sessionLibrary.addSessionFolder(path); }
    void renameSessionFolder(const QString& oldPath, const QString& newPath)
    {
        m_sessionLibrary.renameSessionFolder(oldPath, newPath);
    }
    void deleteSessionFolder(const QString& path) { m_sessionLibrary.deleteSessionFolder(path); }
    void moveSessionsToFolder(const QSet<QUuid>& ids, const QString& path)
    {
        m_sessionLibrary.moveSessionsToFolder(ids, path);
    }
    void moveSessions(const QSet<QUuid>& ids, const Session& target, bool after)
    {
        m_sessionLibrary.moveSessions(ids, target, after);
    }
    void sortSessionFolder(const QString& path) { m_sessionLibrary.sortSessionFolder(path); }
    int importSSHConfig() { return m_sessionLibrary.importSSHConfig(); }
    int importSSHConfig(const QString& configPath) { return m_sessionLibrary.importSSHConfig(configPath); }
    static std::optional<Session> webSessionFor(const Session& session, const std::optional<QUrl>& address)
    {
        return SessionLibrary::webSessionFor(session, address);
    }
    std::optional<Session> sourceSession(const Session& tabSession) const
    {
        return m_sessionLibrary.sourceSession(tabSession);
    }
    std::optional<Session> sourceSession(const TerminalSession& tab) const
    {
        return m_tabsAndWindows.sourceSession(tab);
    }
    void openWebAddress(const Session& session, const std::optional<QUrl>& address = std::nullopt,
                        const std::optional<QUuid>& window = std::nullopt)
    {
        m_tabsAndWindows.openWebAddress(session, address, window);
    }
    void addWebAddress(const QUrl& address, const QUuid& sessionID)
    {
        m_sessionLibrary.addWebAddress(address, sessionID);
    }
    void removeWebAddress(const QUrl& address, const QUuid& sessionID)
    {
        m_sessionLibrary.removeWebAddress(address, sessionID);
    }
    void saveCommand(const CommandItem& command) { m_commandLibrary.saveCommand(command); }
    void deleteCommands(const QSet<QUuid>& ids) { m_commandLibrary.deleteCommands(ids); }
    void addCommandGroup(const QString& path) { m_commandLibrary.addCommandGroup(path); }
    void renameCommandGroup(const QString& oldPath, const QString& newPath)
    {
        m_commandLibrary.renameCommandGroup(oldPath, newPath);
    }
    void deleteCommandGroup(const QString& path) { m_commandLibrary.deleteCommandGroup(path); }
    void moveCommandsToGroup(const QSet<QUuid>& ids, const QString& path)
    {
        m_commandLibrary.moveCommandsToGroup(ids, path);
    }
    void moveCommands(const QSet<QUuid>& ids, const CommandItem& target, bool after)
    {
        m_commandLibrary.moveCommands(ids, target, after);
    }
    void sortCommandGroup(const QString& path) { m_commandLibrary.sortCommandGroup(path); }
    int commandCount(const QString& path) const { return m_commandLibrary.commandCount(path); }
    std::expected<void, QString> exportCommands(const QString& filePath) const
    {
        return m_commandLibrary.exportCommands(filePath);
    }
    std::expected<int, QString> importCommands(const QString& filePath)
    {
        return m_commandLibrary.importCommands(filePath);
    }
    void importCommandsInBackground(const QString& filePath, QObject* context,
                                    std::function<void(std::expected<int, QString>)> done)
    {
        m_commandLibrary.importCommandsInBackground(filePath, context, std::move(done));
    }
    const OpenHooks& openHooks() const { return m_tabsAndWindows.openHooks(); }
    void setOpenHooks(OpenHooks hooks) { m_tabsAndWindows.setOpenHooks(std::move(hooks)); }
    void openSession(const Session& session, const std::optional<QUuid>& window = std::nullopt,
                     bool skipNetworkProfile = false)
    {
        m_tabsAndWindows.openSession(session, window, skipNetworkProfile);
    }
    void applyProfileThenOpen(const Session& session, const std::optional<QUuid>& window,
                              const NetProfile& profile)
    {
        m_tabsAndWindows.applyProfileThenOpen(session, window, profile);
    }
    void openRDP(const Session& session) { m_tabsAndWindows.openRDP(session); }
    void openVNC(const Session& session) { m_tabsAndWindows.openVNC(session); }
    static constexpr int recentLimit = SessionLibrary::recentLimit;
    void toggleFavorites(const QList<QUuid>& ids) { m_sessionLibrary.toggleFavorites(ids); }
    void removeRecent(const QUuid& id) { m_sessionLibrary.removeRecent(id); }
    void moveRecent(const QUuid& id, const QUuid& target, bool after)
    {
        m_sessionLibrary.moveRecent(id, target, after);
    }
    QList<Session> recentSessions() const { return m_sessionLibrary.recentSessions(); }
    void selectTab(const std::optional<QUuid>& tabID, const QUuid& window)
    {
        m_tabsAndWindows.selectTab(tabID, window);
    }
    QList<std::shared_ptr<TerminalSession>> tabsInWindow(const QUuid& window) const
    {
        return m_tabsAndWindows.tabsInWindow(window);
    }
    std::shared_ptr<TerminalSession> selectedTab(const QUuid& window) const
    {
        return m_tabsAndWindows.selectedTab(window);
    }
    std::shared_ptr<TerminalSession> tab(const QUuid& tabID) const { return m_tabsAndWindows.tab(tabID); }
    void moveTab(const QUuid& tabID, const TerminalSession& target, bool after)
    {
        m_tabsAndWindows.moveTab(tabID, target, after);
    }
    QUuid moveTabToNewWindow(TerminalSession& tab) { return m_tabsAndWindows.moveTabToNewWindow(tab); }
    void closeTab(TerminalSession& tab) { m_tabsAndWindows.closeTab(tab); }
    void closeWindowTabs(const QUuid& window) { m_tabsAndWindows.closeWindowTabs(window); }
    void selectAdjacentTab(int offset) { m_tabsAndWindows.selectAdjacentTab(offset); }
    void selectTabNumber(int number) { m_tabsAndWindows.selectTabNumber(number); }
    void setTabTheme(const QString& themeName, TerminalSession& tab)
    {
        m_tabsAndWindows.setTabTheme(themeName, tab);
    }
    void setTabFont(TerminalSession& tab, const std::optional<QString>& fontName,
                    const std::optional<double>& fontSize)
    {
        m_tabsAndWindows.setTabFont(tab, fontName, fontSize);
    }
    void adjustFontSize(double delta) { m_tabsAndWindows.adjustFontSize(delta); }
    bool isSavedSession(const TerminalSession& tab) const { return m_tabsAndWindows.isSavedSession(tab); }
    void saveTabAsSession(const TerminalSession& tab) { m_tabsAndWindows.saveTabAsSession(tab); }
    void requestShareLog(const QString& sessionName, const std::optional<QString>& preselect)
    {
        m_tabsAndWindows.requestShareLog(sessionName, preselect);
    }
    QList<std::shared_ptr<TerminalSession>> sendTargets(const std::optional<bool>& toAll) const
    {
        return m_tabsAndWindows.sendTargets(toAll);
    }
    void sendText(const QString& text, bool appendEnter, int lineDelayMs, int charDelayMs,
                  const std::optional<bool>& toAll, bool focus)
    {
        m_tabsAndWindows.sendText(text, appendEnter, lineDelayMs, charDelayMs, toAll, focus);
    }
    void runCommand(const CommandItem& command, const std::optional<bool>& toAll = std::nullopt)
    {
        m_tabsAndWindows.runCommand(command, toAll);
    }
    std::optional<CommandBar> bar(const QUuid& barID) const { return m_buttonBars.bar(barID); }
    bool isCommandOnBar(const QUuid& commandID) const { return m_buttonBars.isCommandOnBar(commandID); }
    QUuid addBar(const QString& name, bool visible) { return m_buttonBars.addBar(name, visible); }
    void renameBar(const QUuid& barID, const QString& name) { m_buttonBars.renameBar(barID, name); }
    void deleteBar(const QUuid& barID) { m_buttonBars.deleteBar(barID); }
    void setBarVisible(const QUuid& barID, bool visible) { m_buttonBars.setBarVisible(barID, visible); }
    void swapBars(const QUuid& barID, const QUuid& targetID) { m_buttonBars.swapBars(barID, targetID); }
    void moveBar(const QUuid& barID, int offset) { m_buttonBars.moveBar(barID, offset); }
    void putButton(const BarButton& button, const QUuid& barID) { m_buttonBars.putButton(button, barID); }
    void removeButton(const QUuid& buttonID) { m_buttonBars.removeButton(buttonID); }
    void moveButton(const QUuid& buttonID, const QUuid& barID, const std::optional<QUuid>& beforeID)
    {
        m_buttonBars.moveButton(buttonID, barID, beforeID);
    }
    void addCommandToBar(const CommandItem& command, const QUuid& barID)
    {
        m_buttonBars.addCommandToBar(command, barID);
    }
    void pressButton(const BarButton& button, const std::optional<bool>& toAll = std::nullopt)
    {
        m_tabsAndWindows.pressButton(button, toAll);
    }
    const QStringList& storeNotices() const { return m_sheetRequests.storeNotices(); }
    void clearStoreNotices() { m_sheetRequests.clearStoreNotices(); }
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
    void forwardSignals();
    void renameThemes(const QString& flag, const QList<std::pair<QString, QString>>& renames);
    void keepDefaultTheme();
    void seedTemplates();
    void seedDemoSet();

    Defaults& m_defaults;
    DataStores m_stores;
    bool m_loaded = false;
    // Built in this order; the tabs go first.
    SheetRequests m_sheetRequests;
    SessionLibrary m_sessionLibrary;
    CommandLibrary m_commandLibrary;
    ButtonBars m_buttonBars;
    TabsAndWindows m_tabsAndWindows;
};
