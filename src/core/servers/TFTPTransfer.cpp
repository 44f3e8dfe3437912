/*
 * Carries the datagrams between one request thread and its client over the transfer's own UDP
 * socket. exchange() sends a packet and calls wait(), which filters incoming datagrams by sender
 * and then by the caller's predicate. The accepted datagram stays in the shared receive buffer,
 * where answer() reads it until the next receive overwrites it. The free functions at the end
 * decide which options to accept and build the reply packets.
 */
#include "core/servers/TFTPTransfer.h"

#include "core/servers/Ipv4Address.h"
#include "core/servers/TFTPServer.h"

#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// An optional sign and digits only, within 64 bits.
std::optional<qint64> decimal(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    // A leading plus is cut off before the conversion, while a minus stays, so "+512" gives 512
    // and "-5" gives -5. Digits beyond 64 bits clear ok and give nothing.
    const qint64 value = QStringView(text).mid(text.startsWith(QLatin1Char('+')) ? 1 : 0).toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

// The port counts as well as the address, because one host may run several transfers at once.
bool sameClient(const sockaddr_in& a, const sockaddr_in& b)
{
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

} // namespace

// Takes over the socket, which the destructor closes. The buffer is larger than the biggest IPv4
// UDP payload (65,507 bytes), so no datagram is cut short.
TFTPTransfer::TFTPTransfer(int sock, const sockaddr_in& client, ServerLog log)
    : m_sock(sock)
    , m_client(client)
    , m_clientText(ipv4Text(client))
    , m_log(std::move(log))
    , m_buffer(66000)
{ }

TFTPTransfer::~TFTPTransfer()
{
    if (m_sock >= 0)
        ::close(m_sock);
}

// A failure isn't returned to the caller: the first one is logged, later ones are silent, and
// exchange() simply goes on to its wait and next attempt.
void TFTPTransfer::send(const QByteArray& packet)
{
    const ssize_t sent = ::sendto(m_sock, packet.constData(), size_t(packet.size()), 0,
                                  reinterpret_cast<const sockaddr*>(&m_client), sizeof m_client);
    if (sent >= 0 || m_reportedSendError)
        return;
    // Saved at once, since the calls that build the log line may change errno.
    const int error = errno;
    m_reportedSendError = true;
    QString line = QStringLiteral("TFTP %1: couldn’t reply (%2)")
                       .arg(m_clientText, QString::fromLocal8Bit(std::strerror(error)));
    if (error == EPERM || error == EHOSTUNREACH)
        line += QStringLiteral(" — check the firewall settings of this computer");
    m_log(line);
}

// Sent once, with no wait for an answer. The code's high byte is fixed at zero, so only codes 0 to
// 255 arrive intact.
void TFTPTransfer::sendError(int code, const QString& text)
{
    QByteArray packet;
    packet.append('\0').append('\5').append('\0').append(char(code & 0xff));
    packet.append(text.toUtf8()).append('\0');
    send(packet);
    m_log(QStringLiteral("TFTP %1: %2").arg(m_clientText, text));
}

TFTPTransfer::Outcome TFTPTransfer::wait(std::chrono::milliseconds limit,
                                         const std::function<bool(const char*, int)>& accepts)
{
    using Clock = std::chrono::steady_clock;
    // Fixed once for the whole wait, so a stream of ignored datagrams can't prolong it.
    const auto deadline = Clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return Outcome::noAnswer;
        pollfd fd {m_sock, POLLIN, 0};
        const int ready = ::poll(&fd, 1, int(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return Outcome::noAnswer;
        sockaddr_in from {};
        socklen_t fromSize = sizeof from;
        // poll() may report a datagram that the kernel then discards, for instance for a bad
        // checksum. Without MSG_DONTWAIT the read could then block past the deadline; this way the
        // loop polls again with the time left.
        const ssize_t size = ::recvfrom(m_sock, m_buffer.data(), m_buffer.size(), MSG_DONTWAIT,
                                        reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (size < 0)
            continue;
        // Datagrams of other transfers or other hosts are dropped without an answer.
        if (!sameClient(from, m_client))
            continue;
        // Set before the checks below, so the size is also valid after clientError.
        m_answerSize = int(size);
        if (size >= 2 && m_buffer[1] == 5)
            return Outcome::clientError;
        if (accepts(m_buffer.data(), int(size)))
            return Outcome::answered;
    }
}

TFTPTransfer::Outcome TFTPTransfer::exchange(const QByteArray& packet,
                                             const std::function<bool(const char*, int)>& accepts)
{
    // With the default timeout of 3 seconds, a silent client is given up after 6 × 3 = 18 seconds.
    // A client error ends the exchange at once, without resending.
    for (int attempt = 0; attempt < 6; ++attempt) {
        send(packet);
        const Outcome outcome = wait(std::chrono::seconds(m_timeout), accepts);
        if (outcome != Outcome::noAnswer)
            return outcome;
    }
    return Outcome::noAnswer;
}

QList<QPair<QString, QString>> negotiateOptions(const QMap<QString, QString>& options, quint64 size,
                                                bool isWrite)
{
    QList<QPair<QString, QString>> accepted;
    if (const auto it = options.find(QStringLiteral("blksize")); it != options.end()) {
        // A size below 8 or one that isn't a number leaves the option out of the answer; a larger
        // one is lowered, so "65464" is answered with "1468".
        if (const auto value = decimal(*it); value && *value >= 8)
            accepted.append({QStringLiteral("blksize"), QString::number(std::min<qint64>(*value, 1468))});
    }
    if (const auto it = options.find(QStringLiteral("timeout")); it != options.end()) {
        // A client may not hold a transfer slot for minutes per lost packet: longer waits are
        // not accepted, and the client keeps the default.
        if (const auto value = decimal(*it); value && *value >= 1 && *value <= TFTPServer::maxTimeoutOption)
            accepted.append({QStringLiteral("timeout"), QString::number(*value)});
    }
    if (const auto it = options.find(QStringLiteral("tsize")); it != options.end()) {
        // For a write the client's own figure is echoed, or 0 if it can't be read; for a read the
        // answer is the size passed in.
        const QString value = isWrite ? QString::number(decimal(*it).value_or(0)) : QString::number(size);
        accepted.append({QStringLiteral("tsize"), value});
    }
    return accepted;
}

QByteArray oackPacket(const QList<QPair<QString, QString>>& accepted)
{
    // The length must be given: read as a C string, the literal would end at its leading zero byte
    // and the packet would start empty.
    QByteArray packet("\0\6", 2);
    for (const auto& [name, value] : accepted)
        packet.append(name.toUtf8()).append('\0').append(value.toUtf8()).append('\0');
    return packet;
}

// Only the low 16 bits are sent, so the number wraps: block 300 goes out as bytes 1 and 44, and
// block 65536 as 0, 0.
QByteArray ackPacket(quint64 block)
{
    QByteArray packet("\0\4", 2);
    packet.append(char((block >> 8) & 0xff)).append(char(block & 0xff));
    return packet;
}
