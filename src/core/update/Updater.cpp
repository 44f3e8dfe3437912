#include "core/update/Updater.h"

#include "core/platform/Defaults.h"
#include "core/waitclock/WaitScheduler.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrlQuery>

#include <cmath>

namespace {

const QString lastCheckKey = QStringLiteral("lastUpdateCheck");
const QString skippedKey = QStringLiteral("skippedUpdateVersion");

QString unreadable(const QString& why)
{
    return Updater::tr("The update server’s answer couldn’t be read: %1").arg(why);
}

QString missingKey(const QString& key)
{
    return unreadable(Updater::tr("“%1” is missing.").arg(key));
}

QString wrongType(const QString& key)
{
    return unreadable(Updater::tr("“%1” isn’t in the correct format.").arg(key));
}

// Each piece between dots as a number: its numeric characters, read only when all are ASCII digits
// and the value fits; anything else reads as 0.
QList<qint64> versionNumbers(const QString& version)
{
    QList<qint64> numbers;
    for (const QString& piece : version.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        QString kept;
        bool foreign = false;
        for (const char32_t c : piece.toUcs4()) {
            if (!QChar::isNumber(c))
                continue;
            if (c < U'0' || c > U'9')
                foreign = true;
            else
                kept.append(QChar(c));
        }
        bool ok = false;
        const qint64 value = kept.toLongLong(&ok);
        numbers.append(!foreign && ok ? value : 0);
    }
    return numbers;
}

} // namespace

QJsonObject Updater::Release::toJson() const
{
    QJsonObject json {{QStringLiteral("version"), version},
                      {QStringLiteral("sha256"), sha256},
                      {QStringLiteral("url"), url}};
    if (date)
        json.insert(QStringLiteral("date"), *date);
    if (notes)
        json.insert(QStringLiteral("notes"), *notes);
    if (size)
        json.insert(QStringLiteral("size"), *size);
    return json;
}

std::expected<Updater::Release, QString> Updater::Release::fromJson(const QJsonValue& json)
{
    if (!json.isObject())
        return std::unexpected(unreadable(tr("it isn’t a release description.")));
    const QJsonObject object = json.toObject();
    Release release;
    const auto required = [&object](const QString& key, QString& field) -> std::optional<QString> {
        const QJsonValue value = object.value(key);
        if (value.isUndefined() || value.isNull())
            return missingKey(key);
        if (!value.isString())
            return wrongType(key);
        field = value.toString();
        return std::nullopt;
    };
    const auto optionalText
        = [&object](const QString& key, std::optional<QString>& field) -> std::optional<QString> {
        const QJsonValue value = object.value(key);
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        if (!value.isString())
            return wrongType(key);
        field = value.toString();
        return std::nullopt;
    };
    for (const auto& error :
         {required(QStringLiteral("version"), release.version),
          optionalText(QStringLiteral("date"), release.date),
          optionalText(QStringLiteral("notes"), release.notes),
          required(QStringLiteral("sha256"), release.sha256), required(QStringLiteral("url"), release.url)}) {
        if (error)
            return std::unexpected(*error);
    }
    const QJsonValue size = object.value(QStringLiteral("size"));
    if (!size.isUndefined() && !size.isNull()) {
        const double number = size.toDouble(std::nan(""));
        if (!size.isDouble() || std::trunc(number) != number || std::abs(number) > 9.0e15)
            return std::unexpected(wrongType(QStringLiteral("size")));
        release.size = qint64(number);
    }
    return release;
}

Updater::Updater(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{ }

Updater::~Updater()
{
    if (m_firstTick)
        m_services.clock.cancel(*m_firstTick);
    if (m_hourly)
        m_services.clock.cancel(*m_hourly);
    dropCheck();
}

void Updater::setState(State state)
{
    if (m_state == state)
        return;
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

void Updater::setShowSheet(bool show)
{
    if (m_showSheet == show)
        return;
    m_showSheet = show;
    Q_EMIT showSheetChanged();
}

void Updater::start()
{
    if (m_started)
        return;
    m_started = true;
    m_firstTick = m_services.clock.schedule(firstTickDelay.count(), [this] {
        m_firstTick.reset();
        timerTick();
    });
    scheduleHourly();
}

void Updater::scheduleHourly()
{
    m_hourly = m_services.clock.schedule(tickInterval.count(), [this] {
        scheduleHourly();
        timerTick();
    });
}

void Updater::timerTick()
{
    if (!autoCheckEnabled() || checkInFlight())
        return;
    const double now = double(m_services.clock.now().toMSecsSinceEpoch()) / 1000.0;
    if (now - m_services.defaults.doubleValue(lastCheckKey) > checkAge)
        check(false);
}

bool Updater::autoCheckEnabled() const
{
    const QString disable = QStringLiteral("DisableAutoUpdate");
    if (m_services.defaults.isManaged(disable) && m_services.defaults.boolean(disable))
        return false;
    const QVariant own = m_services.defaults.object(QStringLiteral("autoCheckUpdates"));
    return own.typeId() == QMetaType::Bool ? own.toBool() : true;
}

QString Updater::currentVersion() const
{
    return m_services.currentVersion.isEmpty() ? QStringLiteral("0") : m_services.currentVersion;
}

bool Updater::isNewer(const QString& candidate, const QString& current)
{
    const QList<qint64> a = versionNumbers(candidate);
    const QList<qint64> b = versionNumbers(current);
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const qint64 x = a.value(i, 0);
        const qint64 y = b.value(i, 0);
        if (x != y)
            return x > y;
    }
    return false;
}

QString Updater::unreachableMessage() const
{
    return tr("Couldn’t reach %1. Check your internet connection and try again.").arg(m_services.serverName);
}

void Updater::skip(const QString& version)
{
    m_services.defaults.set(skippedKey, version);
    setState(Idle {});
    setShowSheet(false);
}

void Updater::later()
{
    if (std::holds_alternative<Available>(m_state))
        setState(Idle {});
    setShowSheet(false);
}

void Updater::dropCheck()
{
    // The reply goes with its manager; its answer no longer counts.
    if (m_checkReply)
        m_checkReply->disconnect(this);
    delete m_checkAccess;
    m_checkAccess = nullptr;
}

void Updater::check(bool userStarted)
{
    if (std::holds_alternative<Downloading>(m_state)) {
        setShowSheet(true);
        return;
    }
    if (std::holds_alternative<Installing>(m_state))
        return;
    setState(Checking {});
    if (userStarted)
        setShowSheet(true);

    dropCheck();
    QUrl url = m_services.baseURL;
    QString path = url.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    url.setPath(path + QStringLiteral("wp-json/vornhelm/v1/latest"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("t"), QString::number(m_services.clock.now().toSecsSinceEpoch()));
    query.addQueryItem(QStringLiteral("kind"), m_services.kind);
    url.setQuery(query);

    QNetworkRequest request(url);
    request.setRawHeader("Cache-Control", "no-cache");
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Following a redirect from https to anything less safe is refused.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    if (!m_services.trustAnchors.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(m_services.trustAnchors);
        request.setSslConfiguration(tls);
    }
    m_checkAccess = makeUpdateNetworkAccess(m_services.defaults, this, m_services.timeout);
    if (url.scheme() != QLatin1String("https")) {
        // Only https is asked; anything else fails as an unreachable server would.
        finishCheck(nullptr, userStarted);
        return;
    }
    QNetworkReply* reply = m_checkAccess->get(request);
    m_checkReply = reply;
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, userStarted] { finishCheck(reply, userStarted); });
}

void Updater::finishCheck(QNetworkReply* reply, bool userStarted)
{
    const auto fail = [this, userStarted](const QString& message) {
        if (userStarted)
            setState(Failed {message});
        else
            setState(Idle {});
    };
    if (!reply) {
        dropCheck();
        return fail(unreachableMessage());
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    const QByteArray body = error == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    m_checkReply = nullptr;
    // The manager (and the reply with it) goes once this handler has returned.
    m_checkAccess->deleteLater();
    m_checkAccess = nullptr;

    if (status.isValid() && status.toInt() != 200)
        return fail(tr("The update server didn’t answer. Try again later."));
    if (error != QNetworkReply::NoError)
        return fail(unreachableMessage());
    if (!status.isValid())
        return fail(tr("The update server didn’t answer. Try again later."));

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return fail(unreadable(tr("it isn’t valid JSON.")));
    if (!document.isObject())
        return fail(unreadable(tr("it isn’t a release description.")));
    const std::expected<Release, QString> release = Release::fromJson(document.object());
    if (!release)
        return fail(release.error());

    m_services.defaults.set(lastCheckKey, double(m_services.clock.now().toMSecsSinceEpoch()) / 1000.0);
    if (isNewer(release->version, currentVersion())) {
        if (!userStarted && m_services.defaults.string(skippedKey) == release->version) {
            setState(Idle {});
        } else {
            setState(Available {*release});
            setShowSheet(true);
        }
        return;
    }
    setState(userStarted ? State(UpToDate {}) : State(Idle {}));
}
