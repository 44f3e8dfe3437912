/*
 * Formats bytes as hex pairs; the uchar cast keeps 0x80 and above non-negative.
 */
#include "core/platform/HexDigest.h"

QStringList sha256HexPairs(const QByteArray& digest)
{
    QStringList pairs;
    pairs.reserve(digest.size());
    for (char byte : digest)
        pairs << QStringLiteral("%1").arg(uchar(byte), 2, 16, QLatin1Char('0')).toUpper();
    return pairs;
}
