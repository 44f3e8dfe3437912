/*
 * Converts custom themes between their JSON form and the structs, and colour texts to and from
 * QColor. Colour reading is lenient and ends in black, while theme reading is strict and gives
 * none when a required member is unusable. The text functions wrap the object functions, which in
 * turn hand each part to ThemeColors. Colour texts inside a theme are carried as they stand and
 * are not checked while decoding.
 */
#include "core/themes/CustomTheme.h"

#include "core/model/JsonRead.h"

#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace {

// Whole text as an unsigned 32-bit hexadecimal number with an optional "+"; 0 otherwise.
quint32 hexNumber(QStringView text)
{
    if (text.startsWith(QLatin1Char('+')))
        text = text.mid(1);
    // Eight digits fill the 32 bits exactly, so a longer text is refused before the shifts below
    // could push digits out.
    if (text.isEmpty() || text.size() > 8)
        return 0;
    quint32 value = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const int digit = (u >= '0' && u <= '9') ? u - '0'
            : (u >= 'a' && u <= 'f')             ? u - 'a' + 10
            : (u >= 'A' && u <= 'F')             ? u - 'A' + 10
                                                 : -1;
        if (digit < 0)
            return 0;
        // Each digit moves the earlier ones up by four bits: "ff" goes from 15 to 15 * 16 + 15 =
        // 255.
        value = value << 4 | quint32(digit);
    }
    return value;
}

// A tab does not count, so it stays in a trimmed text, and hexNumber then rejects that text as a
// whole.
bool isSpaceOrBreak(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

QString trimSpacesAndBreaks(QStringView text)
{
    qsizetype start = 0, end = text.size();
    while (start < end && isSpaceOrBreak(text[start]))
        ++start;
    while (end > start && isSpaceOrBreak(text[end - 1]))
        --end;
    return text.mid(start, end - start).toString();
}

} // namespace

QColor parseCSSColor(const QString& text)
{
    if (text.startsWith(QLatin1String("rgba("))) {
        // Drops the five characters of "rgba(" and the last character, whatever it is:
        // "rgba(1,2,3,1)" has 13, so 7 are kept, "1,2,3,1". The lower bound covers a bare "rgba(",
        // where the length would be -1.
        const QString inner = text.mid(5, std::max<qsizetype>(0, text.size() - 6));
        QList<double> numbers;
        for (const QString& piece : inner.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool ok = false;
            const double value = trimSpacesAndBreaks(piece).toDouble(&ok);
            numbers.append(ok && std::isfinite(value) ? value : 0.0);
        }
        // Any other count falls through to the hexadecimal reading, which fails on the "r" and so
        // gives black.
        if (numbers.size() == 4) {
            auto channel = [](double v) { return float(std::clamp(v, 0.0, 255.0) / 255.0); };
            return QColor::fromRgbF(channel(numbers[0]), channel(numbers[1]), channel(numbers[2]),
                                    float(std::clamp(numbers[3], 0.0, 1.0)));
        }
    }
    QString hex = trimSpacesAndBreaks(text);
    if (hex.startsWith(QLatin1Char('#')))
        hex.remove(0, 1);
    const quint32 value = hexNumber(hex);
    // Only the low 24 bits are used, and the colour is opaque: "ff8800" gives 255, 136 and 0.
    return QColor::fromRgb(int(value >> 16 & 0xff), int(value >> 8 & 0xff), int(value & 0xff));
}

QString cssHexString(const QColor& color)
{
    const QColor rgb = color.isValid() ? color.toRgb() : QColor(Qt::black);
    float r = 0, g = 0, b = 0;
    rgb.getRgbF(&r, &g, &b);
    // Rounds to the nearest step, so 0.5 becomes 127.5 and then 128, written "80". The bounds are
    // long because std::clamp wants one type and lround returns long.
    auto channel = [](float v) { return int(std::clamp(std::lround(double(v) * 255.0), 0L, 255L)); };
    // The padding keeps two digits per channel, 10 being "0a". Opacity is not written, so a
    // translucent rgba text does not survive a trip through QColor.
    return QStringLiteral("#%1%2%3")
        .arg(channel(r), 2, 16, QLatin1Char('0'))
        .arg(channel(g), 2, 16, QLatin1Char('0'))
        .arg(channel(b), 2, 16, QLatin1Char('0'));
}

QJsonObject ThemeColors::toJson() const
{
    return {{QStringLiteral("background"), background},
            {QStringLiteral("text"), text},
            {QStringLiteral("accent"), accent}};
}

std::optional<ThemeColors> ThemeColors::fromJson(const QJsonValue& value)
{
    // A value that is not an object turns into an empty one here, so the lookups are harmless and
    // the check after them rejects it.
    const QJsonObject o = value.toObject();
    const auto background = json::text(o.value(QStringLiteral("background")));
    const auto text = json::text(o.value(QStringLiteral("text")));
    const auto accent = json::text(o.value(QStringLiteral("accent")));
    if (!value.isObject() || !background || !text || !accent)
        return std::nullopt;
    return ThemeColors {*background, *text, *accent};
}

QJsonObject CustomTheme::toJson() const
{
    QJsonObject partsObject;
    // An empty part is written as null instead of being skipped; fromJson then restores its key,
    // and the theme read back still compares equal.
    for (auto it = parts.begin(); it != parts.end(); ++it)
        partsObject.insert(it.key(),
                           it.value() ? QJsonValue(it.value()->toJson()) : QJsonValue(QJsonValue::Null));
    QJsonObject o {{QStringLiteral("type"), type},
                   {QStringLiteral("version"), version},
                   {QStringLiteral("name"), name},
                   {QStringLiteral("parts"), partsObject}};
    if (terminal)
        o.insert(QStringLiteral("terminal"), *terminal);
    return o;
}

QByteArray CustomTheme::toJsonText() const
{
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

std::optional<CustomTheme> CustomTheme::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto type = json::text(o.value(QStringLiteral("type")));
    const auto version = json::integer(o.value(QStringLiteral("version")));
    const auto name = json::text(o.value(QStringLiteral("name")));
    const QJsonValue partsValue = o.value(QStringLiteral("parts"));
    if (!type || !version || !name || !partsValue.isObject())
        return std::nullopt;
    CustomTheme theme;
    // Type and version are taken over as read, not compared with the defaults, so writing the
    // theme again preserves them.
    theme.type = *type;
    theme.version = *version;
    theme.name = *name;
    const QJsonObject partsObject = partsValue.toObject();
    for (auto it = partsObject.begin(); it != partsObject.end(); ++it) {
        // Null must be caught before ThemeColors::fromJson, which would reject it and with it the
        // whole theme.
        if (it.value().isNull()) {
            theme.parts.insert(it.key(), std::nullopt);
            continue;
        }
        const auto colors = ThemeColors::fromJson(it.value());
        if (!colors)
            return std::nullopt;
        theme.parts.insert(it.key(), *colors);
    }
    // Assigned without a check because the member is optional: none here does not fail the theme.
    theme.terminal = json::text(o.value(QStringLiteral("terminal")));
    return theme;
}

std::optional<CustomTheme> CustomTheme::fromJsonText(const QByteArray& text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    // A top-level array also parses without an error, so the kind of document needs its own check.
    if (!doc.isObject())
        return std::nullopt;
    return fromJson(doc.object());
}
