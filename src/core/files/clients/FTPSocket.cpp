/*
 * Resolves a host and connects with a time limit by switching the socket to non-blocking, polling
 * for the result and restoring the original flags. On success the caller owns the descriptor and
 * must close it; the failure paths release everything opened here.
 */
#include "core/files/clients/FTPSocket.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

std::expected<int, FTPError> connectSocket(const QString& host, int port, int timeoutSeconds)
{
    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const QByteArray name = host.toUtf8();
    const QByteArray service = QByteArray::number(port);
    if (getaddrinfo(name.constData(), service.constData(), &hints, &found) != 0 || !found) {
        if (found)
            freeaddrinfo(found);
        return std::unexpected(FTPError {QStringLiteral("Couldn’t find ") + host + QLatin1Char('.'), false});
    }
    const int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        freeaddrinfo(found);
        return std::unexpected(FTPError {QStringLiteral("Couldn’t create a socket."), false});
    }
    // The flags are kept so they can be put back afterwards; a blocking connect would wait for the
    // system's own time limit instead.
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int error = 0;
    if (::connect(fd, found->ai_addr, found->ai_addrlen) != 0) {
        error = errno;
        if (error == EINPROGRESS) {
            pollfd waiter {fd, POLLOUT, 0};
            // The upper bound keeps the product within an int: 2147483 * 1000 is 2147483000.
            const int timeoutMs = int(qBound(0, timeoutSeconds, 2147483)) * 1000;
            if (::poll(&waiter, 1, timeoutMs) == 1) {
                // Writable only means the attempt has ended, whether well or badly. SO_ERROR holds
                // its outcome and replaces EINPROGRESS with 0 on success.
                socklen_t length = sizeof error;
                if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                    error = errno;
            } else {
                error = ETIMEDOUT;
            }
        }
    }
    ::fcntl(fd, F_SETFL, flags);
    freeaddrinfo(found);
    if (error != 0) {
        ::close(fd);
        return std::unexpected(FTPError {QStringLiteral("Couldn’t connect to ") + host + QLatin1Char(':')
                                             + QString::number(port) + QStringLiteral(": ")
                                             + QString::fromLocal8Bit(strerror(error)) + QLatin1Char('.'),
                                         false});
    }
    return fd;
}
