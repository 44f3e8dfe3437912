#pragma once

#include <QDateTime>
#include <QTimeZone>

#include <cmath>
#include <optional>

// Dates stored as seconds since 2001-01-01 00:00:00 UTC, with a fraction: the form the stores and
// settings of Vornhelm have always used.
namespace referencedate {

// 2001-01-01 00:00:00 UTC in milliseconds since 1970.
inline constexpr qint64 epochMs = 978307200000;

inline double seconds(const QDateTime& when)
{
    return double(when.toMSecsSinceEpoch() - epochMs) / 1000.0;
}

// nullopt for a number that is not finite or lies beyond any real date.
inline std::optional<QDateTime> fromSeconds(double seconds)
{
    if (!std::isfinite(seconds) || std::abs(seconds) > 1e14)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(epochMs + qint64(std::llround(seconds * 1000.0)), QTimeZone::utc());
}

} // namespace referencedate
