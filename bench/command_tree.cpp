// The Commands panel's rows for a large library: 10,000 commands in 1,000 groups (20 vendors of 50
// models, 10 commands each), every group open. Measured: building the rows from scratch, the update
// after one saved command, and one keystroke of the search. Each should stay under one frame
// (16.7 ms at 60 Hz); the ratio to a frame is printed as "frames". In the same run, two anchors:
// the group order against `sort -f -V` of the same paths, and the search against `grep -ciF` over
// the same texts (goal: at most 2x each); the ratio is printed as "vsTool".
#include "core/commands/CommandRows.h"
#include "core/commands/CommandTreeModel.h"
#include "core/model/FolderRules.h"
#include "core/model/TextTrim.h"
#include "core/platform/Defaults.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

constexpr double frameSeconds = 1.0 / 60.0;
using Clock = std::chrono::steady_clock;

double since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Library
{
    QTemporaryDir dir;
    std::unique_ptr<Defaults> defaults;
    QList<CommandItem> commands;
    QStringList groups;

    Library()
    {
        defaults = std::make_unique<Defaults>(dir.filePath("settings.json"));
        QStringList expanded;
        for (int g = 0; g < 1000; ++g) {
            const QString vendor = QStringLiteral("Vendor %1").arg(g / 50);
            const QString group = vendor + QStringLiteral("/Model %1").arg(g % 50);
            expanded << vendor << group;
            for (int k = 0; k < 10; ++k) {
                CommandItem c;
                c.name = QStringLiteral("show item %1").arg(g * 10 + k);
                c.group = group;
                c.text = k % 3 == 0
                    ? QStringLiteral("conf t\ninterface Gi0/%1\n switchport access vlan %2\nend")
                          .arg(k)
                          .arg(g)
                    : QStringLiteral("show interfaces status | include %1").arg(g);
                commands.append(c);
            }
        }
        expanded.removeDuplicates();
        defaults->set(commandrows::expandedGroupsKey, expanded.join(QLatin1Char('\n')));
        groups = CommandGroups(commands, {}).allFolders();
    }
};

Library& library()
{
    static Library lib;
    return lib;
}

void reportFrames(benchmark::State& state, double seconds)
{
    state.counters["frames"] = benchmark::Counter(seconds / frameSeconds / double(state.iterations()));
}

// A tool's run over a file, in seconds: the best of five (process start included, as a tool pays it).
double toolSeconds(const QString& program, const QStringList& arguments, const QByteArray& input = {})
{
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        QProcess tool;
        const auto start = Clock::now();
        tool.start(program, arguments);
        tool.waitForStarted();
        if (!input.isEmpty())
            tool.write(input);
        tool.closeWriteChannel();
        tool.waitForFinished();
        best = std::min(best, since(start));
    }
    return best;
}

void BM_BuildRows(benchmark::State& state)
{
    Library& lib = library();
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        CommandTreeModel tree(*lib.defaults);
        tree.setLibrary(lib.commands, {});
        benchmark::DoNotOptimize(tree.rowCount());
        total += since(start);
    }
    reportFrames(state, total);
}
BENCHMARK(BM_BuildRows)->Unit(benchmark::kMillisecond);

// One command saved with a new text: the library's list assigned again, one row changes.
void BM_UpdateAfterSave(benchmark::State& state)
{
    Library& lib = library();
    CommandTreeModel tree(*lib.defaults);
    tree.setLibrary(lib.commands, {});
    QList<CommandItem> commands = lib.commands;
    double total = 0;
    int k = 0;
    for (auto _ : state) {
        commands[4242].text = QStringLiteral("show version %1").arg(k++);
        QList<CommandItem> copy = commands;
        const auto start = Clock::now();
        tree.setCommands(std::move(copy));
        total += since(start);
    }
    reportFrames(state, total);
}
BENCHMARK(BM_UpdateAfterSave)->Unit(benchmark::kMillisecond);

// Typing "vlan 42" and clearing it again: each iteration is one keystroke.
void BM_SearchKeystroke(benchmark::State& state)
{
    Library& lib = library();
    CommandTreeModel tree(*lib.defaults);
    tree.setLibrary(lib.commands, {});
    const QStringList typed {"v",       "vl",     "vla",  "vlan", "vlan ", "vlan 4",
                             "vlan 42", "vlan 4", "vlan", "v",    ""};
    qsizetype k = 0;
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        tree.setSearch(typed[k++ % typed.size()]);
        total += since(start);
    }
    reportFrames(state, total);
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);

// The group list in people's order against `sort -f -V` of the same paths.
void BM_GroupOrderVsSort(benchmark::State& state)
{
    Library& lib = library();
    QStringList shuffled = lib.groups;
    std::reverse(shuffled.begin(), shuffled.end());
    double total = 0;
    for (auto _ : state) {
        QStringList paths = shuffled;
        const auto start = Clock::now();
        nameorder::sort(paths);
        total += since(start);
        benchmark::DoNotOptimize(paths);
    }
    const double ours = total / double(state.iterations());
    const double tool = toolSeconds(QStringLiteral("sort"), {QStringLiteral("-f"), QStringLiteral("-V")},
                                    shuffled.join(QLatin1Char('\n')).toUtf8() + '\n');
    state.counters["vsTool"] = benchmark::Counter(ours / tool);
}
BENCHMARK(BM_GroupOrderVsSort)->Unit(benchmark::kMillisecond);

// One search over every command against `grep -ciF` over a file of the same texts.
void BM_SearchVsGrep(benchmark::State& state)
{
    Library& lib = library();
    CommandTreeModel tree(*lib.defaults);
    tree.setLibrary(lib.commands, {});
    QFile file(lib.dir.filePath("texts.txt"));
    file.open(QIODevice::WriteOnly);
    for (const CommandItem& c : lib.commands)
        file.write((c.name + QLatin1Char('\t') + QString(c.text).replace(QLatin1Char('\n'), QLatin1Char(' '))
                    + QLatin1Char('\t') + c.group + QLatin1Char('\n'))
                       .toUtf8());
    file.close();
    double total = 0;
    bool flip = false;
    for (auto _ : state) {
        const auto start = Clock::now();
        tree.setSearch(flip ? QStringLiteral("VLAN 42") : QStringLiteral("vlan 42"));
        total += since(start);
        flip = !flip;
    }
    const double ours = total / double(state.iterations());
    const double tool = toolSeconds(QStringLiteral("grep"),
                                    {QStringLiteral("-ciF"), QStringLiteral("vlan 42"), file.fileName()});
    state.counters["vsTool"] = benchmark::Counter(ours / tool);
    state.counters["matches"] = benchmark::Counter(double(tree.matchCount()));
}
BENCHMARK(BM_SearchVsGrep)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    library();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
