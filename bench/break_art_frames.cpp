// Instructions a frame of each break art, without the load of the machine in them: one BreakArtView
// of 1440 × 900 on the display, its clock moved by hand (from the same start each run, so the same
// layouts) to 10 s, then frames 10 to 100 drawn and shown one after the other. Run the program under
// callgrind; each art's frames come out as a dump of their own (its instructions / 91 frames), the
// frames before them zeroed away. With VORNHELM_BENCH_SERVER_PID set to an X server running under
// callgrind as well, the server is zeroed and dumped around the same frames (callgrind_control), for
// its share of the copying. A wall-clock CPU figure against the screen-saver hacks is
// bench_break_overlay's.
//
//   valgrind --tool=callgrind --callgrind-out-file=xvfb.%p Xvfb :57 -screen 0 3000x2000x24 &
//   DISPLAY=:57 VORNHELM_BENCH_SERVER_PID=<its pid> valgrind --tool=callgrind
//       --callgrind-out-file=art.%p build/release/bench_break_art_frames   (one line)
//
// VORNHELM_BENCH_ARTS picks arts ("aurora,network"); all when unset.
//
// After each art's frames it prints the area the same frames repaint (pixels and rectangles a frame,
// as the scene reports what changed) beside the pixels that really differ from the frame before and
// the 16-pixel tiles holding them: the copying the window system does is the repainted area.
#include "ManualWaitScheduler.h"

#include "core/breaktime/BreakPreset.h"
#include "gui/breaktime/BreakArtScenes.h"
#include "gui/breaktime/BreakArtView.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QThread>

#include <valgrind/callgrind.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int width = 1440;
constexpr int height = 900;
constexpr int frameMs = 1000 / BreakArtView::framesPerSecond;

void server(const char* command)
{
    const QString pid = qEnvironmentVariable("VORNHELM_BENCH_SERVER_PID");
    if (pid.isEmpty())
        return;
    // The server works through what it was sent before it reads the command.
    QThread::msleep(500);
    QProcess::execute(QStringLiteral("callgrind_control"), {QString::fromLatin1(command), pid});
}

// Draws and shows the frame due after `ms` more.
void step(ManualWaitScheduler& clock, qint64 ms)
{
    clock.advance(ms);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// The repainted area of frames 10 to 100 of `art` beside what differs between them, drawn whole.
void printArea(const QString& art)
{
    const std::unique_ptr<breakart::Scene> scene = breakart::makeScene(art, 7);
    const QSize size(width, height);
    const QDateTime now = QDateTime::currentDateTime();
    const auto draw = [&](double t) {
        QImage image(size, QImage::Format_RGB32);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, scene->smooth());
        scene->paint(painter, size, t, now);
        return image;
    };
    constexpr int tile = 16;
    qint64 repainted = 0;
    qint64 rects = 0;
    qint64 differing = 0;
    qint64 tiles = 0;
    double at = 10 - 10.0 * frameMs / 1000;
    QImage before = draw(at);
    for (int frame = 10; frame <= 100; ++frame) {
        const double next = 10 + (frame - 10) * frameMs / 1000.0;
        const QRegion changed = scene->changed(size, at, next, now, now);
        for (const QRect& rect : changed) {
            repainted += qint64(rect.width()) * rect.height();
            ++rects;
        }
        const QImage after = draw(next);
        std::vector<char> marked(std::size_t((width / tile + 1) * (height / tile + 1)), 0);
        for (int y = 0; y < height; ++y) {
            const auto* one = reinterpret_cast<const QRgb*>(before.constScanLine(y));
            const auto* two = reinterpret_cast<const QRgb*>(after.constScanLine(y));
            for (int x = 0; x < width; ++x)
                if (one[x] != two[x]) {
                    ++differing;
                    marked[std::size_t(y / tile * (width / tile + 1) + x / tile)] = 1;
                }
        }
        tiles += std::count(marked.begin(), marked.end(), 1);
        before = after;
        at = next;
    }
    std::printf("%s: repainted %lld px in %lld rects a frame; %lld px differ, in %lld tiles (%lld px)\n",
                qPrintable(art), repainted / 91, rects / 91, differing / 91, tiles / 91,
                tiles * tile * tile / 91);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    const QStringList picked
        = QString::fromLocal8Bit(qgetenv("VORNHELM_BENCH_ARTS")).split(',', Qt::SkipEmptyParts);
    for (const QString& art : BreakPreset::artBackgrounds()) {
        if (!picked.isEmpty() && !picked.contains(art))
            continue;
        ManualWaitScheduler clock;
        BreakArtView view(clock);
        view.setGeometry(0, 0, width, height);
        view.show();
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(20);
        }
        view.play(art, clock.now());
        step(clock, 10000 - 10 * frameMs);
        for (int frame = 0; frame < 10; ++frame)
            step(clock, frameMs);
        server("--zero");
        CALLGRIND_ZERO_STATS;
        for (int frame = 10; frame <= 100; ++frame)
            step(clock, frameMs);
        CALLGRIND_DUMP_STATS_AT(qPrintable(art));
        server("--dump");
        std::printf("%s: 91 frames\n", qPrintable(art));
        std::fflush(stdout);
        printArea(art);
    }
    return 0;
}
