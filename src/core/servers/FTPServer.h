#pragma once

// One listening FTP server (one configured listener): the listening socket, its accept thread and
// the table of connected clients, each served by an FTPSession on a thread of its own.
//
// Built, started and stopped on the main thread; always owned by a std::shared_ptr (create()).
// The accept thread is joined by stop() and closes its own listening socket. Session threads are
// detached and keep the server alive until they end; stop() wakes them by shutting their sockets
// down, and each closes its own descriptors. A failed start is a BindError; sessions report
// through the log function and the progress of their file transfers through the progress function.

#include "core/servers/BindError.h"
#include "core/servers/FTPSettings.h"
#include "core/servers/ServerLog.h"
#include "core/servers/ServerTransfer.h"

#include <atomic>
#include <chrono>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

class FTPSession;
class TLSIdentity;

class FTPServer : public std::enable_shared_from_this<FTPServer>
{
public:
    // Clients beyond this many on one listener, or from one address, are turned away with 421.
    static constexpr int maxSessions = 256;
    static constexpr int maxSessionsPerAddress = 16;

    // Time limits of a session.
    struct Limits
    {
        // From connecting to a successful login.
        std::chrono::milliseconds login {std::chrono::seconds(30)};
        // Waiting for the next command once logged in.
        std::chrono::milliseconds idle {std::chrono::seconds(600)};
        // A data connection on which no byte moves.
        std::chrono::milliseconds data {std::chrono::seconds(60)};
    };

    static std::shared_ptr<FTPServer> create(const FTPSettings::Listener& listener,
                                             const FTPSettings& settings,
                                             std::shared_ptr<const TLSIdentity> identity, ServerLog log,
                                             TransferProgress progress = {});
    ~FTPServer();
    FTPServer(const FTPServer&) = delete;
    FTPServer& operator=(const FTPServer&) = delete;

    // Before start() (tests shorten them).
    void setLimits(const Limits& limits) { m_limits = limits; }
    const Limits& limits() const { return m_limits; }
    std::expected<void, BindError> start();

    // While one lives on a thread, TLS handshakes on that thread send no session tickets. Data
    // connections use it: a client that only uploads never reads them, and unread bytes make its
    // close a reset that can cost the end of the upload. The control connection's tickets still
    // let data connections resume its session.
    struct DataHandshake
    {
        DataHandshake();
        ~DataHandshake();
    };
    void stop();

    const FTPSettings::Listener& listener() const { return m_listener; }
    const FTPSettings& settings() const { return m_settings; }
    const TLSIdentity* identity() const { return m_identity.get(); }
    const ServerLog& log() const { return m_log; }
    const TransferProgress& progress() const { return m_progress; }
    // The port actually bound (the system's choice for port 0).
    quint16 boundPort() const { return m_boundPort; }
    int sessionCount() const;
    bool isStopped() const;

private:
    FTPServer(const FTPSettings::Listener& listener, const FTPSettings& settings,
              std::shared_ptr<const TLSIdentity> identity, ServerLog log, TransferProgress progress);
    void acceptLoop(int sock);
    void runSession(std::shared_ptr<FTPSession> session);

    const FTPSettings::Listener m_listener;
    const FTPSettings m_settings;
    const std::shared_ptr<const TLSIdentity> m_identity;
    const ServerLog m_log;
    const TransferProgress m_progress;
    Limits m_limits;
    int m_sock = -1;
    quint16 m_boundPort = 0;
    std::thread m_acceptor;

    // Guards m_stopped and m_sessions; never held during I/O or while logging.
    mutable std::mutex m_lock;
    bool m_stopped = false;
    std::map<const FTPSession*, std::shared_ptr<FTPSession>> m_sessions;
};
