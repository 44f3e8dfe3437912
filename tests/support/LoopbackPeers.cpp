/*
 * Finds loopback ports, reads a UDP socket's backlog from the kernel's table, and sets up a port
 * where connecting hangs. The hanging port comes from a listener whose accept queue the object
 * fills with its own connections; those sockets and the listener must stay open as long as the
 * effect is wanted, so the destructor closes them.
 */
#include "LoopbackPeers.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace LoopbackPeers {

quint16 freePort()
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        QTcpServer tcp;
        if (!tcp.listen(QHostAddress::LocalHost, 0))
            continue;
        QUdpSocket udp;
        // The TCP listener still holds the number here, so success means both protocols had it
        // free together. Both sockets close on return, and the port is open to others again.
        if (udp.bind(QHostAddress::LocalHost, tcp.serverPort()))
            return tcp.serverPort();
    }
    return 0;
}

qint64 udpUnread(quint16 port)
{
    QFile table(QStringLiteral("/proc/net/udp"));
    if (!table.open(QIODevice::ReadOnly))
        return -1;
    // "sl local_address rem_address st tx_queue:rx_queue ...", addresses and queues in hex.
    const QByteArray local = "0100007F:" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    // The first line holds the column headings.
    table.readLine();
    for (QByteArray line = table.readLine(); !line.isEmpty(); line = table.readLine()) {
        // simplified() folds the padding into single spaces, so the column numbers hold.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 4 && fields.at(1) == local) {
            bool ok = false;
            // The part after the colon is the receive queue: "00000000:00000300" gives 768.
            const qint64 unread = fields.at(4).split(':').value(1).toLongLong(&ok, 16);
            return ok ? unread : -1;
        }
    }
    return -1;
}

namespace {

sockaddr_in loopback(quint16 port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

} // namespace

BlackHole::BlackHole(quint16 port)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address = loopback(port);
    // On failure m_listener goes back to -1, which is what isValid() tests, and no filler is
    // opened.
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(m_listener, 0) != 0) {
        if (m_listener >= 0)
            ::close(m_listener);
        m_listener = -1;
        return;
    }
    // With port 0 the kernel picks the number at bind, so it has to be asked for.
    socklen_t length = sizeof address;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);

    // Fill the accept queue (never accepted); later SYNs are dropped. With a backlog of 0 one
    // queued connection fills it, and the listener reads as ready once one is queued.
    for (int& filler : m_fillers) {
        // Non-blocking, so that connect() returns at once; a blocking one would hang here as soon
        // as the queue is full.
        filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in target = loopback(m_port);
        ::connect(filler, reinterpret_cast<sockaddr*>(&target), sizeof target);
    }
    // Connecting goes on in the background, so this waits up to five seconds for the first
    // connection to be queued.
    pollfd queued {m_listener, POLLIN, 0};
    ::poll(&queued, 1, 5000);
}

BlackHole::~BlackHole()
{
    for (int filler : m_fillers) {
        if (filler >= 0)
            ::close(filler);
    }
    if (m_listener >= 0)
        ::close(m_listener);
}

} // namespace LoopbackPeers
