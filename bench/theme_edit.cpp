// One keystroke in a Theme Builder hex field, with the builder and two main windows open: the
// panels' background changes live, so the store resolves the theme through the kit and both
// windows and the preview repaint. Timed on the main thread's CPU clock from the key to idle (the
// work of one key; the wait for the next key costs nothing). Goal: under a frame (16.7 ms). The
// floor, in the same run: the kit's resolveJSON under node, timing 1,000 warm calls in-process
// (bench/theme_kit.mjs). Runs offscreen unless QT_QPA_PLATFORM says otherwise; node comes from
// scripts/setup.
#include "core/app/AppModel.h"
#include "core/platform/Defaults.h"
#include "core/platform/ScriptSource.h"
#include "core/themes/AppAppearance.h"
#include "core/themes/CustomThemeStore.h"
#include "core/themes/ThemeStore.h"
#include "gui/app/AppStyle.h"
#include "gui/themes/AppChrome.h"
#include "gui/themes/ThemeBuilderWindow.h"
#include "gui/window/ContentView.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include <time.h>

namespace {

double threadMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Lets the event loop run for `ms`, so that everything a key set off is done.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The kit's resolveJSON under node, per warm call, for the theme in `themeJSON`.
double nodeResolveMs(const QString& folder, const QByteArray& themeJSON)
{
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty())
        return 0;
    const QString kitPath = QDir(folder).filePath(QStringLiteral("themekit.js"));
    const QString themePath = QDir(folder).filePath(QStringLiteral("theme.json"));
    QFile kit(kitPath);
    kit.open(QIODevice::WriteOnly);
    kit.write(CompiledInScripts::read(CustomThemeStore::kitResource).value_or(QString()).toUtf8());
    kit.close();
    QFile theme(themePath);
    theme.open(QIODevice::WriteOnly);
    theme.write(themeJSON);
    theme.close();
    // Beside this source; a relative name (as the compiler cache writes it) is from the build folder.
    const QFileInfo source(QStringLiteral(__FILE__));
    const QString runner
        = QDir(source.isAbsolute() ? source.absolutePath()
                                   : QDir(QCoreApplication::applicationDirPath()).filePath(source.path()))
              .filePath(QStringLiteral("theme_kit.mjs"));
    QProcess process;
    process.start(QStringLiteral("node"), {runner, kitPath, themePath});
    process.waitForFinished(-1);
    return QJsonDocument::fromJson(process.readAllStandardOutput())
        .object()
        .value(QLatin1String("resolveJSON"))
        .toDouble();
}

struct Windows
{
    QTemporaryDir& dir;
    std::unique_ptr<AppModel> model;
    // The application's custom look and schemes; they outlive the windows.
    std::unique_ptr<CustomThemeStore> look;
    std::unique_ptr<ThemeStore> schemes;
    std::unique_ptr<ContentView> first;
    std::unique_ptr<ContentView> second;
    std::unique_ptr<ThemeBuilderWindow> builder;

    explicit Windows(QTemporaryDir& folder)
        : dir(folder)
    {
        Defaults& defaults = Defaults::shared();
        for (const char* flag : {"sessionsManualOrder", "commandsManualOrder", "themeNamesMigrated1",
                                 "themeNamesMigrated2", "defaultThemeKept1", "defaultThemeKept2",
                                 "templatesSeeded", "demoSetSeeded", "migratedFromPelzix"})
            defaults.set(flag, true);
        QDir().mkpath(dir.filePath(QStringLiteral("data")));
        model = std::make_unique<AppModel>(defaults, dir.filePath(QStringLiteral("data")),
                                           dir.filePath(QStringLiteral("former.json")));
        look = std::make_unique<CustomThemeStore>(CustomThemeStore::Services {&defaults, {}, {}, {}, {}});
        AppChrome::setCustomLook([this]() -> CustomThemeStore& { return *look; });
        schemes = std::make_unique<ThemeStore>(dir.filePath(QStringLiteral("data")), defaults);
        first = std::make_unique<ContentView>(QUuid::createUuid(), *model);
        second = std::make_unique<ContentView>(QUuid::createUuid(), *model);
        for (ContentView* view : {first.get(), second.get()}) {
            view->resize(1280, 800);
            view->show();
        }
        defaults.set(QStringLiteral("appearance"), QStringLiteral("midnight"));
        builder = std::make_unique<ThemeBuilderWindow>(*look, *schemes, defaults, &applyAppAppearance);
        builder->resize(1060, 720);
        builder->show();
        settle(300);
    }
};

Windows* g_windows = nullptr;
QTemporaryDir* g_dir = nullptr;

void HexKeystroke(benchmark::State& state)
{
    QLineEdit* field = g_windows->builder->hexField(0, ThemeBuilderState::Field::background);
    std::vector<double> keyMs;
    int step = 0;
    for (auto _ : state) {
        // Each key completes a six-digit colour, so each one changes the panels' background.
        field->setText(QStringLiteral("#20203"));
        field->setCursorPosition(6);
        settle(20);
        const int digit = step++ % 10;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + digit, Qt::NoModifier, QString::number(digit));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_0 + digit, Qt::NoModifier, QString::number(digit));
        const double start = threadMs();
        QApplication::sendEvent(field, &press);
        QApplication::sendEvent(field, &release);
        settle(60);
        const double ms = threadMs() - start;
        keyMs.push_back(ms);
        state.SetIterationTime(ms / 1e3);
    }
    std::sort(keyMs.begin(), keyMs.end());
    const double nodeMs = nodeResolveMs(g_dir->path(), g_windows->look->themeJSON().toUtf8());
    state.counters["medianKeyMs"] = keyMs[keyMs.size() / 2];
    state.counters["worstKeyMs"] = keyMs.back();
    state.counters["nodeResolveMs"] = nodeMs;
    state.counters["medianVsNode"] = nodeMs > 0 ? keyMs[keyMs.size() / 2] / nodeMs : 0;
}

BENCHMARK(HexKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Settings, the data folder and the custom theme live in a throw-away folder.
    QTemporaryDir dir;
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(name, dir.path().toUtf8());
    QApplication app(argc, argv);
    g_dir = &dir;
    Windows windows(dir);
    g_windows = &windows;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
