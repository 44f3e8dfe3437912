// Importing a CSV file of 50,000 command rows into the library, and the CSV parse alone. The import
// is measured as the time it holds the main thread: called directly (read, parse and merge there),
// and in the background (only the merge there), with the whole run until the store is written as a
// counter. Build in release: cmake --preset release && cmake --build --preset release --target
// bench_command_import
#include "core/app/AppModel.h"
#include "core/model/CommandExport.h"
#include "core/platform/Defaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

QByteArray makeCSV(int rows)
{
    QByteArray csv = "name,group,text\n";
    for (int i = 0; i < rows; ++i) {
        csv += "Show port " + QByteArray::number(i) + ",Vendor " + QByteArray::number(i % 10) + "/Area "
            + QByteArray::number(i % 50) + ",\"show interface Gi1/0/" + QByteArray::number(i)
            + "\nshow log | include \"\"port " + QByteArray::number(i) + "\"\"\"\n";
    }
    return csv;
}

void BM_ParseCSV(benchmark::State& state)
{
    const QString text = QString::fromUtf8(makeCSV(50000));
    for (auto _ : state)
        benchmark::DoNotOptimize(parseCommandCSV(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * 2);
}
BENCHMARK(BM_ParseCSV)->Unit(benchmark::kMillisecond);

struct ImportWorld
{
    QTemporaryDir dir;
    Defaults defaults {dir.filePath("settings.json")};
    std::unique_ptr<AppModel> model;
    QString path = dir.filePath("commands.csv");

    ImportWorld()
    {
        for (const char* flag : {"sessionsManualOrder", "commandsManualOrder", "themeNamesMigrated1",
                                 "themeNamesMigrated2", "defaultThemeKept1", "defaultThemeKept2",
                                 "templatesSeeded", "demoSetSeeded", "migratedFromPelzix"})
            defaults.set(flag, true);
        QDir().mkpath(dir.filePath("data"));
        model = std::make_unique<AppModel>(defaults, dir.filePath("data"), dir.filePath("former.json"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(makeCSV(50000));
    }
};

using Clock = std::chrono::steady_clock;

void BM_ImportCSV(benchmark::State& state)
{
    ImportWorld world;
    double whole = 0;
    for (auto _ : state) {
        state.PauseTiming();
        world.model->commandLibrary().setCommands({});
        world.model->stores().waitForWrites();
        state.ResumeTiming();
        const auto start = Clock::now();
        const auto added = world.model->commandLibrary().importCommands(world.path);
        state.PauseTiming();
        world.model->stores().waitForWrites();
        whole += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        state.ResumeTiming();
        if (!added || *added != 50000)
            state.SkipWithError("import failed");
    }
    state.counters["until stored (ms)"] = whole / double(state.iterations());
}
BENCHMARK(BM_ImportCSV)->Unit(benchmark::kMillisecond);

// Manual time: only what runs on the main thread (the call, then each turn of the event loop).
void BM_ImportCSVInBackground(benchmark::State& state)
{
    ImportWorld world;
    double whole = 0;
    for (auto _ : state) {
        world.model->commandLibrary().setCommands({});
        world.model->stores().waitForWrites();
        QObject context;
        std::optional<std::expected<int, QString>> result;
        const auto start = Clock::now();
        world.model->commandLibrary().importCommandsInBackground(
            world.path, &context, [&result](std::expected<int, QString> r) { result = r; });
        double held = std::chrono::duration<double>(Clock::now() - start).count();
        while (!result) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const auto turn = Clock::now();
            QCoreApplication::processEvents();
            held += std::chrono::duration<double>(Clock::now() - turn).count();
        }
        world.model->stores().waitForWrites();
        whole += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        state.SetIterationTime(held);
        if (!*result || **result != 50000)
            state.SkipWithError("import failed");
    }
    state.counters["until stored (ms)"] = whole / double(state.iterations());
}
BENCHMARK(BM_ImportCSVInBackground)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
