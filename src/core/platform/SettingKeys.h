#pragma once

#include <QString>
#include <QStringList>

class Defaults;

// A setting: its flat lowerCamelCase key, the type of its value and the value it has when nothing
// (or a value of another type) is stored.
template<typename T>
struct SettingKey
{
    QString name;
    T fallback;
};

// The settings keys, each declared once with its type and default. Readers with a rule of their
// own (a threshold where 0 means unset) keep the rule and take name and default from here.
namespace settingKeys {

// The wait clock.
inline const SettingKey<bool> waitClockOn {QStringLiteral("waitClockOn"), false};
// Seconds before the clock shows.
inline const SettingKey<double> waitClockMinSeconds {QStringLiteral("waitClockMinSeconds"), 2.0};
inline const SettingKey<bool> waitClockNotify {QStringLiteral("waitClockNotify"), true};
inline const SettingKey<bool> waitClockSound {QStringLiteral("waitClockSound"), false};
// The user's own prompt pattern (a regular expression); empty: none.
inline const SettingKey<QString> waitClockPattern {QStringLiteral("waitClockPattern"), QString()};
// "off", "small", "medium" or "large".
inline const SettingKey<QString> waitClockBigSize {QStringLiteral("waitClockBigSize"),
                                                   QStringLiteral("medium")};
// "top" or "bottom".
inline const SettingKey<QString> waitClockBigPosition {QStringLiteral("waitClockBigPosition"),
                                                       QStringLiteral("top")};
// Where the user dragged the big clock, from its place.
inline const SettingKey<double> waitClockOffsetX {QStringLiteral("waitClockOffsetX"), 0.0};
inline const SettingKey<double> waitClockOffsetY {QStringLiteral("waitClockOffsetY"), 0.0};
// Ids of the sessions whose clock the user hid.
inline const SettingKey<QStringList> waitClockHiddenSessions {QStringLiteral("waitClockHiddenSessions"), {}};

// Terminal text: the size of new sessions, in points.
inline const SettingKey<double> defaultFontSize {QStringLiteral("defaultFontSize"), 14.0};
// Stored default sizes below this (or not a number) mean the default.
inline constexpr double smallestDefaultFontSize = 8;

} // namespace settingKeys

// "defaultFontSize" as stored when it is at least the smallest size, else 14.
double storedDefaultFontSize(const Defaults& defaults);
