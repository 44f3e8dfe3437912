#pragma once

#include <QString>

class Defaults;
class QMenu;
class WaitClock;

// The wait-clock rows of a terminal tab's right-click menu, added in place: "Wait History…", then,
// while the wait clock is on, "Hide Wait Clock for This Session" (or "Show Wait Clock for This
// Session" when the tab's saved session is hidden), else "Show Wait Clock".
//
// Main thread only. The rows are worked out when the menu is built; their actions hold the clock
// weakly and do nothing once its tab has gone.
namespace WaitHistoryMenu {
void addItems(QMenu& menu, WaitClock& clock, const QString& tabName, Defaults& defaults);
} // namespace WaitHistoryMenu
