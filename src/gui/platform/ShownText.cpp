#include "gui/platform/ShownText.h"

#include <QTextDocument>

QString menuText(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('&'), QLatin1String("&&"));
    return out;
}

QString plainToolTip(const QString& text)
{
    // Qt guesses whether a tooltip is rich text; written as escaped markup, the guess cannot go wrong.
    return Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}
