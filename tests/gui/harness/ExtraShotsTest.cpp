/*
 * Tests the extra pictures: the log files, command, web session and page they show, and then the
 * whole run. The run tests seed a demo library, start runExtraShots on a manual clock and advance
 * it by the length of each wait, checking between the steps which sheet, selection or tab is up.
 * The harness reports through standard error and a quit callback, so both are captured and
 * compared at the end.
 */
#include "gui/harness/ExtraShots.h"
#include "core/app/AppModel.h"
#include "core/harness/DemoTranscripts.h"
#include "core/platform/Defaults.h"
#include "core/session/TerminalSession.h"
#include "core/terminal/TerminalScreen.h"
#include "gui/harness/DemoLibrary.h"
#include "gui/harness/HarnessClock.h"
#include "gui/harness/HarnessRun.h"

#include "ManualWaitScheduler.h"
#include "StandardErrorCapture.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Objects given to deleteLater are not destroyed by processEvents outside a running event loop, so
// their events are sent by hand. The second pass handles what those deletions posted.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The harness's own lines (the platform may add its notes to standard error).
QStringList shotLines(const QString& text)
{
    return text.split('\n').filter(QRegularExpression("^\\[shots\\] "));
}

TEST(HarnessExtras, TheLogFolderHoldsFourGrowingLogsDatedAfterTheirNames)
{
    QTemporaryDir dir;
    // Neither data nor logs exists yet, so the function has to create the whole path.
    const QString logs = dir.filePath("data/logs");
    writeExtraShotsLogs(logs);

    QStringList found;
    QDirIterator walk(logs, QDir::Files, QDirIterator::Subdirectories);
    while (walk.hasNext())
        found << QDir(logs).relativeFilePath(walk.next());
    // The iterator promises no order. Sorting compares character codes, which puts the capital C
    // of Commands before core-sw1.
    found.sort();
    EXPECT_EQ(found,
              (QStringList {"Commands/core-sw1_2026-11-05_14-02-10.log", "core-sw1 2026-11-03 09-41.log",
                            "core-sw1 2026-11-04 22-15.log", "core-sw1 2026-11-05 14-02.log"}));

    // Counted in UTF-8 bytes as on disk. The QString's own length would be too small, since the
    // dash in the banner is one unit there but three bytes in the file.
    const qint64 transcript = coreSwitchTranscript().toUtf8().size();
    // Each log is a whole number of copies of the transcript, a different number for each file, so
    // a mix-up of two files shows in the size.
    struct Expected
    {
        const char* name;
        int copies;
        QDateTime modified;
    };
    const Expected expected[] = {
        {"core-sw1 2026-11-05 14-02.log", 3, QDateTime(QDate(2026, 11, 5), QTime(14, 5))},
        {"core-sw1 2026-11-04 22-15.log", 4, QDateTime(QDate(2026, 11, 4), QTime(22, 18))},
        {"core-sw1 2026-11-03 09-41.log", 5, QDateTime(QDate(2026, 11, 3), QTime(9, 44))},
        {"Commands/core-sw1_2026-11-05_14-02-10.log", 6, QDateTime(QDate(2026, 11, 5), QTime(14, 5))},
    };
    for (const Expected& e : expected) {
        const QFileInfo file(QDir(logs).filePath(e.name));
        EXPECT_EQ(file.size(), e.copies * transcript) << e.name;
        // In local time: the wall-clock time three minutes after the name's.
        EXPECT_EQ(file.lastModified(), e.modified) << e.name;
    }
    QFile first(QDir(logs).filePath(expected[3].name));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), coreSwitchTranscript().toUtf8().repeated(6));

    // A second run replaces them as they were.
    writeExtraShotsLogs(logs);
    // Three copies again, not six: the second run overwrites and doesn't append.
    EXPECT_EQ(QFileInfo(QDir(logs).filePath(expected[0].name)).size(), 3 * transcript);
}

TEST(HarnessExtras, TheStepsCommandAndTheWebSessionAreTheShownOnes)
{
    const CommandItem command = extraShotsStepsCommand();
    EXPECT_EQ(command.name, "Enable + config t");
    EXPECT_EQ(command.group, "Cisco");
    EXPECT_TRUE(command.useSteps);
    EXPECT_EQ(command.text, "");
    // Asserted, since the loop below indexes three steps.
    ASSERT_EQ(command.steps.size(), 3);
    const std::pair<const char*, const char*> steps[]
        = {{">", "enable"}, {"Password:", "{password}"}, {"#", "configure terminal"}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(command.steps[i].wait, steps[i].first);
        EXPECT_EQ(command.steps[i].send, steps[i].second);
        EXPECT_EQ(command.steps[i].match, CommandStep::Match::lineEnd);
        EXPECT_TRUE(command.steps[i].pressEnter);
        EXPECT_EQ(command.steps[i].timeoutSeconds, 15);
    }
    // Steps need ids of their own even though they are made together.
    EXPECT_NE(command.steps[0].id, command.steps[1].id);

    const Session web = extraShotsWebSession();
    EXPECT_EQ(web.name, "core-sw1 web");
    EXPECT_EQ(web.folder, "Data Center/Core");
    EXPECT_EQ(web.proto, ConnProtocol::web);
    EXPECT_EQ(web.webAddresses, QStringList {"https://10.10.0.2/"});
    EXPECT_FALSE(web.webInBrowser);

    const QString page = deviceManagerPage();
    // Each of these texts has to be in the page; its separators are non-ASCII characters, hence
    // the conversion from UTF-8.
    for (const char* text : {"core-sw1 \u00B7 Device Manager", "#eef2f6", "#1f4e79", "Dashboard",
                             "Interfaces", "VLANs", "Routing", "System", "Logs",
                             "Model C9300-48P \u00B7 Uptime 41 weeks \u00B7 CPU 7% \u00B7 Memory 38%",
                             "48 ports \u00B7 39 up \u00B7 2 err-disabled \u00B7 PoE 412 W of 715 W"})
        EXPECT_TRUE(page.contains(QString::fromUtf8(text))) << text;
    EXPECT_FALSE(page.contains("src=")) << "nothing for the page to fetch";
}

// The run over the seeded demo library on a manual clock, with a shown main window (the sheets of
// the test model have no view, so each sheet picture is of the main window).
class ExtraShotsRun : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString data = dir.filePath("data");
    QString out = dir.filePath("out");
    Defaults defaults {dir.filePath("settings.json")};
    // Built in SetUp and not here, because the demo data must be on disk and in the settings
    // before the model reads them.
    std::unique_ptr<AppModel> model;
    std::shared_ptr<ManualWaitScheduler> scheduler = std::make_shared<ManualWaitScheduler>();
    std::shared_ptr<HarnessClock> clock = std::make_shared<HarnessClock>(scheduler);
    // Collects the exit statuses, so a test can see both the status and that the run quit once.
    QList<int> quits;
    QWidget main;

    void SetUp() override
    {
        ASSERT_TRUE(seedScreenshotData(defaults, data));
        model = std::make_unique<AppModel>(defaults, data, dir.filePath("former.json"));
        // Made here because these tests call runExtraShots directly, without runScreenshotHarness,
        // which makes the output folder in a normal run.
        QDir().mkpath(out);
        main.resize(1440, 900);
        main.show();
        settle();
    }

    // The callback records the status and returns, so the test program goes on after the run
    // quits. The run holds a reference to the model, which therefore must outlive it.
    HarnessRun makeRun()
    {
        return HarnessRun {
            *model, clock, {"vornhelm", "--screenshots", out, "--extras"}, out, [this](int status) {
                quits << status;
            }};
    }

    // Returns the first tab whose session has this name, or null; callers assert on the result.
    std::shared_ptr<TerminalSession> tabNamed(const QString& name) const
    {
        for (const auto& tab : model->tabsAndWindows().tabs())
            if (tab->session().name == name)
                return tab;
        return nullptr;
    }
};

TEST_F(ExtraShotsRun, SevenPicturesInOrderWithEachSheetShownForItsPicture)
{
    SheetRequests& sheets = model->sheetRequests();
    // Taken before the run, to show later that the command in the sheet never entered the library.
    const qsizetype commands = model->commandLibrary().commands().size();
    HarnessRun run = makeRun();
    StandardErrorCapture captured;
    runExtraShots(run, &main, out).start();

    // No time has passed yet: the run opens, selects and fills the core tab before its first wait.
    auto core = tabNamed("core-sw1");
    ASSERT_TRUE(core);
    EXPECT_EQ(model->tabsAndWindows().selectedTab(model->tabsAndWindows().activeWindowID()), core);
    EXPECT_TRUE(core->status().kind == TerminalSession::Status::Kind::connected);
    QString shown;
    for (int row = 0; row < core->screen().rows(); ++row)
        shown += core->screen().rowText(row) + '\n';
    EXPECT_TRUE(shown.contains("core-sw1#")) << "the transcript is on screen";

    scheduler->advance(1200);
    ASSERT_TRUE(sheets.editingSession());
    EXPECT_EQ(sheets.editingSession()->name, "Core Switch Console");
    // Each sheet takes two waits, 1400 and 700 ms. Advancing by both lands on the moment when the
    // old sheet is gone and the next is up, which is why the checks after it name the next sheet.
    // All advances of this test add up to 14,700 ms.
    scheduler->advance(1400 + 700);
    ASSERT_TRUE(sheets.editingSession());
    EXPECT_EQ(sheets.editingSession()->name, "Office PC");
    scheduler->advance(1400 + 700);
    EXPECT_FALSE(sheets.editingSession());
    ASSERT_TRUE(sheets.editingCommand());
    EXPECT_EQ(sheets.editingCommand()->name, "Enable + config t");
    scheduler->advance(1400 + 700);
    EXPECT_FALSE(sheets.editingCommand());
    EXPECT_EQ(model->commandLibrary().commands().size(), commands) << "the steps command is never stored";
    const auto selection = core->screen().selection();
    ASSERT_TRUE(selection);
    EXPECT_EQ(selection->start, (TerminalPoint {3, 0}));
    EXPECT_EQ(selection->end.line, 13);
    scheduler->advance(800 + 400);
    EXPECT_FALSE(core->screen().hasSelection());

    const QString logs = QDir(data).filePath("logs");
    // By now the run has pointed the log folder setting at the demo logs, before it asks for the
    // sheet that shares them.
    EXPECT_EQ(defaults.string("logFolderPath"), logs);
    EXPECT_EQ(QDir(logs).entryList(QDir::Files).size(), 3);
    EXPECT_EQ(QDir(logs + "/Commands").entryList(QDir::Files).size(), 1);
    ASSERT_TRUE(sheets.shareLogRequest());
    EXPECT_EQ(sheets.shareLogRequest()->sessionName, "core-sw1");
    EXPECT_FALSE(sheets.shareLogRequest()->preselect) << "the demo tab writes no log";
    scheduler->advance(1500 + 700);
    EXPECT_FALSE(sheets.shareLogRequest());
    ASSERT_TRUE(tabNamed("core-sw1 web")) << "opened as a tab";
    for (const Session& session : model->sessionLibrary().sessions())
        EXPECT_NE(session.name, "core-sw1 web") << "never saved";
    // The run may quit only after the last picture's waits, which follow below.
    EXPECT_TRUE(quits.isEmpty());
    scheduler->advance(600 + 2000 + 1200);
    captured.restore();
    EXPECT_EQ(quits, QList<int> {0});

    QStringList lines = shotLines(captured.text());
    // Drops the picture size, such as " 1440x900", from the end of a line, so the comparison holds
    // on displays with another pixel ratio.
    lines.replaceInStrings(QRegularExpression(" \\d+x\\d+$"), "");
    // The last line is a notice and not a saved picture; the run still counts as successful and
    // quits with 0.
    EXPECT_EQ(lines,
              (QStringList {"[shots] saved vornhelm-serial", "[shots] saved vornhelm-rdp",
                            "[shots] saved vornhelm-steps", "[shots] saved vornhelm-copy-select",
                            "[shots] saved vornhelm-share-log", "[shots] saved vornhelm-web-tab",
                            "[shots] window capture unavailable for vornhelm-logging"}))
        << captured.text().toStdString();
    EXPECT_TRUE(QFileInfo::exists(QDir(out).filePath("vornhelm-copy-select.png")));
}

TEST_F(ExtraShotsRun, WithoutTheCoreSwitchItQuitsAtOnceAndSaysNothing)
{
    QList<Session> kept;
    for (const Session& session : model->sessionLibrary().sessions())
        if (session.name != "core-sw1")
            kept << session;
    // Leaves out the one session that the run opens first. It must then quit with status 1 before
    // opening a tab or scheduling a wait.
    model->sessionLibrary().setSessions(kept);
    HarnessRun run = makeRun();
    StandardErrorCapture captured;
    runExtraShots(run, &main, out).start();
    captured.restore();
    EXPECT_EQ(quits, QList<int> {1});
    EXPECT_EQ(shotLines(captured.text()), QStringList());
    EXPECT_EQ(scheduler->pending(), 0u);
    EXPECT_TRUE(model->tabsAndWindows().tabs().isEmpty());
}

} // namespace
