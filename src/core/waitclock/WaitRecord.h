#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

// One finished wait: a command timed from Enter until its prompt came back.
struct WaitRecord
{
    QUuid id = QUuid::createUuid();
    // Trimmed, at most 80 characters, possibly empty.
    QString command;
    double seconds = 0;
    QDateTime ended;

    bool operator==(const WaitRecord&) const = default;

    // "ended" is stored as seconds since 2001-01-01 00:00:00 UTC, with fraction.
    QJsonObject toJson() const;
    // Strict: all four members with their types, or nothing.
    static std::optional<WaitRecord> fromJson(const QJsonValue& value);
};
