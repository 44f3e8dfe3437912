/*
 * Serves one FTP client: reads its commands, maps its virtual paths onto shared folders and builds
 * listing lines. run() leads the session from greeting to close, with readLine() supplying
 * commands and reply() sending answers. Paths go through normalizePath() and resolve(), which
 * gives a real path only when it lies inside the mount's folder; openResolved() and heldParentOf()
 * then work from a descriptor of that folder. Lookups take the first matching mount, so
 * prepareMounts() has to sort them beforehand. abort() may come from another thread, which is why
 * the sockets it shuts down are guarded by m_socketLock.
 */
#include "core/servers/FTPSession.h"

#include "core/files/clients/FTPChannel.h"
#include "core/servers/FTPServer.h"
#include "core/servers/Ipv4Address.h"
#include "core/servers/RealPath.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTextBoundaryFinder>

#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Counts graphemes, so an e followed by a combining accent is one character. toNextBoundary()
// gives -1 after the end, which stops the loop.
qsizetype characterCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

// "/a/b" gives "/a"; "/a", "/" and a text without a slash give "/".
QString parentOf(const QString& normalPath)
{
    const qsizetype slash = normalPath.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : normalPath.left(slash);
}

// "/a/b" gives "b" and "/" gives an empty text. Without a slash, lastIndexOf() is -1 and the whole
// text is returned.
QString lastComponent(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The order of a file manager: case-insensitive, runs of digits compared by their value; the
// same in every locale, so that listings do not change with the environment.
int naturalCompare(const QString& a, const QString& b)
{
    // For "file2" and "file10" the letters match, then the runs "2" and "10" are compared as
    // numbers, so "file2" comes first.
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i;
            qsizetype ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            // Without leading zeros the longer run is the larger number, and runs of equal length
            // compare as text. No conversion to an integer means that no run is too long. One
            // digit is kept, so "000" becomes "0".
            QStringView da = QStringView(a).mid(i, ei - i);
            QStringView db = QStringView(b).mid(j, ej - j);
            while (da.size() > 1 && da.front() == QLatin1Char('0'))
                da = da.mid(1);
            while (db.size() > 1 && db.front() == QLatin1Char('0'))
                db = db.mid(1);
            if (da.size() != db.size())
                return da.size() < db.size() ? -1 : 1;
            if (const int c = da.compare(db); c != 0)
                return c < 0 ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        const QChar ca = a[i].toCaseFolded();
        const QChar cb = b[j].toCaseFolded();
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    // Equal up to the end of one name: the shorter comes first.
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    // Names such as "a01" and "a1", or "A" and "a", tie above; the plain comparison gives them a
    // fixed order, and 0 is left for identical names.
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

// The time is cut to whole seconds. The writable flag is the caller's and has nothing to do with
// the mode bits in st.
FTPSession::Entry entryOf(const struct stat& st, const QString& name, bool writable)
{
    return FTPSession::Entry {name, S_ISDIR(st.st_mode), quint64(st.st_size),
                              QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec, Qt::UTC), writable};
}

// The names in an open folder, "." and ".." left out; none when it cannot be read.
QStringList folderNames(int folder)
{
    QStringList names;
    if (folder < 0)
        return names;
    // closedir() also closes the descriptor given to fdopendir(), so it gets a duplicate and the
    // caller keeps its own. Both share one read position: a second call on the same descriptor
    // would start where the first ended.
    const int copy = ::dup(folder);
    DIR* listing = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (!listing) {
        // A failed fdopendir() does not take the descriptor over.
        if (copy >= 0)
            ::close(copy);
        return names;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(QFile::decodeName(name));
    }
    ::closedir(listing);
    return names;
}

} // namespace

// MARK: Mounts

void FTPSession::sortMountsLongestFirst(QList<FTPSettings::Mount>& mounts)
{
    // Puts "/pub/music" before "/pub", so that the first match in a lookup is the deepest mount.
    // The sort is stable: of two mounts with the same path, the one listed first in the account
    // wins.
    std::stable_sort(mounts.begin(), mounts.end(), [](const auto& a, const auto& b) {
        return characterCount(a.virtual_) > characterCount(b.virtual_);
    });
}

bool FTPSession::prepareMounts(const QList<FTPSettings::Mount>& accountMounts)
{
    QList<FTPSettings::Mount> prepared;
    for (FTPSettings::Mount mount : accountMounts) {
        // QDir would take an empty folder for the program's current directory.
        if (mount.folder.isEmpty())
            continue;
        // Lookups compare texts, so each mount path needs the form that normalizePath() gives to
        // client paths: "pub/" becomes "/pub".
        mount.virtual_ = normalizePath(mount.virtual_, QStringLiteral("/"));
        prepared.append(mount);
    }
    sortMountsLongestFirst(prepared);
    m_mounts = prepared;
    return !m_mounts.isEmpty();
}

// MARK: Paths

QString FTPSession::normalizePath(const QString& path, const QString& cwd)
{
    QString p = path;
    // Backslashes count as separators, so "..\x" is handled as two components. A file with a
    // backslash in its name cannot be addressed as a result.
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList components;
    // A relative path continues from cwd: "../c" in "/a/b" gives "/a/c".
    if (!p.startsWith(QLatin1Char('/')))
        components = cwd.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& piece : p.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (piece == QLatin1String("."))
            continue;
        if (piece == QLatin1String("..")) {
            // At the top ".." has no effect, so "/../../x" gives "/x". This works on the text
            // alone; links are followed in resolve().
            if (!components.isEmpty())
                components.removeLast();
            continue;
        }
        components.append(piece);
    }
    return QLatin1Char('/') + components.join(QLatin1Char('/'));
}

FTPSession::Resolved FTPSession::resolve(const QString& path) const
{
    // Early returns leave path unset but virtualPath filled, which listEntries() still needs to
    // show folders that exist only through mounts.
    Resolved result;
    result.virtualPath = normalizePath(path.isEmpty() ? QStringLiteral(".") : path, m_cwd);
    const QString& v = result.virtualPath;

    const FTPSettings::Mount* mount = nullptr;
    for (const FTPSettings::Mount& m : m_mounts) {
        // The added slash makes the mount "/pub" cover "/pub/a" but not "/public".
        if (m.virtual_ == QLatin1String("/") || m.virtual_ == v
            || v.startsWith(m.virtual_ + QLatin1Char('/'))) {
            mount = &m;
            break;
        }
    }
    if (!mount)
        return result;

    // "/pub/a" under the mount "/pub" leaves "/a"; under "/" the path is kept whole.
    const QString rest = mount->virtual_ == QLatin1String("/") ? v : v.mid(mount->virtual_.size());
    // The shared folder is resolved as well, so that the checks below compare real paths with real
    // paths, even when the configured folder is reached through a link.
    const auto root = RealPath::resolve(RealPath::clean(QDir(mount->folder).absolutePath()));
    if (!root)
        return result;
    const QString candidate = RealPath::clean(*root + QLatin1Char('/') + rest);

    // The real place the path leads to. A name that does not exist yet maps into its real parent
    // folder; a dangling link is kept as the link, but only when its target stays inside too.
    QString target;
    // exists() follows links, so a dangling link goes to the other branch.
    if (QFileInfo::exists(candidate)) {
        const auto real = RealPath::resolve(candidate);
        if (!real)
            return result;
        target = *real;
    } else {
        const auto parent = RealPath::resolve(parentOf(candidate));
        if (!parent)
            return result;
        target = RealPath::clean(*parent + QLatin1Char('/') + lastComponent(candidate));
        // Something found here without following links, though exists() saw nothing, is normally a
        // dangling link. Opening it to create a file could create that file at the link's target,
        // so the target is checked too.
        if (target != *root && RealPath::existsNoFollow(target)) {
            const auto eventual = RealPath::resolve(target);
            if (!eventual || !RealPath::isInside(*eventual, *root))
                return result;
        }
    }
    // Applies to both branches: a link in the shared folder that leads to "/etc" ends here without
    // a path.
    if (!RealPath::isInside(target, *root))
        return result;
    // These three are set together, so a caller that has tested path may use mount and root.
    result.path = target;
    result.mount = *mount;
    result.root = *root;
    return result;
}

// Picks the mount by the same rule as resolve(), without touching the disk. The pointer leads into
// m_mounts and is good only until the list changes.
const FTPSettings::Mount* FTPSession::mountFor(const QString& v) const
{
    for (const FTPSettings::Mount& m : m_mounts) {
        if (m.virtual_ == QLatin1String("/") || m.virtual_ == v
            || v.startsWith(m.virtual_ + QLatin1Char('/')))
            return &m;
    }
    return nullptr;
}

// Names that the mount paths alone place directly under a folder. With a mount at "/pub/music",
// "/" gives "pub" and "/pub" gives "music"; a name shared by several mounts appears once.
QStringList FTPSession::virtualChildren(const QString& virtualPath) const
{
    const QString prefix = virtualPath == QLatin1String("/") ? virtualPath : virtualPath + QLatin1Char('/');
    QStringList names;
    for (const FTPSettings::Mount& m : m_mounts) {
        if (m.virtual_ == QLatin1String("/") || !m.virtual_.startsWith(prefix))
            continue;
        const QStringList parts = m.virtual_.mid(prefix.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (!parts.isEmpty() && !names.contains(parts.first()))
            names.append(parts.first());
    }
    return names;
}

// True for mount points and the folders leading to them, whether or not anything exists on disk.
// The root is answered separately because it has no name to find in a parent.
bool FTPSession::isVirtualFolder(const QString& virtualPath) const
{
    if (virtualPath == QLatin1String("/"))
        return true;
    return virtualChildren(parentOf(virtualPath)).contains(lastComponent(virtualPath));
}

// MARK: Listings

std::optional<FTPSession::Entry> FTPSession::makeEntry(int fd, const QString& name, bool writable)
{
    // Read from the descriptor, so the attributes belong to the item that was opened, even if its
    // name now leads to another.
    struct stat st
    { };
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return std::nullopt;
    return entryOf(st, name, writable);
}

// Opens by the path relative to the shared folder's descriptor instead of the absolute text. An
// empty descriptor stands for a path that did not resolve as well as for a failed open.
FileDescriptor FTPSession::openResolved(const Resolved& resolved, int flags) const
{
    if (!resolved.path)
        return FileDescriptor();
    const FileDescriptor root = Beneath::openRoot(resolved.root);
    if (!root)
        return FileDescriptor();
    return Beneath::open(root.get(), Beneath::relativeTo(*resolved.path, resolved.root), flags);
}

// Takes the same steps as openResolved(), but asks for the folder holding the item.
std::optional<Beneath::Parent> FTPSession::heldParentOf(const Resolved& resolved) const
{
    if (!resolved.path)
        return std::nullopt;
    const FileDescriptor root = Beneath::openRoot(resolved.root);
    if (!root)
        return std::nullopt;
    return Beneath::openParent(root.get(), Beneath::relativeTo(*resolved.path, resolved.root));
}

// A file gives a single entry for itself; a folder gives its visible items, then the mount points
// below it. No value means that the path is neither real nor virtual, while an empty list is a
// folder with nothing to show.
std::optional<QList<FTPSession::Entry>> FTPSession::listEntries(const QString& path) const
{
    const Resolved resolved = resolve(path);
    QList<Entry> entries;
    const bool isVirtual = isVirtualFolder(resolved.virtualPath);
    if (resolved.path) {
        const bool writable = resolved.mount->writable;
        // O_PATH is enough for fstat(); it needs no read permission on the item and does not wait
        // on a FIFO.
        const FileDescriptor item = openResolved(resolved, O_PATH);
        struct stat st
        { };
        const bool exists = item && ::fstat(item.get(), &st) == 0;
        if (exists && !S_ISDIR(st.st_mode)) {
            entries.append(entryOf(st, lastComponent(*resolved.path), writable));
            return entries;
        }
        // A virtual folder is still listed when its real folder is missing, with only its mount
        // points.
        if (!exists && !isVirtual)
            return std::nullopt;
        if (exists) {
            // An O_PATH descriptor cannot be read. Opening "." from it gives a readable one for
            // the same folder, even if that has been renamed since.
            const FileDescriptor folder(::openat(item.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            QStringList names = folderNames(folder.get());
            // Hidden items are never listed, and a name with a line break would forge listing lines.
            names.removeIf([](const QString& name) {
                return name.startsWith(QLatin1Char('.')) || name.contains(QLatin1Char('\n'))
                    || name.contains(QLatin1Char('\r'));
            });
            std::stable_sort(names.begin(), names.end(),
                             [](const QString& a, const QString& b) { return naturalCompare(a, b) < 0; });
            const FileDescriptor root = Beneath::openRoot(resolved.root);
            for (const QString& name : names) {
                // A link is shown with its target's attributes only when the target lies in the
                // shared folder too; otherwise with its own, so that nothing outside shows.
                const auto real = RealPath::resolve(*resolved.path + QLatin1Char('/') + name);
                FileDescriptor child;
                if (root && real && RealPath::isInside(*real, resolved.root))
                    child = Beneath::open(root.get(), Beneath::relativeTo(*real, resolved.root), O_PATH);
                struct stat childStat
                { };
                // Links that lead outside or nowhere have no child and fall back to their own
                // attributes, so they appear as files. An item deleted since the names were read
                // fails both calls and is left out.
                if ((child && ::fstat(child.get(), &childStat) == 0)
                    || ::fstatat(folder.get(), QFile::encodeName(name).constData(), &childStat,
                                 AT_SYMLINK_NOFOLLOW)
                        == 0)
                    entries.append(entryOf(childStat, name, writable));
            }
        }
    } else if (!isVirtual) {
        return std::nullopt;
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QString& name : virtualChildren(resolved.virtualPath)) {
        // A real item keeps its entry when a mount point has the same name. The mount points added
        // here get size 0, the current time and no write permission, even if the mount itself is
        // writable.
        const bool taken
            = std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return e.name == name; });
        if (!taken)
            entries.append(Entry {name, true, 0, now, false});
    }
    return entries;
}

// The C locale keeps the digits ASCII. 5 March 2024, 07:08:09 UTC gives "20240305070809".
QString mlsxTime(const QDateTime& date)
{
    return QLocale::c().toString(date.toUTC(), QStringLiteral("yyyyMMddHHmmss"));
}

QString FTPSession::Entry::factsLine() const
{
    const QString perm = isDir ? (writable ? QStringLiteral("elcdmf") : QStringLiteral("el"))
                               : (writable ? QStringLiteral("rwdf") : QStringLiteral("r"));
    // The name goes in with the last, multi-argument arg(), which replaces in one pass, so a file
    // name containing "%1" stays as it is. A writable 12-byte file gives
    // "type=file;size=12;modify=20240305070809;perm=rwdf; a.txt".
    return QStringLiteral("type=%1;size=%2;modify=%3;perm=%4; %5")
        .arg(isDir ? QStringLiteral("dir") : QStringLiteral("file"))
        .arg(size)
        .arg(mlsxTime(date), perm, name);
}

QString FTPSession::Entry::lsLine(const QDateTime& now, const QTimeZone& zone) const
{
    const QString mode = isDir ? (writable ? QStringLiteral("drwxr-xr-x") : QStringLiteral("dr-xr-xr-x"))
                               : (writable ? QStringLiteral("-rw-r--r--") : QStringLiteral("-r--r--r--"));
    // Beyond 180 days (15552000 seconds) the year replaces the time of day. A date in the future
    // gives a negative difference and keeps the time.
    const bool old = date.secsTo(now) > 15552000;
    const QString dateText = QLocale::c().toString(
        date.toTimeZone(zone), old ? QStringLiteral("MMM dd  yyyy") : QStringLiteral("MMM dd HH:mm"));
    // The size fills 12 columns, so 1234 gets eight spaces in front; a longer number is not cut.
    return mode + QStringLiteral(" 1 ftp ftp ") + QString::number(size).rightJustified(12, QLatin1Char(' '))
        + QLatin1Char(' ') + dateText + QLatin1Char(' ') + name;
}

// Takes the clock and time zone from the system; the other overload leaves both to the caller, so
// its result is repeatable.
QString FTPSession::Entry::lsLine() const
{
    return lsLine(QDateTime::currentDateTimeUtc(), QTimeZone::systemTimeZone());
}

// MARK: Connection

void setSocketTimeouts(int fd, std::chrono::milliseconds limit)
{
    // A zero time-out means none: keep at least a millisecond.
    const qint64 ms = std::max<qint64>(limit.count(), 1);
    // 1500 ms becomes 1 s and 500000 µs. The limit holds for each single read or write, not for
    // their sum.
    const timeval tv {time_t(ms / 1000), suseconds_t((ms % 1000) * 1000)};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// Leaves the session without a control channel or server. abort() and log() test for that; run()
// and reply() need both or one of them and must not be called.
FTPSession::FTPSession() = default;

// Called on the accept thread while the server's lock is held, so network work belongs in run().
FTPSession::FTPSession(int fd, const sockaddr_in& peer, FTPServer* server)
    : m_control(std::make_unique<FTPChannel>(fd))
    , m_clientIP(ipv4Text(peer))
    , m_peerAddress(peer.sin_addr.s_addr)
    , m_server(server)
    , m_proto(server->listener().proto)
{ }

FTPSession::~FTPSession()
{
    closePassive();
}

// Shuts the sockets down without closing them: blocked calls on the session's thread wake up, and
// the descriptors stay its own to close. The flag is set first, so that the command loop finds it
// when woken.
void FTPSession::abort()
{
    m_aborted = true;
    std::lock_guard guard(m_socketLock);
    if (m_control && !m_controlClosed)
        ::shutdown(m_control->fd(), SHUT_RDWR);
    if (m_dataFd >= 0)
        ::shutdown(m_dataFd, SHUT_RDWR);
    if (m_passive >= 0)
        ::shutdown(m_passive, SHUT_RDWR);
}

// Makes the data socket known to abort(). It has to be withdrawn with -1 before the descriptor is
// closed, or abort() could hit a reused number.
void FTPSession::setDataSocket(int fd)
{
    std::lock_guard guard(m_socketLock);
    m_dataFd = fd;
}

void FTPSession::run()
{
    const FTPServer::Limits& limits = m_server->limits();
    m_loginDeadline = std::chrono::steady_clock::now() + limits.login;
    // The implicit TLS handshake and the greeting fall within the time before login too.
    setSocketTimeouts(m_control->fd(), limits.login);
    // Replies go out at once: a reply written while an earlier small segment is unacknowledged
    // (the TLS session tickets after the handshake, a multi-line reply) would otherwise wait for
    // the client's delayed acknowledgement, 40 ms.
    const int noDelay = 1;
    ::setsockopt(m_control->fd(), IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    bool greet = true;
    // With implicit TLS the handshake precedes the greeting. If the identity is missing or the
    // handshake fails, nothing is sent and only the cleanup below runs.
    if (m_proto == FTPSettings::Security::implicit) {
        const TLSIdentity* identity = m_server->identity();
        greet = identity && !m_aborted && m_control->startServerTLS(*identity);
    }
    if (greet) {
        reply(220, QStringLiteral("Vornhelm FTP server ready"));
        while (!m_aborted) {
            const auto line = readLine();
            if (!line)
                break;
            // Split at the first space only: "cwd my folder" gives the verb "CWD" and the argument
            // "my folder".
            const qsizetype space = line->indexOf(QLatin1Char(' '));
            const QString verb = (space < 0 ? *line : line->left(space)).toUpper();
            const QString argument = space < 0 ? QString() : line->mid(space + 1);
            // A NUL would cut the name short in the file system, a line break forge a reply.
            if (argument.contains(QChar(0)) || argument.contains(QLatin1Char('\r'))
                || argument.contains(QLatin1Char('\n'))) {
                reply(501, QStringLiteral("Invalid character in the argument"));
                continue;
            }
            if (!handle(verb, argument))
                break;
        }
    }
    closePassive();
    dropEarlyData();
    {
        // Set under the lock before the close, so that abort() cannot shut down a descriptor
        // number that has since been reused.
        std::lock_guard guard(m_socketLock);
        m_controlClosed = true;
    }
    m_control->close();
}

// Returns one line and keeps the bytes after it for the next call: "USER a" and "PASS b" arriving
// together are returned by two calls with a single read. No value ends the session.
std::optional<QString> FTPSession::readLine()
{
    for (;;) {
        const qsizetype end = m_lineBuffer.indexOf('\n');
        if (end >= 0) {
            QByteArray line = m_lineBuffer.left(end);
            m_lineBuffer.remove(0, end + 1);
            // Lines ending in a bare LF are accepted too.
            if (line.endsWith('\r'))
                line.chop(1);
            return QString::fromUtf8(line);
        }
        // Checked only while no line end is buffered and before the next read, so the buffer can
        // grow to 8192 + 4096 = 12288 bytes at most.
        if (m_lineBuffer.size() > 8192)
            return std::nullopt;
        // Worked out anew on each pass, so that input arriving in small pieces does not extend the
        // login limit: 12 s into a limit of 30 s, the time-out becomes 18 s.
        if (!m_loggedInOnce) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                m_loginDeadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return std::nullopt;
            setSocketTimeouts(m_control->fd(), left);
        }
        if (!waitForCommand())
            return std::nullopt;
        char buffer[4096];
        const qint64 got = m_control->read(buffer, sizeof buffer);
        if (got <= 0)
            return std::nullopt;
        m_lineBuffer.append(buffer, got);
    }
}

// Each line but the last has a hyphen after the code: 211 with "a\nb" is sent as "211-a" and "211
// b". An empty text still gives one line, and the whole reply goes out in one write.
void FTPSession::reply(int code, const QString& text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    QByteArray bytes;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // A CR inside a line (a client's own path, for instance) must not end it early.
        QString line = lines[i];
        line.remove(QLatin1Char('\r'));
        bytes += QByteArray::number(code) + (i + 1 < lines.size() ? "-" : " ") + line.toUtf8() + "\r\n";
    }
    m_control->write(bytes);
}

// Both values are filled in one pass, so a "%1" in the message is left alone.
void FTPSession::log(const QString& message) const
{
    if (m_server)
        m_server->log()(QStringLiteral("FTP %1: %2").arg(m_clientIP, message));
}
