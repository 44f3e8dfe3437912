#include "core/compare/ConfigDiff.h"

#include "core/compare/LineDiff.h"
#include "core/model/JsonRead.h"
#include "core/platform/AtomicFile.h"
#include "core/platform/ScriptSource.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>

namespace {

const QString scriptName = QStringLiteral("configdiff");
const QString globalName = QStringLiteral("VornhelmDiff");
const QString lineDiffName = QStringLiteral("VornhelmLineDiff");

// The script's line matching made natively (global `VornhelmLineDiff`): the script engine's own
// handling of tens of thousands of lines, and of JSON text that long, is what makes a long
// comparison slow. The script still cuts changed lines into word pieces and writes the report.
class NativeLineDiff : public QObject
{
    Q_OBJECT
public:
    // compare(before, after, ignoreNoise): {summary, json}, where `summary` is the JSON text of the
    // rows other than "same" with the counts, and `json` the whole answer cut where each changed
    // row's word pieces go (LineDiff::answerAround); undefined once the engine is interrupted.
    Q_INVOKABLE QJSValue compare(const QString& before, const QString& after, bool ignoreNoise)
    {
        QJSEngine* engine = qjsEngine(this);
        if (!engine)
            return {};
        const auto comparison
            = LineDiff::compare(before, after, ignoreNoise, [engine] { return engine->isInterrupted(); });
        if (!comparison)
            return {};
        QJSValue made = engine->newObject();
        made.setProperty(QStringLiteral("summary"), LineDiff::changesJson(*comparison));
        const QStringList around = LineDiff::answerAround(*comparison);
        QJSValue json = engine->newArray(uint(around.size()));
        for (qsizetype i = 0; i < around.size(); ++i)
            json.setProperty(quint32(i), around[i]);
        made.setProperty(QStringLiteral("json"), json);
        return made;
    }
};

// A list of pieces only when every element is an object.
std::optional<QList<DiffPiece>> readPieces(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    QList<DiffPiece> pieces;
    for (const QJsonValue& element : value.toArray()) {
        if (!element.isObject())
            return std::nullopt;
        const QJsonObject piece = element.toObject();
        pieces.append({json::text(piece.value(QLatin1String("t"))).value_or(QString()),
                       json::boolean(piece.value(QLatin1String("d"))).value_or(false)});
    }
    return pieces;
}

DiffRow readRow(const QJsonObject& object, qint64 id)
{
    DiffRow row;
    row.id = id;
    row.type = json::text(object.value(QLatin1String("type"))).value_or(QStringLiteral("same"));
    row.left = json::text(object.value(QLatin1String("left")));
    row.right = json::text(object.value(QLatin1String("right")));
    row.ln = json::integer<qint64>(object.value(QLatin1String("ln")));
    row.rn = json::integer<qint64>(object.value(QLatin1String("rn")));
    row.lw = readPieces(object.value(QLatin1String("lw")));
    row.rw = readPieces(object.value(QLatin1String("rw")));
    return row;
}

std::unique_ptr<ResourceScript> loadScript(const ScriptSource& scripts, std::chrono::milliseconds timeLimit)
{
    const std::optional<QString> source = scripts.script(scriptName);
    if (!source)
        return nullptr;
    auto script = std::make_unique<ResourceScript>(*source, globalName, timeLimit, [](QJSEngine& engine) {
        // Without a parent the engine owns it.
        engine.globalObject().setProperty(lineDiffName, engine.newQObject(new NativeLineDiff));
    });
    if (!script->isLoaded())
        return nullptr;
    return script;
}

} // namespace

std::optional<ConfigDiffResult> ConfigDiffResult::fromScriptAnswer(const QByteArray& json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject answer = document.object();
    ConfigDiffResult result;

    const QJsonValue rows = answer.value(QLatin1String("rows"));
    if (rows.isArray()) {
        const QJsonArray list = rows.toArray();
        QList<DiffRow> read;
        read.reserve(list.size());
        bool allObjects = true;
        for (const QJsonValue& element : list) {
            if (!element.isObject()) {
                allObjects = false;
                break;
            }
            read.append(readRow(element.toObject(), read.size()));
        }
        if (allObjects)
            result.rows = std::move(read);
    }

    // The three counts are taken together or not at all.
    const QJsonValue counts = answer.value(QLatin1String("counts"));
    if (counts.isObject()) {
        const QJsonObject object = counts.toObject();
        bool allIntegers = true;
        for (auto it = object.begin(); it != object.end(); ++it)
            allIntegers = allIntegers && json::integer<qint64>(it.value()).has_value();
        if (allIntegers) {
            result.added = json::integer<qint64>(object.value(QLatin1String("added"))).value_or(0);
            result.removed = json::integer<qint64>(object.value(QLatin1String("removed"))).value_or(0);
            result.changed = json::integer<qint64>(object.value(QLatin1String("changed"))).value_or(0);
        }
    }
    result.ignored = json::integer<qint64>(answer.value(QLatin1String("ignored"))).value_or(0);
    return result;
}

QString ConfigDiff::optionsText(bool ignoreNoise)
{
    return ignoreNoise ? QStringLiteral("{\"ignoreNoise\":true}") : QStringLiteral("{\"ignoreNoise\":false}");
}

std::optional<ConfigDiffResult> runConfigDiff(const QString& before, const QString& after, bool ignoreNoise,
                                              const ScriptSource& scripts,
                                              std::chrono::milliseconds timeLimit)
{
    const std::unique_ptr<ResourceScript> script = loadScript(scripts, timeLimit);
    if (!script)
        return std::nullopt;
    const QString options = ConfigDiff::optionsText(ignoreNoise);
    const std::optional<QJSValue> answer
        = script->call(QStringLiteral("compareJSON"), {before, after, options});
    // The answer is JSON text; an object handed back instead is no answer.
    if (!answer || !answer->isString())
        return std::nullopt;
    std::optional<ConfigDiffResult> result = ConfigDiffResult::fromScriptAnswer(answer->toString().toUtf8());
    if (!result)
        return std::nullopt;

    // The report comes from the comparison value itself; the texts travel as arguments, never
    // inside evaluated source, and the options object is the engine's own reading of the same text.
    QJSEngine& engine = script->engine();
    const QJSValue optionsObject = engine.globalObject()
                                       .property(QStringLiteral("JSON"))
                                       .property(QStringLiteral("parse"))
                                       .call({options});
    const std::optional<QJSValue> compared
        = script->call(QStringLiteral("compare"), {before, after, optionsObject});
    if (compared) {
        const std::optional<QJSValue> report = script->call(
            QStringLiteral("report"), {*compared, QStringLiteral("Before"), QStringLiteral("After")});
        if (report && !report->isUndefined() && !report->isNull())
            result->report = report->toString();
    }
    return result;
}

QString lastConfigBlock(const QString& terminalText, const ScriptSource& scripts,
                        std::chrono::milliseconds timeLimit)
{
    const std::unique_ptr<ResourceScript> script = loadScript(scripts, timeLimit);
    if (!script)
        return {};
    const std::optional<QJSValue> listing = script->call(QStringLiteral("lastOutput"), {terminalText});
    if (!listing || listing->isUndefined() || listing->isNull())
        return {};
    return listing->toString();
}

std::expected<void, QString> saveCompareReport(const QString& path, const QString& report)
{
    QString error;
    if (!writeFileAtomically(path, report.toUtf8(), &error))
        return std::unexpected(error);
    return {};
}

#include "ConfigDiff.moc"
