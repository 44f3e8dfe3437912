#pragma once

#include "gui/harness/HarnessTask.h"

#include <QString>

struct HarnessRun;
class QWidget;

// "--v19": the feature-tour pictures, all named "v19-…": the paired panel layouts, keyword
// highlighting, the three monitoring pages fed with demo syslog, Compare Configs, Run on Many, the
// cheat sheets, the theme builder, the import sheet, the demo switch in use and four layouts; the
// tool windows open through their main-menu items. With "--light" the same pictures in the light
// look, every session but the remote-desktop ones on "Classic Light". Then the application quits.
// Nothing shown connects anywhere but the offline demo switch; the monitoring checks answer from the
// harness's fixed outcomes.
HarnessTask runV19Shots(HarnessRun& run, QWidget* window, QString folder);
