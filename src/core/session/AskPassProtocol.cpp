/*
 * Moves single lines over a stream socket with plain system calls and finds out who is at the
 * other end. Both public readers share one loop, which blocks when there is no deadline and
 * otherwise alternates non-blocking reads with timed waits. A reply goes out through the general
 * sending loop, and its descriptor must not be used afterwards.
 */
#include "core/session/AskPassProtocol.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>

#include <poll.h>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// Waits until fd can be read or the deadline passes; false at the deadline or on an error.
bool waitReadable(int fd, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p {fd, POLLIN, 0};
        // The cap keeps the wait within int; a longer one takes further rounds, each measuring the
        // time left again. Less than one millisecond left counts as 0 and ends the wait.
        const int ready = ::poll(&p, 1, int(std::min<qint64>(left.count(), 60000)));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

std::optional<QString> readLine(int fd, std::optional<std::chrono::steady_clock::time_point> deadline)
{
    QByteArray bytes;
    for (;;) {
        char byte = 0;
        // With a deadline the read never blocks: it waits for data only when none is there.
        const ssize_t got = deadline ? ::recv(fd, &byte, 1, MSG_DONTWAIT) : ::read(fd, &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && deadline && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitReadable(fd, *deadline))
                break;
            continue;
        }
        // End of stream, or an error not handled above: the bytes gathered so far still count as
        // the line.
        if (got != 1)
            break;
        if (byte == '\n')
            break;
        // Tested before appending, so 65536 bytes followed by LF pass, while one byte more gives
        // none.
        if (bytes.size() == askPassMaxLine)
            return std::nullopt;
        bytes.append(byte);
    }
    if (bytes.isEmpty())
        return std::nullopt;
    return QString::fromUtf8(bytes);
}

} // namespace

std::optional<QString> readAskPassLine(int fd)
{
    return readLine(fd, std::nullopt);
}

std::optional<QString> readAskPassLine(int fd, std::chrono::steady_clock::time_point deadline)
{
    return readLine(fd, deadline);
}

bool writeAllToSocket(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a vanished peer into an EPIPE error here; without it SIGPIPE would by
        // default end the process.
        const ssize_t sent = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        done += sent;
    }
    return true;
}

void writeAskPassReply(int fd, const std::optional<QString>& answer)
{
    QJsonObject reply {{QStringLiteral("ok"), answer.has_value()}};
    if (answer)
        reply.insert(QStringLiteral("answer"), *answer);
    writeAllToSocket(fd, QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n');
    ::close(fd);
}

bool peerIsSameUser(int fd)
{
    ucred credentials {};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials)
        return false;
    return credentials.uid == ::geteuid();
}
