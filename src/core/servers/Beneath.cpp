/*
 * Opens, creates and removes names under a shared folder while holding descriptors in place of
 * paths. openRoot gives the anchor and open resolves relative paths from it in the kernel.
 * openParent and makeFolders go through open to reach a folder, then hand back or create a single
 * name in it; removeTree starts from a folder and a name and walks down by descriptor.
 */
#include "core/servers/Beneath.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

void FileDescriptor::reset(int fd)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

namespace Beneath {

FileDescriptor openRoot(const QString& realPath)
{
    return FileDescriptor(::open(QFile::encodeName(realPath).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

FileDescriptor open(int root, const QString& relative, int flags, mode_t mode)
{
    // openat2 fails on an empty path, so the root itself is asked for as ".".
    const QByteArray name = relative.isEmpty() ? QByteArray(".") : QFile::encodeName(relative);
    open_how how {};
    how.flags = quint64(flags | O_CLOEXEC);
    how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    for (;;) {
        const long fd = ::syscall(SYS_openat2, root, name.constData(), &how, sizeof how);
        if (fd < 0 && errno == EAGAIN)
            continue; // a rename elsewhere raced the lookup: the kernel asks to try again
        return FileDescriptor(int(fd));
    }
}

std::optional<Parent> openParent(int root, const QString& relative)
{
    const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
    const QString name = relative.mid(slash + 1);
    // The last name is used without openat2's checks, so one that means the folder itself or its
    // parent is refused. "a/b/c" gives folder "a/b" and name "c"; "a/" leaves an empty name.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        errno = EINVAL;
        return std::nullopt;
    }
    FileDescriptor folder = open(root, slash < 0 ? QString() : relative.left(slash), O_PATH | O_DIRECTORY);
    if (!folder)
        return std::nullopt;
    return Parent {std::move(folder), QFile::encodeName(name)};
}

QString relativeTo(const QString& path, const QString& root)
{
    if (path == root)
        return QString();
    // Skips the root and its slash: "/srv" and "/srv/a" give mid(5), "a".
    return path.mid(root == QLatin1String("/") ? 1 : root.size() + 1);
}

bool removeTree(int folder, const QByteArray& name)
{
    struct stat st
    { };
    if (::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (!S_ISDIR(st.st_mode))
        return ::unlinkat(folder, name.constData(), 0) == 0;
    // O_NOFOLLOW makes this fail if a link has taken the folder's place since fstatat.
    const int inside = ::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (inside < 0)
        return false;
    DIR* listing = ::fdopendir(inside);
    if (!listing) {
        ::close(inside);
        return false;
    }
    bool ok = true;
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray child(entry->d_name);
        if (child == "." || child == "..")
            continue;
        // The call stands before ok, so one failure doesn't stop the remaining entries from being
        // removed.
        ok = removeTree(::dirfd(listing), child) && ok;
    }
    // Saved first, as closedir may change errno.
    const int error = errno;
    ::closedir(listing);
    if (!ok) {
        errno = error ? error : EACCES;
        return false;
    }
    return ::unlinkat(folder, name.constData(), AT_REMOVEDIR) == 0;
}

bool makeFolders(int root, const QString& relative, QStringList* created)
{
    QString done;
    for (const QString& part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const FileDescriptor parent = open(root, done, O_PATH | O_DIRECTORY);
        if (!parent)
            return false;
        const QString next = done.isEmpty() ? part : done + QLatin1Char('/') + part;
        // With "a" present, "a/b" gets EEXIST for "a", then makes "b" and reports only "a/b".
        if (::mkdirat(parent.get(), QFile::encodeName(part).constData(), 0755) == 0) {
            if (created)
                created->append(next);
        } else if (errno != EEXIST) {
            return false;
        }
        done = next;
    }
    return true;
}

} // namespace Beneath
