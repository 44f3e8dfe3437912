#pragma once

#include "gui/harness/HarnessTask.h"

#include <QString>
#include <QStringList>

struct HarnessRun;
class QWidget;

// The new-feature pictures ("--new-features"), all named "1.8.0-…": the wait clock running over the
// core switch's demo tab, the decorations of five holidays (four also during their show), nine
// breaks (three default presets with their signs, six screen savers made here, the user's presets
// untouched) and the games window; then the application quits. Without a "core-sw1" session it
// quits at once with status 1, having changed nothing.
HarnessTask runNewFeatureShots(HarnessRun& run, QWidget* window, QString folder);

// The pictures in the order they are taken.
QStringList newFeatureShotNames();
