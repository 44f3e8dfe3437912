// The Share Log sheet's listing: findLogFiles over a log folder of 50,000 files, 500 of them the
// session's, spread over the four folders it reads, against
// `find DIR -maxdepth 1 -name 'core-sw1 *.log' -printf '%T@ %s %p\n' | sort -rn` over the same four
// folders (names filtered before attributes are read, the same answer). Goal: at most twice find's
// time. Run by hand: build/release/bench_share_log_listing
#include "core/session/ShareLogFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QTemporaryDir* g_dir = nullptr;

QString logFolder()
{
    return g_dir->filePath(QStringLiteral("logs"));
}

void makeFolder()
{
    const QDir root(logFolder());
    const QStringList folders {QString(), QStringLiteral("core-sw1"), QStringLiteral("Commands"),
                               QStringLiteral("Commands/core-sw1")};
    for (const QString& folder : folders)
        root.mkpath(folder.isEmpty() ? QStringLiteral(".") : folder);
    for (int i = 0; i < 50000; ++i) {
        const bool ours = i % 100 == 0;
        const int place = i % 4;
        const QString prefix = place >= 2 ? QStringLiteral("core-sw1_") : QStringLiteral("core-sw1 ");
        const QString name = ours ? prefix + QStringLiteral("%1.log").arg(i)
                                  : QStringLiteral("other-%1 %2.log").arg(i % 700).arg(i);
        QFile file(root.filePath(folders[place].isEmpty() ? name : folders[place] + u'/' + name));
        file.open(QIODevice::WriteOnly);
        file.write("x\n");
    }
}

void FindLogFiles(benchmark::State& state)
{
    qsizetype found = 0;
    for (auto _ : state)
        found = ShareLogFiles::findLogFiles(logFolder(), QStringLiteral("core/sw1"), std::nullopt).size();
    state.counters["files"] = double(found);
}

void FindAndSort(benchmark::State& state)
{
    const QString script = QStringLiteral(
        "cd \"$1\" && { find . -maxdepth 1 -name 'core-sw1 *.log' -printf '%T@ %s %p\\n'; "
        "find core-sw1 -maxdepth 1 -name 'core-sw1 *.log' -printf '%T@ %s %p\\n'; "
        "find Commands -maxdepth 1 -name 'core-sw1_*.log' -printf '%T@ %s %p\\n'; "
        "find Commands/core-sw1 -maxdepth 1 -name 'core-sw1_*.log' -printf '%T@ %s %p\\n'; } | sort -rn");
    qsizetype lines = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        QProcess shell;
        timer.start();
        shell.start(QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"), script, QStringLiteral("sh"), logFolder()});
        if (!shell.waitForFinished(60000)) {
            state.SkipWithError("find failed");
            return;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        lines = shell.readAllStandardOutput().count('\n');
    }
    state.counters["files"] = double(lines);
}

BENCHMARK(FindLogFiles)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(FindAndSort)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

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
