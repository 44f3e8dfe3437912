#pragma once

// The TFTP server: one UDP socket on the configured address and port, a receive thread, and one
// thread and socket per read or write request.
//
// Built, bound and stopped on the main thread; always owned by a std::shared_ptr (create()).
// The receive thread is joined by stop(); request threads are detached and keep the server alive
// until their transfer ends, so a running transfer finishes after stop(). Failures to listen are
// returned as BindError; everything else is reported through the log function.

#include "core/servers/BindError.h"
#include "core/servers/ServerLog.h"
#include "core/servers/ServerTransfer.h"
#include "core/servers/TFTPSettings.h"

#include <QByteArray>
#include <QMap>

#include <atomic>
#include <chrono>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <netinet/in.h>

class TFTPTransfer;

class TFTPServer : public std::enable_shared_from_this<TFTPServer>
{
public:
    using BindError = ::BindError;
    // Requests beyond this many running transfers, in all or from one address, are dropped.
    static constexpr int maxTransfers = 32;
    static constexpr int maxTransfersPerAddress = 4;
    // The longest wait for an answer a client may ask for with the timeout option.
    static constexpr int maxTimeoutOption = 30;

    static std::shared_ptr<TFTPServer> create(const TFTPSettings& settings, ServerLog log,
                                              TransferProgress progress = {});
    ~TFTPServer();
    TFTPServer(const TFTPServer&) = delete;
    TFTPServer& operator=(const TFTPServer&) = delete;

    // Opens the listening socket and starts the receive thread.
    std::expected<void, BindError> bind();
    // Ends the receive loop and closes the socket; running transfers go on to their end.
    void stop();

    const TFTPSettings& settings() const { return m_settings; }
    // The served folder, standardised.
    const QString& root() const { return m_root; }
    // The port actually bound (the system's choice for port 0); 0 before bind().
    quint16 boundPort() const { return m_boundPort; }
    int runningTransfers() const { return m_running.load(); }

    // The requested name inside the served folder, lexically; nothing when it climbs out.
    std::optional<QString> resolve(const QString& name) const;

    void handleRequest(const QByteArray& datagram, const sockaddr_in& from);
    void handleRead(const QString& name, const QMap<QString, QString>& options, TFTPTransfer& transfer) const;
    void handleWrite(const QString& name, const QMap<QString, QString>& options,
                     TFTPTransfer& transfer) const;

private:
    TFTPServer(const TFTPSettings& settings, ServerLog log, TransferProgress progress);
    void receiveLoop(int sock);
    // Takes a transfer slot for the address; false when none is free.
    bool claimSlot(in_addr_t address);
    void releaseSlot(in_addr_t address);
    // Dropped requests are logged as one line a second at most.
    void noteDropped(in_addr_t address);
    void reportDropped(bool force);

    const TFTPSettings m_settings;
    const ServerLog m_log;
    const TransferProgress m_progress;
    const QString m_root;
    std::atomic<bool> m_stopped {false};
    std::atomic<int> m_running {0};
    std::mutex m_slotLock;
    std::map<in_addr_t, int> m_perAddress;
    // Receive thread only.
    std::map<in_addr_t, quint64> m_dropped;
    std::chrono::steady_clock::time_point m_lastDropReport;
    std::mutex m_stopLock;
    int m_sock = -1;
    quint16 m_boundPort = 0;
    std::thread m_receiver;
};
