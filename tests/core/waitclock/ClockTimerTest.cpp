#include "ManualWaitScheduler.h"

#include "core/waitclock/WaitScheduler.h"

#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// The manual clock runs what falls due in time order, repeats without drift, and lets a task end
// its own timer or start another.
TEST(ManualClock, RunsSingleAndRepeatingTasksInTimeOrder)
{
    ManualWaitScheduler clock;
    QStringList ran;
    const auto note
        = [&](const QString& what) { ran << QStringLiteral("%1@%2").arg(what).arg(clock.elapsedMs()); };
    const quint64 every = clock.repeat(300, [&] { note("tick"); });
    clock.schedule(450, [&] { note("once"); });
    clock.schedule(600, [&] { note("same time, later"); });
    clock.schedule(0, [&] { note("now"); });
    clock.cancel(clock.schedule(100, [&] { note("cancelled"); }));
    clock.advance(0);
    clock.advance(950);
    EXPECT_EQ(ran,
              QStringList({"now@0", "tick@300", "once@450", "tick@600", "same time, later@600", "tick@900"}));
    EXPECT_EQ(clock.now(), QDateTime(QDate(2025, 3, 3), QTime(9, 5, 7), Qt::UTC).addMSecs(950));

    ran.clear();
    clock.cancel(every);
    std::unique_ptr<ClockTimer> timer;
    int ticks = 0;
    timer = std::make_unique<ClockTimer>(clock, [&] {
        note("timer");
        if (++ticks == 2)
            timer.reset(); // a timeout that ends its own timer
    });
    timer->start(100);
    EXPECT_TRUE(timer->isActive());
    clock.advance(1000);
    EXPECT_EQ(ran, QStringList({"timer@1050", "timer@1150"}));
    EXPECT_EQ(clock.pending(), 0u);

    ran.clear();
    ClockTimer once(clock, [&] { note("single"); });
    once.setSingleShot(true);
    once.start(200);
    clock.advance(100);
    once.start(); // again from now
    clock.advance(150);
    EXPECT_TRUE(once.isActive());
    clock.advance(50);
    EXPECT_FALSE(once.isActive());
    EXPECT_EQ(ran, QStringList({"single@2250"}));
    once.start(10);
    once.stop();
    clock.advance(100);
    EXPECT_EQ(ran.size(), 1);

    // Set back a day: the time of day goes back, a pending task stays due at its time of day.
    const QDateTime before = clock.now();
    const qint64 elapsed = clock.elapsedMs();
    once.start(500);
    clock.advance(-86'400'000);
    EXPECT_EQ(clock.now(), before.addDays(-1));
    EXPECT_EQ(clock.elapsedMs(), elapsed);
    clock.advance(86'400'000 + 499);
    EXPECT_TRUE(once.isActive());
    clock.advance(1);
    EXPECT_EQ(ran.size(), 2);
}

TEST(SystemClock, RepeatsOnTheEventLoopUntilStopped)
{
    SystemWaitScheduler clock;
    int ticks = 0;
    ClockTimer timer(clock, [&] {
        if (++ticks == 3)
            timer.stop();
    });
    timer.start(10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !timer.isActive(); }, 5000));
    EXPECT_EQ(ticks, 3);

    bool fired = false;
    ClockTimer once(clock, [&] { fired = true; });
    once.setSingleShot(true);
    once.start(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fired; }, 5000));
    EXPECT_FALSE(once.isActive());
}
