// A main window's chrome around a busy tab under Xvfb: two main windows with ten tabs each; in the
// first, a local-shell tab cats a 100 MB terminal log (device output with syslog lines) at 200×50
// cells, timed from the tab's opening to the paint after the last byte. The same file through the
// bare terminal view (as bench/terminal_view times it, but in the font a new tab draws in, so that
// both paint cells of the same size) and through xterm, in the same run, stand beside it. Counts
// the paints of every status bar and tab item during the flood, which must follow status changes,
// not output chunks.
// Runs alternate which side goes first: bare view, window, xterm; then xterm, window, bare view.
// How to read it: the figure to quote is the last block, "windows / bare view, round by round".
// A round's bare view and windows run back to back, so their ratio sees one load; the machine's load
// swings more between rounds than within one. That block gives each round's ratio of wall time and
// of main-thread processor time per MB (above 1 means the windows were faster), then the median of
// those ratios and their lowest and highest. With five rounds (the default) the median is one of the
// three middle rounds, so two rounds upset by load cannot carry it off. When even the lowest and
// highest lie on the same side of the goal, the run has decided it; when they straddle it, the
// median is the figure, and more rounds (VORNHELM_BENCH_ROUNDS=9) narrow it. A full run takes about
// five minutes, most of it in xterm.
// VORNHELM_BENCH_ROUNDS sets the number of rounds (5 unless set); VORNHELM_BENCH_HIGHLIGHT=0 turns
// keyword highlighting off in the windows' tabs; VORNHELM_BENCH_MB sets the file's size (100 unless
// set; a few MB for a run under callgrind). Also prints what each stream cost in processor
// time (main thread, its kernel part and page faults, cat, Xvfb) and how often the main thread slept. Starts
// its own Xvfb when DISPLAY is not set. Run by hand: build/release/bench_status_bar_view
#include "TerminalRuns.h"

#include "core/app/AppModel.h"
#include "core/model/WindowIDs.h"
#include "core/platform/Defaults.h"
#include "core/session/TerminalSession.h"
#include "core/themes/TerminalFont.h"
#include "gui/tabs/StatusBar.h"
#include "gui/tabs/TabItem.h"
#include "gui/terminal/TabTerminal.h"
#include "gui/terminal/TerminalContainerView.h"
#include "gui/window/ContentView.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

using namespace benchruns;

const qint64 fileSize = qint64(qEnvironmentVariableIntValue("VORNHELM_BENCH_MB") > 0
                                   ? qEnvironmentVariableIntValue("VORNHELM_BENCH_MB")
                                   : 100)
    << 20;
constexpr int tabsPerWindow = 10;
QTemporaryDir* g_dir = nullptr;
std::map<std::string, std::vector<double>> g_seconds;
std::map<std::string, QSizeF> g_cells;
// What every timed stream cost, by run, in the order they ran.
std::vector<std::pair<std::string, RunCost>> g_costs;

struct Paints
{
    qint64 statusBar = 0;
    qint64 tabItem = 0;
    qint64 statusChanges = 0;
    qint64 chunks = 0;
};
std::vector<Paints> g_paints;

// A device session as a log holds it: prompts, interface tables and syslog lines, CR LF.
QString makeLog()
{
    const QString path = g_dir->filePath("session.log");
    if (QFile::exists(path))
        return path;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    QByteArray block;
    int line = 0;
    while (block.size() < (1 << 20)) {
        const QByteArray port = "GigabitEthernet1/0/" + QByteArray::number(line % 48 + 1);
        switch (line % 4) {
        case 0:
            block += "core-sw1#show interfaces " + port + " status\r\n";
            break;
        case 1:
            block += port + "  uplink-" + QByteArray::number(line % 97) + "  connected  "
                + QByteArray::number(line % 4094) + "  a-full  a-1000  10/100/1000BaseTX\r\n";
            break;
        default:
            block += "*Mar  1 00:" + QByteArray::number(10 + line % 50) + ":"
                + QByteArray::number(10 + line % 49) + ".123: %LINK-3-UPDOWN: Interface " + port
                + ", changed state to " + (line % 3 ? "up" : "down") + "\r\n";
        }
        ++line;
    }
    for (qint64 written = 0; written < fileSize; written += block.size())
        file.write(block);
    return path;
}

// Counts paint events of the widgets it watches, by kind.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(Paints& paints)
        : m_paints(paints)
    { }
    void watch(QWidget* widget, qint64 Paints::*counter)
    {
        widget->installEventFilter(this);
        m_counters.insert(widget, counter);
        for (QWidget* child : widget->findChildren<QWidget*>()) {
            child->installEventFilter(this);
            m_counters.insert(child, counter);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            if (auto counter = m_counters.value(watched))
                ++(m_paints.*counter);
        }
        return false;
    }

private:
    Paints& m_paints;
    QHash<QObject*, qint64 Paints::*> m_counters;
};

TerminalView* viewOf(TerminalSession& tab, AppModel& model)
{
    auto& terminal = TabTerminal::of(tab, model.defaults(), model.tabsAndWindows(), model.sheetRequests());
    return terminal.container()->findChild<TerminalView*>();
}

// The windows, the tabs and the timed local shell; seconds to the paint after the end mark.
double runWindows(const QString& file, Paints& paints, RunCost& cost)
{
    QTemporaryDir dir;
    Defaults defaults(dir.filePath("settings.json"));
    // The bare view gets the raw bytes; keyword highlighting (on by default, and this log's link
    // lines match its rules) recolours them in a tab. VORNHELM_BENCH_HIGHLIGHT=0 turns it off, so
    // that the two runs differ by the windows' chrome alone.
    if (qEnvironmentVariable("VORNHELM_BENCH_HIGHLIGHT") == QLatin1String("0"))
        defaults.set(QStringLiteral("highlightKeywords"), false);
    AppModel model(defaults, dir.filePath("data"), dir.filePath("former.json"));
    TabsAndWindows& tabs = model.tabsAndWindows();

    // The timed tab runs the cat; every other tab is the offline demo switch.
    const QString timedName = QStringLiteral("session log");
    TabsAndWindows::OpenHooks hooks = tabs.openHooks();
    hooks.makeTab = [&](const Session& session) {
        TabServices services;
        services.defaults = &defaults;
        if (session.name == timedName) {
            services.planner = [file](const Session&) {
                TabConnectPlan plan;
                plan.transport = makeTransport<PTYTransport>(
                    "/bin/sh",
                    QStringList {"-c",
                                 "cat '" + file + "'; printf '\\033]2;vornhelm-bench-done\\007'; sleep 30"});
                plan.connectedAtOnce = true;
                return plan;
            };
        }
        return TerminalSession::create(session, services);
    };
    tabs.setOpenHooks(hooks);

    const QUuid second = QUuid::createUuid();
    ContentView first(mainWindowID, model);
    ContentView other(second, model);
    other.move(0, 900);
    first.show();
    other.show();
    tabs.setActiveWindowID(mainWindowID);
    Session demo(defaults);
    demo.proto = ConnProtocol::telnet;
    demo.host = QStringLiteral("demo");
    for (int i = 0; i < tabsPerWindow; ++i) {
        demo.id = QUuid::createUuid();
        demo.name = QStringLiteral("edge-%1").arg(i + 1);
        tabs.openSession(demo, second);
        if (i + 1 < tabsPerWindow) {
            demo.id = QUuid::createUuid();
            demo.name = QStringLiteral("core-%1").arg(i + 1);
            tabs.openSession(demo, mainWindowID);
        }
    }
    benchcpu::settle(500);

    // The first window sized so that its terminal holds 200×50 cells.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const auto shown = tabs.selectedTab(mainWindowID);
        TerminalView* view = shown ? viewOf(*shown, model) : nullptr;
        if (!view)
            break;
        const int columns = shown->screen().columns();
        const int rows = shown->screen().rows();
        if (columns == 200 && rows == 50)
            break;
        const QSizeF cell = view->cellSize();
        first.resize(first.width() + int((200 - columns) * cell.width()),
                     first.height() + int((50 - rows) * cell.height()));
        benchcpu::settle(300);
    }

    PaintCounter counter(paints);
    for (ContentView* window : {&first, &other}) {
        for (StatusBar* bar : window->findChildren<StatusBar*>())
            counter.watch(bar, &Paints::statusBar);
    }
    QObject watch;
    for (const auto& tab : tabs.tabs())
        QObject::connect(tab.get(), &TerminalSession::statusChanged, &watch, [&] { ++paints.statusChanges; });

    Session timed(defaults);
    timed.proto = ConnProtocol::local;
    timed.name = timedName;
    bool marked = false;
    bool painted = false;
    double seconds = 0;
    CostMeter meter;
    QElapsedTimer clock;
    clock.start();
    tabs.openSession(timed, mainWindowID);
    const auto tab = tabs.selectedTab(mainWindowID);
    if (!tab || tab->session().name != timedName)
        return 0;
    // The new tab item and its status changes from here on.
    QObject::connect(tab.get(), &TerminalSession::statusChanged, &watch, [&] { ++paints.statusChanges; });
    // Chunks counted where the transport hands them over: an output tap would make the tab copy each
    // decoded chunk for it, work that a tab without listeners never does.
    if (Transport* transport = tab->transport()) {
        if (auto* pty = dynamic_cast<PTYTransport*>(transport))
            meter.setShell(pty->pid());
        transport->onData = [&paints, forward = std::move(transport->onData)](const QByteArray& bytes) {
            ++paints.chunks;
            forward(bytes);
        };
    }
    for (ContentView* window : {&first, &other})
        for (TabItem* item : window->findChildren<TabItem*>())
            counter.watch(item, &Paints::tabItem);
    TerminalView* view = viewOf(*tab, model);
    if (!view)
        return 0;
    g_cells["windows"] = view->cellSize();

    // After the end mark, the next paint of the terminal has everything before it on screen.
    class AfterPaint : public QObject
    {
    public:
        std::function<void()> painted;
        qint64 paints = 0;

    protected:
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint && painted) {
                ++paints;
                QTimer::singleShot(0, this, painted);
            }
            return false;
        }
    } afterPaint;
    view->viewport()->installEventFilter(&afterPaint);
    afterPaint.painted = [&] {
        if (marked && !painted) {
            painted = true;
            seconds = clock.nsecsElapsed() / 1e9;
        }
    };
    QObject::connect(&tab->screen(), &TerminalScreen::titleChanged, &watch, [&](const QString& title) {
        if (title == "vornhelm-bench-done") {
            marked = true;
            view->viewport()->update();
        }
    });
    waitUntil([&] { return painted; }, 600000);
    cost = meter.finish(afterPaint.paints);
    cost.seconds = seconds;
    view->viewport()->removeEventFilter(&afterPaint);
    for (const auto& open : tabs.tabs())
        open->disconnect();
    tabs.setTabs({});
    return seconds;
}

const Anchor* xterm()
{
    for (const Anchor& anchor : kAnchors)
        if (QString::fromLatin1(anchor.name) == QLatin1String("xterm")
            && !QStandardPaths::findExecutable(QString::fromLatin1(anchor.program)).isEmpty())
            return &anchor;
    return nullptr;
}

void BM_Bare(benchmark::State& state)
{
    const QString file = makeLog();
    // The font of a new tab: its session's, with the settings a first start has.
    Defaults defaults(g_dir->filePath("bare-settings.json"));
    const Session session(defaults);
    const QFont font = terminalFont(session.fontName, session.fontSize, defaults);
    const auto cell = [](TerminalView& view) {
        g_cells["bare view"] = view.cellSize();
        return std::unique_ptr<QObject>();
    };
    for (auto _ : state) {
        RunCost cost;
        const double seconds = runView(file, cell, nullptr, font, &cost);
        state.SetIterationTime(seconds);
        g_costs.emplace_back("bare view", cost);
        g_seconds["bare view"].push_back(seconds);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * fileSize);
}

void BM_Windows(benchmark::State& state)
{
    const QString file = makeLog();
    for (auto _ : state) {
        Paints paints;
        RunCost cost;
        const double seconds = runWindows(file, paints, cost);
        if (seconds <= 0) {
            state.SkipWithError("the timed tab did not finish");
            return;
        }
        state.SetIterationTime(seconds);
        state.counters["status bar paints"] = double(paints.statusBar);
        state.counters["tab item paints"] = double(paints.tabItem);
        state.counters["status changes"] = double(paints.statusChanges);
        state.counters["output chunks"] = double(paints.chunks);
        g_seconds["windows"].push_back(seconds);
        g_costs.emplace_back("windows", cost);
        g_paints.push_back(paints);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * fileSize);
}

void BM_Xterm(benchmark::State& state, const Anchor* anchor)
{
    const QString file = makeLog();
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
        g_seconds["xterm"].push_back(seconds);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * fileSize);
}

void registerAll()
{
    const int rounds = qEnvironmentVariableIntValue("VORNHELM_BENCH_ROUNDS") > 0
        ? qEnvironmentVariableIntValue("VORNHELM_BENCH_ROUNDS")
        : 5;
    const Anchor* anchor = xterm();
    const auto bare = [] {
        benchmark::RegisterBenchmark("bare view", BM_Bare)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    };
    const auto windows = [] {
        benchmark::RegisterBenchmark("two windows x 10 tabs", BM_Windows)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    };
    const auto other = [anchor] {
        if (anchor)
            benchmark::RegisterBenchmark("xterm", BM_Xterm, anchor)
                ->UseManualTime()
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
    };
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
            bare();
            windows();
            other();
        } else {
            other();
            windows();
            bare();
        }
    }
}

// Each round's windows / bare view ratio (bare over windows, so above 1 is faster), by wall time and by
// main-thread processor time per MB, and their median. Round i is the i-th run of each side: a filter
// that leaves out a side leaves nothing to pair.
void printRoundRatios(const std::vector<double>& bareWall, const std::vector<double>& windowsWall,
                      const std::vector<double>& bareCpu, const std::vector<double>& windowsCpu)
{
    std::vector<double> wall;
    std::vector<double> cpu;
    const size_t rounds = std::min(bareWall.size(), windowsWall.size());
    if (rounds == 0)
        return;
    std::printf("\nwindows / bare view, round by round (x the speed; goal: >= 0.95 for both):\n");
    for (size_t i = 0; i < rounds; ++i) {
        const double w = windowsWall[i] > 0 ? bareWall[i] / windowsWall[i] : 0;
        const double c = i < bareCpu.size() && i < windowsCpu.size() && windowsCpu[i] > 0
            ? bareCpu[i] / windowsCpu[i]
            : 0;
        wall.push_back(w);
        if (c > 0)
            cpu.push_back(c);
        std::printf("round %2zu: wall %.3f  main-thread CPU per MB %.3f\n", i + 1, w, c);
    }
    const auto summary = [](const char* what, const std::vector<double>& values) {
        if (values.empty())
            return;
        const auto [low, high] = std::minmax_element(values.begin(), values.end());
        std::printf("median of %zu rounds, %-27s %.3f (lowest %.3f, highest %.3f)\n", values.size(), what,
                    median(values), *low, *high);
    };
    summary("wall:", wall);
    summary("main-thread CPU per MB:", cpu);
}

} // namespace

int main(int argc, char** argv)
{
    return runOnDisplay(argc, argv, [&](QTemporaryDir& dir) {
        g_dir = &dir;
        registerAll();
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        const double megabytes = double(fileSize) / (1 << 20);
        const double bare = median(g_seconds["bare view"]);
        const double windows = median(g_seconds["windows"]);
        const double other = median(g_seconds["xterm"]);
        std::printf("\nMedian over the rounds, %.0f MB:\n", megabytes);
        if (bare > 0)
            std::printf("bare view            %7.2f s  %7.1f MB/s\n", bare, megabytes / bare);
        if (windows > 0)
            std::printf("two windows x 10 tabs %6.2f s  %7.1f MB/s\n", windows, megabytes / windows);
        if (other > 0)
            std::printf("xterm                %7.2f s  %7.1f MB/s\n", other, megabytes / other);
        if (bare > 0 && windows > 0)
            std::printf("windows / bare view: %.2fx the speed (goal: >= 0.95)\n", bare / windows);
        if (other > 0 && windows > 0)
            std::printf("windows / xterm:     %.2fx the speed\n", other / windows);
        for (const auto& [run, cell] : g_cells)
            std::printf("cells of the %s: %.0f x %.0f px\n", run.c_str(), cell.width(), cell.height());
        // Processor time per MB stretches less with the machine's load than wall time does.
        std::printf("\nEvery stream, in the order they ran (processor seconds; ms per MB):\n");
        std::map<std::string, std::vector<double>> mainPerMB;
        for (const auto& [run, cost] : g_costs) {
            const double perMB = 1000 * cost.mainSeconds / megabytes;
            mainPerMB[run].push_back(perMB);
            std::printf("%-10s %6.2f s  main thread %6.2f (%5.1f; kernel %4.2f, page faults %lld)  cat %5.2f "
                        " Xvfb %6.2f "
                        "(%5.1f)  loop passes %lld, sleeps %lld, view paints %lld\n",
                        run.c_str(), cost.seconds, cost.mainSeconds, perMB, cost.mainKernelSeconds,
                        static_cast<long long>(cost.mainPageFaults), cost.catSeconds, cost.displaySeconds,
                        1000 * cost.displaySeconds / megabytes, static_cast<long long>(cost.loopPasses),
                        static_cast<long long>(cost.sleeps), static_cast<long long>(cost.viewPaints));
        }
        const double bareMain = median(mainPerMB["bare view"]);
        const double windowsMain = median(mainPerMB["windows"]);
        if (bareMain > 0 && windowsMain > 0)
            std::printf("main thread per MB, median: bare view %.1f ms, windows %.1f ms: windows / bare view "
                        "%.2fx the speed\n",
                        bareMain, windowsMain, bareMain / windowsMain);
        for (const Paints& p : g_paints)
            std::printf("paints during a run: status bars %lld, tab items %lld; status changes %lld, output "
                        "chunks %lld\n",
                        static_cast<long long>(p.statusBar), static_cast<long long>(p.tabItem),
                        static_cast<long long>(p.statusChanges), static_cast<long long>(p.chunks));
        printRoundRatios(g_seconds["bare view"], g_seconds["windows"], mainPerMB["bare view"],
                         mainPerMB["windows"]);
        benchmark::Shutdown();
        g_dir = nullptr;
    });
}
