#pragma once

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

// What the Share Log sheet lists and shares: one session's session logs and typed-command logs,
// and the renamed copy or renamed file that goes out when the user gives a file another name.
// No widgets; the sheet holds the selection and calls these. Main thread (file system calls run
// synchronously, in the sheet's actions).
namespace ShareLogFiles {

struct LogFile
{
    // The file as the folder listing gave it.
    QString path;
    // Last content change; invalid (sorts last) when it cannot be read.
    QDateTime date;
    // Bytes; 0 when it cannot be read.
    qint64 size = 0;
    // Found in a "Commands" folder: a typed-command log.
    bool commandsOnly = false;

    bool operator==(const LogFile&) const = default;
};

// The logs of the session in the log folder, its subfolder named after the session, "Commands"
// and the session's subfolder of "Commands" (no deeper), newest first; the preselected file too
// when it exists, whatever its name. Each file once (by canonical path). Names are compared before
// any attribute is read.
QList<LogFile> findLogFiles(const QString& logFolder, const QString& sessionName,
                            const std::optional<QString>& preselect);

// The file selected first: the preselected one when listed, else the newest; empty when none.
QString initialSelection(const QList<LogFile>& files, const std::optional<QString>& preselect);

// The "Share as" name for a selection: the file's name when exactly one is selected, else "".
QString shareNameFor(const QStringList& selected);

// Whether the path is one of the logs that tabs are writing (`recording` holds clean absolute paths).
bool isRecording(const QString& path, const QSet<QString>& recording);

// Where renamed copies go: $XDG_RUNTIME_DIR/Vornhelm Share, else ~/.cache/Vornhelm/Share.
QString shareFolderPath();
// That folder made private: created 0700 when missing; refused when it is a symbolic link or not
// the user's own, and set to 0700 when it is looser. Copies older than `maxAge` seconds go.
std::expected<QString, QString> preparedShareFolder(const QString& path, const QDateTime& now,
                                                    qint64 maxAgeSeconds = 24 * 3600);

struct Prepared
{
    // The files to share; empty when nothing is to be shared.
    QStringList files;
    // Why nothing is shared (shown under the name field).
    QString error;
    // After a rename in place: the old and the new path.
    std::optional<std::pair<QString, QString>> renamed;
};

// Applies the "Share as" name to the selection. Several files, or an unchanged or blank name,
// share the files as they are. A changed name ("/" and ":" become "-", ".log" added when it has
// no extension) renames the file in its folder when `renameOriginal` is on and it is not
// recording, else shares a copy (0600, made exclusively) in `shareFolder`.
Prepared prepareFiles(const QStringList& selected, const QString& shareName, bool renameOriginal,
                      bool recording, const QString& shareFolder);

} // namespace ShareLogFiles
