#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <utility>

// One break recipe: the sign it shows, when the user expects to be back and the background behind
// it. A value record; the store keeps the user's ordered list of them.
//
// "message" and "background" keep whatever text they were read with: a message that names no
// kind plays and reads as `dnd`, a background that names no key plays as plain dark.
struct BreakPreset
{
    QUuid id = QUuid::createUuid();
    QString name;
    // The text of an AwayMessage.
    QString message = QStringLiteral("dnd");
    // The sign text when `message` is "custom".
    QString custom;
    // Minutes until the expected return; below 1, no return time is shown.
    qint64 minutes = 0;
    // A key of `backgrounds()`.
    QString background = QStringLiteral("none");

    bool operator==(const BreakPreset&) const = default;

    // Every key, always; the id in upper-case hyphenated form.
    QJsonObject toJson() const;
    // Strict: all six keys with their types, the id a UUID; nullopt otherwise.
    static std::optional<BreakPreset> fromJson(const QJsonValue& value);

    // The text of the sign; empty for a preset without a sign.
    QString signText() const;
    // One line for the settings list: message, return time, background.
    QString summary() const;

    // The backgrounds (key, title) in picker order: "none", "surprise", then the seven art keys.
    static const QList<std::pair<QString, QString>>& backgrounds();
    // The seven keys of animated art, in table order.
    static const QStringList& artBackgrounds();
    // The title of a key; a key not in the table is its own title.
    static QString backgroundTitle(const QString& key);
    // The eight presets of a first start, with ids made once per process.
    static const QList<BreakPreset>& defaults();
};
