/*
 * Accepts clients on one IPv4 listener and hands each admitted one to a session on a detached
 * thread. start() binds, listens and launches the accept loop; the loop enters sessions in a table
 * under the lock, and runSession() takes them out once they have returned. stop() sets the flag,
 * wakes and joins the loop, then aborts the sessions it copied from the table. A thread-local flag
 * lets a session's thread switch TLS tickets off for its data connections.
 */
#include "core/servers/FTPServer.h"

#include "core/files/clients/TLSIdentity.h"
#include "core/servers/FTPSession.h"
#include "core/servers/Ipv4Address.h"

#include <openssl/ssl.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Per thread, because sessions share one SSL_CTX and its callback while their handshakes run on
// different threads.
thread_local bool dataHandshake = false;

void handshakeInfo(const SSL* ssl, int where, int)
{
    // The start of the handshake comes before tickets are sent, so a count of zero set here still
    // applies to this handshake.
    if ((where & SSL_CB_HANDSHAKE_START) && dataHandshake)
        SSL_set_num_tickets(const_cast<SSL*>(ssl), 0);
}

} // namespace

FTPServer::DataHandshake::DataHandshake()
{
    // A plain flag, not a count: if two of these overlapped on one thread, the first to end would
    // turn tickets on again for the other.
    dataHandshake = true;
}

FTPServer::DataHandshake::~DataHandshake()
{
    dataHandshake = false;
}

std::shared_ptr<FTPServer> FTPServer::create(const FTPSettings::Listener& listener,
                                             const FTPSettings& settings,
                                             std::shared_ptr<const TLSIdentity> identity, ServerLog log,
                                             TransferProgress progress)
{
    // SSL objects inherit the callback when they are made from the context, so it is set before a
    // session of this server can exist.
    if (identity)
        SSL_CTX_set_info_callback(identity->context(), &handshakeInfo);
    // std::make_shared cannot reach the private constructor. A shared owner is required, since the
    // accept loop calls shared_from_this().
    return std::shared_ptr<FTPServer>(
        new FTPServer(listener, settings, std::move(identity), std::move(log), std::move(progress)));
}

FTPServer::FTPServer(const FTPSettings::Listener& listener, const FTPSettings& settings,
                     std::shared_ptr<const TLSIdentity> identity, ServerLog log, TransferProgress progress)
    : m_listener(listener)
    , m_settings(settings)
    , m_identity(std::move(identity))
    , m_log(escapingLog(std::move(log)))
    , m_progress(std::move(progress))
{ }

FTPServer::~FTPServer()
{
    stop();
}

std::expected<void, BindError> FTPServer::start()
{
    const QString& address = m_listener.address;
    const qint64 port = m_listener.port;
    // Checked while still 64 bits wide, before the port is narrowed. Port 0 passes and lets the
    // system choose.
    if (port < 0 || port > 65535)
        return std::unexpected(BindError {portRangeText(address, port)});
    if (!isIpv4Text(address))
        return std::unexpected(BindError {bindFailureText(QString(), address, port, EADDRNOTAVAIL)
                                              .replace(QStringLiteral("%1:%2").arg(address).arg(port),
                                                       QStringLiteral("%1 port %2").arg(address).arg(port))});
    const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0)
        return std::unexpected(BindError {QStringLiteral("Couldn’t create a socket.")});
    // Lets a restarted server bind while old connections on the port are still in TIME_WAIT.
    const int on = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in local = ipv4SocketAddress(address, int(port));
    if (::bind(sock, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0
        || ::listen(sock, 32) != 0) {
        // Saved first, because close() may overwrite errno.
        const int error = errno;
        ::close(sock);
        // TCP listeners name the port as "<address> port <n>".
        QString text = bindFailureText(QString(), address, port, error);
        text.replace(QStringLiteral("on %1:%2:").arg(address).arg(port),
                     QStringLiteral("on %1 port %2:").arg(address).arg(port));
        return std::unexpected(BindError {text});
    }
    sockaddr_in bound {};
    socklen_t size = sizeof bound;
    ::getsockname(sock, reinterpret_cast<sockaddr*>(&bound), &size);
    // Read back from the socket, so that port 0 in the settings becomes the real port here.
    m_boundPort = ntohs(bound.sin_port);
    m_sock = sock;
    m_acceptor = std::thread([this, sock] { acceptLoop(sock); });
    return {};
}

void FTPServer::stop()
{
    // A copy, so that abort() runs without m_lock, and the sessions stay alive even if their
    // threads end meanwhile.
    std::map<const FTPSession*, std::shared_ptr<FTPSession>> sessions;
    {
        std::lock_guard guard(m_lock);
        m_stopped = true;
        sessions = m_sessions;
    }
    if (m_sock >= 0)
        ::shutdown(m_sock, SHUT_RDWR);
    // A thread cannot join itself.
    if (m_acceptor.joinable() && m_acceptor.get_id() != std::this_thread::get_id())
        m_acceptor.join();
    m_sock = -1;
    for (auto& [key, session] : sessions)
        session->abort();
}

int FTPServer::sessionCount() const
{
    std::lock_guard guard(m_lock);
    return int(m_sessions.size());
}

bool FTPServer::isStopped() const
{
    std::lock_guard guard(m_lock);
    return m_stopped;
}

void FTPServer::acceptLoop(int sock)
{
    for (;;) {
        if (isStopped())
            break;
        pollfd waiting {sock, POLLIN, 0};
        // Bounded, so that the loop sees the stop even if the shutdown does not wake it.
        if (::poll(&waiting, 1, 250) <= 0)
            continue;
        sockaddr_in peer {};
        socklen_t size = sizeof peer;
        const int fd = ::accept4(sock, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
        // The stop may have come during the wait; a client accepted at that moment is closed
        // without a session.
        if (isStopped()) {
            if (fd >= 0)
                ::close(fd);
            break;
        }
        if (fd < 0) {
            // Out of descriptors or memory: wait for sessions to end instead of giving up while the
            // server still shows as running. Other errors concern one connection only.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            continue;
        }
        std::shared_ptr<FTPSession> session;
        {
            std::lock_guard guard(m_lock);
            // With 15 sessions from one address another is admitted; with 16 the next is refused.
            const int fromPeer = int(std::count_if(m_sessions.begin(), m_sessions.end(), [&](const auto& s) {
                return s.second->peerAddress() == peer.sin_addr.s_addr;
            }));
            if (int(m_sessions.size()) < maxSessions && fromPeer < maxSessionsPerAddress) {
                // The session gets a plain pointer to the server; the reference held by its thread
                // keeps that valid during run().
                session = std::make_shared<FTPSession>(fd, peer, this);
                m_sessions.emplace(session.get(), session);
            }
        }
        if (!session) {
            // MSG_DONTWAIT keeps a slow client from holding up the accept loop; the terminating
            // NUL is not sent.
            static const char busy[] = "421 Too many connections, try again later\r\n";
            ::send(fd, busy, sizeof busy - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            ::shutdown(fd, SHUT_RDWR);
            ::close(fd);
            continue;
        }
        std::thread([self = shared_from_this(), session] { self->runSession(session); }).detach();
    }
    ::close(sock);
}

void FTPServer::runSession(std::shared_ptr<FTPSession> session)
{
    // sendfile() has no MSG_NOSIGNAL: a client that closes its data connection must not raise a
    // SIGPIPE that ends the program. Blocked on this thread, the write fails with EPIPE instead.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    session->run();
    // The parameter still holds the session, so the erase does not destroy it under the lock.
    std::lock_guard guard(m_lock);
    m_sessions.erase(session.get());
}
