#pragma once

#include "gui/harness/HarnessTask.h"

#include <QString>

class HarnessClock;
class QMenuBar;

// Tool windows in pictures: a run chooses the main-menu item that opens a window, then saves the
// window once it shows. Main thread.

// The application's main menu: the menu bar of the first visible main window, in the order the
// windows were made; null when none has one.
QMenuBar* harnessMainMenu();

// Chooses the item titled `title` (as shown, searched with `findMenuItem`) as a user's choice of it
// would: the menus are brought up to date first, as when they open, then the item is triggered.
// Without a main menu or such an item it logs "menu not found: <title>".
void clickMenuItem(const QString& title);
void clickMenuItem(QMenuBar* menuBar, const QString& title);

// Waits 1.8 s for the window titled `title` that an item opened, saves it as `scene` in `folder`
// and closes it; without such a window it logs "window not found: <title>". Then waits 0.5 s.
HarnessTask captureToolWindow(HarnessClock& clock, QString title, QString scene, QString folder);
