/*
 * Filters typed command lines and appends them, stamped, to a log file that belongs to one
 * connection. A reset only remembers the session's name and start time; the file is created by the
 * first append that has something to write, and its path then serves the later ones. The folder
 * and name are therefore settled at that first write, with the settings in force then.
 */
#include "core/session/CommandLog.h"

#include "core/model/SessionPaths.h"
#include "core/model/TextTrim.h"
#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"
#include "core/session/LogFiles.h"
#include "core/waitclock/WaitScheduler.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

CommandLog::CommandLog(const Defaults& defaults, const WaitScheduler& clock)
    : m_defaults(defaults)
    , m_clock(clock)
{ }

void CommandLog::reset(const QString& sessionName, const QDateTime& connectedAt)
{
    m_sessionName = sessionName;
    m_connectedAt = connectedAt;
    // An empty path is what makes the next append create a new file.
    m_path.clear();
}

QStringList CommandLog::typedCommandLines(const QStringList& lines)
{
    // The colon must end the line apart from spaces: "Enter passphrase for key:" is dropped, while
    // "show password policy" has no colon and is kept.
    static const QRegularExpression prompt(QStringLiteral("(password|passphrase|passcode)[^:]*:\\s*$"),
                                           QRegularExpression::CaseInsensitiveOption
                                               | QRegularExpression::UseUnicodePropertiesOption);
    QStringList kept;
    for (const QString& line : lines) {
        // Only the right end is trimmed, so indentation typed before a command survives in the
        // log.
        qsizetype end = line.size();
        while (end > 0 && line.at(end - 1).isSpace())
            --end;
        const QString trimmed = line.left(end);
        if (text::trimHorizontal(trimmed).isEmpty() || trimmed.contains(QLatin1String("{password}"))
            || prompt.match(trimmed).hasMatch())
            continue;
        kept.append(trimmed);
    }
    return kept;
}

QString CommandLog::folderFor(const QString& sessionName, const Defaults& defaults)
{
    const QString folder = QDir(logFolderURL(defaults)).filePath(QStringLiteral("Commands"));
    if (defaults.boolean(settingKeys::logPerSessionFolder.name))
        return QDir(folder).filePath(LogFiles::fileNamePart(sessionName));
    return folder;
}

QString CommandLog::fileStem(const QString& sessionName, const QDateTime& connectedAt)
{
    return LogFiles::fileNamePart(sessionName) + QLatin1Char('_')
        + connectedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
}

void CommandLog::append(const QStringList& lines)
{
    if (!m_defaults.boolean(settingKeys::commandLog.name))
        return;
    const QStringList kept = typedCommandLines(lines);
    if (kept.isEmpty())
        return;

    // Taken once, so all lines of one call carry the same time.
    const QString stamp = QLatin1Char('[') + LogFiles::stampTime(m_clock.now()) + QStringLiteral("] ");
    QString text;
    for (const QString& line : kept)
        text += stamp + line + QLatin1Char('\n');

    QFile file;
    if (m_path.isEmpty()) {
        // The connection's first line: a file of its own, never one that another tab writes.
        const QString folder = folderFor(m_sessionName, m_defaults);
        if (!LogFiles::makeFolder(folder))
            return;
        auto created = LogFiles::createExclusive(folder, fileStem(m_sessionName, m_connectedAt),
                                                 QStringLiteral(".log"));
        if (!created)
            return;
        // The path is read back from the file that was created rather than built again from the
        // stem; later calls append to it.
        m_path = (*created)->fileName();
        (*created)->write(text.toUtf8());
        return;
    }
    file.setFileName(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    // Opening for append creates the file again if it was deleted meanwhile. Such a file is empty,
    // and it is limited to its owner before anything is written.
    if (file.size() == 0)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(text.toUtf8());
}
