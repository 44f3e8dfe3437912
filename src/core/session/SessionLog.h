#pragma once

#include "core/session/LogRenderer.h"

#include <QDateTime>
#include <QFile>
#include <QObject>
#include <QString>
#include <QStringView>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

class Defaults;
class WaitScheduler;
struct Session;

// One tab's session log: everything the host prints, cleaned for reading, in a plain UTF-8 file
// that starts with a header line and ends with a trailer.
//
// Used on the main thread; owned by its tab, which hands it every decoded output chunk while a log
// is open. Cleaning and writing happen on a writer thread of the open log: the main thread only
// queues the text (and the time stamp it gets), waiting only when the queue is full. Stopping
// waits until everything queued, the trailer included, is in the file; so does the application's
// aboutToQuit while a log stays open. Failures to create the folder or open the file come back as
// notices (the text of a dimmed line for the tab's terminal) and leave no log open; write errors
// of an open log are ignored. Ending the object stops an open log quietly.
class SessionLog
{
public:
    // `clock` gives the time of names and stamps and outlives the log.
    SessionLog(const Defaults& defaults, const WaitScheduler& clock);
    ~SessionLog();
    SessionLog(const SessionLog&) = delete;
    SessionLog& operator=(const SessionLog&) = delete;

    // The automatic log: a new file named after the session and the time, in the log folder (or
    // the session's subfolder). Returns the notice for the terminal.
    QString start(const Session& session);
    // A log into `path`; an explicit one ("Log Session As") appends to a file that exists. Any
    // open log is stopped quietly first. Returns the notice for the terminal.
    QString startTo(const QString& path, bool explicit_, const Session& session);
    // Writes the unfinished line and the trailer and closes; the notice "Logging stopped", or
    // nothing when no log was open.
    std::optional<QString> stop();
    // One decoded output chunk, escape sequences and all.
    void logOutput(QStringView text);
    // One chunk of ASCII output, widened on the writer's thread; a large one is kept as it is
    // (shared, not copied).
    void logOutput(const QByteArray& ascii);

    bool isLogging() const { return m_writer != nullptr; }
    // The file of the open log, or of the last one after it stopped.
    QString logPath() const { return m_path; }
    // The last log's file was renamed: a stopped log takes the new path (an open one is never renamed).
    void logFileMoved(const QString& from, const QString& to)
    {
        if (!isLogging() && m_path == from)
            m_path = to;
    }
    // The session's own time-stamp switch (the setting `logTimestampsAll` stamps every log).
    void setSessionTimestamps(bool on) { m_sessionTimestamps = on; }

    // The log folder, or the session's subfolder of it when `logPerSessionFolder` is on.
    static QString folderFor(const Session& session, const Defaults& defaults);
    // The name proposed for a log or saved output: name part, a blank, the time, the extension.
    static QString proposedFileName(const Session& session, const QDateTime& time, const QString& extension);
    // A local notice as the terminal shows it: dimmed, then CR LF.
    static QByteArray noticeLine(const QString& text);
    // "Save Session Output": the terminal's text into `path`, replaced atomically; the error's text.
    static std::expected<void, QString> saveOutput(const QString& path, const QString& text);

    // Blocks until everything queued so far is in the file.
    void waitUntilWritten();

    // Text queued for the writer before the main thread waits for it to catch up.
    static constexpr qsizetype maxQueuedCharacters = 4 << 20;

private:
    class Writer;

    QString open(std::unique_ptr<QFile> file, const Session& session);
    // The stamp for text queued now, or none when lines are not stamped.
    std::optional<QString> stampNow();
    // Output the usual read's path leaves.
    [[gnu::noinline]] void logOutputStaged(const QByteArray& ascii);

    const Defaults& m_defaults;
    const WaitScheduler& m_clock;
    std::unique_ptr<Writer> m_writer;
    QString m_path;
    bool m_sessionTimestamps = false;
    // The setting `logTimestampsAll`, read again only once it changes: output comes a byte at a
    // time on slow links.
    std::optional<bool> m_stampAll;
    // The stamp text of the last second asked for: most chunks come within the same second.
    qint64 m_stampSecond = -1;
    QString m_stamp;
    QObject m_quitWatch;
};
