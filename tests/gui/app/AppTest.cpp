#include "core/app/AppModel.h"
#include "core/app/MenuFeatures.h"
#include "core/holiday/HolidayShow.h"
#include "core/monitoring/MonitoringModel.h"
#include "core/network/NetworkManagerClient.h"
#include "core/network/NetworkModel.h"
#include "core/platform/Defaults.h"
#include "core/runmany/RunOnManyModel.h"
#include "core/servers/ServersModel.h"
#include "core/session/TerminalSession.h"
#include "core/session/TerminalTyping.h"
#include "core/sidebar/SidebarMenu.h"
#include "core/update/Updater.h"
#include "core/waitclock/WaitClock.h"
#include "gui/app/AppCommands.h"
#include "gui/app/AppDelegate.h"
#include "gui/app/GeneralSettings.h"
#include "gui/app/VornhelmApp.h"
#include "gui/games/GamesView.h"
#include "gui/games/GamesWindow.h"
#include "gui/harness/DefaultScenes.h"
#include "gui/harness/DemoLibrary.h"
#include "gui/harness/HarnessClock.h"
#include "gui/harness/HarnessRun.h"
#include "gui/harness/ScreenshotHarness.h"
#include "gui/holiday/HolidayOverlay.h"
#include "gui/holiday/HolidaySettingsSection.h"
#include "gui/runmany/RunOnManyWindow.h"
#include "gui/tabs/StatusBar.h"
#include "gui/tabs/TerminalArea.h"
#include "gui/web/WebPageModel.h"
#include "gui/window/ContentView.h"
#include "gui/window/SheetPresenter.h"
#include "gui/window/WindowRegistry.h"

#include "../harness/StandardErrorCapture.h"
#include "ManualWaitScheduler.h"
#include "MappedLibraries.h"
#include "TestAppModel.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QOpenGLContext>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

bool looksDark()
{
    return QApplication::palette().color(QPalette::Window).lightness() < 128;
}

// An application on its own settings and data folder; the hooks record what ran, in order.
class AppTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    Defaults defaults {dir.filePath("settings.json")};
    // Made before the model and gone after it: the model's sheet requests read its flag.
    std::unique_ptr<ServersModel> servers;
    std::unique_ptr<MonitoringModel> monitoring;
    std::unique_ptr<AppModel> model;
    QStringList steps;
    bool screenshots = false;
    AppModel* harnessModel = nullptr;

    VornhelmApp::Services services()
    {
        VornhelmApp::Services s;
        s.defaults = [this]() -> Defaults& { return defaults; };
        s.model = [this]() -> AppModel& {
            steps << QStringLiteral("model");
            EXPECT_TRUE(windows().isEmpty()) << "the model loads before any window";
            QDir().mkpath(dir.filePath("data"));
            model = std::make_unique<AppModel>(defaults, dir.filePath("data"), dir.filePath("former.json"));
            return *model;
        };
        s.servers = [this]() -> ServersModel& {
            if (!servers)
                servers = std::make_unique<ServersModel>(defaults);
            return *servers;
        };
        s.monitoring = [this]() -> MonitoringModel& {
            if (!monitoring) {
                MonitoringModel::Environment env;
                env.defaults = &defaults;
                env.sessions
                    = [this] { return model ? model->sessionLibrary().sessions() : QList<Session>(); };
                env.logFolder = [this] { return dir.filePath("logs"); };
                env.asideFolder = dir.filePath("data");
                env.demoProbes = true;
                env.notify = [](const QString&, const QString&) {};
                env.playSound = [](const QString&) {};
                monitoring = std::make_unique<MonitoringModel>(env);
            }
            return *monitoring;
        };
        s.screenshotMode = [this] { return screenshots; };
        s.seedHarness = [this] {
            steps << QStringLiteral("seed");
            EXPECT_EQ(defaults.integer("NSInitialToolTipDelay"), 350) << "the delegate runs first";
        };
        s.runHarness = [this](VornhelmApp& app, std::function<void(int)>) {
            steps << QStringLiteral("harness");
            harnessModel = &app.model();
        };
        s.startUpdater = [this] { steps << QStringLiteral("updater"); };
        s.stopMonitoring = [this] { steps << QStringLiteral("stopMonitoring"); };
        return s;
    }

    static QList<ContentView*> windows()
    {
        QList<ContentView*> found;
        for (auto* widget : QApplication::topLevelWidgets()) {
            if (auto* view = qobject_cast<ContentView*>(widget))
                found << view;
        }
        return found;
    }

    void TearDown() override { settle(); }
};

TEST_F(AppTest, LaunchRunsDelegateModelThenFirstWindowWithItsLook)
{
    defaults.set("NSInitialToolTipDelay", 2000);
    {
        VornhelmApp app(services());
        app.launch();
        EXPECT_EQ(steps, (QStringList {"model", "updater"})) << "no harness seed outside screenshot mode";
        EXPECT_EQ(defaults.integer("NSInitialToolTipDelay"), 350);
        EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 350);

        ASSERT_EQ(windows().size(), 1);
        ContentView* main = windows().first();
        EXPECT_EQ(main->windowID(), QUuid("00000000-0000-0000-0000-000000000001"));
        EXPECT_EQ(main->size(), QSize(1280, 800));
        EXPECT_EQ(main->minimumSize(), QSize(900, 520));
        EXPECT_TRUE(looksDark()) << "no stored look reads as dark";
        EXPECT_EQ(&app.model(), model.get());
    }
    settle();
    EXPECT_TRUE(windows().isEmpty());
}

TEST_F(AppTest, LookFollowsTheSettingEachTimeAWindowAppears)
{
    struct Case
    {
        const char* stored;
        bool dark;
    };
    const Case cases[] = {{"light", false}, {"classic", false}, {"midnight", true},
                          {"Light", true},  {"oled", true},     {"classicDark", true}};
    VornhelmApp app(services());
    app.launch();
    for (const auto& c : cases) {
        defaults.set("appearance", QString::fromLatin1(c.stored));
        app.openNewMainWindow();
        EXPECT_EQ(looksDark(), c.dark) << c.stored;
    }
    EXPECT_EQ(steps.count("updater"), 1 + int(std::size(cases))) << "every new main window checks again";
}

TEST_F(AppTest, ScreenshotModeSeedsFirstAndRunsTheHarnessInsteadOfTheUpdater)
{
    screenshots = true;
    VornhelmApp app(services());
    app.launch();
    EXPECT_EQ(steps, (QStringList {"seed", "model"})) << "the harness starts a turn later";
    settle();
    EXPECT_EQ(steps, (QStringList {"seed", "model", "harness"}));
    EXPECT_EQ(harnessModel, model.get());
    // A window a scene opens starts no second run.
    app.openNewMainWindow();
    settle();
    EXPECT_EQ(steps.count("harness"), 1);
}

TEST_F(AppTest, HelpMenuAndCheckNowAskTheUpdaterAndItsSheetShows)
{
    ManualWaitScheduler clock;
    Updater::Services updates {defaults, clock};
    // Nothing listens there: the check fails at once.
    updates.baseURL = QUrl(QStringLiteral("https://127.0.0.1:1/"));
    updates.serverName = QStringLiteral("updates.example");
    Updater updater(updates);
    auto s = services();
    s.updater = [&updater]() -> Updater& { return updater; };
    VornhelmApp app(s);
    app.launch();

    const auto item = [&app] {
        for (const MenuRow& row : app.commands()->helpRows())
            if (row.name == QLatin1String("checkForUpdatesItem"))
                return row;
        return MenuRow();
    };
    ASSERT_TRUE(item().enabled);
    item().action();
    EXPECT_TRUE(updater.showSheet());
    EXPECT_EQ(updater.state(), Updater::State(Updater::Checking {}));
    settle();
    ContentView* main = app.openMainWindow();
    auto* sheet = main->sheets().sheet(SheetKind::update);
    ASSERT_NE(sheet, nullptr) << "the sheet shows the check";
    EXPECT_TRUE(QTest::qWaitFor([&updater] { return !updater.checkInFlight(); }, 20000));
    EXPECT_EQ(updater.state(),
              Updater::State(Updater::Failed {
                  "Couldn’t reach updates.example. Check your internet connection and try again."}));
    updater.setShowSheet(false);
    settle();

    std::unique_ptr<QWidget> pane(app.settingsPanes().makePane("general"));
    auto* general = qobject_cast<GeneralSettings*>(pane.get());
    ASSERT_NE(general, nullptr);
    ASSERT_TRUE(general->checkNowButton()->isEnabled());
    general->checkNowButton()->click();
    EXPECT_TRUE(updater.showSheet());
    EXPECT_EQ(updater.state(), Updater::State(Updater::Checking {}));
    EXPECT_EQ(clock.pending(), 0u) << "starting the automatic checks is the startUpdater hook's";
    EXPECT_TRUE(QTest::qWaitFor([&updater] { return !updater.checkInFlight(); }, 20000));
}

TEST_F(AppTest, EachFurtherMainWindowHasItsOwnId)
{
    VornhelmApp app(services());
    app.launch();
    const QUuid second = app.openNewMainWindow()->windowID();
    const QUuid third = app.openNewMainWindow()->windowID();
    EXPECT_NE(second, mainWindowID);
    EXPECT_NE(second, third);
    EXPECT_EQ(windows().size(), 3);
    EXPECT_EQ(app.openMainWindow(second), app.windows()->window(second)) << "an open id comes forward";
    EXPECT_EQ(windows().size(), 3);
}

TEST_F(AppTest, MonitoringStopsOnlyWhenNoOrdinaryWindowIsLeft)
{
    VornhelmApp app(services());
    app.launch();
    ContentView* main = app.openMainWindow();
    // A tool window (such as Monitoring & Alarms) keeps monitoring going; a dialog or a
    // minimised window does not.
    auto tool = std::make_unique<QWidget>();
    tool->show();
    auto dialog = std::make_unique<QDialog>();
    dialog->show();
    auto minimised = std::make_unique<QWidget>();
    minimised->showMinimized();

    dialog->close();
    settle();
    main->close();
    settle();
    EXPECT_FALSE(steps.contains("stopMonitoring")) << "the tool window is still on screen";
    dialog->show();
    tool->close();
    settle();
    EXPECT_EQ(steps.count("stopMonitoring"), 1);
}

TEST_F(AppTest, HarnessOpensTheDemoSwitchAndRecordsItsAnswer)
{
    const QPalette original = QApplication::palette();
    VornhelmApp app(services());
    app.launch();
    const qsizetype sessionsBefore = app.model().sessionLibrary().sessions().size();
    QTemporaryDir out;
    std::optional<std::pair<bool, QString>> result;
    ScreenshotHarness::run(app.model(), out.filePath("pictures"), [&](bool ok, const QString& failure) {
        result = {ok, failure};
    });
    QElapsedTimer waited;
    waited.start();
    // The wait clock's scene alone waits 7 seconds for the demo switch's "write memory".
    while (!result && waited.elapsed() < 180000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->first) << result->second.toStdString();

    // Before any tab: the welcome page with the seeded demo session on a card.
    EXPECT_EQ(QImage(out.filePath("pictures/welcome.png")).size(), QSize(1280, 800));
    const QImage picture(out.filePath("pictures/demo-switch.png"));
    EXPECT_EQ(picture.size(), QSize(1280, 800));
    QFile text(out.filePath("pictures/demo-switch.txt"));
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    const QString answer = QString::fromUtf8(text.readAll());
    EXPECT_TRUE(answer.contains("show interfaces status")) << answer.toStdString();
    EXPECT_TRUE(answer.contains("Status")) << answer.toStdString();
    EXPECT_TRUE(answer.trimmed().endsWith("demo-sw1#") || answer.trimmed().endsWith("demo-sw1>"))
        << answer.toStdString();
    // Six tabs were open; the Window menu's scene left three, and the two file browser scenes added
    // their file tabs.
    const auto tabs = app.model().tabsAndWindows().tabsInWindow(mainWindowID);
    ASSERT_EQ(tabs.size(), 5);
    EXPECT_TRUE(tabs.last()->fileBrowser());
    EXPECT_EQ(tabs.first()->session().name, "Demo switch");

    // Its status bar, 24 points high across the terminal area.
    const QImage statusBar(out.filePath("pictures/status-bar.png"));
    EXPECT_EQ(statusBar.height(), 24);
    EXPECT_GT(statusBar.width(), 600);

    // The demo tab logged from the toolbar: the log file holds the switch's answer and its trailer.
    EXPECT_EQ(QImage(out.filePath("pictures/toolbar-log.png")).size(), QSize(1280, 800));
    const QString log = tabs.first()->logs().logPath();
    ASSERT_FALSE(log.isEmpty());
    QFile logged(log);
    ASSERT_TRUE(logged.open(QIODevice::ReadOnly));
    const QString logText = QString::fromUtf8(logged.readAll());
    EXPECT_TRUE(logText.contains("==== log stopped")) << logText.toStdString();
    EXPECT_FALSE(tabs.first()->logs().isLogging());
    // The demo tab's right-click menu, closed again.
    EXPECT_EQ(QImage(out.filePath("pictures/tab-menu.png")).size(), QSize(1280, 800));
    // The Session menu of the menu bar.
    EXPECT_EQ(QImage(out.filePath("pictures/menu-session.png")).size(), QSize(1280, 800));
    // The demo tab 5 seconds into "write memory": timed to its end and kept in the session's
    // history; the switch is back as it was.
    EXPECT_EQ(QImage(out.filePath("pictures/wait-clock.png")).size(), QSize(1280, 800));
    const QList<WaitRecord> waits = tabs.first()->waitClock().history();
    ASSERT_FALSE(waits.isEmpty());
    EXPECT_EQ(waits.first().command, "write memory");
    EXPECT_GE(waits.first().seconds, 5.0);
    // Its history opened from the tab's right-click menu, and closed again.
    EXPECT_EQ(QImage(out.filePath("pictures/wait-history.png")).size(), QSize(560, 420));
    EXPECT_FALSE(app.model().defaults().boolean("waitClockOn"));

    // The second scene: six tabs in the light look, every title whole (the harness fails otherwise).
    const QImage tabsPicture(out.filePath("pictures/six-tabs.png"));
    EXPECT_EQ(tabsPicture.size(), QSize(1280, 800));
    EXPECT_EQ(app.model().defaults().string("appearance"), "light");

    // The third scene: the Commands panel beside the terminal with a command's preview.
    EXPECT_EQ(QImage(out.filePath("pictures/commands-panel.png")).size(), QSize(1280, 800));
    // Then a command of it clicked: the action bar ready to send it.
    EXPECT_EQ(QImage(out.filePath("pictures/commands-actions.png")).size(), QSize(1280, 800));
    // Its message after importing a CSV file of three commands, which are in the library now.
    EXPECT_EQ(QImage(out.filePath("pictures/commands-import.png")).size(), QSize(1280, 800));
    EXPECT_EQ(app.model().commandLibrary().commandCount("Lab/Time"), 2);
    // And collapsed to its rail, the drawer slid out.
    EXPECT_EQ(QImage(out.filePath("pictures/commands-drawer.png")).size(), QSize(1280, 800));
    // A demo command's blanks asked for, then a line typed into the command window and answered.
    EXPECT_EQ(QImage(out.filePath("pictures/fill-in-blanks.png")).size(), QSize(1280, 800));
    QFile commandWindowText(out.filePath("pictures/command-window.txt"));
    ASSERT_TRUE(commandWindowText.open(QIODevice::ReadOnly));
    EXPECT_TRUE(commandWindowText.readAll().contains("show vlan brief"));
    EXPECT_FALSE(app.model().sheetRequests().showCommandWindow());
    // A steps command written in the command editor, then run on the demo tab to its end.
    EXPECT_EQ(QImage(out.filePath("pictures/command-editor-steps.png")).size(), QSize(1280, 800));
    EXPECT_EQ(QImage(out.filePath("pictures/steps-chip.png")).size(), QSize(1280, 800));
    const auto written = std::find_if(app.model().commandLibrary().commands().begin(),
                                      app.model().commandLibrary().commands().end(),
                                      [](const CommandItem& c) { return c.name == "Version check"; });
    ASSERT_NE(written, app.model().commandLibrary().commands().end());
    EXPECT_EQ(written->group, "Demo switch");
    EXPECT_EQ(written->steps.size(), 2);

    // The fourth: the filled session editor, closed again without saving.
    EXPECT_EQ(QImage(out.filePath("pictures/session-editor.png")).size(), QSize(640, 600));
    EXPECT_EQ(QImage(out.filePath("pictures/session-editor-serial.png")).size(), QSize(640, 600));
    EXPECT_EQ(QImage(out.filePath("pictures/session-editor-ciphers.png")).size(), QSize(640, 600));
    EXPECT_EQ(QImage(out.filePath("pictures/session-editor-terminal.png")).size(), QSize(640, 600));
    EXPECT_FALSE(app.model().sheetRequests().editingSession());
    EXPECT_GT(QApplication::palette().color(QPalette::Window).lightnessF(), 0.5);

    // The fifth: the Quick Connect sheet over the window, dismissed afterwards.
    EXPECT_EQ(QImage(out.filePath("pictures/quick-connect.png")).size(), QSize(1280, 800));
    EXPECT_FALSE(app.model().sheetRequests().showQuickConnect());

    // The sixth: the session list with the demo switch's row live and active.
    EXPECT_EQ(QImage(out.filePath("pictures/sidebar.png")).size(), QSize(1280, 800));
    // The seventh: a folder's menu over the window.
    EXPECT_EQ(QImage(out.filePath("pictures/sidebar-menu.png")).size(), QSize(1280, 800));

    // The eighth: the Network Adapters window on the demo adapters.
    EXPECT_EQ(QImage(out.filePath("pictures/network-adapters.png")).size(), QSize(820, 620));
    // The ninth: the settings window on its General pane, closed again.
    const QImage settings(out.filePath("pictures/settings-general.png"));
    EXPECT_EQ(settings.width(), 760);
    EXPECT_GE(settings.height(), 600);
    // The same pane at its Wait Clock section.
    EXPECT_EQ(QImage(out.filePath("pictures/settings-wait-clock.png")).width(), 760);
    // The tenth: the same window on its Terminal Font pane.
    EXPECT_EQ(QImage(out.filePath("pictures/settings-font.png")).width(), 760);
    // Then on its Terminal Colors pane with an own scheme in the editor.
    EXPECT_EQ(QImage(out.filePath("pictures/terminal-colors.png")).width(), 760);
    EXPECT_EQ(defaults.string("settingsTab"), "colors");
    // The eleventh: the servers window on its TFTP Server tab over the main window, closed again.
    EXPECT_EQ(QImage(out.filePath("pictures/servers-tftp.png")).size(), QSize(1280, 800));
    // The twelfth: the same window on its FTP Users tab with two accounts.
    EXPECT_EQ(QImage(out.filePath("pictures/servers-users.png")).size(), QSize(1280, 800));
    EXPECT_EQ(servers->ftp().users.size(), 2);
    // The thirteenth: the monitoring window on its Devices page with watched demo sessions.
    EXPECT_EQ(QImage(out.filePath("pictures/monitoring-devices.png")).size(), QSize(1000, 640));
    // And on its Syslog page with messages from the demo devices.
    EXPECT_EQ(QImage(out.filePath("pictures/monitoring-syslog.png")).size(), QSize(1000, 640));
    EXPECT_FALSE(monitoring->config().watched.isEmpty());
    EXPECT_FALSE(servers->showWindow());
    // Then Compose: the panel under the demo tab with marked characters, its history with the menu
    // of two entries, the thin bar with the draft, and Compose in its own window.
    EXPECT_EQ(QImage(out.filePath("pictures/compose-pane.png")).size(), QSize(1280, 800));
    EXPECT_EQ(QImage(out.filePath("pictures/compose-history.png")).size(), QSize(1280, 800));
    EXPECT_EQ(QImage(out.filePath("pictures/compose-collapsed.png")).size(), QSize(1280, 800));
    EXPECT_EQ(QImage(out.filePath("pictures/compose-floating.png")).size(), QSize(720, 320));
    EXPECT_EQ(defaults.string("composeMode"), "collapsible");
    // Then two button bars under a demo-switch tab, and the button editor, closed again.
    EXPECT_EQ(QImage(out.filePath("pictures/button-bars.png")).size(), QSize(1280, 800));
    EXPECT_EQ(QImage(out.filePath("pictures/button-editor.png")).size(), QSize(480, 560));
    EXPECT_FALSE(app.model().sheetRequests().editingButton());
    // Then the Cheat Sheets window on a starter sheet.
    EXPECT_EQ(QImage(out.filePath("pictures/cheat-sheets.png")).size(), QSize(760, 560));
    // Then the Window menu listing three tabs.
    EXPECT_EQ(QImage(out.filePath("pictures/menu-window.png")).size(), QSize(1280, 800));
    // The fifteenth: the Share Log sheet on the demo tab's log, closed again.
    EXPECT_EQ(QImage(out.filePath("pictures/share-log.png")).size(), QSize(1280, 800));
    // Then the window in the custom look of "Midnight Blue", and the Theme Builder alone.
    EXPECT_EQ(QImage(out.filePath("pictures/custom-theme.png")).size(), QSize(1280, 800));
    EXPECT_GE(QImage(out.filePath("pictures/theme-builder.png")).width(), 1020);
    // Run on Many on the demo switch: the form with the preset commands, then the finished run.
    EXPECT_GE(QImage(out.filePath("pictures/run-on-many.png")).width(), 820);
    EXPECT_GE(QImage(out.filePath("pictures/run-on-many-results.png")).width(), 820);
    EXPECT_EQ(app.runOnMany().rows().rows().value(0).status, "ok");
    EXPECT_FALSE(app.runOnMany().folder().isEmpty());
    // Compare Configs on the demo pair, compared.
    EXPECT_GE(QImage(out.filePath("pictures/compare-configs.png")).width(), 820);
    // The import sheet previewing a CSV file, then the export sheet: both closed, nothing imported.
    EXPECT_EQ(QImage(out.filePath("pictures/import-preview.png")).size(), QSize(720, 560));
    EXPECT_EQ(QImage(out.filePath("pictures/export.png")).width(), 460);
    EXPECT_FALSE(app.model().sheetRequests().showImport());
    EXPECT_FALSE(app.model().sheetRequests().showExport());
    EXPECT_EQ(app.model().sessionLibrary().sessions().size(), sessionsBefore);
    // The update sheet offering a release, over the window.
    EXPECT_FALSE(QImage(out.filePath("pictures/update-available.png")).isNull());
    EXPECT_FALSE(QImage(out.filePath("pictures/update-downloading.png")).isNull());
    EXPECT_FALSE(app.model().sheetRequests().shareLogRequest());
    // The last: a staged file tab, both panes listed and three transfers.
    EXPECT_EQ(QImage(out.filePath("pictures/file-browser.png")).size(), QSize(1280, 800));
    // Then a web tab on the page the harness serves.
    EXPECT_EQ(QImage(out.filePath("pictures/web-tab.png")).size(), QSize(1280, 800));
    // Last, the demo library's file tab, staged and never connected.
    EXPECT_EQ(QImage(out.filePath("pictures/demo-file-browser.png")).size(), QSize(1280, 800));
    EXPECT_EQ(tabs.last()->session().name, "web-01 files");
    EXPECT_EQ(tabs.last()->status(), TerminalSession::Status::connected());
    QApplication::setPalette(original);
}

TEST_F(AppTest, HarnessRunsNamedScenesWithWhatTheyNeed)
{
    const QPalette original = QApplication::palette();
    VornhelmApp app(services());
    app.launch();
    QTemporaryDir out;
    std::optional<std::pair<bool, QString>> result;
    // The Window menu's scene needs the six tabs, which need the demo tab.
    ScreenshotHarness::run(app.model(), out.path(),
                           [&](bool ok, const QString& failure) {
                               result = {ok, failure};
                           },
                           ScreenshotHarness::defaultSceneTimeoutMs, {"menu-window"});
    QElapsedTimer waited;
    waited.start();
    while (!result && waited.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->first) << result->second.toStdString();
    EXPECT_EQ(QDir(out.path()).entryList({"*.png"}, QDir::Files, QDir::Name),
              (QStringList {"demo-switch.png", "menu-window.png", "six-tabs.png", "status-bar.png"}));
    EXPECT_EQ(app.model().tabsAndWindows().tabsInWindow(mainWindowID).size(), 3);
    QApplication::setPalette(original);
}

TEST_F(AppTest, HarnessHolidayScenesDecorateThenPlayAShow)
{
    const QPalette original = QApplication::palette();
    VornhelmApp app(services());
    app.launch();
    QTemporaryDir out;
    std::optional<std::pair<bool, QString>> result;
    ScreenshotHarness::run(app.model(), out.path(),
                           [&](bool ok, const QString& failure) {
                               result = {ok, failure};
                           },
                           ScreenshotHarness::defaultSceneTimeoutMs, {"holiday-christmas-show"});
    QElapsedTimer waited;
    waited.start();
    while (!result && waited.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->first) << result->second.toStdString();
    EXPECT_EQ(QDir(out.path()).entryList({"*.png"}, QDir::Files, QDir::Name),
              (QStringList {"demo-switch.png", "holiday-christmas-show.png", "holiday-halloween.png",
                            "status-bar.png"}));
    // The show crosses the window: far more than the edge bands differ between the two pictures.
    const QImage decor(QDir(out.path()).filePath("holiday-halloween.png"));
    const QImage show(QDir(out.path()).filePath("holiday-christmas-show.png"));
    ASSERT_EQ(decor.size(), show.size());
    int inside = 0;
    const QRect middle = decor.rect().adjusted(40, 120, -40, -60);
    for (int y = middle.top(); y <= middle.bottom(); ++y)
        for (int x = middle.left(); x <= middle.right(); ++x)
            inside += decor.pixel(x, y) != show.pixel(x, y);
    EXPECT_GT(inside, 2000);
    // The holiday settings are as they were.
    EXPECT_FALSE(defaults.contains(HolidayShow::modeKey));
    EXPECT_FALSE(defaults.contains(HolidayShow::pickKey));
    EXPECT_FALSE(HolidayOverlay::of(*windows().value(0)));
    QApplication::setPalette(original);
}

TEST_F(AppTest, DefaultScenesLeaveElevenPicturesAndTheirSettings)
{
    const QPalette original = QApplication::palette();
    // The demo library, as a harness start seeds it before the model loads.
    ASSERT_TRUE(seedScreenshotData(defaults, dir.filePath("data")));
    VornhelmApp app(services());
    app.launch();
    settle();
    NetworkManagerClient manager(QDBusConnection(QStringLiteral("not connected")),
                                 QString::fromLatin1(NetworkManagerClient::standardService));
    NetworkModel network({manager, &defaults});
    auto scheduler = std::make_shared<ManualWaitScheduler>();
    QTemporaryDir out;
    QList<int> quits;
    HarnessRun run {app.model(),
                    std::make_shared<HarnessClock>(scheduler),
                    {"vornhelm", "--screenshots", out.path(), "--light"},
                    out.path(),
                    [&quits](int status) { quits << status; },
                    TerminalArea::composeModel(),
                    &services().servers(),
                    &network};
    StandardErrorCapture captured;
    runScreenshotHarness(std::move(run)).start();
    for (int step = 0; step < 400 && quits.isEmpty(); ++step) {
        scheduler->advance(100);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    captured.restore();
    const QString lines = captured.text();
    ASSERT_EQ(quits, QList<int> {0}) << lines.toStdString();

    const QStringList names
        = {"vornhelm-ssh",           "vornhelm-session-editor", "vornhelm-colors", "vornhelm-compose",
           "vornhelm-compose-check", "vornhelm-sftp",           "vornhelm-light",  "vornhelm-layout",
           "vornhelm-classic",       "vornhelm-ftp-server",     "vornhelm-network"};
    QStringList expected = {"[shots] tabs ready"};
    for (const QString& name : names) {
        const QImage picture(out.filePath(name + ".png"));
        EXPECT_FALSE(picture.isNull()) << name.toStdString();
        expected
            << QStringLiteral("[shots] saved %1 %2x%3").arg(name).arg(picture.width()).arg(picture.height());
    }
    QStringList shots;
    for (const QString& line : lines.split(u'\n'))
        if (line.startsWith("[shots] "))
            shots << line;
    EXPECT_EQ(shots, expected);
    EXPECT_EQ(QDir(out.path()).entryList({"*.png"}, QDir::Files).size(), 11);
    EXPECT_EQ(QImage(out.filePath("vornhelm-ssh.png")).size(), QSize(1440, 900));
    EXPECT_EQ(QImage(out.filePath("vornhelm-network.png")).size(), QSize(860, 700));
    EXPECT_NE(QImage(out.filePath("vornhelm-session-editor.png")).size(), QSize(1440, 900))
        << "the sheet alone";

    EXPECT_EQ(defaults.string("appearance"), "dark");
    EXPECT_EQ(defaults.string("panelLayout"), "split");
    EXPECT_EQ(defaults.string("panelSideTab"), "commands");
    EXPECT_EQ(defaults.string("composeDraft"), QString::fromUtf8(defaultSceneComposeTextB));
    EXPECT_EQ(services().servers().ftp().users.value(0).name, "switches");
    EXPECT_FALSE(services().servers().ftpRunning());
    EXPECT_EQ(network.profiles().size(), 3);
    EXPECT_TRUE(defaults.contains("networkProfiles"));
    // The four demo tabs never connected.
    const auto tabs = app.model().tabsAndWindows().tabs();
    ASSERT_EQ(tabs.size(), 4);
    for (const auto& tab : tabs)
        EXPECT_EQ(tab->transport(), nullptr) << tab->session().name.toStdString();
    QApplication::setPalette(original);
}

TEST_F(AppTest, WebEngineLoadsWithTheFirstWebTabNotWithTheFirstWindow)
{
    VornhelmApp app(services());
    app.launch();
    settle();
    ASSERT_EQ(windows().size(), 1);
    EXPECT_FALSE(libraryMapped("libQt6WebEngineCore"));
    EXPECT_FALSE(libraryMapped("libQt6Multimedia"));

    // A web tab without an address, made with the application's page model: its view is made
    // without loading a page.
    Session page;
    page.name = QStringLiteral("Intranet");
    page.proto = ConnProtocol::web;
    TerminalSession::Services tabServices;
    tabServices.defaults = &defaults;
    tabServices.makeWebPage = app.model().tabsAndWindows().openHooks().makeWebPage;
    ASSERT_TRUE(tabServices.makeWebPage);
    auto tab = TerminalSession::create(page, tabServices);
    ASSERT_NE(WebPageModel::of(*tab), nullptr);
    EXPECT_FALSE(libraryMapped("libQt6WebEngineCore"))
        << "the engine loads with the first page, not the model";
    tab->setWindowID(mainWindowID);
    app.model().tabsAndWindows().setTabs({tab});
    auto selection = app.model().tabsAndWindows().selectedTabIDs();
    selection.insert(mainWindowID, tab->id());
    app.model().tabsAndWindows().setSelectedTabIDs(selection);
    settle();
    const auto* area = windows().first()->findChild<TerminalArea*>();
    ASSERT_NE(area, nullptr);
    ASSERT_EQ(area->content(), TerminalArea::Content::web);
    EXPECT_TRUE(libraryMapped("libQt6WebEngineCore"));
    ASSERT_STREQ(area->contentView()->metaObject()->className(), "WebTabView");
    // The engine needs OpenGL, which a virtual screen may lack, and its sandbox refuses to run as
    // root unless turned off: then the tab says why it shows no page.
    const bool sandboxed = geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX");
    if (QOpenGLContext().create() && !sandboxed) {
        bool hasEngineView = false;
        for (const QWidget* child : area->contentView()->findChildren<QWidget*>())
            hasEngineView = hasEngineView || QString(child->metaObject()->className()) == "QWebEngineView";
        EXPECT_TRUE(hasEngineView);
    } else {
        bool explained = false;
        for (const QLabel* label : area->contentView()->findChildren<QLabel*>())
            explained = explained || label->text().startsWith("Web pages");
        EXPECT_TRUE(explained);
    }
}

TEST_F(AppTest, ClosingTheLastMainWindowEndsTheApplication)
{
    EXPECT_FALSE(appIsTerminating());
    VornhelmApp app(services());
    app.launch();
    ContentView* main = app.openMainWindow();
    QTimer::singleShot(0, main, [main] { main->close(); });
    QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(appIsTerminating());
    EXPECT_EQ(steps.count("stopMonitoring"), 1);
}

} // namespace

namespace {

TEST_F(AppTest, RunOnManyAndTheAnsibleHelpersAreReachable)
{
    VornhelmApp app(services());
    app.launch();
    settle();
    SheetRequests& sheets = app.model().sheetRequests();
    EXPECT_TRUE(sheets.canOpenWindow(RunOnManyWindow::windowID));
    EXPECT_TRUE(MenuFeatures::of(sheets).has(MenuFeature::ansibleFailedHosts));
    EXPECT_TRUE(SidebarMenu::services().runOnMany);
    EXPECT_TRUE(SidebarMenu::services().copyInventory);

    ContentView* main = windows().value(0);
    ASSERT_TRUE(main);
    QAction* item = nullptr;
    for (QAction* each : main->menuBar()->findChildren<QAction*>())
        if (each->objectName() == "runOnManyItem")
            item = each;
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->isEnabled());
    EXPECT_FALSE(item->shortcut().isEmpty());

    // The folder menu's and the Ansible helper's way in: the window opens with those sessions ticked.
    const Session demo = app.model().sessionLibrary().sessions().value(0);
    SidebarMenu::services().runOnMany({demo.id});
    settle();
    RunOnManyWindow* window = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<RunOnManyWindow*>(widget); found && found->isVisible())
            window = found;
    ASSERT_TRUE(window);
    EXPECT_EQ(window->picked(), QSet<QUuid>({demo.id}));
    EXPECT_TRUE(app.runOnMany().preselect().isEmpty());
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::Tool));
    EXPECT_GE(window->width(), 820);
    window->close();
}

TEST_F(AppTest, GamesOpenFromTheViewMenuWhileBreakTimeIsOn)
{
    VornhelmApp app(services());
    app.launch();
    settle();
    ContentView* main = windows().value(0);
    ASSERT_TRUE(main);
    QAction* item = nullptr;
    for (QAction* each : main->menuBar()->findChildren<QAction*>())
        if (each->objectName() == "gamesItem")
            item = each;
    ASSERT_TRUE(item);
    EXPECT_FALSE(item->isEnabled());
    defaults.set("breakTimeOn", true);
    ASSERT_TRUE(item->isEnabled());

    item->trigger();
    settle();
    GamesView* games = app.games().window();
    ASSERT_TRUE(games);
    EXPECT_TRUE(games->isVisible());
    EXPECT_EQ(games->windowTitle(), "Vornhelm Games");
    item->trigger();
    settle();
    EXPECT_EQ(app.games().window(), games);
    games->close();
    settle();

    // The harness's scene pictures the window alone, closes it and leaves break time as it was.
    defaults.set("breakTimeOn", false);
    QTemporaryDir out;
    std::optional<std::pair<bool, QString>> result;
    ScreenshotHarness::run(app.model(), out.path(),
                           [&](bool ok, const QString& failure) {
                               result = {ok, failure};
                           },
                           ScreenshotHarness::defaultSceneTimeoutMs, {"games"});
    QElapsedTimer waited;
    waited.start();
    while (!result && waited.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->first) << result->second.toStdString();
    EXPECT_EQ(QDir(out.path()).entryList({"*.png"}, QDir::Files), QStringList {"games.png"});
    EXPECT_EQ(QImage(out.filePath("games.png")).size(), QSize(900, 620));
    settle();
    EXPECT_FALSE(app.games().window());
    EXPECT_FALSE(defaults.boolean("breakTimeOn"));
}

TEST_F(AppTest, HolidayDecorationsAreReachable)
{
    VornhelmApp app(services());
    app.launch();
    settle();
    ContentView* main = windows().value(0);
    ASSERT_TRUE(main);
    // Settings ▸ Break & Holidays holds the Holiday Themes section, on the application's model.
    std::unique_ptr<QWidget> section(app.settingsPanes().makeSection(SettingsPanes::holidaySection));
    ASSERT_TRUE(qobject_cast<HolidaySettingsSection*>(section.get()));
    EXPECT_FALSE(HolidayOverlay::of(*main));
    app.holidays().setMode(QStringLiteral("decor"));
    app.holidays().setPick(QStringLiteral("halloween"));
    HolidayOverlay* overlay = HolidayOverlay::of(*main);
    ASSERT_TRUE(overlay);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->geometry(), main->centralWidget()->geometry());
    // Every tab the model opens tells the one typing object.
    EXPECT_EQ(app.model().tabsAndWindows().openHooks().typing, &app.typing());
    app.holidays().setMode(QStringLiteral("off"));
    EXPECT_FALSE(HolidayOverlay::of(*main));
}

TEST_F(AppTest, ItsStatusBarChipsGoWithTheApplication)
{
    {
        VornhelmApp app(services());
        app.launch();
        settle();
    }
    settle();
    // A status bar made once the application object is gone (its model lives on here) takes no chip
    // from it: the chip's maker reached into that application's services and model.
    StatusBar bar(defaults, model->sessionLibrary(), model->tabsAndWindows(), model->sheetRequests());
    Session session(defaults);
    session.proto = ConnProtocol::telnet;
    session.host = QStringLiteral("sw1.example");
    auto tab = TerminalSession::create(session, quietTabServices(defaults));
    bar.setTab(tab.get());
    for (const auto chip : {StatusBar::Chip::monitoring, StatusBar::Chip::waitClock, StatusBar::Chip::steps})
        EXPECT_FALSE(bar.chipSlot(chip)->isVisibleTo(&bar)) << int(chip);
    bar.setTab(nullptr);
}

} // namespace
