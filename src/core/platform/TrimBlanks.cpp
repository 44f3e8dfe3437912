/*
 * Narrows a range from both ends and copies what is left: "\t a b " gives sliced(2, 3), "a b".
 */
#include "core/platform/TrimBlanks.h"

QString trimBlanks(const QString& text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (from < to && blank(text[from]))
        ++from;
    while (to > from && blank(text[to - 1]))
        --to;
    return text.sliced(from, to - from);
}
