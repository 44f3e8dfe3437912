#pragma once

#include "core/session/CommandLog.h"
#include "core/session/SessionLog.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <expected>

class Defaults;
class TerminalSession;
struct TabServices;

// A tab's two logs: the session log of what the host prints and the log of the commands typed.
//
// Main thread only; owned by its tab (a child of it), which hands it every decoded output chunk and
// every typed line. Start and stop notices go to the tab's terminal as dimmed lines.
class TabLogs : public QObject
{
    Q_OBJECT
public:
    // `services` outlives the logs (the tab holds both).
    TabLogs(TerminalSession& tab, const Defaults& defaults, const TabServices& services);

    bool isLogging() const { return m_log.isLogging(); }
    // The open session log's file, or the last one's after it stopped.
    QString logPath() const { return m_log.logPath(); }
    QString commandLogPath() const { return m_commandLog.filePath(); }
    // A log file renamed elsewhere (Share Log): the tab's last log follows it.
    void logFileMoved(const QString& from, const QString& to);

    void startLogging();
    void startLoggingTo(const QString& path, bool explicit_);
    void stopLogging(bool quiet);
    // The window's and the context menu's logging command: stops an open log, else starts one.
    void toggleLogging();
    // Lines typed or sent; only those reaching a live terminal connection are kept.
    void logTypedCommands(const QStringList& lines);

    // Where "Log Session As" proposes to log: the session's log folder (its subfolder when logs are
    // kept per session; not created here) and a name made of the session's name and the time.
    QString proposedLogFile() const;
    // Where "Save Session Output" proposes to save: the log folder itself, a ".txt" name.
    QString proposedOutputFile() const;
    // "Save Session Output": the terminal's text into `path`, replaced atomically; the error's text.
    std::expected<void, QString> saveOutputTo(const QString& path) const;

    // From the tab: a decoded output chunk (or one of ASCII bytes, which read as they are), and a
    // new connection that starts a new command log.
    void logOutput(QStringView text);
    void logOutput(const QByteArray& ascii)
    {
        // In line: the tab hands over every read.
        if (m_log.isLogging())
            m_log.logOutput(ascii);
    }
    void newConnection(const QDateTime& connectedAt);

Q_SIGNALS:
    void loggingChanged();

private:
    QDateTime now() const;

    TerminalSession& m_tab;
    const Defaults& m_defaults;
    const TabServices& m_services;
    SessionLog m_log;
    CommandLog m_commandLog;
};
