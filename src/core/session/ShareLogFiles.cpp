/*
 * Gathers the logs belonging to one session, picks the entry selected first, and turns a selection
 * plus a chosen name into the paths to hand out. findLogFiles and initialSelection both identify
 * files through keyOf, so a file reached by two paths counts once and is still found. prepareFiles
 * passes paths through, renames in place, or copies into the folder that preparedShareFolder has
 * checked and cleared of old copies. Nothing is remembered between calls: state lives in the
 * arguments and the file system, and failures come back as text.
 */
#include "core/session/ShareLogFiles.h"

#include "core/platform/Folders.h"
#include "core/session/LogFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace ShareLogFiles {

namespace {

// Evens out spelling only and leaves links unresolved, so it also works for a missing file:
// "/logs/a/../b.log" gives "/logs/b.log".
QString cleanAbsolute(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// The key that lists a file once: where it really is, or its clean path when that cannot be found.
QString keyOf(const QString& path)
{
    // The canonical path is empty for a missing file or a broken link. Without the fallback all of
    // those would share one empty key, and only the first would be listed.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? cleanAbsolute(path) : canonical;
}

// The first call for a file wins: found again by another path, it keeps its first path and
// `commandsOnly`, so the order of calls matters.
void addFile(const QString& path, bool commandsOnly, QSet<QString>& seen, QList<LogFile>& files)
{
    const QString key = keyOf(path);
    if (seen.contains(key))
        return;
    seen.insert(key);
    const QFileInfo info(path);
    LogFile file;
    file.path = path;
    file.commandsOnly = commandsOnly;
    // A broken link still gets an entry, with an invalid date and size 0.
    if (info.exists()) {
        file.date = info.lastModified();
        file.size = info.size();
    }
    files.append(file);
}

} // namespace

QList<LogFile> findLogFiles(const QString& logFolder, const QString& sessionName,
                            const std::optional<QString>& preselect)
{
    const QString part = LogFiles::fileNamePart(sessionName);
    const QDir root(logFolder);
    struct Place
    {
        QString folder;
        QString prefix;
        bool commandsOnly;
    };
    // The separator belongs to the prefix: for session "web", "web 1.log" matches and "web2 1.log"
    // doesn't. Typed-command logs use "_" where session logs use a blank.
    const Place places[] = {
        {root.path(), part + QLatin1Char(' '), false},
        {root.filePath(part), part + QLatin1Char(' '), false},
        {root.filePath(QStringLiteral("Commands")), part + QLatin1Char('_'), true},
        {root.filePath(QStringLiteral("Commands/") + part), part + QLatin1Char('_'), true},
    };
    QList<LogFile> files;
    QSet<QString> seen;
    for (const Place& place : places) {
        // Names only: attributes are read for the files that match.
        const QDir dir(place.folder);
        // Hidden is needed for names that start with a dot, and System for broken links. Sorting
        // here would be wasted, as the whole list is sorted by date below.
        const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
        for (const QString& name : names) {
            if (name.startsWith(place.prefix) && name.endsWith(QLatin1String(".log"), Qt::CaseSensitive))
                addFile(dir.filePath(name), place.commandsOnly, seen, files);
        }
    }
    // Added last, so a preselected file already found under "Commands" keeps its `commandsOnly`
    // mark.
    if (preselect && QFileInfo::exists(*preselect))
        addFile(*preselect, false, seen, files);
    // Validity is compared before the date so that undated files stay at the end. Files of equal
    // date keep the order in which the places were searched.
    std::stable_sort(files.begin(), files.end(), [](const LogFile& a, const LogFile& b) {
        if (a.date.isValid() != b.date.isValid())
            return a.date.isValid();
        return a.date > b.date;
    });
    return files;
}

QString initialSelection(const QList<LogFile>& files, const std::optional<QString>& preselect)
{
    if (preselect) {
        // Compares keys but returns the list's own path, so the result equals an entry of `files`
        // even when `preselect` is spelled differently.
        const QString wanted = keyOf(*preselect);
        for (const LogFile& file : files) {
            if (keyOf(file.path) == wanted)
                return file.path;
        }
    }
    // The first entry is the newest only because findLogFiles has sorted the list.
    return files.isEmpty() ? QString() : files.first().path;
}

QString shareNameFor(const QStringList& selected)
{
    return selected.size() == 1 ? QFileInfo(selected.first()).fileName() : QString();
}

bool isRecording(const QString& path, const QSet<QString>& recording)
{
    return recording.contains(cleanAbsolute(path));
}

QString shareFolderPath()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return QDir(runtime).filePath(QStringLiteral("Vornhelm Share"));
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
        .filePath(QStringLiteral("Vornhelm/Share"));
}

std::expected<QString, QString> preparedShareFolder(const QString& path, const QDateTime& now,
                                                    qint64 maxAgeSeconds)
{
    // This check comes before the clean-up, so nothing is deleted in a folder that was refused.
    if (auto own = Folders::ownPrivateFolder(path); !own)
        return std::unexpected(own.error());

    // Copies of earlier days go (links and all, never what they point to).
    const QDir dir(path);
    // With the default age and a `now` of 1,000,000 seconds the cutoff is 913,600: a copy stamped
    // 913,599 goes, one stamped 913,600 stays.
    const qint64 cutoff = now.toSecsSinceEpoch() - maxAgeSeconds;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        struct stat entry
        { };
        const QByteArray file = QFile::encodeName(dir.filePath(name));
        // A copy that can't be examined or removed is passed over; it doesn't keep the folder from
        // being used.
        if (::lstat(file.constData(), &entry) == 0 && entry.st_mtime < cutoff)
            ::unlink(file.constData());
    }
    return path;
}

namespace {

// A copy of the source at the target: created anew (never through a link), 0600.
std::expected<void, QString> copyExclusively(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return std::unexpected(in.errorString());
    // The mode is given with the creating open, so the copy doesn't exist with wider permissions
    // first.
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return std::unexpected(out.errorString());
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 16);
        // An empty read alone isn't a failure; only the file's error state tells.
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
            out.remove();
            return std::unexpected(in.errorString());
        }
        if (out.write(chunk) != chunk.size()) {
            // The reason is fetched first because remove() closes the file and resets its error.
            const QString reason = out.errorString();
            out.remove();
            return std::unexpected(reason);
        }
    }
    // Writes are buffered, so a full disk may show only here; the partial copy is removed then
    // too.
    if (!out.flush()) {
        const QString reason = out.errorString();
        out.remove();
        return std::unexpected(reason);
    }
    return {};
}

} // namespace

Prepared prepareFiles(const QStringList& selected, const QString& shareName, bool renameOriginal,
                      bool recording, const QString& shareFolder)
{
    Prepared prepared;
    // An empty selection also leaves here, with no files and no error.
    if (selected.size() != 1) {
        prepared.files = selected;
        return prepared;
    }
    const QString source = selected.first();
    const QString trimmed = shareName.trimmed();
    // As the log writers name files: no folder separators, never hidden.
    QString name = trimmed.isEmpty() ? QString() : LogFiles::fileNamePart(trimmed);
    if (name.isEmpty() || name == QFileInfo(source).fileName()) {
        prepared.files = {source};
        return prepared;
    }
    // The suffix is whatever follows the last dot: "build" becomes "build.log", while "build.txt"
    // and "v1.2" stay as they are.
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".log");

    // A log still being written keeps its name, whatever `renameOriginal` says; the copy holds
    // what the file contains at this moment.
    if (!renameOriginal || recording) {
        const auto folder = preparedShareFolder(shareFolder, QDateTime::currentDateTime());
        if (!folder) {
            prepared.error = QStringLiteral("Couldn't make a renamed copy: ") + folder.error();
            return prepared;
        }
        const QString target = QDir(*folder).filePath(name);
        // An earlier copy of the same name has to go first, since copyExclusively refuses a target
        // that exists.
        QFile::remove(target);
        if (auto copied = copyExclusively(source, target); !copied) {
            prepared.error = QStringLiteral("Couldn't make a renamed copy: ") + copied.error();
            return prepared;
        }
        prepared.files = {target};
        return prepared;
    }

    const QString target = QFileInfo(source).dir().filePath(name);
    // exists() follows links and is false for a broken one, hence the second test.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
        prepared.error = QStringLiteral("There's already a log named “%1”. Pick another name.").arg(name);
        return prepared;
    }
    QFile file(source);
    if (!file.rename(target)) {
        prepared.error = QStringLiteral("Couldn't rename the log: ") + file.errorString();
        return prepared;
    }
    prepared.files = {target};
    // Old path first, the order SessionLog::logFileMoved takes.
    prepared.renamed = std::pair {source, target};
    return prepared;
}

} // namespace ShareLogFiles
