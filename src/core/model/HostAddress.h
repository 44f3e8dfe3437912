#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Host names and IP addresses as people type them into address fields. Pure functions: any thread,
// nothing changed, no failure.

inline const QString invalidIPAddressText = QStringLiteral("Invalid IP address");
inline const QString invalidHostNameText = QStringLiteral("Invalid host name");

// None when the text, trimmed of spaces and tabs, is empty or a valid host name, IPv4 or IPv6 address
// (brackets and a zone allowed); otherwise invalidIPAddressText or invalidHostNameText.
std::optional<QString> hostAddressWarning(QStringView text);

// True when the text holds a character other than a digit or a dot.
bool containsNonIPv4Character(QStringView text);

// What an address field keeps of typed text: "," becomes "."; then only letters, digits and ".-_:%[]"
// stay (host fields), or only digits, ".", "/" and space (subnet fields).
QString filterAddressInput(QStringView text, bool subnet);

// A dotted IPv4 address with zero-padded parts in plain decimal ("192.168.01.010" -> "192.168.1.10"):
// resolvers read such parts as octal. Any other text is returned unchanged.
QString plainDecimalIPv4(const QString& host);

// The host as a connection needs it: one enclosing pair of square brackets removed ("[2001:db8::1]"
// -> "2001:db8::1"); ssh, sftp and the resolver refuse the brackets.
QString connectionHost(const QString& host);

// The host as the authority of a web address: an IPv6 address goes in square brackets (its zone
// written "%25"); spaces around it and every other host stay as they are.
QString webAddressHost(const QString& host);
