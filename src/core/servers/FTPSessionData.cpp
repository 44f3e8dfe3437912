// Data connections, listings and transfers of an FTP session.
#include "core/files/clients/FTPChannel.h"
#include "core/servers/FTPServer.h"
#include "core/servers/FTPSession.h"
#include "core/servers/Ipv4Address.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <numeric>
#include <random>

namespace {

// The size of the copy buffers and the most that one sendfile() call is asked for. It also bounds
// how much is moved between two looks at m_aborted.
constexpr qint64 chunkSize = 262144;

// Closes the descriptor on whichever return path the transfer takes. It must not be copied, as
// both copies would close the same number.
struct FileHandle
{
    int fd = -1;
    ~FileHandle()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// "/a/b.txt" gives "b.txt". Without a slash lastIndexOf() is -1, so the text is returned whole.
QString lastComponent(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// One read of upload data. Through TLS, a close with or without the close notification is the
// end of the data (many clients just close the socket); any other TLS error interrupts.
qint64 readData(FTPChannel& channel, char* buffer, qint64 capacity)
{
    // Returns the byte count, 0 at the end of the data and a negative value on an error; store()
    // tells a complete upload from an interrupted one by this.
    SSL* ssl = channel.ssl();
    if (!ssl)
        return channel.read(buffer, capacity);
    for (;;) {
        size_t count = 0;
        // Cleared first, so that a zero after the call means that the system reported no error,
        // rather than showing a leftover from an earlier call.
        errno = 0;
        const int ok = SSL_read_ex(ssl, buffer, size_t(capacity), &count);
        if (count > 0)
            return qint64(count);
        const int error = SSL_get_error(ssl, ok);
        // errno and the OpenSSL error are both read before ERR_clear_error(). The queue belongs to
        // the thread and has to be empty for the next call, because SSL_get_error() consults it.
        const int systemError = errno;
        const unsigned long detail = ERR_peek_error();
        ERR_clear_error();
        if (error == SSL_ERROR_ZERO_RETURN)
            return 0;
        // A close without notification shows up in one of two ways, depending on the OpenSSL in
        // use: as a system error with errno 0, or as the protocol error tested next.
        if (error == SSL_ERROR_SYSCALL && systemError == 0)
            return 0;
        if (error == SSL_ERROR_SSL && ERR_GET_REASON(detail) == SSL_R_UNEXPECTED_EOF_WHILE_READING)
            return 0;
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)
            continue;
        return -1;
    }
}

} // namespace

// Does nothing when no port is open, so callers need not check first.
void FTPSession::closePassive()
{
    std::lock_guard guard(m_socketLock);
    if (m_passive >= 0) {
        ::close(m_passive);
        m_passive = -1;
    }
}

// Offers one listening port from the configured range. A client has at most one data connection
// pending, so an earlier port, early connection or active address is dropped first, even if no new
// port can be had.
void FTPSession::enterPassive(bool extended)
{
    closePassive();
    dropEarlyData();
    m_active.reset();
    // The port is opened on the local address the client already reached with its control
    // connection, and PASV announces that same address.
    sockaddr_in local {};
    socklen_t size = sizeof local;
    ::getsockname(m_control->fd(), reinterpret_cast<sockaddr*>(&local), &size);

    const FTPSettings& settings = m_server->settings();
    // The two limits may be stored in either order and are cut to 1024–65535: 50010 and 50000 give
    // 50000 to 50010, eleven ports. With 500 and 800, low becomes 1024 and high 800, so the list
    // stays empty and the client gets 425.
    const qint64 low = std::max<qint64>(std::min(settings.passiveMin, settings.passiveMax), 1024);
    const qint64 high = std::min<qint64>(std::max(settings.passiveMin, settings.passiveMax), 65535);
    std::vector<int> ports;
    if (high >= low) {
        ports.resize(size_t(high - low + 1));
        std::iota(ports.begin(), ports.end(), int(low));
        // The order comes from the system's random generator, so the port a client gets does not
        // follow from the ports handed out before.
        std::shuffle(ports.begin(), ports.end(), *QRandomGenerator::system());
    }
    for (int port : ports) {
        const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Without a socket no other port would help either. A failed bind or listen below concerns
        // this one port, so the loop goes on to the next.
        if (sock < 0)
            break;
        sockaddr_in address = local;
        address.sin_port = htons(quint16(port));
        if (::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
            || ::listen(sock, 1) != 0) {
            ::close(sock);
            continue;
        }
        {
            std::lock_guard guard(m_socketLock);
            // Stored before the reply goes out. The port is listening by then, so a client that
            // connects as soon as it reads the reply is queued by the kernel until acceptPassive()
            // runs.
            m_passive = sock;
        }
        if (extended) {
            // EPSV names just the port; the client connects to the host it already uses for the
            // control connection.
            reply(229, QStringLiteral("Entering Extended Passive Mode (|||%1|)").arg(port));
        } else {
            const QString host = ipv4Text(local).replace(QLatin1Char('.'), QLatin1Char(','));
            // The port travels as two numbers: 50000 is sent as 195,80, since 195 * 256 + 80 =
            // 50000.
            reply(
                227,
                QStringLiteral("Entering Passive Mode (%1,%2,%3)").arg(host).arg(port / 256).arg(port % 256));
        }
        return;
    }
    // Reached when the range is empty, when no port in it could be bound or when no socket could
    // be made.
    reply(425, QStringLiteral("No free passive port between %1 and %2").arg(low).arg(high));
}

// Takes four numbers for the address and two for the port. The address is put together again from
// the parsed numbers, so "010" becomes 10 before setActive() compares it as text.
void FTPSession::handlePORT(const QString& argument)
{
    QList<qint64> numbers;
    for (const QString& piece : argument.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 value = piece.trimmed().toLongLong(&ok);
        if (ok)
            numbers.append(value);
    }
    if (numbers.size() != 6) {
        reply(501, QStringLiteral("Bad PORT"));
        return;
    }
    const QString host
        = QStringLiteral("%1.%2.%3.%4").arg(numbers[0]).arg(numbers[1]).arg(numbers[2]).arg(numbers[3]);
    // High byte first: 195,80 gives 195 * 256 + 80 = 50000. setActive() checks the result against
    // the port range.
    setActive(host, (numbers[4] << 8) | numbers[5]);
}

void FTPSession::handleEPRT(const QString& argument)
{
    // Must come before front(), which needs a character to return.
    if (argument.isEmpty()) {
        reply(501, QStringLiteral("Bad EPRT"));
        return;
    }
    const QStringList pieces = argument.split(argument.front());
    bool ok = false;
    const qint64 port = pieces.size() > 3 ? pieces[3].toLongLong(&ok) : 0;
    if (pieces.size() <= 3 || pieces[1] != QLatin1String("1") || !ok) {
        reply(522, QStringLiteral("Use IPv4 (1)"));
        return;
    }
    setActive(pieces[2], port);
}

// Remembers where openData() shall connect; nothing is opened yet. A refused address leaves an
// earlier passive port or active address as it was, an accepted one replaces them.
void FTPSession::setActive(const QString& host, qint64 port)
{
    // Data connections go only back to the client itself: no bouncing to third hosts.
    if (host != m_clientIP || port < 1 || port > 65535) {
        reply(500, QStringLiteral("Data connections go only to your own address"));
        return;
    }
    closePassive();
    dropEarlyData();
    m_active = ipv4SocketAddress(host, int(port));
    reply(200, QStringLiteral("PORT OK"));
}

int FTPSession::acceptPassive(int milliseconds)
{
    int fd = -1;
    pollfd waiting {m_passive, POLLIN, 0};
    // An abort noticed after the wait skips the accept, and the caller gets -1 as for a client
    // that never came.
    if (::poll(&waiting, 1, milliseconds) > 0 && !m_aborted) {
        sockaddr_in peer {};
        socklen_t size = sizeof peer;
        fd = ::accept4(m_passive, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
        // Only the client itself may connect to its passive port.
        if (fd >= 0 && ipv4Text(peer) != m_clientIP) {
            ::close(fd);
            fd = -1;
        }
    }
    closePassive();
    return fd;
}

// Registers the descriptor before anything else, so that abort() can reach the connection from its
// first moment as a channel.
std::unique_ptr<FTPChannel> FTPSession::dataChannel(int fd)
{
    setDataSocket(fd);
    auto channel = std::make_unique<FTPChannel>(fd);
    setSocketTimeouts(fd, m_server->limits().data);
    return channel;
}

namespace {

void setBlocking(int fd, bool blocking)
{
    // Reads the flags first so that just O_NONBLOCK changes and the others survive.
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
}

// The control connection's receive time-out in milliseconds, -1 for none.
int receiveTimeout(int fd)
{
    timeval tv {};
    socklen_t size = sizeof tv;
    // A zero time-out means "no limit" to the kernel, so it must not be passed on as 0, which
    // poll() would take as "do not wait at all". A failed query is treated as no limit, too.
    if (::getsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, &size) != 0 || (tv.tv_sec == 0 && tv.tv_usec == 0))
        return -1;
    // 2 s and 500000 µs give 2500 ms. The value is capped at INT_MAX because poll() takes an int.
    return int(std::min<qint64>(qint64(tv.tv_sec) * 1000 + tv.tv_usec / 1000, INT_MAX));
}

} // namespace

// Returns true as soon as the control connection has something to read or there is no data
// connection to look after; the caller's own read then does the waiting.
bool FTPSession::waitForCommand()
{
    const int timeout = receiveTimeout(m_control->fd());
    // One deadline for the whole wait: steps of the data connection in between do not give the
    // client a fresh time limit.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeout, 0));
    for (;;) {
        int data = -1;
        // Input already held in the control channel would not wake poll(), so the command is
        // handed over without waiting. Without protection there is no handshake to serve and a
        // passive connection can stay queued until openData().
        if (m_protectData && !m_aborted && !m_control->hasBufferedInput()) {
            // Either the port still waits for its client, or the connection is there and its
            // handshake is unfinished. Once m_early is set and no longer handshaking, be it done
            // or failed, there is nothing left to watch.
            if (!m_early && m_passive >= 0)
                data = m_passive;
            else if (m_early && m_early->handshaking)
                data = m_early->channel->fd();
        }
        if (data < 0)
            return true;
        int wait = -1;
        // Recomputed on each round from what is left, and never below 0, since a negative value
        // would make poll() wait without limit.
        if (timeout >= 0)
            wait = int(std::max<qint64>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            deadline - std::chrono::steady_clock::now())
                                            .count(),
                                        0));
        pollfd ready[2] {{m_control->fd(), POLLIN, 0}, {data, POLLIN, 0}};
        const int count = ::poll(ready, 2, wait);
        if (count < 0 && errno == EINTR)
            continue;
        if (count == 0)
            return false;
        // The control connection goes first: with both ready, the command is taken and the data
        // connection is served in the next wait. Errors and hang-ups also return true, so that the
        // following read meets them.
        if (count < 0 || ready[0].revents != 0)
            return true;
        if (data == m_passive)
            acceptEarlyData();
        else
            stepEarlyHandshake();
    }
}

void FTPSession::acceptEarlyData()
{
    // poll() has just reported the connection, so there is no need to wait. It may be gone again
    // or come from another address; then the failure is kept for openData() to report.
    const int fd = acceptPassive(0);
    EarlyData early;
    if (fd < 0) {
        early.failure = QStringLiteral("Couldn’t open the data connection");
        m_early = std::move(early);
        return;
    }
    early.channel = dataChannel(fd);
    early.handshaking = true;
    // One step must not block, or a client that delays its handshake would stop the commands from
    // being answered.
    setBlocking(fd, false);
    m_early = std::move(early);
    // The first handshake bytes may have arrived together with the connection.
    stepEarlyHandshake();
}

// Moves the handshake on as far as the received bytes allow. While it is waiting, m_early stays as
// it is and waitForCommand() calls again when more arrives. Needs m_early with a channel in it.
void FTPSession::stepEarlyHandshake()
{
    EarlyData& early = *m_early;
    const TLSIdentity* identity = m_server->identity();
    FTPChannel::Handshake step = FTPChannel::Handshake::failed;
    if (identity) {
        FTPServer::DataHandshake dataHandshake;
        step = early.channel->stepServerTLS(*identity, FTPChannel::Traffic::bulk);
    }
    if (step == FTPChannel::Handshake::waiting)
        return;
    early.handshaking = false;
    // The transfer code relies on blocking reads and writes with the socket's time limits, so the
    // socket goes back to blocking once the handshake has ended.
    setBlocking(early.channel->fd(), true);
    if (step == FTPChannel::Handshake::failed) {
        // The descriptor is unregistered before the channel gives it up, so that abort() cannot
        // touch a reused number. The same order is kept wherever a data channel is closed.
        setDataSocket(-1);
        early.channel->abort();
        early.channel.reset();
        // No reply here: the client has not sent a transfer command yet and would take it for the
        // answer to another one. openData() sends this text with its 425.
        early.failure = QStringLiteral("TLS on the data connection failed");
    }
}

// Also forgets a recorded failure, so a new PASV or PORT starts without the error of the previous
// attempt.
void FTPSession::dropEarlyData()
{
    if (m_early && m_early->channel) {
        setDataSocket(-1);
        m_early->channel->abort();
    }
    m_early.reset();
}

// Sends 150, then brings up the data connection in the way prepared before: the early one if there
// is one, else an active connect, else the passive port. On failure it sends the 425 itself and
// returns nothing, so callers just return. On success the caller has to close the channel and send
// the final reply.
std::unique_ptr<FTPChannel> FTPSession::openData(const QString& name)
{
    reply(150, QStringLiteral("Opening data connection for %1").arg(name));
    std::unique_ptr<FTPChannel> channel;
    QString failure = QStringLiteral("Couldn’t open the data connection");
    if (m_early) {
        // The prepared connection is good for one transfer. An early entry without a channel
        // stands for a failed attempt and supplies its own reason.
        channel = std::move(m_early->channel);
        if (!channel)
            failure = m_early->failure;
        m_early.reset();
    } else if (m_passive < 0) {
        if (!m_active) {
            reply(425, QStringLiteral("Use PASV or PORT first"));
            return nullptr;
        }
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0) {
            // Registered before connect(), which may take long, so that abort() can reach the
            // socket while it is connecting.
            setDataSocket(fd);
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&*m_active), sizeof *m_active) != 0) {
                setDataSocket(-1);
                ::close(fd);
                fd = -1;
            }
        }
        // Used up even when the connection failed: the next transfer needs a new PORT, EPRT or
        // passive port.
        m_active.reset();
        if (fd >= 0)
            channel = dataChannel(fd);
    } else {
        // The client has 30 seconds to connect to the passive port.
        const int fd = acceptPassive(30000);
        if (fd >= 0)
            channel = dataChannel(fd);
    }
    if (channel && !m_aborted && m_protectData) {
        // Blocking again: a handshake begun early is finished here (the client may have waited for
        // the 150 to go on with it).
        setBlocking(channel->fd(), true);
        const TLSIdentity* identity = m_server->identity();
        FTPServer::DataHandshake dataHandshake;
        if (!identity
            || channel->stepServerTLS(*identity, FTPChannel::Traffic::bulk) != FTPChannel::Handshake::done) {
            setDataSocket(-1);
            channel->close();
            reply(425, QStringLiteral("TLS on the data connection failed"));
            return nullptr;
        }
    }
    if (!channel || m_aborted) {
        if (channel) {
            setDataSocket(-1);
            channel->abort();
        }
        // Also sent after an abort; with no specific reason it is the general text set at the top.
        reply(425, failure);
        return nullptr;
    }
    return channel;
}

// Serves LIST, NLST and MLSD, which differ just in how an entry is written. The whole text is
// built before the data connection opens, so a missing folder is answered with 550 and without a
// 150 before it.
void FTPSession::list(const QString& verb, const QString& argument)
{
    QStringList words;
    // Clients send options in the style of ls, which are skipped: "-la My Folder" lists "My
    // Folder".
    for (const QString& word : argument.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!word.startsWith(QLatin1Char('-')))
            words.append(word);
    }
    const auto entries = listEntries(words.join(QLatin1Char(' ')));
    if (!entries) {
        reply(550, QStringLiteral("No such folder"));
        return;
    }
    QString text;
    // Taken once, so that all lines of a listing are dated against the same moment and zone.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QTimeZone zone = QTimeZone::systemTimeZone();
    for (const Entry& entry : *entries) {
        if (verb == QLatin1String("NLST"))
            text += entry.name;
        else if (verb == QLatin1String("MLSD"))
            text += entry.factsLine();
        else
            text += entry.lsLine(now, zone);
        text += QStringLiteral("\r\n");
    }
    auto channel = openData(QStringLiteral("listing"));
    if (!channel)
        return;
    const bool written = channel->write(text.toUtf8());
    setDataSocket(-1);
    channel->close();
    if (written && !m_aborted)
        reply(226, QStringLiteral("Listing sent"));
    else
        reply(426, QStringLiteral("Listing interrupted"));
}

// Describes one item over the control connection, without a data connection. The name in the facts
// is the full virtual path.
void FTPSession::handleMLST(const QString& argument)
{
    const Resolved resolved = resolve(argument);
    std::optional<Entry> entry;
    // The temporary descriptor lives until the end of this statement, so it is still open while
    // makeEntry() reads from it.
    if (resolved.path)
        entry
            = makeEntry(openResolved(resolved, O_PATH).get(), resolved.virtualPath, resolved.mount->writable);
    QString facts;
    // A folder that exists just as part of a mount's virtual path has no size or date to offer, so
    // it gets a fixed set of facts.
    if (entry)
        facts = entry->factsLine();
    else if (isVirtualFolder(resolved.virtualPath))
        facts = QStringLiteral("type=dir;perm=el; ") + resolved.virtualPath;
    if (facts.isEmpty()) {
        reply(550, QStringLiteral("No such file or folder"));
        return;
    }
    // The line feeds make this a multi-line reply; the space before the facts sets their line
    // apart from the first and last lines.
    reply(250, QStringLiteral("Listing %1\n %2\nEnd").arg(resolved.virtualPath, facts));
}

void FTPSession::retrieve(const QString& argument)
{
    // Taken and cleared before anything can fail, so that a refused download does not pass its
    // offset on to the next transfer.
    const quint64 offset = m_restart;
    m_restart = 0;
    const Resolved resolved = resolve(argument);
    FileHandle file;
    struct stat st
    { };
    // O_NONBLOCK keeps the open from hanging on a named pipe without a writer; the check for a
    // regular file then turns such an item away. release() hands the descriptor to file, which
    // closes it.
    file.fd = openResolved(resolved, O_RDONLY | O_NONBLOCK).release();
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        reply(550, QStringLiteral("File not found"));
        log(QStringLiteral("download refused %1").arg(resolved.virtualPath));
        return;
    }
    off_t position = ::lseek(file.fd, off_t(offset), SEEK_SET) == off_t(offset) ? off_t(offset) : 0;
    auto channel = openData(lastComponent(*resolved.path));
    if (!channel)
        return;
    ServerTransfer shown;
    shown.client = m_clientIP;
    shown.path = resolved.virtualPath;
    shown.direction = ServerTransfer::Direction::download;
    // What is still to be sent: a file of 1000 bytes from offset 400 shows 600. An offset past the
    // end shows 0, and the transfer then ends at once without data.
    shown.size = quint64(std::max<off_t>(st.st_size - position, 0));
    TransferMeter meter(m_server ? m_server->progress() : TransferProgress(), std::move(shown));

    bool interrupted = false;
    bool done = false;
    if (!channel->isSecure()) {
        // Plain data goes from the file to the socket inside the kernel. The socket does not block
        // here, so that the time limit runs from the last byte that went out: a blocking call that
        // sends part of its chunk would start the limit afresh for the rest.
        const int flags = ::fcntl(channel->fd(), F_GETFL);
        ::fcntl(channel->fd(), F_SETFL, flags | O_NONBLOCK);
        const auto limit = m_server->limits().data;
        auto lastByte = std::chrono::steady_clock::now();
        // Leaves in one of three ways: done at the end of the file, interrupted on an error,
        // time-out or abort, or with neither set when sendfile() does not support the file.
        while (!done && !interrupted) {
            if (m_aborted) {
                interrupted = true;
                break;
            }
            // Reads from position and moves it on by the bytes sent; the file's own offset is left
            // alone.
            const ssize_t sent = ::sendfile(channel->fd(), file.fd, &position, size_t(chunkSize));
            if (sent < 0 && errno == EINTR)
                continue;
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                // The wait gets what remains of the limit: with a limit of 60 s and the last byte
                // 20 s ago, poll() waits 40 s at most. Any outcome other than a time-out goes back
                // to sendfile(), which shows the real state.
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    lastByte + limit - std::chrono::steady_clock::now());
                pollfd writable {channel->fd(), POLLOUT, 0};
                if (left.count() <= 0 || ::poll(&writable, 1, int(left.count())) == 0)
                    interrupted = true;
                continue;
            }
            if (sent > 0)
                lastByte = std::chrono::steady_clock::now();
            // An unmoved position proves that nothing has gone out yet, so the copy loop can start
            // from there without sending bytes twice.
            if (sent < 0 && (errno == EINVAL || errno == ENOSYS) && position == off_t(offset))
                break; // this file cannot be sent that way: the copy loop below takes over
            if (sent < 0)
                interrupted = true;
            else if (sent == 0)
                done = true;
            else
                meter.add(quint64(sent));
        }
    }
    if (!done && !interrupted) {
        // Serves TLS channels, whose data must pass through the process to be encrypted, and files
        // sendfile() refused. The socket is set to block again, as write() here has no poll loop
        // around it.
        const int flags = ::fcntl(channel->fd(), F_GETFL);
        ::fcntl(channel->fd(), F_SETFL, flags & ~O_NONBLOCK);
        std::vector<char> buffer(chunkSize);
        ::lseek(file.fd, position, SEEK_SET);
        for (;;) {
            if (m_aborted) {
                interrupted = true;
                break;
            }
            const ssize_t got = ::read(file.fd, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                interrupted = true;
                break;
            }
            if (got == 0)
                break;
            if (!channel->write(QByteArrayView(buffer.data(), got))) {
                interrupted = true;
                break;
            }
            meter.add(quint64(got));
        }
    }
    setDataSocket(-1);
    channel->close();
    meter.finish();
    // m_aborted is asked once more, because an abort may have cut the connection after the last
    // chunk was handed over.
    if (interrupted || m_aborted) {
        log(QStringLiteral("download of %1 interrupted").arg(resolved.virtualPath));
        reply(426, QStringLiteral("Transfer interrupted"));
    } else {
        log(QStringLiteral("sent %1").arg(resolved.virtualPath));
        reply(226, QStringLiteral("Transfer complete"));
    }
}

void FTPSession::store(const QString& argument, bool append)
{
    const quint64 offset = m_restart;
    m_restart = 0;
    // Resolved separately, as writableItem() returns nothing on a refusal and the log line still
    // needs the path.
    const QString virtualPath = resolve(argument).virtualPath;
    const auto item = writableItem(argument);
    if (!item) {
        log(QStringLiteral("upload refused %1 (read-only)").arg(virtualPath));
        return;
    }
    // The folder is held open from here to the last byte: while the client takes its time to
    // connect, no rename elsewhere can swap the folder or the name for a link that leads out.
    const auto parent = heldParentOf(*item);
    struct stat st
    { };
    const bool exists
        = parent && ::fstatat(parent->folder.get(), parent->name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    // STOR on a folder would fail later anyway; checked here, it is answered before a data
    // connection is opened. The mount's own root is compared by path, since its parent lies
    // outside the shared folder.
    if (*item->path == item->root || (exists && S_ISDIR(st.st_mode))) {
        reply(550, QStringLiteral("That’s a folder"));
        return;
    }
    if (!parent) {
        reply(550, QStringLiteral("Couldn’t create the file"));
        return;
    }
    // The data connection first: a client that never connects leaves an existing file untouched.
    auto channel = openData(QFile::decodeName(parent->name));
    if (!channel)
        return;
    // Looked up again, because waiting for the client may have taken long enough for the file to
    // appear or vanish. An existing file keeps its content for APPE or after a REST offset; a
    // plain STOR empties it.
    const bool keep = ::fstatat(parent->folder.get(), parent->name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
        && (offset != 0 || append);
    FileHandle file;
    // Never through a link: the name is the item itself.
    file.fd = ::openat(parent->folder.get(), parent->name.constData(),
                       O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (keep ? 0 : O_TRUNC), 0644);
    if (file.fd < 0) {
        setDataSocket(-1);
        channel->close();
        reply(550, QStringLiteral("Couldn’t create the file"));
        return;
    }
    if (append) {
        ::lseek(file.fd, 0, SEEK_END);
    } else if (offset > 0) {
        // With an existing file of 1000 bytes, REST 400 and STOR keep the first 400, cut off the
        // rest and write from there on. For APPE the offset plays no part: writing starts at the
        // end of the file.
        if (::ftruncate(file.fd, off_t(offset)) == 0)
            ::lseek(file.fd, off_t(offset), SEEK_SET);
    }

    ServerTransfer shown;
    // No size is set, unlike for a download: the protocol does not announce how much the client
    // will send.
    shown.client = m_clientIP;
    shown.path = virtualPath;
    shown.direction = ServerTransfer::Direction::upload;
    TransferMeter meter(m_server ? m_server->progress() : TransferProgress(), std::move(shown));

    std::vector<char> buffer(chunkSize);
    quint64 total = 0;
    bool interrupted = false;
    for (;;) {
        if (m_aborted) {
            interrupted = true;
            break;
        }
        // TLS hands out one record (16 KiB at most) per read: the records already read ahead
        // fill the buffer first, so that the file takes one write for many.
        qint64 got = 0;
        bool ended = false;
        bool failed = false;
        do {
            const qint64 more = readData(*channel, buffer.data() + got, qint64(buffer.size()) - got);
            if (more <= 0) {
                // Bytes read before the end or the error stay counted in got, so they are still
                // written below before the loop stops.
                ended = more == 0;
                failed = more < 0;
                break;
            }
            got += more;
        } while (got < qint64(buffer.size()) && channel->hasBufferedInput());
        qint64 done = 0;
        // write() may take part of the data, so it is repeated with the rest. Giving up leaves
        // done below got, which marks the upload as interrupted, for example on a full disk.
        while (done < got) {
            const ssize_t written = ::write(file.fd, buffer.data() + done, size_t(got - done));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                break;
            done += written;
        }
        // Counts what reached the file, not what arrived from the client, so the logged number
        // matches the bytes stored by this upload.
        total += quint64(done);
        meter.add(quint64(done));
        if (done < got || failed) {
            interrupted = true;
            break;
        }
        if (ended)
            break;
    }
    setDataSocket(-1);
    channel->close();
    meter.finish();
    // An interrupted upload leaves its partial file in place, so the client can ask for SIZE and
    // go on with REST and STOR.
    if (interrupted || m_aborted) {
        log(QStringLiteral("upload of %1 interrupted").arg(virtualPath));
        reply(426, QStringLiteral("Transfer interrupted"));
    } else {
        log(QStringLiteral("received %1 (%2 bytes)").arg(virtualPath).arg(total));
        reply(226, QStringLiteral("Transfer complete"));
    }
}
