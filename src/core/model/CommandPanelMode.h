#pragma once

#include "core/model/TextEnum.h"

// Placement of the commands panel, stored in the setting `commandPanelMode` (default collapsible).
enum class CommandPanelMode {
    // A slim strip beside the terminal that slides out on hover.
    collapsible,
    docked,
    // In its own window.
    floating
};

template<>
struct EnumTexts<CommandPanelMode>
{
    static constexpr std::array items {
        std::pair {CommandPanelMode::collapsible, "collapsible"},
        std::pair {CommandPanelMode::docked, "docked"},
        std::pair {CommandPanelMode::floating, "floating"},
    };
};
