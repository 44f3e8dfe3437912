#include "ManualWaitScheduler.h"

#include "core/holiday/HolidayCalendar.h"
#include "core/holiday/HolidayShow.h"
#include "core/platform/Defaults.h"
#include "core/session/TerminalTyping.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Moves the clock to a local time, running what falls due on the way.
void goTo(ManualWaitScheduler& clock, const QDateTime& local)
{
    clock.advance(std::max<qint64>(clock.now().msecsTo(local), 0));
}

QDateTime noonOn(int year, int month, int day)
{
    return QDateTime(QDate(year, month, day), QTime(12, 0));
}

std::optional<QString> dueID(const QDate& day)
{
    const std::optional<Holiday> due = HolidayCalendar::dueOn(day);
    return due ? std::optional(due->id) : std::nullopt;
}

} // namespace

TEST(HolidayCalendar, MovableDates)
{
    EXPECT_EQ(HolidayCalendar::easter(2025), QDate(2025, 4, 20));
    EXPECT_EQ(HolidayCalendar::easter(2026), QDate(2026, 4, 5));
    EXPECT_EQ(HolidayCalendar::easter(2027), QDate(2027, 3, 28));
    EXPECT_EQ(HolidayCalendar::easter(2285), QDate(2285, 3, 22)); // the earliest possible
    EXPECT_EQ(HolidayCalendar::easter(2038), QDate(2038, 4, 25)); // the latest possible
    EXPECT_EQ(HolidayCalendar::thanksgiving(2026), QDate(2026, 11, 26));
    EXPECT_EQ(HolidayCalendar::thanksgiving(2025), QDate(2025, 11, 27));
    EXPECT_EQ(HolidayCalendar::thanksgiving(2029), QDate(2029, 11, 22)); // November begins on a Thursday
    EXPECT_FALSE(HolidayCalendar::dateIn(QStringLiteral("diwali"), 2026).isValid());
}

TEST(HolidayCalendar, AutomaticShowsAWeekAheadThroughTheDay)
{
    struct Case
    {
        QDate day;
        std::optional<QString> due;
    };
    const Case cases[] = {
        // Each holiday's first day, its own day and the day after it.
        {{2026, 3, 10}, "stpatrick"},
        {{2026, 3, 9}, std::nullopt},
        {{2026, 3, 17}, "stpatrick"},
        {{2026, 3, 18}, std::nullopt},
        {{2026, 3, 29}, "easter"},
        {{2026, 4, 5}, "easter"},
        {{2026, 4, 6}, std::nullopt},
        {{2026, 6, 27}, "july4"},
        {{2026, 7, 5}, std::nullopt},
        {{2026, 10, 24}, "halloween"},
        {{2026, 10, 23}, std::nullopt},
        {{2026, 11, 1}, std::nullopt},
        {{2026, 11, 19}, "thanksgiving"},
        {{2026, 11, 27}, std::nullopt},
        {{2026, 12, 18}, "christmas"},
        // Christmas keeps its own day; New Year follows it through the turn of the year.
        {{2026, 12, 25}, "christmas"},
        {{2026, 12, 26}, "newyear"},
        {{2027, 1, 1}, "newyear"},
        {{2027, 1, 2}, std::nullopt},
        // An early Easter overlaps St. Patrick's week: the nearer holiday shows until its day.
        {{2285, 3, 15}, "stpatrick"},
        {{2285, 3, 18}, "easter"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dueID(c.day), c.due) << c.day.toString(Qt::ISODate).toStdString();
}

TEST(HolidayCalendar, StatusLine)
{
    EXPECT_EQ(HolidayCalendar::status({2026, 10, 30}), "Showing Halloween");
    EXPECT_EQ(HolidayCalendar::status({2026, 3, 17}), "Showing St. Patrick\u2019s Day");
    EXPECT_EQ(HolidayCalendar::status({2026, 6, 1}), "Next: Independence Day in 33 days");
    EXPECT_EQ(HolidayCalendar::status({2026, 1, 2}), "Next: St. Patrick\u2019s Day in 74 days");
    EXPECT_EQ(HolidayCalendar::status({2026, 11, 2}), "Next: Thanksgiving in 24 days");
    for (QDate day(2026, 1, 1); day.year() == 2026; day = day.addDays(1)) {
        const QString status = HolidayCalendar::status(day);
        EXPECT_EQ(status.startsWith("Next"), !HolidayCalendar::dueOn(day)) << status.toStdString();
    }
}

TEST(TerminalTyping, KeysEvery50msForTwoSecondsAnnounceFourTimes)
{
    ManualWaitScheduler clock;
    TerminalTyping typing(clock);
    QSignalSpy typed(&typing, &TerminalTyping::terminalTyped);
    for (int key = 0; key < 40; ++key) {
        typing.typed();
        clock.advance(50);
    }
    EXPECT_EQ(typed.count(), 4); // at 0, 550, 1100 and 1650 ms
    // Exactly half a second after the last one is still too soon.
    clock.advance(150);
    typing.typed();
    EXPECT_EQ(typed.count(), 4);
    clock.advance(1);
    typing.typed();
    EXPECT_EQ(typed.count(), 5);
}

class HolidayShowTest : public ::testing::Test
{
protected:
    void SetUp() override { goTo(clock, noonOn(2026, 10, 30)); }

    std::unique_ptr<HolidayShow> make()
    {
        return std::make_unique<HolidayShow>(HolidayShow::Services {defaults, clock, typing});
    }

    QTemporaryDir folder;
    Defaults defaults {folder.filePath("defaults.json")};
    ManualWaitScheduler clock;
    TerminalTyping typing {clock};
};

TEST_F(HolidayShowTest, OffByDefaultWithNothingPending)
{
    auto show = make();
    EXPECT_EQ(show->mode(), "off");
    EXPECT_EQ(show->pick(), "auto");
    EXPECT_FALSE(show->holiday());
    QSignalSpy started(show.get(), &HolidayShow::showStarted);
    QSignalSpy previews(show.get(), &HolidayShow::holidayPreview);
    show->preview();
    clock.advance(10 * 60'000);
    EXPECT_EQ(started.count(), 0);
    EXPECT_EQ(previews.count(), 0);
    EXPECT_EQ(clock.pending(), 0u);
    // A stored value of another type is no mode.
    defaults.set(HolidayShow::modeKey, true);
    EXPECT_TRUE(show->isOff());
}

TEST_F(HolidayShowTest, FullPlaysAboutOnceAMinuteAwayFromTyping)
{
    defaults.set(HolidayShow::modeKey, "full");
    auto show = make();
    ASSERT_TRUE(show->holiday());
    EXPECT_EQ(show->holiday()->id, "halloween");
    QSignalSpy started(show.get(), &HolidayShow::showStarted);
    QSignalSpy ended(show.get(), &HolidayShow::showEnded);

    clock.advance(HolidayShow::showIntervalMs);
    EXPECT_EQ(started.count(), 1);
    EXPECT_TRUE(show->isShowing());
    clock.advance(HolidayShow::showLengthMs);
    EXPECT_EQ(ended.count(), 1);
    EXPECT_FALSE(show->isShowing());

    // Two minutes of typing, a key every 200 ms: no show starts.
    QDateTime lastKey;
    for (int key = 0; key < 600; ++key) {
        typing.typed();
        lastKey = clock.now();
        clock.advance(200);
        ASSERT_FALSE(show->isShowing()) << key;
    }
    EXPECT_EQ(started.count(), 1);
    // The next one waits at least ten seconds after the last key, and not much longer.
    goTo(clock, lastKey.addMSecs(HolidayShow::quietAfterTypingMs - 1));
    EXPECT_EQ(started.count(), 1);
    clock.advance(TerminalTyping::minimumGapMs + 1);
    EXPECT_EQ(started.count(), 2);

    // Typing ends a show at once.
    typing.typed();
    EXPECT_FALSE(show->isShowing());
    EXPECT_EQ(ended.count(), 2);
}

TEST_F(HolidayShowTest, PreviewPlaysAtOnceInEveryModeButOff)
{
    defaults.set(HolidayShow::modeKey, "decor");
    auto show = make();
    QSignalSpy started(show.get(), &HolidayShow::showStarted);
    QSignalSpy previews(show.get(), &HolidayShow::holidayPreview);

    // Decorations only never start a show by themselves.
    clock.advance(10 * 60'000);
    EXPECT_EQ(started.count(), 0);

    // Right after typing, too.
    typing.typed();
    show->preview();
    EXPECT_EQ(previews.count(), 1);
    EXPECT_EQ(started.count(), 1);
    EXPECT_TRUE(show->isShowing());
    clock.advance(HolidayShow::showLengthMs);
    EXPECT_FALSE(show->isShowing());
    clock.advance(10 * 60'000);
    EXPECT_EQ(started.count(), 1);

    // Turning off ends a running show.
    show->preview();
    show->setMode("off");
    EXPECT_FALSE(show->isShowing());
    EXPECT_EQ(clock.pending(), 0u);
}

TEST_F(HolidayShowTest, PickAndCalendar)
{
    defaults.set(HolidayShow::modeKey, "sparkles"); // an unknown mode decorates only
    auto show = make();
    QSignalSpy changed(show.get(), &HolidayShow::changed);
    ASSERT_TRUE(show->holiday());
    EXPECT_FALSE(show->isFull());

    show->setPick("christmas");
    EXPECT_EQ(show->holiday()->id, "christmas");
    show->setPick("diwali");
    EXPECT_FALSE(show->holiday());
    EXPECT_EQ(changed.count(), 2);
    show->preview();
    EXPECT_FALSE(show->isShowing());

    // Automatic: the decorations go the day after Halloween, by the clock alone.
    show->setPick("auto");
    EXPECT_EQ(show->holiday()->id, "halloween");
    goTo(clock, QDateTime(QDate(2026, 10, 31), QTime(23, 59, 59)));
    EXPECT_EQ(show->holiday()->id, "halloween");
    goTo(clock, QDateTime(QDate(2026, 11, 1), QTime(0, 0, 2)));
    EXPECT_FALSE(show->holiday());
    EXPECT_TRUE(show->status().startsWith("Next"));
    goTo(clock, noonOn(2026, 11, 19));
    EXPECT_EQ(show->holiday()->id, "thanksgiving");
    EXPECT_EQ(show->status(), "Showing Thanksgiving");
}
