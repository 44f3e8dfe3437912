#pragma once

#include <QColor>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include <optional>

// A colour text of a custom theme ("#rrggbb", "ff8800", "rgba(r, g, b, a)") as a colour. Never
// fails: text it cannot read is black. rgba channels are clamped to 0-255 and the opacity to 0-1.
QColor parseCSSColor(const QString& text);
// "#" and six lower-case hexadecimal digits of the colour in sRGB (black when it has none).
QString cssHexString(const QColor& color);

// The user's three colours of one window part, each a CSS colour text.
struct ThemeColors
{
    QString background;
    QString text;
    QString accent;

    bool operator==(const ThemeColors&) const = default;

    QJsonObject toJson() const;
    // All three keys required, as texts.
    static std::optional<ThemeColors> fromJson(const QJsonValue& value);
};

// A custom window theme: colours per window part ("panels", "sessions", "commands", "buttonbar",
// "compose") and, optionally, the terminal scheme that applying it makes the default. A part that
// maps to none (JSON null) has no colours of its own but keeps its key, so that it is written back.
struct CustomTheme
{
    QString type = QStringLiteral("vornhelm-theme");
    int version = 1;
    QString name = QStringLiteral("My theme");
    QMap<QString, std::optional<ThemeColors>> parts;
    std::optional<QString> terminal;

    bool operator==(const CustomTheme&) const = default;

    // The part's own colours; none when its entry is absent or null.
    std::optional<ThemeColors> ownColors(const QString& part) const { return parts.value(part); }

    // "terminal" only when set.
    QJsonObject toJson() const;
    QByteArray toJsonText() const;
    // "type", "version", "name" and "parts" required; a part that is neither null nor three colour
    // texts fails the whole value.
    static std::optional<CustomTheme> fromJson(const QJsonValue& value);
    static std::optional<CustomTheme> fromJsonText(const QByteArray& text);
};
