// What recording a movie costs: 600 frames of a 1920 × 1200 window, each grabbed, fitted into the
// movie and encoded by TourRecorder in real-time mode (9 Mb/s, H.264 High, two encoder threads, the
// encoding on the recorder's own thread), against ffmpeg encoding the same pictures from a raw BGRA
// dump with the same settings, in the same run:
//   ffmpeg -f rawvideo -pix_fmt bgra -s 1920x1200 -i dump.bgra -c:v libx264 -preset veryfast
//          -b:v 9M -profile:v high -pix_fmt yuv420p
// (from BGRA ffmpeg would choose 4:4:4, which High does not take), once with ffmpeg's own choice of
// threads and once with -threads 2. The window cycles through 30 pictures (a terminal-like page
// that scrolls), dumped once and looped by ffmpeg to 600 frames. Frames per second and processor
// time a frame (user and system) for each. Goal: at least 0.8 × ffmpeg's frames per second on two
// threads; resident memory flat from frame 60 to frame 600. Run by hand: build/debug/bench_recorder
// (offscreen unless DISPLAY is set).
#include "gui/harness/TourRecorder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdio>

#include <sys/resource.h>

namespace {

constexpr int movieWidth = 1920;
constexpr int movieHeight = 1200;
constexpr int frames = 600;
constexpr int pictures = 30;

// A page of terminal text that moves on by one line per picture.
class Page : public QWidget
{
public:
    int picture = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0x1e, 0x1f, 0x29));
        QFont font(QStringLiteral("monospace"));
        font.setPixelSize(18);
        painter.setFont(font);
        const int line = 24;
        for (int row = 0; row * line < this->height(); ++row) {
            const int n = row + picture;
            painter.setPen(QColor::fromHsv((n * 23) % 360, 90, 240));
            painter.drawText(
                12, (row + 1) * line,
                QStringLiteral("Gi1/0/%1  10.10.%2.%3  YES manual up  up  %4 packets input, %5 bytes")
                    .arg(n % 48 + 1)
                    .arg(n % 200)
                    .arg((n * 7) % 250)
                    .arg(n * 1234567 % 99991)
                    .arg(n * 7654321 % 999983));
        }
        painter.fillRect(QRect(this->width() - 300, (picture * 37) % (this->height() - 100), 260, 80),
                         QColor(0xbd, 0x93, 0xf9));
    }
};

struct Speed
{
    double fps = 0;
    double cpuMs = 0;
};

// User and system time of this process so far.
double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double residentMB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return -1;
}

void show(Page& page, int picture)
{
    // The grab draws the window afresh: nothing else needs to paint it.
    page.picture = picture;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    Page page;
    page.resize(movieWidth, movieHeight);
    page.show();
    QCoreApplication::processEvents();

    // The pictures as ffmpeg reads them.
    const QString dump = dir.filePath("dump.bgra");
    {
        QFile raw(dump);
        if (!raw.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(dump));
            return 1;
        }
        for (int picture = 0; picture < pictures; ++picture) {
            show(page, picture);
            const QImage image = page.grab().toImage().convertToFormat(QImage::Format_RGB32);
            for (int y = 0; y < image.height(); ++y)
                raw.write(reinterpret_cast<const char*>(image.constScanLine(y)), qint64(image.width()) * 4);
        }
    }

    std::printf("Recording %d frames of %d × %d, H.264 High at 9 Mb/s\n", frames, movieWidth, movieHeight);
    TourRecorder recorder(dir.filePath("vornhelm.mp4"), 30, movieWidth, movieHeight, true);
    double memoryAt60 = 0;
    double memoryAtLast = 0;
    const double cpuBefore = cpuSeconds();
    QElapsedTimer clock;
    clock.start();
    for (int n = 0; n < frames; ++n) {
        show(page, n % pictures);
        recorder.appendFrame(&page);
        if (n == 59)
            memoryAt60 = residentMB();
        if (n == frames - 1)
            memoryAtLast = residentMB();
    }
    const auto finished = recorder.finish();
    const double seconds = clock.nsecsElapsed() / 1e9;
    const double cpu = cpuSeconds() - cpuBefore;
    if (!finished || recorder.count() != frames) {
        std::printf("TourRecorder failed: %s (%d frames)\n",
                    finished ? "frames dropped" : qPrintable(finished.error()), recorder.count());
        return 1;
    }
    const Speed ours {frames / seconds, cpu * 1000 / frames};
    std::printf(
        "%-34s %7.1f frames/s  %6.1f ms of CPU a frame  (%.2f s; resident %.1f MB at frame 60, %.1f MB at "
        "frame %d)\n",
        "TourRecorder (grab, fit, encode)", ours.fps, ours.cpuMs, seconds, memoryAt60, memoryAtLast, frames);

    // clang-format off
    const QStringList ffmpegArguments {
        "-v", "error", "-y", "-stream_loop", QString::number(frames / pictures - 1),
        "-f", "rawvideo", "-pix_fmt", "bgra", "-s", QStringLiteral("%1x%2").arg(movieWidth).arg(movieHeight),
        "-r", "30", "-i", dump,
        "-c:v", "libx264", "-preset", "veryfast", "-b:v", "9M", "-profile:v", "high", "-pix_fmt", "yuv420p"};
    // clang-format on
    const auto runFfmpeg = [&](const char* name, const QStringList& extra) {
        const QStringList arguments = ffmpegArguments + extra + QStringList {dir.filePath("ffmpeg.mp4")};
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("/usr/bin/time"),
                     QStringList {QStringLiteral("-v"), QStringLiteral("ffmpeg")} + arguments);
        const bool ran = ffmpeg.waitForFinished(600'000) && ffmpeg.exitStatus() == QProcess::NormalExit
            && ffmpeg.exitCode() == 0;
        const QString report = QString::fromUtf8(ffmpeg.readAllStandardError());
        const auto number = [&report](const char* pattern) {
            const auto match = QRegularExpression(QString::fromLatin1(pattern)).match(report);
            return match.hasMatch() ? match.captured(1).toDouble() : -1.0;
        };
        const double wall = number(R"(Elapsed \(wall clock\) time.*: (?:\d+:)?([\d.]+)\n)");
        const double minutes = number(R"(Elapsed \(wall clock\) time.*: (\d+):[\d.]+\n)");
        const double cpu
            = number(R"(User time \(seconds\): ([\d.]+))") + number(R"(System time \(seconds\): ([\d.]+))");
        if (!ran || wall < 0) {
            std::printf("%-34s could not run: %s\n", name, qPrintable(report.trimmed()));
            return Speed {};
        }
        const double seconds = wall + (minutes > 0 ? minutes * 60 : 0);
        const Speed speed {frames / seconds, cpu * 1000 / frames};
        std::printf("%-34s %7.1f frames/s  %6.1f ms of CPU a frame  (%.2f s; peak %.1f MB)\n", name,
                    speed.fps, speed.cpuMs, seconds,
                    number(R"(Maximum resident set size \(kbytes\): (\d+))") / 1024);
        return speed;
    };
    const Speed ffmpegAll = runFfmpeg("ffmpeg, its own threads", {});
    const Speed ffmpegTwo = runFfmpeg("ffmpeg -threads 2", {"-threads", "2"});
    // On a busy computer the frames per second follow the share of the processors each run got; the
    // processor time a frame takes does not.
    if (ffmpegTwo.fps > 0)
        std::printf("to ffmpeg on two threads: %.2f × its frames per second (goal at least 0.8), %.2f × its "
                    "processor time a frame\n",
                    ours.fps / ffmpegTwo.fps, ours.cpuMs / ffmpegTwo.cpuMs);
    if (ffmpegAll.fps > 0)
        std::printf(
            "to ffmpeg on its own threads: %.2f × its frames per second, %.2f × its processor time a frame\n",
            ours.fps / ffmpegAll.fps, ours.cpuMs / ffmpegAll.cpuMs);
    std::printf("memory growth from frame 60 to the end: %.1f MB (goal: flat)\n", memoryAtLast - memoryAt60);
    return 0;
}
