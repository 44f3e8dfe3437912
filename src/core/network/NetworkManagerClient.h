#pragma once

#include "core/network/NetService.h"

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>

#include <expected>
#include <functional>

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

    const QDBusConnection& bus() const { return m_bus; }
    const QString& service() const { return m_service; }

private:
    QDBusConnection m_bus;
    QString m_service;
};
