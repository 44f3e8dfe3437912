/*
 * Derives from the executable's path and $APPIMAGE how the running copy was installed, and from
 * that the path an update replaces. The tests run in a fixed order (AppImage, unpacked release,
 * /usr) and the first match wins, so a release unpacked below /usr still counts as "tarball".
 */
#include "core/update/InstallKind.h"

#include "core/platform/AppVersion.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

QString tarballRoot(const QString& executable)
{
    const QFileInfo program(executable);
    if (program.fileName() != QLatin1String("vornhelm"))
        return {};
    QDir bin = program.absoluteDir();
    // cdUp moves `bin` itself, so from here on the variable names the release root: for
    // /opt/v/bin/vornhelm it becomes /opt/v.
    if (bin.dirName() != QLatin1String("bin") || !bin.cdUp())
        return {};
    QFile id(bin.filePath(QStringLiteral("APPID")));
    if (!id.open(QIODevice::ReadOnly))
        return {};
    // Trimming lets the id file end in a newline; a file that differs otherwise makes this no
    // release.
    if (QString::fromUtf8(id.read(256)).trimmed() != appIdentifier())
        return {};
    return bin.absolutePath();
}

QString installKind(const QString& executable, const QString& appImage)
{
    // An AppImage's own tree is a read-only mount: the file that holds it is what gets replaced.
    if (!appImage.isEmpty())
        return QStringLiteral("appimage");
    if (!tarballRoot(executable).isEmpty())
        return QStringLiteral("tarball");
    // /usr/local is the administrator's own, not the package manager's.
    const QString path = QFileInfo(executable).absoluteFilePath();
    // The final slash matters: /usr/local/bin/vornhelm gives "other", while /usr/bin/vornhelm
    // gives "deb".
    if (path.startsWith(QLatin1String("/usr/")) && !path.startsWith(QLatin1String("/usr/local/")))
        return QStringLiteral("deb");
    return QStringLiteral("other");
}

QString installKind()
{
    return installKind(QCoreApplication::applicationFilePath(), qEnvironmentVariable("APPIMAGE"));
}

QString updateInstallPath()
{
    const QString program = QCoreApplication::applicationFilePath();
    const QString kind = installKind();
    if (kind == QLatin1String("appimage"))
        return qEnvironmentVariable("APPIMAGE");
    if (kind == QLatin1String("tarball"))
        return tarballRoot(program);
    return program;
}

QString updateDownloadFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/Vornhelm/updates");
}
