#include "core/update/ManagedPreferences.h"

#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"

#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QUrl>

std::optional<QString> managedPreference(const Defaults& defaults, const QString& key)
{
    if (!defaults.isManaged(key))
        return std::nullopt;
    const QVariant value = defaults.object(key);
    // A forced number or Boolean is read as its text, as user defaults do.
    if (!value.isValid() || !value.canConvert<QString>())
        return std::nullopt;
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QNetworkProxy> forcedUpdateProxy(const Defaults& defaults)
{
    std::optional<QString> text = managedPreference(defaults, settingKeys::proxyServer.name);
    if (!text)
        return std::nullopt;
    if (!text->contains(QStringLiteral("://")))
        text->prepend(QStringLiteral("http://"));
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return QNetworkProxy(QNetworkProxy::HttpProxy, url.host(), quint16(url.port(8080)));
}

QNetworkAccessManager* makeUpdateNetworkAccess(const Defaults& defaults, QObject* parent,
                                               std::chrono::milliseconds timeout)
{
    auto* manager = new QNetworkAccessManager(parent);
    // A jar of its own that lives with the manager; no cache is set, so nothing reaches the disk.
    manager->setCookieJar(new QNetworkCookieJar(manager));
    manager->setProxy(forcedUpdateProxy(defaults).value_or(QNetworkProxy(QNetworkProxy::NoProxy)));
    manager->setTransferTimeout(int(timeout.count()));
    return manager;
}
