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

} // namespace text
