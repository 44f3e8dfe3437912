// Comparing two device configurations of 50,000 lines each, 1 % of the lines changed (edited,
// added or removed): runConfigDiff with its report, in a fresh script engine as the window calls it.
// In the same run, on the same files, the anchors: GNU `diff --minimal`, and node running the same
// configdiff.js (compareJSON and report). Goals: at most 5x diff ("vsDiff") and 2x node ("vsNode").
#include "core/compare/ConfigDiff.h"
#include "core/platform/ScriptSource.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The same two texts twice: in memory for runConfigDiff and as files for diff and node. They have
// to stay equal or the ratios compare different work.
struct Pair
{
    QTemporaryDir dir;
    QString before;
    QString after;
    QString beforePath;
    QString afterPath;
    QString scriptPath;
};

// One made-up line. n sets the running numbers and random the kind of line: n = 100 as an
// interface gives GigabitEthernet2/0/4. All draws come from the caller's generator, so one draw
// more or less here changes every line after it.
QString configLine(QRandomGenerator& random, int n)
{
    switch (random.bounded(6)) {
    case 0:
        return QStringLiteral("interface GigabitEthernet%1/0/%2").arg(n / 48 % 9).arg(n % 48);
    case 1:
        return QStringLiteral(" description link to rack %1 port %2").arg(n % 400).arg(random.bounded(48));
    case 2:
        return QStringLiteral(" switchport access vlan %1").arg(10 + random.bounded(300));
    case 3:
        return QStringLiteral(" ip address 10.%1.%2.1 255.255.255.0").arg(n / 250 % 250).arg(n % 250);
    case 4:
        // About one line in six is this same separator, so the comparison has many identical lines
        // to choose between when it pairs the two sides.
        return QStringLiteral("!");
    default:
        return QStringLiteral(" permit tcp any host 10.0.%1.%2 eq %3")
            .arg(n % 250)
            .arg(random.bounded(250))
            .arg(22);
    }
}

// The file is closed when the function returns, so a tool started later reads the whole text.
void write(const QString& path, const QString& text)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text.toUtf8());
}

Pair& pair()
{
    static Pair* p = [] {
        auto* made = new Pair;
        // A fixed seed gives the same two texts on every run, which keeps results from different
        // runs comparable.
        QRandomGenerator random(50000);
        QStringList before;
        for (int i = 0; i < 50000; ++i)
            before.append(configLine(random, i));
        QStringList after = before;
        // 500 edits are 1 % of 50,000 lines, spread at random over the three kinds. Two can hit
        // the same line, for example an added line that is later removed, so the "changes" counter
        // need not be exactly 500.
        for (int i = 0; i < 500; ++i) {
            // Drawn from the current size, since the list grows and shrinks along the way. The
            // bound is exclusive, so the index is always valid.
            const int at = random.bounded(int(after.size()));
            switch (random.bounded(3)) {
            case 0:
                after[at] += QStringLiteral(" log");
                break;
            case 1:
                after.insert(at, configLine(random, at));
                break;
            default:
                after.removeAt(at);
            }
        }
        made->before = before.join(QLatin1Char('\n')) + QLatin1Char('\n');
        made->after = after.join(QLatin1Char('\n')) + QLatin1Char('\n');
        made->beforePath = made->dir.filePath(QStringLiteral("before.txt"));
        made->afterPath = made->dir.filePath(QStringLiteral("after.txt"));
        made->scriptPath = made->dir.filePath(QStringLiteral("configdiff.js"));
        write(made->beforePath, made->before);
        write(made->afterPath, made->after);
        // Node gets the script from the compiled-in resource, so both engines run the same source.
        write(made->scriptPath,
              CompiledInScripts::read(QStringLiteral(":/configdiff.js")).value_or(QString()));
        return made;
    }();
    return *p;
}

// The best of three runs in seconds, process start included, or 0 when the program isn't found.
// The exit code is not looked at: diff ends with 1 whenever the files differ, which is the normal
// case here.
double toolSeconds(const QString& program, const QStringList& arguments)
{
    if (QStandardPaths::findExecutable(program).isEmpty())
        return 0;
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        QProcess tool;
        const auto start = Clock::now();
        tool.start(program, arguments);
        // Waits without a time limit and collects the tool's output meanwhile, so a long diff
        // can't block on a full pipe.
        tool.waitForFinished(-1);
        best = std::min(best, since(start));
    }
    return best;
}

void BM_RunConfigDiff(benchmark::State& state)
{
    Pair& p = pair();
    const CompiledInScripts scripts;
    double total = 0;
    qint64 changes = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto result = runConfigDiff(p.before, p.after, false, scripts);
        total += since(start);
        if (!result) {
            // Returning here also leaves out the tool runs and the counters, as there is no time
            // to compare.
            state.SkipWithError("no result");
            return;
        }
        changes = result->added + result->removed + result->changed;
        benchmark::DoNotOptimize(result->report);
    }
    const double ours = total / double(state.iterations());
    const double diff
        = toolSeconds(QStringLiteral("diff"), {QStringLiteral("--minimal"), p.beforePath, p.afterPath});
    const double node = toolSeconds(QStringLiteral("node"), {p.scriptPath, p.beforePath, p.afterPath});
    state.counters["changes"] = benchmark::Counter(double(changes));
    // A ratio of 0 means the tool was missing, not that we were infinitely faster.
    state.counters["vsDiff"] = benchmark::Counter(diff > 0 ? ours / diff : 0);
    state.counters["vsNode"] = benchmark::Counter(node > 0 ? ours / node : 0);
}
BENCHMARK(BM_RunConfigDiff)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    pair();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
