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
#include "ManualWaitScheduler.h"

#include "core/breaktime/BreakPreset.h"
#include "gui/breaktime/BreakArtView.h"

#include <QApplication>
#include <QProcess>
#include <QThread>

#include <valgrind/callgrind.h>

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
    }
    return 0;
}
