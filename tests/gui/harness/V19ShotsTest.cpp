/*
 * Runs the complete series of v19 pictures against a real application on the demo library. The
 * fixture seeds the data, launches the application with services that it owns, and starts the run
 * by hand on a manual clock, while real events are processed between steps. Tests then compare log
 * lines, pictures, settings, syslog lines and tabs with what the run should leave. An event filter
 * notes what tool windows held as they closed, since they may be gone by the time of the checks.
 * Teardown has to finish waiting work before the application goes.
 */
#include "gui/harness/V19Shots.h"
#include "core/app/AppModel.h"
#include "core/compare/CompareState.h"
#include "core/monitoring/MonitoringModel.h"
#include "core/platform/Defaults.h"
#include "core/runmany/RunOnManyModel.h"
#include "core/servers/ServersModel.h"
#include "core/session/TerminalSession.h"
#include "core/terminal/TerminalScreen.h"
#include "gui/app/VornhelmApp.h"
#include "gui/compare/CompareConfigsWindow.h"
#include "gui/harness/DemoLibrary.h"
#include "gui/harness/HarnessClock.h"
#include "gui/harness/HarnessRun.h"
#include "gui/runmany/RunOnManyWindow.h"
#include "gui/window/ContentView.h"

#include "ManualWaitScheduler.h"
#include "StandardErrorCapture.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

void settle()
{
    // Sends deferred deletions explicitly, since processEvents does not deliver them, and then
    // handles the events they cause.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

const QStringList deviceLines = {
    "*Nov 29 08:41:12: %LINK-3-UPDOWN: Interface GigabitEthernet1/0/3, changed state to down",
    "*Nov 29 08:41:13: %LINEPROTO-5-UPDOWN: Line protocol on Interface GigabitEthernet1/0/3, changed state "
    "to "
    "down",
    "*Nov 29 08:42:07: %PM-4-ERR_DISABLE: bpduguard error detected on Gi1/0/5, putting Gi1/0/5 in "
    "err-disable "
    "state",
    "*Nov 29 08:42:31: %SYS-5-CONFIG_I: Configured from console by netadmin on vty0 (10.10.0.50)",
    "*Nov 29 08:43:02: %ILPOWER-3-CONTROLLER_PORT_ERR: Interface Gi1/0/7: Power Controller reports power "
    "Imax "
    "error detected",
    "*Nov 29 08:44:19: %LINK-3-UPDOWN: Interface GigabitEthernet1/0/3, changed state to up",
};

// When top-level windows hide, on the run's clock: (object name, time); and what the Run on Many
// and Compare Configs windows showed when they closed.
class HideWatch : public QObject
{
public:
    explicit HideWatch(const ManualWaitScheduler& clock)
        : m_clock(clock)
    {
        // A filter on the application object sees the events of all widgets in this thread,
        // including windows that the run creates later.
        qApp->installEventFilter(this);
    }
    // In the order of hiding, with times taken from the manual scheduler, so gaps between windows
    // can be checked exactly.
    QList<std::pair<QString, QDateTime>> hidden;
    QString runCommands;
    QSet<QUuid> runPicked;
    QString compareBeforeName;
    QString compareAfterText;
    bool compareResult = false;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(object);
        // Child widgets get hide events as well; only top-level windows are of interest.
        if (event->type() != QEvent::Hide || !widget || !widget->isWindow())
            return false;
        hidden.append({widget->objectName(), m_clock.now()});
        // Read while the window still exists. If several windows of a kind hide, the last one's
        // values remain.
        if (auto* run = qobject_cast<RunOnManyWindow*>(widget)) {
            runCommands = run->commands();
            runPicked = run->picked();
        }
        if (auto* compare = qobject_cast<CompareConfigsWindow*>(widget)) {
            compareBeforeName = compare->state().before().name;
            compareAfterText = compare->state().after().text;
            compareResult = compare->showsResult();
        }
        // Returning false lets the event through, so watching does not change the run.
        return false;
    }

private:
    const ManualWaitScheduler& m_clock;
};

// The application on the harness's demo library, with its monitoring on demo checks; the run is
// started by hand on a manual clock, its quits recorded.
class V19Shots : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QTemporaryDir out;
    Defaults defaults {dir.filePath("settings.json")};
    std::unique_ptr<ServersModel> servers;
    std::unique_ptr<MonitoringModel> monitoring;
    std::unique_ptr<AppModel> model;
    // Declared after the model and the services it uses, so that it would also be destroyed before
    // them.
    std::unique_ptr<VornhelmApp> app;
    std::shared_ptr<ManualWaitScheduler> scheduler = std::make_shared<ManualWaitScheduler>();
    std::shared_ptr<HarnessClock> clock = std::make_shared<HarnessClock>(scheduler);
    QList<int> quits;
    QPalette original;

    void SetUp() override
    {
        // The palette and the pending comparison belong to the whole process. Both are restored in
        // TearDown, so one test's look or texts do not reach the next.
        original = QApplication::palette();
        CompareState::pendingComparison.reset();
        // Must come before launch, because the model service reads this folder when it is asked
        // for the model.
        ASSERT_TRUE(seedScreenshotData(defaults, dir.filePath("data")));
        VornhelmApp::Services s;
        s.defaults = [this]() -> Defaults& { return defaults; };
        s.model = [this]() -> AppModel& {
            model = std::make_unique<AppModel>(defaults, dir.filePath("data"), dir.filePath("former.json"));
            return *model;
        };
        s.servers = [this]() -> ServersModel& {
            // Made on first request and then kept, so later requests get the same object.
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
                // The syslog address is loopback, and demo checks are switched on in place of the
                // configured devices.
                env.syslogAddress = QHostAddress::LocalHost;
                env.demoProbes = true;
                // Alarms raised during the run show no notification and play no sound.
                env.notify = [](const QString&, const QString&) {};
                env.playSound = [](const QString&) {};
                monitoring = std::make_unique<MonitoringModel>(env);
            }
            return *monitoring;
        };
        s.screenshotMode = [] { return false; };
        app = std::make_unique<VornhelmApp>(s);
        app->launch();
        settle();
    }

    void TearDown() override
    {
        // Cancelling ends outstanding waits while the application and model still exist. After
        // that the application goes, deferred deletions are delivered, and only then is the
        // palette put back.
        clock->cancel();
        app.reset();
        settle();
        QApplication::setPalette(original);
        CompareState::pendingComparison.reset();
    }

    QWidget* mainWindow() const
    {
        // Hidden windows are passed over, so the result is null when no main window is on screen.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* view = qobject_cast<ContentView*>(widget); view && view->isVisible())
                return view;
        return nullptr;
    }

    HarnessRun makeRun(const QStringList& options)
    {
        HarnessRun run {*model, clock,
                        QStringList {"vornhelm", "--screenshots", out.path(), "--v19"} + options, out.path(),
                        [this](int status) { quits << status; }};
        // Plain pointers to objects that the fixture and the application own; the run must end
        // before TearDown.
        run.monitoring = monitoring.get();
        run.runOnMany = &app->runOnMany();
        return run;
    }

    // Runs it to its end on the clock; its "[shots] " lines.
    QStringList runToEnd(HarnessRun& run)
    {
        QWidget* window = mainWindow();
        EXPECT_TRUE(window);
        window->resize(1440, 900);
        StandardErrorCapture captured;
        runV19Shots(run, window, out.path()).start();
        // Gives up after 800 steps of 100 ms, 80 s of the run's time. Reaching that limit leaves
        // quits empty, so callers check it before anything else.
        for (int step = 0; step < 800 && quits.isEmpty(); ++step) {
            scheduler->advance(100);
            // The manual clock does not move real sockets or queued events, so each step also
            // spends up to 5 ms on them.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        captured.restore();
        QStringList lines;
        for (const QString& line : captured.text().split(u'\n'))
            if (line.startsWith("[shots] "))
                lines << line.mid(8);
        return lines;
    }
};

TEST_F(V19Shots, TakesThePicturesInOrderFromTheDemoLibrary)
{
    QWidget* window = mainWindow();
    ASSERT_TRUE(window);
    const QPalette palette = QApplication::palette();
    HideWatch windows(*scheduler);
    HarnessRun run = makeRun({});
    // The later checks make sense only for a finished run, so a status other than a single 0 ends
    // the test and prints the lines.
    const QStringList lines = runToEnd(run);
    ASSERT_EQ(quits, QList<int> {0}) << lines.join('\n').toStdString();

    const QStringList names = {"v19-side-by-side",
                               "v19-side-by-side-swapped",
                               "v19-keywords",
                               "v19-monitoring-devices",
                               "v19-monitoring-alarms",
                               "v19-monitoring-syslog",
                               "v19-compare",
                               "v19-run-on-many",
                               "v19-cheat-sheets",
                               "v19-theme-builder",
                               "v19-import",
                               "v19-demo-switch",
                               "v19-layout-split",
                               "v19-layout-swapped",
                               "v19-layout-combined-left",
                               "v19-layout-pair-right"};
    QStringList expected;
    for (const QString& name : names) {
        const QImage picture(out.filePath(name + ".png"));
        EXPECT_FALSE(picture.isNull()) << name.toStdString();
        // The size is read from the saved file, so the line must agree with the picture, whatever
        // the window's size. Order counts as well, because the lists are compared whole.
        expected << QStringLiteral("saved %1 %2x%3").arg(name).arg(picture.width()).arg(picture.height());
    }
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(QImage(out.filePath("v19-keywords.png")).size(), QSize(1440, 900));
    EXPECT_NE(QImage(out.filePath("v19-compare.png")).size(), QSize(1440, 900)) << "the tool window alone";

    // The receiver got exactly the six device lines from the core switch, then the CPU line.
    QList<std::pair<QString, QString>> received;
    // The model lists the newest line first; prepending turns that into the order of arrival.
    for (const SyslogLine& line : monitoring->syslog())
        received.prepend(std::pair(line.raw, line.from));
    QList<std::pair<QString, QString>> sent;
    // The asterisk at the start of each device line is dropped and a syslog priority put before
    // it: 187 is facility 23 times 8 plus severity 3. The last line's 188 has severity 4.
    for (const QString& line : deviceLines)
        sent.append(std::pair<QString, QString>("<187>" + line.mid(1), "10.10.0.2"));
    sent.append(std::pair<QString, QString>(
        "<188>%SYS-4-THRESHOLD: CPU utilization 82% for the last 5 seconds", "10.10.0.3"));
    EXPECT_EQ(received, sent);

    // Monitoring as the pictures show it: every check fails at once, every 5 s, on the five devices;
    // two of them are down in the demo.
    const MonitorConfig& config = monitoring->config();
    EXPECT_EQ(config.failAfter, 1);
    EXPECT_EQ(config.interval, 5);
    // The configuration holds only ids. Names make the comparison readable, and an id that matches
    // no session would show up as an empty name.
    QHash<QUuid, QString> namesByID;
    for (const Session& session : model->sessionLibrary().sessions())
        namesByID.insert(session.id, session.name);
    QStringList watched;
    for (const QUuid& id : config.watched)
        watched << namesByID.value(id);
    EXPECT_EQ(watched, (QStringList {"core-sw1", "core-sw2", "edge-rtr1", "db-01", "Branch firewall"}));
    EXPECT_GE(monitoring->openAlarmCount(), 1);

    // The windows read what the run left for them, and leave it.
    ASSERT_TRUE(CompareState::pendingComparison);
    // Splitting counts the pieces between line breaks, so a closing line break would add one empty
    // piece to the number.
    EXPECT_EQ(CompareState::pendingComparison->first.split('\n').size(), 23);
    EXPECT_EQ(CompareState::pendingComparison->second.split('\n').size(), 26);
    EXPECT_EQ(app->runOnMany().pendingRunCommands(),
              "terminal length 0\nshow version\nshow interfaces status\nshow running-config");
    EXPECT_TRUE(app->runOnMany().preselect().isEmpty()) << "the Run on Many window took it";
    // Compares what the window showed when it hid with the text still held by the model.
    EXPECT_EQ(windows.runCommands, *app->runOnMany().pendingRunCommands());
    QStringList picked;
    // The picked ids are a set without an order, so names are gathered in library order to get a
    // stable list.
    for (const Session& session : model->sessionLibrary().sessions())
        if (windows.runPicked.contains(session.id))
            picked << session.name;
    EXPECT_EQ(picked, (QStringList {"core-sw1", "core-sw2", "edge-rtr1"}));
    EXPECT_EQ(windows.compareBeforeName, "core-sw1 — before.txt");
    EXPECT_EQ(windows.compareAfterText, CompareState::pendingComparison->second);
    EXPECT_TRUE(windows.compareResult);

    // Dark look, the palette as it was; the layout of the last picture.
    EXPECT_EQ(defaults.string("appearance"), "dark");
    EXPECT_EQ(QApplication::palette(), palette);
    EXPECT_FALSE(defaults.boolean("autoLogAll"));
    // Asks for a stored value, so a setting that was never written does not pass as false.
    EXPECT_TRUE(defaults.contains("autoLogAll"));
    EXPECT_EQ(defaults.string("panelLayout"), "pairRight");
    EXPECT_EQ(defaults.string("commandPanelMode"), "docked");
    EXPECT_FALSE(defaults.boolean("pairSwapped"));
    for (const Session& session : model->sessionLibrary().sessions())
        EXPECT_NE(session.themeName, "Classic Light") << session.name.toStdString();

    // The core tab is selected again after the demo switch, which answered its three commands.
    const auto tabs = model->tabsAndWindows().tabs();
    ASSERT_EQ(tabs.size(), 2);
    EXPECT_EQ(tabs[0]->session().name, "core-sw1");
    // The core switch tab has no transport: its screen is shown without a connection. The demo
    // switch tab, in contrast, must contain a command that was typed.
    EXPECT_EQ(tabs[0]->transport(), nullptr);
    EXPECT_EQ(tabs[1]->session().host, "demo");
    EXPECT_TRUE(tabs[1]->screen().primaryString().contains("show vlan brief"));
    EXPECT_EQ(model->tabsAndWindows().selectedTab(model->tabsAndWindows().activeWindowID()), tabs[0]);
}

// Starts the run but never advances the clock before the main checks, so they see just the work
// done ahead of the first wait.
TEST_F(V19Shots, LightLookPutsEverySessionButRemoteDesktopsOnClassicLightInOneWrite)
{
    // Attached before the start, so that it counts each change of the library. One change for all
    // sessions means that they were set together, not one at a time.
    QSignalSpy changes(&model->sessionLibrary(), &SessionLibrary::sessionsChanged);
    const QList<Session> before = model->sessionLibrary().sessions();
    HarnessRun run = makeRun({"--light"});
    StandardErrorCapture captured;
    runV19Shots(run, mainWindow(), out.path()).start();
    // The set-up is done before the first wait.
    EXPECT_EQ(defaults.string("appearance"), "light");
    // Lightness runs from 0 to 255, so above 128 is the brighter half.
    EXPECT_GT(QApplication::palette().color(QPalette::Window).lightness(), 128);
    EXPECT_EQ(changes.count(), 1);
    const QList<Session> after = model->sessionLibrary().sessions();
    ASSERT_EQ(after.size(), before.size());
    int rdp = 0;
    for (qsizetype i = 0; i < after.size(); ++i) {
        if (after[i].proto == ConnProtocol::rdp) {
            ++rdp;
            EXPECT_EQ(after[i].themeName, before[i].themeName);
        } else {
            EXPECT_EQ(after[i].themeName, "Classic Light") << after[i].name.toStdString();
        }
    }
    // Makes sure that the exception was exercised: without a remote desktop in the library the
    // loop would pass and prove nothing about it.
    EXPECT_EQ(rdp, 1);
    // The sessions file says the same.
    model->stores().waitForWrites();
    AppModel reread(defaults, dir.filePath("data"), dir.filePath("former.json"));
    for (const Session& session : reread.sessionLibrary().sessions())
        EXPECT_EQ(session.themeName == "Classic Light", session.proto != ConnProtocol::rdp)
            << session.name.toStdString();

    // Ends the waits at once and lets the run go through to its normal end, which must be status 0
    // without another change to the sessions.
    clock->cancel();
    settle();
    captured.restore();
    EXPECT_EQ(quits, QList<int> {0});
    EXPECT_EQ(changes.count(), 1) << "nothing else rewrote the sessions";
}

TEST_F(V19Shots, MissingPiecesAreLoggedAndTheRunGoesOn)
{
    // No demo switch, and a menu without Theme Builder.
    QList<Session> sessions = model->sessionLibrary().sessions();
    sessions.removeIf([](const Session& session) { return session.host.toLower() == "demo"; });
    // Replaces the library before the run starts, so the run has to look the demo switch up in the
    // changed list.
    model->sessionLibrary().setSessions(sessions);
    auto* view = qobject_cast<ContentView*>(mainWindow());
    ASSERT_TRUE(view);
    for (QAction* action : view->menuBar()->findChildren<QAction*>())
        if (action->objectName() == "themeBuilderItem") {
            // Menus bring their items up to date by name when they open: this one is no longer theirs.
            action->setObjectName(QString());
            action->setText("Colors…");
        }

    QList<QDateTime> importShown;
    // The signal comes for opening and closing alike, and only openings are noted. The sheet
    // requests serve as context object, so the connection ends with them.
    QObject::connect(&model->sheetRequests(), &SheetRequests::showImportChanged, &model->sheetRequests(),
                     [&] {
                         if (model->sheetRequests().showImport())
                             importShown << scheduler->now();
                     });
    HideWatch hides(*scheduler);
    HarnessRun run = makeRun({});
    const QStringList lines = runToEnd(run);
    ASSERT_EQ(quits, QList<int> {0}) << lines.join('\n').toStdString();

    // A search with a regular expression has to match the entire line, hence the trailing pattern
    // for the size.
    const qsizetype cheat = lines.indexOf(QRegularExpression("saved v19-cheat-sheets .*"));
    ASSERT_GE(cheat, 0) << lines.join('\n').toStdString();
    // The third entry is taken from the log itself, because the picture's size is not fixed. Its
    // beginning is checked separately below.
    EXPECT_EQ(lines.mid(cheat + 1, 3),
              (QStringList {"menu not found: Theme Builder…", "window not found: Theme Builder",
                            lines.value(cheat + 3)}));
    EXPECT_TRUE(lines.value(cheat + 3).startsWith("saved v19-import ")) << lines.join('\n').toStdString();
    // The missing session costs one line in place of the picture, and the layouts follow directly.
    EXPECT_EQ(lines.value(cheat + 4), "no Demo switch session");
    EXPECT_TRUE(lines.value(cheat + 5).startsWith("saved v19-layout-split "));
    EXPECT_FALSE(QFile::exists(out.filePath("v19-theme-builder.png")));
    EXPECT_FALSE(QFile::exists(out.filePath("v19-demo-switch.png")));

    // The cheat sheets close, 0.5 s later the missing item is chosen, and 2.3 s after that the
    // import sheet is asked for.
    QDateTime cheatClosed;
    for (const auto& [name, at] : hides.hidden)
        if (name == "cheat-sheets" && !cheatClosed.isValid())
            cheatClosed = at;
    ASSERT_TRUE(cheatClosed.isValid());
    ASSERT_EQ(importShown.size(), 1);
    // The missing tool window uses up the same 2300 ms as a found one, so the import sheet opens
    // 2800 ms after the cheat sheets close.
    EXPECT_EQ(cheatClosed.msecsTo(importShown[0]), 500 + 2300);
    // The core tab only.
    EXPECT_EQ(model->tabsAndWindows().tabs().size(), 1);
}

TEST_F(V19Shots, WithoutTheCoreSwitchNothingIsShown)
{
    QList<Session> sessions = model->sessionLibrary().sessions();
    sessions.removeIf([](const Session& session) { return session.name == "core-sw1"; });
    model->sessionLibrary().setSessions(sessions);
    HarnessRun run = makeRun({});
    StandardErrorCapture captured;
    // The quit comes during start, before any wait: the scheduler is never advanced here and
    // nothing is left pending.
    runV19Shots(run, mainWindow(), out.path()).start();
    captured.restore();
    EXPECT_EQ(quits, QList<int> {1});
    EXPECT_FALSE(captured.text().contains("[shots]")) << "nothing is logged";
    EXPECT_EQ(scheduler->pending(), 0u);
    EXPECT_TRUE(QDir(out.path()).isEmpty());
    // This value is also what the seeding stored, so it shows that the early quit leaves the dark
    // look in place.
    EXPECT_EQ(defaults.string("appearance"), "dark") << "the settings come first";
}

} // namespace
