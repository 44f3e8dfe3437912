// A file tab's local pane: reloadLocal over a folder of 50,000 files (main-thread time: the listing
// with sizes, dates, permissions and owners), against `ls -l --time-style=full-iso` of the same
// folder. Goal: at most 1.5 times ls's time. Run by hand: build/release/bench_local_listing
#include "core/files/browser/FileBrowserModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QTemporaryDir* g_dir = nullptr;

void makeFolder()
{
    for (int i = 0; i < 50000; ++i) {
        QFile file(g_dir->filePath(QStringLiteral("file-%1.cfg").arg(i)));
        file.open(QIODevice::WriteOnly);
        file.write("x\n");
    }
}

void ReloadLocal(benchmark::State& state)
{
    Session session;
    session.proto = ConnProtocol::sftp;
    session.sftpLocalPath = g_dir->path();
    FileBrowserModel model(session, {});
    for (auto _ : state)
        model.reloadLocal();
    state.counters["files"] = double(model.localEntries().size());
}

void LsLong(benchmark::State& state)
{
    qsizetype lines = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        QProcess ls;
        timer.start();
        ls.start(QStringLiteral("ls"),
                 {QStringLiteral("-l"), QStringLiteral("--time-style=full-iso"), g_dir->path()});
        if (!ls.waitForFinished(60000)) {
            state.SkipWithError("ls failed");
            return;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        lines = ls.readAllStandardOutput().count('\n');
    }
    state.counters["files"] = double(lines);
}

BENCHMARK(ReloadLocal)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(LsLong)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    makeFolder();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
