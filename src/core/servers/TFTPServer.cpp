/*
 * Serves files from one folder over TFTP. A receive thread reads requests from the listening
 * socket, claims a slot for each and hands it to a detached thread, which answers from a socket of
 * its own. Requested names are confined twice: by comparing resolved paths, and again by opening
 * relative to the folder's descriptor. A download sends one block and waits for its ACK before the
 * next. An upload collects into a temporary file that is renamed over the target before the last
 * ACK. Requests beyond the slot limits are counted and logged in summary.
 */
#include "core/servers/TFTPServer.h"

#include "core/platform/WriteAll.h"
#include "core/servers/Beneath.h"
#include "core/servers/Ipv4Address.h"
#include "core/servers/RealPath.h"
#include "core/servers/TFTPTransfer.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads the big-endian block number from bytes 2 and 3, so callers check for at least 4 bytes
// first. The quint8 casts prevent sign extension: 0x01 0x80 gives 384.
quint16 blockOf(const char* data)
{
    return quint16((quint8(data[2]) << 8) | quint8(data[3]));
}

// Closes a descriptor when it leaves scope.
struct FileHandle
{
    int fd = -1;
    ~FileHandle()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

// The object must be owned by a shared_ptr, because receiveLoop() uses weak_from_this() for its
// request threads.
std::shared_ptr<TFTPServer> TFTPServer::create(const TFTPSettings& settings, ServerLog log,
                                               TransferProgress progress)
{
    return std::shared_ptr<TFTPServer>(new TFTPServer(settings, std::move(log), std::move(progress)));
}

// The log is wrapped here once, so client-supplied names in any message below are escaped. The
// root is made absolute and clean because resolve() compares against it as text.
TFTPServer::TFTPServer(const TFTPSettings& settings, ServerLog log, TransferProgress progress)
    : m_settings(settings)
    , m_log(escapingLog(std::move(log)))
    , m_progress(std::move(progress))
    , m_root(RealPath::clean(QDir(settings.folder).absolutePath()))
{ }

TFTPServer::~TFTPServer()
{
    stop();
}

std::expected<void, BindError> TFTPServer::bind()
{
    const QString address = m_settings.address;
    // Checked before the port is narrowed to 16 bits, where 65605 would turn into 69.
    if (m_settings.port < 0 || m_settings.port > 65535)
        return std::unexpected(BindError {portRangeText(address, m_settings.port)});
    // A host name would read as the broadcast address, which Linux lets a UDP socket bind.
    if (!isIpv4Text(address))
        return std::unexpected(
            BindError {bindFailureText(QStringLiteral("UDP "), address, m_settings.port, EADDRNOTAVAIL)});
    const int sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0)
        return std::unexpected(BindError {QStringLiteral("Couldn’t create a UDP socket.")});
    const int on = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in local = ipv4SocketAddress(address, int(m_settings.port));
    if (::bind(sock, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        // Saved first, because close() may change errno.
        const int error = errno;
        ::close(sock);
        return std::unexpected(
            BindError {bindFailureText(QStringLiteral("UDP "), address, m_settings.port, error)});
    }
    // Asks the system for the actual port, which differs from the setting when that is 0.
    sockaddr_in bound {};
    socklen_t boundSize = sizeof bound;
    ::getsockname(sock, reinterpret_cast<sockaddr*>(&bound), &boundSize);
    m_boundPort = ntohs(bound.sin_port);
    m_sock = sock;
    m_receiver = std::thread([this, sock] { receiveLoop(sock); });
    return {};
}

// May be called repeatedly, and the destructor does so again: a second call finds no socket and no
// thread to join. Only the receive thread is waited for. Request threads are detached, and each
// holds a shared_ptr to the server while it works.
void TFTPServer::stop()
{
    std::lock_guard guard(m_stopLock);
    // Set before the shutdown, so that a loop woken by it already sees the stop.
    m_stopped = true;
    if (m_sock >= 0)
        ::shutdown(m_sock, SHUT_RDWR);
    // The receive thread closes its own socket when it leaves its loop: no descriptor is closed
    // while another thread may still use its number.
    if (m_receiver.joinable() && m_receiver.get_id() != std::this_thread::get_id())
        m_receiver.join();
    m_sock = -1;
}

void TFTPServer::receiveLoop(int sock)
{
    std::vector<char> buffer(2048);
    while (!m_stopped) {
        // Called on every round, so that drops held back by the one-second limit are still logged
        // when no further request arrives.
        reportDropped(false);
        pollfd fd {sock, POLLIN, 0};
        // A bounded wait, so that the loop sees the stop even where a shutdown does not wake it.
        if (::poll(&fd, 1, 250) <= 0)
            continue;
        sockaddr_in from {};
        socklen_t fromSize = sizeof from;
        // poll can report a datagram that is then discarded, for example for a bad checksum.
        // Without MSG_DONTWAIT the thread would block here and miss the stop.
        const ssize_t size = ::recvfrom(sock, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                        reinterpret_cast<sockaddr*>(&from), &fromSize);
        // The signed size also covers the -1 of a failed receive.
        if (size < 5 || m_stopped)
            continue;
        const int opcode = (quint8(buffer[0]) << 8) | quint8(buffer[1]);
        if (opcode != 1 && opcode != 2)
            continue;
        // The slot is claimed before a thread exists, so a flood of requests cannot create threads
        // beyond the limits. handleRequest() gives it back.
        if (!claimSlot(from.sin_addr.s_addr)) {
            noteDropped(from.sin_addr.s_addr);
            continue;
        }
        // A copy, since the next round overwrites the buffer while the request thread is still
        // reading.
        const QByteArray datagram(buffer.data(), size);
        // The weak pointer does not keep the server alive for a request that has not begun. Once
        // locked, the server lives until the request is done.
        std::thread([weak = weak_from_this(), datagram, from] {
            if (const auto server = weak.lock())
                server->handleRequest(datagram, from);
        }).detach();
    }
    reportDropped(true);
    ::close(sock);
}

bool TFTPServer::claimSlot(in_addr_t address)
{
    std::lock_guard guard(m_slotLock);
    // Creates an entry of 0 for a new address. On refusal that entry is removed again, so the map
    // holds only addresses with running transfers and does not grow with refused senders.
    int& fromAddress = m_perAddress[address];
    if (m_running.load() >= maxTransfers || fromAddress >= maxTransfersPerAddress) {
        if (fromAddress == 0)
            m_perAddress.erase(address);
        return false;
    }
    ++fromAddress;
    ++m_running;
    return true;
}

void TFTPServer::releaseSlot(in_addr_t address)
{
    std::lock_guard guard(m_slotLock);
    // The entry goes when its last transfer ends.
    if (const auto it = m_perAddress.find(address); it != m_perAddress.end() && --it->second <= 0)
        m_perAddress.erase(it);
    --m_running;
}

void TFTPServer::noteDropped(in_addr_t address)
{
    // The drop counters are used on the receive thread only and therefore need no lock.
    ++m_dropped[address];
    reportDropped(false);
}

void TFTPServer::reportDropped(bool force)
{
    const auto now = std::chrono::steady_clock::now();
    // At most one line per second, unless forced at the end of the loop. Drops in between stay
    // counted: 1 logged at once and 400 within the next second make two lines, not 401.
    if (m_dropped.empty() || (!force && now - m_lastDropReport < std::chrono::seconds(1)))
        return;
    m_lastDropReport = now;
    quint64 total = 0;
    QStringList senders;
    for (const auto& [address, count] : m_dropped) {
        total += count;
        // Names at most three senders, in the map's order. With five senders the line ends in "2
        // more".
        if (senders.size() < 3) {
            sockaddr_in from {};
            from.sin_addr.s_addr = address;
            senders << ipv4Text(from);
        }
    }
    if (qsizetype(m_dropped.size()) > senders.size())
        senders << QStringLiteral("%1 more").arg(m_dropped.size() - senders.size());
    m_log(QStringLiteral("TFTP: dropped %1 requests from %2 (too many transfers running)")
              .arg(total)
              .arg(senders.join(QStringLiteral(", "))));
    m_dropped.clear();
}

void TFTPServer::handleRequest(const QByteArray& datagram, const sockaddr_in& from)
{
    // Declared before the first return, so every way out of the request gives the slot back
    // exactly once.
    struct Release
    {
        TFTPServer& server;
        in_addr_t address;
        ~Release() { server.releaseSlot(address); }
    } release {*this, from.sin_addr.s_addr};

    if (datagram.size() < 5 || datagram[0] != 0 || (datagram[1] != 1 && datagram[1] != 2))
        return;
    const bool isWrite = datagram[1] == 2;
    // A request is a name, a mode, then pairs of option and value, each ended by a zero byte. A
    // name "a.cfg", mode "octet", "blksize" and "1024" split into five pieces, the last one empty.
    // The loop takes pieces 2 and 3 as a pair and stops at 4, which has no partner.
    const QList<QByteArray> pieces = datagram.mid(2).split('\0');
    const QString name = pieces.isEmpty() ? QString() : QString::fromUtf8(pieces[0]);
    QMap<QString, QString> options;
    for (qsizetype i = 2; i + 1 < pieces.size(); i += 2) {
        const QString option = QString::fromUtf8(pieces[i]);
        // Option names are compared without regard to case, hence the lower-case key. When an
        // option is repeated, the last value wins.
        if (!option.isEmpty())
            options.insert(option.toLower(), QString::fromUtf8(pieces[i + 1]));
    }

    const int sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0)
        return;
    // Answer from the configured address, so that replies come from the address the client used.
    const QString address = m_settings.address.isEmpty() ? QStringLiteral("0.0.0.0") : m_settings.address;
    // Port 0 lets the system choose a fresh port. TFTP tells transfers apart by their ports, so
    // each one needs its own.
    const sockaddr_in local = ipv4SocketAddress(address, 0);
    ::bind(sock, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    TFTPTransfer transfer(sock, from, m_log);
    if (isWrite)
        handleWrite(name, options, transfer);
    else
        handleRead(name, options, transfer);
}

// Maps a requested name to a path below the root by text alone; links are left to the callers.
// Leading slashes are dropped, so "/a.cfg" means a file in the shared folder. With the root
// "/srv/tftp", "../x" cleans to "/srv/x" and gives nothing.
std::optional<QString> TFTPServer::resolve(const QString& name) const
{
    QString relative = name;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    while (relative.endsWith(QLatin1Char('/')))
        relative.chop(1);
    const QString path = RealPath::clean(m_root + QLatin1Char('/') + relative);
    if (!RealPath::isInside(path, m_root))
        return std::nullopt;
    return path;
}

void TFTPServer::handleRead(const QString& name, const QMap<QString, QString>& options,
                            TFTPTransfer& transfer) const
{
    const QString ip = transfer.clientText();
    // Confinement on real paths: a link may lead elsewhere inside the folder, never out of it.
    const auto lexical = resolve(name);
    const auto realRoot = RealPath::resolve(m_root);
    // The root is resolved as well, because it may itself be or contain a link. Comparing a
    // resolved file with an unresolved root would then refuse every request.
    const auto real = lexical ? RealPath::resolve(*lexical) : std::nullopt;
    if (!real || !realRoot || !RealPath::isInside(*real, *realRoot)) {
        transfer.sendError(1, QStringLiteral("File not found"));
        return;
    }
    // Opened below the folder's own descriptor: a link swapped in meanwhile cannot lead out.
    const FileDescriptor root = Beneath::openRoot(*realRoot);
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer; the regular-file test
    // below then refuses it. release() passes the descriptor on to the FileHandle, which closes it
    // on every return.
    FileHandle file {
        root ? Beneath::open(root.get(), Beneath::relativeTo(*real, *realRoot), O_RDONLY | O_NONBLOCK)
                   .release()
             : -1};
    struct stat st
    { };
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        transfer.sendError(1, QStringLiteral("File not found"));
        return;
    }
    // The size is fixed here for the whole transfer, so data appended to the file later is not
    // sent.
    const quint64 size = quint64(st.st_size);
    const auto accepted = negotiateOptions(options, size, false);
    qint64 blockSize = 512;
    // The block size keeps TFTP's default of 512 unless blksize was accepted.
    for (const auto& [option, value] : accepted) {
        if (option == QLatin1String("blksize"))
            blockSize = value.toLongLong();
        else if (option == QLatin1String("timeout"))
            transfer.setTimeout(value.toInt());
    }
    m_log(QStringLiteral("TFTP %1: sending %2 (%3 bytes)").arg(ip, name).arg(size));
    const QString gaveUp = QStringLiteral("TFTP %1: gave up sending %2").arg(ip, name);

    // Accepted options are announced first, and the client confirms them with an ACK of block 0.
    // Without options the first data block is itself the reply to the request.
    if (!accepted.isEmpty()) {
        const auto outcome = transfer.exchange(oackPacket(accepted), [](const char* data, int length) {
            return length >= 4 && data[1] == 4 && data[2] == 0 && data[3] == 0;
        });
        if (outcome != TFTPTransfer::Outcome::answered) {
            m_log(gaveUp);
            return;
        }
    }
    ServerTransfer shown;
    shown.client = ip;
    shown.path = name;
    shown.direction = ServerTransfer::Direction::download;
    shown.size = size;
    // Created after the option exchange, so a client that never confirms does not show up as a
    // transfer. On the early returns below its destructor reports the end.
    TransferMeter meter(m_progress, std::move(shown));
    QByteArray packet(int(4 + blockSize), '\0');
    // Opcode 3 is DATA; the high byte stays 0 from the fill.
    packet[1] = 3;
    // n is 64 bits wide and gives the file offset, while the packet carries only its low 16 bits.
    // Block 65536 is sent as 0, so files with more than 65535 blocks keep their correct offsets.
    for (quint64 n = 1;; ++n) {
        const quint64 offset = (n - 1) * quint64(blockSize);
        // A block shorter than the block size marks the end. With 512, a file of 1000 bytes goes
        // out as 512 and 488, and one of 1024 bytes as 512, 512 and an empty block.
        const quint64 length = offset >= size ? 0 : std::min<quint64>(quint64(blockSize), size - offset);
        qint64 done = 0;
        // pread may return less than asked for. A block must be filled completely, or the client
        // would take the short one for the end.
        while (quint64(done) < length) {
            const ssize_t got
                = ::pread(file.fd, packet.data() + 4 + done, length - done, off_t(offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            // 0 means that the file became shorter after its size was read. The transfer is broken
            // off, since a short block would look like a complete file.
            if (got <= 0) {
                transfer.sendError(0, QStringLiteral("Couldn’t read the file"));
                m_log(gaveUp);
                return;
            }
            done += got;
        }
        const quint16 block = quint16(n);
        packet[2] = char(block >> 8);
        packet[3] = char(block & 0xff);
        // Only the ACK of this very block counts as the answer; the ACK of an earlier one does not
        // move the transfer on.
        const auto outcome
            = transfer.exchange(packet.left(int(4 + length)), [block](const char* data, int size) {
                  return size >= 4 && data[1] == 4 && blockOf(data) == block;
              });
        if (outcome != TFTPTransfer::Outcome::answered) {
            m_log(gaveUp);
            return;
        }
        meter.add(length);
        if (length < quint64(blockSize)) {
            meter.finish();
            m_log(QStringLiteral("TFTP %1: sent %2").arg(ip, name));
            return;
        }
    }
}

void TFTPServer::handleWrite(const QString& name, const QMap<QString, QString>& options,
                             TFTPTransfer& transfer) const
{
    const QString ip = transfer.clientText();
    if (!m_settings.allowUpload) {
        transfer.sendError(2, QStringLiteral("Uploads are turned off"));
        return;
    }
    // The real target: the deepest existing parent and any link at the name itself must stay inside.
    const auto lexical = resolve(name);
    const auto realRoot = RealPath::resolve(m_root);
    const auto real = lexical ? RealPath::resolve(*lexical) : std::nullopt;
    if (!real || !realRoot || !RealPath::isInside(*real, *realRoot)) {
        transfer.sendError(2, QStringLiteral("Access violation"));
        return;
    }
    // Tested on the resolved path without following links, so anything that occupies the name
    // counts as existing.
    if (RealPath::existsNoFollow(*real) && !m_settings.allowOverwrite) {
        transfer.sendError(6, QStringLiteral("File already exists"));
        return;
    }
    const auto accepted = negotiateOptions(options, 0, true);
    qint64 blockSize = 512;
    for (const auto& [option, value] : accepted) {
        if (option == QLatin1String("blksize"))
            blockSize = value.toLongLong();
        else if (option == QLatin1String("timeout"))
            transfer.setTimeout(value.toInt());
    }
    m_log(QStringLiteral("TFTP %1: receiving %2").arg(ip, name));
    const QString timedOut = QStringLiteral("TFTP %1: upload of %2 timed out").arg(ip, name);

    // Missing folders are made now, so that the upload streams into a hidden file beside its
    // target; they are removed again when the upload fails. Everything happens below the folder's
    // own descriptor and, for the file, in its parent folder held open.
    const QString relative = Beneath::relativeTo(*real, *realRoot);
    // "a/b.cfg" splits into the folder "a" and the name "b.cfg". Without a slash the search gives
    // -1, so the folder is empty and the name is the whole text.
    const QString relativeFolder
        = relative.left(std::max<qsizetype>(0, relative.lastIndexOf(QLatin1Char('/'))));
    const QByteArray targetName = QFile::encodeName(relative.mid(relative.lastIndexOf(QLatin1Char('/')) + 1));
    const FileDescriptor root = Beneath::openRoot(*realRoot);
    QStringList created;
    FileDescriptor parent;
    QByteArray temporary;
    FileHandle file;
    bool temporaryMade = false;
    // Undoes everything made so far and can be called at any stage. The temporary file goes before
    // the folders, which must be empty to be removed, and the folders go in reverse order of
    // creation. AT_REMOVEDIR fails on a folder that holds something else by then, so other files
    // are kept.
    auto discard = [&] {
        if (file.fd >= 0)
            ::close(file.fd);
        file.fd = -1;
        if (temporaryMade)
            ::unlinkat(parent.get(), temporary.constData(), 0);
        for (auto it = created.crbegin(); it != created.crend() && root; ++it)
            ::unlinkat(root.get(), QFile::encodeName(*it).constData(), AT_REMOVEDIR);
    };
    // The client hears of a failure instead of an ACK, and the log says why.
    auto fail = [&](int error) {
        // The error code came in by value, so the cleanup cannot change it through errno.
        discard();
        m_log(QStringLiteral("TFTP: couldn’t save %1: %2")
                  .arg(name, QString::fromLocal8Bit(std::strerror(error))));
        if (error == ENOSPC || error == EDQUOT)
            transfer.sendError(3, QStringLiteral("Disk full or allocation exceeded"));
        else
            transfer.sendError(0, QStringLiteral("Couldn’t save the file"));
    };

    if (!root || targetName.isEmpty() || !Beneath::makeFolders(root.get(), relativeFolder, &created))
        return fail(root ? errno : EACCES);
    parent = Beneath::open(root.get(), relativeFolder, O_PATH | O_DIRECTORY);
    // EXDEV and ELOOP are reported as EACCES, so the log speaks of a denied permission and not of
    // devices or link levels.
    if (!parent)
        return fail(errno == EXDEV || errno == ELOOP ? EACCES : errno);
    // O_EXCL: never through a link planted under the temporary name.
    for (int attempt = 0; attempt < 100 && file.fd < 0; ++attempt) {
        // The temporary file lies in the target's own folder, because a rename works only within
        // one file system.
        temporary = ".vornhelm-upload-" + QByteArray::number(QRandomGenerator::system()->generate64(), 36);
        file.fd
            = ::openat(parent.get(), temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        // Only a name already taken is worth another try; any other error would repeat.
        if (file.fd < 0 && errno != EEXIST)
            break;
    }
    if (file.fd < 0)
        return fail(errno);
    // Set only once the file is ours, so that discard() never removes a file that it did not make.
    temporaryMade = true;

    ServerTransfer shown;
    shown.client = ip;
    shown.path = name;
    shown.direction = ServerTransfer::Direction::upload;
    TransferMeter meter(m_progress, std::move(shown));
    // The first answer accepts the request, either as an ACK of block 0 or as the list of accepted
    // options. The client replies to both with block 1.
    QByteArray answer = accepted.isEmpty() ? ackPacket(0) : oackPacket(accepted);
    quint64 received = 0;
    quint16 lastBlock = 0;
    // Each round sends the answer to the previous block and waits for the next one. As in
    // handleRead(), n runs on while the 16-bit block number wraps from 65535 to 0.
    for (quint64 n = 1;; ++n) {
        const quint16 block = quint16(n);
        const auto outcome = transfer.exchange(answer, [block](const char* data, int size) {
            return size >= 4 && data[1] == 3 && blockOf(data) == block;
        });
        if (outcome != TFTPTransfer::Outcome::answered) {
            discard();
            m_log(timedOut);
            return;
        }
        const int payload = transfer.answerSize() - 4;
        // A block is written before its ACK goes out with the next exchange, so a failed write is
        // never acknowledged. EIO stands in when errno was left at 0.
        if (payload > 0 && !writeAll(file.fd, QByteArrayView(transfer.answer() + 4, payload)))
            return fail(errno ? errno : EIO);
        received += quint64(payload);
        meter.add(quint64(std::max(payload, 0)));
        answer = ackPacket(n);
        lastBlock = block;
        // A block that is not full ends the upload, and it may be empty: 1024 bytes at 512 per
        // block end with an empty third one. Its ACK is held back until the file is in place.
        if (payload < blockSize)
            break;
    }

    // Into place before the final ACK, so that a failed rename is not acknowledged as stored.
    struct stat existing
    { };
    ::fchmod(file.fd,
             ::fstatat(parent.get(), targetName.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0
                 ? existing.st_mode & 07777
                 : 0644);
    // The result matters because some file systems report a failed write only on close. The
    // descriptor is set to -1 before fail(), so discard() does not close the number a second time.
    const int closed = ::close(file.fd);
    file.fd = -1;
    if (closed != 0)
        return fail(errno);
    // The rename replaces an existing target in one step, so a reader finds either the old file or
    // the complete new one.
    if (::renameat(parent.get(), temporary.constData(), parent.get(), targetName.constData()) != 0)
        return fail(errno);
    // The temporary name no longer exists, so there is nothing left to remove.
    temporaryMade = false;
    // Sent without waiting for a reply, since a client that receives the last ACK has nothing more
    // to say.
    transfer.send(answer);
    meter.finish();
    m_log(QStringLiteral("TFTP %1: received %2 (%3 bytes)").arg(ip, name).arg(received));

    // Dally: when the final ACK is lost the client repeats its last block; answer it again.
    while (transfer.wait(std::chrono::seconds(transfer.timeout()), [lastBlock](const char* data, int size) {
        // Only a repeat of the last block is answered. The loop ends with the first wait that
        // brings none, and the slot stays taken until then.
        return size >= 4 && data[1] == 3 && blockOf(data) == lastBlock;
    }) == TFTPTransfer::Outcome::answered)
        transfer.send(answer);
}
