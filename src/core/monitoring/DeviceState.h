#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The last known state of one watched session.
struct DeviceState
{
    // "unknown" until the script decided, then the script's state text ("up", "down").
    QString state = QStringLiteral("unknown");
    // Since when the session is in that state.
    std::optional<QDateTime> since;
    // Duration of the last check, when it reached the device.
    std::optional<qint64> ms;
    // Outcome of the last check: empty when connected, "port closed", "No answer", "Name not found",
    // "Bad port" or the system's text.
    QString error;

    bool operator==(const DeviceState&) const = default;
};
