#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

// One cheat sheet: a named block of text, one command per line, "#" lines as headings.
struct CheatSheet
{
    QUuid id = QUuid::createUuid();
    QString name;
    QString text;
    // "Starter" for the sheets that come with Vornhelm; empty for the user's own.
    QString folder;
    bool starter = false;
    QDateTime modified;

    bool operator==(const CheatSheet&) const = default;

    // Exactly the six members, `modified` as seconds since 2001-01-01 UTC.
    QJsonObject toJson() const;
    // Strict: all six members with their types; further members are ignored.
    static std::optional<CheatSheet> fromJson(const QJsonValue& value);
};
