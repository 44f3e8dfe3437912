#pragma once

#include <functional>

// Opens the settings window from anywhere (menus end with a link to it). The application installs
// the opener once it has a settings window; until then the link does nothing. Main thread only.
void setSettingsWindowOpener(std::function<void()> opener);
void openSettingsWindow();
