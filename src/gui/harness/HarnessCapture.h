#pragma once

#include <QString>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

// What every harness run uses: its progress lines, pictures of windows, and the lookup of a menu
// item or a window by title. Main thread; no state.

// Writes "[shots] <text>\n" to standard error in one write: nothing else of the harness writes
// there, and nothing at all goes to standard output.
void shotLog(const QString& text);

// Saves the window's content at its device pixel ratio as "<folder>/<scene>.png" and logs
// "saved <scene> <width>x<height>" in pixels. A window that is not shown, or whose grab is empty,
// gives "window capture unavailable for <scene>" and no file. A file that cannot be written is
// silent (a scene name with a "/" needs its subfolder to exist).
void saveWindowScreenshot(QWidget* window, const QString& scene, const QString& folder);

// The first item titled `title` in depth-first, pre-order search (an item before its submenu, an
// earlier submenu before a later item); the title is compared as shown, without the "&" of a key
// letter. Null when none.
QAction* findMenuItem(const QMenuBar* menuBar, const QString& title);
QAction* findMenuItem(const QMenu* menu, const QString& title);

// The first visible top-level window titled `title`, in the order the windows were made; null when
// none.
QWidget* findVisibleWindow(const QString& title);
