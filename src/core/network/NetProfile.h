#pragma once

#include <QString>
#include <QUuid>

// A saved address setting for one network service: automatic addressing, or a static address with
// mask, gateway and name servers. Values are kept as typed and checked only when applied. A session
// names the profile to apply before it connects by its `id`.
struct NetProfile
{
    QUuid id = QUuid::createUuid();
    QString name;
    // The network service (connection) the profile belongs to.
    QString service;
    bool dhcp = true;
    QString ip;
    // Dotted or as a prefix such as "/24".
    QString mask;
    QString router;
    // Name servers separated by commas or spaces.
    QString dns;

    bool operator==(const NetProfile&) const = default;
};
