#pragma once

#include <QString>
#include <QStringView>

// Escape stripping as it is described, without holding anything: three passes over the whole
// text, each removing one form from what the one before left.
namespace escapeReference {

constexpr char16_t esc = 0x1B;

// Length of an operating-system command at `i`, or 0; `next` is where the next one may start.
inline qsizetype oscLength(QStringView s, qsizetype i, qsizetype& next)
{
    next = i + 1;
    if (s[i] != esc || i + 1 >= s.size() || s[i + 1] != u']')
        return 0;
    qsizetype j = i + 2;
    while (j < s.size() && s[j].unicode() != 0x07 && s[j] != esc)
        ++j;
    next = j;
    if (j < s.size() && s[j].unicode() == 0x07)
        return j + 1 - i;
    if (j + 1 < s.size() && s[j] == esc && s[j + 1] == u'\\')
        return j + 2 - i;
    return 0;
}

inline qsizetype csiLength(QStringView s, qsizetype i, qsizetype&)
{
    if (s[i] != esc || i + 1 >= s.size() || s[i + 1] != u'[')
        return 0;
    qsizetype j = i + 2;
    while (j < s.size() && QStringView(u"0123456789;?<>=!").contains(s[j]))
        ++j;
    while (j < s.size() && s[j].unicode() >= 0x20 && s[j].unicode() <= 0x2F)
        ++j;
    if (j < s.size() && s[j].unicode() >= 0x40 && s[j].unicode() <= 0x7E)
        return j + 1 - i;
    return 0;
}

inline qsizetype shortLength(QStringView s, qsizetype i, qsizetype&)
{
    if (s[i] != esc || i + 1 >= s.size())
        return 0;
    const QChar c = s[i + 1];
    if (QStringView(u"()*+").contains(c) && i + 2 < s.size() && s[i + 2].unicode() < 0x80
        && s[i + 2].isLetterOrNumber())
        return 3;
    return QStringView(u"=>78DEHMc").contains(c) ? 2 : 0;
}

template<typename Match>
QString removeAll(QStringView s, Match match)
{
    QString out;
    qsizetype i = 0;
    while (i < s.size()) {
        qsizetype next = i + 1;
        const qsizetype length = match(s, i, next);
        if (length > 0) {
            i += length;
        } else {
            out.append(s.sliced(i, next - i));
            i = next;
        }
    }
    return out;
}

inline QString strip(QStringView text)
{
    return removeAll(removeAll(removeAll(text, oscLength), csiLength), shortLength);
}

} // namespace escapeReference
