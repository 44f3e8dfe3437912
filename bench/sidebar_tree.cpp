// The session sidebar's rows for a large library: 10,000 sessions in 500 folders (20 regions of 25
// sites), with favourites, recents and web pages. Measured: building the rows from scratch, the
// update after a change (a favourite toggled), and one keystroke of the filter. Each should stay
// well under one frame (16.7 ms at 60 Hz); the ratio to a frame is printed as "frames".
#include "core/app/AppModel.h"
#include "core/platform/Defaults.h"
#include "core/sidebar/SessionTreeModel.h"
#include "core/sidebar/SidebarRows.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

constexpr double frameSeconds = 1.0 / 60.0;

struct Library
{
    QTemporaryDir dir;
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<AppModel> model;

    Library()
    {
        defaults = std::make_unique<Defaults>(dir.filePath("settings.json"));
        for (const char* flag : {"sessionsManualOrder", "commandsManualOrder", "themeNamesMigrated1",
                                 "themeNamesMigrated2", "defaultThemeKept1", "defaultThemeKept2",
                                 "templatesSeeded", "demoSetSeeded", "migratedFromPelzix"})
            defaults->set(flag, true);
        // Every folder open: the largest tree a view can show.
        QStringList expanded;
        const QString folder = dir.filePath("data");
        QDir().mkpath(folder);
        QList<Session> sessions;
        for (int i = 0; i < 10000; ++i) {
            Session s(*defaults);
            s.name = QStringLiteral("sw-%1").arg(i);
            s.folder = QStringLiteral("Region %1/Site %2").arg(i % 20).arg(i % 500 / 20);
            s.host = QStringLiteral("10.%1.%2.1").arg(i / 256).arg(i % 256);
            s.username = QStringLiteral("admin");
            if (i % 100 == 0)
                s.webAddresses = {QStringLiteral("https://%1.example").arg(i)};
            sessions.append(s);
            if (i < 500)
                expanded.append(s.folder);
        }
        defaults->set("expandedSessionFolders", expanded.join(QLatin1Char('\n')));
        DataStores(folder).saveSessionsFile(sessions);
        model = std::make_unique<AppModel>(*defaults, folder, dir.filePath("former.json"));
        QList<QUuid> favorites, recents;
        for (int i = 0; i < 10; ++i) {
            favorites.append(model->sessionLibrary().sessions()[i * 7].id);
            recents.append(model->sessionLibrary().sessions()[i * 13].id);
        }
        model->sessionLibrary().setFavoriteIDs(favorites);
        model->sessionLibrary().setRecentIDs(recents.mid(0, 8));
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

void BM_BuildRows(benchmark::State& state)
{
    AppModel& model = *library().model;
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        SessionTreeModel tree(model.defaults(), model.sessionLibrary());
        benchmark::DoNotOptimize(tree.rowCount());
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    reportFrames(state, total);
}
BENCHMARK(BM_BuildRows)->Unit(benchmark::kMillisecond);

void BM_UpdateAfterFavoriteToggle(benchmark::State& state)
{
    AppModel& model = *library().model;
    SessionTreeModel tree(model.defaults(), model.sessionLibrary());
    const QList<QUuid> before = model.sessionLibrary().favoriteIDs();
    const QList<QUuid> after = before + QList<QUuid> {model.sessionLibrary().sessions()[4242].id};
    bool add = true;
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        model.sessionLibrary().setFavoriteIDs(add ? after : before);
        add = !add;
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    reportFrames(state, total);
}
BENCHMARK(BM_UpdateAfterFavoriteToggle)->Unit(benchmark::kMillisecond);

// A session renamed: the rows are built again from the new list and only the changed row is
// reported. Timed up to the moment the list's change has been handled, before the store is written.
void BM_UpdateAfterRename(benchmark::State& state)
{
    AppModel& model = *library().model;
    SessionTreeModel tree(model.defaults(), model.sessionLibrary());
    std::chrono::steady_clock::time_point done;
    QObject context;
    QObject::connect(&model.sessionLibrary(), &SessionLibrary::sessionsChanged, &context,
                     [&done] { done = std::chrono::steady_clock::now(); });
    QList<Session> sessions = model.sessionLibrary().sessions();
    double total = 0;
    int k = 0;
    for (auto _ : state) {
        sessions[4242].name = QStringLiteral("renamed %1").arg(k++);
        QList<Session> copy = sessions;
        const auto start = std::chrono::steady_clock::now();
        model.sessionLibrary().setSessions(std::move(copy));
        total += std::chrono::duration<double>(done - start).count();
        state.SetIterationTime(std::chrono::duration<double>(done - start).count());
    }
    reportFrames(state, total);
}
BENCHMARK(BM_UpdateAfterRename)->UseManualTime()->Unit(benchmark::kMillisecond);

// Typing "sw-42" and clearing it again: each iteration is one keystroke.
void BM_FilterKeystroke(benchmark::State& state)
{
    AppModel& model = *library().model;
    SessionTreeModel tree(model.defaults(), model.sessionLibrary());
    const QStringList typed {"s", "sw", "sw-", "sw-4", "sw-42", "sw-4", "sw-", "sw", "s", ""};
    qsizetype k = 0;
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        tree.setSearch(typed[k++ % typed.size()]);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    reportFrames(state, total);
}
BENCHMARK(BM_FilterKeystroke)->Unit(benchmark::kMillisecond);

// The parts of a build: the folder list of the application model, and the three maps.
void BM_FolderList(benchmark::State& state)
{
    AppModel& model = *library().model;
    for (auto _ : state)
        benchmark::DoNotOptimize(model.sessionLibrary().allSessionFolders());
}
BENCHMARK(BM_FolderList)->Unit(benchmark::kMillisecond);

void BM_FolderMaps(benchmark::State& state)
{
    AppModel& model = *library().model;
    const QStringList folders = model.sessionLibrary().allSessionFolders();
    for (auto _ : state)
        benchmark::DoNotOptimize(sidebar::folderTree(model.sessionLibrary().sessions(), folders));
}
BENCHMARK(BM_FolderMaps)->Unit(benchmark::kMillisecond);

// A keystroke that narrows an open result list: the common case while typing.
void BM_FilterNarrowing(benchmark::State& state)
{
    AppModel& model = *library().model;
    SessionTreeModel tree(model.defaults(), model.sessionLibrary());
    double total = 0;
    bool wide = true;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        tree.setSearch(wide ? QStringLiteral("sw-1") : QStringLiteral("sw-12"));
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        wide = !wide;
    }
    reportFrames(state, total);
}
BENCHMARK(BM_FilterNarrowing)->Unit(benchmark::kMillisecond);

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
