#include "core/monitoring/MonitorScript.h"

#include "core/model/JsonRead.h"
#include "core/platform/ResourceScript.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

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
    const auto returned = m_script->callOn(target, QStringLiteral("result"),
                                           {QJSValue(answered), QJSValue(nowMs), QJSValue(double(ms))});
    const QJSValue state = target.property(QStringLiteral("state"));
    if (!state.isUndefined() && !state.isNull())
        outcome.state = state.toString();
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
    if (alarm.isObject())
        result.alarmLevel = json::text(alarm.toObject().value(QStringLiteral("level")));
    return result;
}

bool MonitorScript::isValidRegex(const QString& pattern)
{
    if (!isLoaded())
        return false;
    const auto answer = m_script->call(QStringLiteral("regex"), {QJSValue(pattern)});
    return answer && !answer->isUndefined() && !answer->isNull();
}
