/*
 * Feeds pictures and windows to the movie recorder and reads back what it wrote, the movie with
 * libavformat and the poster as an image. The recorder has two ways of timing: by frame number,
 * where frame n stands at n divided by the frame rate, and by a clock passed in, where stamps
 * count 600ths of a second from the first frame. Frames are appended first and finish() closes the
 * file; only then is the movie read. Failures while appending are not reported at once but come
 * out as the error of finish(). The last test paces frames with a manual clock.
 */
#include "gui/harness/TourRecorder.h"
#include "gui/harness/HarnessClock.h"

#include "ManualWaitScheduler.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>

namespace {

// What libavformat reads back from a movie.
struct MovieFacts
{
    // Stays false unless the file opens and holds exactly one stream, so a movie with an extra
    // track counts as not readable here.
    bool opened = false;
    int packets = 0;
    double seconds = 0;
    int width = 0;
    int height = 0;
    int profile = 0;
    QString codec;
    // Presentation times in seconds, in order.
    QList<double> times;
};

// Returns the default values when the file cannot be read, so callers check opened before they
// trust the rest.
MovieFacts readMovie(const QString& path)
{
    MovieFacts facts;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return facts;
    if (avformat_find_stream_info(format, nullptr) >= 0 && format->nb_streams == 1) {
        facts.opened = true;
        const AVStream* stream = format->streams[0];
        facts.seconds = double(format->duration) / AV_TIME_BASE;
        facts.width = stream->codecpar->width;
        facts.height = stream->codecpar->height;
        facts.profile = stream->codecpar->profile;
        facts.codec = QString::fromLatin1(avcodec_get_name(stream->codecpar->codec_id));
        AVPacket* packet = av_packet_alloc();
        while (av_read_frame(format, packet) >= 0) {
            ++facts.packets;
            // A packet's time is counted in ticks of the stream's own time base; multiplying by it
            // gives seconds.
            facts.times << double(packet->pts) * av_q2d(stream->time_base);
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
        // Packets come in decoding order, which differs from the order of display when the encoder
        // uses B-frames. Sorting lets the tests compare frame by frame.
        std::sort(facts.times.begin(), facts.times.end());
    }
    avformat_close_input(&format);
    return facts;
}

// A picture that differs from frame to frame, so the encoder has work to do.
QImage syntheticFrame(int n, QSize size)
{
    QImage frame(size, QImage::Format_RGB32);
    // The hue moves on by 7 degrees a frame and wraps at 360: frame 52 gives 364, so hue 4. The
    // white box moves 13 pixels a frame and wraps at the picture's width in the same way.
    frame.fill(QColor::fromHsv((n * 7) % 360, 180, 200));
    QPainter painter(&frame);
    painter.fillRect(QRect((n * 13) % size.width(), size.height() / 3, 160, 120), Qt::white);
    painter.drawText(QPoint(40, 60), QString::number(n));
    return frame;
}

// Lets a shown window be laid out and painted before it is captured. The second pass handles
// events that were posted during the first.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

TEST(TourRecorder, FrameCountTimingMakesAMovieOfOneFrameEachFifteenthAndAPoster)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("vornhelm-tour.mp4");
    // The last argument selects the timing: false numbers the frames, so 300 of them get the
    // stamps 0 to 299 whatever time the encoding takes.
    TourRecorder recorder(path, 15, 1440, 900, false);
    for (int n = 0; n < 300; ++n)
        recorder.appendImage(syntheticFrame(n, QSize(1440, 900)));
    EXPECT_EQ(recorder.count(), 300);
    EXPECT_EQ(recorder.lastPTS(), 299);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("vornhelm-tour.jpg")))
        << "the poster comes with the first frame";
    const auto finished = recorder.finish();
    ASSERT_TRUE(finished.has_value()) << finished.error().toStdString();
    // The first call has closed the movie; a second one must give an error and not write the file
    // again.
    EXPECT_FALSE(recorder.finish().has_value()) << "only once";

    const MovieFacts movie = readMovie(path);
    ASSERT_TRUE(movie.opened);
    EXPECT_EQ(movie.codec, "h264");
    EXPECT_EQ(movie.profile, FF_PROFILE_H264_HIGH);
    EXPECT_EQ(movie.width, 1440);
    EXPECT_EQ(movie.height, 900);
    EXPECT_EQ(movie.packets, 300);
    EXPECT_NEAR(movie.seconds, 20.0, 1e-3);
    ASSERT_EQ(movie.times.size(), 300);
    // Checks the place of each frame, not just the total: frame 299 must stand at 299 / 15, about
    // 19.933 seconds.
    for (int n = 0; n < 300; ++n)
        ASSERT_NEAR(movie.times[n], n / 15.0, 1e-4) << "frame " << n;

    QImage poster;
    ASSERT_TRUE(poster.load(TourRecorder::posterPath(path), "JPG"));
    EXPECT_EQ(poster.size(), QSize(1440, 900));
}

TEST(TourRecorder, RealTimeStampsFollowTheClockFromTheFirstRecordedFrame)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("scene.mp4");
    double now = 100.0;
    int readings = 0;
    // The clock is a function, so the test sets the time through now and counts how often the
    // recorder asks for it.
    TourRecorder recorder(path, 30, 640, 400, true, [&] {
        ++readings;
        return now;
    });
    // A window that shows nothing gives no frame: the clock does not start.
    QWidget hidden;
    recorder.appendFrame(&hidden);
    // A null picture is refused in the same way as a hidden window, and neither may read the
    // clock.
    recorder.appendImage(QImage());
    EXPECT_EQ(recorder.count(), 0);
    EXPECT_FALSE(recorder.start().has_value());
    EXPECT_EQ(readings, 0);

    const QImage picture = syntheticFrame(1, QSize(640, 400));
    struct Step
    {
        double at;
        qint64 pts;
    };
    // A stamp is the time since the first frame in 600ths of a second, rounded, but at least one
    // more than the last stamp. At 107.0005 the time gives 0.3, which rounds to 0; the last stamp
    // was 1, so the frame gets 2.
    const Step steps[] = {
        {107.0, 0}, // the first frame starts the clock
        {107.0, 1}, // the same instant: 1/600 s later
        {107.0005, 2}, // still not later than the last one
        {107.5, 300}, // half a second in
        {107.5001, 301} // rounds to 300, which is taken
    };
    for (const Step& step : steps) {
        now = step.at;
        recorder.appendImage(picture);
        EXPECT_EQ(recorder.lastPTS(), step.pts) << step.at;
    }
    // The start is the reading at the first accepted frame, 107.0, and not the 100.0 that the
    // clock showed when the recorder was made.
    EXPECT_EQ(recorder.start(), 107.0);
    EXPECT_EQ(recorder.count(), 5);
    ASSERT_TRUE(recorder.finish().has_value());

    const MovieFacts movie = readMovie(path);
    ASSERT_TRUE(movie.opened);
    const QList<double> expected {0, 1 / 600.0, 2 / 600.0, 0.5, 301 / 600.0};
    ASSERT_EQ(movie.times.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(movie.times[i], expected[i], 1e-4) << i;
}

TEST(TourRecorder, ARealTimeMovieWithALengthDropsFramesTooLateToFit)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("clip.mp4");
    double now = 10.0;
    TourRecorder recorder(path, 30, 640, 400, true, [&] { return now; });
    // Set before the first frame, so that the limit of one second applies to the whole recording.
    recorder.setLength(1.0);
    const QImage picture = syntheticFrame(1, QSize(640, 400));
    // A loaded machine: the last captures come late. 0.95 s leaves no room for the frame's own time.
    for (const double at : {10.0, 10.5, 10.9, 10.95, 11.2}) {
        now = at;
        recorder.appendImage(picture);
    }
    // The frames at 0, 0.5 and 0.9 seconds are kept. The last stamp is then 0.9 × 600 = 540, and
    // the two late frames leave no trace in it.
    EXPECT_EQ(recorder.count(), 3);
    EXPECT_EQ(recorder.lastPTS(), 540);
    ASSERT_TRUE(recorder.finish().has_value());
    const MovieFacts movie = readMovie(path);
    ASSERT_TRUE(movie.opened);
    EXPECT_EQ(movie.packets, 3);
    EXPECT_LE(movie.seconds, 1.0);
}

// Whether the poster is black at a point (JPEG blurs edges: the points stay clear of them).
bool blackAt(const QImage& poster, int x, int y)
{
    // The limit of 24 for each channel allows for the small errors that JPEG compression leaves in
    // black areas.
    const QColor c = poster.pixelColor(x, y);
    return c.red() < 24 && c.green() < 24 && c.blue() < 24;
}

TEST(TourRecorder, FitsTheWindowIntoTheMovieWithBlackBars)
{
    struct Case
    {
        QSize window;
        QSize movie;
        // The width of each side bar (left and right) or of the bars above and below.
        int sideBars;
        int topBars;
    };
    // The window is scaled to fit and centred, and the bars share what is left. 1200 × 900 in 1440
    // × 900 leaves 240 pixels of width, so 120 on each side; 1440 × 600 leaves 300 of height, so
    // 150 above and below.
    const Case cases[] = {
        {{1200, 900}, {1440, 900}, 120, 0}, // 4:3: bars left and right
        {{1440, 900}, {1440, 900}, 0, 0}, // 16:10 fills the frame
        {{960, 600}, {1920, 1200}, 0, 0}, // scaled up, still no bars
        {{400, 900}, {1440, 900}, 520, 0}, // tall and narrow
        {{1440, 600}, {1440, 900}, 0, 150}, // wide: bars above and below
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath("fit.mp4");
        QWidget window;
        // The window is painted plain white so that any black point in the poster must belong to a
        // bar.
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, Qt::white);
        window.setPalette(palette);
        window.resize(c.window);
        window.show();
        settle();
        TourRecorder recorder(path, 15, c.movie.width(), c.movie.height(), false);
        // One frame is enough, because the poster is made from the first one and shows the same
        // fitting as the movie, without decoding any video.
        recorder.appendFrame(&window);
        ASSERT_EQ(recorder.count(), 1);
        ASSERT_TRUE(recorder.finish().has_value());
        QImage poster;
        ASSERT_TRUE(poster.load(TourRecorder::posterPath(path)));
        ASSERT_EQ(poster.size(), c.movie);
        const int w = c.movie.width();
        const int h = c.movie.height();
        EXPECT_FALSE(blackAt(poster, w / 2, h / 2)) << c.window.width() << "x" << c.window.height();
        // Just inside and just outside each bar.
        EXPECT_EQ(blackAt(poster, 4, h / 2), c.sideBars > 0);
        // The last column is w - 1, so w - 5 mirrors column 4 at the other edge. With no side bars
        // both points must show the window.
        EXPECT_EQ(blackAt(poster, w - 5, h / 2), c.sideBars > 0);
        EXPECT_EQ(blackAt(poster, w / 2, 4), c.topBars > 0);
        EXPECT_EQ(blackAt(poster, w / 2, h - 5), c.topBars > 0);
        if (c.sideBars > 0) {
            // Six pixels either way of the edge of the bar: for a bar of 120 the points are 114
            // and 126. On the right 1440 - 120 - 7 = 1313 is the mirror image of 126.
            EXPECT_TRUE(blackAt(poster, c.sideBars - 6, h / 2));
            EXPECT_FALSE(blackAt(poster, c.sideBars + 6, h / 2));
            EXPECT_FALSE(blackAt(poster, w - c.sideBars - 7, h / 2));
        }
        if (c.topBars > 0) {
            EXPECT_TRUE(blackAt(poster, w / 2, c.topBars - 6));
            EXPECT_FALSE(blackAt(poster, w / 2, c.topBars + 6));
        }
    }
}

TEST(TourRecorder, AFileThatCannotBeMadeRecordsNothingAndSaysWhy)
{
    QTemporaryDir dir;
    // A regular file where the folder should be: not even root can write there.
    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString path = dir.filePath("blocker/vornhelm-tour.mp4");
    TourRecorder recorder(path, 15, 1440, 900, false);
    // Appending to a file that could not be created must be harmless: the calls return and the
    // count stays 0.
    for (int n = 0; n < 3; ++n)
        recorder.appendImage(syntheticFrame(n, QSize(1440, 900)));
    EXPECT_EQ(recorder.count(), 0);
    const auto finished = recorder.finish();
    ASSERT_FALSE(finished.has_value());
    // The path in the message tells the user which file could not be made.
    EXPECT_TRUE(finished.error().contains(path)) << finished.error().toStdString();
    EXPECT_FALSE(QFileInfo::exists(TourRecorder::posterPath(path)));

    // Nothing recorded at all: a reason as well, and no file.
    TourRecorder idle(dir.filePath("idle.mp4"), 15, 1440, 900, false);
    // Without a frame there is neither a movie nor a file. The comparison with std::unexpected
    // checks both that it failed and the exact reason.
    EXPECT_EQ(idle.finish(), std::unexpected(QStringLiteral("no frame was captured")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("idle.mp4")));
}

// Runs `task` and fires `ended` once it has finished.
HarnessTask whenDone(HarnessTask task, HarnessLatch& ended)
{
    // The task is taken by value and so lives in this coroutine while it is awaited. The latch is
    // held by reference and must outlive the run.
    co_await task;
    ended.fire();
}

TEST(TourRecorder, HoldFramesRecordsFifteenFramesASecondOnTheClock)
{
    // The count is the seconds times 15, rounded down: 2.5 gives 37.5 and so 37, and 0.05 gives
    // 0.75 and so no frame at all. A negative time counts as none.
    for (const auto& [seconds, frames] :
         {std::pair {2.0, 30}, {0.05, 0}, {2.5, 37}, {2.6, 39}, {3.2, 48}, {3.5, 52}, {1.4, 21}, {-1.0, 0}})
        EXPECT_EQ(holdFrameCount(seconds), frames) << seconds;

    QTemporaryDir dir;
    auto scheduler = std::make_shared<ManualWaitScheduler>();
    HarnessClock clock(scheduler);
    QWidget window;
    window.resize(320, 200);
    window.show();
    settle();
    TourRecorder recorder(dir.filePath("hold.mp4"), 15, 320, 200, false);

    HarnessLatch ended;
    // The first frame is taken inside start(), before any wait, so the count is 1 without moving
    // the clock.
    whenDone(holdFrames(2.0, recorder, &window, clock), ended).start();
    EXPECT_EQ(recorder.count(), 1) << "the first frame at once";
    scheduler->advance(65);
    EXPECT_EQ(recorder.count(), 1) << "the next one 66 ms later";
    scheduler->advance(1);
    EXPECT_EQ(recorder.count(), 2);
    // Two frames are there already, so 28 more waits of 66 ms bring the number to the full 30.
    scheduler->advance(28 * 66);
    EXPECT_EQ(recorder.count(), 30);
    EXPECT_FALSE(ended.fired()) << "the last frame is followed by its wait";
    // Each frame is followed by its wait, the last one too, so the hold lasts 30 × 66 = 1980 ms
    // and a following scene does not start early.
    scheduler->advance(66);
    EXPECT_TRUE(ended.fired());
    EXPECT_EQ(recorder.count(), 30);

    HarnessLatch shortEnded;
    // With no frame to take, the hold ends within start() and leaves no wait behind on the
    // scheduler.
    whenDone(holdFrames(0.05, recorder, &window, clock), shortEnded).start();
    EXPECT_TRUE(shortEnded.fired());
    EXPECT_EQ(recorder.count(), 30);
    EXPECT_EQ(scheduler->pending(), 0u);
    ASSERT_TRUE(recorder.finish().has_value());
}

} // namespace
