/*
 * Keeps the score text in the defaults and checks it both ways: reading accepts whatever parses as
 * JSON, storing only an object.
 */
#include "core/games/GameScores.h"

#include "core/platform/Defaults.h"

#include <QJsonDocument>
#include <QJsonParseError>

GameScores::GameScores(Defaults& defaults)
    : m_defaults(defaults)
{ }

QString GameScores::read() const
{
    const std::optional<QString> stored = m_defaults.string(key);
    if (!stored)
        return QStringLiteral("{}");
    QJsonParseError error;
    // Parsed only for the error; the caller gets the stored text itself.
    QJsonDocument::fromJson(stored->toUtf8(), &error);
    return error.error == QJsonParseError::NoError ? *stored : QStringLiteral("{}");
}

bool GameScores::store(const QVariant& message)
{
    if (message.typeId() != QMetaType::QString)
        return false;
    const QString text = message.toString();
    const QByteArray bytes = text.toUtf8();
    // Counts UTF-8 bytes, not characters: 9999 pass, 10000 are dropped before parsing.
    if (bytes.size() >= byteLimit)
        return false;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    m_defaults.set(key, text);
    return true;
}
