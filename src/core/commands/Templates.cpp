#include "core/commands/Templates.h"

#include <QRegularExpression>

QStringList templateBlankNames(QStringView text)
{
    // A name starts with an ASCII letter, then up to 30 word characters (Unicode letters, marks,
    // decimal digits, connector punctuation), spaces or hyphens.
    static const QRegularExpression blank(
        QStringLiteral("\\{([A-Za-z][\\p{L}\\p{M}\\p{Nd}\\p{Pc} -]{0,30})\\}"));
    if (!blank.isValid())
        return {};
    QStringList names;
    for (const QRegularExpressionMatch& match : blank.globalMatch(text.toString())) {
        const QString name = match.captured(1);
        if (name == QLatin1String("username") || name == QLatin1String("host")
            || name == QLatin1String("password"))
            continue;
        if (!names.contains(name))
            names.append(name);
    }
    return names;
}
