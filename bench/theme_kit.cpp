// The theme kit's three frequent calls in Vornhelm (QJSEngine through CustomThemeStore) against the
// same themekit.js under node in the same run, node timing 1,000 warm calls in-process
// (bench/theme_kit.mjs). Goal: at most 2 ms per call here; "vsNode" is the ratio.
#include "core/platform/Defaults.h"
#include "core/platform/ScriptSource.h"
#include "core/themes/CustomThemeStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

struct Fixture
{
    QTemporaryDir dir;
    Defaults defaults {dir.filePath(QStringLiteral("settings.json"))};
    std::unique_ptr<CustomThemeStore> store;
    QJsonObject node;

    Fixture()
    {
        CustomThemeStore::Services services;
        services.defaults = &defaults;
        store = std::make_unique<CustomThemeStore>(services);
        // A theme with every part of its own, so that each is resolved and checked.
        CustomTheme theme = store->presets().value(3);
        for (const QString& part : CustomThemeStore::partIDs)
            if (!theme.ownColors(part))
                theme.parts.insert(part, ThemeColors {"#13261b", "#dce8d2", "#8bd17c"});
        store->setTheme(theme);
        const QString kitPath = dir.filePath(QStringLiteral("themekit.js"));
        const QString themePath = dir.filePath(QStringLiteral("theme.json"));
        // Beside this source; a relative name (as the compiler cache writes it) is from the build folder.
        const QFileInfo source(QStringLiteral(__FILE__));
        const QString runner
            = QDir(source.isAbsolute() ? source.absolutePath()
                                       : QDir(QCoreApplication::applicationDirPath()).filePath(source.path()))
                  .filePath(QStringLiteral("theme_kit.mjs"));
        QFile kit(kitPath);
        kit.open(QIODevice::WriteOnly);
        kit.write(CompiledInScripts::read(CustomThemeStore::kitResource).value_or(QString()).toUtf8());
        kit.close();
        QFile themeFile(themePath);
        themeFile.open(QIODevice::WriteOnly);
        themeFile.write(theme.toJsonText());
        themeFile.close();
        if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty())
            return;
        QProcess process;
        process.start(QStringLiteral("node"), {runner, kitPath, themePath});
        process.waitForFinished(-1);
        node = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    }
};

Fixture& fixture()
{
    static Fixture* f = new Fixture;
    return *f;
}

void runCall(benchmark::State& state, const char* method)
{
    Fixture& f = fixture();
    const QString theme = f.store->themeJSON();
    const QStringList args
        = QLatin1String(method) == QLatin1String("presetsJSON") ? QStringList() : QStringList {theme};
    std::chrono::duration<double, std::milli> total {};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto reply = f.store->callKit(QLatin1String(method), args);
        total += std::chrono::steady_clock::now() - start;
        if (!reply) {
            state.SkipWithError("the kit gave no answer");
            return;
        }
        benchmark::DoNotOptimize(reply);
    }
    const double ours = total.count() / double(state.iterations());
    const double nodeMs = f.node.value(QLatin1String(method)).toDouble();
    state.counters["ms"] = benchmark::Counter(ours);
    state.counters["nodeMs"] = benchmark::Counter(nodeMs);
    state.counters["vsNode"] = benchmark::Counter(nodeMs > 0 ? ours / nodeMs : 0);
}

void BM_ResolveJSON(benchmark::State& state)
{
    runCall(state, "resolveJSON");
}
void BM_PresetsJSON(benchmark::State& state)
{
    runCall(state, "presetsJSON");
}
void BM_WarningsJSON(benchmark::State& state)
{
    runCall(state, "warningsJSON");
}
BENCHMARK(BM_ResolveJSON)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PresetsJSON)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WarningsJSON)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    fixture();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
