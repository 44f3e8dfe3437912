/*
 * Speaks the FTP protocol over one control connection: login, single commands with their replies,
 * and the opening of data connections. login() must come first, as it makes the control channel,
 * notes the server's address and settles TLS, the features and the character set that later steps
 * rely on. openData() combines passive mode, the command and TLS on the data channel, and leaves
 * the final reply for its caller to read. Errors carry a flag that tells whether the control
 * connection was lost, by which the caller decides on a new login.
 */
#include "core/files/clients/FTPConnection.h"

#include "core/files/clients/FTPSocket.h"
#include "core/model/HostAddress.h"
#include "core/platform/Defaults.h"

#include <QStringDecoder>

#include <arpa/inet.h>
#include <sys/socket.h>

namespace {

// `lost` tells the caller that the control connection can't be used any more; refusals leave it
// false so that the connection is kept.
FTPError error(const QString& message, bool lost = false)
{
    return FTPError {message, lost};
}

bool isSuccess(int code)
{
    return code >= 200 && code <= 299;
}

// Falls back line by line: one reply that isn't valid UTF-8 is read as Latin-1 without affecting
// the others.
QString decodeLine(const QByteArray& bytes, bool utf8)
{
    if (utf8) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder(bytes);
        if (!decoder.hasError())
            return text;
    }
    return QString::fromLatin1(bytes);
}

// The password for these names is no secret by convention, so login() sends it without asking for
// consent.
bool isAnonymousName(const QString& name)
{
    return name.compare(QLatin1String("anonymous"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("ftp"), Qt::CaseInsensitive) == 0;
}

} // namespace

FTPConnection::FTPConnection(FTPConnectionContext context)
    : m_context(std::move(context))
{ }

// Control and data channels share this ID. It uses the session's port, not the data port, which
// differs from one transfer to the next.
QString FTPConnection::tlsPeerID() const
{
    return QStringLiteral("vornhelm-ftp:") + m_context.session.host + QLatin1Char(':')
        + QString::number(m_context.session.port);
}

// Valid once login() has recorded the peer. The address is handled as IPv4.
QString FTPConnection::peerHost() const
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &m_serverAddress.sin_addr, text, sizeof text);
    return QString::fromLatin1(text);
}

// Also drops buffered bytes, so that leftovers of the old connection can't be read as replies on a
// new one. Afterwards commands fail with "Not connected" until the next login().
void FTPConnection::abortControl()
{
    if (m_control)
        m_control->abort();
    m_control.reset();
    m_lineBuffer.clear();
}

bool FTPConnection::trustCertificate(const ServerCertificate& certificate)
{
    // Nowhere to remember an acceptance: only the system's trust counts.
    if (!m_context.settings)
        return false;
    // Data connections come through here too, and are judged by the session's host and port like
    // the control connection.
    return FTPCertificateTrust(*m_context.settings)
        .check(certificate, m_context.session.host, m_context.session.port, m_context.ask);
}

// The certificate is checked against the session's host name on data channels as well, though they
// connect to a numeric address. The error has no text because both callers put their own in its
// place.
std::expected<void, FTPError> FTPConnection::handshake(FTPChannel& channel)
{
    const bool ok
        = channel.startClientTLS(connectionHost(m_context.session.host), tlsPeerID(),
                                 [this](const ServerCertificate& c) { return trustCertificate(c); });
    if (!ok)
        return std::unexpected(error(QString()));
    return {};
}

std::expected<void, FTPError> FTPConnection::startTLS()
{
    if (!m_control || !handshake(*m_control))
        return std::unexpected(
            error(QStringLiteral("The secure (TLS) connection failed or the certificate wasn’t trusted.")));
    // Set only after a successful handshake, since it makes login() request protected transfers
    // and secureData() encrypt the data channels.
    m_secure = true;
    return {};
}

// Does nothing on an unencrypted session. Otherwise a failed handshake closes the channel, so no
// file data goes out unprotected.
std::expected<void, FTPError> FTPConnection::secureData(FTPChannel& channel)
{
    if (!m_secure)
        return {};
    if (!handshake(channel)) {
        channel.abort();
        return std::unexpected(error(QStringLiteral("The secure data connection failed.")));
    }
    return {};
}

// Takes one line out of the buffer and reads from the network only when no whole line is there. A
// single read may bring several lines; the rest stays for later calls.
std::expected<QString, FTPError> FTPConnection::readLine()
{
    if (!m_control)
        return std::unexpected(error(QStringLiteral("Not connected"), true));
    // Remembers how far the buffer was searched, so a line that arrives in small pieces isn't
    // scanned from the start each time.
    qsizetype searched = 0;
    for (;;) {
        const qsizetype newline = m_lineBuffer.indexOf('\n', searched);
        if (newline >= 0) {
            QByteArray line = m_lineBuffer.left(newline);
            m_lineBuffer.remove(0, newline + 1);
            if (line.endsWith('\r'))
                line.chop(1);
            // Catches a long line that arrived whole, newline included; the check further down
            // catches one that keeps growing without a newline.
            if (line.size() > maxLineLength) {
                abortControl();
                return std::unexpected(error(QStringLiteral("Reply line too long"), true));
            }
            return decodeLine(line, m_utf8);
        }
        searched = m_lineBuffer.size();
        if (m_lineBuffer.size() > maxLineLength + 1) {
            abortControl();
            return std::unexpected(error(QStringLiteral("Reply line too long"), true));
        }
        char buffer[4096];
        const qint64 n = m_control->read(buffer, sizeof buffer);
        // A closed connection and a failed or timed-out read are treated alike, as the reply can't
        // be completed in either case.
        if (n < 1)
            return std::unexpected(error(QStringLiteral("The server closed the connection."), true));
        m_lineBuffer.append(buffer, n);
    }
}

// Joins a multi-line reply into one text. "211-Features:", " UTF8", "211 End" becomes code 211
// with the text "Features:", " UTF8" and "End" on separate lines.
std::expected<FTPReply, FTPError> FTPConnection::readReply()
{
    auto first = readLine();
    if (!first)
        return std::unexpected(first.error());
    const QString& line = *first;
    const auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    if (line.size() < 3 || !isDigit(line[0]) || !isDigit(line[1]) || !isDigit(line[2]))
        return std::unexpected(error(QStringLiteral("Unexpected reply: ") + line));
    FTPReply reply;
    reply.code = line.left(3).toInt();
    QStringList pieces {line.mid(4)};
    if (line.size() >= 4 && line[3] == QLatin1Char('-')) {
        const QString code = QString::number(reply.code);
        const QString endMark = code + QLatin1Char(' ');
        qsizetype length = line.size();
        for (;;) {
            auto next = readLine();
            if (!next)
                return std::unexpected(next.error());
            // Adds one for the line break. The limit on the whole reply is needed besides the one
            // per line, since a server could send short lines without end.
            length += next->size() + 1;
            if (length > maxReplyLength) {
                abortControl();
                return std::unexpected(error(QStringLiteral("The server’s reply is too long."), true));
            }
            // Only the opening code followed by a space, or standing alone, ends the reply. Other
            // lines are text, even if they begin with digits.
            if (next->startsWith(endMark) || *next == code) {
                pieces << next->mid(4);
                break;
            }
            pieces << *next;
        }
    }
    reply.text = pieces.join(QLatin1Char('\n'));
    return reply;
}

// Sends one line and waits for its reply, so commands and replies stay paired. A refusal still
// counts as a result here: callers judge the code themselves or use simpleCommand().
std::expected<FTPReply, FTPError> FTPConnection::command(const QString& line)
{
    if (!m_control)
        return std::unexpected(error(QStringLiteral("Not connected"), true));
    // A file name with a line break would smuggle a second command to the server.
    if (line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n')) || line.contains(QChar(0)))
        return std::unexpected(error(QStringLiteral("Names with line breaks can’t be sent over FTP.")));
    const QString full = line + QStringLiteral("\r\n");
    QByteArray bytes = m_utf8 ? full.toUtf8() : full.toLatin1();
    if (bytes.isEmpty())
        bytes = full.toUtf8();
    if (!m_control->write(bytes))
        return std::unexpected(error(QStringLiteral("Connection lost"), true));
    auto reply = readReply();
    // With 421 the server announces that it is closing the connection, so it is reported as lost
    // whatever command was sent.
    if (reply && reply->code == 421)
        return std::unexpected(error(reply->text, true));
    return reply;
}

std::expected<void, FTPError> FTPConnection::simpleCommand(const QString& line)
{
    auto reply = command(line);
    if (!reply)
        return std::unexpected(reply.error());
    if (!isSuccess(reply->code))
        return std::unexpected(error(reply->text));
    return {};
}

// Tries EPSV first and falls back to PASV when that is refused or yields no usable port. A lost
// connection ends the attempt at once.
std::expected<std::unique_ptr<FTPChannel>, FTPError> FTPConnection::openPassive()
{
    int port = 0;
    auto epsv = command(QStringLiteral("EPSV"));
    if (!epsv)
        return std::unexpected(epsv.error());
    if (epsv->code == 229) {
        const QString& text = epsv->text;
        const qsizetype open = text.indexOf(QLatin1Char('('));
        const qsizetype close = text.lastIndexOf(QLatin1Char(')'));
        if (open >= 0 && close > open) {
            const QString inside = text.mid(open + 1, close - open - 1);
            // The first character inside the parentheses is the delimiter. "(|||50001|)" splits at
            // "|" into the single piece "50001", as empty pieces are dropped.
            const QChar delimiter = inside.isEmpty() ? QLatin1Char('|') : inside[0];
            const QStringList pieces = inside.split(delimiter, Qt::SkipEmptyParts);
            bool ok = false;
            const int value = pieces.isEmpty() ? 0 : pieces[0].toInt(&ok, 10);
            if (ok && value > 0 && value <= 65535)
                port = value;
        }
    }
    if (port == 0) {
        auto pasv = command(QStringLiteral("PASV"));
        if (!pasv)
            return std::unexpected(pasv.error());
        const QString& text = pasv->text;
        const QString refused = QStringLiteral("The server refused passive mode: ") + text;
        if (pasv->code != 227)
            return std::unexpected(error(refused));
        qsizetype start = text.indexOf(QLatin1Char('('));
        // Some servers leave out the parentheses, so the numbers are then taken from the first
        // digit on. The reply code can't be mistaken for one, since readReply() has already cut it
        // off.
        if (start < 0) {
            start = 0;
            while (start < text.size() && !text[start].isDigit())
                ++start;
        }
        if (text.isEmpty() || start >= text.size())
            return std::unexpected(error(refused));
        QList<int> numbers;
        for (qsizetype i = start; i < text.size();) {
            if (!text[i].isDigit()) {
                ++i;
                continue;
            }
            qsizetype end = i;
            while (end < text.size() && text[end].isDigit())
                ++end;
            bool ok = false;
            const int value = text.mid(i, end - i).toInt(&ok, 10);
            if (ok)
                numbers << value;
            else
                numbers << 256; // too long to be a byte
            i = end;
        }
        const QString bad = QStringLiteral("Bad passive reply: ") + text;
        if (numbers.size() < 6)
            return std::unexpected(error(bad));
        // All six must fit in a byte, even though the first four, the address, aren't used for
        // connecting.
        for (int i = 0; i < 6; ++i) {
            if (numbers[i] < 0 || numbers[i] > 255)
                return std::unexpected(error(bad));
        }
        // The port comes as high and low byte: 195 and 80 give 195 * 256 + 80 = 50000.
        port = (numbers[4] << 8) | numbers[5];
        if (port == 0)
            return std::unexpected(error(bad));
    }
    // Always the control connection's peer, whatever address the server names.
    auto fd = connectSocket(peerHost(), port, dataConnectTimeoutSeconds);
    if (!fd)
        return std::unexpected(fd.error());
    auto channel = std::make_unique<FTPChannel>(*fd);
    channel->setTimeouts(channelTimeoutSeconds);
    return channel;
}

// The data connection is made before the command is sent, because the server transfers over it
// right away. On success the final reply is still to come: the caller must read it after the
// transfer or drop the control connection.
std::expected<std::unique_ptr<FTPChannel>, FTPError> FTPConnection::openData(const QString& line)
{
    auto channel = openPassive();
    if (!channel)
        return std::unexpected(channel.error());
    auto reply = command(line);
    if (!reply) {
        (*channel)->abort();
        return std::unexpected(reply.error());
    }
    // 150 and 125 announce that the transfer is starting. Any other code is already the final
    // answer, so no further reply is left to read.
    if (reply->code != 150 && reply->code != 125) {
        (*channel)->abort();
        return std::unexpected(error(reply->text));
    }
    // TLS on the data channel starts only after the command was accepted, as the server waits for
    // it from then on.
    if (auto secured = secureData(**channel); !secured)
        return std::unexpected(secured.error());
    return channel;
}

// The order is fixed by the protocol: connect, TLS, user and password, protection of the data
// channels, then features, character set and binary mode. Each attempt opens a new control
// channel.
std::expected<void, FTPError> FTPConnection::login(const std::optional<QString>& password)
{
    const Session& session = m_context.session;
    const FTPClientSettings& ftp = session.ftp;
    // The timeout is at least 5 seconds, so a setting of 0 or 2 still leaves time to connect.
    auto fd = connectSocket(connectionHost(session.host), session.port, std::max(session.connectTimeout, 5));
    if (!fd)
        return std::unexpected(fd.error());
    socklen_t length = sizeof m_serverAddress;
    ::getpeername(*fd, reinterpret_cast<sockaddr*>(&m_serverAddress), &length);
    m_control = std::make_unique<FTPChannel>(*fd);
    m_control->setTimeouts(channelTimeoutSeconds);
    m_lineBuffer.clear();

    // With implicit TLS the server expects the handshake first and sends its greeting inside it;
    // with explicit TLS the greeting comes in the clear and AUTH TLS follows.
    if (ftp.encryption == FTPClientSettings::Encryption::implicit) {
        if (auto tls = startTLS(); !tls)
            return tls;
    }
    auto greeting = readReply();
    if (!greeting)
        return std::unexpected(greeting.error());
    if (!isSuccess(greeting->code))
        return std::unexpected(error(QStringLiteral("Server refused the connection: ") + greeting->text));

    QString refusedTLS;
    bool tlsRefused = false;
    if (ftp.encryption == FTPClientSettings::Encryption::explicitIfAvailable
        || ftp.encryption == FTPClientSettings::Encryption::explicit_) {
        auto auth = command(QStringLiteral("AUTH TLS"));
        if (!auth)
            return std::unexpected(auth.error());
        if (auth->code == 234) {
            // Anything the server sent before the handshake is not part of the secure session.
            m_lineBuffer.clear();
            if (auto tls = startTLS(); !tls)
                return tls;
        } else if (ftp.encryption == FTPClientSettings::Encryption::explicit_) {
            return std::unexpected(
                error(QStringLiteral("The server doesn’t support FTP over TLS (") + auth->text
                      + QStringLiteral("). Choose “Use explicit FTP over TLS if available” or "
                                       "plain FTP in the session settings.")));
        } else {
            // Goes on unencrypted, but remembers the refusal so that the password step below can
            // ask the user first.
            tlsRefused = true;
            refusedTLS = auth->text;
        }
    }

    const bool anonymousLogon = ftp.logon == FTPClientSettings::Logon::anonymous;
    const QString user
        = anonymousLogon || session.username.isEmpty() ? QStringLiteral("anonymous") : session.username;
    auto reply = command(QStringLiteral("USER ") + user);
    if (!reply)
        return std::unexpected(reply.error());
    // Only 331 and 332 call for a password. A server that answers USER with 230 has already logged
    // the user in, and PASS is skipped.
    if (reply->code == 331 || reply->code == 332) {
        const QString secret = password.value_or(QString());
        // A server that refused TLS does not get a real password in the clear without consent.
        if (tlsRefused && !anonymousLogon && !isAnonymousName(user) && !secret.isEmpty()
            && !m_context.plainPasswordAllowed->load()) {
            const QString key = session.host + QLatin1Char(':') + QString::number(session.port);
            const std::optional<QString> answer = m_context.ask
                ? m_context.ask(
                    QStringLiteral("The server ") + key + QStringLiteral(" doesn’t support FTP over TLS (")
                        + refusedTLS
                        + QStringLiteral(").\nYour password and files would travel unencrypted.\n\n"
                                         "Send the password without encryption?"),
                    false)
                : std::nullopt;
            // Only "yes", in any letter case, lets the password out. Another answer, a dismissed
            // prompt or a missing prompt operation cancels the login.
            if (!answer || answer->toLower() != QLatin1String("yes"))
                return std::unexpected(error(QStringLiteral("Login cancelled")));
            // Stored through the pointer held in the context, so connections made from copies of
            // it don't ask again.
            m_context.plainPasswordAllowed->store(true);
        }
        reply = command(QStringLiteral("PASS ") + secret);
        if (!reply)
            return std::unexpected(reply.error());
    }
    if (!isSuccess(reply->code))
        return std::unexpected(error(QStringLiteral("Login failed: ") + reply->text));

    if (m_secure) {
        // PBSZ has to come before PROT, and 0 is its value for TLS. PROT P then makes the server
        // encrypt the data connections; if it refuses, the login fails rather than going on with
        // open transfers.
        if (auto pbsz = command(QStringLiteral("PBSZ 0")); !pbsz)
            return std::unexpected(pbsz.error());
        auto prot = command(QStringLiteral("PROT P"));
        if (!prot)
            return std::unexpected(prot.error());
        if (!isSuccess(prot->code))
            return std::unexpected(
                error(QStringLiteral("The server refused encrypted transfers: ") + prot->text));
    }

    auto feat = command(QStringLiteral("FEAT"));
    if (!feat)
        return std::unexpected(feat.error());
    // Stays empty when the server doesn't know FEAT, and listings then use LIST instead of MLSD.
    m_features.clear();
    if (feat->code == 211) {
        const QStringList pieces = feat->text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Starts at 1 because the first piece is the heading, not a feature.
        for (qsizetype i = 1; i < pieces.size(); ++i) {
            QString piece = pieces[i];
            while (!piece.isEmpty()
                   && (piece.front() == QLatin1Char(' ') || piece.front() == QLatin1Char('\t')))
                piece.remove(0, 1);
            while (!piece.isEmpty()
                   && (piece.back() == QLatin1Char(' ') || piece.back() == QLatin1Char('\t')))
                piece.chop(1);
            // Kept in upper case, so that lookups such as "UTF8" match however the server writes
            // it.
            m_features.insert(piece.toUpper());
        }
    }

    switch (ftp.charset) {
    case FTPClientSettings::Charset::auto_:
        // Automatic mode uses UTF-8 even if the server doesn't announce it, because replies that
        // aren't valid UTF-8 are read as Latin-1 anyway. The OPTS reply isn't judged, as many
        // servers have UTF-8 on without it.
        m_utf8 = true;
        if (m_features.contains(QStringLiteral("UTF8")))
            (void)command(QStringLiteral("OPTS UTF8 ON"));
        break;
    case FTPClientSettings::Charset::utf8:
        m_utf8 = true;
        (void)command(QStringLiteral("OPTS UTF8 ON"));
        break;
    case FTPClientSettings::Charset::latin1:
        m_utf8 = false;
        break;
    }

    // Binary mode keeps the server from converting line ends, which would damage files that aren't
    // text.
    if (auto type = command(QStringLiteral("TYPE I")); !type)
        return std::unexpected(type.error());
    return {};
}

void FTPConnection::quit()
{
    if (m_control) {
        // Shortens the timeout, so a server that no longer answers holds up the goodbye only
        // briefly.
        m_control->setTimeouts(3);
        (void)command(QStringLiteral("QUIT"));
        // Checked again because command() may have dropped the channel itself, for example after
        // an overlong reply.
        if (m_control)
            m_control->close();
    }
    m_control.reset();
}
