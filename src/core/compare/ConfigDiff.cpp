#include "core/compare/ConfigDiff.h"

#include "core/compare/LineDiff.h"
#include "core/model/JsonRead.h"
#include "core/platform/AtomicFile.h"
#include "core/platform/ScriptSource.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>

#include <algorithm>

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
    // The JSON text of the rows other than "same" with the counts (LineDiff::changesJson);
    // undefined once the engine is interrupted. The comparison is kept for answer().
    Q_INVOKABLE QJSValue compare(const QString& before, const QString& after, bool ignoreNoise)
    {
        m_last.reset();
        m_answer.reset();
        QJSEngine* engine = qjsEngine(this);
        if (!engine)
            return {};
        // The comparison's lines are views into these.
        m_before = before;
        m_after = after;
        m_last
            = LineDiff::compare(m_before, m_after, ignoreNoise, [engine] { return engine->isInterrupted(); });
        if (!m_last)
            return {};
        return LineDiff::changesJson(*m_last);
    }
    // The whole JSON answer of the last comparison, given the JSON text of the changed rows' `lw`
    // and `rw` in order (LineDiff::answer); undefined without them.
    Q_INVOKABLE QJSValue answer(const QStringList& pieces)
    {
        m_answer.reset();
        if (!m_last)
            return {};
        m_answer = LineDiff::answer(*m_last, pieces);
        if (!m_answer)
            return {};
        m_pieces = pieces;
        return *m_answer;
    }

    // When `text` is the answer made last, what reading it gives, built from the comparison itself
    // rather than by parsing megabytes of JSON; nullopt otherwise, and for texts with characters
    // that reading would change (readsDifferently) or pieces that are no JSON arrays.
    std::optional<ConfigDiffResult> resultFor(const QString& text) const;

private:
    QString m_before;
    QString m_after;
    std::optional<LineDiff::Comparison> m_last;
    std::optional<QString> m_answer;
    QStringList m_pieces;
};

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
    // Tens of thousands of rows: the usual types and a right line equal to the left one share
    // their text.
    static const QString types[]
        = {QStringLiteral("same"), QStringLiteral("add"), QStringLiteral("del"), QStringLiteral("chg")};
    const QJsonValue type = object.value(QLatin1String("type"));
    row.type = types[0];
    if (type.isString()) {
        const QString text = type.toString();
        const auto known = std::find(std::begin(types), std::end(types), text);
        row.type = known != std::end(types) ? *known : text;
    }
    row.left = json::text(object.value(QLatin1String("left")));
    row.right = json::text(object.value(QLatin1String("right")));
    if (row.left && row.right && *row.left == *row.right)
        row.right = row.left;
    row.ln = json::integer<qint64>(object.value(QLatin1String("ln")));
    row.rn = json::integer<qint64>(object.value(QLatin1String("rn")));
    row.lw = readPieces(object.value(QLatin1String("lw")));
    row.rw = readPieces(object.value(QLatin1String("rw")));
    return row;
}

// Characters that reading the answer does not give back as they stand: a lone surrogate (the
// answer's UTF-8 cannot hold it) and U+FEFF (Qt's JSON reader drops it at the start of a string).
bool readsDifferently(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate() || c.unicode() == 0xfeff)
            return true;
    }
    return false;
}

std::optional<ConfigDiffResult> NativeLineDiff::resultFor(const QString& text) const
{
    if (!m_last || !m_answer || text != *m_answer || readsDifferently(m_before) || readsDifferently(m_after))
        return std::nullopt;
    const LineDiff::Comparison& c = *m_last;
    static const QString types[]
        = {QStringLiteral("same"), QStringLiteral("add"), QStringLiteral("del"), QStringLiteral("chg")};
    ConfigDiffResult result;
    result.rows.reserve(c.rows.size());
    qsizetype piece = 0;
    for (const LineDiff::Row& line : c.rows) {
        DiffRow row;
        row.id = result.rows.size();
        row.type = types[int(line.kind)];
        if (line.left >= 0) {
            row.left = c.left[line.left].text.toString();
            row.ln = c.left[line.left].number;
        }
        if (line.right >= 0) {
            const QStringView right = c.right[line.right].text;
            row.right = row.left && *row.left == right ? *row.left : right.toString();
            row.rn = c.right[line.right].number;
        }
        if (line.kind == LineDiff::Kind::changed) {
            for (std::optional<QList<DiffPiece>>* side : {&row.lw, &row.rw}) {
                const QJsonDocument pieces = QJsonDocument::fromJson(m_pieces[piece++].toUtf8());
                if (!pieces.isArray())
                    return std::nullopt;
                *side = readPieces(pieces.array());
            }
        }
        result.rows.append(std::move(row));
    }
    result.added = c.added;
    result.removed = c.removed;
    result.changed = c.changed;
    result.ignored = c.ignored;
    return result;
}

// `lineDiff` (which must outlive the script) is given to the script as `VornhelmLineDiff`.
std::unique_ptr<ResourceScript> loadScript(const ScriptSource& scripts, std::chrono::milliseconds timeLimit,
                                           NativeLineDiff& lineDiff)
{
    const std::optional<QString> source = scripts.script(scriptName);
    if (!source)
        return nullptr;
    auto script = std::make_unique<ResourceScript>(*source, globalName, timeLimit, [&](QJSEngine& engine) {
        QJSEngine::setObjectOwnership(&lineDiff, QJSEngine::CppOwnership);
        engine.globalObject().setProperty(lineDiffName, engine.newQObject(&lineDiff));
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
    NativeLineDiff lineDiff;
    const std::unique_ptr<ResourceScript> script = loadScript(scripts, timeLimit, lineDiff);
    if (!script)
        return std::nullopt;
    const QString options = ConfigDiff::optionsText(ignoreNoise);
    const std::optional<QJSValue> answer
        = script->call(QStringLiteral("compareJSON"), {before, after, options});
    // The answer is JSON text; an object handed back instead is no answer.
    if (!answer || !answer->isString())
        return std::nullopt;
    const QString text = answer->toString();
    std::optional<ConfigDiffResult> result = lineDiff.resultFor(text);
    if (!result)
        result = ConfigDiffResult::fromScriptAnswer(text.toUtf8());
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
    NativeLineDiff lineDiff;
    const std::unique_ptr<ResourceScript> script = loadScript(scripts, timeLimit, lineDiff);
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
