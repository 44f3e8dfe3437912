/*
 * Listens on a Unix socket in a temporary folder and plays the server side of one SFTP connection.
 * launch() gives the command that connects to it, and serve() runs on its own thread, cuts the
 * incoming bytes into packets and sends back what the answer function returns. That function
 * therefore runs on the peer's thread, so state it shares with a test needs its own protection.
 */
#include "FakeSftpPeer.h"

#include "core/files/clients/SFTPPacket.h"

#include <QtEndian>

#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace sftp;

FakeSftpPeer::FakeSftpPeer(Answer answer)
    : m_answer(std::move(answer))
    , m_path(m_folder.path() + QStringLiteral("/peer.sock"))
{
    m_listen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = m_path.toUtf8();
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    ::bind(m_listen, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::listen(m_listen, 1);
    // Started last, since serve() uses the listening socket at once.
    m_thread = std::thread([this] { serve(); });
}

// The shutdown wakes a serve() still waiting in accept(). Once a client is connected, serve() ends
// only when that client closes its side, so close the connection first or the join blocks.
FakeSftpPeer::~FakeSftpPeer()
{
    ::shutdown(m_listen, SHUT_RDWR);
    ::close(m_listen);
    m_thread.join();
}

SFTPConnection::Launch FakeSftpPeer::launch() const
{
    SFTPConnection::Launch launch;
    launch.program = QStringLiteral("/usr/bin/socat");
    launch.arguments = {QStringLiteral("STDIO"), QStringLiteral("UNIX-CONNECT:") + m_path};
    return launch;
}

QByteArray FakeSftpPeer::status(quint32 id, quint32 code, const QString& message)
{
    QByteArray payload;
    appendUInt32(payload, id);
    appendUInt32(payload, code);
    appendString(payload, message);
    appendString(payload, QByteArray());
    return frame(fxpStatus, payload);
}

QByteArray FakeSftpPeer::handle(quint32 id, const QByteArray& handle)
{
    QByteArray payload;
    appendUInt32(payload, id);
    appendString(payload, handle);
    return frame(fxpHandle, payload);
}

QByteArray FakeSftpPeer::data(quint32 id, const QByteArray& bytes)
{
    QByteArray payload;
    appendUInt32(payload, id);
    appendString(payload, bytes);
    return frame(fxpData, payload);
}

void FakeSftpPeer::serve()
{
    const int fd = ::accept(m_listen, nullptr, nullptr);
    if (fd < 0)
        return;
    const auto sendAll = [fd](const QByteArray& bytes) {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t sent
                = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            // A client that has gone away ends the sending quietly; MSG_NOSIGNAL prevents a
            // SIGPIPE from killing the test process.
            if (sent <= 0)
                return;
            done += sent;
        }
    };
    QByteArray buffer;
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got <= 0)
            break;
        buffer.append(chunk, got);
        // One read may hold part of a packet or several. The length counts the type byte but not
        // itself: length 9 means 8 bytes of payload and 13 bytes removed from the buffer.
        while (buffer.size() >= 5) {
            const quint32 length = qFromBigEndian<quint32>(buffer.constData());
            if (quint64(buffer.size()) < quint64(length) + 4)
                break;
            const quint8 type = quint8(buffer.at(4));
            const QByteArray payload = buffer.mid(5, qsizetype(length) - 1);
            buffer.remove(0, qsizetype(length) + 4);
            if (type == fxpInit) {
                QByteArray version;
                appendUInt32(version, 3);
                sendAll(frame(fxpVersion, version));
                continue;
            }
            Request request {type, qFromBigEndian<quint32>(payload.constData()), payload.mid(4)};
            for (const QByteArray& reply : m_answer(request))
                sendAll(reply);
        }
    }
    ::close(fd);
}
