/*
 * Sends a D-Bus signal with the full badge state at each call and keeps no count in between: 3
 * goes out as 3 and visible, -2 as 0 and hidden.
 */
#include "gui/platform/LauncherBadge.h"

#include <QDBusMessage>
#include <QVariantMap>

LauncherBadge::LauncherBadge(QDBusConnection bus, QString desktopFile)
    : m_bus(std::move(bus))
    , m_appURI(QStringLiteral("application://%1.desktop").arg(desktopFile))
{ }

void LauncherBadge::setCount(int count)
{
    if (!m_bus.isConnected())
        return;
    QDBusMessage update = QDBusMessage::createSignal(path, interface, QStringLiteral("Update"));
    const QVariantMap properties {
        {QStringLiteral("count"), qint64(std::max(count, 0))},
        {QStringLiteral("count-visible"), count > 0},
    };
    update << m_appURI << properties;
    m_bus.send(update);
}
