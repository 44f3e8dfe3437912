#include "core/session/AskPassProtocol.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>

#include <sys/socket.h>
#include <unistd.h>

std::optional<QString> readAskPassLine(int fd)
{
    QByteArray bytes;
    for (;;) {
        char byte = 0;
        const ssize_t got = ::read(fd, &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got != 1)
            break;
        if (byte == '\n')
            break;
        if (bytes.size() == askPassMaxLine)
            return std::nullopt;
        bytes.append(byte);
    }
    if (bytes.isEmpty())
        return std::nullopt;
    return QString::fromUtf8(bytes);
}

bool writeAllToSocket(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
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
