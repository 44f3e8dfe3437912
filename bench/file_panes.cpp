// A file tab's server pane: a 100,000-entry listing from the model to sorted table rows (folders
// first, names as people read them), and a re-sort by name after sorting by size, both main-thread
// time with the pane on screen; against `sort -V` of the same names in the same run. Goal: each at
// most 2 times sort's time. Build in release for meaningful numbers:
// cmake --preset release && cmake --build --preset release --target bench_file_panes
#include "core/files/browser/FileBrowserModel.h"
#include "gui/files/RemotePane.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

namespace {

// Three benchmarks share one World, built on first use: a listing, a text file of its names, a
// model and a shown pane. Two of them change the model's listing or the table's sort column, run
// the event loop, time both together and check the rows; the third times an external sort of the
// text file. Each leaves its mean seconds in g_seconds, from which main prints the ratios before
// it destroys World.
constexpr int kEntries = 100000;

// Names of a busy backup folder: mixed case, numbers of different lengths, some folders.
QList<RemoteEntry> makeListing()
{
    // The fixed seed gives a build the same names, sizes and order on every run, so timings
    // compare like with like.
    QRandomGenerator random(100000);
    const QStringList stems = {QStringLiteral("Router"),  QStringLiteral("switch"), QStringLiteral("fw"),
                               QStringLiteral("Core-SW"), QStringLiteral("ap"),     QStringLiteral("backup")};
    QList<RemoteEntry> entries;
    entries.reserve(kEntries);
    for (int i = 0; i < kEntries; ++i) {
        RemoteEntry entry;
        // Every 50th entry makes 2,000 folders and 98,000 files; sortedFoldersFirst needs at least
        // one of each.
        const bool folder = i % 50 == 0;
        // The index i at the end keeps names unique, as in "fw-1312-7.cfg" for i = 7 or "ap-40-50"
        // for the folder at i = 50.
        entry.name = stems.at(random.bounded(int(stems.size())))
            + QStringLiteral("-%1-%2").arg(random.bounded(2000)).arg(i)
            + (folder ? QString() : QStringLiteral(".cfg"));
        entry.path = QStringLiteral("/srv/backups/") + entry.name;
        // Octal modes with the file type in the high bits: 040000 marks a directory, 0100000 a
        // regular file.
        entry.permissions = folder ? 040755 : 0100644;
        entry.size = random.bounded(1u << 20);
        entry.modified = QDateTime::fromSecsSinceEpoch(1700000000 + random.bounded(10000000), Qt::UTC);
        entry.owner = QStringLiteral("netops");
        entries.append(entry);
    }
    // A server lists in no particular order.
    for (qsizetype i = entries.size() - 1; i > 0; --i)
        entries.swapItemsAt(i, random.bounded(i + 1));
    return entries;
}

struct World
{
    QList<RemoteEntry> listing = makeListing();
    QTemporaryDir dir;
    // Initialised from dir, so it must stay declared after it.
    QString names = dir.filePath(QStringLiteral("names.txt"));
    std::unique_ptr<FileBrowserModel> model;
    // Declared after model so that it is destroyed first: the pane is built on a reference to the
    // model.
    std::unique_ptr<RemotePane> pane;

    static World& get()
    {
        // Plain new, because std::make_unique cannot reach the private constructor.
        if (!made())
            made() = std::unique_ptr<World>(new World);
        return *made();
    }
    // Made by the first benchmark that runs, ended before the application object.
    static std::unique_ptr<World>& made()
    {
        static std::unique_ptr<World> world;
        return world;
    }

private:
    World()
    {
        // Closed, and so flushed, when the constructor ends, before SortV can read it.
        QFile file(names);
        file.open(QIODevice::WriteOnly);
        for (const RemoteEntry& entry : listing)
            file.write(entry.name.toUtf8() + '\n');
        Session session;
        session.proto = ConnProtocol::sftp;
        session.host = QStringLiteral("backup.example.net");
        session.sftpLocalPath = dir.path();
        model = std::make_unique<FileBrowserModel>(session, FileBrowserServices {});
        // Set by hand: nothing here connects, and the listings come straight from
        // setRemoteListing.
        model->setStatus(FileBrowserModel::Status::connected());
        pane = std::make_unique<RemotePane>(*model);
        pane->resize(700, 800);
        pane->show();
        // Handles the events of the first show here, outside the timed sections.
        QApplication::processEvents();
    }
};

// Mean seconds by benchmark. main looks up the same literal keys, so a key changed in one place
// only drops its line from the summary.
std::map<std::string, double> g_seconds;

// Looks at the row count and the two end rows, not at the order of names in between. The count is
// tested first, so a short table fails before its last row is read.
bool sortedFoldersFirst(QTableView* table)
{
    QAbstractItemModel* rows = table->model();
    return rows->rowCount() == kEntries && rows->index(0, 0).data(Qt::UserRole + 1).toBool()
        && !rows->index(kEntries - 1, 0).data(Qt::UserRole + 1).toBool();
}

void ListingToSortedRows(benchmark::State& state)
{
    World& world = World::get();
    QTableView* table = world.pane->table();
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // An empty listing of another folder, processed while the clock is paused, makes each
        // round fill an empty table.
        world.model->setRemoteListing(QStringLiteral("/srv"), {});
        QApplication::processEvents();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        world.model->setRemoteListing(QStringLiteral("/srv/backups"), world.listing);
        // What the pane does before the next frame shows.
        QApplication::processEvents();
        total += double(timer.nsecsElapsed()) / 1e9;
        if (!sortedFoldersFirst(table)) {
            state.SkipWithError("the rows are not sorted");
            return;
        }
    }
    state.counters["rows"] = double(table->model()->rowCount());
    // Reached only when all rounds passed; the early return above leaves no entry.
    g_seconds["listing to sorted rows"] = total / double(state.iterations());
}

void ResortByName(benchmark::State& state)
{
    World& world = World::get();
    QTableView* table = world.pane->table();
    // Loaded here too, since a filter can run this benchmark alone.
    world.model->setRemoteListing(QStringLiteral("/srv/backups"), world.listing);
    QApplication::processEvents();
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Without this untimed sort, later rounds would re-sort rows already in name order.
        table->sortByColumn(1, Qt::AscendingOrder);
        QApplication::processEvents();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        table->sortByColumn(0, Qt::AscendingOrder);
        QApplication::processEvents();
        total += double(timer.nsecsElapsed()) / 1e9;
        if (!sortedFoldersFirst(table)) {
            state.SkipWithError("the rows are not sorted");
            return;
        }
    }
    g_seconds["re-sort by name"] = total / double(state.iterations());
}

void SortV(benchmark::State& state)
{
    World& world = World::get();
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        QProcess sort;
        // Started before the process, so launching it and reading the file count as well.
        timer.start();
        sort.start(QStringLiteral("sort"), {QStringLiteral("-V"), world.names});
        // False if sort cannot start or runs beyond 60 seconds.
        if (!sort.waitForFinished(60000)) {
            state.SkipWithError("sort failed");
            return;
        }
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        // Required in each round by UseManualTime; the line count below stays out of the time.
        state.SetIterationTime(seconds);
        total += seconds;
        if (sort.readAllStandardOutput().count('\n') != kEntries) {
            state.SkipWithError("sort gave another number of lines");
            return;
        }
    }
    g_seconds["sort -V"] = total / double(state.iterations());
}

BENCHMARK(ListingToSortedRows)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(ResortByName)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(SortV)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    // With no display and no platform chosen, Qt draws offscreen; this must be set before
    // QApplication is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto sort = g_seconds.find("sort -V");
    // No summary if a filter left out SortV or it failed. 240 ms against 160 ms prints 1.50.
    if (sort != g_seconds.end()) {
        for (const char* name : {"listing to sorted rows", "re-sort by name"}) {
            const auto ours = g_seconds.find(name);
            if (ours != g_seconds.end())
                std::printf("%-23s %8.1f ms, sort -V %8.1f ms: %.2f of sort's time (goal <= 2)\n", name,
                            ours->second * 1000, sort->second * 1000, ours->second / sort->second);
        }
    }
    std::fflush(stdout);
    // The pane and its model go while the application object still lives.
    World::made().reset();
    return 0;
}
