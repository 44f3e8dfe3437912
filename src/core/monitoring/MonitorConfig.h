#pragma once

#include "core/monitoring/MonitorRule.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QUuid>

#include <optional>

// The user's monitoring configuration: the only stored state of monitoring, kept as JSON bytes
// under the setting "monitorConfig".
struct MonitorConfig
{
    // Sessions under up/down watch, checked in this order.
    QList<QUuid> watched;
    // Seconds from one check's result to the next check.
    int interval = 60;
    // Failed checks in a row that make a session down (counted by the monitor script).
    int failAfter = 2;
    bool notify = true;
    bool sound = true;
    bool syslogOn = false;
    int syslogPort = 514;
    bool syslogTCP = false;
    bool syslogSave = true;
    // Absent: the script's default rules are in force. Empty: no rule is.
    std::optional<QList<MonitorRule>> rules;

    bool operator==(const MonitorConfig&) const = default;

    QJsonObject toJson() const;
    QByteArray toBytes() const;
    // Strict: every key but "rules" must be there with its JSON type, and every rule must decode;
    // otherwise nullopt (the caller then starts from the defaults as a whole).
    static std::optional<MonitorConfig> fromJson(const QJsonValue& value);
    static std::optional<MonitorConfig> fromBytes(const QByteArray& bytes);
};
