/*
 * Turns a saved address setting into its one-line text, and to and from the JSON it is stored as.
 * Reading demands every key and gives nothing otherwise, and the list reader builds on the
 * single-profile reader, so one bad element refuses the whole list. No check of the address texts
 * is made here in either direction.
 */
#include "core/network/NetProfile.h"

#include "core/model/JsonRead.h"
#include "core/network/IPv4Text.h"

#include <QJsonArray>
#include <QJsonDocument>

QString NetProfile::summary() const
{
    // An address, mask or router still held by the profile is not shown while dhcp is on.
    if (dhcp)
        return QStringLiteral("DHCP (automatic)");
    const std::optional<int> prefix = maskPrefixLength(mask);
    QString text = ip + QStringLiteral(" / ") + (prefix ? QString::number(*prefix) : mask);
    if (!router.isEmpty())
        text += QStringLiteral(" · gw ") + router;
    return text;
}

QJsonObject NetProfile::toJson() const
{
    return {
        {QStringLiteral("id"), json::uuidText(id)},
        {QStringLiteral("name"), name},
        {QStringLiteral("service"), service},
        {QStringLiteral("dhcp"), dhcp},
        {QStringLiteral("ip"), ip},
        {QStringLiteral("mask"), mask},
        {QStringLiteral("router"), router},
        {QStringLiteral("dns"), dns},
    };
}

std::optional<NetProfile> NetProfile::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto id = json::uuid(o.value(QLatin1String("id")));
    const auto dhcp = json::boolean(o.value(QLatin1String("dhcp")));
    // Paired with `keys` by index, and the assignments below use the same numbers (texts[2] is
    // "ip"), so adding or moving a key means changing all three places.
    std::optional<QString> texts[6];
    const char* keys[6] = {"name", "service", "ip", "mask", "router", "dns"};
    for (int i = 0; i < 6; ++i)
        texts[i] = json::text(o.value(QLatin1String(keys[i])));
    if (!id || !dhcp
        || !std::all_of(std::begin(texts), std::end(texts), [](const auto& t) { return t.has_value(); }))
        return std::nullopt;
    // Every optional is known to be set from here on. The fresh id a new profile starts with is
    // replaced by the stored one.
    NetProfile profile;
    profile.id = *id;
    profile.name = *texts[0];
    profile.service = *texts[1];
    profile.dhcp = *dhcp;
    profile.ip = *texts[2];
    profile.mask = *texts[3];
    profile.router = *texts[4];
    profile.dns = *texts[5];
    return profile;
}

QByteArray NetProfile::encodeList(const QList<NetProfile>& profiles)
{
    QJsonArray array;
    for (const NetProfile& profile : profiles)
        array.append(profile.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<NetProfile>> NetProfile::decodeList(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // An empty array passes and gives an empty list; empty bytes are a parse error and give
    // nullopt.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<NetProfile> profiles;
    for (const QJsonValue& element : document.array()) {
        std::optional<NetProfile> profile = NetProfile::fromJson(element);
        if (!profile)
            return std::nullopt;
        profiles.append(*profile);
    }
    return profiles;
}
