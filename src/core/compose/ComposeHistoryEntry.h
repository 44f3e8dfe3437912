#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// One sent block of Compose: when, what and where to ("All 3 connected tabs" or a tab's title).
// Stored in "compose-history.json" as an object of exactly the four members "id" (upper-case UUID),
// "date" (seconds since 2001-01-01 00:00:00 UTC), "text" and "target"; read strictly.
struct ComposeHistoryEntry
{
    QUuid id = QUuid::createUuid();
    QDateTime date;
    QString text;
    QString target;

    bool operator==(const ComposeHistoryEntry&) const = default;

    QJsonObject toJson() const;
    static std::optional<ComposeHistoryEntry> fromJson(const QJsonValue& value);

    // The whole file: one compact array, newest first.
    static QByteArray encodeList(const QList<ComposeHistoryEntry>& entries);
    // Nothing when the text is not such an array or any element is not such an object.
    static std::optional<QList<ComposeHistoryEntry>> decodeList(const QByteArray& bytes);
};
