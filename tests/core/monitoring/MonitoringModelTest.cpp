/*
 * Drives a whole MonitoringModel through device checks and alarms against loopback peers, with the
 * model's clock set by hand. A probing test fills `sessions`, builds the model, watches ids, and
 * then alternates clock moves and tick() with waits on the event loop, because sockets and
 * outcomes still run in real time. Results are read from states(), alarms(), the recorded sounds
 * and notifications, and the daily files. Other tests skip the probes and call raiseAlarm directly
 * to pin down acknowledging, clearing, the list limit and file escaping. Alarms are listed newest
 * first, which the index-based checks rely on.
 */
#include "LoopbackPeers.h"
#include "ManualWaitScheduler.h"
#include "MonitoringFixture.h"
#include "core/monitoring/DailyLog.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The model's callbacks capture the fixture and its environment points at the fixture's settings,
// so a model must not outlive its test. Holding it in a local variable of the test body ensures
// that.
class MonitoringModelTest
    : public ::testing::Test
    , public MonitoringFixture
{
protected:
    // Waits for the check of `id` in flight to deliver its outcome.
    static bool settle(MonitoringModel& model, const QUuid& id, int ms = 5000)
    {
        // qWaitFor runs the event loop, which lets sockets and timers make progress. An id with no
        // check in flight passes at once, so tests assert isChecking first where it matters that a
        // check really began.
        return QTest::qWaitFor([&] { return !model.isChecking(id); }, ms);
    }

    // Moves the clock past the interval and runs one pass; waits for its outcome.
    void nextCheck(MonitoringModel& model, const QUuid& id)
    {
        // One second beyond the interval makes the device surely due. With the 60 s interval these
        // tests count on, each call moves the clock 61 s, and the exact times expected below
        // follow from that.
        clock->setNow(clock->now().addSecs(model.config().interval + 1));
        model.tick();
        // A failed ASSERT leaves only this helper, not the calling test, which goes on with its
        // next line.
        ASSERT_TRUE(model.isChecking(id));
        ASSERT_TRUE(settle(model, id));
    }

    // Changes the number of failures needed for "down" and leaves the rest of the configuration as
    // the model holds it. Tests pass 1 so that a single timeout is enough.
    void setFailAfter(MonitoringModel& model, int failAfter)
    {
        MonitorConfig config = model.config();
        config.failAfter = failAfter;
        model.setConfig(config);
    }
};

TEST_F(MonitoringModelTest, UpThenDownThenUpWithAlarmsSoundsNotesAndFiles)
{
    QTcpServer server;
    // Port 0 lets the system choose a free port. The number is kept because the silent peer and
    // the second listener must later sit on the same one.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const quint16 port = server.serverPort();
    sessions = {session("core-sw1", "127.0.0.1", port)};
    const QUuid id = sessions.first().id;
    auto model = make();

    model->setWatched({id}, true);
    EXPECT_EQ(model->config().watched, QList<QUuid> {id});
    ASSERT_TRUE(model->isChecking(id)); // checked at once
    ASSERT_TRUE(settle(*model, id));
    DeviceState state = model->states().value(id);
    EXPECT_EQ(state.state, "up");
    EXPECT_EQ(state.error, "");
    EXPECT_TRUE(state.ms.has_value());
    // The set clock does not move while the check runs, so the state's start equals the current
    // time exactly.
    EXPECT_EQ(state.since, clock->now());

    // The listener goes away and the port stops answering at all.
    server.close();
    // This is the time nextCheck is about to set, 10:01:01, taken beforehand so it can be compared
    // once the device is down.
    const QDateTime wentQuiet = clock->now().addSecs(model->config().interval + 1);
    {
        // The silent peer lives only in this block. It must have given up the port before the
        // server listens there again.
        LoopbackPeers::BlackHole hole(port);
        ASSERT_TRUE(hole.isValid());
        nextCheck(*model, id);
        EXPECT_EQ(model->states().value(id).state, "up"); // one failure is not down yet
        EXPECT_EQ(model->states().value(id).error, "No answer");
        EXPECT_FALSE(model->states().value(id).ms.has_value());
        EXPECT_TRUE(model->alarms().isEmpty());

        // The second failure in a row, at 10:02:02, is what turns the state to "down" under the
        // default configuration.
        nextCheck(*model, id);
        state = model->states().value(id);
        EXPECT_EQ(state.state, "down");
        // An outage counts from its first failed check, 10:01:01, not from the check that
        // confirmed it at 10:02:02.
        EXPECT_EQ(state.since, wentQuiet);
        ASSERT_EQ(model->alarms().size(), 1);
        const MonitorAlarm alarm = model->alarms().first();
        EXPECT_EQ(alarm.level, "critical");
        EXPECT_EQ(alarm.kind, "down");
        EXPECT_EQ(alarm.device, "core-sw1");
        EXPECT_EQ(alarm.text,
                  QStringLiteral("core-sw1 (127.0.0.1) is down — no answer on port %1.").arg(port));
        // The key holds the session's id rather than its name, in upper case and without braces.
        // Later failures find the open alarm by it.
        EXPECT_EQ(alarm.key, "down:" + id.toString(QUuid::WithoutBraces).toUpper());
        EXPECT_EQ(sounds, QStringList {"Sosumi"});
        ASSERT_EQ(notifications.size(), 1);
        EXPECT_EQ(notifications.first().first, QStringLiteral("🔴 core-sw1"));
        EXPECT_EQ(model->openAlarmCount(), 1);

        // Still down: the same alarm counts up, silently.
        nextCheck(*model, id);
        ASSERT_EQ(model->alarms().size(), 1);
        EXPECT_EQ(model->alarms().first().count, 2);
        EXPECT_EQ(model->alarms().first().last, clock->now());
        EXPECT_EQ(sounds.size(), 1);
        EXPECT_EQ(notifications.size(), 1);
    }

    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, port));
    nextCheck(*model, id);
    EXPECT_EQ(model->states().value(id).state, "up");
    const MonitorAlarm closed = model->alarms().first();
    EXPECT_FALSE(closed.active);
    EXPECT_EQ(closed.clearedAt, clock->now());
    // The check that succeeds runs at 10:04:04. From 10:01:01 that is 183 s, hence 3m 3s.
    EXPECT_EQ(closed.note, "Back up after 3m 3s");
    EXPECT_EQ(model->openAlarmCount(), 0);
    ASSERT_EQ(notifications.size(), 2);
    EXPECT_EQ(notifications.last(),
              std::make_pair(QStringLiteral("🟢 core-sw1 is back up"), QStringLiteral("Down for 3m 3s.")));
    EXPECT_EQ(sounds.size(), 1); // recoveries are silent

    const QStringList lines = fileLines("Alarms");
    // Four checks followed the first one, but only raising and closing the alarm write a line. The
    // repeat at 10:03:03 leaves no trace in the file.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.at(0), QStringLiteral("2025-03-01T10:02:02Z\tCRITICAL\tcore-sw1\t%1").arg(closed.text));
    EXPECT_EQ(lines.at(1), "2025-03-01T10:04:04Z\tCLEAR\tcore-sw1\tBack up after 3m 3s");
}

TEST_F(MonitoringModelTest, RefusedCountsAsAnsweredAndBlackHolesTimeOut)
{
    // Nothing listens on this port, so the system refuses the connection at once. A refusal still
    // proves that the host is there, which is why the device is "up" with a response time and a
    // note in `error`.
    const quint16 closedPort = LoopbackPeers::freePort();
    LoopbackPeers::BlackHole hole;
    ASSERT_TRUE(hole.isValid());
    sessions = {session("closed", "127.0.0.1", closedPort), session("silent", "127.0.0.1", hole.port())};
    auto model = make();
    // With one failure enough, the check that setWatched starts decides both states and the clock
    // need not move.
    setFailAfter(*model, 1);
    model->setWatched({sessions.at(0).id, sessions.at(1).id}, true);
    ASSERT_TRUE(settle(*model, sessions.at(0).id));
    ASSERT_TRUE(settle(*model, sessions.at(1).id));

    const DeviceState refused = model->states().value(sessions.at(0).id);
    EXPECT_EQ(refused.state, "up");
    EXPECT_EQ(refused.error, "port closed");
    EXPECT_TRUE(refused.ms.has_value());

    const DeviceState silent = model->states().value(sessions.at(1).id);
    EXPECT_EQ(silent.state, "down");
    EXPECT_EQ(silent.error, "No answer");
    EXPECT_FALSE(silent.ms.has_value());
    ASSERT_EQ(model->alarms().size(), 1);
    EXPECT_EQ(model->alarms().first().device, "silent");
}

TEST_F(MonitoringModelTest, OnlyDueProbeableSessionsAreChecked)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    // The first three sessions carry the port of the live server, so only their protocol or their
    // empty host can keep them from being probed.
    sessions = {session("serial", "127.0.0.1", server.serverPort(), ConnProtocol::serial),
                session("local", "127.0.0.1", server.serverPort(), ConnProtocol::local),
                session("no host", "", server.serverPort()), session("ok", "127.0.0.1", server.serverPort())};
    const QUuid ok = sessions.last().id;
    auto model = make();
    QList<QUuid> ids;
    for (const Session& s : sessions)
        ids.append(s.id);
    // An id that no session has stays in the watch list but gets no state.
    const QUuid missing = QUuid::createUuid();
    ids.append(missing);
    model->setWatched(ids, true);
    EXPECT_EQ(model->config().watched, ids); // the order given
    EXPECT_EQ(model->states().size(), 1);
    EXPECT_TRUE(model->states().contains(ok));
    ASSERT_TRUE(settle(*model, ok));

    // Due again only a whole interval after the result.
    clock->setNow(clock->now().addSecs(59));
    // 59 s after the result is one second short of the 60 s interval. The next step reaches it
    // exactly, which shows that the limit itself counts as due.
    model->tick();
    EXPECT_FALSE(model->isChecking(ok));
    clock->setNow(clock->now().addSecs(1));
    model->tick();
    EXPECT_TRUE(model->isChecking(ok));
    // One check at a time.
    clock->setNow(clock->now().addSecs(600));
    // The clock has run ten more intervals while a check is in flight. The tick must leave that
    // check to deliver its outcome, after which the id is idle again.
    model->tick();
    EXPECT_TRUE(settle(*model, ok));
}

TEST_F(MonitoringModelTest, UnwatchingClosesTheDownAlarmAndKeepsTheOrder)
{
    LoopbackPeers::BlackHole hole;
    sessions = {session("a", "127.0.0.1", hole.port()), session("b", "127.0.0.1", hole.port()),
                session("c", "127.0.0.1", hole.port())};
    auto model = make();
    setFailAfter(*model, 1);
    // The order c, a, b differs from the session order, so the c, b left after removing a shows
    // that the watch list keeps its own order.
    model->setWatched({sessions.at(2).id, sessions.at(0).id, sessions.at(1).id}, true);
    for (const Session& s : sessions)
        ASSERT_TRUE(settle(*model, s.id));
    ASSERT_EQ(model->openAlarmCount(), 3);

    model->setWatched({sessions.at(0).id}, false);
    EXPECT_EQ(model->config().watched, (QList<QUuid> {sessions.at(2).id, sessions.at(1).id}));
    EXPECT_FALSE(model->states().contains(sessions.at(0).id));
    // The three outcomes may arrive in any order, so the alarm is found by device name and not by
    // position.
    const auto closed = std::find_if(model->alarms().begin(), model->alarms().end(),
                                     [](const MonitorAlarm& a) { return a.device == "a"; });
    ASSERT_NE(closed, model->alarms().end());
    EXPECT_FALSE(closed->active);
    EXPECT_EQ(closed->note, "No longer watched");
    EXPECT_EQ(model->openAlarmCount(), 2);
    // Saved at once.
    Defaults reread(defaults.filePath());
    // A second Defaults object on the same path reads the file itself, so this proves that the
    // change was written and not just held in memory.
    EXPECT_EQ(MonitorConfig::fromBytes(*reread.data("monitorConfig"))->watched, model->config().watched);
}

TEST_F(MonitoringModelTest, UnwatchingDuringACheckLeavesOnlyTheDueTime)
{
    LoopbackPeers::BlackHole hole;
    sessions = {session("a", "127.0.0.1", hole.port())};
    const QUuid id = sessions.first().id;
    auto model = make();
    setFailAfter(*model, 1);
    model->setWatched({id}, true);
    ASSERT_TRUE(model->isChecking(id));
    // The session is dropped while its probe still waits for an answer. With failAfter at 1 that
    // one timeout would do for an alarm, so both the state and the alarm list must stay empty.
    model->setWatched({id}, false);
    ASSERT_TRUE(settle(*model, id));
    EXPECT_FALSE(model->states().contains(id));
    EXPECT_TRUE(model->alarms().isEmpty());
}

TEST_F(MonitoringModelTest, StopEndsChecksInFlight)
{
    LoopbackPeers::BlackHole hole;
    ASSERT_TRUE(hole.isValid());
    sessions = {session("a", "127.0.0.1", hole.port())};
    const QUuid id = sessions.first().id;
    auto model = make();
    setFailAfter(*model, 1);
    // stop() does nothing on a model that was not started, so the start is needed for the stop
    // below to have an effect.
    model->start();
    model->setWatched({id}, true);
    ASSERT_TRUE(model->isChecking(id));
    model->stop();
    EXPECT_FALSE(model->isChecking(id));

    // A second model checks the same silent port after it, with the same time limit: once that one
    // is down, the stopped check would have ended too.
    auto witness = make();
    setFailAfter(*witness, 1);
    witness->setWatched({id}, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !witness->alarms().isEmpty(); }, 5000));
    // Both models record into the fixture's one `sounds` list. A late outcome of the stopped check
    // would show up here as an alarm or below as a second sound.
    EXPECT_TRUE(model->alarms().isEmpty());
    EXPECT_EQ(sounds.size(), 1); // the witness's
}

TEST_F(MonitoringModelTest, WithoutTheScriptStatesStayUnknownAndChecksStillRun)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    sessions = {session("a", "127.0.0.1", server.serverPort())};
    const QUuid id = sessions.first().id;
    // The script cannot be loaded from this path. The probe itself does not need it, but turning
    // an outcome into a state does.
    auto model = make(QStringLiteral(":/no-such-monitor.js"));
    model->setWatched({id}, true);
    ASSERT_TRUE(model->isChecking(id));
    ASSERT_TRUE(settle(*model, id));
    EXPECT_EQ(model->states().value(id).state, "unknown");
    // 30 s is half an interval, so a check now would mean that no due time had been recorded.
    clock->setNow(clock->now().addSecs(30));
    model->tick();
    EXPECT_FALSE(model->isChecking(id)); // the due time was still set
}

TEST_F(MonitoringModelTest, DemoChecksMakeNoConnection)
{
    sessions = {session("quiet", "203.0.113.1"), session("fine", "192.0.2.10")};
    // A model of its own in demo mode.
    MonitoringModel::Environment demoEnv;
    // make() has no switch for demo probes, so the environment is filled by hand. It shares the
    // fixture's settings, sessions, folders and clock, while notifications and sounds are
    // discarded.
    demoEnv.defaults = &defaults;
    demoEnv.sessions = [this] { return sessions; };
    demoEnv.logFolder = [this] { return logFolder(); };
    demoEnv.asideFolder = dir.filePath("data");
    demoEnv.clock = clock;
    demoEnv.scriptTimeLimit = std::chrono::seconds(30);
    demoEnv.demoProbes = true;
    demoEnv.notify = [](const QString&, const QString&) {};
    demoEnv.playSound = [](const QString&) {};
    MonitoringModel demo(demoEnv);
    demo.setWatched({sessions.at(0).id, sessions.at(1).id}, true);
    ASSERT_TRUE(settle(demo, sessions.at(0).id));
    ASSERT_TRUE(settle(demo, sessions.at(1).id));
    // Only the error is compared here, since a single failure does not yet change the state to
    // "down" without setFailAfter.
    EXPECT_EQ(demo.states().value(sessions.at(0).id).error, "No answer");
    const DeviceState fine = demo.states().value(sessions.at(1).id);
    EXPECT_EQ(fine.state, "up");
    ASSERT_TRUE(fine.ms.has_value());
    EXPECT_GE(*fine.ms, 2);
    EXPECT_LE(*fine.ms, 20);
}

TEST_F(MonitoringModelTest, StartAndStop)
{
    const auto time = std::make_shared<ManualWaitScheduler>();
    // The manual timers must be in place before make(), which is where they are handed to the
    // clock.
    timers = time;
    auto model = make();
    MonitorConfig config = model->config();
    config.syslogOn = true;
    config.syslogPort = LoopbackPeers::freePort();
    model->setConfig(config);

    model->stop(); // not started: nothing
    EXPECT_FALSE(model->isStarted());
    model->start();
    // A repeated start must not queue a second deferred start, because the single stop below has
    // to cancel everything.
    model->start();
    EXPECT_TRUE(model->isStarted());
    // Stopping before the deferred start cancels it.
    model->stop();
    // The wait is longer than the 1500 that brings up the listener after the next start, so a
    // start left pending would have fired by now.
    time->advance(1800);
    EXPECT_FALSE(model->syslogListening());

    model->start();
    time->advance(1500);
    // The manual time only triggers the start. The listener's result may still need real turns of
    // the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->syslogListening().has_value(); }, 5000));
    model->handleSyslog("<13>waiting line", "192.0.2.1");
    EXPECT_EQ(model->pendingLog().size(), 1);
    model->stop();
    EXPECT_FALSE(model->syslogListening());
    EXPECT_TRUE(model->pendingLog().isEmpty()); // written on stop
    EXPECT_EQ(fileLines("Syslog").size(), 1);
}

TEST_F(MonitoringModelTest, AlarmOperationsAndBadge)
{
    auto model = make();
    // The spy keeps the arguments of every badgeChanged signal; the first argument of the last one
    // is the current number of open alarms.
    QSignalSpy badge(model.get(), &MonitoringModel::badgeChanged);
    model->raiseAlarm("critical", "down", "a", "a is down", "down:A");
    model->raiseAlarm("major", "syslog", "b", "b said", "sys:b:said");
    model->raiseAlarm("minor", "syslog", "c", "c said", "sys:c:said");
    model->raiseAlarm("weird", "syslog", "d", "d said", "sys:d:said");
    // The unknown level "weird" plays the same sound as "major", yet the titles below give it the
    // mark of "minor".
    EXPECT_EQ(sounds, (QStringList {"Sosumi", "Basso", "Basso"})); // minor is silent
    QStringList titles;
    for (const auto& [title, body] : notifications)
        titles.append(title);
    EXPECT_EQ(titles, (QStringList {"🔴 a", "🟠 b", "🟡 c", "🟡 d"}));
    EXPECT_EQ(badge.last().at(0).toInt(), 4);

    // Newest first, the list reads d, c, b, a, so b is at index 2. The repeat further down must
    // not move it.
    const QUuid bId = model->alarms().at(2).id;
    model->acknowledge(bId);
    EXPECT_EQ(model->openAlarmCount(), 3);
    // A repeat of an acknowledged alarm stays acknowledged.
    model->raiseAlarm("major", "syslog", "b", "b said again", "sys:b:said");
    EXPECT_TRUE(model->alarms().at(2).acked);
    EXPECT_EQ(model->alarms().at(2).count, 2);
    EXPECT_EQ(badge.last().at(0).toInt(), 3);

    // Clears the syslog alarms, the acknowledged one included, but leaves a device's outage open.
    model->clearAll();
    EXPECT_EQ(model->openAlarmCount(), 1); // the down alarm stays
    EXPECT_TRUE(model->alarms().last().active);
    EXPECT_EQ(model->alarms().first().note, "cleared");
    // Without an id every open alarm is acknowledged. Acknowledged alarms no longer count as open,
    // though they remain active.
    model->acknowledge();
    EXPECT_EQ(model->openAlarmCount(), 0);
    EXPECT_EQ(badge.last().at(0).toInt(), 0);
    // Clearing by id closes a down alarm too, unlike clearAll().
    model->clearAlarm(model->alarms().last().id);
    EXPECT_FALSE(model->alarms().last().active);

    // A closed alarm never opens again: the same key makes a new one.
    model->raiseAlarm("critical", "down", "a", "a is down", "down:A");
    EXPECT_EQ(model->alarms().size(), 5);
}

TEST_F(MonitoringModelTest, AtMost1000Alarms)
{
    auto model = make();
    // Each key is different, so nothing folds and 1001 alarms are made. The oldest, with text "0",
    // has to make room.
    for (int i = 0; i < 1001; ++i)
        model->raiseAlarm("minor", "syslog", "d", QString::number(i), QStringLiteral("sys:d:%1").arg(i));
    ASSERT_EQ(model->alarms().size(), 1000);
    EXPECT_EQ(model->alarms().first().text, "1000");
    EXPECT_EQ(model->alarms().last().text, "1");
}

TEST_F(MonitoringModelTest, DailyFilesUseTheLocalDateAndEscapeFields)
{
    // Just after local midnight: the new day's file, with the time inside in UTC.
    clock->setNow(QDateTime(QDate(2025, 3, 2), QTime(0, 0, 1), Qt::LocalTime));
    auto model = make();
    model->raiseAlarm("major", "syslog", "dev\tice", "line one\nCRITICAL\tforged\r", "k");
    // The file name follows the local date while the time inside is UTC. One hour east of UTC, for
    // example, this moment is 23:00:01 on March 1, yet the line belongs in the file for March 2.
    const QString expectedFile = QDir(logFolder()).filePath("Alarms/alarms-2025-03-02.log");
    QFile file(expectedFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // Tabs and line breaks in the fields come out as a backslash and a letter. The only real tabs
    // separate the columns and the only real line feed ends the entry, so a text cannot pass for
    // an entry of its own.
    EXPECT_EQ(text,
              DailyLog::timeText(clock->now()) + "\tMAJOR\tdev\\tice\tline one\\nCRITICAL\\tforged\\r\n");
    EXPECT_TRUE(DailyLog::timeText(clock->now()).endsWith('Z'));
}

} // namespace
