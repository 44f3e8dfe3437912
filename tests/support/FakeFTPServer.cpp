/*
 * Plays the server side of FTP for client tests. An acceptor thread takes loopback connections and
 * starts one worker thread for each, which greets the client, records each command line and acts
 * on the scripted or default response to it. The script, the logs and the flags are shared between
 * these threads and the test under one mutex. The greeting and the implicit TLS switch are read
 * outside it, so set them before a client connects. Destruction stops the acceptor first, then
 * cuts the control connections and joins the workers.
 */
#include "FakeFTPServer.h"

#include "LoopbackSocket.h"

#include "core/files/clients/FTPChannel.h"
#include "core/files/clients/TLSIdentity.h"

#include <QScopeGuard>

#include <optional>

#include <sys/socket.h>

namespace {

// A reply of "211-Features\n211 End" goes out as two lines, each ended by CR LF, in a single
// write.
bool sendReply(FTPChannel& channel, const QString& reply)
{
    QByteArray bytes;
    for (const QString& line : reply.split(QLatin1Char('\n')))
        bytes += line.toUtf8() + "\r\n";
    return channel.write(bytes);
}

// One line without its CR LF, or nothing when the client has gone.
std::optional<QString> readLine(FTPChannel& channel, QByteArray& buffer)
{
    // Lines already in `buffer` are handed out before more is read, so two commands that arrive in
    // one read come back from two calls.
    for (;;) {
        const qsizetype newline = buffer.indexOf('\n');
        if (newline >= 0) {
            QByteArray line = buffer.left(newline);
            buffer.remove(0, newline + 1);
            if (line.endsWith('\r'))
                line.chop(1);
            return QString::fromUtf8(line);
        }
        char chunk[4096];
        const qint64 n = channel.read(chunk, sizeof chunk);
        // An unfinished line at the end of the connection is dropped, not returned as a command.
        if (n <= 0)
            return std::nullopt;
        buffer.append(chunk, n);
    }
}

} // namespace

FakeFTPServer::FakeFTPServer(std::shared_ptr<TLSIdentity> identity)
    : m_identity(std::move(identity))
{
    m_listener = LoopbackSocket::listen(&m_port);
    m_acceptor = std::thread([this] {
        for (int index = 0;; ++index) {
            const int fd = LoopbackSocket::accept(m_listener, 60000);
            std::lock_guard guard(m_lock);
            // A failed accept ends the loop for good. The stop flag is tested under the lock, so
            // no session or worker is added once the destructor has set it.
            if (fd < 0 || m_stopping) {
                LoopbackSocket::close(fd);
                return;
            }
            // These entries and the worker are added under one lock, so `index` is the position in
            // both lists before the worker can use it.
            m_sessions.append(QStringList());
            m_ended.push_back(false);
            m_controlFds.push_back(fd);
            m_workers.emplace_back([this, fd, index] { serve(fd, index); });
        }
    });
}

FakeFTPServer::~FakeFTPServer()
{
    {
        std::lock_guard guard(m_lock);
        m_stopping = true;
    }
    ::shutdown(m_listener, SHUT_RDWR);
    // After this join m_workers no longer grows and can be walked without the lock. The lock must
    // not be held over the joins: a worker takes it on its way out.
    m_acceptor.join();
    {
        // Connections that a client left open end now instead of at their time-out.
        std::lock_guard guard(m_lock);
        for (int fd : m_controlFds)
            ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& worker : m_workers)
        worker.join();
    LoopbackSocket::close(m_listener);
}

void FakeFTPServer::on(const QString& key, const QList<Response>& responses)
{
    std::lock_guard guard(m_lock);
    m_script[key] = responses;
}

QList<QStringList> FakeFTPServer::sessions() const
{
    std::lock_guard guard(m_lock);
    return m_sessions;
}

QStringList FakeFTPServer::commands() const
{
    std::lock_guard guard(m_lock);
    QStringList all;
    for (const QStringList& session : m_sessions) {
        for (const QString& line : session) {
            if (line != QLatin1String("QUIT"))
                all << line;
        }
    }
    return all;
}

QMap<QString, QByteArray> FakeFTPServer::uploads() const
{
    std::lock_guard guard(m_lock);
    return m_uploads;
}

int FakeFTPServer::connections() const
{
    std::lock_guard guard(m_lock);
    return int(m_sessions.size());
}

bool FakeFTPServer::ended(int index) const
{
    std::lock_guard guard(m_lock);
    // An index not accepted yet gives false, so a test can poll for a connection that is still to
    // come.
    return index >= 0 && index < int(m_ended.size()) && m_ended[index];
}

std::vector<bool> FakeFTPServer::dataSessionsReused() const
{
    std::lock_guard guard(m_lock);
    return m_dataReused;
}

FakeFTPServer::Response FakeFTPServer::responseFor(const QString& line)
{
    std::lock_guard guard(m_lock);
    const QString verb = line.section(QLatin1Char(' '), 0, 0).toUpper();
    // The exact line wins over its verb. The verb is put in upper case: "retr a.txt" is looked up
    // as "retr a.txt", then as "RETR", so a script key for a verb has to be in upper case.
    for (const QString& key : {line, verb}) {
        auto it = m_script.find(key);
        // With responses A and B, the first match takes A out, and B then answers that match and
        // those after it. An empty list falls through to the defaults.
        if (it != m_script.end() && !it->isEmpty())
            return it->size() > 1 ? it->takeFirst() : it->first();
    }
    using A = Response::Action;
    if (verb == QLatin1String("USER"))
        return {QStringLiteral("331 Password required.")};
    if (verb == QLatin1String("PASS"))
        return {QStringLiteral("230 Logged in.")};
    if (verb == QLatin1String("FEAT"))
        return {QStringLiteral("211 No features")};
    if (verb == QLatin1String("EPSV"))
        return {QStringLiteral("229 Entering Extended Passive Mode (|||%1|)"), A::passive};
    if (verb == QLatin1String("PASV"))
        return {QStringLiteral("227 Entering Passive Mode (127,0,0,2,%2)"), A::passive};
    if (verb == QLatin1String("QUIT"))
        return {QStringLiteral("221 Goodbye."), A::close};
    if (verb == QLatin1String("PWD"))
        return {QStringLiteral("257 \"/\" is the current directory")};
    if (QStringList({"TYPE", "OPTS", "PBSZ", "PROT", "CWD", "MKD", "RMD", "DELE", "SITE", "MFMT", "RNTO"})
            .contains(verb))
        return {QStringLiteral("200 OK")};
    if (verb == QLatin1String("RNFR"))
        return {QStringLiteral("350 Ready for RNTO.")};
    // RETR, STOR and the listing commands end here unless scripted, so a test of transfers must
    // script them.
    return {QStringLiteral("502 Command not implemented.")};
}

void FakeFTPServer::serve(int fd, int index)
{
    using A = Response::Action;
    // Marked on every way out, after the control channel below has closed.
    const auto markEnded = qScopeGuard([this, index] {
        std::lock_guard guard(m_lock);
        m_ended[index] = true;
    });
    FTPChannel control(fd);
    control.setTimeouts(30);
    if (m_implicit && (!m_identity || !control.startServerTLS(*m_identity)))
        return;
    if (!sendReply(control, m_greeting))
        return;
    QByteArray buffer;
    int passiveListener = -1;
    bool protP = false;
    for (;;) {
        const std::optional<QString> line = readLine(control, buffer);
        if (!line)
            break;
        {
            // Recorded before the reply is sent, so a client that has its reply can rely on the
            // command being in the log.
            std::lock_guard guard(m_lock);
            m_sessions[index].append(*line);
        }
        if (line->startsWith(QLatin1String("PROT P")))
            protP = true;
        const Response response = responseFor(*line);
        if (response.action == A::closeSilently)
            break;
        if (response.action == A::passive) {
            // A repeated EPSV or PASV replaces the listener of the one before.
            LoopbackSocket::close(passiveListener);
            int port = 0;
            passiveListener = LoopbackSocket::listen(&port);
            QString reply = response.reply;
            reply.replace(QStringLiteral("%1"), QString::number(port));
            // The port goes out as its high and low bytes: 50000 gives "195,80", as 195 * 256 + 80
            // = 50000.
            reply.replace(QStringLiteral("%2"), QStringLiteral("%1,%2").arg(port >> 8).arg(port & 0xFF));
            sendReply(control, reply);
            continue;
        }
        if (!sendReply(control, response.reply))
            break;
        if (response.action == A::startTLS) {
            // Plain text that came in behind the command is dropped, so it cannot be taken for a
            // command sent under TLS.
            buffer.clear();
            if (!m_identity || !control.startServerTLS(*m_identity))
                break;
        } else if (response.action == A::close) {
            break;
        } else if (response.action == A::sendData || response.action == A::receiveData) {
            const int dataFd = LoopbackSocket::accept(passiveListener, 10000);
            LoopbackSocket::close(passiveListener);
            // A listener serves one transfer; the next one needs its own EPSV or PASV.
            passiveListener = -1;
            if (dataFd < 0)
                continue;
            FTPChannel data(dataFd);
            data.setTimeouts(30);
            if (protP && control.isSecure()) {
                if (!m_identity || !data.startServerTLS(*m_identity))
                    continue;
                std::lock_guard guard(m_lock);
                m_dataReused.push_back(data.sessionReused());
            }
            if (response.action == A::sendData) {
                data.write(response.data);
            } else {
                QByteArray received;
                char chunk[65536];
                qint64 n = 0;
                while ((n = data.read(chunk, sizeof chunk)) > 0)
                    received.append(chunk, n);
                std::lock_guard guard(m_lock);
                // Stored before the final reply, so a client that has seen it finds the upload
                // here. The same command line sent again replaces the earlier bytes.
                m_uploads[*line] = received;
            }
            // The end of the data connection marks the end of the file for the client, so it comes
            // before the final reply.
            data.close();
            if (!response.finalReply.isEmpty())
                sendReply(control, response.finalReply);
        }
    }
    LoopbackSocket::close(passiveListener);
}
