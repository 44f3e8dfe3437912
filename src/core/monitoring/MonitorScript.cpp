/*
 * Puts typed C++ calls in front of a script engine and supplies fallbacks for what a script value
 * lacks. Up/down checks go through makeTarget, whose object lives in the engine and carries its
 * state from one result call to the next. Syslog messages are read one at a time by classify,
 * which parses the text from syslogJSON, or in batches by classifyAll, which reads script objects
 * directly and turns to classify when the script has no batch function. Without a loaded script
 * the calls return their empty answers early.
 */
#include "core/monitoring/MonitorScript.h"

#include "core/model/JsonRead.h"
#include "core/platform/ResourceScript.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <limits>

MonitorScript::MonitorScript()
    : MonitorScript(QString::fromLatin1(resourcePath))
{ }

MonitorScript::MonitorScript(const QString& resource, std::chrono::milliseconds timeLimit)
    : m_script(ResourceScript::fromResource(resource, QString::fromLatin1(globalName), timeLimit))
{ }

MonitorScript::MonitorScript(std::unique_ptr<ResourceScript> script)
    : m_script(std::move(script))
{ }

MonitorScript MonitorScript::fromSource(const QString& source, std::chrono::milliseconds timeLimit)
{
    return MonitorScript(
        std::make_unique<ResourceScript>(source, QString::fromLatin1(globalName), timeLimit));
}

MonitorScript::~MonitorScript() = default;
// A moved-from object holds a null m_script, so isLoaded is false there and its calls give the
// empty answers.
MonitorScript::MonitorScript(MonitorScript&&) noexcept = default;
MonitorScript& MonitorScript::operator=(MonitorScript&&) noexcept = default;

bool MonitorScript::isLoaded() const
{
    return m_script && m_script->isLoaded();
}

bool MonitorScript::hasTargets() const
{
    if (!isLoaded())
        return false;
    const auto target = m_script->member(QStringLiteral("Target"));
    return target && target->isCallable();
}

QList<MonitorRule> MonitorScript::defaultRules()
{
    if (!isLoaded())
        return {};
    const auto rules = m_script->member(QStringLiteral("DEFAULT_RULES"));
    if (!rules || !rules->isArray())
        return {};
    QList<MonitorRule> result;
    const int length = rules->property(QStringLiteral("length")).toInt();
    for (int i = 0; i < length; ++i) {
        const QJSValue element = rules->property(quint32(i));
        // isObject is also true for arrays and functions, so both are ruled out separately. One
        // bad element discards the rules read so far: three elements with a number in the middle
        // give an empty list, not two rules.
        if (!element.isObject() || element.isArray() || element.isCallable())
            return {};
        result.append(MonitorRule::fromScriptObject(element.toVariant().toMap()));
    }
    return result;
}

std::optional<QJSValue> MonitorScript::makeTarget(int failAfter)
{
    if (!isLoaded())
        return std::nullopt;
    // The options object must come from this script's engine, since a QJSValue of one engine can't
    // be handed to another. The returned target is bound to the same engine.
    QJSValue options = m_script->engine().newObject();
    options.setProperty(QStringLiteral("failAfter"), failAfter);
    auto target = m_script->construct(QStringLiteral("Target"), {options});
    if (!target || !target->isObject())
        return std::nullopt;
    return target;
}

MonitorScript::Outcome MonitorScript::result(const QJSValue& target, bool answered, double nowMs, qint64 ms)
{
    Outcome outcome;
    if (!isLoaded() || !target.isObject())
        return outcome;
    // The call changes the target in place, so state and since are read from the target
    // afterwards, and only the event comes from the returned object. When the call fails, the
    // target's present state is still reported, with an empty type.
    const auto returned = m_script->callOn(target, QStringLiteral("result"),
                                           {QJSValue(answered), QJSValue(nowMs), QJSValue(double(ms))});
    const QJSValue state = target.property(QStringLiteral("state"));
    // toString would turn a missing state into the text "undefined"; the check keeps the default
    // "unknown" instead.
    if (!state.isUndefined() && !state.isNull())
        outcome.state = state.toString();
    // A missing or non-numeric since converts to NaN, which must become 0 here: the caller
    // compares it with 0 and casts it to an integer.
    const double since = target.property(QStringLiteral("since")).toNumber();
    outcome.since = std::isnan(since) ? 0 : since;
    if (returned && returned->isObject()) {
        const QJSValue type = returned->property(QStringLiteral("type"));
        if (!type.isUndefined() && !type.isNull())
            outcome.type = type.toString();
        if (outcome.type == QLatin1String("up")) {
            const double downFor = returned->property(QStringLiteral("downFor")).toNumber();
            outcome.downFor = std::isnan(downFor) ? 0 : downFor;
        }
    }
    return outcome;
}

QString MonitorScript::duration(double ms)
{
    if (!isLoaded())
        return QString();
    const auto text = m_script->call(QStringLiteral("duration"), {QJSValue(ms)});
    if (!text || text->isUndefined() || text->isNull())
        return QString();
    return text->toString();
}

std::optional<QString> MonitorScript::syslogJSON(const QString& text, const QString& from, double nowMs,
                                                 const QString& rulesJSON)
{
    if (!isLoaded())
        return std::nullopt;
    const auto answer = m_script->call(
        QStringLiteral("syslogJSON"), {QJSValue(text), QJSValue(from), QJSValue(nowMs), QJSValue(rulesJSON)});
    if (!answer || answer->isUndefined() || answer->isNull())
        return std::nullopt;
    return answer->toString();
}

std::optional<MonitorScript::Classification> MonitorScript::classify(const QString& text, const QString& from,
                                                                     double nowMs, const QString& rulesJSON)
{
    const auto answer = syslogJSON(text, from, nowMs, rulesJSON);
    if (!answer)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(answer->toUtf8());
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue message = object.value(QStringLiteral("message"));
    if (!message.isObject())
        return std::nullopt;
    const QJsonObject parsed = message.toObject();
    Classification result;
    result.host = json::text(parsed.value(QStringLiteral("host"))).value_or(from);
    result.message = json::text(parsed.value(QStringLiteral("message"))).value_or(text);
    result.severity = json::integer<int>(parsed.value(QStringLiteral("severity"))).value_or(5);
    result.raw = json::text(parsed.value(QStringLiteral("raw"))).value_or(text);
    const QJsonValue alarm = object.value(QStringLiteral("alarm"));
    // An alarm object without a text level leaves alarmLevel empty, and the message then raises no
    // alarm.
    if (alarm.isObject())
        result.alarmLevel = json::text(alarm.toObject().value(QStringLiteral("level")));
    return result;
}

namespace {

// A plain object: what JSON would have read back as an object.
bool isPlainObject(const QJSValue& value)
{
    return value.isObject() && !value.isArray() && !value.isCallable();
}

std::optional<QString> textOf(const QJSValue& value)
{
    // No conversion: a host given as the number 42 counts as missing and takes the fallback, where
    // toString would have made it "42".
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// As json::integer: whole numbers that fit only.
std::optional<int> integerOf(const QJSValue& value)
{
    if (!value.isNumber())
        return std::nullopt;
    const double d = value.toNumber();
    // The checks come before the cast because casting a double outside int's range is undefined.
    // The upper bound is 2 to the power 31, which double holds exactly: 4.0 gives 4, while 4.5,
    // NaN and 2147483648 give nullopt.
    if (!std::isfinite(d) || std::trunc(d) != d || d < double(std::numeric_limits<int>::min())
        || d >= std::ldexp(1.0, std::numeric_limits<int>::digits))
        return std::nullopt;
    return int(d);
}

// One answer object of syslogAnswers, read as classify reads syslogJSON's text.
std::optional<MonitorScript::Classification> classificationOf(const QJSValue& answer, const QString& text,
                                                              const QString& from)
{
    // Also catches the null that classifyAll writes in place of a message given up on, and an
    // index with no answer, which reads as undefined.
    if (!isPlainObject(answer))
        return std::nullopt;
    const QJSValue parsed = answer.property(QStringLiteral("message"));
    if (!isPlainObject(parsed))
        return std::nullopt;
    MonitorScript::Classification result;
    result.host = textOf(parsed.property(QStringLiteral("host"))).value_or(from);
    result.message = textOf(parsed.property(QStringLiteral("message"))).value_or(text);
    result.severity = integerOf(parsed.property(QStringLiteral("severity"))).value_or(5);
    result.raw = textOf(parsed.property(QStringLiteral("raw"))).value_or(text);
    const QJSValue alarm = answer.property(QStringLiteral("alarm"));
    if (isPlainObject(alarm))
        result.alarmLevel = textOf(alarm.property(QStringLiteral("level")));
    return result;
}

} // namespace

QList<std::optional<MonitorScript::Classification>> MonitorScript::classifyAll(const QStringList& texts,
                                                                               const QStringList& froms,
                                                                               double nowMs,
                                                                               const QString& rulesJSON)
{
    const qsizetype count = std::min(texts.size(), froms.size());
    // Each entry starts as nullopt, so the early return already means "drop" for all messages. The
    // shorter list sets the count, which keeps the index valid in both.
    QList<std::optional<Classification>> results(count);
    if (!isLoaded() || count == 0)
        return results;
    const QString method = QStringLiteral("syslogAnswers");
    const auto batch = m_script->member(method);
    if (!batch || !batch->isCallable()) {
        for (qsizetype i = 0; i < count; ++i)
            results[i] = classify(texts.at(i), froms.at(i), nowMs, rulesJSON);
        return results;
    }
    // A bounded number per call: a call stays far inside the time limit.
    constexpr qsizetype perCall = 256;
    QJSEngine& engine = m_script->engine();
    const QJSValue rules(rulesJSON);
    const QJSValue now(nowMs);
    for (qsizetype first = 0; first < count; first += perCall) {
        const quint32 size = quint32(std::min(perCall, count - first));
        QJSValue textArray = engine.newArray(size);
        QJSValue fromArray = engine.newArray(size);
        for (quint32 i = 0; i < size; ++i) {
            textArray.setProperty(i, texts.at(first + i));
            fromArray.setProperty(i, froms.at(first + i));
        }
        // The script appends to this array, which lives in the engine, so answers finished before
        // a call was stopped are still there for the next one.
        QJSValue answers = engine.newArray();
        quint32 done = 0;
        // Each pass raises done by at least one, so the loop ends. Example: a call stopped after
        // 100 of 256 answers sets done to 100, and the next begins at message 100. If that one
        // uses up the limit too, the length is still 100, a null is stored there and done becomes
        // 101.
        while (done < size) {
            const quint32 start = done;
            // The script goes on from answers.length.
            m_script->call(method, {textArray, fromArray, now, rules, answers});
            const quint32 length = answers.property(QStringLiteral("length")).toUInt();
            if (length > start) {
                // Finished, or stopped in the middle: the message it was reading then had less
                // than the whole limit and starts the next call.
                done = std::min(length, size);
            } else {
                // Stopped (or threw) on the first message of the call: it had the whole limit.
                answers.setProperty(start, QJSValue(QJSValue::NullValue));
                // Storing the null has also raised the array's length to start + 1, so the script
                // goes on with the following message and answers stay at the index of their
                // message.
                done = start + 1;
            }
        }
        for (quint32 i = 0; i < size; ++i)
            results[first + i]
                = classificationOf(answers.property(i), texts.at(first + i), froms.at(first + i));
    }
    return results;
}

bool MonitorScript::isValidRegex(const QString& pattern)
{
    if (!isLoaded())
        return false;
    const auto answer = m_script->call(QStringLiteral("regex"), {QJSValue(pattern)});
    // Only the presence of an answer counts, not its value: undefined, null and a failed call all
    // mean an invalid pattern.
    return answer && !answer->isUndefined() && !answer->isNull();
}
