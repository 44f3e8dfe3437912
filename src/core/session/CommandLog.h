#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

class Defaults;
class WaitScheduler;

// The typed-command log: the command lines of one connection, each stamped with the time it was
// written, in a file of its own under "Commands" in the log folder. Lines that look like password
// prompts, and lines that hold the "{password}" placeholder, are never written.
//
// Main thread only; owned by its tab, which calls `append` from its input and send paths while it
// is connected, and `reset` at every connect. Nothing is ever reported: folder, open and write
// errors lose the lines silently. The file is opened and closed for every call.
class CommandLog
{
public:
    // `clock` gives the time of names and stamps and outlives the log.
    CommandLog(const Defaults& defaults, const WaitScheduler& clock);

    // A new connection of `sessionName` that started at `connectedAt`: its lines go to a new file.
    void reset(const QString& sessionName, const QDateTime& connectedAt);
    // Appends the lines that pass `typedCommandLines`, when the setting `commandLog` is on.
    void append(const QStringList& lines);

    // The file of this connection; empty until its first line was written.
    QString filePath() const { return m_path; }

    // The lines worth keeping, right-trimmed: not blank, no "{password}", no password prompt.
    static QStringList typedCommandLines(const QStringList& lines);
    // "Commands" in the log folder, or its subfolder for the session when `logPerSessionFolder` is on.
    static QString folderFor(const QString& sessionName, const Defaults& defaults);
    // Name part, "_", the connection's start as "yyyy-MM-dd_HH-mm-ss", ".log" (without the suffix).
    static QString fileStem(const QString& sessionName, const QDateTime& connectedAt);

private:
    const Defaults& m_defaults;
    const WaitScheduler& m_clock;
    QString m_sessionName;
    QDateTime m_connectedAt;
    QString m_path;
};
