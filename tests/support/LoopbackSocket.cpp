/*
 * Wraps plain POSIX sockets for tests that play a server on 127.0.0.1. A test takes a listener and
 * its port from listen(), hands the port to the peer and then calls accept(); descriptors belong
 * to the caller, who gives them back through close().
 */
#include "LoopbackSocket.h"

#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace LoopbackSocket {

int listen(int* port)
{
    // SOCK_CLOEXEC keeps child processes from inheriting the socket and holding the port open.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The address has port 0, so the kernel picks one and getsockname() reads it back.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    if (port)
        *port = ntohs(address.sin_port);
    return fd;
}

int accept(int listener, int timeoutMs)
{
    pollfd waiter {listener, POLLIN, 0};
    // A timeout (0) and an error (-1) both end here.
    if (::poll(&waiter, 1, timeoutMs) != 1)
        return -1;
    return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

int freePort()
{
    int port = 0;
    const int fd = listen(&port);
    if (fd >= 0)
        ::close(fd);
    // Still 0 when no listener could be made.
    return port;
}

bool waitUntilListening(int port, int timeoutMs)
{
    return QTest::qWaitFor(
        [port] {
            // Each try needs a new socket, and a successful one is a real connection that the
            // listener sees come and go.
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(uint16_t(port));
            const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            ::close(fd);
            return ok;
        },
        timeoutMs);
}

void close(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

} // namespace LoopbackSocket
