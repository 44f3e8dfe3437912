#include "core/session/SSHConfigImport.h"

#include "core/platform/StoreFile.h"
#include "core/session/SSHAlgorithmCatalog.h"
#include "core/session/SSHArguments.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

#include <glob.h>

namespace {

// As deep as the client itself follows Include lines.
constexpr int maxIncludeDepth = 16;
// A configuration file, or a file it includes, is a regular file no larger than this.
constexpr qint64 maxConfigBytes = qint64(1) << 20;

bool isSeparator(QChar c)
{
    return c == u' ' || c == u'=' || c == u'\t';
}

QString sshFolder()
{
    return QDir::homePath() + QStringLiteral("/.ssh");
}

std::optional<QString> readUtf8(const QString& path)
{
    // A FIFO, a device or a huge file named by an Include never reaches memory.
    const auto bytes = readStoreFile(path, maxConfigBytes);
    if (!bytes || !*bytes)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(**bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// The files an Include value names, in the client's order: each word in turn, the matches of a
// pattern sorted.
QStringList includedFiles(const QString& value)
{
    QStringList files;
    for (const QString& word : value.split(u' ', Qt::SkipEmptyParts)) {
        QString pattern = expandTilde(word);
        if (!pattern.startsWith(u'/'))
            pattern = sshFolder() + u'/' + pattern;
        const QByteArray encoded = QFile::encodeName(pattern);
        glob_t found {};
        if (glob(encoded.constData(), 0, nullptr, &found) == 0) {
            for (size_t i = 0; i < found.gl_pathc; ++i)
                files.append(QFile::decodeName(found.gl_pathv[i]));
        }
        globfree(&found);
    }
    return files;
}

class Reader
{
public:
    explicit Reader(const Session& newSession)
        : m_newSession(newSession)
    { }

    QList<Session> finish() { return m_result; }

    void readFile(const QString& path, int depth)
    {
        const QString canonical = QFileInfo(path).canonicalFilePath();
        if (depth > maxIncludeDepth || canonical.isEmpty() || m_open.contains(canonical))
            return;
        const auto text = readUtf8(path);
        if (!text)
            return;
        m_open.insert(canonical);
        for (const QString& line : splitLinesAnyBreak(*text))
            readLine(line, depth);
        m_open.remove(canonical);
    }

private:
    void readLine(const QString& raw, int depth)
    {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            return;
        qsizetype start = 0;
        while (start < line.size() && isSeparator(line.at(start)))
            ++start;
        qsizetype end = start;
        while (end < line.size() && !isSeparator(line.at(end)))
            ++end;
        const QString keyword = line.mid(start, end - start).toLower();
        QString value = line.mid(end + 1);
        qsizetype first = 0;
        qsizetype last = value.size();
        const auto trimmable = [](QChar c) { return isSeparator(c) || c == u'"'; };
        while (first < last && trimmable(value.at(first)))
            ++first;
        while (last > first && trimmable(value.at(last - 1)))
            --last;
        value = value.mid(first, last - first);
        if (keyword.isEmpty() || value.isEmpty())
            return;

        if (keyword == QLatin1String("host")) {
            m_block.clear();
            for (const QString& name : value.split(u' ', Qt::SkipEmptyParts)) {
                if (name.contains(u'*') || name.contains(u'?'))
                    continue;
                Session session = m_newSession;
                session.id = QUuid::createUuid();
                session.name = name;
                session.host = name;
                session.folder = sshConfigImportFolder();
                m_block.append(m_result.size());
                m_result.append(session);
            }
            return;
        }
        if (keyword == QLatin1String("match")) {
            m_block.clear();
            return;
        }
        if (keyword == QLatin1String("include")) {
            // An included file is read in place; the lines after it still belong to this block.
            const QList<qsizetype> block = m_block;
            for (const QString& file : includedFiles(value))
                readFile(file, depth + 1);
            m_block = block;
            return;
        }
        for (const qsizetype index : m_block)
            apply(m_result[index], keyword, value);
    }

    static void apply(Session& session, const QString& keyword, const QString& value)
    {
        if (keyword == QLatin1String("hostname")) {
            session.host = value;
        } else if (keyword == QLatin1String("user")) {
            session.username = value;
        } else if (keyword == QLatin1String("port")) {
            bool ok = false;
            const int port = value.toInt(&ok, 10);
            session.port = ok ? port : 22;
        } else if (keyword == QLatin1String("identityfile")) {
            session.identityFile = value;
            session.auth = SSHAuthMethod::publicKey;
        } else if (keyword == QLatin1String("proxyjump")) {
            session.jumpHost = value;
        } else if (keyword == QLatin1String("forwardagent")) {
            session.agentForwarding = value.toLower() == QLatin1String("yes");
        } else if (keyword == QLatin1String("compression")) {
            session.compression = value.toLower() == QLatin1String("yes");
        }
    }

    const Session& m_newSession;
    QList<Session> m_result;
    // Indices into m_result of the sessions that the current Host block sets.
    QList<qsizetype> m_block;
    QSet<QString> m_open;
};

} // namespace

QString sshConfigImportFolder()
{
    // A folder name holds no "/": that would nest the hosts three levels deep. Folders that earlier
    // imports made under the old name stay as they are.
    return QStringLiteral("Imported from ssh config");
}

QList<Session> sshConfigSessions(const QString& path, const Session& newSession)
{
    Reader reader(newSession);
    reader.readFile(path, 0);
    return reader.finish();
}

QList<Session> sshConfigSessions(const Session& newSession)
{
    return sshConfigSessions(sshFolder() + QStringLiteral("/config"), newSession);
}
