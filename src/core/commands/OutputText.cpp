#include "core/commands/OutputText.h"

#include <QTextBoundaryFinder>

QString lastOutputLine(QStringView output)
{
    QStringView part = output;
    const qsizetype lf = part.lastIndexOf(QLatin1Char('\n'));
    if (lf >= 0)
        part = part.sliced(lf + 1);
    const qsizetype cr = part.lastIndexOf(QLatin1Char('\r'));
    if (cr >= 0 && cr != part.size() - 1)
        part = part.sliced(cr + 1);
    QString line = part.toString();
    line.remove(QLatin1Char('\r'));
    return line;
}

// The last `limit` user-perceived characters of a text.
QString lastCharacters(const QString& text, int limit)
{
    if (text.size() <= limit)
        return text;
    // ASCII text, the usual device output, needs no segmenting: every character is one, except
    // that CR LF is one. Anything else, also just before the cut, goes to the full segmenter.
    {
        qsizetype at = text.size();
        int counted = 0;
        const char16_t* data = reinterpret_cast<const char16_t*>(text.constData());
        while (counted < limit && at > 0 && data[at - 1] < 0x80) {
            at -= (at >= 2 && data[at - 1] == u'\n' && data[at - 2] == u'\r') ? 2 : 1;
            ++counted;
        }
        if (counted == limit && (at == 0 || data[at - 1] < 0x80))
            return text.mid(at);
    }
    // Segmenting costs as much as the text is long: look at the end first, which holds the
    // answer unless its characters are unusually long.
    const qsizetype window = qsizetype(limit) * 4;
    const qsizetype from = text.size() > window ? text.size() - window : 0;
    const QString part = from > 0 ? text.mid(from) : text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, part);
    finder.toEnd();
    for (int i = 0; i < limit; ++i) {
        if (finder.toPreviousBoundary() <= 0) {
            if (from == 0)
                return text;
            QTextBoundaryFinder whole(QTextBoundaryFinder::Grapheme, text);
            whole.toEnd();
            for (int j = 0; j < limit; ++j) {
                if (whole.toPreviousBoundary() <= 0)
                    return text;
            }
            return text.mid(whole.position());
        }
    }
    return text.mid(from + finder.position());
}
