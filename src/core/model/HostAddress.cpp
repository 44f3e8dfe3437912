/*
 * Judges, filters and rewrites typed host text by its shape. The check trims the text, then picks
 * one of three routes: a colon or leading bracket means IPv6, a character other than a digit or
 * dot means a host name, and the rest must be dotted IPv4. The IPv4 parser is shared with the
 * rewrite to plain decimal, so both accept the same addresses. No function here looks a name up or
 * keeps state between calls.
 */
#include "core/model/HostAddress.h"

#include "core/model/TextTrim.h"

#include <QList>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>

#include <arpa/inet.h>

namespace {

bool isAsciiLetterOrDigit(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isHostCharacter(QChar c)
{
    return isAsciiLetterOrDigit(c) || QStringView(u".-_:%[]").contains(c);
}

bool isSubnetCharacter(QChar c)
{
    return isAsciiDigit(c) || c == u'.' || c == u'/' || c == u' ';
}

bool allDigits(QStringView text)
{
    // all_of is true for an empty range, so emptiness is refused separately.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isAsciiDigit);
}

// Characters as the user sees them: one accented letter counts once.
qsizetype visibleLength(QStringView text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype count = 0;
    // The start of the text is not counted and the end is, so the count equals the number of
    // graphemes; empty text gives 0.
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

std::optional<QString> ipv6Warning(QStringView t)
{
    while (!t.isEmpty() && (t.front() == u'[' || t.front() == u']'))
        t = t.sliced(1);
    while (!t.isEmpty() && (t.back() == u'[' || t.back() == u']'))
        t.chop(1);
    // inet_pton takes no zone, so "fe80::1%eth0" is tested as "fe80::1"; the zone's own text is
    // not checked.
    if (const qsizetype zone = t.indexOf(u'%'); zone >= 0)
        t = t.first(zone);
    in6_addr address {};
    if (inet_pton(AF_INET6, t.toUtf8().constData(), &address) == 1)
        return std::nullopt;
    return invalidIPAddressText;
}

std::optional<QString> hostNameWarning(QStringView h)
{
    // One final dot marks a fully qualified name; left in place, it would make split yield an
    // empty last label, which is refused below.
    if (h.endsWith(u'.'))
        h.chop(1);
    if (visibleLength(h) >= 254)
        return invalidHostNameText;
    if (h.contains(u'[') || h.contains(u']') || h.contains(u'%'))
        return invalidHostNameText;
    const QList<QStringView> labels = h.split(u'.');
    int numeric = 0;
    for (QStringView label : labels) {
        if (label.isEmpty() || visibleLength(label) >= 64 || label.startsWith(u'-') || label.endsWith(u'-'))
            return invalidHostNameText;
        if (allDigits(label))
            ++numeric;
    }
    // Three numbers and a word: a mistyped IPv4 address rather than a name.
    if (labels.size() == 4 && numeric == 3)
        return invalidIPAddressText;
    return std::nullopt;
}

// The four numbers of a dotted IPv4 address (leading zeros allowed), or none.
std::optional<std::array<int, 4>> ipv4Parts(QStringView t)
{
    const QList<QStringView> parts = t.split(u'.');
    if (parts.size() != 4)
        return std::nullopt;
    std::array<int, 4> numbers {};
    for (int i = 0; i < 4; ++i) {
        const QStringView part = parts[i];
        if (part.size() < 1 || part.size() > 3 || !allDigits(part))
            return std::nullopt;
        // toInt reads base 10, so "010" gives 10, not 8. At most three digits get here, so the
        // value cannot overflow.
        numbers[i] = part.toInt();
        if (numbers[i] > 255)
            return std::nullopt;
    }
    return numbers;
}

} // namespace

bool containsNonIPv4Character(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return !isAsciiDigit(c) && c != u'.'; });
}

std::optional<QString> hostAddressWarning(QStringView text)
{
    const QString trimmed = text::trimHorizontal(text);
    const QStringView t = trimmed;
    if (t.isEmpty())
        return std::nullopt;
    // Must come before the next test: a colon is also a non-IPv4 character and would send "::1" to
    // the host name rules.
    if (t.contains(u':') || t.startsWith(u'['))
        return ipv6Warning(t);
    if (containsNonIPv4Character(t))
        return hostNameWarning(t);
    if (ipv4Parts(t))
        return std::nullopt;
    // Digits and dots alone never count as a host name, so "1.2.3" and "12345" end here.
    return invalidIPAddressText;
}

QString filterAddressInput(QStringView text, bool subnet)
{
    QString kept;
    kept.reserve(text.size());
    for (QChar c : text) {
        // Replaced before the filter, since neither character set holds a comma and it would be
        // dropped.
        if (c == u',')
            c = u'.';
        if (subnet ? isSubnetCharacter(c) : isHostCharacter(c))
            kept.append(c);
    }
    return kept;
}

QString plainDecimalIPv4(const QString& host)
{
    if (containsNonIPv4Character(host))
        return host;
    const auto numbers = ipv4Parts(host);
    if (!numbers)
        return host;
    return QStringLiteral("%1.%2.%3.%4")
        .arg((*numbers)[0])
        .arg((*numbers)[1])
        .arg((*numbers)[2])
        .arg((*numbers)[3]);
}

QString connectionHost(const QString& host)
{
    if (host.size() >= 2 && host.startsWith(u'[') && host.endsWith(u']'))
        return host.sliced(1, host.size() - 2);
    return host;
}

QString webAddressHost(const QString& host)
{
    const QString trimmed = text::trimHorizontal(host);
    if (!trimmed.contains(u':') || trimmed.startsWith(u'['))
        return host;
    QString bracketed = trimmed;
    // Done before the brackets go on: "fe80::1%eth0" becomes "[fe80::1%25eth0]".
    bracketed.replace(QStringLiteral("%"), QStringLiteral("%25"));
    bracketed = u'[' + bracketed + u']';
    QString result = host;
    // Only the trimmed part is replaced, which keeps the surrounding blanks. It holds at least a
    // colon here, so indexOf finds it.
    result.replace(host.indexOf(trimmed), trimmed.size(), bracketed);
    return result;
}
