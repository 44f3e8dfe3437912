#include "gui/files/FileTexts.h"

#include "core/harness/ScreenshotMode.h"

#include <QDir>
#include <QLocale>

namespace filetext {

QString bytes(quint64 count)
{
    return QLocale().formattedDataSize(qint64(count), 1, QLocale::DataSizeSIFormat);
}

QString size(quint64 count, bool isDirectory)
{
    return isDirectory ? QString() : bytes(count);
}

QString date(const QDateTime& date)
{
    if (!date.isValid())
        return {};
    return QLocale().toString(date.toLocalTime(), QLocale::ShortFormat);
}

QString shownPath(const QString& path)
{
    return shownPath(path, isScreenshotMode() ? screenshotDataFolder() : QDir::homePath());
}

QString shownPath(const QString& path, const QString& home)
{
    if (home.isEmpty() || home == QLatin1String("/"))
        return path;
    if (path == home)
        return QStringLiteral("~");
    if (path.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

} // namespace filetext
