#pragma once

#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

// Putting a verified update in place of the running copy, and starting it once this process is
// gone. Blocking file operations; callable on any thread. Errors are texts for the user.

// Swaps two folders in one step (renameat2 with RENAME_EXCHANGE): afterwards each path holds what the
// other did. Nothing changes when it fails.
std::expected<void, QString> exchangeFolders(const QString& a, const QString& b);

// Replaces the file `target` with a copy of `source`: written to a hidden file beside the target,
// flushed to disk, made 0755, then renamed over it in one step. The hidden file goes on failure.
std::expected<void, QString> replaceFileWith(const QString& source, const QString& target);

// Whether the user may create and remove entries in the folder that holds `path`, and write `path`.
bool canReplace(const QString& path);

// The start time of a process as /proc gives it (clock ticks since boot), empty when it is gone;
// with the process number it names one process for good, even once the number is reused.
QString processStartTime(qint64 pid);

// The waiter's script, for /bin/sh -c; its values come as positional parameters: $1 the process
// number to wait for, $2 its start time, $3 the folder to remove afterwards (may be empty), $4 the
// program to start, then the program's arguments.
QString relaunchScript();
// Starts the waiter detached from this process; its process number, or none when it did not start.
std::optional<qint64> startRelaunchWaiter(const QString& shell, qint64 pid, const QString& startTime,
                                          const QString& removeAfter, const QString& program,
                                          const QStringList& arguments = {});
