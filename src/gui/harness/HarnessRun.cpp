/*
 * Turns the launch arguments into one harness run and prepares the main window for it.
 * `runScreenshotHarness` handles the self-test first, then makes the folder, waits for the window,
 * sizes it and awaits the function that `harnessRunFor` picks from the option table. The feature
 * scenes report through a callback, which `runFeatureScenes` turns into something a coroutine can
 * await.
 */
#include "gui/harness/HarnessRun.h"

#include "gui/harness/DefaultScenes.h"
#include "gui/harness/ExtraShots.h"
#include "gui/harness/HarnessCapture.h"
#include "gui/harness/HarnessClock.h"
#include "gui/harness/HolidayClip.h"
#include "gui/harness/NewFeatureShots.h"
#include "gui/harness/SceneVideos.h"
#include "gui/harness/ScreenshotHarness.h"
#include "gui/harness/StepsSelfTest.h"
#include "gui/harness/TourVideo.h"
#include "gui/harness/V19Shots.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace {

// The project's feature scenes ("--scenes"): each leaves its pictures in the folder; the first
// failure ends the run with its reason.
HarnessTask runFeatureScenes(HarnessRun& run, QWidget*, QString folder)
{
    const QStringList names = sceneNamesFromArguments(run.arguments);
    const QStringList known = ScreenshotHarness::sceneNames();
    // All names are checked before the first scene starts, so a misspelt one ends the run without
    // any pictures.
    for (const QString& name : names) {
        if (!known.contains(name)) {
            shotLog(QStringLiteral("unknown scene: %1 (known: %2)").arg(name, known.join(u", ")));
            run.quit(1);
            co_return;
        }
    }
    struct Outcome
    {
        HarnessLatch ended;
        bool ok = false;
        QString failure;
    };
    // Shared between this coroutine and the callback, so the callback still has valid memory to
    // write to if the run is dropped while it waits.
    auto outcome = std::make_shared<Outcome>();
    ScreenshotHarness::run(
        run.model, folder,
        [outcome](bool ok, const QString& failure) {
            // The result is stored before `fire`, which resumes the waiting run at once, inside
            // this call; the run reads both fields straight away.
            outcome->ok = ok;
            outcome->failure = failure;
            outcome->ended.fire();
        },
        ScreenshotHarness::defaultSceneTimeoutMs, names);
    co_await outcome->ended;
    if (outcome->ok) {
        shotLog(QStringLiteral("scenes done"));
    } else {
        for (const QString& line : outcome->failure.split(u'\n'))
            shotLog(line);
    }
    run.quit(outcome->ok ? 0 : 1);
}

struct RunOption
{
    const char* option;
    HarnessRunFunction run;
};

// Tested in this order: the first one present chooses the run. One option a line.
// clang-format off
const RunOption runOptions[] = {
    {"--new-features", &runNewFeatureShots},
    {"--tour", &runTourRecording},
    {"--video", &runSceneVideos},
    {"--holiday-clip", &runHolidayClip},
    {"--extras", &runExtraShots},
    {"--v19", &runV19Shots},
    {"--scenes", &runFeatureScenes},
};
// clang-format on

} // namespace

QStringList harnessRunOptions()
{
    QStringList options;
    for (const RunOption& each : runOptions)
        options << QString::fromLatin1(each.option);
    return options;
}

HarnessRunFunction harnessRunFor(const QStringList& arguments)
{
    // The table's order decides, not the order of the arguments: "--video --tour" runs the tour.
    for (const RunOption& each : runOptions)
        if (arguments.contains(QString::fromLatin1(each.option)))
            return each.run;
    return &runDefaultScenes;
}

QStringList sceneNamesFromArguments(const QStringList& arguments)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("--scenes"));
    // An empty list stands for every scene. It results when nothing follows the option or when
    // another option does, as in "--scenes --tour". A list "a, ,b" gives "a" and "b".
    if (at < 0 || at + 1 >= arguments.size() || arguments[at + 1].startsWith(u"--"))
        return {};
    QStringList names;
    for (const QString& name : arguments[at + 1].split(u','))
        if (!name.trimmed().isEmpty())
            names << name.trimmed();
    return names;
}

QWidget* findHarnessMainWindow()
{
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (!window->isVisible() || window->width() <= 600)
            continue;
        for (QWidget* widget : widgets)
            if (widget->windowHandle() == window)
                return widget;
    }
    return nullptr;
}

// `run` is taken by value and so lives in this coroutine's frame; the awaited runs hold references
// to it across their waits, which end before the frame does.
HarnessTask runScreenshotHarness(HarnessRun run)
{
    if (run.hasOption(QStringLiteral("--test-steps"))) {
        co_await runStepsSelfTest(run);
        co_return;
    }
    if (!run.folder)
        co_return;
    const QString folder = *run.folder;
    QDir().mkpath(folder);
    co_await run.clock->sleep(1500);

    QWidget* window = findHarnessMainWindow();
    if (!window) {
        run.quit(1);
        co_return;
    }
    window->move(80, 80);
    window->resize(1440, 900);
    window->repaint();

    co_await harnessRunFor(run.arguments)(run, window, folder);
}
