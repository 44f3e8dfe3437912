#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

// Trimming of horizontal white space only: tabs and the Unicode space separators. Line breaks are
// kept, unlike QString::trimmed().
namespace text {

inline bool isHorizontalSpace(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

inline QString trimHorizontal(QStringView s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isHorizontalSpace(s[begin]))
        ++begin;
    while (end > begin && isHorizontalSpace(s[end - 1]))
        --end;
    return s.sliced(begin, end - begin).toString();
}

// What a list's search field looks for: the typed text in lower case, trimmed of spaces and tabs
// (not of line breaks); empty shows the whole list.
inline QString searchQuery(QStringView typed)
{
    const QString lower = typed.toString().toLower();
    qsizetype begin = 0;
    qsizetype end = lower.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(lower[begin]))
        ++begin;
    while (end > begin && blank(lower[end - 1]))
        --end;
    return lower.sliced(begin, end - begin);
}

} // namespace text
