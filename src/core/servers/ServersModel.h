#pragma once

// The one model of the built-in servers: FTP and TFTP settings kept in the user defaults, start and
// stop of the TFTP server and of one FTP server per listener, the running flags, the servers log
// (at most 500 lines), the file transfers running on the servers with their progress, and the flag
// that asks the main window to show the servers window.
//
// Lives on the main thread; every operation and every change signal happens there. Servers run on
// threads of their own and reach the model only through logFunction(), which queues each line to
// the main thread and drops it when the model is gone, and progressFunction(), whose updates are
// gathered and applied together on the main thread, at most one pending hand-over at a time. Start failures
// come back as BindError with the user's text; nothing else is reported.

#include "core/servers/BindError.h"
#include "core/servers/FTPCertificate.h"
#include "core/servers/FTPSettings.h"
#include "core/servers/ServerLog.h"
#include "core/servers/ServerTransfer.h"
#include "core/servers/TFTPSettings.h"

#include <QObject>
#include <QStringList>

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

class Defaults;
class FTPServer;
class TFTPServer;
class TLSIdentity;

class ServersModel : public QObject
{
    Q_OBJECT
public:
    using TFTPSettings = ::TFTPSettings;
    using IdentityLoader
        = std::function<std::expected<std::shared_ptr<TLSIdentity>, FTPCertificate::Failure>()>;
    static constexpr int maxLogLines = 500;

    // Reads "tftpSettings" and "ftpSettings" once; the identity loader defaults to the keyring-backed
    // identity in the data folder.
    explicit ServersModel(Defaults& defaults, IdentityLoader identityLoader = {}, QObject* parent = nullptr);
    ~ServersModel() override;

    TFTPSettings tftp() const { return m_tftp; }
    // Stores the whole record; a running server keeps the settings it was started with.
    void setTftp(const TFTPSettings& settings);
    FTPSettings ftp() const { return m_ftp; }
    void setFtp(const FTPSettings& settings);
    bool tftpRunning() const { return m_tftpRunning; }
    bool ftpRunning() const { return m_ftpRunning; }
    QStringList log() const { return m_log; }
    // The transfers under way on any server, oldest first; a transfer leaves the list when it ends.
    QList<ServerTransfer> transfers() const { return m_transfers; }
    bool showWindow() const { return m_showWindow; }
    void setShowWindow(bool show);

    std::expected<void, BindError> startTFTP();
    void stopTFTP();
    std::expected<void, BindError> startFTP();
    void stopFTP();

    void saveTFTPSettings();
    void saveFTPSettings();
    // Appends one line with the time in front; keeps the newest 500.
    void appendLog(const QString& line);
    // "FTP server running", "TFTP server running", "FTP + TFTP server running", or nothing.
    std::optional<QString> runningSummary() const;
    // Callable from any thread; returns at once.
    ServerLog logFunction();
    // Callable from any thread; returns at once.
    TransferProgress progressFunction();
    // This computer's IPv4 addresses, for the connection hints.
    static QStringList interfaceAddresses();
    // The line that tells how to copy from a network device: the URL begins with `urlStart`
    // ("tftp://") and the first address ("this-computer" when there is none), then every address.
    static QString copyHint(const QString& urlStart, const QStringList& addresses);

    // The ports the running servers were bound to (the system's choice for port 0).
    quint16 tftpBoundPort() const;
    QList<quint16> ftpBoundPorts() const;

Q_SIGNALS:
    void tftpChanged();
    void tftpRunningChanged(bool running);
    void logChanged();
    void showWindowChanged(bool show);
    void ftpChanged();
    void ftpRunningChanged(bool running);
    void transfersChanged();

private:
    void setTftpRunning(bool running);
    void setFtpRunning(bool running);
    void applyTransferUpdates();

    // Updates from server threads not yet applied, the newest per transfer.
    struct PendingTransfers
    {
        std::mutex lock;
        std::map<quint64, ServerTransfer> updates;
        bool handOverQueued = false;
    };

    Defaults& m_defaults;
    IdentityLoader m_identityLoader;
    TFTPSettings m_tftp;
    bool m_tftpRunning = false;
    QStringList m_log;
    bool m_showWindow = false;
    FTPSettings m_ftp;
    bool m_ftpRunning = false;
    std::shared_ptr<TFTPServer> m_tftpServer;
    QList<std::shared_ptr<FTPServer>> m_ftpServers;
    QList<ServerTransfer> m_transfers;
    std::shared_ptr<PendingTransfers> m_pendingTransfers = std::make_shared<PendingTransfers>();
};
