/*
 * Sends messages to the desktop's notification service over D-Bus without blocking. The first post
 * waits in m_pending while the service is asked for its capabilities; the answer is kept, the
 * queue is sent, and later posts go straight to send. A successful reply stores the service's id
 * under the notification's identifier in m_shown, where send looks it up to replace a notification
 * and withdraw to close it.
 */
#include "core/platform/Notifications.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {

const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

QString escapeMarkup(const QString& text)
{
    return text.toHtmlEscaped();
}

} // namespace

Notifications::Notifications(const QDBusConnection& bus, const QString& service, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
    , m_service(service)
{ }

Notifications::~Notifications() = default;

void Notifications::post(const Notification& notification)
{
    if (!m_bus.isConnected())
        return;
    if (m_capabilities) {
        send(notification);
        return;
    }
    // Posts made while the question is open queue here in order, and requestCapabilities returns
    // early for them.
    m_pending.append(notification);
    requestCapabilities();
}

void Notifications::requestCapabilities()
{
    if (m_asking)
        return;
    m_asking = true;
    const QDBusMessage call
        = QDBusMessage::createMethodCall(m_service, kPath, kInterface, QStringLiteral("GetCapabilities"));
    // As a child of this object the watcher is destroyed with it, so the lambda cannot run on a
    // dead receiver.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<QStringList> reply = *watcher;
        m_asking = false;
        if (reply.isError()) {
            // No service: drop what waited; the next post asks again, in case one started since.
            m_pending.clear();
            return;
        }
        // Must be set before the loop below, because send dereferences it without a test.
        m_capabilities = reply.value();
        const QList<Notification> pending = std::exchange(m_pending, {});
        for (const Notification& n : pending)
            send(n);
    });
}

void Notifications::send(const Notification& notification)
{
    // Text from devices and servers must never be read as markup.
    const bool markup = m_capabilities->contains(QStringLiteral("body-markup"));
    // An id of 0 tells the service to show a new notification instead of replacing one.
    const uint replaces = notification.identifier.isEmpty() ? 0 : m_shown.value(notification.identifier, 0);
    QVariantMap hints;
    // The hint has to travel as a D-Bus byte, and the variant's type decides that; normal goes out
    // as 1.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(notification.urgency)));
    const QString appName = QCoreApplication::applicationName().isEmpty()
        ? QStringLiteral("Vornhelm")
        : QCoreApplication::applicationName();
    QDBusMessage call
        = QDBusMessage::createMethodCall(m_service, kPath, kInterface, QStringLiteral("Notify"));
    call << appName << replaces << notification.icon << notification.title
         << (markup ? escapeMarkup(notification.body) : notification.body) << QStringList() << hints
         << notification.timeoutMs;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    const QString identifier = notification.identifier;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, identifier] {
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        if (reply.isError())
            return;
        if (!identifier.isEmpty())
            m_shown.insert(identifier, reply.value());
        Q_EMIT posted(identifier, reply.value());
    });
}

void Notifications::withdraw(const QString& identifier)
{
    const auto it = m_shown.constFind(identifier);
    if (it == m_shown.constEnd() || !m_bus.isConnected())
        return;
    QDBusMessage call
        = QDBusMessage::createMethodCall(m_service, kPath, kInterface, QStringLiteral("CloseNotification"));
    call << it.value();
    // Erased only after the id was copied into the call, since this invalidates the iterator.
    m_shown.erase(it);
    m_bus.asyncCall(call);
}
