#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// The last applied import, kept under the setting `lastImport` so that it can be undone, also after
// a restart.
struct LastImport
{
    QDateTime date;
    QList<QUuid> sessions;
    QList<QUuid> bars;
    QList<QUuid> commands;
    QString summary;

    bool operator==(const LastImport&) const = default;

    // Compact JSON: `date` in seconds since 2001-01-01 UTC, the ids as upper-case UUID texts.
    QByteArray toBytes() const;
    // All five keys are required with their types; anything else gives nullopt.
    static std::optional<LastImport> fromBytes(const QByteArray& bytes);
};
