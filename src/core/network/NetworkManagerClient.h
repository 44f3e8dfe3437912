#pragma once

#include "core/network/NetService.h"

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>

#include <expected>
#include <functional>
#include <optional>

// Reads this computer's network adapters from NetworkManager over D-Bus (the system bus in the
// application; tests hand in their own bus and service name).
//
// Lives on the main thread. Every call is asynchronous: replies arrive through the event loop and
// nothing waits for NetworkManager. A read ends with the adapters in NetworkManager's device order,
// or with a failure when the device list itself could not be had. A failed call for one device's
// details keeps what was already read of that device.
class NetworkManagerClient : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* standardService = "org.freedesktop.NetworkManager";

    struct ReadFailure
    {
        // No NetworkManager on the bus (or no bus at all).
        bool notRunning = false;
        QString text;
    };
    using ReadResult = std::expected<QList<NetService>, ReadFailure>;

    explicit NetworkManagerClient(const QDBusConnection& bus,
                                  const QString& service = QString::fromLatin1(standardService),
                                  QObject* parent = nullptr);
    ~NetworkManagerClient() override;

    // Reads every adapter. `done` runs on the main thread, unless `context` is gone by then.
    void readServices(QObject* context, std::function<void(ReadResult)> done);

    // The IPv4 settings an address change writes.
    struct IPv4Change
    {
        bool dhcp = true;
        // Static addressing only.
        QString address;
        int prefix = 24;
        // Empty: none.
        QString gateway;
        // Name servers (32-bit values, first number highest); empty: the automatic ones.
        QList<quint32> dns;
    };
    struct ApplyFailure
    {
        enum class Kind {
            // The user dismissed the authorisation dialog, or may not change the settings.
            permissionDenied,
            notRunning,
            other
        };
        Kind kind = Kind::other;
        QString text;
    };
    using ApplyResult = std::expected<void, ApplyFailure>;
    // Rewrites the ipv4 settings of the interface's connection (its active one, else its first
    // available one) and activates it; with no connection, adds one bound to the interface. Every
    // other setting goes back as it was read, secrets included. Changes go through NetworkManager's
    // own authorisation, which may ask the user for a password: those calls wait for as long as
    // the dialog stays open. `done` runs on the main thread, unless `context` is gone by then.
    void applyIPv4(const QString& interfaceName, const IPv4Change& change, QObject* context,
                   std::function<void(ApplyResult)> done);

    const QDBusConnection& bus() const { return m_bus; }
    const QString& service() const { return m_service; }

private:
    QDBusConnection m_bus;
    QString m_service;
};
