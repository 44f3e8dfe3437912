/*
 * Drives RunOnManyModel, which runs a list of commands on many saved sessions at once, with a fake
 * device script, a clock moved by hand and transports that only record. A test adds sessions to a
 * RunWorld, starts a run, feeds output into a tab and then advances the clock, since the model
 * acts on most of what the script reports in ticks 250 ms apart. Results are read back from the
 * rows, from the bytes sent to each tab and from the files in the run's folder. Sessions must be
 * in the library before the run starts, and a tab must be open before output is sent to it.
 */
#include "CheckedModel.h"
#include "FixtureScriptSource.h"
#include "ManualWaitScheduler.h"
#include "RecordingTransport.h"
#include "TestAppModel.h"

#include "core/runmany/RunOnManyModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// A device that does what its tab's output tells it:
//   "type:TEXT"  feed answers [TEXT, 42, null] (only the text is typed)
//   "tick:TEXT"  the next tick answers [TEXT]
//   "done:JSON"  done, status "ok", outputs JSON
//   "hang"       ignores stop
// Every call is kept in `calls`, which the transcript shows.
const char* deviceScript = R"JS(
var VornhelmRun = {
  isShowOnly: function (c) { return c.every(function (x) { return /^show /.test(x); }); },
  safeName: function (n) { return n; },
  summaryCSV: function (rows) { return JSON.stringify(rows); },
  Device: function (o) {
    var self = this;
    this.calls = ["new " + JSON.stringify(o)];
    this.done = false;
    this.outputs = [];
    this.pending = [];
    this.obeys = true;
    this.start = function (now) { self.calls.push("start " + typeof now); };
    this.feed = function (text, now) {
      self.calls.push("feed " + text);
      if (text.indexOf("type:") === 0) return [text.slice(5), 42, null];
      if (text.indexOf("tick:") === 0) self.pending.push(text.slice(5));
      if (text.indexOf("done:") === 0) { self.done = true; self.status = "ok"; self.outputs = JSON.parse(text.slice(5)); }
      if (text === "hang") self.obeys = false;
      return [];
    };
    this.tick = function (now) { var t = self.pending; self.pending = []; return t; };
    this.stop = function () { self.calls.push("stop"); if (self.obeys) { self.done = true; self.status = "stopped"; } };
    this.finish = function (s, m) { self.calls.push("finish " + s + " " + m); self.done = true; self.status = s; self.error = m; };
    this.report = function (name, host) { return name + "@" + host + "\n" + self.calls.join("\n"); };
  }
};
)JS";

// Members are destroyed from the last to the first, so the model goes before the app, scripts and
// clock it was given. Keep it declared last.
struct RunWorld
{
    TestAppModel app;
    FixtureScriptSource scripts;
    ManualWaitScheduler clock;
    QTemporaryDir logs;
    // Copied into a tab's plan when the tab is made. While it is false, a device stays
    // "connecting" until its first output arrives.
    bool connectAtOnce = false;
    // Profiles offered to sessions, and profile applications waiting for their answer.
    QList<NetProfile> profiles;
    // Calling an entry answers that application; leaving it here keeps the session from opening,
    // which is how a test plays a profile that never gets applied.
    QList<std::function<void(std::optional<QString>)>> applying;
    // What was sent to the newest tab of each session name.
    QHash<QString, std::shared_ptr<QByteArray>> sentTo;
    // A pointer because it can be built only at the end of the constructor body, after the hooks
    // and the script are in place.
    std::unique_ptr<RunOnManyModel> model;

    // Passing an empty script leaves the source without an entry named "runmany", which is how a
    // test gets a model that has no script.
    explicit RunWorld(const QString& script = QString::fromUtf8(deviceScript))
    {
        // Results go below this folder, so a test's files land in the temporary directory and
        // vanish with it.
        app.defaults.set(QStringLiteral("logFolderPath"), logs.path());
        // Starts from the hooks the app already has and replaces three of them; the others stay as
        // TestAppModel set them up.
        TabsAndWindows::OpenHooks hooks = app.model->tabsAndWindows().openHooks();
        hooks.makeTab = [this](const Session& session) {
            // Records the tabs in the order they are made, so a test can prove both which devices
            // started and that others did not.
            app.opened.append(QStringLiteral("tab ") + session.name);
            TabServices services;
            services.defaults = &app.defaults;
            services.passwordLookup
                = [](const QUuid&, QObject*, std::function<void(std::optional<QString>)>) {};
            services.planner = [this](const Session& session) {
                TabConnectPlan plan;
                auto sent = std::make_shared<QByteArray>();
                // A second tab with the same session name replaces the entry. Whoever took the
                // older pointer before that still sees the older tab's bytes.
                sentTo.insert(session.name, sent);
                // The record outlives the tab's transport.
                plan.transport
                    = makeTransport<RecordingTransport>([sent](const QByteArray& bytes) { *sent += bytes; });
                plan.connectedAtOnce = connectAtOnce;
                return plan;
            };
            return TerminalSession::create(session, services);
        };
        hooks.networkProfiles = [this] { return profiles; };
        hooks.applyNetworkProfile
            = [this](const NetProfile&, QObject*, std::function<void(std::optional<QString>)> done) {
                  // The answer is parked instead of given, so the opening stays unfinished until
                  // the test calls it.
                  applying.append(std::move(done));
              };
        app.model->tabsAndWindows().setOpenHooks(hooks);
        if (!script.isEmpty())
            scripts.set(QStringLiteral("runmany"), script);
        model = std::make_unique<RunOnManyModel>(
            RunOnManyModel::Services {app.defaults, app.model->sessionLibrary(), app.model->tabsAndWindows(),
                                      scripts, clock, std::chrono::seconds(20)});
    }

    // Sessions are appended, and the rows of a run follow this library order. The host is the name
    // in lower case plus ".lab", so "Edge" gets "edge.lab". A name may be added twice; the rows
    // are told apart by id.
    Session add(const QString& name, ConnProtocol proto = ConnProtocol::ssh)
    {
        Session s = app.make(name);
        s.proto = proto;
        s.host = name.toLower() + QStringLiteral(".lab");
        QList<Session> all = app.model->sessionLibrary().sessions();
        all.append(s);
        app.model->sessionLibrary().setSessions(all);
        return s;
    }
    // The set has no order of its own, so the order of a run's rows can't come from here.
    QSet<QUuid> all() const
    {
        QSet<QUuid> ids;
        for (const Session& s : app.model->sessionLibrary().sessions())
            ids.insert(s.id);
        return ids;
    }
    // An empty `picked` stands for every session in the library, so a run that matches no session
    // has to be started on the model directly. The commands, paging off and the 30 s time-out are
    // fixed, and the transcript checks rely on them.
    void run(int atOnce = 1, bool closeTabs = false, const QSet<QUuid>& picked = {})
    {
        model->startRun(picked.isEmpty() ? all() : picked,
                        {QStringLiteral("show version"), QStringLiteral("show clock")}, true, atOnce, 30,
                        closeTabs);
    }
    std::shared_ptr<TerminalSession> tab(const QString& name) const
    {
        const auto& tabs = app.model->tabsAndWindows().tabs();
        // Searched from the back, so the newest tab wins when several share a name, in step with
        // `sentTo`. The result is null when no tab has the name, and output() uses it unchecked,
        // so the device must have been started first.
        for (auto it = tabs.rbegin(); it != tabs.rend(); ++it)
            if ((*it)->session().name == name)
                return *it;
        return nullptr;
    }
    // Needs a tab of that name to have been planned before; otherwise there is no record to read.
    QByteArray sent(const QString& name) const { return *sentTo.value(name); }
    void output(const QString& name, const QString& text) { tab(name)->receive(text.toUtf8()); }
    QStringList statuses() const
    {
        QStringList list;
        for (const RunOnManyRow& row : model->rows().rows())
            list.append(row.status);
        return list;
    }
    // Gives the first row with the name, or a default row when there is none. Of two devices with
    // the same name the second can't be reached this way.
    RunOnManyRow row(const QString& name) const
    {
        for (const RunOnManyRow& row : model->rows().rows())
            if (row.name == name)
                return row;
        return {};
    }
    QString file(const QString& name) const
    {
        QFile f(model->folder() + QLatin1Char('/') + name);
        // The marker tells a file that is absent from one that is there but empty; both cases
        // occur in the tests.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<missing>");
    }
    // The fake script's summaryCSV answers the rows as JSON, so the file can be parsed here in
    // spite of its name. It gives an empty array when the file is missing or holds something else.
    QJsonArray summary() const
    {
        return QJsonDocument::fromJson(file(QStringLiteral("summary.csv")).toUtf8()).array();
    }
};

TEST(RunOnManyModelTest, StartsAtMostAtOnceDevicesAndWalksTheirStatuses)
{
    // Pairs the number asked for with the tabs expected. With three sessions, 0 is raised to 1,
    // and 9 starts no more than the 3 there are.
    for (const auto& [atOnce, started] : {std::pair {0, 1}, {1, 1}, {2, 2}, {9, 3}}) {
        RunWorld w;
        CheckedModel checked(&w.model->rows());
        w.add("A");
        w.add("B");
        w.add("C");
        QSignalSpy running(w.model.get(), &RunOnManyModel::runningChanged);
        w.run(atOnce);
        EXPECT_TRUE(w.model->running());
        EXPECT_EQ(running.count(), 1);
        EXPECT_EQ(w.app.opened.size(), started) << atOnce;
        EXPECT_EQ(w.statuses().count("connecting"), started) << atOnce;
        EXPECT_EQ(w.statuses().count("waiting"), 3 - started) << atOnce;

        // A tab that is still connecting is left alone, however long.
        w.clock.advance(5000);
        EXPECT_EQ(w.row("A").status, "connecting");
        // Any first output counts as connected; "login: " means nothing to the fake script, yet it
        // moves the row on to "running".
        w.output("A", "login: ");
        EXPECT_EQ(w.row("A").status, "running");
        w.output("A", "done:[]");
        EXPECT_EQ(w.row("A").status, "running") << "acts on done only at the tick";
        w.clock.advance(250);
        EXPECT_EQ(w.row("A").status, "ok");
        // A device that ends frees its place for the next waiting one in the same tick. With 1 at
        // once that makes 2 tabs, with 2 it makes 3, and with 9 all 3 were open already.
        EXPECT_EQ(w.app.opened.size(), std::min(started + 1, 3));
        // One after the other, because with one device at once the tab of C opens only in the tick
        // that ends B. Sending output to C before that would find no tab.
        for (const char* name : {"B", "C"}) {
            w.output(name, "done:[]");
            w.clock.advance(250);
        }
        EXPECT_EQ(w.statuses(), QStringList({"ok", "ok", "ok"}));
        EXPECT_FALSE(w.model->running());
        EXPECT_FALSE(w.model->folder().isEmpty());
        EXPECT_TRUE(CheckedModel::messages().isEmpty()) << CheckedModel::messages().join('\n').toStdString();
    }
}

TEST(RunOnManyModelTest, TypesTheScriptsTextsByteExactWhileConnected)
{
    RunWorld w;
    w.add("A");
    w.run();
    // The script answers this with the text, a number and null. Just the text may reach the
    // transport, encoded as UTF-8, so the é becomes the two bytes c3 a9.
    w.output("A", "type:show run | i é\r\n");
    w.output("A", "tick:term len 0\r");
    // The text queued by "tick:" is not there yet, because the script hands it out when it is next
    // ticked.
    EXPECT_EQ(w.sent("A"), QByteArray("show run | i \xc3\xa9\r\n"));
    w.clock.advance(250);
    EXPECT_EQ(w.sent("A"), QByteArray("show run | i \xc3\xa9\r\nterm len 0\r"));

    // Once the tab has lost its connection, texts are dropped.
    w.output("A", "tick:lost\r");
    w.tab("A")->transportClosed(QStringLiteral("Connection closed by remote host"));
    // The tick comes well within the grace for lost connections, so the device has not been ended
    // yet when the script offers its text. What keeps it from being sent is the tab's state.
    w.clock.advance(250);
    EXPECT_FALSE(w.sent("A").contains("lost"));
}

TEST(RunOnManyModelTest, FinishesOnlyADisconnectedTabAfterTheGrace)
{
    RunWorld w;
    w.add("A");
    w.add("B");
    w.run(2);
    // Disconnected within 1.5 s: not yet.
    w.tab("A")->transportClosed(QStringLiteral("Connection refused"));
    // At 1500 ms the device is still given time, and the next tick, at 1750 ms, ends it. The limit
    // itself belongs to the grace.
    w.clock.advance(1500);
    EXPECT_EQ(w.row("A").status, "connecting");
    w.clock.advance(250);
    EXPECT_EQ(w.row("A").status, "failed");
    EXPECT_EQ(w.row("A").message, "Couldn’t connect (see the tab for the reason).");
    // A tab the user closes counts as disconnected.
    w.app.model->tabsAndWindows().closeTab(*w.tab("B"));
    // One tick is enough for B, although its tab was closed a moment ago. It started together with
    // A 1750 ms earlier, so the grace runs from the device's start and not from the loss of its
    // connection.
    w.clock.advance(250);
    EXPECT_EQ(w.row("B").status, "failed");
    EXPECT_FALSE(w.model->running());
    // The script has to be told of the end through finish, since the transcript is made from what
    // the script knows.
    EXPECT_TRUE(w.file("A.txt").contains("finish failed Couldn’t connect"));
}

TEST(RunOnManyModelTest, StopAsksEveryTickAndEndsAHangingDeviceAfterTenSeconds)
{
    RunWorld w;
    w.add("A");
    w.add("B");
    w.add("C");
    // Two places for three devices, so C is still waiting when Stop comes.
    w.run(2);
    w.output("A", "hang");
    w.model->requestStop();
    w.clock.advance(250);
    EXPECT_EQ(w.row("B").status, "stopped") << "B obeys stop";
    // B has freed its place in this very tick, so C would have started now if the run weren't
    // stopping.
    EXPECT_EQ(w.row("C").status, "waiting") << "no device starts after Stop";
    EXPECT_TRUE(w.model->running());
    // 250 and 9500 ms make 9750 ms since Stop, one tick short of the limit. The tick that follows
    // reaches 10 000 ms and ends A although its script still isn't done.
    w.clock.advance(9500);
    EXPECT_TRUE(w.model->running());
    w.clock.advance(250);
    EXPECT_FALSE(w.model->running());
    EXPECT_EQ(w.row("A").status, "stopped");
    EXPECT_EQ(w.row("C").status, "stopped");
    EXPECT_EQ(w.row("C").message, "Not started.");
    EXPECT_EQ(w.app.opened, QStringList({"tab A", "tab B"}));
    // There are 39 ticks from 250 to 9750 ms after Stop, and the script must have been asked in
    // each of them, not just once.
    EXPECT_GE(w.file("A.txt").count("stop"), 39);

    const QJsonArray rows = w.summary();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]["file"], "A.txt");
    EXPECT_EQ(rows[2]["file"], "") << "a device that never started has no transcript";
    EXPECT_FALSE(QFileInfo::exists(w.model->folder() + "/C.txt"));
}

TEST(RunOnManyModelTest, CountsSecondsAndOutputLines)
{
    RunWorld w;
    w.add("A");
    w.run();
    w.clock.advance(2250);
    // In a raw string the \n stays a backslash and an n, which JSON.parse turns into a line break.
    // A real line break inside the JSON text would make the parse throw.
    w.output("A", R"(done:[{"text":"a\nb"},{"text":"a\nb\n"},{"text":""},{"other":1}])");
    w.clock.advance(250);
    // Seconds are rounded to the nearest whole and a half goes up: 2250 and 250 ms make 2.5 s,
    // shown as 3.
    EXPECT_EQ(w.row("A").seconds, 3) << "2.5 s";
    // An output counts its line breaks plus one, so "a\nb" gives 2, "a\nb\n" gives 3 and an empty
    // text gives 1. An entry without a text adds nothing.
    EXPECT_EQ(w.row("A").lines, 2 + 3 + 1 + 0);

    // Outputs of the wrong shape count as no lines at all: one entry that isn't an object spoils
    // the whole list, and so does an object where the list should be.
    for (const auto& [outputs, lines] : {std::pair {"[{\"text\":\"x\"},5]", 0}, {"{\"text\":\"x\"}", 0}}) {
        RunWorld v;
        v.add("A");
        v.run();
        v.clock.advance(2000);
        v.output("A", QStringLiteral("done:") + outputs);
        v.clock.advance(250);
        EXPECT_EQ(v.row("A").lines, lines) << outputs;
        EXPECT_EQ(v.row("A").seconds, 2) << "2.25 s";
    }
}

TEST(RunOnManyModelTest, WritesTheResultsFolder)
{
    RunWorld w;
    w.add("Core");
    w.add("Edge");
    w.add("Core"); // the same name again
    // Sets the clock to half a second before 09:30:00, so that the run starts in one second and
    // ends in the next.
    w.clock.advance(w.clock.now().msecsTo(QDateTime(QDate(2024, 5, 1), QTime(9, 29, 59, 500), Qt::UTC)));
    w.run(3);
    w.output("Edge", "done:[]");
    w.clock.advance(250);
    // Both "Core" devices end at the next tick, in row order.
    for (const auto& tab : w.app.model->tabsAndWindows().tabs())
        if (tab->session().name == "Core")
            tab->receive("done:[]");
    // The first of these three ticks falls on 09:30:00.000 and ends the run. The clock stops at
    // 09:30:00.500, still in the second that gave the folder its name, which the second run below
    // needs.
    w.clock.advance(750);
    ASSERT_FALSE(w.model->running());
    // Named after the moment the run ended; its start would have given 09-29-59.
    EXPECT_EQ(QFileInfo(w.model->folder()).fileName(), "2024-05-01 09-30-00");
    EXPECT_EQ(QFileInfo(w.model->folder()).dir().path(), w.logs.path() + "/Runs");
    EXPECT_EQ(QDir(w.model->folder()).entryList(QDir::Files, QDir::Name),
              QStringList({"Core (2).txt", "Core.txt", "Edge.txt", "commands.txt", "summary.csv"}));
    EXPECT_TRUE(w.file("Edge.txt").startsWith("Edge@edge.lab\nnew "));
    // The expected text stops before the closing brace, so it holds whether or not more options
    // follow these.
    EXPECT_TRUE(
        w.file("Edge.txt")
            .contains(
                R"("commands":["show version","show clock"],"pagingOff":true,"timeoutSec":30,"connectSec":25)"));
    // The fake script notes the type of the time it gets, which shows that it is passed as a plain
    // number.
    EXPECT_TRUE(w.file("Edge.txt").contains("start number"));
    EXPECT_EQ(w.file("commands.txt"), "show version\nshow clock\n");
    const QJsonArray rows = w.summary();
    ASSERT_EQ(rows.size(), 3);
    // The seconds come from 500 ms, from 09:29:59.500 to 09:30:00.000, rounded up to 1.
    EXPECT_EQ(rows[0].toObject(),
              QJsonObject({{"device", "Core"},
                           {"host", "core.lab"},
                           {"status", "ok"},
                           {"seconds", 1},
                           {"lines", 0},
                           {"file", "Core.txt"},
                           {"message", ""}}));
    EXPECT_EQ(rows[1]["file"], "Edge.txt");
    // The number goes to the later row of the two, so the first "Core" keeps the plain name.
    EXPECT_EQ(rows[2]["file"], "Core (2).txt");
    EXPECT_TRUE(w.model->writeError().isEmpty());

    // Private: the folders 0700, the files 0600.
    EXPECT_EQ(QFileInfo(w.logs.path() + "/Runs").permissions() & 0x7077,
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The mask takes the owner, group and other bits and leaves out Qt's separate bits for the
    // current user, which would repeat the owner's and break the comparison.
    EXPECT_EQ(QFileInfo(w.model->folder()).permissions() & 0x7077,
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(QFileInfo(w.model->folder() + "/Edge.txt").permissions() & 0x7077,
              QFile::ReadOwner | QFile::WriteOwner);

    // A second run ending in the same second gets a folder of its own; one that matches no saved
    // session still writes its summary and commands, at once.
    const QString firstFolder = w.model->folder();
    // The id is new and so matches no session. With no device to wait for, the run is over before
    // startRun returns, and no tick is needed.
    w.model->startRun({QUuid::createUuid()}, {"show clock"}, false, 1, 30, false);
    EXPECT_FALSE(w.model->running());
    EXPECT_EQ(w.model->folder(), firstFolder + " (2)");
    EXPECT_EQ(w.model->rows().rowCount(), 0);
    EXPECT_EQ(QDir(w.model->folder()).entryList(QDir::Files, QDir::Name),
              QStringList({"commands.txt", "summary.csv"}));
    // The script is asked for a summary even with no rows, and its JSON for an empty list is what
    // lands in the file.
    EXPECT_EQ(w.file("summary.csv"), "[]");
    EXPECT_EQ(w.file("commands.txt"), "show clock\n");
}

TEST(RunOnManyModelTest, ClosesTabsAsDevicesEndWhenAsked)
{
    for (const bool close : {false, true}) {
        RunWorld w;
        w.add("A");
        w.run(1, close);
        w.output("A", "done:[]");
        w.clock.advance(250);
        // Without the wish the tab stays open after its device has ended, so the user can go on
        // working in it.
        EXPECT_EQ(w.app.model->tabsAndWindows().tabs().size(), close ? 0 : 1);
    }
}

TEST(RunOnManyModelTest, TranscriptNamesStayInTheRunsFolder)
{
    // Separators, control characters and leading dots are dropped, and "device" stands in when
    // nothing is left. Names are cut at 100 UTF-16 units: 99 x and an emoji make 101, and as a cut
    // at 100 would split the emoji's pair, the whole character goes and 99 remain.
    const QList<std::pair<QString, QString>> table = {
        {"../x", "x"},
        {"a/b", "ab"},
        {"a\\b", "ab"},
        {"..", "device"},
        {"", "device"},
        {QString("sw\x01\t1") + QChar(0) + "\n", "sw1"},
        {".hidden", "hidden"},
        {QString(150, 'x'), QString(100, 'x')},
        {QString(99, 'x') + QString::fromUtf8("😀"), QString(99, 'x')},
    };
    for (const auto& [name, safe] : table)
        EXPECT_EQ(RunOnManyModel::safeFileName(name), safe) << name.toStdString();

    RunWorld w;
    w.add("../x");
    w.add("a/b");
    // This device would get commands.txt, the name the run needs for its own list of commands.
    w.add("commands");
    w.run(3);
    for (const QString& name : {QStringLiteral("../x"), QStringLiteral("a/b"), QStringLiteral("commands")})
        w.output(name, "done:[]");
    w.clock.advance(250);
    // The fake script's safeName gives names back unchanged, so it is the model that makes them
    // fit here. "commands" gets a number like any other taken name.
    EXPECT_EQ(QDir(w.model->folder()).entryList(QDir::Files, QDir::Name),
              QStringList({"ab.txt", "commands (2).txt", "commands.txt", "summary.csv", "x.txt"}));
    EXPECT_EQ(w.file("commands.txt"), "show version\nshow clock\n");
    EXPECT_EQ(QDir(w.logs.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"Runs"}));
}

TEST(RunOnManyModelTest, ASessionWithANetworkProfileUsesOnlyItsNewTab)
{
    NetProfile profile;
    profile.name = "Lab";
    for (const bool answered : {true, false}) {
        RunWorld w;
        w.profiles = {profile};
        Session s = w.add("A");
        s.networkProfile = profile.id;
        // add() stored the session before it had a profile, and `s` is a copy, so the changed
        // session has to be put into the library again.
        w.app.model->sessionLibrary().setSessions({s});
        // The user's own tab of that session, opened before the run.
        w.app.model->tabsAndWindows().openSession(s, std::nullopt, true);
        const auto older = w.tab("A");
        // Taken before the run, because the entry for "A" is replaced as soon as the run's own tab
        // is planned.
        const auto olderSent = w.sentTo.value("A");
        w.run();
        EXPECT_EQ(w.row("A").status, "connecting");
        // The one waiting application is the run's; opening the older tab left none behind.
        ASSERT_EQ(w.applying.size(), 1);
        // Would end the device if the run listened to any tab of the session instead of the one it
        // opened.
        older->receive("done:[]");
        w.clock.advance(1000);
        EXPECT_EQ(w.row("A").status, "connecting");
        if (answered) {
            // Answering with no value lets the opening go on, and the new tab exists by the time
            // the call returns.
            w.applying.takeFirst()(std::nullopt);
            ASSERT_NE(w.tab("A"), older);
            w.output("A", "type:show ip\r");
            EXPECT_EQ(w.sent("A"), "show ip\r");
            EXPECT_EQ(w.row("A").status, "running");
        } else {
            // With the 1000 ms above this makes 25 s without a tab, the same as the connectSec
            // handed to the script.
            w.clock.advance(24000);
            EXPECT_EQ(w.row("A").status, "failed");
            EXPECT_EQ(w.row("A").message, "Couldn’t open the session.");
            EXPECT_FALSE(w.model->running());
        }
        EXPECT_TRUE(olderSent->isEmpty());
    }
}

TEST(RunOnManyModelTest, OpensOnlyTerminalSessions)
{
    RunWorld w;
    for (const ConnProtocol proto : {ConnProtocol::rdp, ConnProtocol::vnc, ConnProtocol::web,
                                     ConnProtocol::sftp, ConnProtocol::ftp, ConnProtocol::local})
        w.add(toText(proto), proto);
    w.add("Telnet", ConnProtocol::telnet);
    // More places than sessions, so none of them is left waiting and every row has its result at
    // once.
    w.run(9);
    EXPECT_EQ(w.app.opened, QStringList({"tab Telnet"}));
    for (const RunOnManyRow& row : w.model->rows().rows()) {
        if (row.name == "Telnet")
            continue;
        EXPECT_EQ(row.status, "failed") << row.name.toStdString();
        EXPECT_EQ(row.message, "Not a terminal session.");
    }
}

TEST(RunOnManyModelTest, ScriptAnswersAndTheirAbsence)
{
    {
        RunWorld w;
        EXPECT_TRUE(w.model->isShowOnly({"show version", "show clock"}));
        EXPECT_FALSE(w.model->isShowOnly({"show version", "reload"}));
    }
    {
        // No script: never show-only, and Run starts nothing.
        RunWorld w {QString()};
        w.add("A");
        // Without a script a command list can't be judged, so it counts as one that may change
        // something.
        EXPECT_FALSE(w.model->hasScript());
        EXPECT_FALSE(w.model->isShowOnly({"show version"}));
        w.run();
        EXPECT_FALSE(w.model->running());
        EXPECT_TRUE(w.app.opened.isEmpty());
    }
    {
        // A script without Device, answers that are not texts: the device fails, the files are empty.
        RunWorld w {"var VornhelmRun = { isShowOnly: function () { return 1; }, safeName: function () { "
                    "return 7; } };"};
        w.add("A");
        // The script answers 1, which JavaScript would take as true. The model insists on a real
        // boolean.
        EXPECT_FALSE(w.model->isShowOnly({"show version"}));
        w.run();
        // No tick is needed: the device fails while it is being started, after its tab has been
        // opened.
        EXPECT_EQ(w.row("A").status, "failed");
        EXPECT_EQ(w.row("A").message, "Couldn’t open the session.");
        EXPECT_EQ(w.app.opened, QStringList({"tab A"})) << "the opened tab stays";
        EXPECT_EQ(w.app.model->tabsAndWindows().tabs().size(), 1);
        // The number 7 from safeName still serves as a file name once turned into text. With no
        // Device there is no report, and with no summaryCSV no summary, but both files are written
        // all the same.
        EXPECT_EQ(w.file("7.txt"), "");
        EXPECT_EQ(w.file("summary.csv"), "");
    }
}

TEST(RunOnManyModelTest, AFailedResultsWriteIsKeptForTheView)
{
    RunWorld w;
    // A plain file where the Runs folder belongs makes it impossible to create the run's folder
    // inside, whatever rights the test runs with.
    QFile blocker(w.logs.filePath("Runs"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    w.add("A");
    QSignalSpy error(w.model.get(), &RunOnManyModel::writeErrorChanged);
    w.run();
    w.output("A", "done:[]");
    w.clock.advance(250);
    EXPECT_FALSE(w.model->running());
    EXPECT_TRUE(w.model->writeError().startsWith("Couldn’t write the results: "))
        << w.model->writeError().toStdString();
    EXPECT_EQ(error.count(), 1);
    // The folder's name is kept even though nothing could be written there; clear() is what resets
    // it together with the error and the rows.
    EXPECT_FALSE(w.model->folder().isEmpty());

    // New Run forgets it.
    w.model->clear();
    EXPECT_TRUE(w.model->writeError().isEmpty());
    EXPECT_TRUE(w.model->folder().isEmpty());
    EXPECT_EQ(w.model->rows().rowCount(), 0);
}

// Long output as pieces and the transcript as texts; a device whose script keeps throwing in its tick.
const char* piecesScript = R"JS(
var VornhelmRun = {
  safeName: function (n) { return n; },
  summaryCSV: function (rows) { return ""; },
  Device: function (o) {
    var self = this;
    this.done = false;
    this.outputs = [];
    this.start = function (now) {};
    this.feed = function (text, now) {
      if (text === "done") { self.done = true; self.status = "ok"; self.outputs = [{ command: "c", parts: ["a\n", "b\n", ""] }]; }
      if (text === "break") self.broken = true;
      return [];
    };
    this.tick = function (now) { if (self.broken) throw new Error("broken"); return []; };
    this.stop = function () {};
    this.finish = function (s, m) {};
    this.report = function (name, host) { return ["Device ", name, "\n", "a\nb\n"]; };
  }
};
)JS";

TEST(RunOnManyModelTest, OutputInPiecesAndAScriptThatKeepsFailing)
{
    RunWorld w(QString::fromUtf8(piecesScript));
    w.add("A");
    w.add("B");
    w.run(2);
    w.output("A", "done");
    w.output("B", "break");
    w.clock.advance(250);
    EXPECT_EQ(w.row("A").status, "ok");
    // The pieces "a\n", "b\n" and "" are counted as one text: two line breaks plus one.
    EXPECT_EQ(w.row("A").lines, 3);
    // B's first failure was the tick above. These ticks bring it to one below failedTickLimit, so
    // a script that fails for a while may still recover; the next tick reaches the limit.
    w.clock.advance(250 * (RunOnManyModel::failedTickLimit - 2));
    EXPECT_EQ(w.row("B").status, "running");
    w.clock.advance(250);
    EXPECT_EQ(w.row("B").status, "failed");
    EXPECT_EQ(w.row("B").message, "The run’s script failed: Error: broken");
    EXPECT_FALSE(w.model->running());
    // A report given as a list of texts is written joined, with nothing put between the pieces.
    EXPECT_EQ(w.file("A.txt"), "Device A\na\nb\n");
}

} // namespace

// The script's engine is made when the script is first needed, once, and not at start-up.
TEST(RunOnManyModelTest, TheScriptIsEvaluatedOnFirstNeedOnly)
{
    struct CountingScripts : FixtureScriptSource
    {
        // Mutable because script() is const, yet has to count its calls.
        mutable int asked = 0;
        std::optional<QString> script(const QString& name) const override
        {
            ++asked;
            return FixtureScriptSource::script(name);
        }
    };
    for (const bool withScript : {true, false}) {
        TestAppModel app;
        CountingScripts scripts;
        if (withScript)
            scripts.set(QStringLiteral("runmany"), QString::fromUtf8(deviceScript));
        ManualWaitScheduler clock;
        RunOnManyModel model({app.defaults, app.model->sessionLibrary(), app.model->tabsAndWindows(), scripts,
                              clock, std::chrono::seconds(20)});
        EXPECT_EQ(scripts.asked, 0);
        EXPECT_EQ(model.isShowOnly({"show version"}), withScript);
        EXPECT_EQ(model.hasScript(), withScript);
        // The third need in a row. The count must stay at 1 without a script too, so the answer
        // that there is none is remembered as well.
        model.startRun({}, {"show version"}, false, 1, 10, false);
        EXPECT_EQ(scripts.asked, 1);
    }
}
