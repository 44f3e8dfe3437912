#pragma once

// IPv4 addresses of the built-in servers.

#include <QString>
#include <QStringList>

#include <netinet/in.h>

// An IPv4 address text and a port as a socket address; the empty text means every interface.
// Host names are not resolved: they give 255.255.255.255, which the later bind refuses. The
// caller passes a port within 0...65535.
sockaddr_in ipv4SocketAddress(const QString& address, int port);

// True for the empty text and for what inet_aton reads as an IPv4 address.
bool isIpv4Text(const QString& address);

// The numeric IPv4 addresses of this computer's interfaces, loopback left out.
QStringList localIPv4Addresses();

// Dotted-decimal text of an address, without the port.
QString ipv4Text(const sockaddr_in& address);

// The text of a refused bind; explains the privileged-port rule of Linux when that is the cause.
// kind is "UDP " or "" (TCP listeners).
QString bindFailureText(const QString& kind, const QString& address, qint64 port, int error);
// The text for a port outside 0...65535.
QString portRangeText(const QString& address, qint64 port);
