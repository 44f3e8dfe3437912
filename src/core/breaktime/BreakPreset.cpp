/*
 * Gives a break preset its JSON form, the text of its sign, its one-line summary, the table of
 * backgrounds and the presets of a first start. A preset keeps its message as text; signText() and
 * summary() both turn it into a kind through messageOf(), so they treat an unknown text alike.
 * Background titles and the list of art keys come from the one table in backgrounds().
 */
#include "core/breaktime/BreakPreset.h"

#include "core/breaktime/AwayMessage.h"
#include "core/model/JsonRead.h"

namespace {

AwayMessage messageOf(const BreakPreset& preset)
{
    return fromText<AwayMessage>(preset.message).value_or(AwayMessage::dnd);
}

} // namespace

// The message and background go out as the texts they are held as, so one that names nothing known
// here is not lost when the preset is saved again.
QJsonObject BreakPreset::toJson() const
{
    return {
        {QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper()},
        {QStringLiteral("name"), name},
        {QStringLiteral("message"), message},
        {QStringLiteral("custom"), custom},
        {QStringLiteral("minutes"), double(minutes)},
        {QStringLiteral("background"), background},
    };
}

std::optional<BreakPreset> BreakPreset::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto id = json::uuid(object.value(QLatin1String("id")));
    const auto name = json::text(object.value(QLatin1String("name")));
    const auto message = json::text(object.value(QLatin1String("message")));
    const auto custom = json::text(object.value(QLatin1String("custom")));
    const auto minutes = json::integer<qint64>(object.value(QLatin1String("minutes")));
    const auto background = json::text(object.value(QLatin1String("background")));
    // Message and background are checked for being texts, not for naming a known kind or key; the
    // fallbacks apply later, where the preset is used.
    if (!id || !name || !message || !custom || !minutes || !background)
        return std::nullopt;
    return BreakPreset {*id, *name, *message, *custom, *minutes, *background};
}

QString BreakPreset::signText() const
{
    const AwayMessage kind = messageOf(*this);
    switch (kind) {
    case AwayMessage::custom: {
        const QString text = custom.trimmed();
        // An empty result stands for no sign at all, so a custom text of nothing but blanks falls
        // back to the `dnd` title instead.
        return text.isEmpty() ? awayMessageTitle(AwayMessage::dnd) : text;
    }
    case AwayMessage::hidden:
        return QString();
    default:
        return awayMessageTitle(kind);
    }
}

QString BreakPreset::summary() const
{
    QString line;
    switch (const AwayMessage kind = messageOf(*this)) {
    case AwayMessage::custom:
        // The user's own words stand in quotes to set them apart from the built-in titles; “…”
        // holds the place of an empty text.
        line = QStringLiteral("“") + (custom.isEmpty() ? QStringLiteral("…") : custom) + QStringLiteral("”");
        break;
    case AwayMessage::hidden:
        line = QStringLiteral("no sign");
        break;
    default:
        line = awayMessageTitle(kind);
        break;
    }
    // Message "brb", 10 minutes and "starfield" give "Be Right Back · back in 10 min · Starfield";
    // with 0 minutes the middle part is left out.
    if (minutes >= 1)
        line += QStringLiteral(" · back in %1 min").arg(minutes);
    line += QStringLiteral(" · ");
    // The table's title for "none" is worded for the picker, "None (plain dark)", so the summary
    // uses its own shorter words.
    line += background == QLatin1String("none") ? QStringLiteral("plain dark") : backgroundTitle(background);
    return line;
}

const QList<std::pair<QString, QString>>& BreakPreset::backgrounds()
{
    // Built on first use and kept until the process ends, so callers may hold on to the returned
    // reference.
    static const QList<std::pair<QString, QString>> table {
        {QStringLiteral("none"), QStringLiteral("None (plain dark)")},
        {QStringLiteral("surprise"), QStringLiteral("Surprise Me")},
        {QStringLiteral("starfield"), QStringLiteral("Starfield")},
        {QStringLiteral("codeRain"), QStringLiteral("Code Rain")},
        {QStringLiteral("fishTank"), QStringLiteral("Fish Tank")},
        {QStringLiteral("aurora"), QStringLiteral("Aurora")},
        {QStringLiteral("network"), QStringLiteral("Network Map")},
        {QStringLiteral("lavaLamp"), QStringLiteral("Lava Lamp")},
        {QStringLiteral("clock"), QStringLiteral("Clock")},
    };
    return table;
}

const QStringList& BreakPreset::artBackgrounds()
{
    // Derived from the table, so a row added there becomes an art key by itself: 9 rows without
    // "none" and "surprise" leave 7.
    static const QStringList keys = [] {
        QStringList art;
        for (const auto& [key, title] : backgrounds())
            if (key != QLatin1String("none") && key != QLatin1String("surprise"))
                art.append(key);
        return art;
    }();
    return keys;
}

QString BreakPreset::backgroundTitle(const QString& key)
{
    for (const auto& [known, title] : backgrounds())
        if (known == key)
            return title;
    return key;
}

const QList<BreakPreset>& BreakPreset::defaults()
{
    // Each entry is filled by position: id, name, message, custom, minutes, background. The ids
    // are made when the list is first built and are then the same for every caller; code that
    // needs new ones must replace them in a copy.
    static const QList<BreakPreset> presets {
        {QUuid::createUuid(),
         QStringLiteral("Do Not Disturb"),
         QStringLiteral("dnd"),
         {},
         0,
         QStringLiteral("none")},
        {QUuid::createUuid(),
         QStringLiteral("Change in Progress — Don’t Touch"),
         QStringLiteral("change"),
         {},
         0,
         QStringLiteral("none")},
        {QUuid::createUuid(),
         QStringLiteral("Be Right Back · 10 min"),
         QStringLiteral("brb"),
         {},
         10,
         QStringLiteral("starfield")},
        {QUuid::createUuid(),
         QStringLiteral("At Lunch · 60 min"),
         QStringLiteral("lunch"),
         {},
         60,
         QStringLiteral("aurora")},
        {QUuid::createUuid(),
         QStringLiteral("Screen Saver: Clock"),
         QStringLiteral("hidden"),
         {},
         0,
         QStringLiteral("clock")},
        {QUuid::createUuid(),
         QStringLiteral("Screen Saver: Fish Tank"),
         QStringLiteral("hidden"),
         {},
         0,
         QStringLiteral("fishTank")},
        {QUuid::createUuid(),
         QStringLiteral("Screen Saver: Network Map"),
         QStringLiteral("hidden"),
         {},
         0,
         QStringLiteral("network")},
        {QUuid::createUuid(),
         QStringLiteral("Screen Saver: Surprise Me"),
         QStringLiteral("hidden"),
         {},
         0,
         QStringLiteral("surprise")},
    };
    return presets;
}
