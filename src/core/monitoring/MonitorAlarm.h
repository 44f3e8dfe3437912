#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

// One alarm of the up/down checks ("down") or of the syslog rules ("syslog"). Kept in memory only;
// the daily "Alarms" files are its durable trace.
struct MonitorAlarm
{
    QUuid id = QUuid::createUuid();
    // First occurrence.
    QDateTime time;
    // Latest occurrence.
    QDateTime last;
    // "critical", "major" or "minor" (a syslog rule may name another level).
    QString level;
    // "down" or "syslog".
    QString kind;
    QString device;
    // The newest occurrence's text.
    QString text;
    // Open until resolved or cleared.
    bool active = true;
    bool acked = false;
    int count = 1;
    // Repeats with the same key fold into this alarm.
    QString key;
    std::optional<QDateTime> clearedAt;
    // Why it closed: "No longer watched", "Back up after …" or "cleared".
    QString note;

    bool operator==(const MonitorAlarm&) const = default;
};
