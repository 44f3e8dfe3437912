/*
 * Checks and converts IPv4 addresses and masks between typed text, 32-bit values and prefix
 * lengths. The strict address test comes first, since the value conversion does no checking of its
 * own; mask parsing builds on both.
 */
#include "core/network/IPv4Text.h"

#include <QRegularExpression>

bool isIPv4(const QString& text)
{
    const QStringList pieces = text.split(QLatin1Char('.'));
    if (pieces.size() != 4)
        return false;
    for (const QString& piece : pieces) {
        bool ok = false;
        const int n = piece.toInt(&ok);
        // Writing the number back rejects "01" and "+1", which parse but do not come back as
        // typed.
        if (!ok || n < 0 || n > 255 || QString::number(n) != piece)
            return false;
    }
    return true;
}

quint32 ipv4Value(const QString& text)
{
    quint32 value = 0;
    for (const QString& piece : text.split(QLatin1Char('.')))
        value = (value << 8) | quint32(piece.toUInt() & 0xff);
    return value;
}

std::optional<int> maskPrefixLength(const QString& text)
{
    if (!isIPv4(text))
        return std::nullopt;
    const quint32 value = ipv4Value(text);
    // Handled apart because shifting a 32-bit value by 32 is undefined.
    if (value == 0)
        return 0;
    const int ones = std::popcount(value);
    if (value != ~quint32(0) << (32 - ones))
        return std::nullopt;
    return ones;
}

QString dottedMask(int prefix)
{
    // Prefix 26 shifts by 6, giving 255.255.255.192. Values above 32 count as 32.
    const quint32 bits = prefix <= 0 ? 0 : ~quint32(0) << (32 - std::min(prefix, 32));
    return QStringLiteral("%1.%2.%3.%4")
        .arg(bits >> 24)
        .arg((bits >> 16) & 0xff)
        .arg((bits >> 8) & 0xff)
        .arg(bits & 0xff);
}

std::optional<QString> normalizedMask(const QString& text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (from < to && blank(text.at(from)))
        ++from;
    while (to > from && blank(text.at(to - 1)))
        --to;
    QString rest = text.mid(from, to - from);
    rest.remove(QLatin1Char('/'));
    // One sign is allowed, as in "+24" and "-0".
    bool ok = false;
    const int prefix = rest.toInt(&ok, 10);
    const bool digits = !rest.isEmpty()
        && std::all_of(rest.begin() + ((rest.front() == u'+' || rest.front() == u'-') ? 1 : 0), rest.end(),
                       [](QChar c) { return c.isDigit() && c.unicode() < 128; });
    if (ok && digits && prefix >= 0 && prefix <= 32)
        return dottedMask(prefix);
    if (maskPrefixLength(rest))
        return rest;
    return std::nullopt;
}

QStringList dnsPieces(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[, ]"));
    return text.split(separators, Qt::SkipEmptyParts);
}
