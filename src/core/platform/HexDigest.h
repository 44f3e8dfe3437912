#pragma once

#include <QByteArray>
#include <QStringList>

// A digest written as upper-case hex pairs, one per byte in order ("0A", "FF"…); callers join them
// (certificate fingerprints with ":").
QStringList sha256HexPairs(const QByteArray& digest);
