/*
 * Holds the settings of the built-in servers, starts and stops them, and collects what they
 * report. Settings go from the setters into the defaults as JSON and are handed to a server when
 * it is created. Log lines and transfer updates come back from server threads through two function
 * objects that post to the main thread. Both hold a QPointer to the model, so a late report finds
 * out there whether the model still exists. Starting checks the settings first and sets the
 * running flag only once listening has succeeded.
 */
#include "core/servers/ServersModel.h"

#include "core/files/clients/TLSIdentity.h"
#include "core/platform/Defaults.h"
#include "core/platform/MainThread.h"
#include "core/platform/SettingKeys.h"
#include "core/servers/FTPServer.h"
#include "core/servers/Ipv4Address.h"
#include "core/servers/TFTPServer.h"

#include <QDir>
#include <QJsonDocument>
#include <QLocale>
#include <QPointer>
#include <QTime>

namespace {

const QString& tftpKey = settingKeys::tftpSettings.name;
const QString& ftpKey = settingKeys::ftpSettings.name;

QString modeText(FTPSettings::Security proto)
{
    switch (proto) {
    case FTPSettings::Security::explicitOptional:
        return QStringLiteral("plain FTP + explicit TLS");
    case FTPSettings::Security::explicitRequired:
        return QStringLiteral("explicit TLS required");
    case FTPSettings::Security::implicit:
        return QStringLiteral("implicit TLS");
    case FTPSettings::Security::plain:
        return QStringLiteral("plain FTP only");
    }
    // Reached only for a value outside the enum.
    return QString();
}

// Reads a settings record from its JSON. A missing key and data that is not a JSON object both
// give nothing, and the constructor then falls back to the default settings.
template<typename T>
std::optional<T> stored(const Defaults& defaults, const QString& key)
{
    const auto data = defaults.data(key);
    if (!data)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(*data);
    if (!document.isObject())
        return std::nullopt;
    return T::fromJson(document.object());
}

} // namespace

ServersModel::ServersModel(Defaults& defaults, IdentityLoader identityLoader, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_identityLoader(std::move(identityLoader))
{
    // Only the function is set here. The identity itself is loaded in startFTP(), and only when a
    // listener uses TLS.
    if (!m_identityLoader)
        m_identityLoader = [] { return FTPCertificate::loadIdentity(); };
    m_tftp = stored<TFTPSettings>(defaults, tftpKey).value_or(TFTPSettings {});
    m_ftp = stored<FTPSettings>(defaults, ftpKey).value_or(FTPSettings {});
}

ServersModel::~ServersModel()
{
    // Stops the servers directly instead of through stopTFTP() and stopFTP(), which would also
    // emit signals and append log lines while the model is being destroyed.
    if (m_tftpServer)
        m_tftpServer->stop();
    for (const auto& server : std::as_const(m_ftpServers))
        server->stop();
}

void ServersModel::setTftp(const TFTPSettings& settings)
{
    // There is no test for equal settings: every call saves and emits, so a slot on tftpChanged
    // that calls back here unconditionally would recurse.
    m_tftp = settings;
    saveTFTPSettings();
    Q_EMIT tftpChanged();
}

void ServersModel::setFtp(const FTPSettings& settings)
{
    m_ftp = settings;
    saveFTPSettings();
    Q_EMIT ftpChanged();
}

void ServersModel::setShowWindow(bool show)
{
    if (m_showWindow == show)
        return;
    m_showWindow = show;
    Q_EMIT showWindowChanged(show);
}

void ServersModel::saveTFTPSettings()
{
    m_defaults.set(tftpKey, QJsonDocument(m_tftp.toJson()).toJson(QJsonDocument::Compact));
}

void ServersModel::saveFTPSettings()
{
    m_defaults.set(ftpKey, QJsonDocument(m_ftp.toJson()).toJson(QJsonDocument::Compact));
}

void ServersModel::setTftpRunning(bool running)
{
    // The signal is sent only on a real change, so a stop during a failed start stays silent.
    if (m_tftpRunning == running)
        return;
    m_tftpRunning = running;
    Q_EMIT tftpRunningChanged(running);
}

void ServersModel::setFtpRunning(bool running)
{
    if (m_ftpRunning == running)
        return;
    m_ftpRunning = running;
    Q_EMIT ftpRunningChanged(running);
}

std::expected<void, BindError> ServersModel::startTFTP()
{
    // Starting a running server succeeds without doing anything; changed settings take effect
    // after a stop and a new start.
    if (m_tftpServer)
        return {};
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(m_tftp.folder))
        return std::unexpected(
            BindError {QStringLiteral("Couldn’t create the folder %1.").arg(m_tftp.folder)});
    auto server = TFTPServer::create(m_tftp, logFunction(), progressFunction());
    // The member is set only after a successful bind. A failed server is dropped with the local
    // pointer, and the next start begins afresh.
    if (auto bound = server->bind(); !bound)
        return std::unexpected(bound.error());
    m_tftpServer = server;
    setTftpRunning(true);
    appendLog(QStringLiteral("TFTP server listening on %1:%2, folder %3%4")
                  .arg(m_tftp.address)
                  .arg(m_tftp.port)
                  .arg(m_tftp.folder, m_tftp.allowUpload ? QString() : QStringLiteral(" (downloads only)")));
    return {};
}

void ServersModel::stopTFTP()
{
    if (!m_tftpServer)
        return;
    // stop() waits for the receive thread, so the port is free again before the flag changes and a
    // restart can bind it.
    m_tftpServer->stop();
    m_tftpServer.reset();
    setTftpRunning(false);
    appendLog(QStringLiteral("TFTP server stopped"));
}

// Starts one server per listener, all or none. The order is validation, then the TLS identity,
// then the listeners, so a faulty setting is reported before any port is opened.
std::expected<void, BindError> ServersModel::startFTP()
{
    if (!m_ftpServers.isEmpty())
        return {};
    if (m_ftp.listeners.isEmpty())
        return std::unexpected(BindError {
            QStringLiteral("Add at least one listener (FTP Server tab) before starting the FTP server.")});
    // Also true for an empty user list, so one message covers having no users and having only
    // disabled ones.
    if (std::none_of(m_ftp.users.begin(), m_ftp.users.end(), [](const auto& user) { return user.enabled; }))
        return std::unexpected(BindError {
            QStringLiteral("Add at least one user (FTP Users tab) before starting the FTP server.")});
    for (const FTPSettings::User& user : std::as_const(m_ftp.users)) {
        // A disabled user may lack a password without blocking the start.
        if (user.enabled && user.needsPassword && user.passwordHash.isEmpty())
            return std::unexpected(
                BindError {QStringLiteral("Set a password for “%1” (FTP Users tab), or choose No password.")
                               .arg(user.name)});
    }
    // Ports are checked before anything is made, so that a bad one costs no certificate.
    for (const FTPSettings::Listener& listener : std::as_const(m_ftp.listeners)) {
        if (listener.port < 0 || listener.port > 65535)
            return std::unexpected(BindError {portRangeText(listener.address, listener.port)});
    }
    std::shared_ptr<TLSIdentity> identity;
    // One listener with any TLS mode is enough. The identity is then loaded once and handed to
    // every server; with plain listeners only, it stays null.
    const bool needsTLS = std::any_of(m_ftp.listeners.begin(), m_ftp.listeners.end(),
                                      [](const auto& l) { return l.proto != FTPSettings::Security::plain; });
    if (needsTLS) {
        auto loaded = m_identityLoader();
        if (!loaded)
            return std::unexpected(BindError {loaded.error().message});
        identity = *loaded;
    }
    for (const FTPSettings::Listener& listener : std::as_const(m_ftp.listeners)) {
        auto server = FTPServer::create(listener, m_ftp, identity, logFunction(), progressFunction());
        if (auto started = server->start(); !started) {
            // Stops the listeners opened before this one: if the third of three fails, the first
            // two are closed. The running flag is still false, so no change signal is sent. If the
            // first one fails, the list is empty and stopFTP() returns at once.
            stopFTP();
            return std::unexpected(started.error());
        }
        m_ftpServers.append(server);
        appendLog(QStringLiteral("FTP server listening on %1:%2 (%3)")
                      .arg(listener.address)
                      .arg(listener.port)
                      .arg(modeText(listener.proto)));
    }
    setFtpRunning(true);
    return {};
}

void ServersModel::stopFTP()
{
    if (m_ftpServers.isEmpty())
        return;
    for (const auto& server : std::as_const(m_ftpServers))
        server->stop();
    m_ftpServers.clear();
    setFtpRunning(false);
    appendLog(QStringLiteral("FTP server stopped"));
}

void ServersModel::appendLog(const QString& line)
{
    // The medium time style: the long format without its time zone.
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    // Taking out the zone letter can leave a blank at the end, as in "HH:mm:ss ", hence the trim.
    const QString time = QLocale().toString(QTime::currentTime(), format.trimmed());
    m_log.append(time + QStringLiteral("  ") + line);
    // Drops lines from the front: at 501 lines the oldest one goes.
    if (m_log.size() > maxLogLines)
        m_log.remove(0, m_log.size() - maxLogLines);
    Q_EMIT logChanged();
}

std::optional<QString> ServersModel::runningSummary() const
{
    QStringList running;
    if (m_ftpRunning)
        running << QStringLiteral("FTP");
    if (m_tftpRunning)
        running << QStringLiteral("TFTP");
    if (running.isEmpty())
        return std::nullopt;
    return running.join(QStringLiteral(" + ")) + QStringLiteral(" server running");
}

ServerLog ServersModel::logFunction()
{
    // Server threads hand their lines to the main thread; a line for a model that is gone is dropped.
    return [model = QPointer<ServersModel>(this)](const QString& line) {
        // The line is captured by value because the caller's reference is no longer valid when the
        // main thread runs this. The model pointer is passed along for the check and is not used
        // on the server thread.
        postToMainThread(model, [line](ServersModel* alive) { alive->appendLog(line); });
    };
}

TransferProgress ServersModel::progressFunction()
{
    // The lambda shares ownership of the pending updates, so a server thread can still lock them
    // after the model is gone.
    return
        [model = QPointer<ServersModel>(this), pending = m_pendingTransfers](const ServerTransfer& transfer) {
            {
                std::lock_guard guard(pending->lock);
                // Overwrites an earlier update of the same transfer. Each update carries the
                // complete state, so skipping intermediate ones loses nothing: 100, 200 and 300
                // bytes arrive as 300.
                pending->updates[transfer.id] = transfer;
                // The queued hand-over has not yet taken the map, so it will carry this update
                // too.
                if (pending->handOverQueued)
                    return;
                pending->handOverQueued = true;
            }
            // Posted after the guard's scope has ended, so the lock is not held while posting.
            postToMainThread(model, [](ServersModel* alive) { alive->applyTransferUpdates(); });
        };
}

void ServersModel::applyTransferUpdates()
{
    // The updates are moved out under the lock and applied without it, so server threads are not
    // held up by the search or by slots on transfersChanged.
    std::map<quint64, ServerTransfer> updates;
    {
        std::lock_guard guard(m_pendingTransfers->lock);
        updates.swap(m_pendingTransfers->updates);
        // Cleared under the same lock as the swap. An update arriving afterwards sees false and
        // queues a new hand-over; otherwise it could wait in the map unnoticed.
        m_pendingTransfers->handOverQueued = false;
    }
    bool changed = false;
    for (auto& [id, update] : updates) {
        const auto found = std::find_if(m_transfers.begin(), m_transfers.end(),
                                        [id = id](const ServerTransfer& t) { return t.id == id; });
        if (update.finished) {
            // A transfer that began and ended between two hand-overs was never listed, so its end
            // changes nothing.
            if (found != m_transfers.end()) {
                m_transfers.erase(found);
                changed = true;
            }
        } else if (found != m_transfers.end()) {
            // An identical state causes no signal.
            if (*found != update) {
                *found = std::move(update);
                changed = true;
            }
        } else {
            // Ids grow with time, so appending keeps the oldest first.
            m_transfers.append(std::move(update));
            changed = true;
        }
    }
    if (changed)
        Q_EMIT transfersChanged();
}

QStringList ServersModel::interfaceAddresses()
{
    return localIPv4Addresses();
}

QString ServersModel::copyHint(const QString& urlStart, const QStringList& addresses)
{
    const QString first = addresses.isEmpty() ? QStringLiteral("this-computer") : addresses.constFirst();
    return QStringLiteral(
               "On a switch: copy %1%2/<file> flash:   \u00B7   this computer\u2019s addresses: %3")
        .arg(urlStart, first, addresses.join(QStringLiteral(", ")));
}

quint16 ServersModel::tftpBoundPort() const
{
    // 0 means that no TFTP server is running.
    return m_tftpServer ? m_tftpServer->boundPort() : 0;
}

QList<quint16> ServersModel::ftpBoundPorts() const
{
    // The order is that of the listeners the servers were started from. The list is empty while
    // the FTP server is stopped.
    QList<quint16> ports;
    for (const auto& server : m_ftpServers)
        ports.append(server->boundPort());
    return ports;
}
