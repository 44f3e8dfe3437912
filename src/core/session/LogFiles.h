#pragma once

#include <QDateTime>
#include <QFile>
#include <QString>

#include <expected>
#include <memory>

// File and folder helpers shared by the session log and the typed-command log.
namespace LogFiles {

// The part of a log's folder and file names taken from a session name. Control characters, "/"
// and ":" become "-"; a leading dot (so also "." and "..") becomes "_", as does an empty name, so
// that a name can never lead outside the log folder or hide the file.
QString fileNamePart(const QString& sessionName);

// Creates the folder and any missing parents, each new one 0700; folders that exist are left as
// they are. The error's text on failure.
std::expected<void, QString> makeFolder(const QString& path);

// Creates a new, empty file (0600) in `folder` named `stem` + `extension`, or `stem` + " (2)" +
// `extension`, " (3)"... when that name is taken, and returns it open for writing. Never opens a
// file that another log already uses.
std::expected<std::unique_ptr<QFile>, QString> createExclusive(const QString& folder, const QString& stem,
                                                               const QString& extension);

// "yyyy-MM-dd HH-mm-ss" in local time: the time in session-log file names.
QString fileNameTime(const QDateTime& time);
// "yyyy-MM-dd HH:mm:ss" in local time: headers, trailers and line stamps.
QString stampTime(const QDateTime& time);

} // namespace LogFiles
