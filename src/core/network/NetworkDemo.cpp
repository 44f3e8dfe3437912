/*
 * Builds fixed sample adapters and profiles without asking the system. The profiles belong to the
 * wired adapter because their `service` repeats its `name`, so the two texts have to change
 * together.
 */
#include "core/network/NetworkDemo.h"

QList<NetService> demoNetServices()
{
    NetService wired;
    wired.name = QStringLiteral("enp0s31f6");
    wired.port = QStringLiteral("Ethernet");
    wired.device = QStringLiteral("enp0s31f6");
    wired.linkUp = true;
    wired.dhcp = false;
    wired.configured = true;
    wired.ip = QStringLiteral("192.168.1.2");
    wired.mask = QStringLiteral("255.255.255.0");
    wired.router = QStringLiteral("192.168.1.1");
    wired.mac = QStringLiteral("8c:16:45:12:34:56");
    wired.dns = {QStringLiteral("192.168.1.1"), QStringLiteral("1.1.1.1")};

    NetService wifi;
    wifi.name = QStringLiteral("wlp2s0");
    wifi.port = QStringLiteral("Wi-Fi");
    wifi.device = QStringLiteral("wlp2s0");
    wifi.linkUp = true;
    // With dhcp left at its default of true, this marks the adapter as set to automatic.
    wifi.configured = true;
    wifi.ip = QStringLiteral("10.0.0.23");
    wifi.mask = QStringLiteral("255.255.255.0");
    wifi.router = QStringLiteral("10.0.0.1");
    wifi.mac = QStringLiteral("3c:a9:f4:65:43:21");

    // The other fields keep their defaults: no link, no address, not configured.
    NetService bridge;
    bridge.name = QStringLiteral("br0");
    bridge.port = QStringLiteral("Bridge");
    bridge.device = QStringLiteral("br0");
    return {wired, wifi, bridge};
}

// Each call creates new ids, so the lists of two calls do not compare equal.
QList<NetProfile> demoNetProfiles()
{
    NetProfile lab;
    lab.name = QStringLiteral("Lab switch console");
    lab.service = QStringLiteral("enp0s31f6");
    lab.dhcp = false;
    lab.ip = QStringLiteral("192.168.1.2");
    lab.mask = QStringLiteral("/24");
    lab.router = QStringLiteral("192.168.1.1");
    NetProfile office;
    office.name = QStringLiteral("Office (DHCP)");
    office.service = QStringLiteral("enp0s31f6");
    return {lab, office};
}
