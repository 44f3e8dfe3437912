#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <optional>

// One syslog rule: what to look for in a message and the level of the alarm a match raises.
// Matching itself is done by the monitor script; this is the stored form.
struct MonitorRule
{
    QString id = newId();
    QString name;
    // Words, or a regular expression between slashes.
    std::optional<QString> pattern;
    // Matches messages of this severity or more severe (a lower number).
    std::optional<int> maxSeverity;
    // Sender restriction: the message's host or the sender's address.
    std::optional<QString> host;
    // "critical", "major" or "minor".
    QString level = QStringLiteral("major");
    bool on = true;

    bool operator==(const MonitorRule&) const = default;

    // A fresh upper-case UUID text.
    static QString newId();

    // Absent optionals leave their keys out.
    QJsonObject toJson() const;
    // Strict: id, name, level (texts) and on (Boolean) must be there; the optionals may be missing
    // or null. nullopt otherwise.
    static std::optional<MonitorRule> fromJson(const QJsonValue& value);
    // One element of the script's default rules. Loose: every field takes its value only when it
    // has the field's type; id and name fall back to empty text, and host is never taken.
    static MonitorRule fromScriptObject(const QVariantMap& object);
};

size_t qHash(const MonitorRule& rule, size_t seed = 0);
