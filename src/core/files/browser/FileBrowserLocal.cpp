// The local side of FileBrowserModel: the folder on show, its listing and the changes made there.
#include "core/files/browser/FileBrowserModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString quoted(const QString& name)
{
    return QStringLiteral("\u201C") + name + QStringLiteral("\u201D");
}

// Takes the error number as an argument because the trash and rename paths also report codes
// chosen by hand, such as ENOENT and EEXIST.
QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Closes the directory stream when its unique_ptr goes out of scope. The pointer skips the deleter
// when it is null, so a failed opendir closes nothing.
struct DirCloser
{
    void operator()(DIR* dir) const { closedir(dir); }
};

} // namespace

// Looks the uid up once and answers from m_owners afterwards. An unknown uid is cached too, as an
// empty name, so a folder full of such files costs one lookup.
QString FileBrowserModel::ownerName(uint uid)
{
    auto cached = m_owners.constFind(uid);
    if (cached != m_owners.cend())
        return *cached;
    // sysconf answers -1 when the system sets no limit; the buffer then gets 16384 bytes.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    QByteArray buffer(size > 0 ? size : 16384, Qt::Uninitialized);
    passwd entry {};
    passwd* found = nullptr;
    QString name;
    // An unknown user is not an error: the call returns 0 and leaves found null, so both are
    // checked. The name points into buffer and is copied out before that goes.
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        name = QString::fromLocal8Bit(found->pw_name);
    m_owners.insert(uid, name);
    return name;
}

// Reads the folder afresh and replaces the whole listing. A folder that can't be opened gives an
// empty listing, which also empties the selection below.
void FileBrowserModel::reloadLocal()
{
    QList<LocalEntry> entries;
    const QByteArray folder = QFile::encodeName(m_localPath.toLocalFile());
    std::unique_ptr<DIR, DirCloser> dir(opendir(folder.constData()));
    if (dir) {
        // The descriptor belongs to the stream and closes with it. It lets fstatat resolve bare
        // names against the folder that was opened.
        const int fd = dirfd(dir.get());
        QString base = m_localPath.toLocalFile();
        // The root already ends in a slash; "/home" becomes "/home/", so that appending "ann"
        // gives "/home/ann".
        if (!base.endsWith(QLatin1Char('/')))
            base += QLatin1Char('/');
        while (dirent* item = readdir(dir.get())) {
            const char* raw = item->d_name;
            // Skips exactly "." and ".."; a name such as "..a" goes on to the hidden-file check.
            if (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0)))
                continue;
            if (raw[0] == '.' && !m_showHidden)
                continue;
            LocalEntry entry;
            entry.name = QFile::decodeName(raw);
            entry.path = base + entry.name;
            entry.url = QUrl::fromLocalFile(entry.path);
            struct stat info
            { };
            // A link shows what it leads to; a broken one shows itself.
            if (fstatat(fd, raw, &info, 0) == 0 || fstatat(fd, raw, &info, AT_SYMLINK_NOFOLLOW) == 0) {
                entry.isDirectory = S_ISDIR(info.st_mode);
                entry.size = entry.isDirectory ? 0 : quint64(info.st_size);
                // Whole seconds and nanoseconds become milliseconds: 2 s and 500000000 ns give
                // 2500.
                entry.modified = QDateTime::fromMSecsSinceEpoch(
                    qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000, Qt::UTC);
                // Drops the file type and keeps the permission, setuid, setgid and sticky bits:
                // 0100644 becomes 0644.
                entry.permissions = info.st_mode & 07777;
                entry.owner = ownerName(info.st_uid);
            }
            entries.append(std::move(entry));
        }
    }
    m_localEntries = std::move(entries);
    Q_EMIT localEntriesChanged();

    // The selection holds paths, so it survives the new entries; paths no longer listed drop out,
    // including dot files that have just been hidden.
    QSet<QString> kept;
    for (const LocalEntry& entry : std::as_const(m_localEntries))
        if (m_localSelection.contains(entry.path))
            kept.insert(entry.path);
    setLocalSelection(kept);
}

// Shows another folder. With remember, the folder being left goes onto the back history. A path
// that is no folder only sets the error message; path, history and selection stay.
void FileBrowserModel::openLocalFolder(const QUrl& url, bool remember)
{
    const QString path = url.toLocalFile();
    if (!QFileInfo(path).isDir()) {
        setErrorMessage(quoted(path) + QStringLiteral(" isn't a folder on this computer."));
        return;
    }
    // Compared before standardising: "/x/../x" is another address of the folder and is pushed.
    if (remember && url != m_localPath)
        m_localBack.append(m_localPath);
    m_localPath = QUrl::fromLocalFile(QDir::cleanPath(path));
    Q_EMIT localPathChanged();
    // Cleared before the reload, which would otherwise compare the old folder's selection with the
    // new listing.
    m_localSelection.clear();
    Q_EMIT localSelectionChanged();
    reloadLocal();
}

void FileBrowserModel::goBackLocal()
{
    // Passes false so that going back doesn't push the folder being left.
    if (!m_localBack.isEmpty())
        openLocalFolder(m_localBack.takeLast(), false);
}

void FileBrowserModel::goUpLocal()
{
    QDir parent(m_localPath.toLocalFile());
    if (parent.cdUp())
        openLocalFolder(QUrl::fromLocalFile(parent.path()), true);
}

void FileBrowserModel::goHomeLocal()
{
    openLocalFolder(QUrl::fromLocalFile(QDir::homePath()), true);
}

void FileBrowserModel::setLocalSelection(const QSet<QString>& selection)
{
    if (m_localSelection == selection)
        return;
    m_localSelection = selection;
    Q_EMIT localSelectionChanged();
}

// Returns the entries in listing order, since the set itself has none.
QList<LocalEntry> FileBrowserModel::selectedLocalEntries() const
{
    QList<LocalEntry> selected;
    for (const LocalEntry& entry : m_localEntries)
        if (m_localSelection.contains(entry.path))
            selected.append(entry);
    return selected;
}

void FileBrowserModel::makeLocalFolder(const QString& name)
{
    if (name.isEmpty())
        return;
    const QString path = QDir(m_localPath.toLocalFile()).filePath(name);
    // The mode is an upper limit; the process's umask takes bits away, so 022 leaves 0755.
    if (::mkdir(QFile::encodeName(path).constData(), 0777) != 0) {
        setErrorMessage(QStringLiteral("Couldn't create ") + quoted(name) + QStringLiteral(": ")
                        + systemError(errno));
        return;
    }
    reloadLocal();
}

void FileBrowserModel::renameLocal(const LocalEntry& entry, const QString& newName)
{
    if (newName.isEmpty() || newName == entry.name)
        return;
    const QString target = QFileInfo(entry.path).dir().filePath(newName);
    const QByteArray from = QFile::encodeName(entry.path);
    const QByteArray to = QFile::encodeName(target);
    // Never onto another item: a plain rename would replace it without a word.
    int result = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
    if (result != 0 && errno == EINVAL) {
        // A file system without the flag: refuse what exists, then rename.
        struct stat info
        { };
        // lstat looks at the link itself, so a broken link at the target also counts as taken.
        if (::lstat(to.constData(), &info) == 0) {
            // result is still non-zero from the first call, so this code reaches the error message
            // below.
            errno = EEXIST;
        } else {
            result = ::rename(from.constData(), to.constData());
        }
    }
    if (result != 0) {
        setErrorMessage(QStringLiteral("Couldn't rename ") + quoted(entry.name) + QStringLiteral(": ")
                        + systemError(errno));
        return;
    }
    reloadLocal();
}

// Stops at the first item that fails; those before it stay in the Trash. The reload runs either
// way, so the listing shows what was moved.
void FileBrowserModel::trashLocal(const QList<LocalEntry>& entries)
{
    for (const LocalEntry& entry : entries) {
        QFile file(entry.path);
        if (!file.moveToTrash()) {
            // exists() follows links and denies a broken one, hence the second test. Only an item
            // that is really gone gets the "no such file" text.
            const QString why = QFileInfo::exists(entry.path) || QFileInfo(entry.path).isSymLink()
                ? file.errorString()
                : systemError(ENOENT);
            setErrorMessage(QStringLiteral("Couldn't move ") + quoted(entry.name)
                            + QStringLiteral(" to the Trash: ") + why);
            break;
        }
    }
    reloadLocal();
}

void FileBrowserModel::setShowHidden(bool show)
{
    if (m_showHidden == show)
        return;
    m_showHidden = show;
    Q_EMIT showHiddenChanged();
    // Hidden names are left out while the folder is read, so the change needs a new read and not
    // just a new view.
    reloadLocal();
    refreshRemote();
}
