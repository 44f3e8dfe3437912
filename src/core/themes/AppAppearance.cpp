/*
 * Translates a window look into its picker title, its light or dark request to the system and its
 * accent, and reads the look back from the settings. The functions share no state. The custom look
 * has no fixed answers here, so its darkness and accent come in as arguments.
 */
#include "core/themes/AppAppearance.h"

#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"

QString appAppearanceTitle(AppAppearance look)
{
    switch (look) {
    case AppAppearance::oled:
        return QStringLiteral("Vornhelm OLED (true black)");
    case AppAppearance::dark:
        return QStringLiteral("Vornhelm Dark");
    case AppAppearance::light:
        return QStringLiteral("Vornhelm Light");
    case AppAppearance::classic:
        return QStringLiteral("Classic (light, blue)");
    case AppAppearance::classicDark:
        return QStringLiteral("Classic Dark (blue)");
    case AppAppearance::midnight:
        return QStringLiteral("Midnight Blue");
    case AppAppearance::system:
        return QStringLiteral("Match System");
    case AppAppearance::custom:
        return QStringLiteral("Custom (Theme Builder)");
    }
    // Reached only by a value outside the enumerators, since each of them returns above; the
    // result is a null string.
    return QString();
}

AppAppearance currentAppAppearance(const Defaults& defaults)
{
    const auto text = defaults.string(settingKeys::appearance.name);
    return text ? fromText<AppAppearance>(*text).value_or(AppAppearance::dark) : AppAppearance::dark;
}

SystemAppearance systemAppearanceFor(AppAppearance look, bool customPanelsDark)
{
    switch (look) {
    case AppAppearance::light:
    case AppAppearance::classic:
        return SystemAppearance::light;
    case AppAppearance::system:
        return SystemAppearance::followSystem;
    case AppAppearance::custom:
        return customPanelsDark ? SystemAppearance::dark : SystemAppearance::light;
    case AppAppearance::oled:
    case AppAppearance::dark:
    case AppAppearance::classicDark:
    case AppAppearance::midnight:
        // The dark looks share the return after the switch, which also answers for a value outside
        // the enumerators.
        break;
    }
    return SystemAppearance::dark;
}

std::optional<QColor> appAppearanceTint(AppAppearance look, const std::optional<QColor>& customAccent)
{
    switch (look) {
    case AppAppearance::custom:
        return customAccent;
    case AppAppearance::classic:
        return QColor::fromRgbF(0.1f, 0.44f, 0.84f);
    case AppAppearance::classicDark:
        return QColor::fromRgbF(0.3f, 0.6f, 1.0f);
    case AppAppearance::midnight:
        return QColor::fromRgbF(0.3f, 0.55f, 1.0f);
    // Covers oled, dark, light and system. A look added to the enum also lands here, whereas the
    // other two switches name each look.
    default:
        return std::nullopt;
    }
}
