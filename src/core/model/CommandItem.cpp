/*
 * Derives the display title of a saved command and handles its JSON form and hash. Reading starts
 * from a default command and replaces the fields that can be read, so an entry with missing keys
 * still loads. The title is worked out anew on each call from the name, the steps or the text.
 */
#include "core/model/CommandItem.h"

#include "core/model/JsonRead.h"
#include "core/model/TextTrim.h"

#include <QHash>

namespace {

// Tests single UTF-16 units. CR LF therefore counts as two breaks, and title() passes over the
// empty line between them.
bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x000A: // line feed
    case 0x000B: // vertical tab
    case 0x000C: // form feed
    case 0x000D: // carriage return
    case 0x0085: // next line
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
        return true;
    default:
        return false;
    }
}

} // namespace

QString CommandItem::title() const
{
    QString trimmed = text::trimHorizontal(name);
    if (!trimmed.isEmpty())
        return trimmed;

    QStringView source;
    // With useSteps set but no steps, the text is used. If there are steps but none sends
    // anything, source stays empty and the placeholder at the end is returned.
    if (useSteps && !steps.isEmpty()) {
        for (const CommandStep& step : steps) {
            if (!step.send.isEmpty()) {
                source = step.send;
                break;
            }
        }
    } else {
        source = text;
    }

    qsizetype start = 0;
    // Runs one index past the end so that the last line, which no break closes, is looked at too.
    // In "\n  ls -l\npwd" the break at 0 gives an empty line and moves start to 1; the break at 8
    // then gives "ls -l".
    for (qsizetype i = 0; i <= source.size(); ++i) {
        if (i < source.size() && !isLineBreak(source[i]))
            continue;
        QString line = text::trimHorizontal(source.sliced(start, i - start));
        if (!line.isEmpty())
            return line;
        start = i + 1;
    }
    return QStringLiteral("(empty command)");
}

QJsonObject CommandItem::toJson() const
{
    return QJsonObject {
        {QStringLiteral("id"), json::uuidText(id)},
        {QStringLiteral("name"), name},
        {QStringLiteral("group"), group},
        {QStringLiteral("text"), text},
        {QStringLiteral("appendEnter"), appendEnter},
        {QStringLiteral("lineDelayMs"), lineDelayMs},
        {QStringLiteral("charDelayMs"), charDelayMs},
        {QStringLiteral("inButtonBar"), inButtonBar},
        {QStringLiteral("useSteps"), useSteps},
        {QStringLiteral("steps"), json::array(steps, [](const CommandStep& s) { return s.toJson(); })},
    };
}

std::optional<CommandItem> CommandItem::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    // Comes with a fresh id, which stays when the stored one is missing or unreadable; such an
    // entry gets a different id each time it is read.
    CommandItem command;
    json::assign(command.id, json::uuid(o.value(QLatin1StringView("id"))));
    json::assign(command.name, json::text(o.value(QLatin1StringView("name"))));
    json::assign(command.group, json::text(o.value(QLatin1StringView("group"))));
    json::assign(command.text, json::text(o.value(QLatin1StringView("text"))));
    json::assign(command.appendEnter, json::boolean(o.value(QLatin1StringView("appendEnter"))));
    json::assign(command.lineDelayMs, json::integer(o.value(QLatin1StringView("lineDelayMs"))));
    json::assign(command.charDelayMs, json::integer(o.value(QLatin1StringView("charDelayMs"))));
    json::assign(command.inButtonBar, json::boolean(o.value(QLatin1StringView("inButtonBar"))));
    json::assign(command.useSteps, json::boolean(o.value(QLatin1StringView("useSteps"))));
    json::assign(command.steps,
                 json::list<CommandStep>(o.value(QLatin1StringView("steps")), &CommandStep::fromJson));
    return command;
}

size_t qHash(const CommandItem& command, size_t seed)
{
    seed = qHashMulti(seed, command.id, command.name, command.group, command.text, command.appendEnter,
                      command.lineDelayMs, command.charDelayMs, command.inButtonBar, command.useSteps);
    // Steps are chained through the seed, so the same steps in another order generally hash
    // differently.
    for (const CommandStep& step : command.steps)
        seed = qHash(step, seed);
    return seed;
}
