#include "core/session/AnsiEscapes.h"

namespace {

constexpr char16_t kEsc = 0x1B;
constexpr char16_t kBel = 0x07;

// Length of an operating-system command starting at `i`, or 0; `next` is where the next one may start.
qsizetype oscLength(QStringView s, qsizetype i, qsizetype& next)
{
    next = i + 1;
    if (s[i] != kEsc || i + 1 >= s.size() || s[i + 1] != u']')
        return 0;
    qsizetype j = i + 2;
    while (j < s.size() && s[j] != kBel && s[j] != kEsc)
        ++j;
    // No ESC lies between here and j, so no other match can start before it.
    next = j;
    if (j < s.size() && s[j] == kBel)
        return j + 1 - i;
    if (j + 1 < s.size() && s[j] == kEsc && s[j + 1] == u'\\')
        return j + 2 - i;
    return 0;
}

bool isParameter(char16_t c)
{
    return (c >= u'0' && c <= u'9') || c == u';' || c == u'?' || c == u'<' || c == u'>' || c == u'='
        || c == u'!';
}

// Length of a control sequence starting at `i`, or 0.
qsizetype csiLength(QStringView s, qsizetype i)
{
    if (s[i] != kEsc || i + 1 >= s.size() || s[i + 1] != u'[')
        return 0;
    qsizetype j = i + 2;
    while (j < s.size() && isParameter(s[j].unicode()))
        ++j;
    while (j < s.size() && s[j].unicode() >= 0x20 && s[j].unicode() <= 0x2F)
        ++j;
    if (j < s.size() && s[j].unicode() >= 0x40 && s[j].unicode() <= 0x7E)
        return j + 1 - i;
    return 0;
}

// Length of a designation or single-character escape starting at `i`, or 0.
qsizetype shortLength(QStringView s, qsizetype i)
{
    if (s[i] != kEsc || i + 1 >= s.size())
        return 0;
    const char16_t c = s[i + 1].unicode();
    if ((c == u'(' || c == u')' || c == u'*' || c == u'+') && i + 2 < s.size()) {
        const char16_t d = s[i + 2].unicode();
        if ((d >= u'0' && d <= u'9') || (d >= u'A' && d <= u'Z') || (d >= u'a' && d <= u'z'))
            return 3;
    }
    switch (c) {
    case u'=':
    case u'>':
    case u'7':
    case u'8':
    case u'D':
    case u'E':
    case u'H':
    case u'M':
    case u'c':
        return 2;
    default:
        return 0;
    }
}

template<typename Match>
QString removeAll(QStringView s, Match match)
{
    const qsizetype first = s.indexOf(QChar(kEsc));
    if (first < 0)
        return s.toString();
    QString out;
    out.reserve(s.size());
    out.append(s.first(first));
    qsizetype i = first;
    while (i < s.size()) {
        if (s[i] != kEsc) {
            const qsizetype esc = s.indexOf(QChar(kEsc), i);
            const qsizetype end = esc < 0 ? s.size() : esc;
            out.append(s.sliced(i, end - i));
            i = end;
            continue;
        }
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

} // namespace

QString stripANSIEscapes(QStringView text)
{
    const QString withoutOsc = removeAll(text, oscLength);
    const QString withoutCsi
        = removeAll(withoutOsc, [](QStringView s, qsizetype i, qsizetype&) { return csiLength(s, i); });
    return removeAll(withoutCsi, [](QStringView s, qsizetype i, qsizetype&) { return shortLength(s, i); });
}
