#include "gui/platform/ShownText.h"

QString menuText(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('&'), QLatin1String("&&"));
    return out;
}

QString plainToolTip(const QString& text)
{
    // Qt guesses whether a tooltip is rich text; written as escaped markup, the guess cannot go wrong.
    // Unwrapped, as plain tooltips are: a hyphen in a line is no place to break it.
    QString lines = text.toHtmlEscaped();
    lines.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return QStringLiteral("<p style=\"white-space:pre\">") + lines + QStringLiteral("</p>");
}
