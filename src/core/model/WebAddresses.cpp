/*
 * Turns a QUrl into text for comparing, labelling or extending web addresses. The functions share
 * no state and leave the address unchanged. webAddressKey removes a default port while
 * webOriginKey writes it out, so keys of the two kinds must not be compared with each other.
 */
#include "core/model/WebAddresses.h"

#include <QRegularExpression>

namespace {

void chopTrailingSlashes(QString& text)
{
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
}

} // namespace

QString webAddressKey(const QUrl& address)
{
    static const QRegularExpression https(QStringLiteral("^(https://[^/:]+):443(?=/|$)"));
    static const QRegularExpression http(QStringLiteral("^(http://[^/:]+):80(?=/|$)"));
    QString key = address.toString().toLower();
    key.replace(https, QStringLiteral("\\1"));
    key.replace(http, QStringLiteral("\\1"));
    chopTrailingSlashes(key);
    return key;
}

QString webAddressDisplayText(const QUrl& address)
{
    static const QRegularExpression scheme(QStringLiteral("^[a-zA-Z]+://"));
    const QString full = address.toString();
    QString text = full;
    text.remove(scheme);
    chopTrailingSlashes(text);
    return text.isEmpty() ? full : text;
}

QString webAddressOrigin(const QUrl& address)
{
    const QString scheme = address.scheme().isEmpty() ? QStringLiteral("https") : address.scheme();
    QString host = address.host();
    // QUrl::host() gives an IPv6 address without brackets, so a colon marks one: "fe80::1%eth0"
    // becomes "[fe80::1%25eth0]".
    if (host.contains(u':'))
        host = u'[' + host.replace(u'%', QStringLiteral("%25")) + u']';
    return scheme + QStringLiteral("://") + host;
}

std::optional<QString> webOriginKey(const std::optional<QUrl>& address)
{
    if (!address || address->host().isEmpty())
        return std::nullopt;
    QString scheme = address->scheme().toLower();
    if (scheme.isEmpty())
        scheme = QStringLiteral("https");
    const int port = address->port(scheme == QLatin1String("http") ? 80 : 443);
    return scheme + QStringLiteral("://") + address->host().toLower() + QLatin1Char(':')
        + QString::number(port);
}
