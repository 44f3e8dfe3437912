/*
 * Converts a syslog rule between its stored JSON form, the script's objects and a hash value. The
 * two readers differ in strictness: fromJson() refuses a rule with a missing or mistyped required
 * member, whereas fromScriptObject() always returns a rule and fills gaps with fallbacks. Optional
 * members stay distinct from empty or zero ones throughout, in the JSON as well as in the hash.
 */
#include "core/monitoring/MonitorRule.h"

#include "core/model/JsonRead.h"

#include <QHashFunctions>
#include <QUuid>

#include <cmath>
#include <limits>

QString MonitorRule::newId()
{
    return json::uuidText(QUuid::createUuid());
}

QJsonObject MonitorRule::toJson() const
{
    QJsonObject object {
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("level"), level},
        {QStringLiteral("on"), on},
    };
    // An absent member is left out instead of written as null or empty, so fromJson() reads it
    // back as absent.
    if (pattern)
        object.insert(QStringLiteral("pattern"), *pattern);
    if (maxSeverity)
        object.insert(QStringLiteral("maxSeverity"), *maxSeverity);
    if (host)
        object.insert(QStringLiteral("host"), *host);
    return object;
}

std::optional<MonitorRule> MonitorRule::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto id = json::text(object.value(QStringLiteral("id")));
    const auto name = json::text(object.value(QStringLiteral("name")));
    const auto level = json::text(object.value(QStringLiteral("level")));
    const auto on = json::boolean(object.value(QStringLiteral("on")));
    if (!id || !name || !level || !on)
        return std::nullopt;

    // Optional members: missing or null is absent; any other wrong type fails the rule.
    bool ok = true;
    // Returns an empty optional both for an absent member and for one that failed to decode; only
    // `ok` tells the two apart, so it must be tested after all three calls.
    auto optional = [&](const char* key, auto read) {
        const QJsonValue member = object.value(QLatin1String(key));
        // Takes the optional type that the given reader returns, which lets one lambda serve text
        // and integers.
        decltype(read(member)) result;
        if (member.isUndefined() || member.isNull())
            return result;
        result = read(member);
        if (!result)
            ok = false;
        return result;
    };
    const auto pattern = optional("pattern", json::text);
    const auto maxSeverity = optional("maxSeverity", json::integer<int>);
    const auto host = optional("host", json::text);
    if (!ok)
        return std::nullopt;

    MonitorRule rule;
    rule.id = *id;
    rule.name = *name;
    rule.level = *level;
    rule.on = *on;
    rule.pattern = pattern;
    rule.maxSeverity = maxSeverity;
    rule.host = host;
    return rule;
}

// Values of another type are treated as missing, not converted: a number under "name" gives an
// empty name. A missing level becomes "major" and a missing "on" switches the rule on.
MonitorRule MonitorRule::fromScriptObject(const QVariantMap& object)
{
    auto text = [&](const char* key) -> std::optional<QString> {
        const QVariant value = object.value(QLatin1String(key));
        if (value.typeId() != QMetaType::QString)
            return std::nullopt;
        return value.toString();
    };

    MonitorRule rule;
    rule.id = text("id").value_or(QString());
    rule.name = text("name").value_or(QString());
    rule.pattern = text("pattern");
    rule.level = text("level").value_or(QStringLiteral("major"));
    const QVariant on = object.value(QStringLiteral("on"));
    rule.on = on.typeId() == QMetaType::Bool ? on.toBool() : true;

    const QVariant severity = object.value(QStringLiteral("maxSeverity"));
    // A script number may arrive as an integer or a double, so the numeric types are all brought
    // to double and checked once.
    switch (severity.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double: {
        const double number = severity.toDouble();
        // Only whole numbers that fit an int are taken: 4.0 becomes 4, while 4.5, 1e10 and NaN
        // leave maxSeverity absent. The range test must come before the cast, which is undefined
        // for a double outside int.
        if (std::isfinite(number) && std::trunc(number) == number && number >= std::numeric_limits<int>::min()
            && number <= std::numeric_limits<int>::max())
            rule.maxSeverity = int(number);
        break;
    }
    default:
        break;
    }
    return rule;
}

size_t qHash(const MonitorRule& rule, size_t seed)
{
    // The has_value() flags feed the hash so that an absent pattern differs from an empty one, and
    // an absent maxSeverity from 0.
    return qHashMulti(seed, rule.id, rule.name, rule.pattern.value_or(QString()), rule.pattern.has_value(),
                      rule.maxSeverity.value_or(0), rule.maxSeverity.has_value(),
                      rule.host.value_or(QString()), rule.host.has_value(), rule.level, rule.on);
}
