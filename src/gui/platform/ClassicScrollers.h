#pragma once

class QWidget;

// Keeps the scroll bars of the lists under `root` in the classic form: with `alwaysShow` every
// scroll area under it shows its vertical scroll bar at all times; otherwise the item views among
// them show it whenever their content overflows. Applied when `root` shows and to every scroll area
// that joins it later (a tab built on first use), not by timed passes: the desktop has no scroller
// preference that could change it meanwhile.
//
// Main thread. The watcher is a child of `root` and ends with it.
void applyClassicScrollers(QWidget* root, bool alwaysShow);
