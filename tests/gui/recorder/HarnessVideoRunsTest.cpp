/*
 * Runs the two movie recordings, the tour and the holiday clip, from start to exit status without
 * waiting in real time. Waits go through a manual scheduler and pass only when a test calls
 * advance(), so typed text and settings can be checked at an exact millisecond. The quit function
 * collects statuses in a list instead of ending the process. The first test gives the runs an
 * empty model and expects a refusal; the others seed the demo library first and then read the
 * finished movie back with libavformat.
 */
#include "core/app/AppModel.h"
#include "core/holiday/HolidayShow.h"
#include "core/platform/Defaults.h"
#include "core/session/TerminalSession.h"
#include "core/terminal/TerminalScreen.h"
#include "core/waitclock/WaitClock.h"
#include "core/waitclock/WaitHistoryStore.h"
#include "gui/harness/DemoLibrary.h"
#include "gui/harness/HarnessClock.h"
#include "gui/harness/HarnessRun.h"
#include "gui/harness/HolidayClip.h"
#include "gui/harness/TourVideo.h"

#include "../harness/StandardErrorCapture.h"
#include "ManualWaitScheduler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

TEST(HarnessVideoRuns, WithoutTheCoreSwitchTheyQuitAtOnceAndMakeNoMovie)
{
    using RunFunction = HarnessTask (*)(HarnessRun&, QWidget*, QString);
    // Pairs each run with the file name it would write, so both go through the same checks.
    const std::pair<RunFunction, const char*> runs[]
        = {{&runTourRecording, tourMovieName}, {&runHolidayClip, holidayClipMovieName}};
    for (const auto& [function, movie] : runs) {
        QTemporaryDir dir;
        // Settings, data and output all lie in the temporary folder, so the user's own settings
        // stay untouched and each run starts with nothing stored.
        Defaults defaults(dir.filePath("settings.json"));
        QDir().mkpath(dir.filePath("data"));
        AppModel model(defaults, dir.filePath("data"), dir.filePath("former.json"));
        auto scheduler = std::make_shared<ManualWaitScheduler>();
        QList<int> quits;
        HarnessRun run {
            model, std::make_shared<HarnessClock>(scheduler), {}, dir.path(), [&quits](int status) {
                quits << status;
            }};
        // An old movie stays: nothing was recorded to replace it.
        QFile old(dir.filePath(movie));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        QWidget window;
        window.resize(1440, 900);
        window.show();

        StandardErrorCapture captured;
        // The clock is not advanced after this, so the run has to reach its quit call within
        // start() itself.
        function(run, &window, dir.path()).start();
        captured.restore();
        EXPECT_EQ(quits, QList<int> {1}) << movie;
        // A wait left pending would mean that the run had gone on to its recording part.
        EXPECT_EQ(scheduler->pending(), 0u) << "no wait began";
        EXPECT_FALSE(captured.text().contains("[shots]")) << "no progress line";
        // Three bytes is the length of "old": the earlier file was neither truncated nor replaced.
        EXPECT_EQ(QFileInfo(dir.filePath(movie)).size(), 3) << movie;
        EXPECT_TRUE(model.tabsAndWindows().tabs().isEmpty());
    }
}

// The harness's own lines ("[shots] …"): the test platform adds warnings of its own.
QStringList progressLines(const QString& text)
{
    QStringList lines;
    // "[shots] " is eight characters long, so mid(8) turns "[shots] tour saved, 300 frames" into
    // "tour saved, 300 frames".
    for (const QString& line : text.split(u'\n'))
        if (line.startsWith(QLatin1String("[shots] ")))
            lines << line.mid(8);
    return lines;
}

// Packets and seconds of a movie, as libavformat reads them.
std::pair<int, double> movieLength(const QString& path)
{
    // Must be null so that libavformat allocates the context itself. A file that cannot be opened
    // gives -1 packets, which differs from a readable movie with 0.
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return {-1, 0};
    int packets = -1;
    double seconds = 0;
    if (avformat_find_stream_info(format, nullptr) >= 0) {
        packets = 0;
        // The duration counts units of 1/AV_TIME_BASE second: 20,000,000 of them are 20.0 seconds.
        seconds = double(format->duration) / AV_TIME_BASE;
        AVPacket* packet = av_packet_alloc();
        while (av_read_frame(format, packet) >= 0) {
            ++packets;
            // av_read_frame hands over a new reference for each packet; it is released before the
            // same packet object is filled again.
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    }
    // Also reached when the stream information could not be read, so the opened context is freed
    // on that path too.
    avformat_close_input(&format);
    return {packets, seconds};
}

// A run on the demo library and a manual clock, in a plain window of 1440 × 900.
class HarnessVideoRun : public ::testing::Test
{
protected:
    // The order of these members matters: the settings need the folder, the model needs the
    // settings, and the run refers to the model. They are destroyed in reverse, so the folder is
    // removed last.
    QTemporaryDir dir;
    Defaults defaults {dir.filePath("settings.json")};
    std::unique_ptr<AppModel> model;
    std::shared_ptr<ManualWaitScheduler> scheduler = std::make_shared<ManualWaitScheduler>();
    std::shared_ptr<HarnessClock> clock = std::make_shared<HarnessClock>(scheduler);
    std::unique_ptr<HarnessRun> run;
    QList<int> quits;
    QWidget window;

    void SetUp() override
    {
        // The demo data is written before the model is built on the same settings and folder, so
        // the model finds it when it starts.
        ASSERT_TRUE(seedScreenshotData(defaults, dir.filePath("data")));
        model = std::make_unique<AppModel>(defaults, dir.filePath("data"), dir.filePath("former.json"));
        run = std::make_unique<HarnessRun>(
            HarnessRun {*model, clock, {}, dir.filePath("out"), [this](int status) { quits << status; }});
        QDir().mkpath(dir.filePath("out"));
        window.resize(1440, 900);
        window.show();
    }

    // Fixture members are destroyed only after TearDown, so the waits are cancelled while the
    // window, the model and the run still exist.
    void TearDown() override { clock->cancel(); }

    // Finds an open tab by its exact session name and gives null when there is none, which the
    // tests use to see whether a run has opened its tabs.
    std::shared_ptr<TerminalSession> tab(const QString& name) const
    {
        for (const auto& each : model->tabsAndWindows().tabs())
            if (each->session().name == name)
                return each;
        return nullptr;
    }
};

TEST_F(HarnessVideoRun, TheTourTypesOneCharacterAFrameAndRecordsTwentySeconds)
{
    StandardErrorCapture captured;
    // The tabs are already open when start() returns, since the run goes on without a break until
    // its first wait.
    runTourRecording(*run, &window, dir.filePath("out")).start();
    const auto core = tab("core-sw1");
    ASSERT_NE(core, nullptr);
    EXPECT_NE(tab("web-01"), nullptr);
    EXPECT_NE(tab("web-01 files"), nullptr);
    // Stops one millisecond before the first frame, which is due at 1500 ms; the single step
    // further down crosses that point.
    scheduler->advance(1499);
    EXPECT_EQ(core->screen().rowText(0).trimmed(), "") << "nothing typed before the recording";

    // The first frame shows the prompt and the letter s, each later one a letter more.
    const QString command = QString::fromLatin1(tourTypedCommand);
    scheduler->advance(1);
    // One frame lasts 66 ms, a fifteenth of a second in whole milliseconds. With one letter typed
    // the row is "core-sw1#s" and the cursor stands in column 10, just after it.
    for (qsizetype typed = 1; typed <= command.size(); ++typed) {
        const QString shown = "core-sw1#" + command.left(typed);
        // The row keeps no trailing blank: the cursor tells a typed space.
        ASSERT_EQ(core->screen().rowText(0), shown.trimmed()) << typed;
        ASSERT_EQ(core->screen().cursor().column, shown.size()) << typed;
        scheduler->advance(66);
    }
    // Two minutes on the manual clock are far more than the tour needs and cost no such time in
    // reality.
    scheduler->advance(120'000);
    captured.restore();
    EXPECT_EQ(quits, QList<int> {0});
    EXPECT_EQ(progressLines(captured.text()), QStringList {"tour saved, 300 frames"});
    // 300 frames at 15 a second make 20 seconds. The pair is compared exactly, so a single frame
    // more or less fails.
    EXPECT_EQ(movieLength(dir.filePath("out/vornhelm-tour.mp4")), std::make_pair(300, 20.0));

    // The copy's usual time comes from three earlier runs, newest first.
    QList<double> seconds;
    // The history of the session may hold other commands; only the durations of the copy command
    // are collected.
    for (const WaitRecord& record : core->waitClock().historyStore().history(core->session().id))
        if (record.command == QLatin1String(tourCopyCommand))
            seconds << record.seconds;
    EXPECT_EQ(seconds, (QList<double> {22, 23, 21}));
    EXPECT_EQ(defaults.boolean("waitClockOn"), true);
    // Twelve progress marks, fed two at a time.
    QString screen;
    // Rows are joined with line breaks so that the search below can also check that the marks
    // start on a row of their own.
    for (int row = 0; row < core->screen().rows(); ++row)
        screen += core->screen().rowText(row) + '\n';
    EXPECT_TRUE(screen.contains("cfg...\n!!!!!!!!!!!!")) << screen.toStdString();
    // Together with the check before it this fixes the number: at least twelve marks in a row, but
    // not thirteen.
    EXPECT_FALSE(screen.contains("!!!!!!!!!!!!!"));
}

TEST_F(HarnessVideoRun, WithoutAGamesWindowTheClipEndsAfterTheHolidays)
{
    StandardErrorCapture captured;
    // The holiday mode is switched to "full" before the first wait, so it can be checked without
    // advancing the clock.
    runHolidayClip(*run, &window, dir.filePath("out")).start();
    ASSERT_NE(tab("core-sw1"), nullptr);
    EXPECT_EQ(defaults.string(HolidayShow::modeKey), "full");
    // 1500 ms of lead time and 1200 ms more bring the clip to the point where "halloween" is
    // picked.
    scheduler->advance(1500 + 1200);
    EXPECT_EQ(defaults.string(HolidayShow::pickKey), "halloween");
    scheduler->advance(120'000);
    captured.restore();
    EXPECT_EQ(quits, QList<int> {0});
    // 39 + 39 + 48 + 39: this application has no games window to add its 52.
    EXPECT_EQ(progressLines(captured.text()), QStringList {"holiday clip saved, 165 frames"});
    // 165 frames at 15 a second are 11 seconds. The packets in the file must agree with the number
    // in the progress line.
    EXPECT_EQ(movieLength(dir.filePath("out/vornhelm-holidays.mp4")).first, 165);
    // The settings outlive the clip: the mode ends as "off", while the pick keeps the last holiday
    // shown.
    EXPECT_EQ(defaults.string(HolidayShow::modeKey), "off");
    EXPECT_EQ(defaults.string(HolidayShow::pickKey), "easter");
}

} // namespace
