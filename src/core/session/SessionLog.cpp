#include "core/session/SessionLog.h"

#include "core/model/Session.h"
#include "core/model/SessionPaths.h"
#include "core/platform/AtomicFile.h"
#include "core/platform/Defaults.h"
#include "core/session/LogFiles.h"

#include <QDir>
#include <QFileInfo>

SessionLog::SessionLog(const Defaults& defaults)
    : m_defaults(defaults)
{ }

SessionLog::SessionLog()
    : SessionLog(Defaults::shared())
{ }

SessionLog::~SessionLog()
{
    stop();
}

QString SessionLog::folderFor(const Session& session, const Defaults& defaults)
{
    const QString folder = logFolderURL(defaults);
    if (defaults.boolean(QStringLiteral("logPerSessionFolder")))
        return QDir(folder).filePath(LogFiles::fileNamePart(session.name));
    return folder;
}

QString SessionLog::proposedFileName(const Session& session, const QDateTime& time, const QString& extension)
{
    return LogFiles::fileNamePart(session.name) + QLatin1Char(' ') + LogFiles::fileNameTime(time) + extension;
}

QByteArray SessionLog::noticeLine(const QString& text)
{
    return "\x1b[2m" + text.toUtf8() + "\x1b[0m\r\n";
}

QString SessionLog::start(const Session& session)
{
    const QString folder = folderFor(session, m_defaults);
    if (const auto made = LogFiles::makeFolder(folder); !made)
        return QStringLiteral("Could not create log folder %1: %2").arg(folder, made.error());
    stop();
    // Never a file that another log uses: two tabs of one session started in the same second get
    // " (2)" and so on.
    const QString stem
        = LogFiles::fileNamePart(session.name) + QLatin1Char(' ') + LogFiles::fileNameTime(m_now());
    auto file = LogFiles::createExclusive(folder, stem, QStringLiteral(".log"));
    if (!file)
        return QStringLiteral("Could not open log file %1")
            .arg(QDir(folder).filePath(stem + QStringLiteral(".log")));
    return open(std::move(*file), session);
}

QString SessionLog::startTo(const QString& path, bool explicit_, const Session& session)
{
    stop();
    std::unique_ptr<QFile> file;
    if (explicit_ && QFileInfo::exists(path)) {
        file = std::make_unique<QFile>(path);
        if (!file->open(QIODevice::WriteOnly | QIODevice::Append))
            return QStringLiteral("Could not open log file %1").arg(path);
    } else {
        const QFileInfo info(path);
        const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
        const QString stem = suffix.isEmpty() ? info.fileName() : info.fileName().chopped(suffix.size());
        auto created = LogFiles::createExclusive(info.path(), stem, suffix);
        if (!created)
            return QStringLiteral("Could not open log file %1").arg(path);
        file = std::move(*created);
    }
    return open(std::move(file), session);
}

QString SessionLog::open(std::unique_ptr<QFile> file, const Session& session)
{
    m_file = std::move(file);
    m_path = m_file->fileName();
    m_renderer.reset();
    m_atLineStart = true;
    m_sessionTimestamps = session.logTimestamps;
    write(QStringLiteral("==== %1 (%2) — log started %3 ====\n")
              .arg(session.name, addressLine(session), LogFiles::stampTime(m_now())));
    return QStringLiteral("Logging to %1").arg(m_path);
}

std::optional<QString> SessionLog::stop()
{
    if (!m_file)
        return std::nullopt;
    QString text = m_renderer.takeLine();
    if (!text.isEmpty())
        text += QLatin1Char('\n');
    text += QStringLiteral("\n==== log stopped %1 ====\n").arg(LogFiles::stampTime(m_now()));
    write(text);
    m_renderer.reset();
    m_file->close();
    m_file.reset();
    return QStringLiteral("Logging stopped");
}

void SessionLog::logOutput(QStringView text)
{
    if (!m_file)
        return;
    write(m_renderer.feed(text));
}

bool SessionLog::stamping() const
{
    return m_sessionTimestamps || m_defaults.boolean(QStringLiteral("logTimestampsAll"));
}

void SessionLog::write(QStringView text)
{
    if (!m_file || text.isEmpty())
        return;
    if (!stamping()) {
        m_file->write(text.toUtf8());
        m_file->flush();
        return;
    }
    // One stamp per write, before every line that begins in it.
    const QString prefix = QLatin1Char('[') + LogFiles::stampTime(m_now()) + QStringLiteral("] ");
    QString out;
    out.reserve(text.size() + prefix.size() * 4);
    for (const QChar c : text) {
        if (m_atLineStart) {
            out += prefix;
            m_atLineStart = false;
        }
        out += c;
        if (c == QLatin1Char('\n'))
            m_atLineStart = true;
    }
    m_file->write(out.toUtf8());
    m_file->flush();
}

std::expected<void, QString> SessionLog::saveOutput(const QString& path, const QString& text)
{
    // The atomic writer also notices a short write on a full disk.
    QString error;
    if (!writeFileAtomically(path, text.toUtf8(), &error))
        return std::unexpected(error);
    return {};
}
