#include "core/platform/SettingKeys.h"

#include "core/platform/Defaults.h"

double storedDefaultFontSize(const Defaults& defaults)
{
    const double stored = defaults.doubleValue(settingKeys::defaultFontSize.name);
    return stored >= settingKeys::smallestDefaultFontSize ? stored : settingKeys::defaultFontSize.fallback;
}
