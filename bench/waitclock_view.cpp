// What the wait clock costs while many waits run: one main window under Xvfb with 50 tabs of the
// offline demo switch, each timing a command whose answer never comes, one of them on screen with
// its big clock, status-bar chip and tab face. CPU time of the whole process (user + system, from
// /proc/self/stat) over 30 s, against the same window with `waitClockOn` false, where no wait is
// timed. Goal: under 2 % of one core above the run without the clock.
// Runs alternate which side goes first. VORNHELM_BENCH_ROUNDS sets the number of rounds (2 unless
// set), VORNHELM_BENCH_SECONDS the measured time (30 unless set). Starts its own Xvfb when DISPLAY
// is not set. Run by hand: build/debug/bench_waitclock_view
#include "ProcessCpu.h"
#include "TerminalRuns.h"

#include "core/app/AppModel.h"
#include "core/model/WindowIDs.h"
#include "core/platform/Defaults.h"
#include "core/session/TerminalSession.h"
#include "core/waitclock/WaitClock.h"
#include "core/waitclock/WaitHistoryStore.h"
#include "gui/tabs/StatusBar.h"
#include "gui/waitclock/WaitClockChip.h"
#include "gui/window/ContentView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace {

using namespace benchruns;
using namespace benchcpu;

constexpr int tabCount = 50;
std::map<std::string, std::vector<double>> g_percent;

int measuredSeconds()
{
    const int seconds = qEnvironmentVariableIntValue("VORNHELM_BENCH_SECONDS");
    return seconds > 0 ? seconds : 30;
}

// Percent of one core the window used over the measured time; negative when it could not run.
double runWindow(bool clockOn)
{
    QTemporaryDir dir;
    Defaults defaults(dir.filePath("settings.json"));
    defaults.set(QStringLiteral("waitClockOn"), clockOn);
    WaitHistoryStore history(dir.filePath("data"));
    AppModel model(defaults, dir.filePath("data"), dir.filePath("former.json"));
    TabsAndWindows& tabs = model.tabsAndWindows();
    TabsAndWindows::OpenHooks hooks = tabs.openHooks();
    hooks.makeTab = [&](const Session& session) {
        TabServices services;
        services.defaults = &defaults;
        services.waitHistory = &history;
        return TerminalSession::create(session, services);
    };
    tabs.setOpenHooks(hooks);
    // The status bar's chip, as the application registers it, for this run only.
    StatusBar::setChipFactory(StatusBar::Chip::waitClock, [&defaults](TerminalSession& tab, QWidget* parent) {
        return new WaitClockChip(tab.waitClock(), defaults, parent);
    });
    const std::unique_ptr<void, void (*)(void*)> unregister(
        &defaults, [](void*) { StatusBar::setChipFactory(StatusBar::Chip::waitClock, {}); });

    ContentView window(mainWindowID, model);
    window.resize(1280, 800);
    window.show();
    tabs.setActiveWindowID(mainWindowID);
    Session demo(defaults);
    demo.proto = ConnProtocol::telnet;
    demo.host = QStringLiteral("demo");
    for (int i = 0; i < tabCount; ++i) {
        demo.id = QUuid::createUuid();
        demo.name = QStringLiteral("sw-%1").arg(i + 1);
        tabs.openSession(demo, mainWindowID);
    }
    QElapsedTimer connecting;
    connecting.start();
    const auto allConnected = [&] {
        const auto open = tabs.tabsInWindow(mainWindowID);
        return open.size() == tabCount && std::all_of(open.begin(), open.end(), [](const auto& tab) {
                   return tab->status().kind == TerminalSession::Status::Kind::connected;
               });
    };
    while (!allConnected() && connecting.elapsed() < 30000)
        settle(100);
    if (!allConnected())
        return -1;
    settle(1000);

    // Every tab waits for an answer that never comes (no output, so no prompt test ends it); the
    // clock shows the waits once they pass the 2 s threshold.
    for (const auto& tab : tabs.tabsInWindow(mainWindowID))
        tab->waitClock().start(QStringLiteral("copy running-config tftp://10.0.0.5/backup.cfg"));
    if (clockOn && !tabs.selectedTab(mainWindowID)->waitClock().isRunning())
        return -1;
    settle(3000);

    const qint64 before = cpuTicks();
    QElapsedTimer measured;
    measured.start();
    settle(measuredSeconds() * 1000);
    const qint64 after = cpuTicks();
    const double seconds = double(measured.nsecsElapsed()) / 1e9;
    for (const auto& open : tabs.tabs())
        open->disconnect();
    tabs.setTabs({});
    if (before < 0 || after < 0)
        return -1;
    return percentOfCore(after - before, seconds);
}

void BM_Window(benchmark::State& state, bool clockOn)
{
    const std::string name = clockOn ? "wait clock on" : "wait clock off";
    for (auto _ : state) {
        const double percent = runWindow(clockOn);
        if (percent < 0) {
            state.SkipWithError("the demo tabs did not connect or time their waits");
            return;
        }
        state.SetIterationTime(measuredSeconds());
        state.counters["cpu % of one core"] = percent;
        g_percent[name].push_back(percent);
    }
}

void registerAll()
{
    const int rounds = qEnvironmentVariableIntValue("VORNHELM_BENCH_ROUNDS") > 0
        ? qEnvironmentVariableIntValue("VORNHELM_BENCH_ROUNDS")
        : 2;
    const auto add = [](bool on) {
        benchmark::RegisterBenchmark(on ? "50 waiting tabs, clock on" : "50 tabs, clock off", BM_Window, on)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kSecond);
    };
    for (int round = 0; round < rounds; ++round) {
        add(round % 2 == 1);
        add(round % 2 == 0);
    }
}

} // namespace

int main(int argc, char** argv)
{
    return runOnDisplay(argc, argv, [&](QTemporaryDir&) {
        registerAll();
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        const double on = median(g_percent["wait clock on"]);
        const double off = median(g_percent["wait clock off"]);
        std::printf("\nMedian over the rounds, %d s each, %d tabs:\n", measuredSeconds(), tabCount);
        std::printf("wait clock off  %6.2f %% of one core\n", off);
        std::printf("wait clock on   %6.2f %% of one core\n", on);
        std::printf("above the run without the clock: %.2f %% of one core (goal: < 2)\n", on - off);
        benchmark::Shutdown();
    });
}
