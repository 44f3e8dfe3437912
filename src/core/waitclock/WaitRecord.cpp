/*
 * Converts a finished wait to a JSON object and back, with the same four members both ways.
 */
#include "core/waitclock/WaitRecord.h"

#include "core/model/JsonRead.h"
#include "core/model/ReferenceDate.h"

QJsonObject WaitRecord::toJson() const
{
    return QJsonObject {
        {QStringLiteral("id"), json::uuidText(id)},
        {QStringLiteral("command"), command},
        {QStringLiteral("seconds"), seconds},
        {QStringLiteral("ended"), referencedate::seconds(ended)},
    };
}

std::optional<WaitRecord> WaitRecord::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto id = json::uuid(o.value(QLatin1String("id")));
    const auto command = json::text(o.value(QLatin1String("command")));
    const auto seconds = json::number(o.value(QLatin1String("seconds")));
    const auto ended = json::number(o.value(QLatin1String("ended")));
    // Stays empty both for a missing `ended` and for a number that yields no date.
    const auto date = ended ? referencedate::fromSeconds(*ended) : std::nullopt;
    // Presence is tested, not value, so an empty command or 0 seconds does not fail here.
    if (!id || !command || !seconds || !date)
        return std::nullopt;
    return WaitRecord {*id, *command, *seconds, *date};
}
