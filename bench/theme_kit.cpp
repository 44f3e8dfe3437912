// The theme kit's three frequent calls in Vornhelm (QJSEngine through CustomThemeStore) against the
// same themekit.js under node in the same run, node timing 1,000 warm calls in-process
// (bench/theme_kit.mjs). Goal: at most 2 ms per call here; "vsNode" is the ratio.
//
// resolveJSON is timed three ways: the same theme again and again (BM_ResolveJSON), a series in
// which each theme changes one part's background from the one before, as typing in the builder does
// (BM_ResolveJSONOnePartEdited), and a series in which every part changes at every call
// (BM_ResolveJSONEveryPartNew), so that nothing the kit kept from the call before applies.
#include "core/platform/Defaults.h"
#include "core/platform/ScriptSource.h"
#include "core/themes/CustomThemeStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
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
    QStringList onePartEdited;
    QStringList everyPartNew;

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
        // 64 themes each: colours that differ from call to call.
        auto colour = [](int i) {
            return QStringLiteral("#%1").arg((i * 2654435761u) & 0xffffff, 6, 16, QLatin1Char('0'));
        };
        CustomTheme edited = theme;
        for (int i = 0; i < 64; ++i) {
            const QString& part = CustomThemeStore::partIDs.at(i % CustomThemeStore::partIDs.size());
            ThemeColors colors = *edited.ownColors(part);
            colors.background = colour(i + 1);
            edited.parts.insert(part, colors);
            onePartEdited.append(QString::fromUtf8(edited.toJsonText()));
            CustomTheme fresh = theme;
            for (int p = 0; p < CustomThemeStore::partIDs.size(); ++p)
                fresh.parts.insert(CustomThemeStore::partIDs.at(p),
                                   ThemeColors {colour(1000 + i * 8 + p), "#dce8d2", "#8bd17c"});
            everyPartNew.append(QString::fromUtf8(fresh.toJsonText()));
        }
        const QString kitPath = dir.filePath(QStringLiteral("themekit.js"));
        const QString themePath = dir.filePath(QStringLiteral("theme.json"));
        const QString seriesPath = dir.filePath(QStringLiteral("series.json"));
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
        QFile seriesFile(seriesPath);
        seriesFile.open(QIODevice::WriteOnly);
        seriesFile.write(QJsonDocument(QJsonObject {{QStringLiteral("resolveJSONOnePartEdited"),
                                                     QJsonArray::fromStringList(onePartEdited)},
                                                    {QStringLiteral("resolveJSONEveryPartNew"),
                                                     QJsonArray::fromStringList(everyPartNew)}})
                             .toJson());
        seriesFile.close();
        if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty())
            return;
        QProcess process;
        process.start(QStringLiteral("node"), {runner, kitPath, themePath, seriesPath});
        process.waitForFinished(-1);
        node = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    }
};

Fixture& fixture()
{
    static Fixture* f = new Fixture;
    return *f;
}

// `method` with the current theme (none for presetsJSON), or with the texts of `series` in turn;
// `name` is node's figure.
void runCall(benchmark::State& state, const char* method, const QStringList* series = nullptr,
             const char* name = nullptr)
{
    Fixture& f = fixture();
    const QString theme = f.store->themeJSON();
    const QStringList args
        = QLatin1String(method) == QLatin1String("presetsJSON") ? QStringList() : QStringList {theme};
    QList<QStringList> seriesArgs;
    if (series)
        for (const QString& text : *series)
            seriesArgs.append(QStringList {text});
    qsizetype next = 0;
    std::chrono::duration<double, std::milli> total {};
    for (auto _ : state) {
        const QStringList& callArgs = series ? seriesArgs.at(next++ % seriesArgs.size()) : args;
        const auto start = std::chrono::steady_clock::now();
        const auto reply = f.store->callKit(QLatin1String(method), callArgs);
        total += std::chrono::steady_clock::now() - start;
        if (!reply) {
            state.SkipWithError("the kit gave no answer");
            return;
        }
        benchmark::DoNotOptimize(reply);
    }
    const double ours = total.count() / double(state.iterations());
    const double nodeMs = f.node.value(QLatin1String(name ? name : method)).toDouble();
    state.counters["ms"] = benchmark::Counter(ours);
    state.counters["nodeMs"] = benchmark::Counter(nodeMs);
    state.counters["vsNode"] = benchmark::Counter(nodeMs > 0 ? ours / nodeMs : 0);
}

void BM_ResolveJSON(benchmark::State& state)
{
    runCall(state, "resolveJSON");
}
void BM_ResolveJSONOnePartEdited(benchmark::State& state)
{
    runCall(state, "resolveJSON", &fixture().onePartEdited, "resolveJSONOnePartEdited");
}
void BM_ResolveJSONEveryPartNew(benchmark::State& state)
{
    runCall(state, "resolveJSON", &fixture().everyPartNew, "resolveJSONEveryPartNew");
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
BENCHMARK(BM_ResolveJSONOnePartEdited)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResolveJSONEveryPartNew)->Unit(benchmark::kMillisecond);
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
