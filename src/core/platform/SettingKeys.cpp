/*
 * Reads a typed setting from Defaults and falls back to the default its key carries.
 */
#include "core/platform/SettingKeys.h"

#include "core/platform/Defaults.h"

bool setting(const Defaults& defaults, const SettingKey<bool>& key)
{
    // Presence is asked first because a plain bool can't show absence: a stored false for
    // highlightKeywords must win over its fallback true.
    return defaults.contains(key.name) ? defaults.boolean(key.name) : key.fallback;
}

qint64 setting(const Defaults& defaults, const SettingKey<qint64>& key)
{
    return defaults.contains(key.name) ? defaults.integer(key.name) : key.fallback;
}

double setting(const Defaults& defaults, const SettingKey<double>& key)
{
    return defaults.contains(key.name) ? defaults.doubleValue(key.name) : key.fallback;
}

QString setting(const Defaults& defaults, const SettingKey<QString>& key)
{
    return defaults.string(key.name).value_or(key.fallback);
}

QStringList setting(const Defaults& defaults, const SettingKey<QStringList>& key)
{
    return defaults.stringList(key.name).value_or(key.fallback);
}

double storedDefaultFontSize(const Defaults& defaults)
{
    const double stored = defaults.doubleValue(settingKeys::defaultFontSize.name);
    // A NaN fails this comparison too, so it gets the fallback: 7.5 gives 14, 8 stays 8.
    return stored >= settingKeys::smallestDefaultFontSize ? stored : settingKeys::defaultFontSize.fallback;
}
