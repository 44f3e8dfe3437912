#include "core/import/ImportEngine.h"

#include "core/import/ReadTextFile.h"
#include "core/platform/ScriptSource.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtConcurrent/QtConcurrentRun>

namespace {

const QStringList kExtensions {QStringLiteral("ini"),
                               QStringLiteral("xml"),
                               QStringLiteral("csv"),
                               QStringLiteral("reg"),
                               QStringLiteral("mxtsessions"),
                               QStringLiteral("json"),
                               QStringLiteral("txt"),
                               QStringLiteral("vornhelm"),
                               QStringLiteral("yml"),
                               QStringLiteral("yaml"),
                               QString()};

void appendJsonString(QString& out, QStringView text)
{
    out += u'"';
    qsizetype plain = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x20 && c != u'"' && c != u'\\')
            continue;
        out += text.sliced(plain, i - plain);
        plain = i + 1;
        switch (c) {
        case u'"':
            out += QLatin1String("\\\"");
            break;
        case u'\\':
            out += QLatin1String("\\\\");
            break;
        case u'\n':
            out += QLatin1String("\\n");
            break;
        case u'\r':
            out += QLatin1String("\\r");
            break;
        case u'\t':
            out += QLatin1String("\\t");
            break;
        default:
            out += QLatin1String("\\u00");
            out += QLatin1Char("0123456789abcdef"[c >> 4]);
            out += QLatin1Char("0123456789abcdef"[c & 0xF]);
        }
    }
    out += text.sliced(plain);
    out += u'"';
}

// The file list for `parseJSON`, written as JSON text as the files come in, so that no second copy
// of every text is ever held.
class FileList
{
public:
    void add(const QString& name, const QString& text)
    {
        m_json += m_count == 0 ? QLatin1String("{\"name\":") : QLatin1String(",{\"name\":");
        appendJsonString(m_json, name);
        m_json += QLatin1String(",\"text\":");
        appendJsonString(m_json, text);
        m_json += u'}';
        ++m_count;
    }
    explicit FileList(qsizetype maxCharacters)
        : m_maxCharacters(maxCharacters)
    { }
    qsizetype count() const { return m_count; }
    bool full() const { return m_json.size() > m_maxCharacters; }
    QString take()
    {
        m_json += u']';
        return std::exchange(m_json, QString());
    }

    // A limit stopped a walk.
    bool stopped = false;

private:
    qsizetype m_maxCharacters;
    QString m_json = QStringLiteral("[");
    qsizetype m_count = 0;
};

bool wanted(const QFileInfo& entry)
{
    return kExtensions.contains(entry.suffix().toLower());
}

// Files below `folder`, hidden ones included, named `prefix` + their relative path. Links are never
// followed nor read: a chosen home folder must not lead elsewhere. False once a limit stops it.
bool walk(FileList& list, const QString& folder, const QString& prefix)
{
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink())
            continue;
        if (entry.isDir()) {
            if (!walk(list, entry.filePath(), prefix + entry.fileName() + u'/'))
                return false;
            continue;
        }
        if (!entry.isFile() || !wanted(entry))
            continue;
        const auto text = readTextFile(entry.filePath());
        if (!text)
            continue;
        list.add(prefix + entry.fileName(), *text);
        if (list.count() > importer::maxFiles || list.full()) {
            list.stopped = true;
            return false;
        }
    }
    return true;
}

ImportResult gatherAndRead(const ImportServices& services, const QStringList& locations)
{
    FileList list(services.maxListCharacters);
    for (const QString& location : locations) {
        if (list.full())
            break;
        const QFileInfo chosen(QDir::cleanPath(location));
        if (chosen.isDir()) {
            walk(list, chosen.filePath(), chosen.fileName() + u'/');
            continue;
        }
        if (const auto text = readTextFile(chosen.filePath())) {
            list.add(chosen.fileName(), *text);
            list.stopped = list.stopped || list.full();
        }
    }
    const qsizetype count = list.count();
    const bool stopped = list.stopped;
    ImportResult result = decodeImportResult(services, QStringLiteral("parseJSON"), {list.take()});
    if (stopped)
        result.notes.append(QStringLiteral("Stopped reading after %1 files.").arg(count));
    return result;
}

} // namespace

ResourceScript::Outcome runImporterScript(const ImportServices& services, const QString& method,
                                          const QStringList& args)
{
    const auto source = services.scripts->script(QString::fromLatin1(importer::scriptName));
    if (!source)
        return {std::nullopt, QStringLiteral("The importer couldn’t start. Please reinstall Vornhelm.")};
    return ResourceScript::callOnce(*source, QString::fromLatin1(importer::globalName), method, args,
                                    services.timeLimit);
}

ImportResult decodeImportResult(const ImportServices& services, const QString& method,
                                const QStringList& args)
{
    const ResourceScript::Outcome outcome = runImporterScript(services, method, args);
    QJsonParseError error {};
    const QJsonDocument answer = QJsonDocument::fromJson(outcome.result.value_or(QString()).toUtf8(), &error);
    if (error.error == QJsonParseError::NoError && answer.isObject())
        return ImportResult::fromScriptAnswer(answer.object(), services.newSession);
    ImportResult empty;
    QString note = QStringLiteral("These files couldn’t be read.");
    if (outcome.exception)
        note += QStringLiteral(" (") + *outcome.exception + u')';
    empty.notes.append(note);
    return empty;
}

QFuture<ImportResult> importFiles(const ImportServices& services, const QStringList& locations)
{
    return QtConcurrent::run([services, locations] { return gatherAndRead(services, locations); });
}

ImportResult importNetBoxDevices(const ImportServices& services, const QString& devices, const QString& base,
                                 const QString& username, bool activeOnly)
{
    const QJsonObject options {
        {QStringLiteral("base"), base},
        {QStringLiteral("username"), username},
        {QStringLiteral("activeOnly"), activeOnly},
    };
    return decodeImportResult(
        services, QStringLiteral("netboxJSON"),
        {devices, QString::fromUtf8(QJsonDocument(options).toJson(QJsonDocument::Compact))});
}
