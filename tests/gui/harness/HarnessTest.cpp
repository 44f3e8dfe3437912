/*
 * Exercises the screenshot harness from seeding its demo data through log lines, window captures
 * and menu lookup to the choice of a run from the command line. The dispatch tests share a fixture
 * that holds a model, a manual scheduler and a list of quit statuses; their waits end only when a
 * test advances the scheduler or cancels the clock. The remaining tests use real widgets,
 * temporary folders and a redirected standard error. A window has to be shown and its events
 * settled before the harness can find or capture it, and one capture test starts this executable
 * again to get another display scale.
 */
#include "core/app/AppModel.h"
#include "core/harness/ScreenshotMode.h"
#include "core/platform/Defaults.h"
#include "gui/harness/DemoLibrary.h"
#include "gui/harness/HarnessCapture.h"
#include "gui/harness/HarnessClock.h"
#include "gui/harness/HarnessRun.h"
#include "gui/harness/ScreenshotHarness.h"

#include "ManualWaitScheduler.h"
#include "StandardErrorCapture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// processEvents leaves deferred deletions waiting, so they are sent by hand. The second pass
// handles whatever the first pass or the deletions posted.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Seeds twice over a prepared folder, then opens a real AppModel on the result, so both the files
// and what the model reads from them are checked.
TEST(HarnessSeed, LeavesTheDemoLibraryAndTheSettingsForTheModel)
{
    QTemporaryDir dir;
    const QString data = dir.filePath("data");
    // A link planted where the data folder goes: removed, and what it points at left alone.
    QDir().mkpath(dir.filePath("victim"));
    // This file stands for data behind the link. A removal that followed the link instead of
    // deleting it would take the file along.
    QFile victim(dir.filePath("victim/keep.txt"));
    ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
    victim.write("mine");
    victim.close();
    ASSERT_TRUE(QFile::link(dir.filePath("victim"), data));

    // Settings from before the seeding. monitorConfig must be gone afterwards, so seeding has to
    // clear old keys as well as write its own.
    Defaults defaults(dir.filePath("harness.json"));
    defaults.set("monitorConfig", QStringLiteral("{}"));
    defaults.set("demoSetSeeded", true);
    ASSERT_TRUE(seedScreenshotData(defaults, data));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("victim/keep.txt")));
    EXPECT_FALSE(QFileInfo(data).isSymLink());
    // In the mask each hex digit is one class: owner, user, group, others. Only the owner and user
    // bits are expected, so a single group or other permission fails the check; as a Unix mode
    // this is 0700.
    EXPECT_EQ(QFile::permissions(data) & 0x7777,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser
                  | QFileDevice::WriteUser | QFileDevice::ExeUser);
    // The list is compared whole and includes hidden files, so a stray temporary or lock file in
    // the folder would fail here too.
    EXPECT_EQ(
        QDir(data).entryList(QDir::Files | QDir::Hidden),
        (QStringList {"command-groups.json", "commands.json", "session-folders.json", "sessions.json"}));

    // A second start over a folder with leftovers begins from the same four stores.
    QFile(QDir(data).filePath("wait-history.json")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(seedScreenshotData(defaults, data));
    // With wait-history.json left in place the count would be five.
    EXPECT_EQ(QDir(data).entryList(QDir::Files | QDir::Hidden).size(), 4);

    EXPECT_FALSE(defaults.contains("monitorConfig"));
    EXPECT_EQ(defaults.string("appearance"), "dark");
    EXPECT_EQ(defaults.string("panelLayout"), "combinedLeft");
    EXPECT_EQ(defaults.string("panelSideTab"), "sessions");
    EXPECT_EQ(defaults.string("commandPanelMode"), "docked");
    EXPECT_EQ(defaults.string("composeMode"), "collapsible");
    // Lists are stored as one string with a line break between paths. A parent such as Cisco has
    // its own entry beside its children.
    EXPECT_EQ(defaults.string("expandedCommandGroups"), "Cisco\nCisco/Switching\nCisco/Routing");
    EXPECT_EQ(defaults.string("expandedSessionFolders"),
              "Data Center\nData Center/Core\nData Center/Servers\nField\nField/Console");
    EXPECT_TRUE(defaults.boolean("themeNamesMigrated1"));
    EXPECT_TRUE(defaults.boolean("migratedFromPelzix"));
    EXPECT_EQ(defaults.object("composeHeight"), QVariant(210.0));
    EXPECT_EQ(defaults.object("transferQueueHeight"), QVariant(150.0));
    EXPECT_EQ(defaults.string("composeDraft"), "");

    // The model gets the same settings and folder that were just seeded, so the checks below cover
    // reading the stores back as well as writing them.
    AppModel model(defaults, data, dir.filePath("former.json"));
    const QList<Session>& sessions = model.sessionLibrary().sessions();
    QStringList names;
    for (const Session& session : sessions)
        names << session.name;
    EXPECT_EQ(names,
              (QStringList {"Demo switch", "core-sw1", "core-sw2", "edge-rtr1", "web-01", "db-01",
                            "web-01 files", "Core Switch Console", "Branch firewall", "Office PC"}));
    // mid(1) leaves out Demo switch, the first session. Of the rest only web-01 may have a theme
    // other than Traditional, and the next check pins which one.
    for (const Session& session : sessions.mid(1))
        EXPECT_TRUE(session.themeName == "Traditional" || session.name == "web-01")
            << session.name.toStdString();
    EXPECT_EQ(sessions[4].themeName, "Midnight Blue");
    // Indexes follow the name list above: 4 is web-01 and 6 its files session, which share a host,
    // while 5 is db-01 on another.
    EXPECT_EQ(sessions[4].host, sessions[6].host);
    EXPECT_NE(sessions[4].host, sessions[5].host);
    EXPECT_TRUE(sessions[4].host.endsWith(".example.net"));
    // Index 3 is edge-rtr1, 7 is Core Switch Console and 9 is Office PC. Reordering the demo
    // sessions means changing these numbers too.
    EXPECT_EQ(sessions[3].algorithms.mode, AlgorithmMode::allSupported);
    EXPECT_EQ(sessions[7].proto, ConnProtocol::serial);
    EXPECT_EQ(sessions[7].serial.device, "/dev/ttyUSB0");
    EXPECT_EQ(sessions[9].proto, ConnProtocol::rdp);
    EXPECT_EQ(sessions[9].port, 3389);

    // The fourteen in stored order, then the model's own demo commands for the demo switch.
    const QList<CommandItem> seeded = demoCommands();
    const QList<CommandItem>& commands = model.commandLibrary().commands();
    // Fatal on failure because the loop indexes up to 13. More than fourteen is fine, since the
    // model appends its own commands.
    ASSERT_GE(commands.size(), 14);
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(commands[i].text, seeded[i].text);
        EXPECT_EQ(commands[i].group, seeded[i].group);
        EXPECT_EQ(commands[i].inButtonBar, seeded[i].inButtonBar);
    }
    // Two details that must survive storage: a command without a name stays without one, and a
    // command's closing line break is kept.
    EXPECT_EQ(commands[5].name, "");
    EXPECT_EQ(commands[10].text, "copy running-config startup-config\n");
    EXPECT_TRUE(std::any_of(commands.begin(), commands.end(),
                            [](const CommandItem& c) { return c.group == "Demo switch"; }));
    // Demo switch is a group of existing commands yet not among the saved paths, and neither is
    // the bare parent Cisco.
    EXPECT_EQ(model.commandLibrary().savedGroupPaths(),
              (QStringList {"Cisco/Switching", "Cisco/Routing", "Linux"}));
}

// The expected names follow the harnessBuild constant, so the test holds in either kind of build.
// The last check does not depend on the build: it shows that the product name becomes the folder
// holding settings.json.
TEST(HarnessSeed, ABuildKeepsItsSettingsAndKeyringApart)
{
    // This build is an ordinary one: the user's settings and keyring service.
    EXPECT_EQ(settingsProduct(), harnessBuild ? "Vornhelm Screenshots" : "Vornhelm");
    EXPECT_EQ(keyringService(), harnessBuild ? "com.brakwel.Vornhelm.screenshots" : "com.brakwel.Vornhelm");
    EXPECT_TRUE(
        Defaults::standardFilePath("Vornhelm Screenshots").endsWith("/Vornhelm Screenshots/settings.json"));
}

TEST(HarnessLog, WritesOneLineToStandardError)
{
    StandardErrorCapture captured;
    shotLog(QStringLiteral("saved Straße 1440x900"));
    shotLog(QString());
    // Restored before the checks, so later output reaches the real standard error. The captured
    // bytes stay readable because the file lives as long as the object.
    captured.restore();
    // The sharp s is written as its two UTF-8 bytes. The literal is split after \x9f because the
    // following e would otherwise be read as another hex digit. A null string still gives a full
    // line: prefix, space and line break.
    EXPECT_EQ(captured.bytes(),
              QByteArray("[shots] saved Stra\xc3\x9f"
                         "e 1440x900\n[shots] \n"));
}

TEST(HarnessCapture, SavesAShownWindowOnlyAndSaysSo)
{
    QTemporaryDir out;
    QWidget window;
    window.resize(1440, 900);
    {
        // The block ends this capture before the next begins, so the later text check sees only
        // lines from the shown window.
        StandardErrorCapture captured;
        saveWindowScreenshot(&window, "hidden", out.path());
        captured.restore();
        EXPECT_EQ(captured.text(), "[shots] window capture unavailable for hidden\n");
        EXPECT_FALSE(QFileInfo::exists(out.filePath("hidden.png")));
    }
    window.show();
    settle();
    // Pictures are measured in device pixels: at a ratio of 2, a 1440x900 window is saved as
    // 2880x1800.
    const qreal ratio = window.devicePixelRatioF();
    StandardErrorCapture captured;
    saveWindowScreenshot(&window, "shown", out.path());
    // A name with a folder whose subfolder is missing: the line, no file.
    saveWindowScreenshot(&window, "missing/shown", out.path());
    captured.restore();
    const QSize pixels = QSize(1440, 900) * ratio;
    EXPECT_EQ(QImage(out.filePath("shown.png")).size(), pixels);
    // Both markers occur twice in the pattern. arg replaces every occurrence of the
    // lowest-numbered marker, so one width and one height fill both lines.
    EXPECT_EQ(captured.text(),
              QStringLiteral("[shots] saved shown %1x%2\n[shots] saved missing/shown %1x%2\n")
                  .arg(pixels.width())
                  .arg(pixels.height()));
    EXPECT_FALSE(QFileInfo::exists(out.filePath("missing")));
}

// Run by the next test in a process of its own, at twice the screen's scale.
TEST(HarnessCapture, ScaledChild)
{
    // The variable both carries the folder and works as a switch: in an ordinary run it is unset
    // and the test is skipped.
    const QString out = qEnvironmentVariable("VORNHELM_CAPTURE_OUT");
    if (out.isEmpty())
        GTEST_SKIP() << "run by SavesAtTheScreensPixelDensity";
    QWidget window;
    window.resize(1440, 900);
    window.show();
    settle();
    saveWindowScreenshot(&window, "scaled", out);
}

// Qt reads QT_SCALE_FACTOR while the application object starts, so this process can no longer
// change its own scale and a child is needed.
TEST(HarnessCapture, SavesAtTheScreensPixelDensity)
{
    QTemporaryDir out;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_SCALE_FACTOR", "2");
    environment.insert("VORNHELM_CAPTURE_OUT", out.path());
    child.setProcessEnvironment(environment);
    // Starts this same executable with a filter that lets only ScaledChild run. Renaming that test
    // means changing the filter.
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=HarnessCapture.ScaledChild"});
    ASSERT_TRUE(child.waitForFinished(60000));
    // A skipped test also exits with 0, so the log line and the picture below are what prove that
    // the child captured anything.
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
    EXPECT_TRUE(child.readAllStandardError().contains("[shots] saved scaled 2880x1800\n"));
    EXPECT_EQ(QImage(out.filePath("scaled.png")).size(), QSize(2880, 1800));
}

TEST(HarnessLookup, FindsMenuItemsDepthFirstAndVisibleWindowsInOrder)
{
    QMenuBar bar;
    QMenu* file = bar.addMenu("&File");
    QMenu* export_ = file->addMenu("Export");
    QMenu* formats = export_->addMenu("Formats");
    QAction* csv = formats->addAction("CSV");
    QMenu* edit = bar.addMenu("Edit");
    // The same title is used at two depths: this one inside the submenu More, the other directly
    // in Edit but after it. A breadth-first search would return the second.
    QAction* nested = edit->addMenu("More")->addAction("Twin");
    QAction* later = edit->addAction("Twin");
    QAction* untitled = bar.addMenu("View")->addAction(QString());
    // A separator is an action with empty text too. It sits in File, ahead of View, so a search
    // for the empty title that counted separators would stop here.
    file->addSeparator();

    EXPECT_EQ(findMenuItem(&bar, "CSV"), csv) << "three levels deep";
    // The menu was added as "&File", so the shortcut marker is left out of the comparison. A
    // menu's own title can be found as well as the items inside it.
    EXPECT_EQ(findMenuItem(&bar, "File"), file->menuAction()) << "the title as shown";
    EXPECT_EQ(findMenuItem(&bar, "Twin"), nested) << "an earlier submenu before a later item";
    EXPECT_NE(nested, later);
    EXPECT_EQ(findMenuItem(&bar, ""), untitled) << "the empty title, separators aside";
    // The comparison is case-sensitive. The next check starts the search at a menu instead of the
    // menu bar.
    EXPECT_EQ(findMenuItem(&bar, "csv"), nullptr);
    EXPECT_EQ(findMenuItem(export_, "CSV"), csv);

    QWidget hidden;
    hidden.setWindowTitle("Monitoring & Alarms");
    hidden.show();
    settle();
    // This window has been shown once and still exists with the same title, so title alone is not
    // enough: the lookup must also test visibility.
    hidden.hide();
    QWidget shown;
    shown.setWindowTitle("Monitoring & Alarms");
    shown.show();
    QWidget untitledWindow;
    untitledWindow.show();
    settle();
    EXPECT_EQ(findVisibleWindow("Monitoring & Alarms"), &shown);
    EXPECT_EQ(findVisibleWindow(""), &untitledWindow);
    EXPECT_EQ(findVisibleWindow("Nothing"), nullptr);
}

// A run of the dispatch on a manual clock: the model of a temporary library, its quits recorded.
class HarnessDispatch : public ::testing::Test
{
protected:
    // The order of the members matters: defaults takes its path from dir, and clock is built on
    // scheduler, so each has to be declared after what it uses.
    QTemporaryDir dir;
    Defaults defaults {dir.filePath("settings.json")};
    std::unique_ptr<AppModel> model;
    std::shared_ptr<ManualWaitScheduler> scheduler = std::make_shared<ManualWaitScheduler>();
    std::shared_ptr<HarnessClock> clock = std::make_shared<HarnessClock>(scheduler);
    // Statuses passed to the run's quit function land here instead of ending the test process, so
    // a test can check both the status and the number of quits.
    QList<int> quits;

    void SetUp() override
    {
        // The folder is created but not seeded, so lookups for core-sw1 find nothing and the runs
        // end early.
        QDir().mkpath(dir.filePath("data"));
        model = std::make_unique<AppModel>(defaults, dir.filePath("data"), dir.filePath("former.json"));
    }

    HarnessRun makeRun(const QStringList& options, const QString& folder)
    {
        // The callback holds this fixture by pointer, so the run must not outlive the test. The
        // folder is passed twice, as an argument and as a field.
        return HarnessRun {*model, clock, QStringList {"vornhelm", "--screenshots", folder} + options, folder,
                           [this](int status) { quits << status; }};
    }
};

// Each case is a separate run over the same window. Every run must make its folder at once, wait
// 1500 ms, prepare the window and then quit with 1.
TEST_F(HarnessDispatch, TheFirstRunOptionInItsOrderChoosesTheRun)
{
    QWidget main;
    main.resize(1000, 700);
    main.show();
    settle();
    struct Case
    {
        QStringList options;
        // The run's first line; none when it quits without a word (a run that finds no demo tab).
        const char* line;
    };
    // The first two cases hold the same options in opposite order and end in the same line. The
    // harness's own order decides, not the command line's: harnessRunOptions lists --new-features
    // before --tour.
    const Case cases[] = {
        // An empty library: the new-feature shots have no core switch to show.
        {{"--tour", "--new-features"}, "no session named core-sw1"},
        {{"--new-features", "--tour"}, "no session named core-sw1"},
        {{"--v19", "--extras"}, nullptr},
        {{"--holiday-clip", "--video"}, nullptr},
        {{"--scenes", "no-such-scene"}, "unknown scene: no-such-scene"},
    };
    for (const Case& c : cases) {
        quits.clear();
        // Gives each case its own folder: --tour and --new-features become "out-tournewfeatures".
        // Only the joined options lose their hyphens, not the prefix.
        const QString folder = dir.filePath("out-" + c.options.join("").remove('-'));
        StandardErrorCapture captured;
        runScreenshotHarness(makeRun(c.options, folder)).start();
        EXPECT_TRUE(QFileInfo(folder).isDir()) << "made before the wait";
        EXPECT_TRUE(quits.isEmpty()) << "nothing before 1.5 s";
        // Stopping 1 ms short and then adding that last one pins the wait to exactly 1500 ms.
        scheduler->advance(1499);
        EXPECT_TRUE(quits.isEmpty());
        scheduler->advance(1);
        captured.restore();
        EXPECT_EQ(quits, QList<int> {1}) << c.line;
        if (c.line)
            EXPECT_TRUE(captured.text().startsWith(QStringLiteral("[shots] ") + c.line))
                << captured.text().toStdString();
        else
            EXPECT_FALSE(captured.text().contains("[shots]")) << captured.text().toStdString();
        // The run moves and resizes the window even though it quits right after. Line by line the
        // cases reuse it, so the old geometry is put back below; otherwise the next case would
        // pass without any move.
        EXPECT_EQ(main.frameGeometry().topLeft(), QPoint(80, 80));
        EXPECT_EQ(main.size(), QSize(1440, 900));
        main.setGeometry(0, 0, 1000, 700);
    }
    EXPECT_FALSE(defaults.contains(QStringLiteral("waitClockOn"))) << "quit before any setting";
}

TEST_F(HarnessDispatch, WithoutAWideWindowTheApplicationQuits)
{
    // At 600 pixels this window is too narrow to be taken as the main one, while the 1000-pixel
    // window of the other tests is accepted. Its size must stay untouched.
    QWidget tool;
    tool.resize(600, 400);
    tool.show();
    settle();
    StandardErrorCapture captured;
    runScreenshotHarness(makeRun({"--tour"}, dir.filePath("out"))).start();
    scheduler->advance(1500);
    captured.restore();
    EXPECT_EQ(quits, QList<int> {1});
    EXPECT_EQ(captured.text(), "") << "nothing is logged";
    EXPECT_EQ(tool.size(), QSize(600, 400));
}

TEST_F(HarnessDispatch, ACancelledWaitCountsAsFinished)
{
    QWidget main;
    main.resize(1000, 700);
    main.show();
    settle();
    StandardErrorCapture captured;
    runScreenshotHarness(makeRun({"--tour"}, dir.filePath("out"))).start();
    EXPECT_EQ(scheduler->pending(), 1u);
    // Cancelling completes the pending wait rather than dropping the run: the quit arrives during
    // this call, without the scheduler being advanced.
    clock->cancel();
    captured.restore();
    EXPECT_EQ(quits, QList<int> {1});
    EXPECT_EQ(scheduler->pending(), 0u);
    // The tour went on at once, and ended there: this library has no "core-sw1".
    EXPECT_FALSE(captured.text().contains("[shots]")) << captured.text().toStdString();
}

TEST_F(HarnessDispatch, NoFolderNoRun)
{
    HarnessRun run = makeRun({"--tour"}, QString());
    // Only the field is cleared; --screenshots and --tour are still among the arguments. Without a
    // folder the run neither waits nor quits, so the application would carry on as usual.
    run.folder.reset();
    runScreenshotHarness(std::move(run)).start();
    EXPECT_EQ(scheduler->pending(), 0u);
    EXPECT_TRUE(quits.isEmpty());
}

TEST(HarnessScenes, NamesFollowTheOptionAndSelectScenes)
{
    EXPECT_EQ(sceneNamesFromArguments({"vornhelm", "--scenes"}), QStringList());
    // An argument that begins with dashes is the next option, not a list of scenes.
    EXPECT_EQ(sceneNamesFromArguments({"vornhelm", "--scenes", "--light"}), QStringList());
    // Names are split at commas, trimmed, and dropped when empty: " six-tabs" loses its space and
    // the double comma adds nothing.
    EXPECT_EQ(sceneNamesFromArguments({"vornhelm", "--scenes", "welcome, six-tabs,,menu-window"}),
              (QStringList {"welcome", "six-tabs", "menu-window"}));
    QStringList names = ScreenshotHarness::sceneNames();
    EXPECT_EQ(names.value(0), "welcome");
    EXPECT_TRUE(names.contains("demo-switch"));
    EXPECT_TRUE(names.contains("status-bar"));
    // removeDuplicates returns how many entries it removed, so 0 means that each scene name is
    // unique.
    EXPECT_EQ(names.removeDuplicates(), 0);
    // The order is part of the contract, since it decides which run wins when several options are
    // given.
    EXPECT_EQ(harnessRunOptions(),
              (QStringList {"--new-features", "--tour", "--video", "--holiday-clip", "--extras", "--v19",
                            "--scenes"}));
}

} // namespace
