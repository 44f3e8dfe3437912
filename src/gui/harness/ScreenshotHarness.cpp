/*
 * Takes the pictures of the application by working its real windows, as a state machine on a
 * timer. A table lists the scenes with their first stage, their pictures and the scenes they need;
 * the constructor plans the rows to run and advance() passes over the others. step() runs once per
 * tick: it acts or looks for a condition in the current stage, and either advances, stays for
 * another tick or ends the run. Each stage has its own time-out and its own count of settle ticks,
 * both restarted by advance(). The scenes share one application, so they put back settings and
 * close windows that would show in later pictures. finish() reports once and lets the harness
 * delete itself.
 */
#include "gui/harness/ScreenshotHarness.h"

#include "core/app/AppModel.h"
#include "core/app/MenuFeatures.h"
#include "core/commands/CommandPanelState.h"
#include "core/commands/CommandRows.h"
#include "core/commands/CommandTreeModel.h"
#include "core/commands/Templates.h"
#include "core/compose/ComposeState.h"
#include "core/files/browser/FileBrowserModel.h"
#include "core/harness/ScreenshotMode.h"
#include "core/holiday/HolidayShow.h"
#include "core/monitoring/MonitoringModel.h"
#include "core/monitoring/WatchedDevices.h"
#include "core/network/NetworkDemo.h"
#include "core/network/NetworkManagerClient.h"
#include "core/network/NetworkModel.h"
#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"
#include "core/servers/FTPUsersEditor.h"
#include "core/servers/ServersModel.h"
#include "core/session/ScriptRunner.h"
#include "core/session/TabSteps.h"
#include "core/session/TerminalSession.h"
#include "core/sidebar/SessionTreeModel.h"
#include "core/sidebar/SidebarRows.h"
#include "core/themes/AppAppearance.h"
#include "core/themes/CustomThemeStore.h"
#include "core/update/Updater.h"
#include "core/waitclock/WaitClock.h"
#include "core/waitclock/WaitHistoryModel.h"
#include "core/waitclock/WaitScheduler.h"
#include "gui/app/AppStyle.h"
#include "gui/bars/CheatSheetsWindow.h"
#include "gui/bars/CommandBarRow.h"
#include "gui/bars/CommandBarsView.h"
#include "gui/commands/CommandEditor.h"
#include "gui/commands/CommandManagerView.h"
#include "gui/commands/CommandPreview.h"
#include "gui/commands/CommandTreeView.h"
#include "gui/commands/CommandWindow.h"
#include "gui/commands/StepsEditor.h"
#include "gui/commands/TemplateSheet.h"
#include "gui/compare/CompareConfigsWindow.h"
#include "gui/compose/ComposeCollapsedBar.h"
#include "gui/compose/ComposeHistoryModel.h"
#include "gui/compose/ComposeHistoryView.h"
#include "gui/compose/ComposePane.h"
#include "gui/editor/SessionEditor.h"
#include "gui/games/GamesView.h"
#include "gui/harness/DemoFileBrowser.h"
#include "gui/harness/DemoLibrary.h"
#include "gui/harness/DemoTabs.h"
#include "gui/harness/HarnessCapture.h"
#include "gui/holiday/HolidayOverlay.h"
#include "gui/import/ImportView.h"
#include "gui/monitoring/MonitoringWindow.h"
#include "gui/network/NetworkAdaptersView.h"
#include "gui/runmany/RunOnManyWindow.h"
#include "gui/servers/ServersToolbarButton.h"
#include "gui/servers/ServersView.h"
#include "gui/sidebar/SessionSidebar.h"
#include "gui/tabs/StatusBar.h"
#include "gui/tabs/TabBar.h"
#include "gui/tabs/TabItem.h"
#include "gui/tabs/TerminalArea.h"
#include "gui/tabs/WelcomeView.h"
#include "gui/themes/AppChrome.h"
#include "gui/themes/ColorSchemeSettings.h"
#include "gui/themes/ThemeBuilderWindow.h"
#include "gui/update/UpdateSheet.h"
#include "gui/waitclock/WaitClockSettingsView.h"
#include "gui/waitclock/WaitHistoryWindow.h"
#include "gui/window/CommandRail.h"
#include "gui/window/ContentView.h"
#include "gui/window/LogMenu.h"
#include "gui/window/LogToolbarButton.h"
#include "gui/window/SheetContents.h"
#include "gui/window/SheetPresenter.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

// An updater whose state the update scenes set as a check or a download would.
class HarnessUpdater : public Updater
{
public:
    using Updater::Updater;
    void offer(const Release& release)
    {
        // The state is set before the sheet is asked for, so the sheet opens on the release and
        // not on what was there before. showDownload() keeps the same order.
        setState(Available {release});
        setShowSheet(true);
    }
    void showDownload(double fraction)
    {
        setState(Downloading {fraction});
        setShowSheet(true);
    }
};

namespace {

// A switch's management page, answered to every request on 127.0.0.1 while the server lives.
QTcpServer* serveDevicePage(QObject* owner)
{
    // Port 0 lets the system pick a free port, so two runs at a time do not collide; the caller
    // reads the number from serverPort() to build the address. Null means that nothing could be
    // bound, and the caller reports it.
    auto* server = new QTcpServer(owner);
    if (!server->listen(QHostAddress::LocalHost, 0)) {
        delete server;
        return nullptr;
    }
    QObject::connect(server, &QTcpServer::newConnection, server, [server] {
        // One newConnection signal can stand for several waiting connections, so the queue is
        // emptied each time. A browser may well open more than one for a page.
        while (QTcpSocket* socket = server->nextPendingConnection()) {
            // The socket is a child of the server and would otherwise stay until the server goes,
            // one for each request answered.
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                if (!socket->readAll().contains("\r\n\r\n"))
                    return;
                const QByteArray page = QByteArrayLiteral(
                    "<!doctype html><html><head><title>sw-core-01 - Device Manager</title><style>"
                    "body{font-family:sans-serif;margin:0;background:#f4f5f7;color:#222}"
                    "header{background:#1d3557;color:#fff;padding:14px 24px;font-size:20px}"
                    "main{padding:24px}table{border-collapse:collapse;background:#fff}"
                    "td,th{border:1px solid #ccd;padding:6px 14px;text-align:left}th{background:#e9ecf2}"
                    ".up{color:#2a9d8f;font-weight:bold}.down{color:#c1121f;font-weight:bold}"
                    "</style></head><body><header>sw-core-01 &middot; Device Manager</header><main>"
                    "<h2>Port "
                    "status</h2><table><tr><th>Port</th><th>Name</th><th>Status</th><th>VLAN</th></tr>"
                    "<tr><td>Gi1/0/1</td><td>uplink-core</td><td class=up>connected</td><td>trunk</td></tr>"
                    "<tr><td>Gi1/0/2</td><td>ap-floor2</td><td class=up>connected</td><td>20</td></tr>"
                    "<tr><td>Gi1/0/3</td><td>printer</td><td class=down>notconnect</td><td>30</td></tr>"
                    "</table><p><a href=\"/console.jnlp\">Open Java console</a></p></main></body></html>");
                // The length counts the bytes of the page, not characters. The closing below waits
                // for the bytes still to be written, as disconnectFromHost() does, and agrees with
                // the "Connection: close" header.
                socket->write(
                    "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n"
                    "Content-Length: "
                    + QByteArray::number(page.size()) + "\r\n\r\n" + page);
                socket->disconnectFromHost();
            });
        }
    });
    return server;
}

// The pause between two steps. Settle counts are in these units: 5 ticks are about half a second,
// 8 are 0.8 s, plus the time the steps themselves take.
constexpr int tickMs = 100;
// The demo tab and the five that openSixTabs() adds; awaitTabs waits for this many, so the two
// change together.
constexpr int sceneTabs = 6;

// The demo switch prompts with its host name and ">" or "#" (config modes included).
bool endsWithPrompt(const QString& text)
{
    // Both trims matter: the outer one drops empty lines after the prompt, the inner one the
    // blanks around it. "demo-sw1(config)# " passes, "demo-sw1#show vlan" does not, because the
    // last character is then part of a command. An empty text has an empty last line and fails.
    const QString last = text.trimmed().section(u'\n', -1).trimmed();
    return last.startsWith(u"demo-sw") && (last.endsWith(u'#') || last.endsWith(u'>'));
}

ContentView* activeMainWindow(const TabsAndWindows& tabs)
{
    // Looked up afresh by each caller, so no stage holds on to a window across ticks. Null when no
    // main window has the active ID, which callers treat as "not yet" or as a failure.
    for (auto* widget : QApplication::topLevelWidgets()) {
        auto* view = qobject_cast<ContentView*>(widget);
        if (view && view->windowID() == tabs.activeWindowID())
            return view;
    }
    return nullptr;
}

} // namespace

// The feature scenes in run order: the first stage of each, the pictures it leaves (the first
// names the scene), the scenes that must run before it, and its time-out per stage (0: the run's).
struct ScreenshotHarness::FeatureScene
{
    // The stages of a scene run from this one up to the first stage of the next row, which is why
    // the rows must stand in the order of the Stage values.
    Stage first;
    // Any of these names selects the whole scene, so asking for the second picture also takes the
    // first. The list must not be empty: the log line reads its front.
    std::vector<const char*> pictures;
    // Each entry is a picture name of the row needed. The constructor follows them in turn, so a
    // row names just what it needs directly.
    std::vector<const char*> needs;
    int timeoutMs = 0;
};

const std::vector<ScreenshotHarness::FeatureScene>& ScreenshotHarness::featureScenes()
{
    // A new scene goes in here at the place its first stage has in the Stage order; sceneOf()
    // stops at the first row beyond the stage it looks for. The stages also name their successor
    // by hand, apart from those that call endScene(), so a row put in between needs the stage
    // before it changed too.
    static const std::vector<FeatureScene> scenes = {
        {Stage::welcome, {welcomeSceneName}, {}},
        {Stage::openDemo, {demoSceneName, statusBarSceneName}, {}},
        {Stage::startLog, {logSceneName}, {demoSceneName}},
        {Stage::openTabMenu, {tabMenuSceneName}, {demoSceneName}},
        {Stage::openSessionMenu, {sessionMenuSceneName}, {}},
        {Stage::startWait, {waitClockSceneName, waitHistorySceneName}, {demoSceneName}},
        {Stage::openTabs, {tabsSceneName}, {demoSceneName}},
        {Stage::openCommands,
         {commandsSceneName, commandActionsSceneName, commandsImportSceneName, commandsDrawerSceneName},
         {demoSceneName}},
        {Stage::openFillIn, {fillInSceneName, commandWindowSceneName}, {demoSceneName}},
        {Stage::openCommandEditor, {commandEditorSceneName, stepsChipSceneName}, {demoSceneName}},
        {Stage::openEditor,
         {editorSceneName, serialEditorSceneName, ciphersEditorSceneName, terminalEditorSceneName},
         {}},
        {Stage::openQuickConnect, {quickConnectSceneName}, {}},
        {Stage::openSidebar, {sidebarSceneName, sidebarMenuSceneName}, {demoSceneName}},
        {Stage::openNetworkAdapters, {networkAdaptersSceneName}, {}},
        {Stage::openSettings,
         {settingsGeneralSceneName, settingsWaitClockSceneName, settingsFontSceneName,
          terminalColorsSceneName},
         {}},
        {Stage::openServers, {serversSceneName, serversUsersSceneName}, {}},
        {Stage::openMonitoring, {monitoringSceneName, monitoringSyslogSceneName}, {}},
        {Stage::openCompose,
         {composePaneSceneName, composeHistorySceneName, composeCollapsedSceneName, composeFloatingSceneName},
         {demoSceneName}},
        {Stage::openButtonBars, {buttonBarsSceneName, buttonEditorSceneName}, {}},
        {Stage::openCheatSheets, {cheatSheetsSceneName}, {}},
        {Stage::openWindowMenu, {windowMenuSceneName}, {tabsSceneName}},
        {Stage::openShareLog, {shareLogSceneName}, {logSceneName}},
        {Stage::openFileBrowser, {fileBrowserSceneName}, {}},
        {Stage::openWebTab, {webTabSceneName}, {}},
        {Stage::openCustomTheme, {customThemeSceneName, themeBuilderSceneName}, {}},
        {Stage::openRunOnMany, {runOnManySceneName, runOnManyResultsSceneName}, {}},
        {Stage::openNetBoxForm, {netboxFormSceneName}, {}},
        {Stage::openCompareConfigs, {compareConfigsSceneName}, {}},
        {Stage::openImportPreview, {importPreviewSceneName}, {}},
        {Stage::openExport, {exportSceneName}, {}},
        {Stage::openGames, {gamesSceneName}, {}},
        {Stage::openBreakSettings, {settingsBreakSceneName}, {}},
        {Stage::startBreakSign, {breakSignSceneName, breakClockSceneName}, {}},
        {Stage::openHolidays, {holidayHalloweenSceneName, holidayChristmasShowSceneName}, {demoSceneName}},
        {Stage::openUpdateSheet, {updateAvailableSceneName}, {}},
        {Stage::openUpdateDownloading, {updateDownloadingSceneName}, {}},
        {Stage::openDemoFileBrowser, {demoFileBrowserSceneName}, {}},
    };
    return scenes;
}

HarnessUpdater& ScreenshotHarness::harnessUpdater()
{
    // One of the scenes' own that never asks a server; it lives as long as the sheet requests that
    // show its sheet.
    SheetRequests& requests = m_model.sheetRequests();
    // The object name is given a few lines below to a HarnessUpdater and to nothing else here,
    // which is what makes the static cast valid. The second update scene finds the updater of the
    // first this way.
    if (auto* existing = requests.findChild<Updater*>(QStringLiteral("harnessUpdater")))
        return static_cast<HarnessUpdater&>(*existing);
    // The updater's constructor needs the clock, so the clock comes first without a parent and is
    // handed to the updater afterwards. From then on both go together, when the sheet requests are
    // destroyed.
    auto* clock = new SystemWaitScheduler;
    auto* updater = new HarnessUpdater({m_model.defaults(), *clock}, &requests);
    updater->setObjectName(QStringLiteral("harnessUpdater"));
    clock->setParent(updater);
    // Reached once for each SheetRequests, because later calls return above with the updater that
    // exists.
    UpdateSheet::registerSheet(requests, *updater);
    return *updater;
}

QStringList ScreenshotHarness::sceneNames()
{
    QStringList names;
    for (const FeatureScene& scene : featureScenes())
        for (const char* picture : scene.pictures)
            names << QString::fromLatin1(picture);
    return names;
}

void ScreenshotHarness::run(AppModel& model, const QString& folder, Done done, int sceneTimeoutMs,
                            const QStringList& scenes)
{
    // Nobody keeps the pointer: the harness owns itself and goes through deleteLater() in
    // finish(). The first step waits for the event loop, so `done` is not called before run() has
    // returned.
    auto* harness = new ScreenshotHarness(model, folder, std::move(done), sceneTimeoutMs, scenes);
    QTimer::singleShot(0, harness, &ScreenshotHarness::step);
}

ScreenshotHarness::ScreenshotHarness(AppModel& model, const QString& folder, Done done, int sceneTimeoutMs,
                                     const QStringList& scenes)
    : m_model(model)
    , m_folder(folder)
    , m_done(std::move(done))
    , m_timeoutMs(sceneTimeoutMs)
    , m_stageStarted(QDateTime::currentMSecsSinceEpoch())
{
    const auto& table = featureScenes();
    // Finds the row by any of its picture names; -1 for a name that no row has, which the callers
    // pass over in silence.
    const auto rowOf = [&table](const QString& name) {
        for (std::size_t row = 0; row < table.size(); ++row)
            for (const char* picture : table[row].pictures)
                if (name == QLatin1String(picture))
                    return int(row);
        return -1;
    };
    // An empty list of names means all scenes: every row starts as planned and the loop below has
    // nothing to do.
    m_planned.assign(table.size(), scenes.isEmpty());
    QList<int> wanted;
    for (const QString& name : scenes)
        if (const int row = rowOf(name); row >= 0)
            wanted << row;
    // With what each needs, and what that needs in turn.
    while (!wanted.isEmpty()) {
        // A work list in place of recursion. A row already planned is dropped, so shared needs are
        // taken once and a circle of needs would still end. Asking for the window menu picture
        // plans that row, then the six tabs it needs, then the demo scene those need: three rows.
        const int row = wanted.takeLast();
        if (m_planned[row])
            continue;
        m_planned[row] = true;
        for (const char* need : table[row].needs)
            if (const int needed = rowOf(QString::fromLatin1(need)); needed >= 0)
                wanted << needed;
    }
    // Starts at the first row whether or not it is planned; advance() moves on to the first one
    // that is. The plan must therefore be complete by now.
    advance(table.front().first);
}

int ScreenshotHarness::sceneOf(Stage stage) const
{
    // The last row whose first stage is not after the given one. settleLog lies after startLog and
    // before openTabMenu, so it belongs to the row of startLog. A stage before the first row gives
    // -1.
    const auto& table = featureScenes();
    int found = -1;
    for (std::size_t row = 0; row < table.size() && table[row].first <= stage; ++row)
        found = int(row);
    return found;
}

void ScreenshotHarness::endScene()
{
    // Ends a scene without naming what follows: the next row's first stage, or done after the last
    // row. Scenes that end this way can be moved in the table without a change to their code.
    const auto& table = featureScenes();
    const int scene = sceneOf(m_stage);
    advance(scene >= 0 && std::size_t(scene) + 1 < table.size() ? table[scene + 1].first : Stage::done);
}

void ScreenshotHarness::advance(Stage next)
{
    const auto& table = featureScenes();
    // Read before m_stage changes. Comparing it with the new scene keeps the log at one line per
    // scene, however many stages the scene has.
    const int before = m_stage == Stage::done ? -1 : sceneOf(m_stage);
    m_stage = next;
    // Every change of stage restarts the time-out and the settle count. The time-out is thus for
    // one stage, and a stage can rely on finding its count at zero.
    m_stageStarted = QDateTime::currentMSecsSinceEpoch();
    m_settleTicks = 0;
    // A scene that is not to run is passed over whole, from its first stage to the next scene's.
    while (m_stage != Stage::done) {
        // A stage inside a planned scene leaves the loop at once; the loop matters where one scene
        // hands over to the next. With just the log scene asked for, the run goes from welcome
        // straight to the demo scene, then to the log, and from openTabMenu on through all rows to
        // done.
        const int scene = sceneOf(m_stage);
        if (scene < 0 || m_planned[scene])
            break;
        m_stage = std::size_t(scene) + 1 < table.size() ? table[scene + 1].first : Stage::done;
    }
    // Logged after the skipping, so scenes that were passed over leave no line.
    if (const int scene = m_stage == Stage::done ? -1 : sceneOf(m_stage); scene >= 0 && scene != before)
        shotLog(QStringLiteral("scene ") + QString::fromLatin1(table[scene].pictures.front()));
}

void ScreenshotHarness::step()
{
    // Fetched again on every tick, because the selected tab changes between scenes. In the stages
    // below, `break` without advance() means "look again at the next tick", and `return
    // finish(false, …)` ends the run with a reason.
    const auto tab = m_model.tabsAndWindows().selectedTab(m_model.tabsAndWindows().activeWindowID());
    switch (m_stage) {
    case Stage::welcome: {
        // The window opens without tabs: its welcome page with the seeded sessions.
        auto* window = activeMainWindow(m_model.tabsAndWindows());
        auto* page = window ? window->findChild<WelcomeView*>() : nullptr;
        // The cards appear with the seeded sessions, so a page without cards would be photographed
        // too early.
        if (!page || !page->isVisible() || page->sessionCards().isEmpty())
            break;
        if (++m_settleTicks < 3)
            break;
        if (!savePictureAndText(QString::fromLatin1(welcomeSceneName)))
            return finish(false, QStringLiteral("Could not write the pictures into %1.").arg(m_folder));
        m_settleTicks = 0;
        advance(Stage::openDemo);
        break;
    }
    case Stage::openDemo: {
        const auto& sessions = m_model.sessionLibrary().sessions();
        const auto demo = std::find_if(sessions.begin(), sessions.end(), [](const Session& s) {
            return s.name == u"Demo switch" && s.host.compare(u"demo", Qt::CaseInsensitive) == 0;
        });
        // Ends the run at once instead of waiting for the time-out, since a missing session will
        // not turn up later.
        if (demo == sessions.end())
            return finish(false, QStringLiteral("The seeded \"Demo switch\" session is missing."));
        m_model.tabsAndWindows().openSession(*demo);
        advance(Stage::awaitPrompt);
        break;
    }
    case Stage::awaitPrompt:
        // Both tests are needed: the prompt shows that the switch is ready for input, the status
        // that the text does not come from a tab that is no longer connected.
        if (tab && tab->status().kind == TerminalSession::Status::Kind::connected
            && endsWithPrompt(tab->outputText())) {
            tab->sendText(QString::fromLatin1(demoCommand), true, 0, 0);
            advance(Stage::awaitAnswer);
        }
        break;
    case Stage::awaitAnswer:
        if (tab) {
            const QString text = tab->outputText();
            // The prompt from before the command would also satisfy endsWithPrompt(). So the last
            // echo of the command is found first, "Status" must come after it, and the text must
            // then end in a prompt again.
            const qsizetype at = text.lastIndexOf(QString::fromLatin1(demoCommand));
            if (at >= 0 && text.indexOf(u"Status", at) > at && endsWithPrompt(text))
                advance(Stage::settle);
        }
        break;
    case Stage::settle:
        // A few frames for the terminal to paint what arrived.
        if (++m_settleTicks < 5)
            break;
        if (!savePictureAndText(QString::fromLatin1(demoSceneName)))
            return finish(false, QStringLiteral("Could not write the pictures into %1.").arg(m_folder));
        // A part of the window in a file of its own. A status bar that is missing or hidden makes
        // savePartPicture() fail, so the message here also stands for those cases.
        if (auto* window = activeMainWindow(m_model.tabsAndWindows()); !window
            || !savePartPicture(QString::fromLatin1(statusBarSceneName), window->findChild<StatusBar*>()))
            return finish(false, QStringLiteral("The demo tab shows no status bar."));
        advance(Stage::startLog);
        break;
    case Stage::startLog: {
        // As a user would: a click on the Log button of the window's toolbar.
        auto* window = activeMainWindow(m_model.tabsAndWindows());
        auto* item = window ? window->findChild<LogToolbarButton*>() : nullptr;
        if (!item || !item->menu())
            return finish(false, QStringLiteral("The toolbar has no Log button for the demo tab."));
        // The click acts before it returns, which is why the test for a running log can follow in
        // the same step.
        item->menu()->click();
        if (!tab || !tab->logs().isLogging())
            return finish(false, QStringLiteral("The Log button did not start a log."));
        m_settleTicks = 0;
        advance(Stage::settleLog);
        break;
    }
    case Stage::settleLog:
        if (++m_settleTicks < 5)
            break;
        if (!savePictureAndText(QString::fromLatin1(logSceneName)))
            return finish(false, QStringLiteral("Could not write the pictures into %1.").arg(m_folder));
        // A second click on the same button ends the log. The path of the log stays known to the
        // tab, and the Share Log scene reads it from there later.
        if (auto* window = activeMainWindow(m_model.tabsAndWindows())) {
            if (auto* item = window->findChild<LogToolbarButton*>(); item && item->menu())
                item->menu()->click();
        }
        advance(Stage::openTabMenu);
        break;
    case Stage::openTabMenu: {
        // As a user would: a right-click on the demo tab.
        auto* window = activeMainWindow(m_model.tabsAndWindows());
        auto* bar = window ? window->findChild<TabBar*>() : nullptr;
        TabItem* item = bar && tab ? bar->item(tab->id()) : nullptr;
        if (!item)
            return finish(false, QStringLiteral("The tab strip has no item for the demo tab."));
        // Opened at the middle of the tab. The menu must not block, or step() would not return and
        // no later tick could photograph it.
        m_menu = bar->openTabMenu(item, QPoint(item->width() / 2, item->height() / 2));
        m_settleTicks = 0;
        advance(Stage::settleTabMenu);
        break;
    }
    case Stage::settleTabMenu:
        // A menu that is not there is a failure here and not a reason to wait: it was opened by
        // the stage before, so it has been closed in the meantime.
        if (!m_menu || !m_menu->isVisible())
            return finish(false, QStringLiteral("The tab's menu did not open."));
        if (++m_settleTicks < 5)
            break;
        if (!savePictureAndText(QString::fromLatin1(tabMenuSceneName), m_menu))
            return finish(false, QStringLiteral("Could not write the pictures into %1.").arg(m_folder));
        m_menu->close();
        advance(Stage::openSessionMenu);
        break;
    case Stage::openSessionMenu: {
        auto* window = activeMainWindow(m_model.tabsAndWindows());
        auto* menu = window ? window->menuBar()->findChild<QMenu*>(QStringLiteral("sessionMenu")) : nullptr;
        if (!menu)
            return finish(false, QStringLiteral("The window has no Session menu."));
        // As a click on its title would.
        window->menuBar()->setActiveAction(menu->menuAction());
        // The menu scenes share m_menu, one at a time; each settle stage closes its menu before
        // the next scene stores another.
        m_menu = menu;
        m_settleTicks = 0;
        advance(Stage::settleSessionMenu);
        break;
    }
    case Stage::settleSessionMenu:
        // Waits, unlike the tab's menu: the menu bar was asked to open this one, and it may come a
        // little later.
        if (!m_menu || !m_menu->isVisible())
            break;
        if (++m_settleTicks < 5)
            break;
        if (!savePictureAndText(QString::fromLatin1(sessionMenuSceneName), m_menu))
            return finish(false, QStringLiteral("Could not write the pictures into %1.").arg(m_folder));
        m_menu->close();
        advance(Stage::startWait);
        break;
    case Stage::startWait: {
        if (!tab)
            return finish(false, QStringLiteral("No demo tab is open for the wait clock."));
        // As View ▸ Show Wait Clock turns it on; then the slow command, as typed.
        const QString& on = settingKeys::waitClockOn.name;
        // Remembered so that the wait history stage can put it back. The settings scene uses the
        // same member again, which works because this scene has restored the value by then.
        m_waitClockWasOn = m_model.defaults().boolean(on);
        m_model.defaults().set(on, true);
        // Sent after the setting is on, so that the clock is there when the command starts.
        tab->sendText(QString::fromLatin1(waitClockCommand), true, 0, 0);
        advance(Stage::settleWaitClock);
        break;
    }
    case Stage::settleWaitClock: {
        // Measured with the clock's own time and not in ticks, so the picture shows at least five
        // seconds whatever the pace of the steps. The command must take longer than that, or the
        // stage would wait for a moment that does not come.
        const WaitClock* clock = tab ? &tab->waitClock() : nullptr;
        const auto started = clock ? clock->started() : std::nullopt;
        if (!started || started->msecsTo(clock->now()) < 5000)
            break;
        if (!savePictureAndText(QString::fromLatin1(waitClockSceneName)))
            return finish(false, QStringLiteral("Could not write the pictures into %1.").arg(m_folder));
        advance(Stage::awaitWaitDone);
        break;
    }
    case Stage::awaitWaitDone:
        // The prompt is back and the wait recorded.
        if (!tab || tab->waitClock().isRunning())
            break;
        // Not running can also mean that the wait was dropped. A finished wait is what the history
        // window needs to have a row.
        if (!tab->waitClock().finished())
            return finish(false,
                          QStringLiteral("The demo tab's \"%1\" was not timed to its end.")
                              .arg(QString::fromLatin1(waitClockCommand)));
        advance(Stage::openWaitHistory);
        break;
    case Stage::openWaitHistory: {
        // As a user would: "Wait History…" of the demo tab's right-click menu.
        auto* window = activeMainWindow(m_model.tabsAndWindows());
        auto* bar = window ? window->findChild<TabBar*>() : nullptr;
        TabItem* item = bar && tab ? bar->item(tab->id()) : nullptr;
        QMenu* menu = item ? bar->openTabMenu(item, QPoint(item->width() / 2, item->height() / 2)) : nullptr;
        QAction* history = menu ? menu->findChild<QAction*>(QStringLiteral("waitHistoryItem")) : nullptr;
        if (!history)
            return finish(false, QStringLiteral("The demo tab's menu has no Wait History item."));
        // The item is triggered directly and the menu closed by hand, since no real click ends it.
        // The menu must still exist when its action runs, hence this order.
        history->trigger();
        menu->close();
        m_settleTicks = 0;
        advance(Stage::settleWaitHistory);
        break;
    }
    case Stage::settleWaitHistory: {
        // Found by the session's ID, so a history window of another session is not taken for this
        // one.
        auto* history = tab ? WaitHistoryWindow::openFor(tab->waitClock().sessionID()) : nullptr;
        // The count stands last in the condition and is raised only while the window is visible.
        // The five ticks are thus time spent on the screen, not time spent waiting for it. Most
        // settle stages are built like this.
        if (!history || !history->isVisible() || ++m_settleTicks < 5)
            break;
        if (history->recentWaits()->rowCount() == 0)
            return finish(false, QStringLiteral("The Wait History window lists no wait."));
        if (!saveWindowPicture(QString::fromLatin1(waitHistorySceneName), history))
            return finish(false, QStringLiteral("Could not write the pictures into %1.").arg(m_folder));
        history->close();
        // Back to the value from before startWait, so that the pictures of the tabs that follow
        // show the window as the user has it set.
        m_model.defaults().set(settingKeys::waitClockOn.name, m_waitClockWasOn);
        advance(Stage::openTabs);
        break;
    }
    case Stage::openTabs:
        openSixTabs();
        m_settleTicks = 0;
        advance(Stage::awaitTabs);
        break;
    case Stage::awaitTabs: {
        const auto tabs = m_model.tabsAndWindows().tabsInWindow(m_model.tabsAndWindows().activeWindowID());
        // Every tab of the window counts, also ones opened before this scene. all_of() is true for
        // an empty list, so the number of tabs is tested as well.
        const bool allConnected = std::all_of(tabs.begin(), tabs.end(), [](const auto& each) {
            return each->status().kind == TerminalSession::Status::Kind::connected;
        });
        if (tabs.size() >= sceneTabs && allConnected)
            advance(Stage::settleTabs);
        break;
    }
    case Stage::settleTabs: {
        if (++m_settleTicks < 5)
            break;
        // Checked before the picture: a strip that shortens a title would still give a picture,
        // but not one of the full names.
        if (const QStringList cut = cutTitles(); !cut.isEmpty())
            return finish(false, QStringLiteral("The tab strip cuts these titles: %1").arg(cut.join(u", ")));
        if (!savePictureAndText(QString::fromLatin1(tabsSceneName)))
            return finish(false, QStringLiteral("Could not write the pictures into %1.").arg(m_folder));
        advance(Stage::openCommands);
        break;
    }
    case Stage::openCommands:
        // The panel is opened on the first tick alone; hovering is tried on each tick until the
        // panel is visible and has its first command. Raising the count is what keeps the opening
        // from being repeated.
        if (m_settleTicks++ == 0)
            openCommandsPanel();
        if (hoverFirstCommand())
            advance(Stage::awaitPreview);
        break;
    case Stage::awaitPreview: {
        auto* window = activeMainWindow(m_model.tabsAndWindows());
        auto* panel
            = window ? window->findChild<CommandManagerView*>(QStringLiteral("commandsPanel")) : nullptr;
        if (!panel || !panel->preview()->isVisible())
            break;
        // The preview is a window of its own and not part of the main window's grab, so it is
        // passed along to be drawn on top.
        if (!savePictureAndText(QString::fromLatin1(commandsSceneName), panel->preview()))
            return finish(false, QStringLiteral("Could not write the pictures into %1.").arg(m_folder));
        advance(Stage::selectCommand);
        break;
    }
    case Stage::selectCommand:
        if (!clickFirstCommand())
            return finish(false, QStringLiteral("The Commands panel has no command to select."));
        m_settleTicks = 0;
        advance(Stage::settleCommandActions);
        break;
    case Stage::settleCommandActions: {
        CommandManagerView* panel = commandsPanel();
        // A selected command and an enabled send button show that the click has gone through to
        // the actions. Until both are true the count does not move.
        if (!panel || panel->state().selectedCommands().isEmpty() || !panel->sendButton()->isEnabled()
            || ++m_settleTicks < 5)
            break;
        if (!savePictureAndText(QString::fromLatin1(commandActionsSceneName)))
            return finish(false, QStringLiteral("Could not write the pictures into %1.").arg(m_folder));
        advance(Stage::importCommands);
        break;
    }
    case Stage::importCommands: {
        // "Import Commands…" of the More menu, the file dialog answered with a CSV file.
        CommandManagerView* panel = commandsPanel();
        // A member, not a local: the folder and its file are deleted with this object, and the
        // import goes on after this step has returned. The settle stage lets go of it.
        m_importFolder = std::make_unique<QTemporaryDir>();
        const QString csv = m_importFolder->filePath(QStringLiteral("lab-commands.csv"));
        QSaveFile file(csv);
        if (!panel || !file.open(QIODevice::WriteOnly))
            return finish(false, QStringLiteral("Could not write the CSV file of the import scene."));
        // Three commands under one parent group. The text of the last one is quoted because it
        // holds a line break, so it is one command of two lines and not two rows.
        file.write(
            "name,group,text\n"
            "NTP status,Lab/Time,show ntp status\n"
            "Clock,Lab/Time,show clock detail\n"
            "Spanning tree,Lab/Switching,\"show spanning-tree summary\nshow spanning-tree blockedports\"\n");
        if (!file.commit())
            return finish(false, QStringLiteral("Could not write the CSV file of the import scene."));
        CommandFileChoosers choosers;
        // Takes the place of the file dialog, which would wait for a person. The path is captured
        // by value because the lambda outlives this step.
        choosers.importFile = [csv](QWidget*) { return csv; };
        panel->setFileChoosers(choosers);
        panel->importCommandsFromFile();
        m_settleTicks = 0;
        advance(Stage::settleImport);
        break;
    }
    case Stage::settleImport: {
        CommandManagerView* panel = commandsPanel();
        // The box is the import's report, and its being visible is the sign that the file has been
        // read.
        QMessageBox* message = panel ? panel->importMessageBox() : nullptr;
        if (!message || !message->isVisible() || ++m_settleTicks < 3)
            break;
        if (!savePictureAndText(QString::fromLatin1(commandsImportSceneName), message))
            return finish(false, QStringLiteral("Could not write the pictures into %1.").arg(m_folder));
        if (auto* ok = message->findChild<QPushButton*>(QStringLiteral("okButton")))
            ok->click();
        // The ordinary choosers come back before the folder with the CSV file goes, so nothing can
        // pick the deleted file afterwards.
        panel->setFileChoosers({});
        m_importFolder.reset();
        // In this mode the window has the rail that the next stage looks for; settleDrawer sets it
        // to "docked" again.
        m_model.defaults().set(settingKeys::commandPanelMode.name, QStringLiteral("collapsible"));
        advance(Stage::openDrawer);
        break;
    }
    case Stage::openDrawer: {
        // As the pointer resting on the rail would.
        auto* window = activeMainWindow(m_model.tabsAndWindows());
        auto* rail = window ? window->findChild<CommandRail*>() : nullptr;
        if (!rail)
            break;
        // No pointer moves, so the event is made by hand. It carries the same place in the rail's
        // own coordinates and on the screen, and sendEvent() delivers it before it returns.
        QEnterEvent enter(QPointF(8, 100), QPointF(8, 100), rail->mapToGlobal(QPointF(8, 100)));
        QCoreApplication::sendEvent(rail, &enter);
        m_settleTicks = 0;
        advance(Stage::settleDrawer);
        break;
    }
    case Stage::settleDrawer: {
        auto* window = activeMainWindow(m_model.tabsAndWindows());
        if (!window || !window->drawerShown() || ++m_settleTicks < 5)
            break;
        if (!savePictureAndText(QString::fromLatin1(commandsDrawerSceneName)))
            return finish(false, QStringLiteral("Could not write the pictures into %1.").arg(m_folder));
        m_model.defaults().set(settingKeys::commandPanelMode.name, QStringLiteral("docked"));
        advance(Stage::openFillIn);
        break;
    }
    case Stage::openFillIn: {
        // A seeded command of the demo switch that asks for a blank, sent as a user would.
        const auto& commands = m_model.commandLibrary().commands();
        // Takes the first command that has blanks and is not a list of steps. Such a command opens
        // the sheet when it is run, while one without blanks has nothing to ask for.
        const auto asking = std::find_if(commands.begin(), commands.end(), [](const CommandItem& c) {
            return c.group == u"Demo switch" && !c.useSteps && !templateBlankNames(c.text).isEmpty();
        });
        if (asking == commands.end())
            return finish(false, QStringLiteral("No seeded demo command asks for a blank."));
        m_model.tabsAndWindows().runCommand(*asking);
        m_settleTicks = 0;
        advance(Stage::settleFillIn);
        break;
    }
    case Stage::settleFillIn: {
        auto* window = activeMainWindow(m_model.tabsAndWindows());
        auto* sheet = window
            ? qobject_cast<TemplateSheet*>(window->sheets().sheet(SheetKind::fillInTheBlanks))
            : nullptr;
        if (!sheet || !sheet->isVisible())
            break;
        // The count is 0 on the first tick with a visible sheet and never again in this stage, so
        // the field is filled once. It is raised on each tick: filling on the first, picture on
        // the fifth.
        if (m_settleTicks++ == 0 && !sheet->names().isEmpty())
            sheet->field(sheet->names().first())->setText(QStringLiteral("Gi1/0/1"));
        if (m_settleTicks < 5)
            break;
        if (!savePictureAndText(QString::fromLatin1(fillInSceneName), sheet))
            return finish(false, QStringLiteral("Could not write the pictures into %1.").arg(m_folder));
        // Closed without sending, so the terminal text of the next picture does not hold the
        // filled-in command.
        sheet->reject();
        m_model.sheetRequests().setShowCommandWindow(true);
        m_settleTicks = 0;
        advance(Stage::typeCommandLine);
        break;
    }
    case Stage::typeCommandLine: {
        auto* window = activeMainWindow(m_model.tabsAndWindows());
        auto* area = window ? window->findChild<TerminalArea*>() : nullptr;
        CommandWindow* line = area ? area->commandWindow() : nullptr;
        if (!line || !line->isVisible())
            break;
        // The first command is really sent, and its answer fills the terminal. The second text is
        // put into the emptied line and left there, so the picture shows a command being typed
        // below an answer.
        line->field()->setText(QStringLiteral("show vlan brief"));
        line->send();
        line->field()->setText(QStringLiteral("show ver"));
        advance(Stage::settleCommandWindow);
        break;
    }
    case Stage::settleCommandWindow: {
        const QString text = tab ? tab->outputText() : QString();
        // Finds the echo of the sent command, so the prompt that stood there before it was sent is
        // not taken for the end of the answer.
        const qsizetype at = text.lastIndexOf(QStringLiteral("show vlan brief"));
        if (at < 0 || !endsWithPrompt(text) || ++m_settleTicks < 5)
            break;
        if (!savePictureAndText(QString::fromLatin1(commandWindowSceneName)))
            return finish(false, QStringLiteral("Could not write the pictures into %1.").arg(m_folder));
        m_model.sheetRequests().setShowCommandWindow(false);
        advance(Stage::openCommandEditor);
        break;
    }
    case Stage::openCommandEditor: {
        // As "New Command…" in the Demo switch group opens it.
        m_model.sheetRequests().setEditingCommand(commandrows::newCommand(QStringLiteral("Demo switch")));
        m_settleTicks = 0;
        advance(Stage::settleCommandEditor);
        break;
    }
    case Stage::settleCommandEditor: {
        auto* window = activeMainWindow(m_model.tabsAndWindows());
        auto* editor = window ? qobject_cast<CommandEditor*>(window->sheets().sheet(SheetKind::commandEditor))
                              : nullptr;
        if (!editor || !editor->isVisible())
            break;
        if (m_settleTicks++ == 0) {
            // Filled in as a user types it: steps that wait for the user prompt, then the enabled one.
            editor->nameField()->insert(QStringLiteral("Version check"));
            // The steps mode comes before the add buttons, as the steps editor belongs to it. The
            // rows are read after both clicks, because the list is a copy that would not grow with
            // the second one.
            editor->stepsModeButton()->click();
            editor->stepsEditor()->addButton()->click();
            editor->stepsEditor()->addButton()->click();
            const QList<StepRow*> rows = editor->stepsEditor()->rows();
            // The field is cleared by selecting and typing over it. insert() replaces the
            // selection and goes through the field's own checks, as keys would.
            rows[0]->waitField()->selectAll();
            rows[0]->waitField()->insert(QStringLiteral("> | #"));
            rows[0]->sendField()->insert(QStringLiteral("enable"));
            rows[1]->sendField()->insert(QStringLiteral("show version"));
        }
        if (m_settleTicks < 5)
            break;
        if (!savePictureAndText(QString::fromLatin1(commandEditorSceneName), editor))
            return finish(false, QStringLiteral("Could not write the pictures into %1.").arg(m_folder));
        // Copied before the click on Save, which closes the editor; the copy is what is run in the
        // tab afterwards.
        const CommandItem written = editor->command();
        editor->saveButton()->click();
        // A successful save takes the request back. One that is still there means that the editor
        // refused the command, and running it would show something that was not stored.
        if (m_model.sheetRequests().editingCommand())
            return finish(false, QStringLiteral("The command editor did not save the steps command."));
        m_model.tabsAndWindows().runCommand(written);
        m_settleTicks = 0;
        advance(Stage::settleStepsChip);
        break;
    }
    case Stage::settleStepsChip: {
        // The script was started in the stage before, so its absence is a failure and not a reason
        // to wait.
        const std::shared_ptr<ScriptRunner> run = tab ? tab->steps().script() : nullptr;
        if (!run)
            return finish(false, QStringLiteral("The steps command did not run in the demo tab."));
        // The script may end before the switch has answered its last step, so the prompt is
        // awaited as well.
        if (run->isRunning() || !endsWithPrompt(tab->outputText()) || ++m_settleTicks < 5)
            break;
        if (run->outcome() != ScriptRunner::Outcome::finished())
            return finish(false, QStringLiteral("The steps command ended: %1").arg(run->outcome().message));
        if (!savePictureAndText(QString::fromLatin1(stepsChipSceneName)))
            return finish(false, QStringLiteral("Could not write the pictures into %1.").arg(m_folder));
        // Takes the finished script off the tab, so its chip is not in the pictures that follow.
        tab->steps().clearScript();
        advance(Stage::openEditor);
        break;
    }
    case Stage::openEditor:
        openFilledEditor();
        m_settleTicks = 0;
        advance(Stage::settleEditor);
        break;
    case Stage::settleEditor: {
        auto* window = activeMainWindow(m_model.tabsAndWindows());
        auto* editor = window ? window->findChild<SessionEditor*>() : nullptr;
        if (!editor || !editor->isVisible())
            break;
        // The tab of the editor is chosen once, on the first visible tick, and has the remaining
        // ticks to draw.
        if (m_settleTicks++ == 0)
            editor->model().setTab(editorSceneTab());
        if (m_settleTicks < 5)
            break;
        // Filled in just before the picture, so the field shows as holding a password. The editor
        // is rejected right after, so nothing of the record is saved.
        editor->model().setPassword(QStringLiteral("example"));
        if (!saveWindowPicture(editorScene(), editor))
            return finish(false, QStringLiteral("Could not write the pictures into %1.").arg(m_folder));
        editor->reject();
        // The two editor stages run once for each row of editorScenes: general, serial, ciphers,
        // terminal. At index 4 editorScene() is empty, and the run goes on to the quick connect
        // sheet.
        ++m_editorScene;
        advance(editorScene().isEmpty() ? Stage::openQuickConnect : Stage::openEditor);
        break;
    }
    case Stage::openQuickConnect:
        m_model.sheetRequests().setShowQuickConnect(true);
        m_settleTicks = 0;
        advance(Stage::settleQuickConnect);
        break;
    case Stage::settleQuickConnect: {
        auto* window = activeMainWindow(m_model.tabsAndWindows());
        auto* sheet = window ? window->sheets().sheet(SheetKind::quickConnect) : nullptr;
        if (!sheet || !sheet->isVisible())
            break;
        // insert() on the real fields instead of setting a model, once, on the first tick with the
        // sheet on the screen.
        if (m_settleTicks++ == 0) {
            // Typed as a user would, so the sheet's own rules run.
            sheet->findChild<QLineEdit*>(QStringLiteral("hostField"))->insert(QStringLiteral("10.0.0.1"));
            sheet->findChild<QLineEdit*>(QStringLiteral("usernameField"))->insert(QStringLiteral("admin"));
        }
        if (m_settleTicks < 5)
            break;
        if (!savePictureAndText(QString::fromLatin1(quickConnectSceneName), sheet))
            return finish(false, QStringLiteral("Could not write the pictures into %1.").arg(m_folder));
        sheet->reject();
        advance(Stage::openSidebar);
        break;
    }
    case Stage::openSidebar: {
        // The demo switch's tab selected and its folder open in the list.
        TabsAndWindows& tabs = m_model.tabsAndWindows();
        const auto open = tabs.tabsInWindow(tabs.activeWindowID());
        if (open.isEmpty())
            return finish(false, QStringLiteral("No tab is open for the session list scene."));
        tabs.selectTab(open.first()->id(), tabs.activeWindowID());
        // A row in a closed folder has no place on the screen, and the picture is to show it.
        sidebar::setFolderExpanded(m_model.defaults(), open.first()->session().folder, true);
        m_settleTicks = 0;
        advance(Stage::settleSidebar);
        break;
    }
    case Stage::settleSidebar: {
        auto* window = activeMainWindow(m_model.tabsAndWindows());
        auto* list = window ? window->findChild<SessionSidebar*>() : nullptr;
        if (!list || !list->isVisible() || !tab)
            break;
        // Found by the session's ID and not by its position, which depends on the folders and on
        // what else the library holds.
        const QModelIndex row = list->rows().indexForIdentifier(sidebar::sessionRowID(tab->session().id));
        // The row must show the tab as both connected and selected. The list follows the tabs with
        // its own updates, so this may take a few ticks after selectTab().
        if (!row.data(SessionTreeModel::LiveRole).toBool() || !row.data(SessionTreeModel::ActiveRole).toBool()
            || ++m_settleTicks < 5)
            break;
        if (!savePictureAndText(QString::fromLatin1(sidebarSceneName)))
            return finish(false, QStringLiteral("Could not write the pictures into %1.").arg(m_folder));
        // Right-clicking the demo switch's folder.
        const QModelIndex folder = row.parent();
        QMenu* menu = list->openContextMenu(list->treeView()->visualRect(folder).center());
        if (!menu)
            return finish(false, QStringLiteral("The session list's folder has no menu."));
        m_sidebarMenu = menu;
        m_settleTicks = 0;
        advance(Stage::settleSidebarMenu);
        break;
    }
    case Stage::settleSidebarMenu: {
        if (!m_sidebarMenu)
            return finish(false, QStringLiteral("The session list's menu closed too early."));
        if (!m_sidebarMenu->isVisible() || ++m_settleTicks < 5)
            break;
        if (!savePictureAndText(QString::fromLatin1(sidebarMenuSceneName), m_sidebarMenu))
            return finish(false, QStringLiteral("Could not write the pictures into %1.").arg(m_folder));
        m_sidebarMenu->close();
        advance(Stage::openNetworkAdapters);
        break;
    }
    case Stage::openNetworkAdapters: {
        // A bus connection made from a name that was never connected is a closed one, so the
        // client reaches no service and the model shows just what is put into it below. Client and
        // model are children of the harness and go with it.
        m_demoNetworkManager
            = new NetworkManagerClient(QDBusConnection(QStringLiteral("not connected")),
                                       QString::fromLatin1(NetworkManagerClient::standardService), this);
        m_demoNetwork = new NetworkModel({*m_demoNetworkManager}, this);
        // Demo mode is set before the services and profiles, so the model is in it by the time
        // they arrive.
        m_demoNetwork->setDemo(true);
        m_demoNetwork->setServices(demoNetServices());
        m_demoNetwork->setProfiles(demoNetProfiles());
        auto* view = new NetworkAdaptersView(*m_demoNetwork, QStringLiteral("enp0s31f6"));
        view->setAttribute(Qt::WA_DeleteOnClose);
        view->resize(820, 620);
        view->show();
        // Kept so that finish() can delete a view that is still open when the run ends early. The
        // view refers to the demo model and must not outlive it.
        m_networkAdapters = view;
        m_settleTicks = 0;
        advance(Stage::settleNetworkAdapters);
        break;
    }
    case Stage::settleNetworkAdapters: {
        auto* view = qobject_cast<NetworkAdaptersView*>(m_networkAdapters.data());
        // A selected adapter is awaited too, since the picture would otherwise show a window
        // without details.
        if (!view || !view->isVisible() || !view->selected() || ++m_settleTicks < 5)
            break;
        const bool saved = view->grab().save(
            QDir(m_folder).filePath(QString::fromLatin1(networkAdaptersSceneName) + QStringLiteral(".png")));
        // Closed before the result is looked at, so the window goes on both ways out.
        view->close();
        if (!saved)
            return finish(false, QStringLiteral("Could not write the pictures into %1.").arg(m_folder));
        advance(Stage::openSettings);
        break;
    }
    case Stage::openSettings:
        m_model.sheetRequests().openWindow(QStringLiteral("settings"), QStringLiteral("general"));
        m_settleTicks = 0;
        advance(Stage::settleSettings);
        break;
    case Stage::settleSettings: {
        // Looked up by object name and visible on each tick; null simply means that the window has
        // not opened yet.
        QWidget* settings = settingsWindow();
        if (!settings || ++m_settleTicks < 5)
            break;
        if (!saveWindowPicture(QString::fromLatin1(settingsGeneralSceneName), settings))
            return finish(false, QStringLiteral("Could not write the pictures into %1.").arg(m_folder));
        // The wait clock on, as its switch in this section turns it on.
        m_waitClockWasOn = m_model.defaults().boolean(settingKeys::waitClockOn.name);
        // The section may change its look and height when the clock is on, which is why scrolling
        // to it is left to the next stage.
        m_model.defaults().set(settingKeys::waitClockOn.name, true);
        m_settleTicks = 0;
        advance(Stage::settleSettingsWaitClock);
        break;
    }
    case Stage::settleSettingsWaitClock: {
        QWidget* settings = settingsWindow();
        auto* section = settings ? settings->findChild<WaitClockSettingsView*>() : nullptr;
        auto* pane = section ? settings->findChild<QScrollArea*>(QStringLiteral("generalSettings")) : nullptr;
        if (!section || !pane)
            return finish(false, QStringLiteral("The General pane has no Wait Clock section."));
        // Scrolled once, with 40 pixels to spare above and below, and then given the remaining
        // ticks to draw.
        if (m_settleTicks++ == 0)
            pane->ensureWidgetVisible(section, 0, 40);
        if (m_settleTicks < 5)
            break;
        if (!saveWindowPicture(QString::fromLatin1(settingsWaitClockSceneName), settings))
            return finish(false, QStringLiteral("Could not write the pictures into %1.").arg(m_folder));
        // The setting goes back first, then the pane to its top, so the window is left as it was
        // found before it changes to the font pane.
        m_model.defaults().set(settingKeys::waitClockOn.name, m_waitClockWasOn);
        pane->verticalScrollBar()->setValue(0);
        // The open window follows the request's pane.
        m_model.sheetRequests().openWindow(QStringLiteral("settings"), QStringLiteral("font"));
        m_settleTicks = 0;
        advance(Stage::settleSettingsFont);
        break;
    }
    case Stage::settleSettingsFont: {
        QWidget* settings = settingsWindow();
        if (!settings || ++m_settleTicks < 5)
            break;
        if (!saveWindowPicture(QString::fromLatin1(settingsFontSceneName), settings))
            return finish(false, QStringLiteral("Could not write the pictures into %1.").arg(m_folder));
        m_model.sheetRequests().openWindow(QStringLiteral("settings"), QStringLiteral("colors"));
        m_settleTicks = 0;
        advance(Stage::settleTerminalColors);
        break;
    }
    case Stage::settleTerminalColors: {
        QWidget* settings = settingsWindow();
        auto* pane = settings ? settings->findChild<ColorSchemeSettings*>() : nullptr;
        if (!pane || !pane->isVisible())
            break;
        // Tested before the count is raised further down, so the scheme is copied once. On a
        // repeat there would be a new scheme on each tick.
        if (m_settleTicks == 0) {
            // An own scheme, as "plus" on Dracula makes it, in the editor.
            pane->state().selectScheme(QStringLiteral("Dracula"));
            pane->state().duplicateScheme();
        }
        if (++m_settleTicks < 5)
            break;
        if (!saveWindowPicture(QString::fromLatin1(terminalColorsSceneName), settings))
            return finish(false, QStringLiteral("Could not write the pictures into %1.").arg(m_folder));
        // Closing here matters for the break settings scene, which opens the same window anew and
        // takes its picture from there.
        settings->close();
        advance(Stage::openServers);
        break;
    }
    case Stage::openServers: {
        auto* window = activeMainWindow(m_model.tabsAndWindows());
        auto* button = window ? window->findChild<ServersToolbarButton*>() : nullptr;
        if (!button)
            return finish(false, QStringLiteral("The toolbar has no servers button."));
        // Set before the click: the servers view picks its first tab when it opens.
        serversInitialTab = QStringLiteral("tftp");
        button->click();
        m_settleTicks = 0;
        advance(Stage::settleServers);
        break;
    }
    case Stage::settleServers: {
        auto* window = activeMainWindow(m_model.tabsAndWindows());
        auto* sheet = window ? window->sheets().sheet(SheetKind::servers) : nullptr;
        if (!sheet || !sheet->isVisible() || ++m_settleTicks < 5)
            break;
        if (!savePictureAndText(QString::fromLatin1(serversSceneName), sheet))
            return finish(false, QStringLiteral("Could not write the pictures into %1.").arg(m_folder));
        auto* servers = qobject_cast<ServersView*>(sheet);
        // After this there are at least two accounts, either those found or the two put in, so
        // constFirst() on the next line has an entry to return.
        seedFtpUsers(servers->model());
        servers->users().select(servers->model().ftp().users.constFirst().id);
        servers->setTab(QStringLiteral("users"));
        m_settleTicks = 0;
        advance(Stage::settleServersUsers);
        break;
    }
    case Stage::settleServersUsers: {
        auto* window = activeMainWindow(m_model.tabsAndWindows());
        auto* sheet = window ? window->sheets().sheet(SheetKind::servers) : nullptr;
        if (!sheet)
            return finish(false, QStringLiteral("The servers window closed too early."));
        if (++m_settleTicks < 5)
            break;
        if (!savePictureAndText(QString::fromLatin1(serversUsersSceneName), sheet))
            return finish(false, QStringLiteral("Could not write the pictures into %1.").arg(m_folder));
        // Closes the sheet; the monitoring window that follows is one of its own and would
        // otherwise be opened with the sheet still over the main window.
        sheet->reject();
        advance(Stage::openMonitoring);
        break;
    }
    case Stage::openMonitoring: {
        m_model.sheetRequests().openWindow(MonitoringWindow::windowID);
        // Searched for in the same step, so the window has to be visible as soon as openWindow()
        // returns.
        auto* window = monitoringWindow();
        if (!window)
            return finish(false, QStringLiteral("The monitoring window did not open."));
        MonitoringModel& monitoring = window->monitoring();
        // A few of the demo sessions, watched.
        const auto offered
            = watcheddevices::candidates(monitoring.config().watched, m_model.sessionLibrary().sessions());
        // At most four sessions: mid() gives what there is when the list is shorter, and an empty
        // one just means that no more are watched.
        QList<QUuid> ids;
        for (const Session& session : offered.mid(0, 4))
            ids << session.id;
        monitoring.setWatched(ids, true);
        monitoring.requestPage(QStringLiteral("devices"));
        m_settleTicks = 0;
        advance(Stage::settleMonitoring);
        break;
    }
    case Stage::settleMonitoring: {
        auto* window = monitoringWindow();
        if (!window)
            return finish(false, QStringLiteral("The monitoring window closed too early."));
        MonitoringModel& monitoring = window->monitoring();
        const auto watched = watcheddevices::watchedSessions(monitoring.config().watched,
                                                             m_model.sessionLibrary().sessions());
        // Each watched session needs a state other than "unknown", so the picture shows results
        // and not a list still being checked. With nothing watched all_of() is true and the stage
        // goes on.
        const bool checked = std::all_of(watched.begin(), watched.end(), [&monitoring](const Session& s) {
            return monitoring.states().value(s.id).state != QLatin1String("unknown");
        });
        if (!checked || ++m_settleTicks < 5)
            break;
        if (!saveWindowPicture(QString::fromLatin1(monitoringSceneName), window))
            return finish(false, QStringLiteral("Could not write the pictures into %1.").arg(m_folder));
        // Messages as the demo devices would send them, handled as received ones are.
        const char* const messages[] = {
            "<189>Mar  1 09:58:02 core-sw1 %SYS-5-CONFIG_I: Configured from console by admin on vty0",
            "<187>Mar  1 09:58:40 dist-sw7 %LINK-3-UPDOWN: Interface GigabitEthernet1/0/24, changed state to "
            "down",
            "<188>Mar  1 09:59:05 edge-r1 %BGP-4-MAXPFX: Number of prefixes received from 203.0.113.9 "
            "reaches 90",
            "<190>Mar  1 09:59:31 core-sw2 %SEC_LOGIN-6-LOGIN_SUCCESS: Login Success [user: netops]",
            "<186>Mar  1 09:59:58 core-sw1 %PLATFORM-2-PS_FAIL: Power supply 2 failed",
        };
        // The number in angle brackets is the syslog priority, facility times 8 plus severity.
        // <189> is 23 × 8 + 5 and fits the 5 in %SYS-5; the others are 3, 4, 6 and 2, so the page
        // shows five severities. Keep the two in step when changing a message. All arrive under
        // one documentation address.
        for (const char* message : messages)
            monitoring.handleSyslog(QString::fromLatin1(message), QStringLiteral("192.0.2.10"));
        monitoring.requestPage(QStringLiteral("syslog"));
        m_settleTicks = 0;
        advance(Stage::settleMonitoringSyslog);
        break;
    }
    case Stage::settleMonitoringSyslog: {
        auto* window = monitoringWindow();
        if (!window)
            return finish(false, QStringLiteral("The monitoring window closed too early."));
        // The messages were handled in the same step that sent them, so three ticks for drawing
        // are enough and there is no state to wait for.
        if (++m_settleTicks < 3)
            break;
        if (!saveWindowPicture(QString::fromLatin1(monitoringSyslogSceneName), window))
            return finish(false, QStringLiteral("Could not write the pictures into %1.").arg(m_folder));
        window->close();
        advance(Stage::openCompose);
        break;
    }
    case Stage::openCompose: {
        ComposeState* compose = TerminalArea::composeModel();
        // The model is shared by the windows and may not exist; the later Compose stages rely on
        // this test and use it without another.
        if (!compose)
            return finish(false, QStringLiteral("There is no Compose model."));
        // Lines pasted from a change ticket: curly quotes, a long dash, a no-break space and a
        // zero-width space, and notes that are not sent.
        Defaults& defaults = m_model.defaults();
        // Both settings come before the text, so the pane opens docked in the window and with
        // comment lines already marked as skipped.
        defaults.set(settingKeys::composeMode.name, QStringLiteral("collapsible"));
        defaults.set(settingKeys::composeSkipComments.name, true);
        compose->setTab(ComposeState::PaneTab::compose);
        compose->setText(QStringLiteral("# CHG-2041: move the uplink to trunk\n"
                                        "interface Gi1/0/24\n"
                                        " description \u201Cuplink to core\u201D \u2014 rack\u00A012\n"
                                        " switchport mode trunk\n"
                                        " switchport trunk allowed vlan 10,20\u200B,30\n"
                                        "% check the port-channel after this\n"
                                        "end"));
        compose->openComposeWindow();
        m_settleTicks = 0;
        advance(Stage::settleCompose);
        break;
    }
    case Stage::settleCompose: {
        auto* window = activeMainWindow(m_model.tabsAndWindows());
        auto* pane = window ? window->findChild<ComposePane*>() : nullptr;
        if (!pane || !pane->isVisible() || ++m_settleTicks < 5)
            break;
        if (!savePictureAndText(QString::fromLatin1(composePaneSceneName)))
            return finish(false, QStringLiteral("Could not write the pictures into %1.").arg(m_folder));
        ComposeState* compose = TerminalArea::composeModel();
        const QDateTime now = QDateTime::currentDateTime();
        // Newest first: 40 seconds, 5 minutes, 1 day and 3 days ago, counted from now, so the ages
        // in the list look the same on any day. There are at least two entries because the next
        // stage selects the first two.
        compose->setHistory({
            {QUuid::createUuid(), now.addSecs(-40), QStringLiteral("show interfaces status"),
             QStringLiteral("Demo switch")},
            {QUuid::createUuid(), now.addSecs(-300),
             QStringLiteral("interface Gi1/0/12\n description printer\n switchport access vlan 30"),
             QStringLiteral("All 3 connected tabs")},
            {QUuid::createUuid(), now.addDays(-1), QStringLiteral("show vlan brief"),
             QStringLiteral("core-sw1")},
            {QUuid::createUuid(), now.addDays(-3), QStringLiteral("show version"), QStringLiteral("edge-fw")},
        });
        compose->setTab(ComposeState::PaneTab::history);
        // The next stage takes a null m_menu as "not opened yet", so the menu of an earlier scene
        // must not be left in it.
        m_menu = nullptr;
        m_settleTicks = 0;
        advance(Stage::settleComposeHistory);
        break;
    }
    case Stage::settleComposeHistory: {
        auto* window = activeMainWindow(m_model.tabsAndWindows());
        auto* history = window ? window->findChild<ComposeHistoryView*>() : nullptr;
        if (!history || !history->isVisible() || ++m_settleTicks < 3)
            break;
        // This stage runs in two passes. The first selects the rows and opens the menu, then sets
        // the count back without leaving the stage; the second waits three more ticks for the menu
        // and takes the picture. If no menu can be made, the next pass tries again.
        if (!m_menu) {
            // Two blocks selected, the menu of the selection open over them.
            QListView* list = history->list();
            // The indexes come from the filter model, the one the list shows; those of the model
            // behind it would not fit the list's selection.
            list->selectionModel()->select(history->filter()->index(0, 0), QItemSelectionModel::Select);
            list->selectionModel()->select(history->filter()->index(1, 0), QItemSelectionModel::Select);
            if (QMenu* menu = history->contextMenu(1)) {
                // popup() returns at once, while exec() would hold this step until the menu
                // closes.
                menu->popup(
                    list->viewport()->mapToGlobal(list->visualRect(history->filter()->index(1, 0)).center()));
                m_menu = menu;
            }
            m_settleTicks = 0;
            break;
        }
        if (!m_menu->isVisible())
            break;
        if (!savePictureAndText(QString::fromLatin1(composeHistorySceneName), m_menu))
            return finish(false, QStringLiteral("Could not write the pictures into %1.").arg(m_folder));
        m_menu->close();
        ComposeState* compose = TerminalArea::composeModel();
        compose->setTab(ComposeState::PaneTab::compose);
        // Back on the compose tab and then folded up, which gives the bar that the next stage
        // waits for.
        compose->setExpanded(false);
        m_settleTicks = 0;
        advance(Stage::settleComposeCollapsed);
        break;
    }
    case Stage::settleComposeCollapsed: {
        auto* window = activeMainWindow(m_model.tabsAndWindows());
        auto* bar = window ? window->findChild<ComposeCollapsedBar*>() : nullptr;
        if (!bar || !bar->isVisible() || ++m_settleTicks < 3)
            break;
        if (!savePictureAndText(QString::fromLatin1(composeCollapsedSceneName)))
            return finish(false, QStringLiteral("Could not write the pictures into %1.").arg(m_folder));
        // The form change opens the Compose window.
        m_model.defaults().set(settingKeys::composeMode.name, QStringLiteral("floating"));
        m_settleTicks = 0;
        advance(Stage::settleComposeFloating);
        break;
    }
    case Stage::settleComposeFloating: {
        QWidget* floating = nullptr;
        // The Compose window is found by its object name among the visible top-level widgets;
        // while the pane is docked there is none.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == u"compose" && widget->isVisible())
                floating = widget;
        if (!floating || ++m_settleTicks < 5)
            break;
        if (!saveWindowPicture(QString::fromLatin1(composeFloatingSceneName), floating))
            return finish(false, QStringLiteral("Could not write the pictures into %1.").arg(m_folder));
        // Docked again, so the floating window does not lie over the scenes that follow.
        m_model.defaults().set(settingKeys::composeMode.name, QStringLiteral("collapsible"));
        advance(Stage::openButtonBars);
        break;
    }
    case Stage::openButtonBars:
        openBarsTab();
        m_settleTicks = 0;
        advance(Stage::settleButtonBars);
        break;
    case Stage::settleButtonBars: {
        auto* window = activeMainWindow(m_model.tabsAndWindows());
        auto* strip = window ? window->findChild<CommandBarsView*>() : nullptr;
        // An empty m_barsTab compares unequal to every ID, so without the extra tab the stage
        // waits until its time-out. Passing this test also means that m_barsTab holds a value,
        // which the next stage relies on when it reads it. Two rows are needed because the demo
        // switch's bar comes in addition to another.
        if (!strip || strip->rows().size() < 2 || !tab || tab->id() != m_barsTab
            || tab->status().kind != TerminalSession::Status::Kind::connected || ++m_settleTicks < 5)
            break;
        if (!savePictureAndText(QString::fromLatin1(buttonBarsSceneName)))
            return finish(false, QStringLiteral("Could not write the pictures into %1.").arg(m_folder));
        // As "Edit…" of the demo bar's first button does.
        for (CommandBarRow* row : strip->rows()) {
            // The bar and its button are copied into the request, which carries the bar's ID so
            // that the editor knows where the button belongs.
            if (row->bar().name == u"Demo switch" && !row->bar().buttons.isEmpty()) {
                ButtonEdit edit;
                edit.barID = row->bar().id;
                edit.button = row->bar().buttons.first();
                m_model.sheetRequests().setEditingButton(edit);
            }
        }
        // The loop above leaves no request when the bar is absent or empty. It is tested here
        // because the next stage would wait for a sheet that does not come.
        if (!m_model.sheetRequests().editingButton())
            return finish(false, QStringLiteral("The demo switch's bar has no buttons."));
        m_settleTicks = 0;
        advance(Stage::settleButtonEditor);
        break;
    }
    case Stage::settleButtonEditor: {
        auto* window = activeMainWindow(m_model.tabsAndWindows());
        auto* sheet = window ? window->sheets().sheet(SheetKind::buttonEditor) : nullptr;
        if (!sheet || !sheet->isVisible() || ++m_settleTicks < 5)
            break;
        if (!saveWindowPicture(QString::fromLatin1(buttonEditorSceneName), sheet))
            return finish(false, QStringLiteral("Could not write the pictures into %1.").arg(m_folder));
        sheet->reject();
        // The scenes before counted on six tabs; the bars tab goes again.
        if (const auto barsTab = m_model.tabsAndWindows().tab(*m_barsTab))
            m_model.tabsAndWindows().closeTab(*barsTab);
        advance(Stage::openCheatSheets);
        break;
    }
    case Stage::openCheatSheets:
        // As the toolbar's Cheat Sheets button does.
        m_model.sheetRequests().openWindow(QStringLiteral("cheat-sheets"));
        m_settleTicks = 0;
        advance(Stage::settleCheatSheets);
        break;
    case Stage::settleCheatSheets: {
        // The cast also guards against another window with the same object name; both a missing
        // and a wrong one are waited out.
        auto* window = qobject_cast<CheatSheetsWindow*>(toolWindow(QStringLiteral("cheat-sheets")));
        if (!window || !window->isVisible())
            break;
        if (m_settleTicks++ == 0) {
            // Tested once, on the first visible tick: without a starter sheet the picture would
            // show nothing of use, and waiting would not help.
            const auto sheet = window->selectedSheet();
            if (!sheet || !sheet->starter)
                return finish(false, QStringLiteral("The Cheat Sheets window shows no starter sheet."));
        }
        if (m_settleTicks < 5)
            break;
        if (!saveWindowPicture(QString::fromLatin1(cheatSheetsSceneName), window))
            return finish(false, QStringLiteral("Could not write the pictures into %1.").arg(m_folder));
        window->close();
        advance(Stage::openWindowMenu);
        break;
    }
    case Stage::openWindowMenu: {
        // Three tabs are left of the six, the second one selected.
        auto& tabs = m_model.tabsAndWindows();
        auto* window = activeMainWindow(tabs);
        const auto open = tabs.tabsInWindow(tabs.activeWindowID());
        // Runs over a copy of the list, so closing a tab does not shift the ones still to be
        // closed. With six tabs those at 3, 4 and 5 go and 0, 1 and 2 stay; with three or fewer
        // nothing is closed.
        for (qsizetype i = 3; i < open.size(); ++i)
            tabs.closeTab(*open[i]);
        tabs.selectTabNumber(2);
        auto* menu = window ? window->menuBar()->findChild<QMenu*>(QStringLiteral("windowMenu")) : nullptr;
        if (!menu)
            return finish(false, QStringLiteral("The window has no Window menu."));
        // The window is not tested again: a menu was found, so there is a window.
        window->menuBar()->setActiveAction(menu->menuAction());
        m_menu = menu;
        m_settleTicks = 0;
        advance(Stage::settleWindowMenu);
        break;
    }
    case Stage::settleWindowMenu:
        if (!m_menu || !m_menu->isVisible() || ++m_settleTicks < 5)
            break;
        if (!savePictureAndText(QString::fromLatin1(windowMenuSceneName), m_menu))
            return finish(false, QStringLiteral("Could not write the pictures into %1.").arg(m_folder));
        m_menu->close();
        advance(Stage::openShareLog);
        break;
    case Stage::openShareLog: {
        // The demo tab logged in the toolbar's scene: its log is preselected.
        auto& tabs = m_model.tabsAndWindows();
        // value(0) gives a null pointer for an empty list, where first() would not be allowed.
        const auto first = tabs.tabsInWindow(tabs.activeWindowID()).value(0);
        if (!first)
            return finish(false, QStringLiteral("No tab is left for the Share Log sheet."));
        tabs.selectTab(first->id(), tabs.activeWindowID());
        // The path is there because this scene needs the log scene, which wrote the log in the
        // first tab.
        tabs.requestShareLog(first->session().name, first->logs().logPath());
        m_settleTicks = 0;
        advance(Stage::settleShareLog);
        break;
    }
    case Stage::settleShareLog:
        // False covers both "not yet" and a failed picture. In the second case finish() has
        // already run, and the code after the switch sees the stage done.
        if (saveSettledSheet(SheetKind::shareLog, 5, shareLogSceneName, SheetPicture::overWindow))
            advance(Stage::openFileBrowser);
        break;
    case Stage::openFileBrowser:
        if (!openStagedFileTab())
            return finish(false, QStringLiteral("The file browser tab could not be staged."));
        m_settleTicks = 0;
        advance(Stage::settleFileBrowser);
        break;
    case Stage::settleFileBrowser: {
        if (++m_settleTicks < 5)
            break;
        if (!savePictureAndText(QString::fromLatin1(fileBrowserSceneName)))
            return finish(false, QStringLiteral("Could not write the pictures into %1.").arg(m_folder));
        advance(Stage::openWebTab);
        break;
    }
    case Stage::openWebTab: {
        // A child of the harness, so the page can be fetched until the run ends, also when the web
        // view asks again.
        m_webServer = serveDevicePage(this);
        if (!m_webServer)
            return finish(false, QStringLiteral("The device page could not be served on 127.0.0.1."));
        Session page;
        page.name = QStringLiteral("sw-core-01 web");
        page.proto = ConnProtocol::web;
        // The port is known only now that the server listens, so the address cannot be a constant.
        // The session is made here and is not put into the library.
        page.webAddresses = {QStringLiteral("http://127.0.0.1:%1/").arg(m_webServer->serverPort())};
        m_model.tabsAndWindows().openSession(page);
        m_settleTicks = 0;
        advance(Stage::settleWebTab);
        break;
    }
    case Stage::settleWebTab: {
        // The page has loaded (or the tab says why it could not) and had a moment to draw.
        auto& tabs = m_model.tabsAndWindows();
        const auto selected = tabs.selectedTab(tabs.activeWindowID());
        // Any status but "connecting" will do, so a page that fails to load gives a picture with
        // the reason instead of a time-out. Ten ticks, twice the usual, as the page draws after it
        // has loaded.
        if (!selected || !selected->isWeb()
            || selected->status().kind == TerminalSession::Status::Kind::connecting || ++m_settleTicks < 10)
            break;
        if (!savePictureAndText(QString::fromLatin1(webTabSceneName)))
            return finish(false, QStringLiteral("Could not write the pictures into %1.").arg(m_folder));
        // Closed again, so the next pictures do not show the web tab.
        tabs.closeTab(*selected);
        advance(Stage::openCustomTheme);
        break;
    }
    case Stage::openCustomTheme: {
        // The custom look, as Apply in the Theme Builder leaves it.
        m_lookBeforeCustom = m_model.defaults().string(settingKeys::appearance.name).value_or(QString());
        if (CustomThemeStore* store = AppChrome::customLook())
            for (const CustomTheme& preset : store->presets())
                if (preset.name == QLatin1String("Midnight Blue"))
                    store->apply(preset);
        advance(Stage::settleCustomTheme);
        break;
    }
    case Stage::settleCustomTheme: {
        if (++m_settleTicks < 5)
            break;
        if (!savePictureAndText(QString::fromLatin1(customThemeSceneName)))
            return finish(false, QStringLiteral("Could not write the pictures into %1.").arg(m_folder));
        m_model.sheetRequests().openWindow(QStringLiteral("theme-builder"));
        m_settleTicks = 0;
        advance(Stage::settleThemeBuilder);
        break;
    }
    case Stage::settleThemeBuilder: {
        auto* builder = qobject_cast<ThemeBuilderWindow*>(toolWindow(QStringLiteral("theme-builder")));
        if (!builder || !builder->isVisible())
            break;
        if (m_settleTicks == 0) {
            // A preset with a Compose box whose text hardly reads, so that the warnings show.
            CustomTheme theme = builder->state().store().theme();
            theme.parts.insert(QStringLiteral("compose"),
                               ThemeColors {QStringLiteral("#102a4c"), QStringLiteral("#2a4a70"),
                                            QStringLiteral("#79c0ff")});
            builder->state().loadTheme(theme);
        }
        if (++m_settleTicks < 5)
            break;
        if (!saveWindowPicture(QString::fromLatin1(themeBuilderSceneName), builder))
            return finish(false, QStringLiteral("Could not write the pictures into %1.").arg(m_folder));
        // The builder drops its changes before the setting is put back. The setting alone does not
        // repaint the windows, so the look is applied afterwards from what the settings now say;
        // in another order the builder's theme could stay on the screen.
        builder->state().cancel();
        m_model.defaults().set(settingKeys::appearance.name, m_lookBeforeCustom);
        applyAppAppearance(currentAppAppearance(m_model.defaults()));
        builder->close();
        advance(Stage::openRunOnMany);
        break;
    }
    case Stage::openRunOnMany: {
        // As Commands ▸ Run on Many… does, with the commands a user would type.
        if (!m_model.sheetRequests().canOpenWindow(RunOnManyWindow::windowID))
            return finish(false, QStringLiteral("Run on Many is not available."));
        m_model.sheetRequests().openWindow(RunOnManyWindow::windowID);
        m_settleTicks = 0;
        advance(Stage::settleRunOnMany);
        break;
    }
    case Stage::settleRunOnMany: {
        auto* window = qobject_cast<RunOnManyWindow*>(toolWindow(RunOnManyWindow::windowID));
        if (!window)
            break;
        if (m_settleTicks == 0) {
            // The demo switch ticked, as its row's checkbox does.
            QSet<QUuid> demo;
            for (const Session& session : m_model.sessionLibrary().sessions())
                if (session.host.compare(QLatin1String("demo"), Qt::CaseInsensitive) == 0)
                    demo.insert(session.id);
            if (demo.isEmpty())
                return finish(false, QStringLiteral("There is no demo switch session to run on."));
            // Set by code, once, before the count moves. An empty set is refused above, since the
            // run button would stay disabled for it.
            window->setPicked(demo);
            window->setCommands(QString::fromLatin1(runOnManyCommands));
        }
        if (++m_settleTicks < 5)
            break;
        // Tested after settling, when the window has had time to take up the devices and the
        // commands; a disabled button would make the click below do nothing.
        if (!window->runButton()->isEnabled())
            return finish(false, QStringLiteral("Run on Many cannot run its preset commands."));
        if (!saveWindowPicture(QString::fromLatin1(runOnManySceneName), window))
            return finish(false, QStringLiteral("Could not write the pictures into %1.").arg(m_folder));
        // Show commands only: the run starts without a question.
        window->runButton()->click();
        m_settleTicks = 0;
        advance(Stage::settleRunOnManyResults);
        break;
    }
    case Stage::settleRunOnManyResults: {
        auto* window = qobject_cast<RunOnManyWindow*>(toolWindow(RunOnManyWindow::windowID));
        if (!window)
            return finish(false, QStringLiteral("The Run on Many window closed too early."));
        // The button for a new run is part of the view with the results, so its being visible
        // tells that there is something to show.
        if (!window->showsRunView() || !window->newRunButton()->isVisible() || ++m_settleTicks < 3)
            break;
        if (!saveWindowPicture(QString::fromLatin1(runOnManyResultsSceneName), window))
            return finish(false, QStringLiteral("Could not write the pictures into %1.").arg(m_folder));
        window->close();
        advance(Stage::openNetBoxForm);
        break;
    }
    case Stage::openNetBoxForm: {
        // As a user would: Connect… on the import sheet, then an address typed.
        if (m_settleTicks++ == 0)
            m_model.sheetRequests().setShowImport(true);
        QDialog* sheet = SheetContents::of(m_model.sheetRequests()).shown(SheetKind::import);
        if (!sheet || !sheet->isVisible())
            break;
        auto* connect = sheet->findChild<QPushButton*>(QStringLiteral("importNetBox"));
        if (!connect)
            return finish(false, QStringLiteral("The import sheet has no NetBox Connect… button."));
        // The form must appear within the click, as it is tested right after. A form that came
        // later would be reported as missing.
        connect->click();
        auto* address = sheet->findChild<QLineEdit*>(QStringLiteral("netboxAddress"));
        if (!address || !address->isVisible())
            return finish(false, QStringLiteral("Connect… did not show the NetBox form."));
        // Emptied first, since insert() adds at the cursor and would otherwise extend an address
        // remembered from before.
        address->clear();
        address->insert(QStringLiteral("netbox.example.net"));
        advance(Stage::settleNetBoxForm);
        break;
    }
    case Stage::settleNetBoxForm:
        // Taking this picture also clears the request for the import sheet, so the import preview
        // further on starts with a fresh one.
        if (saveSettledSheet(SheetKind::import, 5, netboxFormSceneName, SheetPicture::alone))
            advance(Stage::openCompareConfigs);
        break;
    case Stage::openCompareConfigs: {
        if (!m_model.sheetRequests().canOpenWindow(CompareConfigsWindow::windowID))
            return finish(false, QStringLiteral("Compare Configs is not available."));
        // A switch's configuration before and after a change: a VLAN added, a description changed,
        // an access-list line removed, and the lines that change on every listing.
        const QString before = QStringLiteral(
            "Building configuration...\n\nCurrent configuration : 1874 bytes\n!\nhostname core-sw1\n!\n"
            "vlan 10\n name SERVERS\n!\nvlan 20\n name USERS\n!\ninterface GigabitEthernet1/0/1\n"
            " description AP-3F-East\n switchport access vlan 10\n!\ninterface GigabitEthernet1/0/2\n"
            " description Printer-3F\n switchport access vlan 20\n!\nip access-list extended MGMT\n"
            " permit tcp 10.10.0.0 0.0.255.255 any eq 22\n permit tcp 10.20.0.0 0.0.255.255 any eq 22\n"
            " deny ip any any log\n!\nline vty 0 15\n access-class MGMT in\n transport input ssh\n!\nend\n");
        // The second text is made from the first, so they differ in exactly the places edited
        // below: the size line, a new VLAN 30, one description and one access-list line. replace()
        // does nothing when its text is not found, so a change to the first text must be carried
        // into these strings.
        QString after = before;
        after.replace(QStringLiteral("1874 bytes"), QStringLiteral("1921 bytes"));
        after.replace(QStringLiteral("vlan 20\n name USERS\n!\n"),
                      QStringLiteral("vlan 20\n name USERS\n!\nvlan 30\n name VOICE\n!\n"));
        after.replace(QStringLiteral(" description Printer-3F"),
                      QStringLiteral(" description Printer-3F-West"));
        after.replace(QStringLiteral(" permit tcp 10.20.0.0 0.0.255.255 any eq 22\n"), QString());
        // Left in a static place before the window is opened, since openWindow() has no way to
        // pass the two texts along.
        CompareState::pendingComparison = std::pair(before, after);
        m_model.sheetRequests().openWindow(CompareConfigsWindow::windowID);
        m_settleTicks = 0;
        advance(Stage::settleCompareConfigs);
        break;
    }
    case Stage::settleCompareConfigs: {
        auto* window = qobject_cast<CompareConfigsWindow*>(toolWindow(CompareConfigsWindow::windowID));
        // The comparison may take a moment, so the result view is awaited and then three ticks are
        // counted.
        if (!window || !window->showsResult() || ++m_settleTicks < 3)
            break;
        if (!saveWindowPicture(QString::fromLatin1(compareConfigsSceneName), window))
            return finish(false, QStringLiteral("Could not write the pictures into %1.").arg(m_folder));
        window->close();
        advance(Stage::openImportPreview);
        break;
    }
    case Stage::openImportPreview: {
        // As "Choose File…" would: the sheet reads a CSV file of sessions, the first of them the
        // seeded core switch again.
        if (m_settleTicks++ == 0)
            m_model.sheetRequests().setShowImport(true);
        auto* sheet
            = qobject_cast<ImportView*>(SheetContents::of(m_model.sheetRequests()).shown(SheetKind::import));
        if (!sheet || !sheet->isVisible())
            break;
        m_importFolder = std::make_unique<QTemporaryDir>();
        const QString csv = m_importFolder->filePath(QStringLiteral("branch-offices.csv"));
        QSaveFile file(csv);
        if (!file.open(QIODevice::WriteOnly))
            return finish(false, QStringLiteral("Could not write the CSV file of the import scene."));
        QByteArray rows = "name,folder,protocol,host,port,username,notes\n";
        // One row is built from the first SSH session with a host, so the preview meets a session
        // that the library already has. If there is none, the file holds just the seven rows
        // below.
        for (const Session& session : m_model.sessionLibrary().sessions())
            if (session.proto == ConnProtocol::ssh && !session.host.isEmpty()) {
                // The columns follow the header: name, folder, protocol, host, port, user name,
                // and an empty note after the last comma.
                rows += session.name.toUtf8() + ",Datacenter/Core,ssh," + session.host.toUtf8() + ','
                    + QByteArray::number(session.port) + ',' + session.username.toUtf8() + ",\n";
                break;
            }
        rows += "oslo-sw1,Branches/Oslo,ssh,10.41.0.2,22,netops,Access switch\n"
                "oslo-rtr1,Branches/Oslo,ssh,10.41.0.1,22,netops,WAN router\n"
                "bergen-sw1,Branches/Bergen,ssh,10.42.0.2,22,netops,\n"
                "bergen-rtr1,Branches/Bergen,ssh,10.42.0.1,22,netops,\n"
                "bergen-ups,Branches/Bergen,telnet,10.42.0.9,23,,UPS card\n"
                "lab-srx,Lab,ssh,192.0.2.20,2222,lab,\n"
                "lab-console,Lab,telnet,192.0.2.30,7001,,Console server port 1\n";
        file.write(rows);
        // A QSaveFile puts the file in place with commit(), so it must come before the sheet is
        // told to read the path.
        if (!file.commit())
            return finish(false, QStringLiteral("Could not write the CSV file of the import scene."));
        sheet->state().readFiles({csv});
        advance(Stage::settleImportPreview);
        break;
    }
    case Stage::settleImportPreview: {
        auto* sheet
            = qobject_cast<ImportView*>(SheetContents::of(m_model.sheetRequests()).shown(SheetKind::import));
        if (!sheet)
            return finish(false, QStringLiteral("The import sheet closed too early."));
        // Reading goes on after readFiles() has returned. A sheet that is not busy but has no
        // result has not started yet, so both are tested.
        if (sheet->state().busy() || !sheet->state().result() || ++m_settleTicks < 5)
            break;
        if (sheet->state().result()->sessions.isEmpty())
            return finish(false, QStringLiteral("The import sheet found no sessions in the CSV file."));
        if (!saveWindowPicture(QString::fromLatin1(importPreviewSceneName), sheet))
            return finish(false, QStringLiteral("Could not write the pictures into %1.").arg(m_folder));
        // The sheet goes before the folder with the file it has read.
        m_model.sheetRequests().setShowImport(false);
        m_importFolder.reset();
        advance(Stage::openExport);
        break;
    }
    case Stage::openExport:
        // The count stays at 0 until the sheet is visible, so the request may be made on several
        // ticks. It is the same request each time.
        if (m_settleTicks == 0)
            m_model.sheetRequests().setShowExport(true);
        if (saveSettledSheet(SheetKind::exportData, 5, exportSceneName, SheetPicture::alone))
            advance(Stage::openGames);
        break;
    case Stage::openGames: {
        // As a user would: break time on, then View ▸ Games….
        m_breakTimeWasOn = m_model.defaults().boolean(settingKeys::breakTimeOn.name);
        // Turned on before the feature is looked for; settleGames puts the old value back once the
        // picture is taken.
        m_model.defaults().set(settingKeys::breakTimeOn.name, true);
        MenuFeatures& features = MenuFeatures::of(m_model.sheetRequests());
        if (!features.has(MenuFeature::games))
            return finish(false, QStringLiteral("The games window is not available."));
        features.run(MenuFeature::games);
        advance(Stage::settleGames);
        break;
    }
    case Stage::settleGames: {
        GamesView* games = nullptr;
        // The games view is itself a top-level window, so it is found by its type and needs no
        // object name.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<GamesView*>(widget); found && found->isVisible())
                games = found;
        if (!games || ++m_settleTicks < 3)
            break;
        if (!saveWindowPicture(QString::fromLatin1(gamesSceneName), games))
            return finish(false, QStringLiteral("Could not write the pictures into %1.").arg(m_folder));
        games->close();
        m_model.defaults().set(settingKeys::breakTimeOn.name, m_breakTimeWasOn);
        advance(Stage::openBreakSettings);
        break;
    }
    case Stage::openBreakSettings:
        m_breakTimeWasOn = m_model.defaults().boolean(settingKeys::breakTimeOn.name);
        m_model.defaults().set(settingKeys::breakTimeOn.name, true);
        // Kept as an optional, which tells "never set" from a stored value. The difference is
        // needed below, where the key is either written or removed.
        m_settingsTabBefore = m_model.defaults().string(settingKeys::settingsTab.name);
        m_model.sheetRequests().openWindow(QStringLiteral("settings"), QStringLiteral("fun"));
        m_settleTicks = 0;
        advance(Stage::settleBreakSettings);
        break;
    case Stage::settleBreakSettings: {
        QWidget* settings = settingsWindow();
        if (!settings || ++m_settleTicks < 5)
            break;
        if (!saveWindowPicture(QString::fromLatin1(settingsBreakSceneName), settings))
            return finish(false, QStringLiteral("Could not write the pictures into %1.").arg(m_folder));
        // Closed before the settings are put back, so the open window cannot write its own pane
        // over the restored one.
        settings->close();
        m_model.defaults().set(settingKeys::breakTimeOn.name, m_breakTimeWasOn);
        // The settings window reopens on the pane it showed before this scene.
        if (m_settingsTabBefore)
            m_model.defaults().set(settingKeys::settingsTab.name, *m_settingsTabBefore);
        else
            m_model.defaults().remove(settingKeys::settingsTab.name);
        advance(Stage::startBreakSign);
        break;
    }
    case Stage::startBreakSign: {
        // As View ▸ Break Time would: the third default preset, a sign over the starfield.
        const MenuFeatures::BreakTime* breakTime = MenuFeatures::of(m_model.sheetRequests()).breakTime();
        // Index 4 is the highest started in this scene, hence at least five presets. The next two
        // stages use the pointer without a test and rely on this one.
        if (!breakTime || !breakTime->start || breakTime->presetNames().size() < 5)
            return finish(false, QStringLiteral("Break time is not part of this application."));
        m_breakTimeWasOn = m_model.defaults().boolean(settingKeys::breakTimeOn.name);
        m_model.defaults().set(settingKeys::breakTimeOn.name, true);
        // Presets count from 0, so 2 is the third. The setting is turned on just before, as a
        // break needs it.
        breakTime->start(2);
        m_settleTicks = 0;
        advance(Stage::settleBreakSign);
        break;
    }
    case Stage::settleBreakSign: {
        const MenuFeatures::BreakTime* breakTime = MenuFeatures::of(m_model.sheetRequests()).breakTime();
        // Eight ticks instead of five give the moving background time to fill in after the break
        // has started.
        if (!breakTime->playing() || ++m_settleTicks < 8)
            break;
        if (!savePictureAndText(QString::fromLatin1(breakSignSceneName)))
            return finish(false, QStringLiteral("Could not write the pictures into %1.").arg(m_folder));
        // The fifth default preset: the clock without a sign.
        breakTime->start(4);
        m_settleTicks = 0;
        advance(Stage::settleBreakClock);
        break;
    }
    case Stage::settleBreakClock: {
        const MenuFeatures::BreakTime* breakTime = MenuFeatures::of(m_model.sheetRequests()).breakTime();
        if (!breakTime->playing() || ++m_settleTicks < 8)
            break;
        if (!savePictureAndText(QString::fromLatin1(breakClockSceneName)))
            return finish(false, QStringLiteral("Could not write the pictures into %1.").arg(m_folder));
        // The break is ended first and the setting restored after it, so that nothing is left over
        // the window for the holiday pictures.
        breakTime->stop();
        m_model.defaults().set(settingKeys::breakTimeOn.name, m_breakTimeWasOn);
        advance(Stage::openHolidays);
        break;
    }
    case Stage::openHolidays: {
        // As Settings ▸ Break & Holidays would: decorations only, Halloween picked.
        Defaults& defaults = m_model.defaults();
        // Read as stored objects, not as strings, so that whatever was there can be written back
        // unchanged at the end of the scene.
        m_holidayModeBefore = defaults.object(HolidayShow::modeKey);
        m_holidayPickBefore = defaults.object(HolidayShow::pickKey);
        defaults.set(HolidayShow::modeKey, QStringLiteral("decor"));
        defaults.set(HolidayShow::pickKey, QStringLiteral("halloween"));
        // The show plays in a window that is in front, so the main one is brought there now, well
        // before the second picture.
        if (auto* window = activeMainWindow(m_model.tabsAndWindows())) {
            window->raise();
            window->activateWindow();
        }
        advance(Stage::settleHolidays);
        break;
    }
    case Stage::settleHolidays: {
        auto* window = activeMainWindow(m_model.tabsAndWindows());
        HolidayOverlay* overlay = window ? HolidayOverlay::of(*window) : nullptr;
        if (!overlay || !overlay->isVisible() || ++m_settleTicks < 3)
            break;
        if (!savePictureAndText(QString::fromLatin1(holidayHalloweenSceneName)))
            return finish(false, QStringLiteral("Could not write the pictures into %1.").arg(m_folder));
        // The first picture needed the decorations alone; the mode "full" allows the show that the
        // next stage starts. Mode and pick change together, and the overlay follows them.
        m_model.defaults().set(HolidayShow::modeKey, QStringLiteral("full"));
        m_model.defaults().set(HolidayShow::pickKey, QStringLiteral("christmas"));
        advance(Stage::playHolidayShow);
        break;
    }
    case Stage::playHolidayShow: {
        // Play the Animation Now, once the window decorates for Christmas.
        auto* window = activeMainWindow(m_model.tabsAndWindows());
        HolidayOverlay* overlay = window ? HolidayOverlay::of(*window) : nullptr;
        if (!overlay || !overlay->isVisible())
            break;
        // Asked for once here. If the window is not ready for it, the next stage asks again.
        overlay->holidays().preview();
        advance(Stage::settleHolidayShow);
        break;
    }
    case Stage::settleHolidayShow: {
        // A moment into the show: snow across the window.
        auto* window = activeMainWindow(m_model.tabsAndWindows());
        HolidayOverlay* overlay = window ? HolidayOverlay::of(*window) : nullptr;
        if (!overlay)
            break;
        // Asked again while the window is not yet in front.
        if (!overlay->isPlaying()) {
            // The count is used as a divider here: a new request on every tenth tick, about once a
            // second, so the show has time to start before it is asked for again.
            if (++m_settleTicks % 10 == 0)
                overlay->holidays().preview();
            break;
        }
        // Taken from the show's own time, so the picture is at least 1.5 s into it, however long
        // the start took.
        if (overlay->showSeconds() < 1.5)
            break;
        if (!savePictureAndText(QString::fromLatin1(holidayChristmasShowSceneName)))
            return finish(false, QStringLiteral("Could not write the pictures into %1.").arg(m_folder));
        m_model.defaults().set(HolidayShow::modeKey, m_holidayModeBefore);
        m_model.defaults().set(HolidayShow::pickKey, m_holidayPickBefore);
        advance(Stage::openUpdateSheet);
        break;
    }
    case Stage::openUpdateSheet: {
        Updater::Release release;
        release.version = QStringLiteral("1.2.0");
        release.date = QStringLiteral("2026-12-14");
        release.notes = QStringLiteral(
            "• Run on Many keeps a transcript per device and a summary.csv\n"
            "• Compare Configs ignores the lines that change on every listing\n"
            "• Serial sessions remember the last port that answered\n"
            "• The wait clock shows the command it is timing\n"
            "• Fixed: Telnet sessions on some Juniper devices echoed the password prompt twice");
        release.sha256 = QString(64, u'0');
        release.url = QStringLiteral("https://brakwel.com/vornhelm/downloads/vornhelm-1.2.0.tar.gz");
        // Sets the state directly, so the sheet shows this release without a check having run. The
        // same updater serves the next scene.
        harnessUpdater().offer(release);
        advance(Stage::settleUpdateSheet);
        break;
    }
    case Stage::settleUpdateSheet:
        if (saveSettledSheet(SheetKind::update, 3, updateAvailableSceneName, SheetPicture::overWindow))
            advance(Stage::openUpdateDownloading);
        break;
    case Stage::openUpdateDownloading:
        // The picture before has cleared the request for the sheet, so it is asked for again, now
        // with the download 42 % done. It also works when this scene runs alone, as
        // harnessUpdater() makes the updater if there is none.
        harnessUpdater().showDownload(0.42);
        advance(Stage::settleUpdateDownloading);
        break;
    case Stage::settleUpdateDownloading:
        if (saveSettledSheet(SheetKind::update, 3, updateDownloadingSceneName, SheetPicture::overWindow))
            endScene();
        break;
    case Stage::openDemoFileBrowser: {
        // The demo library's "web-01 files" (the library seeded in screenshot mode, else the
        // harness's own records), in a tab that never connects.
        const auto sessions
            = demoSessionsByName(m_model.sessionLibrary().sessions() + demoSessions(m_model.defaults()));
        const auto opened = openDemoTab(QStringLiteral("web-01 files"), QString(), sessions, m_model);
        auto* files = opened ? dynamic_cast<FileBrowserModel*>(opened->fileBrowser()) : nullptr;
        // Stands for both failures: the tab did not open, or its browser is not the kind that can
        // be seeded.
        if (!files)
            return finish(false, QStringLiteral("The demo file tab could not be opened."));
        seedDemoFileBrowser(*files, m_model.stores().folder());
        m_model.tabsAndWindows().selectTab(opened->id(), opened->windowID());
        advance(Stage::settleDemoFileBrowser);
        break;
    }
    case Stage::settleDemoFileBrowser:
        if (++m_settleTicks < 5)
            break;
        if (!savePictureAndText(QString::fromLatin1(demoFileBrowserSceneName)))
            return finish(false, QStringLiteral("Could not write the pictures into %1.").arg(m_folder));
        endScene();
        break;
    case Stage::done:
        return;
    }
    // Reached in the same tick in which the last scene advanced. It is also reached after
    // saveSettledSheet() has failed and called finish(); the second call then returns at once, so
    // a failure is not turned into a success.
    if (m_stage == Stage::done)
        return finish(true, {});
    // A row's own time-out wins over the one of the run when it is above 0. It counts from the
    // last advance(), so a run of many scenes may take far longer than the limit: with 20 s, ten
    // stages of 15 s each pass.
    const int scene = sceneOf(m_stage);
    const int timeoutMs
        = scene >= 0 && featureScenes()[scene].timeoutMs > 0 ? featureScenes()[scene].timeoutMs : m_timeoutMs;
    if (QDateTime::currentMSecsSinceEpoch() - m_stageStarted > timeoutMs) {
        // The end of the tab's text is enough to see what the stage was waiting for, and 400
        // characters keep the message readable.
        const QString seen = tab ? tab->outputText().right(400) : QStringLiteral("(no tab)");
        return finish(false, QStringLiteral("The demo scene timed out; the tab shows:\n%1").arg(seen));
    }
    // A new single shot after each step and not a repeating timer, so steps cannot pile up behind
    // a slow picture. The harness is the context object, so a pending call is dropped when it is
    // deleted.
    QTimer::singleShot(tickMs, this, &ScreenshotHarness::step);
}

void ScreenshotHarness::seedFtpUsers(ServersModel& servers)
{
    // Two accounts a small network has, unless there are accounts already.
    FTPSettings ftp = servers.ftp();
    // Two accounts are enough for the picture, and a list that has them is left alone.
    if (ftp.users.size() >= 2)
        return;
    const QString home = QDir::homePath();
    // Ties a path that the FTP user sees to a folder on this computer. For "backup" that is "/" on
    // the TFTP folder, to read only, and "/configs" on the configs folder, open for writing.
    const auto mount = [](const QString& path, const QString& folder, bool writable) {
        FTPSettings::Mount m;
        m.virtual_ = path;
        m.folder = folder;
        m.writable = writable;
        return m;
    };
    FTPSettings::User backup;
    backup.name = QStringLiteral("backup");
    backup.enabled = true;
    backup.needsPassword = true;
    backup.mounts = {mount(QStringLiteral("/"), home + QStringLiteral("/TFTP"), false),
                     mount(QStringLiteral("/configs"), home + QStringLiteral("/Network/configs"), true)};
    FTPSettings::User firmware;
    firmware.name = QStringLiteral("firmware");
    // Off and without a password, the opposite of the first account on both points, so the picture
    // shows each switch in both positions.
    firmware.enabled = false;
    firmware.needsPassword = false;
    firmware.mounts = {mount(QStringLiteral("/images"), home + QStringLiteral("/Network/images"), false)};
    ftp.users = {backup, firmware};
    // The settings were taken as a copy, so nothing changes until they are handed back here as a
    // whole.
    servers.setFtp(ftp);
}

bool ScreenshotHarness::openStagedFileTab()
{
    // A folder of the harness's own data, shown as "~".
    const QString local = QDir(screenshotDataFolder()).filePath(QStringLiteral("Transfers"));
    // mkpath() makes the parents too, so "Transfers" exists before the files are written into it.
    // It succeeds when the folder is already there, so a second run works.
    QDir().mkpath(local + QStringLiteral("/firmware"));
    const QList<std::pair<QString, int>> files = {{QStringLiteral("core-sw1-running.cfg"), 18420},
                                                  {QStringLiteral("core-sw2-running.cfg"), 17980},
                                                  {QStringLiteral("edge-r1.cfg"), 9310},
                                                  {QStringLiteral("inventory.csv"), 2211}};
    // The files are really written, filled with one character, because the local side lists a real
    // folder. The three configuration files have the same sizes as their entries on the remote
    // side below.
    for (const auto& [name, size] : files) {
        QFile file(local + QLatin1Char('/') + name);
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray(size, '#'));
    }

    Session session;
    session.name = QStringLiteral("backup-server");
    session.proto = ConnProtocol::sftp;
    session.host = QStringLiteral("backup.lab.example");
    session.username = QStringLiteral("netops");
    session.sftpLocalPath = local;
    // Changed on a copy, so tabs opened later through the ordinary way keep their services.
    TabServices services = m_model.tabsAndWindows().tabServices();
    services.makeFileBrowser = FileBrowserModel::maker({});
    services.makeWebPage = {};
    services.typing.clear();
    auto tab = TerminalSession::create(session, services);
    // The maker set above builds a FileBrowserModel, which makes the static cast valid. It leaves
    // a null pointer null, so the test after it still works.
    auto* staged = static_cast<FileBrowserModel*>(tab->fileBrowser());
    if (!staged)
        return false;
    const QString folder = QStringLiteral("/srv/backups/configs");
    QList<RemoteEntry> entries;
    // A fixed day, so the remote files carry the same dates in every run. The ages below are days
    // before it: 0 is the day itself, 30 the oldest.
    const QDateTime day = QDateTime(QDate(2025, 3, 3), QTime(9, 5), Qt::UTC);
    auto entry = [&](const QString& name, quint32 mode, quint64 size, int daysAgo) {
        RemoteEntry e;
        e.name = name;
        e.path = remoteChildPath(folder, name);
        e.permissions = mode;
        e.size = size;
        e.modified = day.addDays(-daysAgo);
        e.owner = QStringLiteral("netops");
        e.group = QStringLiteral("netops");
        entries << e;
    };
    // The modes are octal with the file type in front, as POSIX has them: 040755 is a folder,
    // 0100644 a plain file that others may read, 0100640 one they may not, and 0120777 a symbolic
    // link. The listing can tell the kinds apart by them alone.
    entry(QStringLiteral("archive"), 040755, 0, 30);
    entry(QStringLiteral("core-sw1-running.cfg"), 0100644, 18420, 0);
    entry(QStringLiteral("core-sw2-running.cfg"), 0100644, 17980, 0);
    entry(QStringLiteral("dist-sw7-running.cfg"), 0100644, 16202, 1);
    entry(QStringLiteral("edge-r1.cfg"), 0100640, 9310, 2);
    entry(QStringLiteral("latest"), 0120777, 20, 0);
    // Set by hand, as no connection is ever made; the listing follows once the browser counts as
    // connected.
    staged->setStatus(FileBrowserModel::Status::connected());
    staged->setRemoteListing(folder, entries);

    auto stage = [&](Transfer::Direction direction, const QString& name, quint64 size, Transfer::State state,
                     quint64 done) {
        auto transfer = std::make_shared<Transfer>(direction, name,
                                                   QUrl::fromLocalFile(local + QLatin1Char('/') + name),
                                                   remoteChildPath(folder, name), size, true);
        // Begun four seconds ago and measured now, so a progress can be shown: 11000 of 18420
        // bytes is about 60 %, at 2750 bytes a second. The start must be set before the progress,
        // and the state last, so that the progress cannot change it.
        transfer->setStartedAt(QDateTime::currentDateTimeUtc().addSecs(-4));
        transfer->applyProgress(done, QDateTime::currentDateTimeUtc());
        transfer->setState(state);
        staged->appendTransfer(transfer);
    };
    // One transfer each that is done, running and waiting, in this order, so the list shows three
    // different states. The sizes are those of the files above.
    stage(Transfer::Direction::download, QStringLiteral("dist-sw7-running.cfg"), 16202,
          Transfer::State::of(Transfer::State::Kind::done), 16202);
    stage(Transfer::Direction::upload, QStringLiteral("core-sw1-running.cfg"), 18420,
          Transfer::State::of(Transfer::State::Kind::running), 11000);
    stage(Transfer::Direction::upload, QStringLiteral("inventory.csv"), 2211,
          Transfer::State::of(Transfer::State::Kind::queued), 0);

    auto& tabs = m_model.tabsAndWindows();
    // The tab gets its window before it joins the list, so it is never in the list without one.
    tab->setWindowID(tabs.activeWindowID());
    // Added ready-made. openSession() takes just a session and would build a tab of its own,
    // without the listing and transfers staged here.
    tabs.setTabs(tabs.tabs() + QList<std::shared_ptr<TerminalSession>> {tab});
    tabs.selectTab(tab->id(), tabs.activeWindowID());
    return true;
}

void ScreenshotHarness::openSixTabs()
{
    // The setting and the look are changed together: one is what later reads find, the other
    // repaints the windows now.
    m_model.defaults().set(settingKeys::appearance.name, QStringLiteral("light"));
    applyAppAppearance(AppAppearance::light);
    // The sidebar and the terminal area share the window, as with the Commands panel hidden.
    m_model.sheetRequests().setShowCommandManager(false);
    if (auto* window = activeMainWindow(m_model.tabsAndWindows())) {
        // A maximised window would not take the size, so it is made normal first. A fixed size
        // makes the test for shortened titles mean the same in every run.
        window->showNormal();
        window->resize(1280, 800);
    }
    // The demo switch under the names a small network has; the demo tab already open is the first.
    const auto& sessions = m_model.sessionLibrary().sessions();
    const auto demo = std::find_if(sessions.begin(), sessions.end(), [](const Session& s) {
        return s.host.compare(u"demo", Qt::CaseInsensitive) == 0;
    });
    // Nothing is opened then, and awaitTabs ends the run by its time-out.
    if (demo == sessions.end())
        return;
    const QStringList names {QStringLiteral("core-sw1"), QStringLiteral("core-sw2"),
                             QStringLiteral("dist-sw7"), QStringLiteral("edge-r1"),
                             QStringLiteral("R&D lab")};
    for (const QString& name : names) {
        Session session = *demo;
        // A new ID for each copy: the session list and the wait history find things by it, and
        // copies with one ID would count as the same session.
        session.id = QUuid::createUuid();
        session.name = name;
        m_model.tabsAndWindows().openSession(session);
    }
}

void ScreenshotHarness::openBarsTab()
{
    const auto& sessions = m_model.sessionLibrary().sessions();
    const auto demo = std::find_if(sessions.begin(), sessions.end(), [](const Session& s) {
        return s.host.compare(u"demo", Qt::CaseInsensitive) == 0;
    });
    if (demo == sessions.end())
        return;
    Session session = *demo;
    session.id = QUuid::createUuid();
    session.name = QStringLiteral("lab-sw1");
    // The copy gives up its own bar, so the demo switch's bar can show up just by being made
    // visible in the loop below.
    session.buttonBarID.reset();
    // The demo switch's bar is hidden until shown, as Commands ▸ Button Bars would.
    for (const CommandBar& bar : m_model.buttonBars().bars()) {
        if (bar.id == demo->buttonBarID)
            m_model.buttonBars().setBarVisible(bar.id, true);
    }
    m_model.tabsAndWindows().openSession(session);
    // The tab just opened is the selected one, and its ID is kept so that the next stages can
    // recognise it and close it at the end.
    if (const auto tab = m_model.tabsAndWindows().selectedTab(m_model.tabsAndWindows().activeWindowID()))
        m_barsTab = tab->id();
}

void ScreenshotHarness::openCommandsPanel()
{
    auto& defaults = m_model.defaults();
    defaults.set(settingKeys::panelLayout.name, QStringLiteral("split"));
    defaults.set(settingKeys::commandPanelMode.name, QStringLiteral("docked"));
    // The list of open groups is replaced by this one group. The hover and click helpers need it
    // open, because a row in a closed group has no place on the screen to aim at. All of this is
    // set before the panel is shown.
    defaults.set(commandrows::expandedGroupsKey, QStringLiteral("Cisco"));
    m_model.sheetRequests().setShowCommandManager(true);
}

CommandManagerView* ScreenshotHarness::commandsPanel() const
{
    auto* window = activeMainWindow(m_model.tabsAndWindows());
    return window ? window->findChild<CommandManagerView*>(QStringLiteral("commandsPanel")) : nullptr;
}

bool ScreenshotHarness::clickFirstCommand()
{
    CommandManagerView* panel = commandsPanel();
    if (!panel)
        return false;
    const QModelIndex group
        = panel->rows().indexForIdentifier(commandrows::groupRowID(QStringLiteral("Cisco")));
    // The first child of the group; when the group is missing, the index asked for is the first
    // row at the top level, which may be no command. The test that follows turns both cases into
    // false.
    const QModelIndex first = panel->rows().index(0, 0, group);
    if (!panel->rows().command(first))
        return false;
    QWidget* viewport = panel->treeView()->viewport();
    const QPointF at = panel->treeView()->visualRect(first).center();
    // A press and a release, as a click is both. The buttons held are given as after the event:
    // left at the press, none at the release. They go to the viewport, where an item view receives
    // its mouse events.
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent click(type, at, viewport->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &click);
    }
    return true;
}

bool ScreenshotHarness::hoverFirstCommand()
{
    CommandManagerView* panel = commandsPanel();
    if (!panel || !panel->isVisible())
        return false;
    const QModelIndex group
        = panel->rows().indexForIdentifier(commandrows::groupRowID(QStringLiteral("Cisco")));
    const QModelIndex first = panel->rows().index(0, 0, group);
    if (!panel->rows().command(first))
        return false;
    QWidget* viewport = panel->treeView()->viewport();
    const QPointF at = panel->treeView()->visualRect(first).center();
    // A move with no button held, which is what resting the pointer over the row looks like to the
    // view. False before this point means that the panel is not ready, and the stage tries again
    // at the next tick.
    QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);
    return true;
}

// The editor scenes in the order they run: the picture's name and the tab it shows.
namespace {
// One round of the two editor stages for each entry; m_editorScene is the index.
struct EditorScene
{
    const char* name;
    // A reference, as the names are constants of another class. Binding it does not read the
    // string, so it does not matter which of the two is initialised first at start-up.
    const QString& tab;
};
// The first two rows show the same tab: what differs is the record, which openFilledEditor() makes
// a serial one for the second.
const EditorScene editorScenes[] = {
    {ScreenshotHarness::editorSceneName, SessionEditorModel::generalTab},
    {ScreenshotHarness::serialEditorSceneName, SessionEditorModel::generalTab},
    {ScreenshotHarness::ciphersEditorSceneName, SessionEditorModel::ciphersTab},
    {ScreenshotHarness::terminalEditorSceneName, SessionEditorModel::terminalTab},
};
} // namespace

QString ScreenshotHarness::editorScene() const
{
    // Empty past the last row, which settleEditor takes as the sign that all editor pictures are
    // done.
    return m_editorScene < int(std::size(editorScenes))
        ? QString::fromLatin1(editorScenes[m_editorScene].name)
        : QString();
}

QString ScreenshotHarness::editorSceneTab() const
{
    return m_editorScene < int(std::size(editorScenes)) ? editorScenes[m_editorScene].tab : QString();
}

void ScreenshotHarness::openFilledEditor()
{
    const QString scene = editorScene();
    // Starts from the user's defaults for a new session and then fills in the fields that the
    // pictures show. The rows for the general and terminal tabs use the record as it stands here;
    // the two tests below change it for the others.
    Session session(m_model.defaults());
    session.name = QStringLiteral("core-sw1");
    session.folder = QStringLiteral("Lab/Core");
    session.host = QStringLiteral("10.0.0.1");
    session.username = QStringLiteral("admin");
    session.savePassword = true;
    session.webAddresses = {QStringLiteral("https://10.0.0.1:8443")};
    session.notes = QStringLiteral("Core switch, rack 4. Console on port 7 of the terminal server.");
    // A serial line has no port number and no password, so both are cleared and device and speed
    // are set in their place.
    if (scene == QLatin1String(serialEditorSceneName)) {
        session.name = QStringLiteral("core-sw1 console");
        session.proto = ConnProtocol::serial;
        session.port = 0;
        session.savePassword = false;
        session.serial.device = QStringLiteral("/dev/ttyUSB0");
        session.serial.baud = 115200;
        session.notes = QStringLiteral("Blue console cable, USB adapter on the left port.");
    }
    if (scene == QLatin1String(ciphersEditorSceneName)) {
        session.name = QStringLiteral("old-access-sw");
        session.host = QStringLiteral("10.0.9.20");
        // Only with the custom mode does the list of ciphers below count. The other kinds of
        // algorithm get no entry here and keep what the session has.
        session.algorithms.mode = AlgorithmMode::custom;
        session.algorithms.enabled.insert(QStringLiteral("cipher"),
                                          {QStringLiteral("chacha20-poly1305@openssh.com"),
                                           QStringLiteral("aes256-ctr"), QStringLiteral("aes128-ctr"),
                                           QStringLiteral("aes256-cbc"), QStringLiteral("aes128-cbc"),
                                           QStringLiteral("3des-cbc")});
    }
    // The request is what opens the editor; the record is not in the library and is dropped when
    // the editor is rejected.
    m_model.sheetRequests().setEditingSession(session);
}

QStringList ScreenshotHarness::cutTitles() const
{
    QStringList cut;
    auto* window = activeMainWindow(m_model.tabsAndWindows());
    auto* bar = window ? window->findChild<TabBar*>() : nullptr;
    // Returned as if it were a cut title, so the caller, which fails on any entry, also fails when
    // there is no strip to look at.
    if (!bar)
        return {QStringLiteral("(no tab strip)")};
    for (const TabItem* item : bar->items()) {
        // Compares the title as drawn with the full one; a shortened title differs by its
        // ellipsis. The drawn form is returned, so the message shows where it was cut.
        if (item->tab() && item->elidedTitle() != item->tab()->title())
            cut << item->elidedTitle();
    }
    return cut;
}

bool ScreenshotHarness::savePictureAndText(const QString& scene, QWidget* over)
{
    QDir folder(m_folder);
    // The folder is made on first use. An existing one is left alone, so pictures of earlier runs
    // stay unless a scene of the same name replaces them.
    if (!folder.exists() && !folder.mkpath(QStringLiteral(".")))
        return false;
    auto* window = activeMainWindow(m_model.tabsAndWindows());
    if (!window)
        return false;
    QPixmap picture = window->grab();
    // A window of its own over the main one (the command preview) is drawn where it lies.
    if (over) {
        QPainter painter(&picture);
        // From the widget's own corner to the screen and back into the window. With the window at
        // (100, 100) and a menu at (500, 400) on the screen it is drawn at (400, 300). The picture
        // keeps the window's size, so what hangs over its edge is cut off.
        painter.drawPixmap(window->mapFromGlobal(over->mapToGlobal(QPoint(0, 0))), over->grab());
    }
    if (!picture.save(folder.filePath(scene + QStringLiteral(".png"))))
        return false;
    const auto tab = m_model.tabsAndWindows().selectedTab(m_model.tabsAndWindows().activeWindowID());
    // The text of the selected tab goes beside the picture under the same name, empty when no tab
    // is open. It comes second, so a failure here can leave a picture without its text.
    QSaveFile text(folder.filePath(scene + QStringLiteral(".txt")));
    if (!text.open(QIODevice::WriteOnly))
        return false;
    text.write((tab ? tab->outputText() : QString()).toUtf8());
    return text.commit();
}

MonitoringWindow* ScreenshotHarness::monitoringWindow()
{
    // Hidden windows are passed over, since one that was closed may still be in the list until it
    // is deleted.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<MonitoringWindow*>(widget); window && window->isVisible())
            return window;
    return nullptr;
}

QWidget* ScreenshotHarness::settingsWindow()
{
    return toolWindow(QStringLiteral("settings"));
}

QWidget* ScreenshotHarness::toolWindow(const QString& id)
{
    // The first visible top-level widget with this object name, which tool windows carry as their
    // ID. The caller casts it to the type it needs.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == id && widget->isVisible())
            return widget;
    return nullptr;
}

bool ScreenshotHarness::saveSettledSheet(SheetKind kind, int ticks, const char* scene, SheetPicture picture)
{
    QDialog* sheet = SheetContents::of(m_model.sheetRequests()).shown(kind);
    // Counts like the settle stages do, only while the sheet is visible, and uses their counter.
    // The caller must therefore enter the stage with the count at zero, as advance() leaves it.
    if (!sheet || !sheet->isVisible() || ++m_settleTicks < ticks)
        return false;
    const QString name = QString::fromLatin1(scene);
    // Alone is a picture of the sheet with no text file; over the window is the main window with
    // the sheet drawn in place, and the tab's text beside it.
    if (!(picture == SheetPicture::alone ? saveWindowPicture(name, sheet)
                                         : savePictureAndText(name, sheet))) {
        finish(false, QStringLiteral("Could not write the pictures into %1.").arg(m_folder));
        return false;
    }
    // Takes the request back, which closes the sheet. The sheet must not be used after this.
    m_model.sheetRequests().clearRequest(kind);
    return true;
}

bool ScreenshotHarness::saveWindowPicture(const QString& scene, QWidget* window)
{
    QDir folder(m_folder);
    if (!folder.exists() && !folder.mkpath(QStringLiteral(".")))
        return false;
    // Grabs the widget itself and not the screen, so what lies over it does not show and the
    // window need not be in front.
    return window->grab().save(folder.filePath(scene + QStringLiteral(".png")));
}

bool ScreenshotHarness::savePartPicture(const QString& scene, QWidget* part)
{
    // A part that is missing or hidden is a failure: a grab of a hidden widget would give a
    // picture of something no user sees.
    if (!part || !part->isVisible())
        return false;
    return saveWindowPicture(scene, part);
}

void ScreenshotHarness::finish(bool ok, const QString& failure)
{
    // A failed sheet picture ends the run inside a helper, and the step that called it gets here a
    // second time. The first report stands and `done` is called once.
    if (m_finished)
        return;
    m_finished = true;
    // Set before the callback, so a step that still runs sees the end of the run.
    m_stage = Stage::done;
    // The adapters window goes before the demo model it shows.
    delete m_networkAdapters.data();
    // Called while the harness still exists. deleteLater() leaves the deletion to the event loop,
    // because finish() is called from within step(), which has yet to return.
    if (m_done)
        m_done(ok, failure);
    deleteLater();
}
