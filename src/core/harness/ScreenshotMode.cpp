#include "core/harness/ScreenshotMode.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdlib>
#include <string>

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

bool isScreenshotMode()
{
#ifdef VORNHELM_HARNESS
    static const bool mode = screenshotArgument(processArguments()).has_value();
    return mode;
#else
    return false;
#endif
}

QString screenshotDataFolder()
{
    static const QString folder = [] {
        std::string pattern = QDir(QDir::tempPath())
                                  .filePath(QStringLiteral("vornhelm-screenshot-data-XXXXXX"))
                                  .toStdString();
        const char* made = mkdtemp(pattern.data());
        return made ? QString::fromLocal8Bit(made) : QString();
    }();
    return folder;
}
