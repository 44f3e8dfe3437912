/*
 * Converts the monitoring configuration to JSON bytes and back. toBytes() wraps toJson(), and
 * fromBytes() checks that the bytes parse as an object before fromJson() decodes the members.
 * Decoding is all or nothing: a configuration is returned only when every required member and any
 * rules present were read, so a caller never gets a mix of stored values and defaults. The key
 * names in both directions must stay the same.
 */
#include "core/monitoring/MonitorConfig.h"

#include "core/model/JsonRead.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

QJsonObject MonitorConfig::toJson() const
{
    QJsonObject object {
        {QStringLiteral("watched"), json::array(watched, [](const QUuid& id) { return json::uuidText(id); })},
        {QStringLiteral("interval"), interval},
        {QStringLiteral("failAfter"), failAfter},
        {QStringLiteral("notify"), notify},
        {QStringLiteral("sound"), sound},
        {QStringLiteral("syslogOn"), syslogOn},
        {QStringLiteral("syslogPort"), syslogPort},
        {QStringLiteral("syslogTCP"), syslogTCP},
        {QStringLiteral("syslogSave"), syslogSave},
    };
    // The key is written only when a rule list exists, even an empty one. That keeps "no rules"
    // ([]) apart from "the script's default rules" (no key) after a reload.
    if (rules)
        object.insert(QStringLiteral("rules"),
                      json::array(*rules, [](const MonitorRule& r) { return r.toJson(); }));
    return object;
}

QByteArray MonitorConfig::toBytes() const
{
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

std::optional<MonitorConfig> MonitorConfig::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    auto member = [&](const char* key) { return object.value(QLatin1String(key)); };

    const auto watched = json::list<QUuid>(member("watched"), json::uuid);
    const auto interval = json::integer<int>(member("interval"));
    const auto failAfter = json::integer<int>(member("failAfter"));
    const auto notify = json::boolean(member("notify"));
    const auto sound = json::boolean(member("sound"));
    const auto syslogOn = json::boolean(member("syslogOn"));
    const auto syslogPort = json::integer<int>(member("syslogPort"));
    const auto syslogTCP = json::boolean(member("syslogTCP"));
    const auto syslogSave = json::boolean(member("syslogSave"));
    // These are optionals, so the test asks whether each member was decoded and not what it holds:
    // a stored false for "notify" passes. A new member added to this list makes configurations
    // stored without it unreadable.
    if (!watched || !interval || !failAfter || !notify || !sound || !syslogOn || !syslogPort || !syslogTCP
        || !syslogSave)
        return std::nullopt;

    MonitorConfig config;
    const QJsonValue rules = member("rules");
    // A null counts as a missing key and leaves config.rules absent.
    if (!rules.isUndefined() && !rules.isNull()) {
        auto list = json::list<MonitorRule>(rules, MonitorRule::fromJson);
        // One undecodable list rejects the whole configuration, since falling back to absent would
        // silently put the default rules in force.
        if (!list)
            return std::nullopt;
        config.rules = std::move(*list);
    }
    config.watched = *watched;
    config.interval = *interval;
    config.failAfter = *failAfter;
    config.notify = *notify;
    config.sound = *sound;
    config.syslogOn = *syslogOn;
    config.syslogPort = *syslogPort;
    config.syslogTCP = *syslogTCP;
    config.syslogSave = *syslogSave;
    return config;
}

std::optional<MonitorConfig> MonitorConfig::fromBytes(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return fromJson(document.object());
}
