/*
 * Converts between address texts and IPv4 socket structures for the TFTP and FTP servers, and
 * words the messages for a listen that failed. The functions keep no state. Reading is lenient: an
 * unreadable text still gives a socket address, so a caller that must refuse host names asks
 * isIpv4Text first, as TFTPServer::bind does.
 */
#include "core/servers/Ipv4Address.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>

sockaddr_in ipv4SocketAddress(const QString& address, int port)
{
    const QByteArray text = (address.isEmpty() ? QStringLiteral("0.0.0.0") : address).toUtf8();
    sockaddr_in result {};
    result.sin_family = AF_INET;
    result.sin_port = htons(quint16(port));
    // inet_addr returns network byte order, so no htonl is needed. It reports failure as
    // INADDR_NONE, whose bits equal 255.255.255.255.
    result.sin_addr.s_addr = ::inet_addr(text.constData());
    return result;
}

bool isIpv4Text(const QString& address)
{
    in_addr parsed {};
    // inet_aton also reads short forms: "127.1" counts as 127.0.0.1.
    return address.isEmpty() || ::inet_aton(address.toUtf8().constData(), &parsed) != 0;
}

QStringList localIPv4Addresses()
{
    QStringList addresses;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return addresses;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // An interface without an address has a null ifa_addr, so that test must come before the
        // family is read.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        char host[1025] = {};
        if (::getnameinfo(entry->ifa_addr, sizeof(sockaddr_in), host, sizeof host, nullptr, 0, NI_NUMERICHOST)
            != 0)
            continue;
        addresses.append(QString::fromLatin1(host));
    }
    ::freeifaddrs(list);
    return addresses;
}

QString ipv4Text(const sockaddr_in& address)
{
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return QString::fromLatin1(text);
}

QString bindFailureText(const QString& kind, const QString& address, qint64 port, int error)
{
    const QString prefix = QStringLiteral("Couldn’t listen on %1%2:%3: ").arg(kind, address).arg(port);
    if (error == EADDRINUSE)
        return prefix + QStringLiteral("another program is already using that port.");
    // Only a privileged port gets this advice; EACCES on port 8021, for example, falls through to
    // the system's own text.
    if (error == EACCES && port > 0 && port < 1024)
        return prefix
            + QStringLiteral(
                   "on Linux, ports below 1024 need administrator rights. Choose a port above 1023, or "
                   "give the program that right with “sudo setcap cap_net_bind_service=+ep” followed by "
                   "its path.");
    return prefix + QString::fromLocal8Bit(std::strerror(error)) + QLatin1Char('.');
}

QString portRangeText(const QString& address, qint64 port)
{
    return QStringLiteral("Couldn’t listen on %1 port %2: the port must be between 0 and 65535.")
        .arg(address)
        .arg(port);
}
