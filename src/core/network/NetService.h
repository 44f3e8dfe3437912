#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringList>

// One network adapter of this computer as last read: a NetworkManager device of a kind a user sets
// addresses on. Its identity is `name` (the interface name): views key rows by it and profiles name
// their adapter by it.
struct NetService
{
    QString name {};
    // The kind of adapter: "Ethernet", "Wi-Fi", "Bridge", "Bond", "VLAN" or "Team".
    QString port {};
    // The interface name.
    QString device {};
    // NetworkManager does not manage the device.
    bool disabled = false;
    bool linkUp = false;
    // Automatic addressing; stays true when no connection says otherwise.
    bool dhcp = true;
    // True once a connection says automatic or manual addressing.
    bool configured = false;
    QString ip {};
    // Dotted, from the address's prefix length.
    QString mask {};
    QString router {};
    QString mac {};
    // IPv4 name servers, in the order the system uses them.
    QStringList dns {};

    bool operator==(const NetService&) const = default;
};

inline size_t qHash(const NetService& s, size_t seed = 0)
{
    return qHashMulti(seed, s.name, s.port, s.device, s.disabled, s.linkUp, s.dhcp, s.configured, s.ip,
                      s.mask, s.router, s.mac, s.dns);
}
