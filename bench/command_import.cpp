// Importing a CSV file of 50,000 command rows into the library (read, parse, merge, store write),
// and the CSV parse alone.
#include "model/AppModel.h"
#include "model/CommandExport.h"
#include "platform/Defaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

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

void BM_ImportCSV(benchmark::State& state)
{
    QTemporaryDir dir;
    Defaults defaults(dir.filePath("settings.json"));
    for (const char* flag :
         {"sessionsManualOrder", "commandsManualOrder", "themeNamesMigrated1", "themeNamesMigrated2",
          "defaultThemeKept1", "defaultThemeKept2", "templatesSeeded", "demoSetSeeded", "migratedFromPelzix"})
        defaults.set(flag, true);
    QDir().mkpath(dir.filePath("data"));
    AppModel model(defaults, dir.filePath("data"), dir.filePath("former.json"));
    const QString path = dir.filePath("commands.csv");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(makeCSV(50000));
    file.close();
    for (auto _ : state) {
        state.PauseTiming();
        model.setCommands({});
        state.ResumeTiming();
        const auto added = model.importCommands(path);
        if (!added || *added != 50000)
            state.SkipWithError("import failed");
    }
}
BENCHMARK(BM_ImportCSV)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
