/*
 * Converts a bar button to and from JSON, builds one from a command and hashes it. Reading is
 * strict: a missing or mistyped required field rejects the whole button, and no default fills the
 * gap. The link to a command is the one optional part.
 */
#include "core/model/BarButton.h"

#include "core/model/CommandItem.h"
#include "core/model/JsonRead.h"

#include <QHash>

QJsonObject BarButton::toJson() const
{
    QJsonObject o {
        {QStringLiteral("id"), json::uuidText(id)},
        {QStringLiteral("label"), label},
        {QStringLiteral("text"), text},
        {QStringLiteral("appendEnter"), appendEnter},
        {QStringLiteral("lineDelayMs"), lineDelayMs},
        {QStringLiteral("color"), color},
    };
    if (commandID)
        o.insert(QStringLiteral("commandID"), json::uuidText(*commandID));
    return o;
}

// Copies the command's present values and keeps its id as the link; the id, label and colour of
// the button keep their defaults.
BarButton BarButton::forCommand(const CommandItem& command)
{
    BarButton button;
    button.text = command.text;
    button.appendEnter = command.appendEnter;
    button.lineDelayMs = command.lineDelayMs;
    button.commandID = command.id;
    return button;
}

std::optional<BarButton> BarButton::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    auto id = json::uuid(o.value(QLatin1StringView("id")));
    auto label = json::text(o.value(QLatin1StringView("label")));
    auto text = json::text(o.value(QLatin1StringView("text")));
    auto appendEnter = json::boolean(o.value(QLatin1StringView("appendEnter")));
    auto lineDelayMs = json::integer(o.value(QLatin1StringView("lineDelayMs")));
    auto color = json::text(o.value(QLatin1StringView("color")));
    if (!id || !label || !text || !appendEnter || !lineDelayMs || !color)
        return std::nullopt;
    BarButton button {*id, *label, *text, *appendEnter, *lineDelayMs, *color, std::nullopt};
    const QJsonValue command = o.value(QLatin1StringView("commandID"));
    // An absent or null `commandID` means no link, matching `toJson`, which leaves the key out. A
    // value that is present but unreadable rejects the button.
    if (!command.isUndefined() && !command.isNull()) {
        auto commandID = json::uuid(command);
        if (!commandID)
            return std::nullopt;
        button.commandID = *commandID;
    }
    return button;
}

size_t qHash(const BarButton& button, size_t seed)
{
    // The extra flag keeps a button without a command apart from one linked to a null UUID, which
    // `value_or` alone would merge.
    return qHashMulti(seed, button.id, button.label, button.text, button.appendEnter, button.lineDelayMs,
                      button.color, button.commandID.value_or(QUuid()), button.commandID.has_value());
}
