#include "ManualWaitScheduler.h"

#include "core/model/JsonRead.h"
#include "core/platform/Defaults.h"
#include "core/waitclock/WaitClock.h"
#include "core/waitclock/WaitClockSettingsSection.h"
#include "core/waitclock/WaitHistoryStore.h"
#include "core/waitclock/WaitScheduler.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class WaitClockTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    Defaults defaults {dir.filePath("settings.json")};
    WaitHistoryStore history {dir.path()};
    std::shared_ptr<ManualWaitScheduler> time = std::make_shared<ManualWaitScheduler>();
    std::unique_ptr<WaitClock> clock = std::make_unique<WaitClock>(defaults, history, time);
    QList<WaitRecord> reported;
    QString lastLine;

    void SetUp() override
    {
        defaults.set("waitClockOn", true);
        clock->setSessionID(QUuid::fromString(QStringLiteral("{6F1E0C7A-1B2C-4D3E-8F90-A1B2C3D4E5F6}")));
        clock->onFinish = [this](const WaitRecord& r) { reported.append(r); };
    }

    // Output that ends with `line`, then `ms` of quiet.
    void output(const QString& line, qint64 quietMs = 0)
    {
        lastLine = line;
        clock->outputArrived([this] { return lastLine; });
        time->advance(quietMs);
    }

    // A command that runs for `seconds` and ends at a prompt.
    void timedCommand(const QString& command, double seconds)
    {
        clock->start(command);
        time->advance(std::llround(seconds * 1000) - WaitClock::checkDelayMs);
        output("core-sw1#", WaitClock::checkDelayMs);
    }
};

} // namespace

TEST_F(WaitClockTest, CommandEndingAtAPromptIsRecordedWithItsDuration)
{
    clock->start("  show running-config  ");
    EXPECT_TRUE(clock->isRunning());
    EXPECT_EQ(clock->command(), "show running-config");
    time->advance(2000);
    output("Building configuration...", 400);
    output("  description uplink", 1000);
    EXPECT_TRUE(clock->isRunning()) << "no prompt yet";
    time->advance(1600);
    output("core-sw1#  ", 499);
    EXPECT_TRUE(clock->isRunning()) << "checked only after 0.5 s of quiet";
    time->advance(1);

    EXPECT_FALSE(clock->isRunning());
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported[0].command, "show running-config");
    EXPECT_DOUBLE_EQ(reported[0].seconds, 5.5);
    EXPECT_EQ(reported[0].ended, time->now());
    EXPECT_EQ(clock->finished(), reported[0]);
    EXPECT_EQ(clock->history(), reported);

    time->advance(3999);
    EXPECT_TRUE(clock->finished());
    time->advance(1);
    EXPECT_FALSE(clock->finished());
}

TEST_F(WaitClockTest, OutputWithoutAPromptKeepsItRunning)
{
    clock->start("copy tftp: flash:");
    for (int i = 0; i < 20; ++i)
        output(QString(i, '!'), 300);
    output("Accessing tftp://10.0.0.5/image.bin...", 10000);
    EXPECT_TRUE(clock->isRunning());
    EXPECT_TRUE(reported.isEmpty());
    // No output at all: never tested, still running.
    time->advance(60000);
    EXPECT_TRUE(clock->isRunning());
}

TEST_F(WaitClockTest, CancelRestartAndShortWaitsRecordNothing)
{
    clock->start("ping 10.0.0.1");
    time->advance(5000);
    output("!!!!!");
    clock->cancel();
    EXPECT_FALSE(clock->isRunning());
    time->advance(1000);

    // A second Enter restarts the clock; the first wait is not recorded.
    clock->start("first");
    time->advance(5000);
    clock->start("second");
    time->advance(1000);
    output("r1>", 500);
    EXPECT_FALSE(clock->isRunning());
    EXPECT_TRUE(reported.isEmpty()) << "1.5 s is below the 2 s threshold";
    EXPECT_TRUE(history.history(clock->sessionID()).isEmpty());

    // Off: start does nothing.
    defaults.set("waitClockOn", false);
    clock->start("show version");
    EXPECT_FALSE(clock->isRunning());
}

TEST_F(WaitClockTest, ThresholdFollowsTheSetting)
{
    struct Case
    {
        QVariant setting;
        double seconds;
        bool recorded;
    };
    const Case cases[] = {
        {QVariant(), 1.9, false}, {QVariant(), 2.0, true}, {0, 1.9, false},
        {-3, 2.0, true},          {0.5, 0.6, true},        {3, 2.9, false},
    };
    for (const Case& c : cases) {
        defaults.set("waitClockMinSeconds", c.setting);
        reported.clear();
        clock->start("cmd");
        time->advance(std::llround(c.seconds * 1000) - WaitClock::checkDelayMs);
        output("r1#", WaitClock::checkDelayMs);
        EXPECT_EQ(!reported.isEmpty(), c.recorded) << c.setting.toString().toStdString() << " " << c.seconds;
    }
}

TEST_F(WaitClockTest, EnterWithinTheShowTimeClearsFinishedAndTheOldClearLeavesTheNewOneAlone)
{
    timedCommand("show ip route", 3);
    ASSERT_TRUE(clock->finished());
    time->advance(1000);
    clock->start("show arp");
    EXPECT_FALSE(clock->finished());
    time->advance(5000);
    output("r1#", 500);
    ASSERT_EQ(reported.size(), 2);
    EXPECT_EQ(clock->finished(), reported[1]);
    time->advance(3000); // the first record's clear has fired by now
    EXPECT_EQ(clock->finished(), reported[1]);
}

TEST_F(WaitClockTest, CommandsAreCutTo80CharactersAndEmptyCommandsAreTimed)
{
    clock->start("   " + QString(100, 'x') + "  ");
    EXPECT_EQ(clock->command(), QString(80, 'x'));
    // Cut between characters, never inside one.
    QString flags;
    for (int i = 0; i < 100; ++i)
        flags += QString::fromUtf8("🇩🇪");
    clock->start(flags);
    EXPECT_EQ(clock->command(), flags.left(80 * 4));
    timedCommand("", 3);
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported[0].command, "");
}

TEST_F(WaitClockTest, HiddenSessionsAreStillTimed)
{
    const QUuid id = clock->sessionID();
    WaitClock::setHidden(id, true, defaults);
    EXPECT_TRUE(WaitClock::isHidden(id, defaults));
    EXPECT_EQ(defaults.stringList("waitClockHiddenSessions"), QStringList {json::uuidText(id)});
    timedCommand("show clock", 2.5);
    EXPECT_EQ(reported.size(), 1);
    WaitClock::setHidden(id, false, defaults);
    EXPECT_FALSE(WaitClock::isHidden(id, defaults));
}

TEST_F(WaitClockTest, UsualTimeIsTheMedianOfTheNewestThreeNormalisedRuns)
{
    timedCommand("show run", 10);
    clock->start("SHOW   RUN\t");
    EXPECT_EQ(clock->usual(), 10.0);
    clock->cancel();
    timedCommand("show run", 20);
    EXPECT_EQ(history.usual("show run", clock->sessionID()), 20.0) << "two runs: the longer";
    timedCommand("show run", 30);
    EXPECT_EQ(history.usual("show run", clock->sessionID()), 20.0);
    timedCommand("show run", 40);
    EXPECT_EQ(history.usual("show run", clock->sessionID()), 30.0) << "the oldest run no longer counts";
    EXPECT_EQ(history.usual("", clock->sessionID()), std::nullopt);
    EXPECT_EQ(history.usual("show version", clock->sessionID()), std::nullopt);

    timedCommand("show version", 5);
    const QList<WaitClock::UsualTime> rows = clock->usualTimes();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], (WaitClock::UsualTime {"show version", 5, 1}));
    EXPECT_EQ(rows[1], (WaitClock::UsualTime {"show run", 30, 4}));
}

TEST_F(WaitClockTest, ClockGoneBeforeItsCheckDoesNothing)
{
    clock->start("reload");
    time->advance(3000);
    output("r1#");
    clock.reset();
    time->advance(1000);
    EXPECT_TRUE(reported.isEmpty());
    EXPECT_EQ(time->pending(), 0u);
}

TEST(WaitClockPrompt, PromptLines)
{
    QTemporaryDir dir;
    Defaults defaults(dir.filePath("settings.json"));
    struct Case
    {
        const char* line;
        bool prompt;
    };
    const Case cases[] = {
        {"core-sw1#", true},    {"core-sw1#   ", true}, {"Password:", true},      {"Continue? ", true},
        {"  --more--  ", true}, {" --More-- ", true},   {"Copying... 45%", true}, {"[admin@fw1] >", true},
        {"user@host:~$", true}, {"Loading...", false},  {"-- more --", false},    {"", false},
        {" \t ", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WaitClock::isPromptLine(QString::fromUtf8(c.line), defaults), c.prompt) << c.line;

    defaults.set("waitClockPattern", "^RP/0/RSP0/CPU0:\\S+ ready$");
    EXPECT_TRUE(WaitClock::isPromptLine("RP/0/RSP0/CPU0:edge1 ready", defaults));
    EXPECT_TRUE(WaitClock::isPromptLine("core-sw1#", defaults)) << "built-in tests still apply";
    defaults.set("waitClockPattern", "(");
    EXPECT_TRUE(WaitClock::isPromptLine("core-sw1#", defaults));
    EXPECT_FALSE(WaitClock::isPromptLine("Loading...", defaults));
}

TEST(WaitClockText, CommandFromLineAndDurationText)
{
    EXPECT_EQ(WaitClock::commandFromLine("core-sw1#show ip int brief"), "show ip int brief");
    EXPECT_EQ(WaitClock::commandFromLine("[fw1] > /ip route print"), "/ip route print");
    EXPECT_EQ(WaitClock::commandFromLine("user@host:~$ ls -l"), "ls -l");
    const QString noPrompt = QString(70, 'a') + "# x";
    EXPECT_EQ(WaitClock::commandFromLine(noPrompt), noPrompt);
    EXPECT_EQ(WaitClock::commandFromLine("no prompt at all"), "no prompt at all");

    const std::pair<double, const char*> durations[] = {
        {0, "0:00"},         {59.99, "0:59"},     {61, "1:01"}, {3599, "59:59"},        {3600, "1:00:00"},
        {3661.5, "1:01:01"}, {36000, "10:00:00"}, {-5, "0:00"}, {std::nan(""), "0:00"},
    };
    for (const auto& [seconds, text] : durations)
        EXPECT_EQ(durationText(seconds), text) << seconds;
}

TEST(WaitHistory, RoundTripCapAndStrictLoading)
{
    QTemporaryDir dir;
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    const QDateTime ended = QDateTime(QDate(2025, 3, 3), QTime(9, 5, 7, 250), Qt::UTC);
    {
        WaitHistoryStore store(dir.path());
        store.add(WaitRecord {QUuid::createUuid(), "keep", 1.5, ended}, b);
        for (int i = 0; i < 501; ++i)
            store.add(WaitRecord {QUuid::createUuid(), QString::number(i), double(i), ended}, a);
        ASSERT_EQ(store.history(a).size(), 500);
        EXPECT_EQ(store.history(a).first().command, "500");
        EXPECT_EQ(store.history(a).last().command, "1") << "the oldest is dropped";
    }
    WaitHistoryStore reloaded(dir.path());
    EXPECT_EQ(reloaded.history(a).size(), 500);
    ASSERT_EQ(reloaded.history(b).size(), 1);
    EXPECT_EQ(reloaded.history(b).first().ended, ended);

    QFile file(dir.filePath("wait-history.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    file.close();
    EXPECT_FALSE(text.contains('\n'));
    const QJsonObject json = QJsonDocument::fromJson(text).object();
    ASSERT_TRUE(json.contains(json::uuidText(b)));
    const QJsonObject record = json.value(json::uuidText(b)).toArray().first().toObject();
    EXPECT_DOUBLE_EQ(record.value("ended").toDouble(), 762685507.25) << "seconds since 2001";
    EXPECT_EQ(record.value("id").toString(), record.value("id").toString().toUpper());

    reloaded.clear(a);
    EXPECT_TRUE(reloaded.history(a).isEmpty());
    EXPECT_EQ(WaitHistoryStore(dir.path()).history(b).size(), 1);

    // One record without "ended": the whole history is unreadable, kept aside, and starts empty.
    QJsonObject broken = json;
    QJsonArray list = broken.value(json::uuidText(b)).toArray();
    QJsonObject bad = list.first().toObject();
    bad.remove("ended");
    list.append(bad);
    broken.insert(json::uuidText(b), list);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(broken).toJson());
    file.close();
    WaitHistoryStore damaged(dir.path());
    EXPECT_TRUE(damaged.all().isEmpty());
    EXPECT_TRUE(damaged.takeNotice());
    EXPECT_EQ(QDir(dir.path()).entryList({"wait-history.json.unreadable-*"}).size(), 1);
}

TEST(SystemWaitScheduler, RunsDueTasksOnTheEventLoopAndDropsCancelledOnes)
{
    int ran = 0;
    int cancelled = 0;
    {
        SystemWaitScheduler scheduler;
        scheduler.schedule(10, [&] { ++ran; });
        scheduler.cancel(scheduler.schedule(10, [&] { ++cancelled; }));
        EXPECT_TRUE(QTest::qWaitFor([&] { return ran == 1; }, 2000));
        EXPECT_EQ(cancelled, 0);
        scheduler.schedule(10, [&] { ++ran; });
    }
    // Pending tasks end with their scheduler: an event-loop timer due after the dropped task has
    // fired, so that task would have run by then.
    bool later = false;
    QTimer::singleShot(30, Qt::PreciseTimer, [&] { later = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return later; }, 5000));
    EXPECT_EQ(ran, 1);
}

TEST(WaitClockSettings, DefaultsWrongTypesAndChangeSignals)
{
    QTemporaryDir dir;
    Defaults defaults(dir.filePath("settings.json"));
    WaitClockSettingsSection section(defaults);
    EXPECT_FALSE(section.on());
    EXPECT_EQ(section.minSeconds(), 2.0);
    EXPECT_TRUE(section.notify());
    EXPECT_FALSE(section.sound());
    EXPECT_EQ(section.pattern(), "");
    EXPECT_EQ(section.bigSize(), "medium");
    EXPECT_EQ(section.bigPosition(), "top");

    QSignalSpy changed(&section, &WaitClockSettingsSection::changed);
    section.setOn(true);
    section.setMinSeconds(0.5);
    defaults.set("waitClockNotify", "no");
    defaults.set("unrelatedKey", true);
    EXPECT_EQ(changed.count(), 3);
    EXPECT_TRUE(WaitClock::isOn(defaults));
    EXPECT_EQ(defaults.doubleValue("waitClockMinSeconds"), 0.5);
    EXPECT_TRUE(section.notify()) << "not a Boolean: the default";
    EXPECT_TRUE(WaitClock::notifyEnabled(defaults));
    section.setNotify(false);
    EXPECT_FALSE(WaitClock::notifyEnabled(defaults));
    section.setBigSize("large");
    EXPECT_EQ(defaults.string("waitClockBigSize"), "large");
}

TEST(WaitHistory, FailedSavesAndAFileThatIsNoRegularFileBecomeNotices)
{
    QTemporaryDir dir;
    QFile taken(dir.filePath("taken"));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    WaitHistoryStore store(dir.filePath("taken"));
    QSignalSpy notices(&store, &WaitHistoryStore::noticeRaised);
    const WaitRecord record {QUuid::createUuid(), "show run", 1.5, QDateTime::currentDateTimeUtc()};
    store.add(record, QUuid::createUuid());
    store.add(record, QUuid::createUuid());
    ASSERT_EQ(notices.count(), 1) << "one notice per run";
    EXPECT_TRUE(notices.at(0).at(0).toString().contains("wait-history.json"));

    ASSERT_TRUE(QFile::link("/dev/zero", dir.filePath("wait-history.json")));
    WaitHistoryStore zero(dir.path());
    EXPECT_TRUE(zero.all().isEmpty());
    const auto notice = zero.takeNotice();
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->contains("not a regular file"));
}
