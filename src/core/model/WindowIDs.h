#pragma once

#include <QUuid>

// The first main window, the initial active window, and the window of a tab that never got one.
inline constexpr QUuid mainWindowID {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
