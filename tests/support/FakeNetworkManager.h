#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <utility>

// NetworkManager as its clients see it: org.freedesktop.NetworkManager's objects, interfaces and
// property types, served on the test's session bus from a connection of its own, under a bus name
// of its own (`service()`), so that tests running side by side never meet. Give a client
// `QDBusConnection::sessionBus()` and `service()`.
//
// The test sets the devices; each comes with its IP4Config, and, when it has a `method`, an active
// connection whose settings hold `ipv4.method`. Calls are recorded; replies to chosen methods can be
// held back and released later, or fail. Main thread.
class FakeNetworkManager : public QDBusVirtualObject
{
    Q_OBJECT
public:
    // NetworkManager's device types (NMDeviceType).
    enum Type : uint {
        ethernet = 1,
        wifi = 2,
        bond = 10,
        vlan = 11,
        bridge = 13,
        generic = 14,
        team = 15,
        tun = 16,
        veth = 20,
        dummy = 22,
        wireguard = 29,
        loopback = 32,
    };
    static constexpr uint activated = 100;
    static constexpr uint disconnected = 30;
    static constexpr uint unmanaged = 10;

    struct Device
    {
        QString interface { };
        uint type = ethernet;
        bool managed = true;
        uint state = activated;
        QString mac {};
        // The carrier of the kind's own interface (Device.Wired, Device.Bridge…); none: no such
        // interface.
        std::optional<bool> carrier {};
        // Address and prefix length; with no addresses, gateway or name servers the device has no
        // IP4Config ("/").
        QList<std::pair<QString, uint>> addresses {};
        QString gateway {};
        QStringList nameservers {};
        // ipv4.method of its connection; none: no connection.
        std::optional<QString> method {};
        // The connection is only available, not active.
        bool inactive = false;
        // Further settings groups of the connection, and the secrets that GetSecrets gives.
        QMap<QString, QVariantMap> settings {};
        QMap<QString, QVariantMap> secrets {};
    };

    // What an Update or AddAndActivateConnection sent: each group's values (arrays of basic types
    // and of a{sv} read into lists) and each value's D-Bus signature.
    struct SentSettings
    {
        QString path;
        QMap<QString, QVariantMap> values;
        QMap<QString, QMap<QString, QString>> signatures;
    };

    FakeNetworkManager();
    ~FakeNetworkManager() override;

    QString service() const { return m_service; }

    // Adds a device at the end of NetworkManager's order; returns its object path.
    QString addDevice(const Device& device);
    // Sets one property of an object, with the D-Bus type the value carries.
    void setProperty(const QString& path, const QString& interface, const QString& name,
                     const QVariant& value);

    // Replies to calls of that method (e.g. "GetDevices") are held until released.
    void hold(const QString& member) { m_holding.insert(member); }
    qsizetype heldCount() const { return m_held.size(); }
    // Sends the held reply at that index (in call order) and forgets it.
    void release(qsizetype index);
    // Calls of that method (on that path, or any path when empty) fail with that D-Bus error.
    void fail(const QString& member, const QString& path = {},
              const QString& error = QStringLiteral("org.freedesktop.NetworkManager.Failed"));

    // Returns once every call sent on `bus` before it has been recorded, so that a check that
    // nothing came needs no sleep; false when the fake did not answer in time. Not recorded itself.
    bool settle(const QDBusConnection& bus);

    // "Member interface path" of every call, in arrival order (interface: the one asked for in a
    // Properties call).
    QStringList calls {};
    // Update calls (path: the connection) and AddAndActivateConnection calls (path: the device).
    QList<SentSettings> updates {};
    QList<SentSettings> added {};
    // ActivateConnection calls: "connection device".
    QStringList activations {};
    // Whether each call allowed interactive authorisation, by member.
    QHash<QString, bool> interactive {};

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    void answer(const QDBusMessage& message);
    QDBusMessage replyTo(const QDBusMessage& message);

    QString m_connectionName;
    QDBusConnection m_bus;
    QString m_service;
    QStringList m_devices;
    // Object path → interface → properties.
    QHash<QString, QHash<QString, QVariantMap>> m_objects;
    // Settings connection path → settings groups.
    QHash<QString, QMap<QString, QVariantMap>> m_settings;
    QHash<QString, QMap<QString, QVariantMap>> m_secrets;
    int m_next = 1;
    QSet<QString> m_holding;
    QList<QDBusMessage> m_held;
    QHash<QString, QString> m_failures;
};
