#include "core/import/NetBoxClient.h"

#include "core/platform/Defaults.h"
#include "core/session/WebTrust.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QVariantMap>

namespace {

const QString kInvalid = QStringLiteral("That isn’t a valid address.");
const QString kUntrusted
    = QStringLiteral("The server’s certificate isn’t trusted. If it’s your own NetBox with a self-signed "
                     "certificate, tick “Allow a self-signed certificate”.");
const QString kNotValidHere
    = QStringLiteral("The server’s certificate isn’t valid for this address, or has expired.");
const QString kTimeout = QStringLiteral("NetBox didn’t answer within 20 seconds.");
const QString kNoJson = QStringLiteral("That address didn’t answer like NetBox (no JSON).");
const QString kUnreadable = QStringLiteral("NetBox’s reply couldn’t be read.");
constexpr int kMaxRedirects = 5;

// Errors that only say nobody this computer trusts signed the certificate; a wrong name or date is
// never among them.
bool onlyUnknownIssuer(const QList<QSslError>& errors)
{
    for (const QSslError& e : errors) {
        switch (e.error()) {
        case QSslError::SelfSignedCertificate:
        case QSslError::SelfSignedCertificateInChain:
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToGetIssuerCertificate:
        case QSslError::UnableToVerifyFirstCertificate:
        case QSslError::CertificateUntrusted:
            continue;
        default:
            return false;
        }
    }
    return !errors.isEmpty();
}

bool isTransferTimeout(QNetworkReply::NetworkError error)
{
    return error == QNetworkReply::TimeoutError || error == QNetworkReply::OperationCanceledError;
}

// One record as compact JSON text, whatever its type.
QByteArray compact(const QJsonValue& value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    const QByteArray wrapped = QJsonDocument(QJsonArray {value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

QString hostPortText(const QString& host, int port)
{
    return (host.contains(u':') ? u'[' + host + u']' : host) + u':' + QString::number(port);
}

} // namespace

QString NetBoxClient::Address::hostPort() const
{
    return hostPortText(host, port);
}

std::expected<NetBoxClient::Address, NetBoxClient::Failure> NetBoxClient::normalise(const QString& typed)
{
    const QString lower = typed.toLower();
    const bool hasScheme
        = lower.startsWith(QLatin1String("http://")) || lower.startsWith(QLatin1String("https://"));
    const QUrl url(hasScheme ? typed : QStringLiteral("https://") + typed);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return std::unexpected(Failure {kInvalid});
    QString path = url.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    if (path.endsWith(QLatin1String("/api")))
        path.chop(4);
    QUrl base;
    base.setScheme(url.scheme().toLower());
    base.setHost(url.host());
    if (url.port() != -1)
        base.setPort(url.port());
    base.setPath(path);
    if (!base.isValid())
        return std::unexpected(Failure {kInvalid});
    Address address;
    address.scheme = base.scheme();
    address.host = base.host();
    address.port = url.port(address.plainHTTP() ? 80 : 443);
    address.base = base.toString(QUrl::FullyEncoded);
    const QHostAddress ip(address.host);
    address.loopback = address.host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
        || (!ip.isNull() && ip.isLoopback());
    return address;
}

QString NetBoxClient::tokenAccount(const QString& base)
{
    return QStringLiteral("netbox ") + base;
}

QString NetBoxClient::fingerprint(const QByteArray& der)
{
    return webCertificateFingerprint(der);
}

void NetBoxClient::trust(Defaults& defaults, const QString& hostPort, const QString& fingerprint)
{
    const QVariant value = defaults.object(trustedCertificatesKey);
    QVariantMap map = value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
    map.insert(hostPort, fingerprint);
    defaults.set(trustedCertificatesKey, map);
}

NetBoxClient::NetBoxClient(const Defaults& defaults, Settings settings, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_settings(std::move(settings))
{ }

NetBoxClient::~NetBoxClient()
{
    // The replies go with their manager, while this object is still whole; none reports any more.
    m_done = nullptr;
    delete m_manager;
}

std::optional<QString> NetBoxClient::storedFingerprint(const QString& hostPort) const
{
    const QVariant value = m_defaults.object(trustedCertificatesKey);
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariant entry = value.toMap().value(hostPort);
    if (entry.typeId() != QMetaType::QString || entry.toString().isEmpty())
        return std::nullopt;
    return entry.toString();
}

void NetBoxClient::fetch(const Request& request, std::function<void(const Outcome&)> done)
{
    m_request = request;
    m_done = std::move(done);
    const auto address = normalise(request.address);
    if (!address) {
        // Asynchronous like every other outcome.
        QMetaObject::invokeMethod(
            this, [this, failure = address.error()] { finish(failure); }, Qt::QueuedConnection);
        return;
    }
    m_address = *address;
    // Nothing of a read is kept: no cache (none is set), its own cookies, no stored credentials.
    m_manager = new QNetworkAccessManager(this);
    m_manager->setCookieJar(new QNetworkCookieJar(m_manager));
    m_endpoints = {QStringLiteral("/api/dcim/devices/")};
    if (request.vms)
        m_endpoints << QStringLiteral("/api/virtualization/virtual-machines/");
    m_endpoint = -1;
    if (!nextEndpoint())
        QMetaObject::invokeMethod(
            this,
            [this] {
                finish(Success {QStringLiteral("[]"), m_address.base});
            },
            Qt::QueuedConnection);
}

bool NetBoxClient::nextEndpoint()
{
    while (++m_endpoint < m_endpoints.size()) {
        const QUrl url(m_address.base + m_endpoints[m_endpoint] + QStringLiteral("?limit=")
                       + QString::number(pageLimit));
        if (!url.isValid())
            continue;
        m_page = 0;
        requestPage(url, 0);
        return true;
    }
    return false;
}

void NetBoxClient::requestPage(const QUrl& url, int redirects)
{
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Token " + m_request.token.toUtf8());
    request.setRawHeader("Accept", "application/json");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(int(m_settings.timeout.count()));
    if (!m_settings.extraAuthorities.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(m_settings.extraAuthorities);
        request.setSslConfiguration(tls);
    }
    QNetworkReply* reply = m_manager->get(request);
    m_certificateOutcome.reset();
    m_tooLarge = false;
    connect(reply, &QNetworkReply::sslErrors, this,
            [this, reply](const QList<QSslError>& errors) { checkCertificate(reply, errors); });
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64) {
        if (received > maxPageBytes && !m_tooLarge) {
            m_tooLarge = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, redirects] { pageFinished(reply, redirects); });
}

void NetBoxClient::checkCertificate(QNetworkReply* reply, const QList<QSslError>& errors)
{
    // Not ignoring the errors fails the handshake; the outcome says why.
    if (!m_request.allowSelfSigned) {
        m_certificateOutcome = Failure {kUntrusted};
        return;
    }
    if (!onlyUnknownIssuer(errors)) {
        m_certificateOutcome = Failure {kNotValidHere};
        return;
    }
    const QSslCertificate peer = errors.first().certificate().isNull()
        ? reply->sslConfiguration().peerCertificate()
        : errors.first().certificate();
    const QByteArray der = peer.toDer();
    const QString print = fingerprint(der);
    const QString key
        = hostPortText(reply->url().host(), reply->url().port(m_address.plainHTTP() ? 80 : 443));
    const std::optional<QString> stored = storedFingerprint(key);
    if (!print.isEmpty() && stored == print) {
        reply->ignoreSslErrors(errors);
        return;
    }
    m_certificateOutcome
        = UntrustedCertificate {key, print, webCertificateSummary(der), stored.has_value(), der};
}

void NetBoxClient::pageFinished(QNetworkReply* reply, int redirects)
{
    reply->deleteLater();
    if (!m_done)
        return;
    const QUrl url = reply->url();
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (m_tooLarge)
        return finish(Failure {kUnreadable});
    if (!statusAttribute.isValid()) {
        if (m_certificateOutcome)
            return finish(*m_certificateOutcome);
        const QNetworkReply::NetworkError error = reply->error();
        if (error == QNetworkReply::SslHandshakeFailedError)
            return finish(Failure {kUntrusted});
        if (isTransferTimeout(error))
            return finish(Failure {kTimeout});
        if (error != QNetworkReply::NoError)
            return finish(Failure {reply->errorString()});
    }
    const int status = statusAttribute.toInt();
    const QString answered
        = QStringLiteral("NetBox answered %1 for %2").arg(status).arg(url.path(QUrl::FullyEncoded));
    if (status == 401 || status == 403)
        return finish(
            Failure {QStringLiteral("NetBox refused the token (%1). Check it has read access.").arg(status)});
    if (status >= 300 && status < 400) {
        // Followed only on the typed host, never down to plain HTTP, and only a few times.
        const QUrl target = url.resolved(QUrl(QString::fromUtf8(reply->rawHeader("Location"))));
        const QString scheme = target.scheme().toLower();
        const bool sameHost = target.host().compare(m_address.host, Qt::CaseInsensitive) == 0;
        const bool schemeOK
            = scheme == QLatin1String("https") || (scheme == QLatin1String("http") && m_address.plainHTTP());
        if (!target.isValid() || !sameHost || !schemeOK || redirects >= kMaxRedirects)
            return finish(Failure {answered});
        requestPage(target, redirects + 1);
        return;
    }
    if (status >= 300)
        return finish(Failure {answered});
    if (reply->error() != QNetworkReply::NoError && status == 0)
        return finish(Failure {reply->errorString()});

    QJsonParseError parseError {};
    const QJsonDocument page = QJsonDocument::fromJson(reply->readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !page.isObject())
        return finish(Failure {kNoJson});
    const QJsonObject object = page.object();
    for (const QJsonValue& record : object.value(QLatin1String("results")).toArray()) {
        if (m_count++ > 0)
            m_records += ',';
        m_records += compact(record);
    }
    // Only the query of "next" is used, on the typed base: its scheme, host and port never are.
    const QJsonValue next = object.value(QLatin1String("next"));
    const QUrl nextUrl(next.isString() ? next.toString() : QString());
    if (next.isString() && nextUrl.isValid() && nextUrl.hasQuery() && m_page < maxPages - 1) {
        const QUrl following(m_address.base + m_endpoints[m_endpoint] + u'?'
                             + nextUrl.query(QUrl::FullyEncoded));
        if (following.isValid()) {
            ++m_page;
            requestPage(following, 0);
            return;
        }
    }
    if (nextEndpoint())
        return;
    QByteArray all;
    all.reserve(m_records.size() + 2);
    all += '[';
    all += m_records;
    all += ']';
    m_records.clear();
    QString text = QString::fromUtf8(all);
    if (text.isEmpty())
        return finish(Failure {kUnreadable});
    finish(Success {std::move(text), m_address.base});
}

void NetBoxClient::finish(const Outcome& outcome)
{
    auto done = std::exchange(m_done, nullptr);
    m_records.clear();
    if (m_manager) {
        m_manager->deleteLater();
        m_manager = nullptr;
    }
    if (done)
        done(outcome);
}
