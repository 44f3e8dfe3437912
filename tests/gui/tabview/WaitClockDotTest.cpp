#include "gui/waitclock/WaitClockDot.h"
#include "ManualWaitScheduler.h"
#include "core/model/Session.h"
#include "core/platform/Defaults.h"
#include "core/session/TerminalSession.h"
#include "core/waitclock/WaitClock.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Mark = WaitClockDot::Mark;

// The dot reads the tab's settings, as the tab's wait clock does.
class WaitClockDotTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    Defaults defaults {dir.filePath("settings.json")};
    std::shared_ptr<ManualWaitScheduler> time = std::make_shared<ManualWaitScheduler>();
    std::shared_ptr<TerminalSession> tab;
    std::unique_ptr<WaitClockDot> dot;

    void SetUp() override
    {
        defaults.set("waitClockOn", true);
        defaults.set("waitClockMinSeconds", 0.05);
        defaults.remove("waitClockHiddenSessions");
        Session session(defaults);
        session.name = "sw1";
        TabServices services;
        services.defaults = &defaults;
        services.clock = time;
        tab = TerminalSession::create(session, services);
        dot = std::make_unique<WaitClockDot>(*tab, defaults);
    }
    void TearDown() override
    {
        dot.reset();
        defaults.remove("waitClockOn");
        defaults.remove("waitClockMinSeconds");
        defaults.remove("waitClockHiddenSessions");
    }
};

TEST_F(WaitClockDotTest, FollowsTheWaitThroughItsPhases)
{
    EXPECT_EQ(dot->mark(), Mark::status);
    WaitClock& clock = tab->waitClock();
    clock.start("show run");
    // Under the threshold the status dot stays.
    EXPECT_EQ(dot->mark(), Mark::status);
    time->advance(120);
    EXPECT_EQ(dot->mark(), Mark::waiting);
    EXPECT_EQ(dot->helpText(), "Waiting 0:00 — show run");

    // Hidden for this session, or the clock off: the status dot again.
    WaitClock::setHidden(tab->session().id, true, defaults);
    EXPECT_EQ(dot->mark(), Mark::status);
    WaitClock::setHidden(tab->session().id, false, defaults);
    defaults.set("waitClockOn", false);
    EXPECT_EQ(dot->mark(), Mark::status);
    EXPECT_TRUE(dot->helpText().isEmpty());
    defaults.set("waitClockOn", true);

    // The prompt comes back: a check mark while the finished wait is kept.
    clock.outputArrived([] { return QStringLiteral("sw1#"); });
    time->advance(WaitClock::checkDelayMs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dot->mark() == Mark::done; }, 5000));
    EXPECT_EQ(dot->helpText(), "Done in 0:00");
}

TEST_F(WaitClockDotTest, EmptyCommandShowsOnlyTheTime)
{
    tab->waitClock().start(QString());
    time->advance(100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dot->mark() == Mark::waiting; }, 5000));
    EXPECT_EQ(dot->helpText(), "Waiting 0:00");
}

} // namespace
