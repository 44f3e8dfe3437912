#include "core/platform/Folders.h"

#include "core/harness/ScreenshotMode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace Folders {

QString dataFolder()
{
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

} // namespace Folders
