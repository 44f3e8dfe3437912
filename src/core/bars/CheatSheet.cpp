/*
 * Converts a cheat sheet to a JSON object and back, so that a list of sheets can be stored.
 */
#include "core/bars/CheatSheet.h"

#include "core/model/JsonRead.h"
#include "core/model/ReferenceDate.h"

QJsonObject CheatSheet::toJson() const
{
    return QJsonObject {
        {QStringLiteral("id"), json::uuidText(id)},
        {QStringLiteral("name"), name},
        {QStringLiteral("text"), text},
        {QStringLiteral("folder"), folder},
        {QStringLiteral("starter"), starter},
        {QStringLiteral("modified"), referencedate::seconds(modified)},
    };
}

std::optional<CheatSheet> CheatSheet::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto id = json::uuid(o.value(QLatin1String("id")));
    const auto name = json::text(o.value(QLatin1String("name")));
    const auto text = json::text(o.value(QLatin1String("text")));
    const auto folder = json::text(o.value(QLatin1String("folder")));
    const auto starter = json::boolean(o.value(QLatin1String("starter")));
    const auto seconds = json::number(o.value(QLatin1String("modified")));
    // A number may still not give a date, so this conversion can fail on its own and then rejects
    // the sheet just as a missing member does.
    const auto modified = seconds ? referencedate::fromSeconds(*seconds) : std::nullopt;
    if (!id || !name || !text || !folder || !starter || !modified)
        return std::nullopt;
    // The values go in by position, so their order must match the field order of the struct.
    return CheatSheet {*id, *name, *text, *folder, *starter, *modified};
}
