#pragma once

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppModel;
class HarnessUpdater;
class CommandManagerView;
class MonitoringWindow;
class NetworkManagerClient;
class NetworkModel;
class QMenu;
class QTcpServer;
class QWidget;
class ServersModel;
enum class SheetKind;

// The project's feature scenes, the harness run of "--scenes [name,…]": the demo switch answering a
// command, the same tab logging from the toolbar's Log button, the wait clock timing its "write
// memory" and that wait's history, six tabs in the light look, the Commands panel with a preview,
// the session editor, Quick Connect, the session list with a live session and a folder's menu, the
// Network Adapters window, the settings window (General, Terminal Font, Terminal Colors), the
// servers window, the monitoring window, the Window menu, the Share Log sheet, a web tab, the Theme
// Builder, Run on Many before and after a run on the demo switch, the import sheet's NetBox page,
// Compare Configs on a demo pair and the games window. Each scene drives the application through the
// model as a user would and leaves a picture of the active main window ("<scene>.png"; a window or sheet of
// its own alone) and the selected tab's text ("<scene>.txt") in the folder.
// Builder, Run on Many before and after a run on the demo switch, the import sheet's NetBox page and
// Compare Configs on a demo pair, and the update sheet offering a release and downloading it. Each
// scene drives the
// application through the model as a user would and leaves a picture of the active main window
// ("<scene>.png"; a window or sheet of its own alone) and the selected tab's text ("<scene>.txt") in
// the folder.
//
// A scene is a run of stages (`Stage`, handled in `step`) with a row in the scene table
// (`featureScenes`): its pictures, the scenes it needs before it and its time-out. Named scenes run
// with what they need, in table order; no names runs them all.
//
// Main thread. The harness deletes itself when it has finished; `done` then gets true when every
// scene ran, false with the first failure's text otherwise. A stage that waits longer than its
// scene's time-out (`sceneTimeoutMs` unless the row says otherwise) fails.
class ScreenshotHarness : public QObject
{
    Q_OBJECT
public:
    using Done = std::function<void(bool ok, const QString& failure)>;

    static constexpr int defaultSceneTimeoutMs = 30000;

    // `scenes`: picture names of the scenes to run (see `sceneNames`); empty for every scene.
    static void run(AppModel& model, const QString& folder, Done done,
                    int sceneTimeoutMs = defaultSceneTimeoutMs, const QStringList& scenes = {});
    // Every picture name a scene leaves, in run order; each selects its scene.
    static QStringList sceneNames();

    // The welcome page of the window without tabs, the seeded sessions on its cards.
    static constexpr auto welcomeSceneName = "welcome";
    // The scene that opens the seeded demo switch, has it show its port status and waits for the
    // next prompt.
    static constexpr auto demoSceneName = "demo-switch";
    static constexpr auto demoCommand = "show interfaces status";
    // The same tab connected, its status bar in a picture of its own.
    static constexpr auto statusBarSceneName = "status-bar";
    // The demo tab logging, started with a click on the toolbar's Log button (red while it logs).
    static constexpr auto logSceneName = "toolbar-log";
    // The right-click menu of the demo tab, open over the window.
    static constexpr auto tabMenuSceneName = "tab-menu";
    // The Session menu of the menu bar, open over the window.
    static constexpr auto sessionMenuSceneName = "menu-session";
    // The demo tab 5 seconds into "write memory" with the wait clock on: the big clock over the
    // terminal, the chip in the status bar and the clock face on the tab.
    static constexpr auto waitClockSceneName = "wait-clock";
    static constexpr auto waitClockCommand = "write memory";
    // The Wait History window of the demo switch, opened from its tab's right-click menu once
    // "write memory" was recorded (a picture of that window alone).
    static constexpr auto waitHistorySceneName = "wait-history";
    // The scene with six tabs in a 1280×800 window in the light look: every title shows whole.
    static constexpr auto tabsSceneName = "six-tabs";
    // The scene with the Commands panel beside the terminal: the Cisco group open and the preview
    // of its first command, as the pointer resting on it opens it.
    static constexpr auto commandsSceneName = "commands-panel";
    // The same panel with its first command clicked: the header, the selected row and the action
    // bar with Send ready for the demo tab.
    static constexpr auto commandActionsSceneName = "commands-actions";
    // The panel's message after "Import Commands…" read a CSV file of three commands.
    static constexpr auto commandsImportSceneName = "commands-import";
    // The collapsed Commands panel's drawer, slid out over the demo tab from the rail.
    static constexpr auto commandsDrawerSceneName = "commands-drawer";
    // The placeholder form of a demo command over the demo tab, its port filled in.
    static constexpr auto fillInSceneName = "fill-in-blanks";
    // The one-line command window under the demo tab, after a line it sent was answered.
    static constexpr auto commandWindowSceneName = "command-window";
    // The command editor over the demo tab, writing a command of two prompt-waiting steps.
    static constexpr auto commandEditorSceneName = "command-editor-steps";
    // That command saved and run on the demo tab: the steps chip in the status bar says it is done.
    static constexpr auto stepsChipSceneName = "steps-chip";
    // The session editor filled in for an SSH switch (a picture of the sheet alone).
    static constexpr auto editorSceneName = "session-editor";
    // The session editor of a console cable: the serial section (the sheet alone).
    static constexpr auto serialEditorSceneName = "session-editor-serial";
    // The Ciphers tab of an old switch's session in Custom mode, legacy ciphers offered.
    static constexpr auto ciphersEditorSceneName = "session-editor-ciphers";
    // The Terminal tab of the SSH switch: its scheme list and the sample of its scheme.
    static constexpr auto terminalEditorSceneName = "session-editor-terminal";
    // The Quick Connect sheet, filled in for an SSH host, over the main window.
    static constexpr auto quickConnectSceneName = "quick-connect";
    // The session list with the demo switch's row live (green dot) and active in this window.
    static constexpr auto sidebarSceneName = "sidebar";
    // The context menu of a folder of the session list, over the window.
    static constexpr auto sidebarMenuSceneName = "sidebar-menu";
    // The Network Adapters window on demo adapters and profiles, the wired adapter chosen (a picture
    // of that window alone).
    static constexpr auto networkAdaptersSceneName = "network-adapters";
    // The settings window on its General pane (a picture of that window alone).
    static constexpr auto settingsGeneralSceneName = "settings-general";
    // The same pane scrolled to its Wait Clock section, the clock on.
    static constexpr auto settingsWaitClockSceneName = "settings-wait-clock";
    // The same window on its Terminal Font pane.
    static constexpr auto settingsFontSceneName = "settings-font";
    // The same window on its Terminal Colors pane, a copy of Dracula of the user's own in the editor.
    static constexpr auto terminalColorsSceneName = "terminal-colors";
    // The servers window opened from the toolbar on its TFTP Server tab, over the main window.
    static constexpr auto serversSceneName = "servers-tftp";
    // The same window on its FTP Users tab: two accounts, the first chosen with its shared folders.
    static constexpr auto serversUsersSceneName = "servers-users";
    // The monitoring window on its Devices page: demo sessions watched, with the fixed outcomes of
    // screenshot mode (a picture of that window alone).
    static constexpr auto monitoringSceneName = "monitoring-devices";
    // The same window on its Syslog page, with a few messages from the demo devices.
    static constexpr auto monitoringSyslogSceneName = "monitoring-syslog";
    // The Compose panel opened under the demo tab on lines pasted from a ticket: the issue bar, the
    // marked characters and the dimmed comment lines.
    static constexpr auto composePaneSceneName = "compose-pane";
    // Its History tab with sent blocks and the menu of two selected ones.
    static constexpr auto composeHistorySceneName = "compose-history";
    // The thin Compose bar under the terminal with a draft.
    static constexpr auto composeCollapsedSceneName = "compose-collapsed";
    // Compose in its own window (a picture of that window alone).
    static constexpr auto composeFloatingSceneName = "compose-floating";
    // Two button bars under a demo-switch tab whose session names no bar of its own.
    static constexpr auto buttonBarsSceneName = "button-bars";
    // The button editor on the first button of the demo switch's bar (the sheet alone).
    static constexpr auto buttonEditorSceneName = "button-editor";
    // The Cheat Sheets window on a starter sheet (a picture of that window alone).
    static constexpr auto cheatSheetsSceneName = "cheat-sheets";
    // The Window menu of the menu bar listing the window's tabs, three of them, over the window.
    static constexpr auto windowMenuSceneName = "menu-window";
    // The Share Log sheet on the demo tab's log, over the window.
    static constexpr auto shareLogSceneName = "share-log";
    // The scene with a file tab staged without a connection: a listing on both sides, a finished
    // download, a running and a waiting upload.
    static constexpr auto fileBrowserSceneName = "file-browser";
    // A web tab on a device page that the harness serves itself on 127.0.0.1.
    static constexpr auto webTabSceneName = "web-tab";
    // The demo tab in the custom look of the preset "Midnight Blue".
    static constexpr auto customThemeSceneName = "custom-theme";
    // The Theme Builder on a preset with a weak part and its warnings (a picture of that window alone).
    static constexpr auto themeBuilderSceneName = "theme-builder";
    // The Run on Many window with the demo switch ticked and two show commands (the window alone).
    static constexpr auto runOnManySceneName = "run-on-many";
    static constexpr auto runOnManyCommands = "show version\nshow interfaces status";
    // The same window after the run: the demo switch's row and its results folder.
    static constexpr auto runOnManyResultsSceneName = "run-on-many-results";
    // The import sheet on its NetBox page, reached by its Connect… button, an address typed (the
    // sheet alone).
    static constexpr auto netboxFormSceneName = "netbox-form";
    // The Compare Configs window on a demo pair of a switch's configuration (the window alone).
    static constexpr auto compareConfigsSceneName = "compare-configs";
    // The import sheet's preview of a CSV file of sessions in folders, one of them already saved
    // (the sheet alone); nothing is imported.
    static constexpr auto importPreviewSceneName = "import-preview";
    // The Export / Back Up sheet (the sheet alone); nothing is written.
    static constexpr auto exportSceneName = "export";
    // The games window with its four cards, opened from View ▸ Games… with break time on (the
    // window alone); break time is switched back as it was.
    static constexpr auto gamesSceneName = "games";
    // Settings ▸ Break & Holidays with break time on (the settings window alone).
    static constexpr auto settingsBreakSceneName = "settings-break";
    // The main window during a break with a sign over the starfield ("Be Right Back · 10 min").
    static constexpr auto breakSignSceneName = "break-sign";
    // The main window during the clock screen saver, without a sign.
    static constexpr auto breakClockSceneName = "break-clock";
    // The demo switch's window with the holiday decorations only, Halloween picked.
    static constexpr auto holidayHalloweenSceneName = "holiday-halloween";
    // The same window with full animations and Christmas picked, a moment into the show that Play the
    // Animation Now starts. The holiday settings are put back afterwards.
    static constexpr auto holidayChristmasShowSceneName = "holiday-christmas-show";
    // The update sheet offering a release with its notes, over the window.
    static constexpr auto updateAvailableSceneName = "update-available";
    // The same sheet while the release downloads, at 42 %.
    static constexpr auto updateDownloadingSceneName = "update-downloading";
    // The seeded "web-01 files" session in a demo tab: a project folder, the server's document root
    // and a busy queue, without a connection.
    static constexpr auto demoFileBrowserSceneName = "demo-file-browser";

private:
    enum class Stage;
    struct FeatureScene;
    static const std::vector<FeatureScene>& featureScenes();

    ScreenshotHarness(AppModel& model, const QString& folder, Done done, int sceneTimeoutMs,
                      const QStringList& scenes);
    void step();
    // Goes to that stage, past the scenes that are not to run, and says when a scene begins.
    void advance(Stage next);
    // Goes on with the scene after the current one.
    void endScene();
    int sceneOf(Stage stage) const;
    // The update scenes' updater, made on first use.
    HarnessUpdater& harnessUpdater();
    // Ends the run once: later calls do nothing.
    void finish(bool ok, const QString& failure);
    bool savePictureAndText(const QString& scene, QWidget* over = nullptr);
    enum class SheetPicture {
        overWindow,
        alone
    };
    // The sheet of the requests of `kind`, once it has shown for `ticks` steps: its scene saved (over
    // the main window, or the sheet alone) and the request taken back. True then; false while it
    // settles, and when the picture could not be written (the run has finished then).
    bool saveSettledSheet(SheetKind kind, int ticks, const char* scene, SheetPicture picture);
    // The settings window while it shows.
    static QWidget* settingsWindow();
    // The monitoring window while it shows.
    static MonitoringWindow* monitoringWindow();
    // The tool window of that scene while it shows.
    static QWidget* toolWindow(const QString& id);
    // A picture of one window of its own ("<scene>.png").
    bool saveWindowPicture(const QString& scene, QWidget* window);
    // A picture of one widget of the active window alone ("<scene>.png").
    bool savePartPicture(const QString& scene, QWidget* part);
    void openSixTabs();
    static void seedFtpUsers(ServersModel& servers);
    // A demo-switch tab without a bar of its own, the demo switch's bar shown beside the others.
    void openBarsTab();
    void openCommandsPanel();
    // Rests the pointer on the first command of the open group; false while the panel is missing.
    bool hoverFirstCommand();
    // Clicks the first command of the open group, as a user selects it.
    bool clickFirstCommand();
    CommandManagerView* commandsPanel() const;
    // Opens the editor of the current editor scene; its picture's name and the tab it shows.
    void openFilledEditor();
    QString editorScene() const;
    QString editorSceneTab() const;
    // Opens a file tab whose model is staged directly (it never connects).
    bool openStagedFileTab();
    // The titles that the active window's tab strip cuts, empty when every title shows whole.
    QStringList cutTitles() const;

    enum class Stage {
        // A new scene: its stages here, their cases in step(), and its row in featureScenes().
        welcome,
        openDemo,
        awaitPrompt,
        awaitAnswer,
        settle,
        startLog,
        settleLog,
        openTabMenu,
        settleTabMenu,
        openSessionMenu,
        settleSessionMenu,
        startWait,
        settleWaitClock,
        awaitWaitDone,
        openWaitHistory,
        settleWaitHistory,
        openTabs,
        awaitTabs,
        settleTabs,
        openCommands,
        awaitPreview,
        selectCommand,
        settleCommandActions,
        importCommands,
        settleImport,
        openDrawer,
        settleDrawer,
        openFillIn,
        settleFillIn,
        typeCommandLine,
        settleCommandWindow,
        openCommandEditor,
        settleCommandEditor,
        settleStepsChip,
        openEditor,
        settleEditor,
        openQuickConnect,
        settleQuickConnect,
        openSidebar,
        settleSidebar,
        settleSidebarMenu,
        openNetworkAdapters,
        settleNetworkAdapters,
        openSettings,
        settleSettings,
        settleSettingsWaitClock,
        settleSettingsFont,
        settleTerminalColors,
        openServers,
        settleServers,
        settleServersUsers,
        openMonitoring,
        settleMonitoring,
        settleMonitoringSyslog,
        openCompose,
        settleCompose,
        settleComposeHistory,
        settleComposeCollapsed,
        settleComposeFloating,
        openButtonBars,
        settleButtonBars,
        settleButtonEditor,
        openCheatSheets,
        settleCheatSheets,
        openWindowMenu,
        settleWindowMenu,
        openShareLog,
        settleShareLog,
        openFileBrowser,
        settleFileBrowser,
        openWebTab,
        settleWebTab,
        openCustomTheme,
        settleCustomTheme,
        settleThemeBuilder,
        openRunOnMany,
        settleRunOnMany,
        settleRunOnManyResults,
        openNetBoxForm,
        settleNetBoxForm,
        openCompareConfigs,
        settleCompareConfigs,
        openImportPreview,
        settleImportPreview,
        openExport,
        openGames,
        settleGames,
        openBreakSettings,
        settleBreakSettings,
        startBreakSign,
        settleBreakSign,
        settleBreakClock,
        openHolidays,
        settleHolidays,
        playHolidayShow,
        settleHolidayShow,
        openUpdateSheet,
        settleUpdateSheet,
        openUpdateDownloading,
        settleUpdateDownloading,
        openDemoFileBrowser,
        settleDemoFileBrowser,
        done
    };

    AppModel& m_model;
    QString m_folder;
    Done m_done;
    int m_timeoutMs;
    Stage m_stage = Stage::done;
    bool m_finished = false;
    // Per row of featureScenes(): whether it runs.
    std::vector<bool> m_planned;
    qint64 m_stageStarted = 0;
    int m_settleTicks = 0;
    // Serves the device page of the web tab's scene.
    QPointer<QTcpServer> m_webServer;
    QPointer<QMenu> m_sidebarMenu;
    QPointer<QMenu> m_menu;
    int m_editorScene = 0;
    // The look before the custom-theme scene, put back after the Theme Builder's.
    QString m_lookBeforeCustom;
    // The adapters scene's own demo model, so that nothing reaches this computer's settings.
    NetworkManagerClient* m_demoNetworkManager = nullptr;
    NetworkModel* m_demoNetwork = nullptr;
    QPointer<QWidget> m_networkAdapters;
    std::optional<QUuid> m_barsTab;
    // The CSV file the import scenes read.
    std::unique_ptr<QTemporaryDir> m_importFolder;
    // The wait clock's switch before its scenes turned it on, put back after them.
    bool m_waitClockWasOn = false;
    bool m_breakTimeWasOn = false;
    std::optional<QString> m_settingsTabBefore;
    // The holiday settings before their scenes, put back after them.
    QVariant m_holidayModeBefore;
    QVariant m_holidayPickBefore;
};
