#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// IPv4 addresses and masks as the user types them.

// Exactly four decimal pieces of 0 to 255, each written as the number itself: no sign, blank,
// leading zero or other character; nothing is trimmed.
bool isIPv4(const QString& text);
// The prefix length of a dotted mask whose one bits are contiguous from the top; none otherwise.
std::optional<int> maskPrefixLength(const QString& text);
// The dotted mask for a mask typed dotted or as a prefix ("/24", "24", "+24"); none when it is
// neither a prefix from 0 to 32 nor a contiguous dotted mask.
std::optional<QString> normalizedMask(const QString& text);
// The dotted mask of a prefix length from 0 to 32.
QString dottedMask(int prefix);
// The 32-bit value of a dotted address (first number highest); the text must pass isIPv4.
quint32 ipv4Value(const QString& text);
// Name servers typed as one text: the pieces between commas and spaces, empty ones dropped (tabs and
// line breaks stay inside a piece).
QStringList dnsPieces(const QString& text);
