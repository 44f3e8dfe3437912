#include "ManualWaitScheduler.h"

#include "core/breaktime/BreakPresetStore.h"
#include "core/breaktime/BreakTime.h"
#include "core/platform/Defaults.h"

#include <QRandomGenerator>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class BreakTimeTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    Defaults defaults {dir.filePath("settings.json")};
    BreakPresetStore store {defaults};
    ManualWaitScheduler clock;
    QRandomGenerator seeded {20261217};
    BreakTime breakTime {{defaults, store, clock, [this](quint32 bound) { return seeded.bounded(bound); }}};

    void SetUp() override { defaults.set(BreakTime::onKey, true); }

    BreakPreset withBackground(const QString& background, qint64 minutes = 0)
    {
        BreakPreset p;
        p.name = "Test";
        p.message = "brb";
        p.minutes = minutes;
        p.background = background;
        return p;
    }
};

TEST_F(BreakTimeTest, NothingStartsWhileOffOrWithoutPresets)
{
    defaults.set(BreakTime::onKey, false);
    QSignalSpy changed(&breakTime, &BreakTime::changed);
    const QDateTime created = breakTime.startedAt();
    clock.advance(5000);
    breakTime.start(withBackground("clock", 10));
    EXPECT_FALSE(breakTime.isPlaying());
    EXPECT_EQ(breakTime.startedAt(), created);
    EXPECT_FALSE(breakTime.backAt());
    EXPECT_TRUE(breakTime.message().isEmpty());
    EXPECT_FALSE(breakTime.last());

    defaults.set(BreakTime::onKey, true);
    store.setPresets({});
    breakTime.start();
    EXPECT_FALSE(breakTime.isPlaying());
    EXPECT_EQ(changed.count(), 0);
    breakTime.stop();
    EXPECT_EQ(changed.count(), 0) << "stopping while idle changes nothing";
}

TEST_F(BreakTimeTest, StartTakesTheFirstPresetAndTimesTheReturnFromTheClock)
{
    QList<BreakPreset> presets = store.presets();
    std::swap(presets[0], presets[3]); // "At Lunch · 60 min" first
    store.setPresets(presets);
    clock.advance(90'000);
    QStringList seen;
    QObject::connect(&breakTime, &BreakTime::changed, &breakTime, [&] {
        // Everything is in place when observers hear of the new break.
        seen << breakTime.playing().value_or("-") + " " + breakTime.message();
    });
    breakTime.start();
    EXPECT_EQ(breakTime.playing(), "aurora");
    EXPECT_EQ(breakTime.startedAt(), clock.now());
    ASSERT_TRUE(breakTime.backAt());
    EXPECT_EQ(breakTime.startedAt().secsTo(*breakTime.backAt()), 3600);
    EXPECT_EQ(seen, QStringList {"aurora At Lunch"});

    breakTime.start(withBackground("lavaLamp", 0));
    EXPECT_EQ(breakTime.playing(), "lavaLamp");
    EXPECT_FALSE(breakTime.backAt());
    EXPECT_EQ(breakTime.last(), "lavaLamp");

    breakTime.stop();
    EXPECT_FALSE(breakTime.isPlaying());
    EXPECT_FALSE(breakTime.backAt());
    EXPECT_EQ(breakTime.message(), "Be Right Back") << "the sign text stays";
    EXPECT_EQ(breakTime.last(), "lavaLamp");

    breakTime.start(withBackground("disco"));
    EXPECT_EQ(breakTime.playing(), "none");
    EXPECT_EQ(breakTime.last(), "none");
}

TEST_F(BreakTimeTest, SurpriseAvoidsTheLastBackground)
{
    const QStringList art = BreakPreset::artBackgrounds();
    QSet<QString> afterNone;
    for (int run = 0; run < 1000; ++run) {
        breakTime.start(withBackground("starfield"));
        breakTime.start(withBackground("surprise"));
        EXPECT_NE(breakTime.playing(), "starfield");
        EXPECT_TRUE(art.contains(*breakTime.playing()));
        const QString first = *breakTime.playing();
        breakTime.start(withBackground("surprise"));
        EXPECT_NE(breakTime.playing(), first) << "two surprises in a row differ";
        breakTime.start(withBackground("none"));
        breakTime.start(withBackground("surprise"));
        afterNone.insert(*breakTime.playing());
    }
    EXPECT_EQ(afterNone, QSet<QString>(art.begin(), art.end()));

    // A random source that cannot help itself still picks a candidate.
    BreakTime stubborn {{defaults, store, clock, [](quint32) { return quint32(99); }}};
    stubborn.start(withBackground("surprise"));
    EXPECT_EQ(stubborn.playing(), "clock");
}

} // namespace
