// The terminal view under Xvfb: `cat` of a 50 MB file through a local shell in a pseudo-terminal,
// timed to the last byte painted, against the terminals a Linux user would pick instead, each on
// the same file, 200×50, on the same Xvfb display, in the same run: xterm, konsole, xfce4-terminal
// (VTE), qterminal, alacritty and kitty, those that are installed (scripts/setup installs them).
// alacritty and kitty draw with OpenGL: under Xvfb that is Mesa's software renderer.
// The other terminals time the cat inside themselves (shell clock before and after), once their
// window holds 200×50 cells (sized with xdotool where no option does it). Also how long a key waited
// to be handled by the view during the floods: median, 95th percentile and longest.
// Runs alternate which side goes first: the view, then the others; then the others in reverse, then
// the view. The view is also timed as a main window holds it, with the holiday decorations "full"
// against "off" (same layout), counting the overlay's paints during each stream.
// VORNHELM_BENCH_ROUNDS sets the number of rounds per file (2 unless set).
// Starts its own Xvfb when DISPLAY is not set. Run by hand: build/release/bench_terminal_view
#include "TerminalRuns.h"

#include "core/holiday/HolidayShow.h"
#include "core/platform/Defaults.h"
#include "core/session/TerminalTyping.h"
#include "core/waitclock/WaitScheduler.h"
#include "gui/holiday/HolidayOverlay.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

using namespace benchruns;

constexpr qint64 fileSize = 50ll << 20;
QTemporaryDir* g_dir = nullptr;
// Seconds of every run, by terminal and file.
std::map<std::string, std::vector<double>> g_seconds;
std::vector<double> g_inputMs;
// Paints of the holiday overlay and shows started during the streams, by decorations off/full.
int g_overlayPaints[2] = {};
int g_shows[2] = {};

QString makeFile(bool colourful)
{
    const QString path = g_dir->filePath(colourful ? "colour.txt" : "plain.txt");
    if (QFile::exists(path))
        return path;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    QByteArray block;
    int line = 0;
    while (block.size() < (1 << 20)) {
        if (colourful) {
            block += "\x1b[1;32mGigabitEthernet1/0/" + QByteArray::number(line % 48)
                + "\x1b[0m  \x1b[33mconnected\x1b[0m" + "    \x1b[36m" + QByteArray::number(line % 4094)
                + "\x1b[0m  a-full  a-1000  10/100/1000BaseTX " + "\x1b[38;5;"
                + QByteArray::number(line % 256) + "m" + QByteArray(40 + line % 90, 'x') + "\x1b[0m\r\n";
        } else {
            block += "Line " + QByteArray::number(line) + ": the quick brown fox jumps over the lazy dog "
                + QByteArray(20 + line % 120, 'a' + line % 26) + "\n";
        }
        ++line;
    }
    for (qint64 written = 0; written < fileSize; written += block.size())
        file.write(block);
    return path;
}

// Sends a harmless key to the view every 20 ms and records how long each waited to be handled.
class InputProbe : public QObject
{
public:
    explicit InputProbe(TerminalView* view)
        : m_view(view)
    {
        connect(view, &TerminalView::sendBytes, this, [this] {
            if (m_posted.isValid()) {
                g_inputMs.push_back(m_posted.nsecsElapsed() / 1e6);
                m_posted.invalidate();
            }
        });
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_posted.start();
            QCoreApplication::postEvent(m_view, new QKeyEvent(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier));
        });
        m_timer.start(20);
    }

private:
    TerminalView* m_view;
    QTimer m_timer;
    QElapsedTimer m_posted;
};

std::vector<const Anchor*> installedAnchors()
{
    std::vector<const Anchor*> anchors;
    for (const Anchor& anchor : kAnchors)
        if (!QStandardPaths::findExecutable(QString::fromLatin1(anchor.program)).isEmpty())
            anchors.push_back(&anchor);
    return anchors;
}

void BM_View(benchmark::State& state, bool colourful)
{
    const QString file = makeFile(colourful);
    for (auto _ : state) {
        const double seconds
            = runView(file, [](TerminalView& view) { return std::make_unique<InputProbe>(&view); });
        state.SetIterationTime(seconds);
        g_seconds[std::string("view ") + (colourful ? "colour" : "plain")].push_back(seconds);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * fileSize);
}

// The view as a main window holds it, a little room around it, with the holiday decorations in
// `mode` ("full" with Christmas picked, or "off") over the window: what decorations cost a
// stream, and how often the overlay painted during it (never, without a show).
void BM_HolidayView(benchmark::State& state, bool colourful, bool full)
{
    const QString file = makeFile(colourful);
    for (auto _ : state) {
        QTemporaryDir folder;
        Defaults defaults(folder.filePath("settings.json"));
        defaults.set(HolidayShow::modeKey, full ? "full" : "off");
        defaults.set(HolidayShow::pickKey, "christmas");
        SystemWaitScheduler clock;
        TerminalTyping typing(clock);
        HolidayShow show({defaults, clock, typing});
        int shows = 0;
        QObject::connect(&show, &HolidayShow::showStarted, &show, [&shows] { ++shows; });
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto* content = new QWidget(&window);
        column->addWidget(content);
        auto* room = new QVBoxLayout(content);
        room->setContentsMargins(14, 10, 10, 8);
        HolidayOverlay::attach(window, *content, show);
        int paintsAtStart = 0;
        const double seconds = runView(
            file,
            [&](TerminalView& view) {
                if (const HolidayOverlay* overlay = HolidayOverlay::of(window))
                    paintsAtStart = overlay->paints();
                return std::make_unique<InputProbe>(&view);
            },
            content);
        const HolidayOverlay* overlay = HolidayOverlay::of(window);
        if (full && !overlay) {
            state.SkipWithError("no overlay");
            return;
        }
        const int paints = overlay ? overlay->paints() - paintsAtStart : 0;
        g_overlayPaints[full] += paints;
        g_shows[full] += shows;
        state.SetIterationTime(seconds);
        g_seconds[std::string("holiday ") + (full ? "full " : "off ") + (colourful ? "colour" : "plain")]
            .push_back(seconds);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * fileSize);
}

void BM_Anchor(benchmark::State& state, const Anchor* anchor, bool colourful)
{
    const QString file = makeFile(colourful);
    for (auto _ : state) {
        std::string size;
        const double seconds = runAnchor(*anchor, g_dir->path(), file, &size);
        if (seconds <= 0) {
            state.SkipWithError("did not finish");
            return;
        }
        if (size != "50 200")
            state.SetLabel("rows and columns: " + size);
        state.SetIterationTime(seconds);
        g_seconds[std::string(anchor->name) + (colourful ? " colour" : " plain")].push_back(seconds);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * fileSize);
}

void registerAll()
{
    const std::vector<const Anchor*> anchors = installedAnchors();
    const int rounds = std::max(1,
                                qEnvironmentVariableIntValue("VORNHELM_BENCH_ROUNDS") > 0
                                    ? qEnvironmentVariableIntValue("VORNHELM_BENCH_ROUNDS")
                                    : 2);
    for (const bool colourful : {false, true}) {
        const char* kind = colourful ? "colour" : "plain";
        for (int round = 0; round < rounds; ++round) {
            auto view = [&] {
                benchmark::RegisterBenchmark((std::string("view ") + kind).c_str(), BM_View, colourful)
                    ->UseManualTime()
                    ->Iterations(1)
                    ->Unit(benchmark::kMillisecond);
            };
            auto others = [&](bool reversed) {
                std::vector<const Anchor*> order = anchors;
                if (reversed)
                    std::reverse(order.begin(), order.end());
                for (const Anchor* anchor : order)
                    benchmark::RegisterBenchmark(
                        (std::string(anchor->name) + " " + kind + (anchor->gl ? " (Mesa software GL)" : ""))
                            .c_str(),
                        BM_Anchor, anchor, colourful)
                        ->UseManualTime()
                        ->Iterations(1)
                        ->Unit(benchmark::kMillisecond);
            };
            auto holiday = [&](bool reversed) {
                for (const bool full : {reversed, !reversed})
                    benchmark::RegisterBenchmark(
                        (std::string("holiday ") + (full ? "full " : "off ") + kind).c_str(), BM_HolidayView,
                        colourful, full)
                        ->UseManualTime()
                        ->Iterations(1)
                        ->Unit(benchmark::kMillisecond);
            };
            if (round % 2 == 0) {
                view();
                holiday(false);
                others(false);
            } else {
                others(true);
                holiday(true);
                view();
            }
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    return runOnDisplay(argc, argv, [&](QTemporaryDir& dir) {
        g_dir = &dir;
        registerAll();
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        std::printf("\nMedian seconds over the rounds; ratio = their time / the view's (goal: >= 3 against "
                    "xterm, > 1 against konsole, xfce4-terminal and qterminal)\n");
        for (const char* kind : {"plain", "colour"}) {
            const double view = median(g_seconds[std::string("view ") + kind]);
            for (const Anchor& anchor : kAnchors) {
                const double other = median(g_seconds[std::string(anchor.name) + " " + kind]);
                if (view > 0 && other > 0)
                    std::printf("%-6s view %6.2f s, %-14s %6.2f s: %5.2fx%s\n", kind, view, anchor.name,
                                other, other / view, anchor.gl ? " (Mesa software GL)" : "");
            }
        }
        for (const char* kind : {"plain", "colour"}) {
            const double off = median(g_seconds[std::string("holiday off ") + kind]);
            const double full = median(g_seconds[std::string("holiday full ") + kind]);
            const double xterm = median(g_seconds[std::string("xterm ") + kind]);
            if (off > 0 && full > 0)
                std::printf("%-6s decorations full %6.2f s, off %6.2f s: throughput %5.3fx of off (goal: >= "
                            "0.97)%s\n",
                            kind, full, off, off / full,
                            xterm > 0 ? qPrintable(QStringLiteral("; xterm %1 s: %2x against full")
                                                       .arg(xterm, 0, 'f', 2)
                                                       .arg(xterm / full, 0, 'f', 2))
                                      : "");
        }
        std::printf(
            "Holiday overlay paints while streaming: %d with decorations full, %d off; shows started: "
            "%d (goal: 0 paints without a show)\n",
            g_overlayPaints[1], g_overlayPaints[0], g_shows[1]);
        std::printf("A key's wait during the floods (%zu keys): median %.1f ms, p95 %.1f ms, longest %.1f ms "
                    "(goal: p95 < 5 ms, longest < 16 ms)\n",
                    g_inputMs.size(), median(g_inputMs), percentile(g_inputMs, 0.95),
                    g_inputMs.empty() ? 0.0 : *std::max_element(g_inputMs.begin(), g_inputMs.end()));
        benchmark::Shutdown();
        g_dir = nullptr;
    });
}
