#pragma once

#include "core/model/TextEnum.h"

#include <QColor>

#include <array>
#include <optional>

class Defaults;

// The window look, stored as text under "appearance".
enum class AppAppearance {
    oled,
    dark,
    light,
    classic,
    classicDark,
    midnight,
    system,
    custom
};

template<>
struct EnumTexts<AppAppearance>
{
    static constexpr std::array items {
        std::pair {AppAppearance::oled, "oled"},
        std::pair {AppAppearance::dark, "dark"},
        std::pair {AppAppearance::light, "light"},
        std::pair {AppAppearance::classic, "classic"},
        std::pair {AppAppearance::classicDark, "classicDark"},
        std::pair {AppAppearance::midnight, "midnight"},
        std::pair {AppAppearance::system, "system"},
        std::pair {AppAppearance::custom, "custom"},
    };
};

// The look's title in pickers ("Vornhelm Dark", "Match System"…).
QString appAppearanceTitle(AppAppearance look);

// The look stored under "appearance"; missing or unrecognised text gives dark.
AppAppearance currentAppAppearance(const Defaults& defaults);

// Which system appearance a look asks for: none of its own for `system`, which follows the desktop.
enum class SystemAppearance {
    followSystem,
    light,
    dark
};
// `customPanelsDark`: whether the custom window theme has dark panels (dark until one exists).
SystemAppearance systemAppearanceFor(AppAppearance look, bool customPanelsDark = true);

// The accent a main window takes for a look; none leaves the desktop's accent. The custom look's is
// the custom theme's "panels" accent, none while that part is not resolved.
std::optional<QColor> appAppearanceTint(AppAppearance look, const std::optional<QColor>& customAccent = {});
