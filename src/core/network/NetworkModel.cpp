#include "core/network/NetworkModel.h"

#include "core/network/NetworkManagerClient.h"
#include "core/platform/Process.h"

#include <algorithm>

NetworkModel::NetworkModel(Services services, QObject* parent)
    : QObject(parent)
    , m_networkManager(services.networkManager)
{ }

NetworkModel::~NetworkModel() = default;

void NetworkModel::setServices(const QList<NetService>& services)
{
    if (m_services == services)
        return;
    m_services = services;
    Q_EMIT servicesChanged();
}

void NetworkModel::setMessage(const std::optional<QString>& message)
{
    if (m_message == message)
        return;
    m_message = message;
    Q_EMIT messageChanged();
}

void NetworkModel::setProfiles(const QList<NetProfile>& profiles)
{
    if (m_profiles == profiles)
        return;
    m_profiles = profiles;
    Q_EMIT profilesChanged();
}

void NetworkModel::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}

void NetworkModel::setAvailable(bool available)
{
    if (m_available == available)
        return;
    m_available = available;
    Q_EMIT availableChanged();
}

void NetworkModel::refresh()
{
    if (m_demo)
        return;
    const quint64 refresh = ++m_newestRefresh;
    ++m_refreshesRunning;
    setLoading(true);
    m_networkManager.readServices(this, [this, refresh](NetworkManagerClient::ReadResult result) {
        --m_refreshesRunning;
        // An older read may end after a newer one; its adapters are out of date. Demo adapters
        // assigned meanwhile stay.
        if (refresh == m_newestRefresh && !m_demo) {
            if (result) {
                setAvailable(true);
                setServices(*result);
            } else if (result.error().notRunning) {
                setAvailable(false);
                setServices({});
            }
            // Another failure keeps the adapters last read: an error is no list of adapters.
        }
        if (m_refreshesRunning == 0)
            setLoading(false);
    });
}

void NetworkModel::ping(const QString& host, QObject* context, std::function<void(const QString&)> done)
{
    if (std::all_of(host.begin(), host.end(), [](QChar c) { return c == u' ' || c == u'\t'; })) {
        QMetaObject::invokeMethod(
            context, [done = std::move(done)] { done(QString()); }, Qt::QueuedConnection);
        return;
    }
    // After "--" a host beginning with "-" is never read as an option.
    runProcess(QStringLiteral("ping"),
               {QStringLiteral("-c"), QStringLiteral("3"), QStringLiteral("-w"), QStringLiteral("6"),
                QStringLiteral("--"), host},
               context, [done = std::move(done)](const ProcessResult& result) { done(result.output); });
}
