// The command interpreter of an FTP session.
#include "core/files/clients/FTPChannel.h"
#include "core/servers/FTPServer.h"
#include "core/servers/FTPSession.h"
#include "core/servers/RealPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Verbs answered before login.
bool allowedBeforeLogin(const QString& verb)
{
    // The list is built once, on the first call. The comparison is case-sensitive, so the verb
    // must arrive in upper case, here as in handle(). A verb missing from the list gets 530 until
    // m_user is set; this includes unknown verbs, which get their 502 only after login.
    static const QStringList verbs {"USER", "PASS", "AUTH", "PBSZ", "PROT", "FEAT",
                                    "SYST", "QUIT", "NOOP", "OPTS", "HELP", "CLNT"};
    return verbs.contains(verb);
}

QString quoted(const QString& name)
{
    return QStringLiteral("“%1”").arg(name);
}

// In a 257 reply the path stands between double quotes, so a quote inside the path is written
// twice: a"b goes out as a""b, and the client can still tell where the path ends.
QString doubledQuotes(QString text)
{
    return text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
}

QString systemError(int error)
{
    // strerror() returns bytes in the encoding of the locale, not necessarily UTF-8.
    return QString::fromLocal8Bit(std::strerror(error));
}

// Reads the REST argument as an ASCII decimal number with an optional sign. "100" and "+100" give
// 100 and "-0" gives 0, while "-5", "+", "12a" and an empty text give nothing, which handle()
// turns into offset 0.
std::optional<quint64> restartOffset(const QString& text)
{
    QStringView digits(text);
    bool negative = false;
    if (digits.startsWith(QLatin1Char('+')) || digits.startsWith(QLatin1Char('-'))) {
        negative = digits.front() == QLatin1Char('-');
        digits = digits.mid(1);
    }
    // isDigit() also accepts the decimal digits of other scripts; the limit of 127 leaves 0 to 9.
    // The view is empty here when the argument was empty or just a sign.
    if (digits.isEmpty() || std::any_of(digits.begin(), digits.end(), [](QChar c) {
            return !c.isDigit() || c.unicode() > 127;
        }))
        return std::nullopt;
    bool ok = false;
    const quint64 value = digits.toULongLong(&ok);
    // ok is false when the number does not fit into 64 bits, for example 18446744073709551616.
    if (!ok || (negative && value != 0))
        return std::nullopt;
    return value;
}

} // namespace

// Picks the branch for one verb; the branch, or the helper it calls, sends the reply. A refused or
// failed command still returns true, so that the client can go on: false comes from QUIT, from the
// third failed login and from a TLS handshake that did not succeed. Needs a control channel,
// because isSecure() is asked before the verb is looked at.
bool FTPSession::handle(const QString& verb, const QString& argument)
{
    if (!m_user && !allowedBeforeLogin(verb)) {
        reply(530, QStringLiteral("Please log in with USER and PASS"));
        return true;
    }
    const bool tls = m_control->isSecure();
    if (verb == QLatin1String("USER")) {
        // Refused at USER already, so that the client is not asked for its password over an
        // unencrypted connection.
        if (m_proto == FTPSettings::Security::explicitRequired && !tls) {
            reply(530, QStringLiteral("TLS required: use FTP over TLS (AUTH TLS) first"));
            log(QStringLiteral("refused %1 — TLS required").arg(quoted(argument)));
            return true;
        }
        m_userName = argument;
        // A new USER ends the current login at once: until a PASS succeeds, verbs outside the list
        // above get 530 again.
        m_user.reset();
        reply(331, QStringLiteral("Password required for %1").arg(argument));
    } else if (verb == QLatin1String("PASS")) {
        return login(argument);
    } else if (verb == QLatin1String("AUTH")) {
        return startTLS(argument);
    } else if (verb == QLatin1String("PBSZ")) {
        if (tls)
            reply(200, QStringLiteral("PBSZ=0"));
        else
            reply(503, QStringLiteral("Use AUTH TLS first"));
    } else if (verb == QLatin1String("PROT")) {
        const QString level = argument.toUpper();
        // A data connection taken under the old level is not the one the client will use.
        dropEarlyData();
        // Level P is granted only while the control connection itself uses TLS; level C is
        // accepted either way. Whatever is left gets 504 under TLS, since the level is not
        // supported, and 503 without it, since AUTH has to come first.
        if (level == QLatin1String("P") && tls) {
            // Read by waitForCommand() and openData(), so the new level holds from the next data
            // connection on.
            m_protectData = true;
            reply(200, QStringLiteral("Data connections are encrypted"));
        } else if (level == QLatin1String("C")) {
            m_protectData = false;
            reply(200, QStringLiteral("Data connections are not encrypted"));
        } else {
            reply(tls ? 504 : 503, QStringLiteral("PROT not available"));
        }
    } else if (verb == QLatin1String("FEAT")) {
        QStringList lines {QStringLiteral("Features:")};
        if (m_proto == FTPSettings::Security::explicitOptional
            || m_proto == FTPSettings::Security::explicitRequired)
            lines << QStringLiteral(" AUTH TLS");
        // Implicit TLS is running before the first command, so PBSZ and PROT are offered there but
        // AUTH is not; startTLS() would answer it with 504.
        if (m_proto != FTPSettings::Security::plain)
            lines << QStringLiteral(" PBSZ") << QStringLiteral(" PROT");
        // Feature lines start with a space, as the FEAT reply format asks; the first and last
        // lines do not.
        lines << QStringLiteral(" UTF8") << QStringLiteral(" EPSV") << QStringLiteral(" PASV")
              << QStringLiteral(" SIZE") << QStringLiteral(" MDTM") << QStringLiteral(" REST STREAM")
              << QStringLiteral(" MLST type*;size*;modify*;perm*;") << QStringLiteral("End");
        reply(211, lines.join(QLatin1Char('\n')));
    } else if (verb == QLatin1String("SYST")) {
        reply(215, QStringLiteral("UNIX Type: L8"));
    } else if (verb == QLatin1String("OPTS")) {
        if (argument.toUpper().startsWith(QLatin1String("UTF8")))
            reply(200, QStringLiteral("UTF8 mode is always on"));
        else
            reply(501, QStringLiteral("Option not supported"));
    } else if (verb == QLatin1String("NOOP") || verb == QLatin1String("CLNT")
               || verb == QLatin1String("ALLO")) {
        // Acknowledged without effect: ALLO reserves no space. Unlike the other two, ALLO needs a
        // login, as it is not in the list of early verbs.
        reply(200, QStringLiteral("OK"));
    } else if (verb == QLatin1String("HELP")) {
        reply(214, QStringLiteral("Vornhelm FTP server"));
    } else if (verb == QLatin1String("QUIT")) {
        reply(221, QStringLiteral("Goodbye"));
        return false;
    } else if (verb == QLatin1String("TYPE")) {
        // The type is echoed but not stored: retrieve() and store() move the bytes unchanged
        // whichever type was set.
        reply(
            200,
            QStringLiteral("Type set to %1")
                .arg(argument.toUpper().startsWith(QLatin1Char('A')) ? QLatin1Char('A') : QLatin1Char('I')));
    } else if (verb == QLatin1String("MODE")) {
        if (argument.toUpper() == QLatin1String("S"))
            reply(200, QStringLiteral("Mode S"));
        else
            reply(504, QStringLiteral("Only stream mode"));
    } else if (verb == QLatin1String("STRU")) {
        if (argument.toUpper() == QLatin1String("F"))
            reply(200, QStringLiteral("Structure F"));
        else
            reply(504, QStringLiteral("Only file structure"));
    } else if (verb == QLatin1String("PWD") || verb == QLatin1String("XPWD")) {
        reply(257, QStringLiteral("\"%1\" is the current directory").arg(doubledQuotes(m_cwd)));
    } else if (verb == QLatin1String("CWD") || verb == QLatin1String("XCWD")) {
        changeDirectory(argument);
    } else if (verb == QLatin1String("CDUP") || verb == QLatin1String("XCUP")) {
        // Goes the same way as a typed "..", resolved against m_cwd.
        changeDirectory(QStringLiteral(".."));
    } else if (verb == QLatin1String("PASV")) {
        enterPassive(false);
    } else if (verb == QLatin1String("EPSV")) {
        enterPassive(true);
    } else if (verb == QLatin1String("PORT")) {
        handlePORT(argument);
    } else if (verb == QLatin1String("EPRT")) {
        handleEPRT(argument);
    } else if (verb == QLatin1String("REST")) {
        // The offset waits in m_restart until the next RETR, STOR or APPE takes it and sets it
        // back to 0. The reply names the value really taken: "REST abc" is answered with
        // "Restarting at 0".
        m_restart = restartOffset(argument).value_or(0);
        reply(350, QStringLiteral("Restarting at %1").arg(m_restart));
    } else if (verb == QLatin1String("LIST") || verb == QLatin1String("NLST")
               || verb == QLatin1String("MLSD")) {
        list(verb, argument);
    } else if (verb == QLatin1String("MLST")) {
        handleMLST(argument);
    } else if (verb == QLatin1String("RETR")) {
        retrieve(argument);
    } else if (verb == QLatin1String("STOR")) {
        store(argument, false);
    } else if (verb == QLatin1String("APPE")) {
        store(argument, true);
    } else if (verb == QLatin1String("SIZE") || verb == QLatin1String("MDTM") || verb == QLatin1String("DELE")
               || verb == QLatin1String("MKD") || verb == QLatin1String("XMKD")
               || verb == QLatin1String("RMD") || verb == QLatin1String("XRMD")) {
        fileCommand(verb, argument);
    } else if (verb == QLatin1String("RNFR") || verb == QLatin1String("RNTO")) {
        rename(verb, argument);
    } else if (verb == QLatin1String("STAT")) {
        reply(211,
              QStringLiteral("Vornhelm FTP server, logged in as %1").arg(m_user ? m_user->name : QString()));
    } else if (verb == QLatin1String("ABOR")) {
        // A transfer runs to its end inside handle(), so none can be under way by the time this
        // command is handled.
        reply(226, QStringLiteral("No transfer to abort"));
    } else {
        reply(502, QStringLiteral("Command not implemented"));
    }
    return true;
}

// Turns the plain control connection into a TLS one. A refusal returns true and leaves the
// connection as it was; once 234 is out there is no way back to plain text, so a failed handshake
// returns false and ends the session.
bool FTPSession::startTLS(const QString& argument)
{
    const QString mechanism = argument.toUpper();
    const TLSIdentity* identity = m_server->identity();
    // The identity pointer is tested here because it is dereferenced below; without one, no
    // handshake can be offered, whatever the settings say.
    if (m_proto == FTPSettings::Security::implicit || m_proto == FTPSettings::Security::plain || !identity
        || (mechanism != QLatin1String("TLS") && mechanism != QLatin1String("SSL")
            && mechanism != QLatin1String("TLS-C"))) {
        reply(504, QStringLiteral("AUTH not available"));
        return true;
    }
    if (m_control->isSecure()) {
        reply(503, QStringLiteral("Already using TLS"));
        return true;
    }
    // Has to leave in plain text before the handshake starts: the client begins TLS only after
    // reading it.
    reply(234, QStringLiteral("Starting TLS"));
    // Anything the client sent after AUTH in plain text must not be taken as protected.
    m_lineBuffer.clear();
    return m_control->startServerTLS(*identity);
}

// Checks the password for the name kept by USER, then sets up the account's folders, then marks
// the session as logged in. Returns false only for the failed attempt that reaches the limit.
bool FTPSession::login(const QString& password)
{
    if (!m_userName) {
        reply(503, QStringLiteral("Send USER first"));
        return true;
    }
    const QString name = *m_userName;
    const auto account = m_server->settings().account(name);
    bool accepted = false;
    if (account)
        accepted = !account->needsPassword || FTPSettings::verifyPassword(password, account->passwordHash);
    else
        // The same derivation for a name without an account: how long the answer takes must not
        // tell which names exist.
        FTPSettings::verifyPassword(password, FTPSettings::dummyHash());
    if (accepted) {
        // Comes before m_user is set, because handle() takes a set m_user as logged in: an account
        // without a usable shared folder must not get that far. This case does not count as a
        // failed attempt.
        if (!prepareMounts(account->mounts)) {
            log(QStringLiteral("%1 has no shared folders").arg(quoted(name)));
            reply(530, QStringLiteral("No shared folders for this user"));
            return true;
        }
        m_user = account;
        // The first login replaces the limit that held until then with the idle limit for each
        // wait. Later logins on the same connection find it already in place.
        if (!m_loggedInOnce) {
            m_loggedInOnce = true;
            setSocketTimeouts(m_control->fd(), m_server->limits().idle);
        }
        log(QStringLiteral("%1 logged in%2")
                .arg(quoted(name), m_control->isSecure() ? QStringLiteral(" (TLS)") : QString()));
        reply(230, QStringLiteral("Logged in"));
        return true;
    }
    ++m_failures;
    log(QStringLiteral("login failed for %1").arg(quoted(name)));
    // Slows down password guessing. The wait holds up this session's own thread, not the other
    // clients.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    reply(530, QStringLiteral("Login incorrect"));
    // Failures 1 and 2 return true and allow another try, failure 3 returns false. A successful
    // login in between does not set the counter back here.
    return m_failures < 3;
}

// Accepts a real folder below a mount or a virtual folder, which has no real counterpart to open.
// m_cwd changes only on success and keeps the virtual path, never the real one.
void FTPSession::changeDirectory(const QString& path)
{
    const Resolved resolved = resolve(path);
    // O_PATH is enough to learn that the folder exists and is one, without needing read permission
    // on it. The descriptor is closed again at once, so later commands resolve m_cwd afresh.
    const bool folder = openResolved(resolved, O_PATH | O_DIRECTORY).isValid();
    if (folder || isVirtualFolder(resolved.virtualPath)) {
        m_cwd = resolved.virtualPath;
        reply(250, QStringLiteral("Directory changed to %1").arg(m_cwd));
    } else {
        reply(550, QStringLiteral("Not a folder"));
    }
}

// Shared by MKD, STOR and APPE. When nothing comes back, the 550 has already been sent, so callers
// return without replying again. Success says nothing about whether the item exists.
std::optional<FTPSession::Resolved> FTPSession::writableItem(const QString& path)
{
    const Resolved resolved = resolve(path);
    if (!resolved.path || !resolved.mount) {
        reply(550, QStringLiteral("No such file or folder"));
        return std::nullopt;
    }
    if (!resolved.mount->writable) {
        reply(550, QStringLiteral("Permission denied (read-only folder)"));
        return std::nullopt;
    }
    return resolved;
}

// For the verbs that remove or move an item: the item itself (a link stays a link) in its
// resolved parent folder, which is held open. A shared folder's own root is never removed or moved.
std::optional<Beneath::Parent> FTPSession::changeableItem(const QString& path, QString* virtualPath)
{
    // An empty argument stands for the current folder.
    const QString v = normalizePath(path.isEmpty() ? QStringLiteral(".") : path, m_cwd);
    *virtualPath = v;
    // The mount by the virtual path alone: a link that leads out of it is still its own item.
    const FTPSettings::Mount* mount = mountFor(v);
    if (!mount) {
        reply(550, QStringLiteral("No such file or folder"));
        return std::nullopt;
    }
    if (!mount->writable) {
        reply(550, QStringLiteral("Permission denied (read-only folder)"));
        return std::nullopt;
    }
    // Compared in normal form, so roundabout spellings such as "/docs/x/.." are caught as "/docs"
    // too.
    if (v == mount->virtual_) {
        reply(550, QStringLiteral("Permission denied (a shared folder itself can’t be changed)"));
        return std::nullopt;
    }
    // Splits off the last name: "/docs/a.txt" has its last slash at 5, which gives the parent
    // "/docs" and the name "a.txt". For "/a.txt" the slash is at 0, and the parent is "/" instead
    // of an empty text.
    const qsizetype slash = v.lastIndexOf(QLatin1Char('/'));
    const Resolved parent = resolve(slash <= 0 ? QStringLiteral("/") : v.left(slash));
    FileDescriptor folder;
    // The write permission tested above belongs to this mount, so the parent has to resolve into
    // the same one. Otherwise folder stays invalid and the client gets the answer for a missing
    // item.
    if (parent.path && parent.mount && parent.mount->id == mount->id)
        folder = openResolved(parent, O_PATH | O_DIRECTORY);
    if (!folder) {
        reply(550, QStringLiteral("No such file or folder"));
        return std::nullopt;
    }
    return Beneath::Parent {std::move(folder), QFile::encodeName(v.mid(slash + 1))};
}

// SIZE and MDTM only read and work in read-only folders as well; the other verbs go through
// writableItem() or changeableItem(), which check the permission and send the refusal.
void FTPSession::fileCommand(const QString& verb, const QString& argument)
{
    if (verb == QLatin1String("SIZE") || verb == QLatin1String("MDTM")) {
        // Kept in a variable so that the descriptor stays open while makeEntry() reads from it. An
        // item that could not be opened ends in the 550 below.
        const FileDescriptor item = openResolved(resolve(argument), O_PATH);
        const auto entry = makeEntry(item.get(), QString(), false);
        // A folder has a modification time but no size to report, so MDTM accepts it and SIZE does
        // not.
        if (!entry || (verb == QLatin1String("SIZE") && entry->isDir)) {
            reply(550, QStringLiteral("File not found"));
            return;
        }
        reply(213, verb == QLatin1String("SIZE") ? QString::number(entry->size) : mlsxTime(entry->date));
        return;
    }
    if (verb == QLatin1String("MKD") || verb == QLatin1String("XMKD")) {
        const auto item = writableItem(argument);
        if (!item)
            return;
        const auto parent = heldParentOf(*item);
        // The new folder is made relative to the held parent, so a change to the path in the
        // meantime cannot move it elsewhere. One level is created per command, and an existing
        // name fails with 550.
        if (!parent || ::mkdirat(parent->folder.get(), parent->name.constData(), 0755) != 0) {
            reply(550, QStringLiteral("Couldn’t create the folder"));
            return;
        }
        reply(257, QStringLiteral("\"%1\" created").arg(doubledQuotes(item->virtualPath)));
        return;
    }
    // DELE, RMD
    QString virtualPath;
    const auto item = changeableItem(argument, &virtualPath);
    if (!item)
        return;
    const bool removed = Beneath::removeTree(item->folder.get(), item->name);
    // Saved at once, because log() and reply() may make calls that change errno.
    const int error = errno;
    if (verb == QLatin1String("DELE")) {
        if (removed) {
            log(QStringLiteral("deleted %1").arg(virtualPath));
            reply(250, QStringLiteral("Deleted"));
        } else {
            reply(550, QStringLiteral("Couldn’t delete: %1").arg(systemError(error)));
        }
    } else if (removed) {
        reply(250, QStringLiteral("Folder removed"));
    } else {
        reply(550, QStringLiteral("Couldn’t remove the folder"));
    }
}

// RNFR checks the source and keeps it in m_renameFrom; RNTO uses it up. Both ends pass through
// changeableItem(), so both need a writable mount, and neither may be a shared folder itself.
void FTPSession::rename(const QString& verb, const QString& argument)
{
    QString virtualPath;
    if (verb == QLatin1String("RNFR")) {
        auto item = changeableItem(argument, &virtualPath);
        if (!item)
            return;
        struct stat st
        { };
        // Looks at the name without following it, so a link whose target is missing can still be
        // renamed.
        if (::fstatat(item->folder.get(), item->name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            reply(550, QStringLiteral("File not found"));
            return;
        }
        m_renameFrom = std::move(item);
        reply(350, QStringLiteral("Ready for RNTO"));
        return;
    }
    if (!m_renameFrom) {
        reply(503, QStringLiteral("Send RNFR first"));
        return;
    }
    const Beneath::Parent source = std::move(*m_renameFrom);
    // Moving the value out leaves the optional set, so it has to be reset by hand. Done before the
    // destination is checked: after a failed RNTO the client must send RNFR again.
    m_renameFrom.reset();
    // The destination may lie in another mount than the source. If that is another file system,
    // the kernel refuses the move and the client gets its error text; nothing is copied instead.
    const auto destination = changeableItem(argument, &virtualPath);
    if (!destination)
        return;
    // Never replaces: an existing destination (a link included) fails the move.
    if (::renameat2(source.folder.get(), source.name.constData(), destination->folder.get(),
                    destination->name.constData(), RENAME_NOREPLACE)
        != 0) {
        reply(550, QStringLiteral("Couldn’t rename: %1").arg(systemError(errno)));
        return;
    }
    reply(250, QStringLiteral("Renamed"));
}
