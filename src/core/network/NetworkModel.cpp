/*
 * Turns the asynchronous reads and address changes of NetworkManagerClient into state that signals
 * its own changes, and keeps the saved profiles in Defaults. Both forms of refresh, and each
 * address change handed to the client, end in refreshThen(), whose counters decide which read may
 * publish and when loading ends. An address change passes through four stages: the values are
 * checked, the client writes them, the adapters are read again, and then the caller gets its
 * answer. The setters signal only a real difference, so assigning an equal value is silent.
 */
#include "core/network/NetworkModel.h"

#include "core/network/IPv4Text.h"
#include "core/network/NetworkManagerClient.h"
#include "core/platform/Defaults.h"
#include "core/platform/Process.h"
#include "core/platform/SettingKeys.h"

#include <QPointer>

#include <algorithm>

NetworkModel::NetworkModel(Services services, QObject* parent)
    : QObject(parent)
    , m_networkManager(services.networkManager)
    , m_defaults(services.defaults)
{
    // Fills m_profiles directly instead of through setProfiles(), so construction neither signals
    // nor writes the list back.
    loadProfiles();
}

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
    // Compared before the assignment, because the save happens either way. The signal comes after
    // the save, so a receiver that looks into the defaults finds the new list there.
    const bool changed = m_profiles != profiles;
    m_profiles = profiles;
    saveProfiles();
    if (changed)
        Q_EMIT profilesChanged();
}

void NetworkModel::loadProfiles()
{
    if (!m_defaults)
        return;
    const QVariant stored = m_defaults->object(settingKeys::networkProfiles.name);
    if (!stored.isValid())
        return;
    // Written as data; a text holding the same JSON is read too.
    const QByteArray bytes
        = stored.typeId() == QMetaType::QString ? stored.toString().toUtf8() : stored.toByteArray();
    // A failed decode leaves m_profiles empty and writes nothing yet; the flag tells
    // saveProfiles() that the stored value still has to be rescued.
    if (const auto profiles = NetProfile::decodeList(bytes))
        m_profiles = *profiles;
    else
        m_unreadableStored = true;
}

void NetworkModel::saveProfiles()
{
    if (!m_defaults)
        return;
    // The raw value must be copied to its own key before the last line overwrites it. Clearing the
    // flag keeps a later save from replacing that copy with a readable list.
    if (m_unreadableStored) {
        m_defaults->set(settingKeys::networkProfilesUnreadable.name,
                        m_defaults->object(settingKeys::networkProfiles.name));
        m_unreadableStored = false;
    }
    m_defaults->set(settingKeys::networkProfiles.name, NetProfile::encodeList(m_profiles));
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

void NetworkModel::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

void NetworkModel::refresh()
{
    refreshThen({});
}

void NetworkModel::refresh(QObject* context, std::function<void()> done)
{
    // A QPointer is null both for a destroyed object and for one that was never given. hasCaller
    // tells the two apart: without a context `done` still runs, with a destroyed one it does not.
    refreshThen(
        [caller = QPointer<QObject>(context), hasCaller = context != nullptr, done = std::move(done)] {
            if (caller || !hasCaller)
                done();
        });
}

void NetworkModel::refreshThen(std::function<void()> then)
{
    if (m_demo) {
        // Queued rather than called here, so that `then` runs after the caller has returned, as it
        // does with a real read.
        if (then)
            QMetaObject::invokeMethod(this, std::move(then), Qt::QueuedConnection);
        return;
    }
    // Example: reads 1 and 2 overlap, so the newest number is 2 and two are running. If read 2
    // ends first, it publishes and leaves one running. When read 1 ends, 1 is not 2, so its
    // adapters are dropped, and the count reaching 0 ends loading.
    const quint64 refresh = ++m_newestRefresh;
    ++m_refreshesRunning;
    setLoading(true);
    m_networkManager.readServices(
        this, [this, refresh, then = std::move(then)](NetworkManagerClient::ReadResult result) {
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
            // Runs after outdated and failed reads too, since apply() relies on it to lower
            // m_appliesRunning and to answer its caller.
            if (then)
                then();
        });
}

void NetworkModel::ping(const QString& host, QObject* context, std::function<void(const QString&)> done)
{
    // all_of is true for an empty range, so an empty host takes this path as well.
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

void NetworkModel::apply(const QString& service, bool dhcp, const QString& ip, const QString& mask,
                         const QString& gateway, const QString& dns, QObject* context,
                         std::function<void(std::optional<QString>)> done)
{
    NetworkManagerClient::IPv4Change change;
    change.dhcp = dhcp;
    // In automatic mode the address, prefix and gateway keep their defaults, whatever texts were
    // passed for them. A failed check calls `done` directly and returns before m_appliesRunning is
    // raised, so it needs no matching decrement.
    if (!dhcp) {
        if (!isIPv4(ip))
            return done(QStringLiteral("Enter a valid IP address, like 192.168.1.10."));
        const std::optional<QString> dotted = normalizedMask(mask);
        if (!dotted)
            return done(QStringLiteral("Enter a subnet mask like 255.255.255.0 or /24."));
        if (!gateway.isEmpty() && !isIPv4(gateway))
            return done(QStringLiteral("The gateway isn't a valid IP address (or leave it empty)."));
        change.address = ip;
        change.prefix = maskPrefixLength(*dotted).value_or(0);
        change.gateway = gateway;
    }
    for (const QString& piece : dnsPieces(dns)) {
        if (!isIPv4(piece))
            return done(QStringLiteral("“") + piece + QStringLiteral("” isn't a valid DNS server address."));
        change.dns.append(ipv4Value(piece));
    }

    // Overlapping changes: busy until the last one has ended.
    ++m_appliesRunning;
    setBusy(true);
    QPointer<QObject> caller(context);
    const bool hasCaller = context != nullptr;
    // The model is the context here, not the caller: if the caller goes away, the reply must still
    // lower m_appliesRunning, or busy would stay on.
    m_networkManager.applyIPv4(
        service, change, this,
        [this, caller, hasCaller, done = std::move(done)](NetworkManagerClient::ApplyResult result) {
            std::optional<QString> message;
            using Kind = NetworkManagerClient::ApplyFailure::Kind;
            if (!result && result.error().kind == Kind::permissionDenied)
                message = QStringLiteral("Not changed — the administrator password prompt was cancelled.");
            else if (!result && result.error().kind == Kind::notRunning)
                message = QStringLiteral("The system didn’t accept the change: NetworkManager "
                                         "is not running on this computer.");
            else if (!result)
                message
                    = QStringLiteral("The system didn’t accept the change: ") + result.error().text.trimmed();
            // What the system holds now, changed or not, before the answer.
            refreshThen([this, caller, hasCaller, done, message] {
                // Lowered only after the adapters were read back, so busy covers that read too.
                // With two overlapping changes the count goes from 2 to 1 to 0, and only the
                // second ending clears busy. This comes before `done`, so the caller finds the
                // state already settled.
                if (--m_appliesRunning == 0)
                    setBusy(false);
                if (caller || !hasCaller)
                    done(message);
            });
        });
}

void NetworkModel::applyProfile(const NetProfile& profile, QObject* context,
                                std::function<void(std::optional<QString>)> done)
{
    apply(profile.service, profile.dhcp, profile.ip, profile.mask, profile.router, profile.dns, context,
          std::move(done));
}
