/*
 * Checks the rules that turn a wait into a big on-screen clock: its size, place, face and caption,
 * and the state it is in. The first tests call plain functions with fixed values. The fixture then
 * drives a real WaitClock on hand-moved time: a command starts, time passes, a prompt arrives and
 * ends the wait, and the recorded duration becomes the usual time of the next run.
 */
#include "ManualWaitScheduler.h"

#include "core/platform/Defaults.h"
#include "core/waitclock/BigClockRules.h"
#include "core/waitclock/WaitClock.h"
#include "core/waitclock/WaitHistoryStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Names match exactly, so "Small" gets the fallback of 96 like any unknown name.
TEST(BigClockRules, DiameterBySize)
{
    EXPECT_EQ(bigClockDiameter("small"), 64);
    EXPECT_EQ(bigClockDiameter("large"), 140);
    for (const char* other : {"medium", "", "huge", "Small"})
        EXPECT_EQ(bigClockDiameter(other), 96) << other;
}

TEST(BigClockRules, OffsetIsClampedToTheArea)
{
    struct Case
    {
        QPointF wanted;
        QSizeF area;
        bool atBottom;
        QPointF applied;
    };
    // Offsets count from the clock's corner on the right, so x runs from 0 down to -(W - d - 28):
    // 1000 - 96 - 28 = 876. The vertical room is 600 - 96 - 70 = 434, downwards at the top and
    // upwards at the bottom. In the 100 by 120 area both rooms come out negative and count as 0. A
    // NaN coordinate becomes 0 without touching the other one.
    const Case cases[] = {
        {{-2000, 0}, {1000, 600}, false, {-876, 0}}, // pinned at the left margin
        {{-1500, 0}, {1000, 600}, false, {-876, 0}}, // dragged back 500: still pinned
        {{300, 0}, {1000, 600}, false, {0, 0}}, // never right of the corner
        {{-100, 2000}, {1000, 600}, false, {-100, 434}}, // top: down to H - d - 70
        {{0, -50}, {1000, 600}, false, {0, 0}}, // top: never up
        {{0, -2000}, {1000, 600}, true, {0, -434}}, // bottom: up to the same room
        {{0, 200}, {1000, 600}, true, {0, 0}}, // a downward offset from the top, at the bottom
        {{-50, 50}, {100, 120}, false, {0, 0}}, // an area smaller than the clock
        {{std::numeric_limits<double>::quiet_NaN(), 5}, {1000, 600}, false, {0, 5}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clampedClockOffset(c.wanted, c.area, 96, c.atBottom), c.applied)
            << c.wanted.x() << "," << c.wanted.y() << " bottom " << c.atBottom;
}

TEST(BigClockRules, FaceParts)
{
    // Six degrees a second within the current minute: 65 s is 5 s into it, so 30. Negative times
    // count as 0.
    EXPECT_EQ(bigClockHandAngle(65), 30);
    EXPECT_EQ(bigClockHandAngle(-3), 0);
    EXPECT_EQ(bigClockMinuteDots(59.9), 0);
    // One dot for each full minute: 661 s gives 11, and 13 minutes stop at 12.
    EXPECT_EQ(bigClockMinuteDots(11 * 60 + 1), 11);
    EXPECT_EQ(bigClockMinuteDots(13 * 60), 12);
    EXPECT_EQ(bigClockMinuteDots(-120), 0);

    BigClockFace face {9, 10.0, "write memory", false};
    EXPECT_DOUBLE_EQ(*bigClockRingFraction(face), 0.9);
    EXPECT_EQ(bigClockProgressTone(face), WaitTone::wait);
    EXPECT_EQ(
        bigClockCaption(face),
        (QList<BigClockCaptionLine> {{"write memory", WaitTone::plain}, {"usually ~0:10", WaitTone::wait}}));
    // 11 s against a usual 10 s would be 1.1, so the ring is capped at full and the tone changes
    // instead.
    face.elapsed = 11;
    EXPECT_EQ(*bigClockRingFraction(face), 1);
    EXPECT_EQ(bigClockProgressTone(face), WaitTone::over);
    EXPECT_EQ(bigClockCaption(face).last(),
              (BigClockCaptionLine {"longer than usual (~0:10)", WaitTone::over}));

    // First run: no ring and no status line; no command: no command line.
    const BigClockFace first {4, std::nullopt, QString(), false};
    EXPECT_FALSE(bigClockRingFraction(first));
    EXPECT_EQ(bigClockProgressTone(first), WaitTone::wait);
    EXPECT_TRUE(bigClockCaption(first).isEmpty());
    // A usual time of zero counts as none, since elapsed time can't be divided by it.
    EXPECT_FALSE(bigClockRingFraction({4, 0.0, QString(), false}));

    const BigClockFace done {7, std::nullopt, "write memory", true};
    EXPECT_FALSE(bigClockRingFraction(done));
    EXPECT_EQ(bigClockCaption(done).last(), (BigClockCaptionLine {"Done", WaitTone::done}));
    EXPECT_TRUE(bigClockShowsCaption(96, false));
    // The smallest clock has no caption unless the second argument is true.
    EXPECT_FALSE(bigClockShowsCaption(64, false));
    EXPECT_TRUE(bigClockShowsCaption(64, true));
}

namespace {

// `clock` is built from the settings, history and time, and members are initialised in declaration
// order, so it must stay below them.
class BigClockStateTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    Defaults defaults {dir.filePath("settings.json")};
    WaitHistoryStore history {dir.path()};
    std::shared_ptr<ManualWaitScheduler> time = std::make_shared<ManualWaitScheduler>();
    WaitClock clock {defaults, history, time};
    QUuid session = QUuid::createUuid();
    QString lastLine = "sw1#";

    void SetUp() override
    {
        defaults.set("waitClockOn", true);
        // Waits shorter than 5 s stay in the early state and never show the clock.
        defaults.set("waitClockMinSeconds", 5.0);
        clock.setSessionID(session);
    }

    BigClockState state() const { return bigClockState(clock, session, defaults, time->now()); }

    // Runs `command` for `ms`, noting the state every half second, then ends it at a prompt.
    QList<BigClockState> run(const QString& command, qint64 ms)
    {
        QList<BigClockState> seen;
        clock.start(command);
        for (qint64 at = 0; at < ms; at += 500) {
            // Noted before time moves, so entry i is the state at i × 500 ms.
            seen.append(state());
            time->advance(500);
        }
        clock.outputArrived([this] { return lastLine; });
        // The prompt is noticed by a delayed check, not on arrival. This delay is part of the
        // measured wait: 2.5 s of running becomes a 3 s wait.
        time->advance(WaitClock::checkDelayMs);
        return seen;
    }
};

} // namespace

TEST_F(BigClockStateTest, ShortWaitNeverShowsLongOneShowsFromTheThresholdThenDone)
{
    EXPECT_EQ(state(), BigClockState::idle);
    for (BigClockState s : run("show clock", 2500))
        EXPECT_EQ(s, BigClockState::early);
    EXPECT_EQ(state(), BigClockState::idle) << "a 3 s wait leaves no done clock";

    const QList<BigClockState> seen = run("write memory", 6500);
    // Early for the first 5 s, running from there until the prompt.
    EXPECT_EQ(seen.indexOf(BigClockState::running), 10);
    // Together with the index above, this shows that no other state follows the first running one.
    EXPECT_EQ(seen.count(BigClockState::running), seen.size() - 10);
    EXPECT_EQ(state(), BigClockState::done);
    const auto face = bigClockFace(clock, session, defaults, time->now());
    ASSERT_TRUE(face);
    EXPECT_EQ(*face, (BigClockFace {7, std::nullopt, "write memory", true}));
    // The done clock stays for about 4 s after the end: still there at 3.9 s, gone at 4.1 s.
    time->advance(3900);
    EXPECT_EQ(state(), BigClockState::done);
    time->advance(200);
    EXPECT_EQ(state(), BigClockState::idle);

    // The next run of the same command carries its usual time.
    clock.start("write memory");
    // Past the 5 s threshold, so there is a face again. Its usual time of 7 s comes from the
    // single run recorded above.
    time->advance(6000);
    EXPECT_EQ(bigClockFace(clock, session, defaults, time->now()),
              (BigClockFace {6, 7.0, "write memory", false}));
}

// The wait goes on throughout, so undoing a setting brings the clock straight back. Each cause is
// undone before the next, so that one at a time is tested.
TEST_F(BigClockStateTest, SettingsAndDismissHideTheClock)
{
    clock.start("write memory");
    time->advance(6000);
    ASSERT_EQ(state(), BigClockState::running);

    defaults.set("waitClockBigSize", "off");
    EXPECT_EQ(state(), BigClockState::off);
    defaults.set("waitClockBigSize", "small");
    EXPECT_EQ(state(), BigClockState::running);

    WaitClock::setHidden(session, true, defaults);
    EXPECT_EQ(state(), BigClockState::off);
    EXPECT_FALSE(bigClockFace(clock, session, defaults, time->now()));
    WaitClock::setHidden(session, false, defaults);

    // Dismissing gives a state of its own, distinct from off.
    clock.setBigClockDismissed(true);
    EXPECT_EQ(state(), BigClockState::dismissed);
    clock.setBigClockDismissed(false);

    defaults.set("waitClockOn", false);
    EXPECT_EQ(state(), BigClockState::off);
}
