/*
 * Derives display texts, web addresses, folder paths and logging choices from a session and the
 * stored settings. The functions keep no state and change nothing they are given. Web addresses
 * all pass through parseWebAddress(), and webURLs() builds the list whose first entry
 * addressLine() and suggestedName() show. Folder paths are likewise split in one place,
 * folderPathComponents(), so the joined path and the leaf name follow the same rules.
 */
#include "core/model/SessionPaths.h"

#include "core/model/HostAddress.h"
#include "core/model/TextTrim.h"
#include "core/model/WebAddresses.h"
#include "core/platform/Defaults.h"
#include "core/platform/Folders.h"
#include "core/platform/SettingKeys.h"

QString addressLine(const Session& session)
{
    switch (session.proto) {
    case ConnProtocol::serial:
        if (session.serial.device.isEmpty())
            return QStringLiteral("Serial");
        return session.serial.device + QStringLiteral(" @ ") + QString::number(session.serial.baud);
    case ConnProtocol::local:
        return QStringLiteral("Local shell");
    case ConnProtocol::web: {
        const QList<QUrl> urls = webURLs(session);
        return urls.isEmpty() ? QStringLiteral("Web page") : urls.first().toString();
    }
    default:
        break;
    }
    QString line;
    if (!session.username.isEmpty())
        line = session.username + QLatin1Char('@');
    line += session.host;
    // A user admin on host db1 over SSH gives "admin@db1" with port 22 and "admin@db1:2222" with
    // port 2222.
    if (session.port != defaultPort(session.proto))
        line += QLatin1Char(':') + QString::number(session.port);
    return line;
}

QString suggestedName(const Session& session)
{
    switch (session.proto) {
    case ConnProtocol::serial: {
        QStringView device = session.serial.device;
        if (device.isEmpty())
            return QStringLiteral("Serial");
        // Trailing slashes go first, as the text after the last slash would otherwise be empty.
        while (device.size() > 1 && device.endsWith(QLatin1Char('/')))
            device.chop(1);
        // "/dev/ttyUSB0" gives "ttyUSB0". Without a slash lastIndexOf() returns -1, so the slice
        // starts at 0 and keeps the whole name.
        return device.sliced(device.lastIndexOf(QLatin1Char('/')) + 1).toString();
    }
    case ConnProtocol::local:
        return QStringLiteral("Local Shell");
    case ConnProtocol::web: {
        const QList<QUrl> urls = webURLs(session);
        if (urls.isEmpty() || urls.first().host().isEmpty())
            return QStringLiteral("Web Page");
        const QUrl& url = urls.first();
        return url.port() >= 0 ? url.host() + QLatin1Char(':') + QString::number(url.port()) : url.host();
    }
    default:
        return session.host.isEmpty() ? QStringLiteral("New Session") : session.host;
    }
}

QString hostWebAddress(const Session& session)
{
    if (session.host.isEmpty())
        return {};
    return QStringLiteral("https://") + webAddressHost(session.host);
}

QList<QUrl> webURLs(const Session& session)
{
    QList<QUrl> urls;
    for (const QString& address : session.webAddresses) {
        if (auto url = parseWebAddress(address))
            urls.append(*url);
    }
    // The host stands in only when no listed address could be parsed, and not for web sessions,
    // whose addresses are their whole content.
    if (!urls.isEmpty() || session.proto == ConnProtocol::web || session.host.isEmpty())
        return urls;
    if (auto url = parseWebAddress(hostWebAddress(session)))
        urls.append(*url);
    return urls;
}

QString newWebAddressEntry(const QStringList& addresses, const QString& fill)
{
    if (addresses.isEmpty())
        return fill;
    // Only the first address is tried; if it cannot be parsed, `fill` is used even when later ones
    // could be.
    const std::optional<QUrl> first = parseWebAddress(addresses.first());
    return first ? webAddressOrigin(*first) : fill;
}

std::optional<QUrl> parseWebAddress(QStringView text)
{
    QString address = text::trimHorizontal(text);
    if (address.isEmpty() || address == QLatin1String("https://") || address == QLatin1String("http://"))
        return std::nullopt;
    // Without a scheme, "nas:8443" would be parsed as scheme "nas" with no host.
    if (!address.contains(QLatin1String("://")))
        address.prepend(QLatin1String("https://"));
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

QString logFolderURL(const Defaults& defaults)
{
    const std::optional<QString> path = defaults.string(settingKeys::logFolderPath.name);
    // An empty stored path counts as unset.
    if (path && !path->isEmpty())
        return *path;
    return Folders::documentsFolder() + QStringLiteral("/Vornhelm Logs");
}

bool shouldAutoLog(const Session& session, const Defaults& defaults)
{
    // The session's own flag wins over both settings; a local shell without it needs autoLogAll
    // and autoLogLocalShell together.
    if (session.logToFile)
        return true;
    if (!defaults.boolean(settingKeys::autoLogAll.name))
        return false;
    if (session.proto != ConnProtocol::local)
        return true;
    return defaults.boolean(settingKeys::autoLogLocalShell.name);
}

QStringList folderPathComponents(QStringView path)
{
    QStringList parts;
    for (QStringView piece : path.split(QLatin1Char('/'))) {
        QString part = text::trimHorizontal(piece);
        // Dropping empty pieces makes "/Lab//Core/" and "Lab/Core" the same folder.
        if (!part.isEmpty())
            parts.append(std::move(part));
    }
    return parts;
}

QString normalizedFolderPath(QStringView path)
{
    return folderPathComponents(path).join(QLatin1Char('/'));
}

QString folderLeafName(QStringView path)
{
    const QStringList parts = folderPathComponents(path);
    // A path with no usable piece, such as "/", comes back unchanged.
    return parts.isEmpty() ? path.toString() : parts.last();
}
