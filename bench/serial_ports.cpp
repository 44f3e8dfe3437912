// One listing of the serial ports present (SerialTransport::availablePorts), which the serial port
// picker runs every 2 s on the main thread while it is shown, against starting
// `find /sys/class/tty -maxdepth 1` as a process, in the same run. The ratio is printed: at most 1
// keeps the listing on the main thread.
#include "core/session/SerialTransport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

bool runFind()
{
    QProcess find;
    find.start(QStringLiteral("find"),
               {QStringLiteral("/sys/class/tty"), QStringLiteral("-maxdepth"), QStringLiteral("1")});
    return find.waitForFinished(10000) && find.exitCode() == 0 && !find.readAllStandardOutput().isEmpty();
}

void BM_AvailablePorts(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(SerialTransport::availablePorts());
}
BENCHMARK(BM_AvailablePorts)->Unit(benchmark::kMillisecond);

void BM_FindProcess(benchmark::State& state)
{
    for (auto _ : state)
        if (!runFind())
            state.SkipWithError("find failed");
}
BENCHMARK(BM_FindProcess)->Unit(benchmark::kMillisecond);

template<typename F>
double medianMs(F f, int runs = 21)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        f();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double listing = medianMs([] { SerialTransport::availablePorts(); });
    const double find = medianMs([] { runFind(); });
    std::printf("\navailablePorts %.2f ms, find as a process %.2f ms, ratio %.2f (goal <= 1)\n", listing,
                find, listing / find);
    return 0;
}
