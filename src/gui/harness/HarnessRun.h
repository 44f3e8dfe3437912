#pragma once

#include "gui/harness/HarnessTask.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class AppModel;
class ComposeState;
class HarnessClock;
class MonitoringModel;
class NetworkModel;
class QWidget;
class RunOnManyModel;
class ServersModel;

// What a harness run works with: the application model, the clock of its waits, the launch
// arguments, the output folder (none outside screenshot mode) and how it ends the application
// (its exit status: 0 when the run did what it was asked). Main thread.
struct HarnessRun
{
    AppModel& model;
    std::shared_ptr<HarnessClock> clock;
    QStringList arguments;
    std::optional<QString> folder;
    std::function<void(int exitStatus)> quit;
    // The application's Compose state, built-in servers and network model, for the runs that show
    // them; a run skips what is missing.
    ComposeState* compose = nullptr;
    ServersModel* servers = nullptr;
    NetworkModel* network = nullptr;
    // Monitoring and the run-on-many engine, for the feature-tour shots.
    MonitoringModel* monitoring = nullptr;
    RunOnManyModel* runOnMany = nullptr;

    bool hasOption(const QString& option) const { return arguments.contains(option); }
};

// The harness's entry once the first main window shows: "--test-steps" runs the steps self-test
// alone; otherwise the output folder is made, the main window (the first visible one wider than
// 600) is set to 1440 × 900 at (80, 80) after 1.5 s, and the first run option present, in the
// order of `harnessRunOptions`, chooses the run; with none, the default scenes run. Without a main
// window the application quits.
HarnessTask runScreenshotHarness(HarnessRun run);

// The run options in the order they are tested.
QStringList harnessRunOptions();

// A run after the dispatch's set-up: the model and the rest in `HarnessRun`, the main window, the
// output folder.
using HarnessRunFunction = HarnessTask (*)(HarnessRun& run, QWidget* window, QString folder);

// The run the launch arguments choose: the first run option present in the order of
// `harnessRunOptions`, else the default scenes. "--test-steps" is decided before (it needs no
// window).
HarnessRunFunction harnessRunFor(const QStringList& arguments);

// The feature scenes named after "--scenes" ("name,name,…", every scene when no list follows).
QStringList sceneNamesFromArguments(const QStringList& arguments);

// The first visible top-level window wider than 600, in the order the windows were made.
QWidget* findHarnessMainWindow();
