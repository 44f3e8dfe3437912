/*
 * Tests the staged content behind the harness pictures, from the raw transcripts up to a self-test
 * on a real shell. Most tests build a DemoModel, open a tab by session name with openDemoTab, call
 * the staging functions on it and read the result back from the tab's screen, status or file
 * browser. Animated content is driven by plain frame numbers or times passed as arguments, so the
 * tests need no clock for it and can name the exact frame of a change. The self-test is the
 * exception: it runs in real time while standard error is redirected into a file.
 */
#include "gui/harness/DemoTabs.h"
#include "core/app/AppModel.h"
#include "core/compose/ComposeState.h"
#include "core/files/browser/FileBrowserModel.h"
#include "core/files/browser/Transfer.h"
#include "core/harness/DemoTranscripts.h"
#include "core/session/AnsiEscapes.h"
#include "core/session/TabLogs.h"
#include "core/session/TerminalSession.h"
#include "core/terminal/TerminalScreen.h"
#include "gui/harness/DemoFileBrowser.h"
#include "gui/harness/DemoLibrary.h"
#include "gui/harness/HarnessClock.h"
#include "gui/harness/HarnessRun.h"
#include "gui/harness/StepsSelfTest.h"

#include "ManualWaitScheduler.h"
#include "TestAppModel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

// An application model on the harness's demo library, whose tabs are made as the application makes
// them (file tabs with their browser), with nothing to connect to.
struct DemoModel
{
    // The order of the members matters: the settings file lies in dir, the model is built from
    // both, and the sessions are read through defaults. Destruction runs the other way round, so
    // the folder outlives what was built on it.
    QTemporaryDir dir;
    Defaults defaults {dir.filePath("settings.json")};
    std::unique_ptr<AppModel> model = startQuietAppModel(defaults, dir);
    QHash<QString, Session> sessions = demoSessionsByName(demoSessions(defaults));

    DemoModel()
    {
        // The hooks must be in place before a tab is opened. The file browser test casts a tab's
        // browser to FileBrowserModel, which holds because this maker supplies it.
        TabsAndWindows::OpenHooks hooks;
        hooks.makeFileBrowser = FileBrowserModel::maker({});
        model->tabsAndWindows().setOpenHooks(hooks);
    }
};

// Strips the escapes before splitting, so an index into a line is a visible column and colour
// codes don't count. A transcript has no line end after its prompt, so the last element is the
// prompt itself and not an empty string.
QStringList lines(const QString& transcript)
{
    return stripANSIEscapes(transcript).split(QStringLiteral("\r\n"));
}

// The columns where each of these lines has a field that begins after a blank.
void expectColumns(const QStringList& rows, std::initializer_list<qsizetype> columns, const char* table)
{
    // An ASSERT in a helper ends the helper and not the calling test. It still keeps the index
    // below within the row, so a short row is reported instead of read past its end.
    for (const QString& row : rows) {
        for (const qsizetype column : columns) {
            ASSERT_GT(row.size(), column) << table << ": " << row.toStdString();
            // Column 0 has no character before it; the first operand stops the evaluation before
            // row[-1] is read.
            EXPECT_TRUE(column == 0 || row[column - 1] == u' ')
                << table << " " << column << ": " << row.toStdString();
            EXPECT_NE(row[column], u' ') << table << " " << column << ": " << row.toStdString();
        }
    }
}

TEST(DemoTranscripts, LineEndsAndColumnsAsADeviceWritesThem)
{
    for (const QString* transcript :
         {&coreSwitchTranscript(), &edgeRouterTranscript(), &serverShellTranscript()}) {
        // A line end here would leave the cursor on an empty line below the prompt.
        EXPECT_FALSE(transcript->endsWith(u'\n'));
        // Equal counts in this check and the next mean that each line feed and each carriage
        // return is half of a CR LF pair, with no lone one of either kind.
        EXPECT_EQ(transcript->count(u'\n'), transcript->count(QStringLiteral("\r\n")));
        EXPECT_EQ(transcript->count(u'\r'), transcript->count(QStringLiteral("\r\n")));
        // Compares addresses, not text: two calls must return a reference to the same string.
        EXPECT_EQ(&coreSwitchTranscript(), &coreSwitchTranscript()) << "made once";
    }
    EXPECT_TRUE(coreSwitchTranscript().endsWith(QStringLiteral("\x1b[1;32mcore-sw1#\x1b[0m")));
    EXPECT_TRUE(edgeRouterTranscript().endsWith(QStringLiteral("\x1b[1;32medge-rtr1#\x1b[0m")));
    EXPECT_TRUE(serverShellTranscript().endsWith(QStringLiteral("\x1b[1;34m~\x1b[0m$")));
    EXPECT_TRUE(edgeRouterTranscript().contains(QStringLiteral("6w2d     \x1b[1;32m942811\x1b[0m\r\n")));

    const QStringList core = lines(coreSwitchTranscript());
    EXPECT_EQ(core.value(0), "Connecting: ssh -l admin 10.10.0.2");
    EXPECT_EQ(core.value(2), "core-sw1 \u2014 Data Center core switch. Authorized access only.");
    // The search is for the whole header with its exact padding, so a header that is off by one
    // blank gives -1 and stops the test at the assertion below.
    const qsizetype header
        = core.indexOf("Interface              IP-Address      OK? Method Status                Protocol");
    ASSERT_GE(header, 0);
    // The header and the nine interface rows after it.
    const QStringList interfaces = core.mid(header, 10);
    // Column 23, the address, is left out here because one interface name is too long for it.
    // "TenGigabitEthernet1/1/1" has 23 characters and fills columns 0 to 22, so its separating
    // blank stands at 23 and its address starts at 24.
    expectColumns(interfaces, {0, 39, 43, 50, 72}, "interfaces");
    QStringList shortNames = interfaces;
    // Without the long name the remaining nine rows, header included, must all have their address
    // at column 23.
    shortNames.removeIf([](const QString& row) { return row.startsWith("TenGigabitEthernet1/1/1"); });
    EXPECT_EQ(shortNames.size(), 9);
    expectColumns(shortNames, {23}, "interfaces");
    const auto blanks = [](int n) { return QString(n, u' '); };
    // The long name takes one blank from the padding after the address: 23 + 1 + 10 for
    // "unassigned" makes 34, and 5 more blanks reach column 39, where YES belongs.
    EXPECT_EQ(interfaces.last(),
              "TenGigabitEthernet1/1/1 unassigned" + blanks(5) + "YES unset  up" + blanks(20) + "up");
    // The widest status just fits: "administratively down" is 21 characters from column 50, so one
    // blank is left before the protocol at 72.
    EXPECT_EQ(interfaces[1],
              "Vlan1" + blanks(18) + "unassigned" + blanks(6) + "YES unset  administratively down down");
    EXPECT_TRUE(coreSwitchTranscript().contains(
        QStringLiteral("\x1b[1;31madministratively down\x1b[0m \x1b[1;31mdown\x1b[0m\r\n")));

    const qsizetype vlans = core.indexOf("VLAN Name                             Status    Ports");
    ASSERT_GE(vlans, 0);
    EXPECT_EQ(core.value(vlans - 1), "");
    // Takes the header and four VLAN rows, and skips the line directly under the header.
    expectColumns(core.mid(vlans, 1) + core.mid(vlans + 2, 4), {0, 5, 38, 48}, "vlans");
    EXPECT_TRUE(coreSwitchTranscript().contains(QStringLiteral("\x1b[36mSERVERS\x1b[0m")));
    EXPECT_TRUE(core.contains("core-sw1 uptime is 41 weeks, 2 days, 7 hours, 12 minutes"));

    const QStringList shell = lines(serverShellTranscript());
    EXPECT_EQ(shell.value(0), "deploy@web-01:~$ uptime");
    EXPECT_TRUE(shell.contains("-rwxr-xr-x 1 deploy   deploy    812 Sep 14 16:40 deploy.sh"));
    EXPECT_EQ(shell.last(), "deploy@web-01:~$");

    // On a screen the table reads aligned.
    TerminalScreen screen(100, 40);
    screen.feed(coreSwitchTranscript().toUtf8());
    const QStringList shown = screen.primaryString().split(u'\n');
    // Returns the first screen line with this start, or an empty string. An indexOf on the empty
    // string gives -1, so a missing row fails its check without ending the test.
    const auto row = [&shown](const char* start) {
        for (const QString& line : shown)
            if (line.startsWith(QLatin1String(start)))
                return line;
        return QString();
    };
    EXPECT_EQ(row("Interface").indexOf("Protocol"), 72);
    EXPECT_EQ(row("TenGigabitEthernet1/1/1").indexOf("YES"), 39);
    // Searched from the end because the status column before it can hold the word "down" as well.
    EXPECT_EQ(row("GigabitEthernet1/0/3").lastIndexOf("down"), 72);
    EXPECT_EQ(row("30   CAMERAS").indexOf("Gi1/0/9"), 48);
}

TEST(DemoTabs, OpenShowsTheTranscriptConnectedWithoutTheReceivePath)
{
    DemoModel demo;
    TabsAndWindows& tabs = demo.model->tabsAndWindows();
    // A copy of the list, so that the comparison after the failed open shows that an unknown
    // session name adds no tab.
    const auto before = tabs.tabs();
    EXPECT_EQ(openDemoTab("no such session", coreSwitchTranscript(), demo.sessions, *demo.model), nullptr);
    EXPECT_EQ(tabs.tabs(), before);

    // Logging of all tabs is switched on first; otherwise the later check that the demo tab isn't
    // logging would prove nothing.
    demo.defaults.set("autoLogAll", true);
    const auto tab = openDemoTab("core-sw1", coreSwitchTranscript(), demo.sessions, *demo.model);
    ASSERT_TRUE(tab);
    EXPECT_EQ(tabs.tabs().size(), before.size() + 1);
    EXPECT_EQ(tabs.tabs().last(), tab);
    EXPECT_EQ(tab->windowID(), tabs.activeWindowID());
    EXPECT_EQ(tab->status(), TerminalSession::Status::connected());
    // Connected is a staged status here: there is no transport behind the tab.
    EXPECT_EQ(tab->transport(), nullptr);
    EXPECT_FALSE(tabs.selectedTab(tabs.activeWindowID())) << "not selected";
    EXPECT_TRUE(tab->outputText().contains("TenGigabitEthernet1/1/1 unassigned"));
    EXPECT_TRUE(tab->rawTail().isEmpty()) << "nothing through the receive path";
    EXPECT_FALSE(tab->logs().isLogging());

    // The same transcript is passed for a file session, to show that it doesn't reach that tab's
    // screen and the tab still gets its browser.
    const auto files = openDemoTab("web-01 files", coreSwitchTranscript(), demo.sessions, *demo.model);
    ASSERT_TRUE(files);
    ASSERT_TRUE(files->fileBrowser());
    EXPECT_EQ(files->status(), TerminalSession::Status::connected());
    EXPECT_FALSE(files->screen().primaryString().contains("core-sw1"));

    // An empty transcript is valid and gives a connected tab with a blank screen, which the frame
    // tests below start from.
    const auto empty = openDemoTab("edge-rtr1", QString(), demo.sessions, *demo.model);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->status(), TerminalSession::Status::connected());
    EXPECT_EQ(empty->outputText().trimmed(), "");
}

// What a frame may change: the screen's text and where the cursor stands (a typed blank moves it).
QString screenState(const TerminalSession& tab)
{
    const TerminalPoint cursor = tab.screen().cursor();
    return tab.screen().primaryString() + QStringLiteral("@%1,%2").arg(cursor.line).arg(cursor.column);
}

TEST(DemoTabs, FramesTypeFeedAndFixOnTheirFrames)
{
    DemoModel demo;
    const auto tab = openDemoTab("core-sw1", QString(), demo.sessions, *demo.model);
    ASSERT_TRUE(tab);
    const QString command = QStringLiteral("show ip interface brief");
    QStringList characters;
    for (const QChar c : command)
        characters << QString(c);
    ASSERT_EQ(characters.size(), 23);
    // Collects the frames on which the screen differed from the frame before. Comparing this list
    // with the expected one catches a change that is too early, too late or missing.
    QList<int> acted;
    QString last = screenState(*tab);
    for (int frame = 0; frame < 60; ++frame) {
        // The return value is the frame on which the table appears, and it is the same whichever
        // frame is asked for. It is 12 more than the number of characters: 23 + 12 = 35.
        EXPECT_EQ(typeInterfaceBriefFrame(frame, characters, *tab), 35);
        const QString now = screenState(*tab);
        if (now != last)
            acted << frame;
        last = now;
    }
    QList<int> expected;
    // One character per frame from frame 8: the first on 8, the twenty-third on 8 + 22 = 30.
    // Frames 31 to 34 change nothing, and the table follows on 35.
    for (int frame = 8; frame <= 30; ++frame)
        expected << frame;
    expected << 35;
    EXPECT_EQ(acted, expected);
    EXPECT_TRUE(tab->outputText().contains("show ip interface brief\nInterface"));
    EXPECT_TRUE(tab->outputText().trimmed().endsWith("core-sw1#"));

    const auto none = openDemoTab("core-sw2", QString(), demo.sessions, *demo.model);
    // With nothing to type the table is due on frame 0 + 12 = 12, so frame 11 must leave the
    // screen blank and frame 12 must fill it.
    EXPECT_EQ(typeInterfaceBriefFrame(11, {}, *none), 12);
    EXPECT_TRUE(none->outputText().trimmed().isEmpty());
    EXPECT_EQ(typeInterfaceBriefFrame(12, {}, *none), 12);
    EXPECT_TRUE(none->outputText().contains("TenGigabitEthernet1/1/1"));

    const auto fed = openDemoTab("db-01", QString(), demo.sessions, *demo.model);
    const QStringList three = {"one\r\n", "two\r\n", "three\r\n"};
    acted.clear();
    last = screenState(*fed);
    // Runs far past the last line, so that a line fed again or an index beyond the list would show
    // up.
    for (int frame = 0; frame < 120; ++frame) {
        feedLinesFrame(frame, three, *fed);
        const QString now = screenState(*fed);
        if (now != last)
            acted << frame;
        last = now;
    }
    // The first line comes on frame 5 and the next ones 22 frames apart: 5, 27, 49.
    EXPECT_EQ(acted, (QList<int> {5, 27, 49}));
    EXPECT_EQ(fed->outputText(), "one\ntwo\nthree\n");

    ComposeState::Services services;
    services.defaults = &demo.defaults;
    services.dataFolder = demo.dir.filePath("data");
    // The scheduler is never advanced here, so a change of the text comes from the calls below and
    // not from a timed wait.
    services.clock = std::make_shared<ManualWaitScheduler>();
    services.tabs = &demo.model->tabsAndWindows();
    ComposeState compose(services);
    compose.setText(QStringLiteral("description \u201Cuplink\u201D"));
    FixAllTrigger trigger;
    // The arguments are the time it is due, 10.0, and the current time. The comparison is strict:
    // at exactly 10.0 nothing happens yet, and 10.1 is the first call that fires.
    fixAllWhenDue(trigger, 10.0, compose, 9.5);
    fixAllWhenDue(trigger, 10.0, compose, 10.0);
    EXPECT_FALSE(trigger.fired);
    EXPECT_EQ(compose.text(), QStringLiteral("description \u201Cuplink\u201D"));
    fixAllWhenDue(trigger, 10.0, compose, 10.1);
    EXPECT_TRUE(trigger.fired);
    EXPECT_EQ(compose.text(), "description \"uplink\"");
    // Once only: later frames leave new quotes alone.
    compose.setText(QStringLiteral("\u201Cagain\u201D"));
    for (double now = 10.2; now < 12; now += 0.1)
        fixAllWhenDue(trigger, 10.0, compose, now);
    EXPECT_EQ(compose.text(), QStringLiteral("\u201Cagain\u201D"));
}

TEST(DemoFileBrowser, StagesTheProjectTheServerAndTheQueueOnce)
{
    DemoModel demo;
    const auto tab = openDemoTab("web-01 files", QString(), demo.sessions, *demo.model);
    ASSERT_TRUE(tab);
    auto* files = static_cast<FileBrowserModel*>(tab->fileBrowser());
    const QString data = demo.dir.filePath("data");
    // Both spies are attached before the seeding, so their counts cover all of its signals.
    QSignalSpy listings(files, &FileBrowserModel::remoteEntriesChanged);
    QSignalSpy inserted(files, &FileBrowserModel::transfersInserted);
    // A fixed UTC time makes the modification dates, which are set back from it, exact to compare.
    const QDateTime now = QDateTime(QDate(2026, 10, 5), QTime(10, 42, 17), Qt::UTC);
    seedDemoFileBrowser(*files, data, now);

    const QDir project(data + "/Projects/web-01");
    EXPECT_EQ(files->localPath(), QUrl::fromLocalFile(project.path()));
    EXPECT_TRUE(files->localBack().isEmpty());
    struct Expected
    {
        const char* name;
        qint64 size;
    };
    for (const Expected& e :
         {Expected {"nginx.conf", 4096}, Expected {"site.conf", 3072}, Expected {"deploy.sh", 2048},
          Expected {"release-2026-10.tar.gz", 18841600}, Expected {"README.md", 6144}})
        EXPECT_EQ(QFileInfo(project.filePath(e.name)).size(), e.size) << e.name;
    EXPECT_TRUE(QFileInfo(project.filePath("backups")).isDir());
    EXPECT_TRUE(QFileInfo(project.filePath("certs")).isDir());
    // The finished transfer in the queue names this file as its local target, yet it must not
    // exist in the project folder.
    EXPECT_FALSE(QFileInfo::exists(project.filePath("deploy.log")));
    QFile readme(project.filePath("README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    // The demo files have a size but no content: README.md is 6144 zero bytes.
    EXPECT_EQ(readme.readAll(), QByteArray(6144, '\0'));

    EXPECT_EQ(files->status(), FileBrowserModel::Status::connected());
    EXPECT_EQ(tab->status(), TerminalSession::Status::connected());
    EXPECT_EQ(files->remotePath(), "/var/www");
    const QList<RemoteEntry>& entries = files->remoteEntries();
    ASSERT_EQ(entries.size(), 9);
    EXPECT_EQ(
        std::count_if(entries.begin(), entries.end(), [](const RemoteEntry& e) { return e.isDirectory(); }),
        4);
    // The modes carry the Unix file type with the permissions. In octal, 16877 is 040755, a
    // directory; 33152 is 0100600, a file for its owner alone; 33188 is 0100644, a file that
    // others may read.
    EXPECT_EQ(entries[0].permissions, 16877u);
    EXPECT_EQ(entries[4].name, ".env");
    EXPECT_EQ(entries[4].permissions, 33152u);
    EXPECT_EQ(entries[4].size, 1204u);
    EXPECT_EQ(entries[6].permissions, 33188u);
    EXPECT_EQ(entries[6].path, "/var/www/deploy.log");
    EXPECT_EQ(entries[6].owner, "www-data");
    // 10368000 seconds are 120 days of 86400 seconds.
    EXPECT_EQ(entries[8].modified, now.addSecs(-10368000));
    // The nine entries must arrive in one change, not one signal for each.
    EXPECT_EQ(listings.count(), 1);

    const auto& queue = files->transfers();
    ASSERT_EQ(queue.size(), 3);
    EXPECT_EQ(queue[0]->state(), Transfer::State::of(Transfer::State::Kind::done));
    EXPECT_EQ(queue[0]->transferred(), 88420u);
    EXPECT_EQ(queue[0]->localURL, QUrl::fromLocalFile(project.filePath("deploy.log")));
    // The running state is staged: the transfer has progress and a speed but no start time, and
    // the queue itself must not be running, or it would try to carry out the transfers.
    EXPECT_EQ(queue[1]->state(), Transfer::State::of(Transfer::State::Kind::running));
    EXPECT_EQ(queue[1]->transferred(), 12400000u);
    EXPECT_EQ(queue[1]->size, 18841600u);
    EXPECT_DOUBLE_EQ(queue[1]->bytesPerSecond(), 9800000);
    EXPECT_EQ(queue[1]->remotePath, "/var/www/releases/release-2026-10.tar.gz");
    EXPECT_FALSE(queue[1]->startedAt());
    EXPECT_EQ(queue[2]->state(), Transfer::State::of(Transfer::State::Kind::queued));
    EXPECT_EQ(queue[2]->direction, Transfer::Direction::upload);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_FALSE(files->queueRunning());

    // Again: the same listing and a queue of new transfers, nothing doubled.
    const QUuid firstID = queue[0]->id;
    seedDemoFileBrowser(*files, data, now);
    ASSERT_EQ(files->transfers().size(), 3);
    EXPECT_NE(files->transfers()[0]->id, firstID);
    EXPECT_EQ(files->remoteEntries().size(), 9);
    // The five files and two folders from above, so a second seeding leaves nothing extra behind.
    EXPECT_EQ(QDir(project.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 7);
    // Gives a start of the queue that was only posted as an event the chance to run before the
    // last check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(files->queueRunning());
}

// The self-test against a real login shell, its six lines on standard error.
QString runSelfTest(const char* shell, const QString& folder)
{
    QTemporaryDir dir;
    Defaults defaults(dir.filePath("settings.json"));
    auto model = startQuietAppModel(defaults, dir);
    const QByteArray oldShell = qgetenv("SHELL");
    // Set before the harness starts, so that the self-test picks up the shell under test.
    qputenv("SHELL", shell);
    QTemporaryDir capture;
    const int saved = ::dup(STDERR_FILENO);
    // A file takes any amount of output without a reader, whereas a full pipe would block the run
    // in this same thread.
    const int file
        = ::open(capture.filePath("stderr").toLocal8Bit().constData(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ::dup2(file, STDERR_FILENO);

    bool quit = false;
    auto clock = std::make_shared<HarnessClock>(std::make_shared<SystemWaitScheduler>());
    // With "--tour" too: the self-test runs alone.
    HarnessRun run {
        *model, clock, {"vornhelm", "--screenshots", folder, "--tour", "--test-steps"}, folder, [&quit](int) {
            quit = true;
        }};
    runScreenshotHarness(std::move(run)).start();
    QElapsedTimer waited;
    waited.start();
    // The run lives on events of this thread, so the wait must process them. It ends when the quit
    // callback sets the flag, or after 30 seconds.
    while (!quit && waited.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(file);
    qputenv("SHELL", oldShell);
    for (const auto& tab : model->tabsAndWindows().tabs())
        model->tabsAndWindows().closeTab(*tab);
    QFile lines(capture.filePath("stderr"));
    lines.open(QIODevice::ReadOnly);
    return QString::fromUtf8(lines.readAll());
}

TEST(StepsSelfTest, RunsBothCommandsAgainstARealShell)
{
    QTemporaryDir out;
    for (const char* shell : {"/bin/bash", "/bin/sh"}) {
        const QString log = runSelfTest(shell, out.filePath("shots"));
        EXPECT_FALSE(QFileInfo::exists(out.filePath("shots"))) << "no output folder for the self-test";
        QStringList lines;
        // Keeps the harness's own lines, since the shell or the platform may write to standard
        // error too, and drops the prefix, which is 8 characters with its blank.
        for (const QString& line : log.split(u'\n'))
            if (line.startsWith("[shots] "))
                lines << line.mid(8);
        ASSERT_EQ(lines.size(), 6) << shell << "\n" << log.toStdString();
        EXPECT_EQ(lines[0], "steps outcome: finished at step index 2") << shell;
        // The shell's prompt, in both.
        const QRegularExpression prompt(R"(: ".*[%$#>] ?"$)");
        EXPECT_TRUE(lines[1].startsWith("last line seen: \"")) << lines[1].toStdString();
        EXPECT_TRUE(prompt.match(lines[1]).hasMatch()) << lines[1].toStdString();
        EXPECT_TRUE(lines[2].startsWith("tab currentLine: \"")) << lines[2].toStdString();
        EXPECT_TRUE(prompt.match(lines[2]).hasMatch()) << lines[2].toStdString();
        EXPECT_EQ(lines[3], "screen has STEP-ONE output: true, STEP-TWO output: true") << shell;
        EXPECT_EQ(lines[4],
                  QStringLiteral(
                      "timeout outcome: timedOut(\"Step 1 waited 2 s for \u201CNEVER-APPEARS-XYZ\u201D\")"))
            << shell;
        EXPECT_EQ(lines[5], "typed after timeout: false") << shell;
    }
}

TEST(StepsSelfTest, QuotesAndOutcomesAsWritten)
{
    EXPECT_EQ(quotedLiteral(""), "\"\"");
    EXPECT_EQ(quotedLiteral("a \"b\" \\ \r\n\t\x01"), "\"a \\\"b\\\" \\\\ \\r\\n\\t\\u{1}\"");
    // A null outcome is allowed and has a text of its own.
    EXPECT_EQ(stepsOutcomeText(nullptr), "none");
}

} // namespace
