#pragma once

#include "core/files/clients/FTPCertificateTrust.h"
#include "core/files/clients/FTPChannel.h"
#include "core/files/clients/RemoteError.h"
#include "core/model/Session.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <atomic>
#include <expected>
#include <memory>
#include <optional>

#include <netinet/in.h>

class Defaults;

// One FTP reply: the three-digit code and the text without the code, lines joined by "\n".
struct FTPReply
{
    int code = 0;
    QString text;

    bool operator==(const FTPReply&) const = default;
};

// What every connection of one FTP client shares: the session, the prompt operation, the settings
// that hold accepted certificates, and the user's consent to send the password unencrypted.
struct FTPConnectionContext
{
    Session session;
    FTPPrompt ask;
    // Where accepted FTPS certificates are remembered; when null, a certificate the system does not
    // trust is refused.
    Defaults* settings = nullptr;
    // Set once the user agreed to log in without TLS on a server that refused it.
    std::shared_ptr<std::atomic<bool>> plainPasswordAllowed = std::make_shared<std::atomic<bool>>(false);
};

// One FTP control connection and the passive data connections opened from it (IPv4, passive mode
// only, TLS 1.2 or later with the control connection's TLS session resumed on data connections).
//
// Threads: every call blocks and the object is used by one thread at a time: the FTP client's queue
// for its own connection, a transfer's thread for a transfer connection. Never the main thread: a
// certificate or password question waits for the user there.
// Failure: every call fails with an FTPError; `lostConnection` says whether the control connection
// can still be used.
class FTPConnection
{
public:
    explicit FTPConnection(FTPConnectionContext context);

    // Connects, starts TLS as the session's encryption says, logs in with `password` (none sends an
    // empty PASS), reads FEAT, applies the charset and switches to binary transfers.
    std::expected<void, FTPError> login(const std::optional<QString>& password);
    // QUIT with 3-second time-outs, then the control channel closes. Never fails.
    void quit();

    std::expected<QString, FTPError> readLine();
    std::expected<FTPReply, FTPError> readReply();
    // Sends one command line (CR LF added) and reads its reply. A line holding CR, LF or NUL is
    // refused before anything is sent; a 421 reply fails and marks the connection lost.
    std::expected<FTPReply, FTPError> command(const QString& line);
    // A command whose reply must be 2xx; otherwise the reply's text is the error.
    std::expected<void, FTPError> simpleCommand(const QString& line);
    // A passive data connection to the control connection's peer: EPSV, then PASV.
    std::expected<std::unique_ptr<FTPChannel>, FTPError> openPassive();
    // Opens a data connection, sends `command` (RETR, STOR, LIST, MLSD...) and, on 125 or 150,
    // secures the data channel when the control channel is secure.
    std::expected<std::unique_ptr<FTPChannel>, FTPError> openData(const QString& command);
    std::expected<void, FTPError> secureData(FTPChannel& channel);
    // The client TLS handshake on the control channel.
    std::expected<void, FTPError> startTLS();

    // The identifier under which the TLS session of this host and port is cached.
    QString tlsPeerID() const;

    FTPChannel* control() const { return m_control.get(); }
    // Takes a control connection opened elsewhere, as if login had connected it: replies are then
    // read from it (the fuzz target reads them from one end of a socket pair).
    void adoptControl(std::unique_ptr<FTPChannel> control) { m_control = std::move(control); }
    // Closes the control channel at once and forgets it; later commands fail with "Not connected".
    void abortControl();
    bool secure() const { return m_secure; }
    const QSet<QString>& features() const { return m_features; }
    bool utf8() const { return m_utf8; }
    const FTPConnectionContext& context() const { return m_context; }

    // A reply line longer than this ends the connection.
    static constexpr qsizetype maxLineLength = 64 * 1024;
    // All lines of one reply together: a server that never ends its reply must not fill memory.
    static constexpr qsizetype maxReplyLength = 1024 * 1024;
    static constexpr int channelTimeoutSeconds = 60;
    static constexpr int dataConnectTimeoutSeconds = 20;

private:
    bool trustCertificate(const ServerCertificate& certificate);
    std::expected<void, FTPError> handshake(FTPChannel& channel);
    QString peerHost() const;

    FTPConnectionContext m_context;
    std::unique_ptr<FTPChannel> m_control;
    sockaddr_in m_serverAddress {};
    QByteArray m_lineBuffer;
    bool m_secure = false;
    QSet<QString> m_features;
    bool m_utf8 = true;
};
