// A child's output through the pseudo-terminal transport to a sink that only counts, against
// script(1) copying the same child's output through its own pseudo-terminal to /dev/null.
// VORNHELM_BENCH_BYTES sets the amount (1 GiB unless set).
#include "core/session/PTYTransport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

QTemporaryDir* scratch = nullptr;
QString bigFile;
qint64 bigSize = 0;
// Both times stay 0 until their benchmark has run, which is how main tells whether there is a
// ratio to print.
double transportSeconds = 0;
double scriptSeconds = 0;

void makeBigFile()
{
    // Reads as 0 when unset, not a number or too large for an int, and then the 1 GiB default
    // applies.
    bigSize = qEnvironmentVariableIntValue("VORNHELM_BENCH_BYTES");
    if (bigSize <= 0)
        bigSize = qint64(1) << 30;
    scratch = new QTemporaryDir;
    bigFile = scratch->filePath("big");
    QFile f(bigFile);
    f.open(QIODevice::WriteOnly);
    // Text with line ends, as a terminal sees it; written in blocks.
    QByteArray block;
    // Whole lines only, so the block ends slightly past 1 MiB: 14,980 lines of 70 bytes make
    // 1,048,600 bytes.
    while (block.size() < (1 << 20))
        block += "interface GigabitEthernet1/0/1 is up, line protocol is up (connected)\n";
    // The last block is cut to what remains, so the file gets exactly bigSize bytes, possibly
    // ending mid-line.
    for (qint64 written = 0; written < bigSize; written += block.size())
        f.write(block.left(qMin<qint64>(block.size(), bigSize - written)));
}

void BM_PTYTransportCat(benchmark::State& state)
{
    for (auto _ : state) {
        qint64 received = 0;
        QEventLoop loop;
        auto t = makeTransport<PTYTransport>("/bin/cat", QStringList {bigFile});
        // Both callbacks are set before start, so no output or close goes unheard; the close ends
        // the loop and with it the timed span.
        t->onData = [&](const QByteArray& bytes) { received += bytes.size(); };
        t->onClose = [&](const QString&) { loop.quit(); };
        QElapsedTimer timer;
        timer.start();
        t->start(80, 24);
        loop.exec();
        transportSeconds = timer.nsecsElapsed() / 1e9;
        state.counters["MB/s"] = received / 1e6 / transportSeconds;
        state.SetBytesProcessed(received);
    }
}
BENCHMARK(BM_PTYTransportCat)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScriptCat(benchmark::State& state)
{
    const QByteArray command
        = "script -qfc 'cat " + QFile::encodeName(bigFile) + "' /dev/null </dev/null >/dev/null 2>&1";
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // Blocks until script exits, so the time includes starting the shell, script and cat.
        if (std::system(command.constData()) != 0)
            state.SkipWithError("script failed");
        scriptSeconds = timer.nsecsElapsed() / 1e9;
        state.counters["MB/s"] = bigSize / 1e6 / scriptSeconds;
    }
}
BENCHMARK(BM_ScriptCat)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Must precede the benchmarks: both read bigFile, and writing it stays outside their times.
    makeBigFile();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (transportSeconds > 0 && scriptSeconds > 0)
        std::printf("transport time / script time: %.2f\n", transportSeconds / scriptSeconds);
    // Removes the temporary directory and the big file in it.
    delete scratch;
    return 0;
}
