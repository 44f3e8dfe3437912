/*
 * Splits a step's wait text into choices and handles the step's JSON form and hash. Reading fills
 * a default step key by key, so a field that cannot be read keeps its default, such as lineEnd for
 * `match`.
 */
#include "core/model/CommandStep.h"

#include "core/model/JsonRead.h"
#include "core/model/TextTrim.h"

#include <QHash>

QStringList CommandStep::waitChoices() const
{
    QStringList choices;
    // "login: | | Password:" gives "login:" and "Password:", in that order. A blank wait gives an
    // empty list. There is no escape for "|", so a choice cannot contain one.
    for (QStringView piece : QStringView(wait).split(QLatin1Char('|'))) {
        QString choice = text::trimHorizontal(piece);
        if (!choice.isEmpty())
            choices.append(std::move(choice));
    }
    return choices;
}

QJsonObject CommandStep::toJson() const
{
    return QJsonObject {
        {QStringLiteral("id"), json::uuidText(id)}, {QStringLiteral("wait"), wait},
        {QStringLiteral("match"), toText(match)},   {QStringLiteral("send"), send},
        {QStringLiteral("pressEnter"), pressEnter}, {QStringLiteral("timeoutSeconds"), timeoutSeconds},
        {QStringLiteral("delayMs"), delayMs},
    };
}

std::optional<CommandStep> CommandStep::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    CommandStep step;
    json::assign(step.id, json::uuid(o.value(QLatin1StringView("id"))));
    json::assign(step.wait, json::text(o.value(QLatin1StringView("wait"))));
    json::assign(step.match, json::enumeration<Match>(o.value(QLatin1StringView("match"))));
    json::assign(step.send, json::text(o.value(QLatin1StringView("send"))));
    json::assign(step.pressEnter, json::boolean(o.value(QLatin1StringView("pressEnter"))));
    // Both durations are 64-bit fields and are read as qint64, unlike the int delays of
    // CommandItem.
    json::assign(step.timeoutSeconds, json::integer<qint64>(o.value(QLatin1StringView("timeoutSeconds"))));
    json::assign(step.delayMs, json::integer<qint64>(o.value(QLatin1StringView("delayMs"))));
    return step;
}

size_t qHash(const CommandStep& step, size_t seed)
{
    return qHashMulti(seed, step.id, step.wait, int(step.match), step.send, step.pressEnter,
                      step.timeoutSeconds, step.delayMs);
}
