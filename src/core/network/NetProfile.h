#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// A saved address setting for one network service: automatic addressing, or a static address with
// mask, gateway and name servers. Values are kept as typed and checked only when applied. A session
// names the profile to apply before it connects by its `id`.
struct NetProfile
{
    QUuid id = QUuid::createUuid();
    QString name {};
    // The network service (connection) the profile belongs to.
    QString service {};
    bool dhcp = true;
    QString ip {};
    // Dotted or as a prefix such as "/24".
    QString mask {};
    QString router {};
    // Name servers separated by commas or spaces.
    QString dns {};

    bool operator==(const NetProfile&) const = default;

    // The line under the profile's name: "DHCP (automatic)", or "192.168.1.10 / 24 · gw 192.168.1.1"
    // (the mask as typed when it is not a dotted mask).
    QString summary() const;

    // Strict: every one of the eight keys with its type; the id in upper case.
    QJsonObject toJson() const;
    static std::optional<NetProfile> fromJson(const QJsonValue& value);
    // The stored list: one compact JSON array; none when any element does not decode.
    static QByteArray encodeList(const QList<NetProfile>& profiles);
    static std::optional<QList<NetProfile>> decodeList(const QByteArray& bytes);
};
