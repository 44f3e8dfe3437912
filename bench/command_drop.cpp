// Dropping 100 selected commands of a 10,000-command library on a group of the Commands panel: the
// time the drop holds the main thread (the drop handler, the library's move, and the panel's rows
// and counts following the change, as the panel does), against a frame of 16.7 ms. The store is
// written on the writer thread; the time until commands.json is on disk is a counter, and, for
// scale, the same file is run through `jq -S .` (parse, sort keys, print) and the ratio is printed
// (goal: at most 1). Build in release: cmake --preset release && cmake --build --preset release
// --target bench_command_drop
#include "core/app/AppModel.h"
#include "core/commands/CommandPanelState.h"
#include "core/commands/CommandRows.h"
#include "core/commands/CommandTreeModel.h"
#include "core/platform/Defaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int commandCount = 10000;
constexpr int draggedCount = 100;

struct DropWorld
{
    QTemporaryDir dir;
    Defaults defaults {dir.filePath("settings.json")};
    std::unique_ptr<AppModel> model;
    std::unique_ptr<CommandTreeModel> rows;
    std::unique_ptr<CommandPanelState> state;
    QStringList items;
    int drops = 0;

    DropWorld()
    {
        for (const char* flag : {"sessionsManualOrder", "commandsManualOrder", "themeNamesMigrated1",
                                 "themeNamesMigrated2", "defaultThemeKept1", "defaultThemeKept2",
                                 "templatesSeeded", "demoSetSeeded", "migratedFromPelzix"})
            defaults.set(flag, true);
        QDir().mkpath(dir.filePath("data"));
        model = std::make_unique<AppModel>(defaults, dir.filePath("data"), dir.filePath("former.json"));
        CommandLibrary& library = model->commandLibrary();
        QList<CommandItem> commands;
        commands.reserve(commandCount);
        for (int i = 0; i < commandCount; ++i)
            commands.append(
                makeCommand(QStringLiteral("Vendor %1/Area %2").arg(i % 10).arg(i % 100),
                            QStringLiteral("Show port %1").arg(i),
                            QStringLiteral("show interface Gi1/0/%1\nshow log | include port %1").arg(i)));
        library.setCommands(commands);
        library.setSavedGroupPaths({QStringLiteral("Target A"), QStringLiteral("Target B")});
        model->stores().waitForWrites();

        // The panel's rows and state, following the library as the panel does.
        defaults.set(commandrows::expandedGroupsKey, QStringLiteral("Target A\nTarget B"));
        rows = std::make_unique<CommandTreeModel>(defaults);
        state = std::make_unique<CommandPanelState>(defaults, *rows);
        const auto feed = [this] {
            rows->setLibrary(model->commandLibrary().commands(), model->commandLibrary().savedGroupPaths());
            benchmark::DoNotOptimize(model->commandLibrary().allCommandGroups().size());
        };
        QObject::connect(&library, &CommandLibrary::commandsChanged, rows.get(), feed);
        feed();

        // 100 commands spread over the library, selected; one of them is dragged.
        QSet<QString> selection;
        for (int i = 0; i < draggedCount; ++i)
            selection.insert(commandrows::commandRowID(commands[i * (commandCount / draggedCount)].id));
        state->setSelection(selection);
        items = {*selection.begin()};
    }

    CommandPanelState::CommandMoves moves()
    {
        CommandLibrary& library = model->commandLibrary();
        return {library.allCommandGroups(),
                [&library](const QSet<QUuid>& ids, const CommandItem& target, bool after) {
                    library.moveCommands(ids, target, after);
                },
                [&library](const QSet<QUuid>& ids, const QString& path) {
                    library.moveCommandsToGroup(ids, path);
                },
                [&library](const QString& from, const QString& to) { library.renameCommandGroup(from, to); }};
    }

    // One drop, onto the other target group each time, so that every drop moves the commands.
    void drop()
    {
        const QString target = (drops++ % 2) ? QStringLiteral("Target B") : QStringLiteral("Target A");
        state->dropOnGroup(items, target, moves());
    }

    QString commandsFile() const { return dir.filePath("data/commands.json"); }
};

DropWorld& world()
{
    static DropWorld w;
    return w;
}

using Clock = std::chrono::steady_clock;

void BM_DropHundredOnGroup(benchmark::State& state)
{
    DropWorld& w = world();
    double stored = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        w.drop();
        state.PauseTiming();
        w.model->stores().waitForWrites();
        stored += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        state.ResumeTiming();
    }
    state.counters["until stored (ms)"] = stored / double(state.iterations());
}
BENCHMARK(BM_DropHundredOnGroup)->Unit(benchmark::kMillisecond);

bool runJq(const QString& file)
{
    QProcess jq;
    jq.setStandardOutputFile(QProcess::nullDevice());
    jq.start(QStringLiteral("jq"), {QStringLiteral("-S"), QStringLiteral("."), file});
    return jq.waitForFinished(60000) && jq.exitStatus() == QProcess::NormalExit && jq.exitCode() == 0;
}

void BM_JqSortedPrint(benchmark::State& state)
{
    if (QStandardPaths::findExecutable(QStringLiteral("jq")).isEmpty()) {
        state.SkipWithError("jq is not installed");
        return;
    }
    for (auto _ : state)
        if (!runJq(world().commandsFile()))
            state.SkipWithError("jq failed");
}
BENCHMARK(BM_JqSortedPrint)->Unit(benchmark::kMillisecond);

template<typename F>
double medianMs(F f, int runs = 7)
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

void printRatios()
{
    DropWorld& w = world();
    // Each drop timed alone (the main thread's part), then the time until its file is written.
    std::vector<double> held;
    std::vector<double> stored;
    for (int i = 0; i < 7; ++i) {
        w.model->stores().waitForWrites();
        QElapsedTimer timer;
        timer.start();
        w.drop();
        held.push_back(timer.nsecsElapsed() / 1e6);
        w.model->stores().waitForWrites();
        stored.push_back(timer.nsecsElapsed() / 1e6 - held.back());
    }
    std::sort(held.begin(), held.end());
    std::sort(stored.begin(), stored.end());
    const double drop = held[held.size() / 2];
    const double store = stored[stored.size() / 2];
    std::printf("\ncommands.json: %.1f MB, %d commands, %d dragged\n",
                QFileInfo(w.commandsFile()).size() / 1e6, commandCount, draggedCount);
    std::printf("drop on the main thread %.2f ms (a frame is 16.7 ms)\n", drop);
    if (QStandardPaths::findExecutable(QStringLiteral("jq")).isEmpty())
        return;
    const double jq = medianMs([&] { runJq(w.commandsFile()); });
    std::printf("store write after the drop %.1f ms, jq -S . %.1f ms, store / jq = %.2f\n", store, jq,
                store / jq);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printRatios();
    return 0;
}
