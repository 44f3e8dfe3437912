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

// Trims only spaces and tabs (a name typed into a prompt).
inline QString trimSpacesAndTabs(QStringView s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(s[begin]))
        ++begin;
    while (end > begin && blank(s[end - 1]))
        --end;
    return s.sliced(begin, end - begin).toString();
}

// What a list's search field looks for: the typed text in lower case, trimmed of spaces and tabs
// (not of line breaks); empty shows the whole list.
inline QString searchQuery(QStringView typed)
{
    return trimSpacesAndTabs(typed.toString().toLower());
}

} // namespace text
