#pragma once

#include <QDBusConnection>
#include <QString>

// A number on the application's launcher entry, for docks and task bars that follow the
// com.canonical.Unity.LauncherEntry "Update" signal (Linux has no dock badge of its own). Sends the
// count and whether to show it; a dock that does not know the signal ignores it, and a missing bus
// is ignored too. Main thread.
class LauncherBadge
{
public:
    explicit LauncherBadge(QDBusConnection bus = QDBusConnection::sessionBus(),
                           QString desktopFile = QStringLiteral("vornhelm"));

    // Shows `count`, or hides the number when it is 0 or less.
    void setCount(int count);

    static inline const QString interface = QStringLiteral("com.canonical.Unity.LauncherEntry");
    static inline const QString path = QStringLiteral("/com/vornhelm/Vornhelm/LauncherEntry");

private:
    QDBusConnection m_bus;
    QString m_appURI;
};
