/*
 * Turns session names and times into text fit for log file names, and creates the folders and
 * files that carry them. Failures come back as text in the `std::expected` error, and no state is
 * kept between calls. `createExclusive()` does not create its folder, so that has to exist
 * beforehand.
 */
#include "core/session/LogFiles.h"

#include <QDir>
#include <QFileInfo>

namespace LogFiles {

QString fileNamePart(const QString& sessionName)
{
    QString part;
    part.reserve(sessionName.size());
    for (const QChar c : sessionName) {
        // U+2028 and U+2029 break lines too but are not in the control category, so they are
        // tested by value.
        const bool control
            = c.category() == QChar::Other_Control || c.unicode() == 0x2028 || c.unicode() == 0x2029;
        part.append(control || c == QLatin1Char('/') || c == QLatin1Char(':') ? QLatin1Char('-') : c);
    }
    if (part.isEmpty())
        return QStringLiteral("_");
    // Runs after the replacement: "../a:b" is "..-a-b" by now and ends as "_.-a-b".
    if (part.startsWith(QLatin1Char('.')))
        part[0] = QLatin1Char('_');
    return part;
}

std::expected<void, QString> makeFolder(const QString& path)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    if (QFileInfo(clean).isDir())
        return {};
    // The missing folders, from the outermost down.
    QStringList missing;
    QString at = clean;
    // With only /home/u present, /home/u/logs/x leaves `at` at /home/u and `missing` as
    // /home/u/logs, /home/u/logs/x.
    while (!QFileInfo::exists(at)) {
        missing.prepend(at);
        const QString parent = QFileInfo(at).path();
        if (parent == at)
            break;
        at = parent;
    }
    if (!QFileInfo(at).isDir())
        return std::unexpected(QStringLiteral("“%1” is not a folder").arg(at));
    for (const QString& folder : std::as_const(missing)) {
        // A failed mkdir is no error when the folder is there by now, for instance made by another
        // process meanwhile.
        if (!QDir().mkdir(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)
            && !QFileInfo(folder).isDir())
            return std::unexpected(QStringLiteral("the folder “%1” could not be created").arg(folder));
    }
    return {};
}

std::expected<std::unique_ptr<QFile>, QString> createExclusive(const QString& folder, const QString& stem,
                                                               const QString& extension)
{
    const QDir dir(folder);
    QString error;
    for (int n = 1; n < 10000; ++n) {
        const QString name
            = n == 1 ? stem + extension : QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(extension);
        auto file = std::make_unique<QFile>(dir.filePath(name));
        // NewOnly makes the existence test and the creation one step, so two callers cannot both
        // get the same name.
        if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly,
                       QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return file;
        // Nothing holds this name, so the failure has another cause and a higher number would not
        // help.
        if (!file->exists())
            return std::unexpected(file->errorString());
    }
    return std::unexpected(QStringLiteral("too many files of that name"));
}

QString fileNameTime(const QDateTime& time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH-mm-ss"));
}

QString stampTime(const QDateTime& time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace LogFiles
