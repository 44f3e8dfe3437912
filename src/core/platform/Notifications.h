#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

// A desktop notification: one short message shown by the desktop's notification service.
struct Notification
{
    enum class Urgency {
        low,
        normal,
        critical,
    };

    // A later notification with the same identifier replaces this one on screen; empty: always new.
    QString identifier;
    QString title;
    // Plain text; markup characters are escaped for services that read markup.
    QString body;
    // A freedesktop icon name, or empty.
    QString icon;
    Urgency urgency = Urgency::normal;
    // -1: the service decides; 0: until dismissed.
    int timeoutMs = -1;

    bool operator==(const Notification&) const = default;
};

// Posts desktop notifications through org.freedesktop.Notifications on the session bus.
//
// Lives on the main thread. Calls are asynchronous and never wait for the service. A missing bus
// or service, or a call that fails, is not an error: the notification is simply not shown.
class Notifications : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* standardService = "org.freedesktop.Notifications";

    // `service` is the bus name to call; tests give their own service's name.
    explicit Notifications(const QDBusConnection& bus,
                           const QString& service = QString::fromLatin1(standardService),
                           QObject* parent = nullptr);
    ~Notifications() override;

    void post(const Notification& notification);
    // Removes a shown notification of that identifier, if there is one.
    void withdraw(const QString& identifier);

Q_SIGNALS:
    // The service showed a notification (its own id); for observers and tests.
    void posted(const QString& identifier, uint serviceId);

private:
    void requestCapabilities();
    void send(const Notification& notification);

    QDBusConnection m_bus;
    QString m_service;
    // Unknown until the service answered (or failed to); posts wait for it.
    std::optional<QStringList> m_capabilities;
    bool m_asking = false;
    QList<Notification> m_pending;
    // The service's id of the last notification shown for each identifier.
    QHash<QString, uint> m_shown;
};
