/*
 * Sends the tab's output to a session log and its typed lines to a command log. Session settings
 * are read from the tab at each call, so an edited session counts from the next start or proposal.
 * Every start or stop ends in loggingChanged, after the log itself has changed state.
 */
#include "core/session/TabLogs.h"

#include "core/model/SessionPaths.h"
#include "core/session/TerminalSession.h"

#include <QDir>

// The tab's clock must exist by now, as both logs are built on it.
TabLogs::TabLogs(TerminalSession& tab, const Defaults& defaults, const TabServices& services)
    : QObject(&tab)
    , m_tab(tab)
    , m_defaults(defaults)
    , m_services(services)
    , m_log(defaults, *tab.clock())
    , m_commandLog(defaults, *tab.clock())
{ }

QDateTime TabLogs::now() const
{
    return m_tab.clock()->now();
}

void TabLogs::logFileMoved(const QString& from, const QString& to)
{
    // An open log keeps its path, and a rename of some other file is ignored.
    if (m_log.isLogging() || m_log.logPath() != from)
        return;
    m_log.logFileMoved(from, to);
    Q_EMIT loggingChanged();
}

void TabLogs::startLogging()
{
    m_log.setSessionTimestamps(m_tab.session().logTimestamps);
    // The notice goes straight to the screen, not through logOutput, so it does not land in the
    // log.
    m_tab.writeNotice(m_log.start(m_tab.session()));
    Q_EMIT loggingChanged();
}

void TabLogs::startLoggingTo(const QString& path, bool explicit_)
{
    m_log.setSessionTimestamps(m_tab.session().logTimestamps);
    m_tab.writeNotice(m_log.startTo(path, explicit_, m_tab.session()));
    Q_EMIT loggingChanged();
}

void TabLogs::stopLogging(bool quiet)
{
    const std::optional<QString> notice = m_log.stop();
    if (notice && !quiet)
        m_tab.writeNotice(*notice);
    Q_EMIT loggingChanged();
}

void TabLogs::toggleLogging()
{
    if (isLogging())
        stopLogging(false);
    else
        startLogging();
}

void TabLogs::logTypedCommands(const QStringList& lines)
{
    // Input sent while still connecting reaches the transport but is not logged.
    if (m_tab.status() != TerminalSession::Status::connected() || !m_tab.isTerminalTab())
        return;
    m_commandLog.append(lines);
}

QString TabLogs::proposedLogFile() const
{
    return QDir(SessionLog::folderFor(m_tab.session(), m_defaults))
        .filePath(SessionLog::proposedFileName(m_tab.session(), now(), QStringLiteral(".log")));
}

QString TabLogs::proposedOutputFile() const
{
    return QDir(logFolderURL(m_defaults))
        .filePath(SessionLog::proposedFileName(m_tab.session(), now(), QStringLiteral(".txt")));
}

std::expected<void, QString> TabLogs::saveOutputTo(const QString& path) const
{
    return SessionLog::saveOutput(path, m_tab.outputText());
}

void TabLogs::logOutput(QStringView text)
{
    if (m_log.isLogging())
        m_log.logOutput(text);
}

void TabLogs::newConnection(const QDateTime& connectedAt)
{
    // Runs on each connect, before the transport is made.
    m_commandLog.reset(m_tab.session().name, connectedAt);
}
