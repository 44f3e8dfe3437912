#include "core/harness/ScreenshotMode.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// The command line even before the application object exists (the harness seeds its data first).
[[maybe_unused]] QStringList processArguments()
{
    if (QCoreApplication::instance())
        return QCoreApplication::arguments();
    QFile cmdline(QStringLiteral("/proc/self/cmdline"));
    if (!cmdline.open(QIODevice::ReadOnly))
        return {};
    QStringList arguments;
    for (const QByteArray& argument : cmdline.readAll().split('\0'))
        arguments.append(QString::fromLocal8Bit(argument));
    if (!arguments.isEmpty() && arguments.last().isEmpty())
        arguments.removeLast();
    return arguments;
}

} // namespace

std::optional<QString> screenshotArgument(const QStringList& arguments)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("--screenshots"));
    if (at < 0 || at + 1 >= arguments.size() || arguments[at + 1].isEmpty())
        return std::nullopt;
    return arguments[at + 1];
}

std::optional<QString> screenshotFolderFor(bool harness, const QStringList& arguments,
                                           const QString& workingFolder)
{
    if (!harness)
        return std::nullopt;
    const auto folder = screenshotArgument(arguments);
    if (!folder)
        return std::nullopt;
    return QDir::cleanPath(QDir(workingFolder).absoluteFilePath(*folder));
}

std::optional<QString> screenshotFolder()
{
    static const std::optional<QString> folder = screenshotFolderFor(
        harnessBuild, harnessBuild ? processArguments() : QStringList(), QDir::currentPath());
    return folder;
}

bool isScreenshotMode()
{
    return screenshotFolder().has_value();
}

QString screenshotDataFolderIn(const QString& runtimeFolder, const QString& cacheFolder)
{
    const QString base = runtimeFolder.isEmpty() ? cacheFolder : runtimeFolder;
    return QDir(base).filePath(QStringLiteral("vornhelm-screenshot-data"));
}

QString screenshotDataFolder()
{
    static const QString folder = [] {
        // Only a runtime folder that is there and a folder counts; it is the user's own (0700).
        QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (!runtime.isEmpty() && !QFileInfo(runtime).isDir())
            runtime.clear();
        return screenshotDataFolderIn(runtime,
                                      QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation));
    }();
    return folder;
}
