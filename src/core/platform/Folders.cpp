/*
 * Works out where the program keeps its files and makes folders that only their owner can enter.
 * dataFolder goes through prepareDataFolder, which ends in makePrivateFolder and ignores its
 * result. ownPrivateFolder is the strict variant: it inspects what stands at the path itself and
 * returns either the path or a text saying why it was refused.
 */
#include "core/platform/Folders.h"

#include "core/harness/ScreenshotMode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace Folders {

QString dataFolder()
{
    // The initialiser of a local static runs once, even when threads race to the first call.
    static const QString path = [] {
        if (isScreenshotMode())
            return screenshotDataFolder();
        return prepareDataFolder(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    }();
    return path;
}

QString prepareDataFolder(const QString& supportFolder)
{
    const QString folder = supportFolder + QStringLiteral("/Vornhelm");
    const QString former = supportFolder + QStringLiteral("/Pelzix");
    // A symbolic link counts as present, dangling or not.
    const auto present
        = [](const QString& path) { return QFileInfo(path).exists() || QFileInfo(path).isSymLink(); };
    // The rename must come before makePrivateFolder: once the new folder exists, the former one is
    // no longer moved.
    if (!present(folder) && present(former))
        QDir().rename(former, folder);
    makePrivateFolder(folder);
    return folder;
}

QString documentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

bool makePrivateFolder(const QString& path)
{
    if (!QDir().mkpath(path))
        return false;
    return QFile::setPermissions(path,
                                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

std::expected<QString, QString> ownPrivateFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st
    { };
    // lstat describes a link itself rather than its target, which lets the S_ISLNK test below see
    // it.
    if (::lstat(native.constData(), &st) != 0) {
        if (!QDir().mkpath(path) || ::lstat(native.constData(), &st) != 0)
            return std::unexpected(QStringLiteral("the folder “%1” could not be created").arg(path));
    }
    if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode))
        return std::unexpected(QStringLiteral("“%1” is not a folder of its own").arg(path));
    if (st.st_uid != ::getuid())
        return std::unexpected(QStringLiteral("“%1” belongs to another user").arg(path));
    if ((st.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        return std::unexpected(QStringLiteral("“%1” could not be made private").arg(path));
    return path;
}

} // namespace Folders
