/*
 * Converts button bars to and from JSON, builds the starting bar from the saved commands and
 * hashes a bar. Reading is all or nothing: one missing field or unreadable button rejects the
 * whole bar.
 */
#include "core/model/CommandBar.h"

#include "core/model/JsonRead.h"

#include <QHash>

QJsonObject CommandBar::toJson() const
{
    return QJsonObject {
        {QStringLiteral("id"), json::uuidText(id)},
        {QStringLiteral("name"), name},
        {QStringLiteral("visible"), visible},
        {QStringLiteral("buttons"), json::array(buttons, [](const BarButton& b) { return b.toJson(); })},
    };
}

std::optional<CommandBar> CommandBar::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    auto id = json::uuid(o.value(QLatin1StringView("id")));
    auto name = json::text(o.value(QLatin1StringView("name")));
    auto visible = json::boolean(o.value(QLatin1StringView("visible")));
    auto buttons = json::list<BarButton>(o.value(QLatin1StringView("buttons")), &BarButton::fromJson);
    if (!id || !name || !visible || !buttons)
        return std::nullopt;
    // Filled by position, so these values must stay in the order in which the struct declares its
    // fields.
    return CommandBar {*id, *name, *visible, std::move(*buttons)};
}

QList<CommandBar> CommandBar::makeDefaultBars(const QList<CommandItem>& commands)
{
    CommandBar bar;
    for (const CommandItem& command : commands) {
        if (!command.inButtonBar)
            continue;
        bar.buttons.append(BarButton::forCommand(command));
    }
    // Holds one bar even when no command is marked; that bar then has no buttons.
    return {bar};
}

size_t qHash(const CommandBar& bar, size_t seed)
{
    seed = qHashMulti(seed, bar.id, bar.name, bar.visible);
    // Each button's hash seeds the next, so button order counts, as it does in operator==.
    for (const BarButton& button : bar.buttons)
        seed = qHash(button, seed);
    return seed;
}
