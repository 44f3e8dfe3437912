// Instructions a frame of each break art, without the load of the machine in them: one BreakArtView
// of 1440 × 900 on the display, its clock moved by hand to 10 s, then frames 10 to 100 drawn and
// shown one after the other. Run the program under callgrind; each art's frames come out as a dump
// of their own (its instructions / 91 frames), the frames before them zeroed away. With
// VORNHELM_BENCH_SERVER_PID set to an X server running under callgrind as well, the server is zeroed
// and dumped around the same frames (callgrind_control), for its share of the copying. A wall-clock
// CPU figure against the screen-saver hacks is bench_break_overlay's.
//
//   valgrind --tool=callgrind --callgrind-out-file=xvfb.%p Xvfb :57 -screen 0 3000x2000x24 &
//   DISPLAY=:57 VORNHELM_BENCH_SERVER_PID=<its pid> valgrind --tool=callgrind
//       --callgrind-out-file=art.%p build/release/bench_break_art_frames   (one line)
//
// VORNHELM_BENCH_ARTS picks arts ("aurora,network"); all when unset.
#include "core/breaktime/BreakPreset.h"
#include "core/waitclock/WaitScheduler.h"
#include "gui/breaktime/BreakArtView.h"

#include <QApplication>
#include <QProcess>
#include <QThread>

#include <valgrind/callgrind.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>

namespace {

constexpr int width = 1440;
constexpr int height = 900;
constexpr int frameMs = 1000 / BreakArtView::framesPerSecond;

// Time that moves only when told to, each due task run at its own time.
class HandClock final : public WaitScheduler
{
public:
    QDateTime now() const override { return m_start.addMSecs(m_elapsed); }
    qint64 elapsedMs() const override { return m_elapsed; }
    quint64 schedule(qint64 ms, std::function<void()> task) override
    {
        m_tasks.emplace(m_next, Task {m_elapsed + std::max<qint64>(ms, 0), std::move(task)});
        return m_next++;
    }
    quint64 repeat(qint64, std::function<void()>) override { return 0; }
    void cancel(quint64 id) override { m_tasks.erase(id); }
    void advance(qint64 ms)
    {
        const qint64 end = m_elapsed + ms;
        for (;;) {
            auto due = m_tasks.end();
            for (auto it = m_tasks.begin(); it != m_tasks.end(); ++it)
                if (it->second.at <= end && (due == m_tasks.end() || it->second.at < due->second.at))
                    due = it;
            if (due == m_tasks.end())
                break;
            m_elapsed = due->second.at;
            const std::function<void()> task = std::move(due->second.task);
            m_tasks.erase(due);
            task();
        }
        m_elapsed = end;
    }

private:
    struct Task
    {
        qint64 at;
        std::function<void()> task;
    };
    // A fixed start: an art's layout is drawn at random from its start, so every run draws the same.
    QDateTime m_start = QDateTime(QDate(2026, 1, 5), QTime(10, 0), Qt::UTC);
    qint64 m_elapsed = 0;
    quint64 m_next = 1;
    std::map<quint64, Task> m_tasks;
};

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
void step(HandClock& clock, qint64 ms)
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
        HandClock clock;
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
