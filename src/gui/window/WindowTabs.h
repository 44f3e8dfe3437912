#pragma once

#include "model/WindowTitle.h"

#include <QUuid>

#include <functional>
#include <optional>

// How a main window reaches the open tabs of its own window id. The tab objects belong to the
// session layer; until it hands its own queries in, a window sees no tabs and shows the welcome place.
// Main thread only.
struct WindowTabs
{
    std::function<int(const QUuid& windowID)> count = [](const QUuid&) { return 0; };
    std::function<std::optional<TabTitleInfo>(const QUuid& windowID)> selected
        = [](const QUuid&) { return std::optional<TabTitleInfo>(); };
    // Closes every tab of the window and drops its selected-tab entry.
    std::function<void(const QUuid& windowID)> closeAll = [](const QUuid&) {};
};
