#include "core/network/NetworkManagerClient.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>

#include <optional>

namespace {

const QString kRoot = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kManager = QStringLiteral("org.freedesktop.NetworkManager");
const QString kDevice = QStringLiteral("org.freedesktop.NetworkManager.Device");
const QString kIP4Config = QStringLiteral("org.freedesktop.NetworkManager.IP4Config");
const QString kActive = QStringLiteral("org.freedesktop.NetworkManager.Connection.Active");
const QString kSettingsConnection = QStringLiteral("org.freedesktop.NetworkManager.Settings.Connection");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// NetworkManager's device state "activated".
constexpr uint kActivated = 100;

// The device kinds a user sets addresses on; loopback, veth, tun, dummy, WireGuard and the rest are
// left out. The carrier interface, where the kind has one, tells whether the link is up.
struct Kind
{
    uint type;
    const char* port;
    const char* carrierInterface;
};
constexpr Kind kKinds[] = {
    {1, "Ethernet", "org.freedesktop.NetworkManager.Device.Wired"},
    {2, "Wi-Fi", nullptr},
    {10, "Bond", "org.freedesktop.NetworkManager.Device.Bond"},
    {11, "VLAN", "org.freedesktop.NetworkManager.Device.Vlan"},
    {13, "Bridge", "org.freedesktop.NetworkManager.Device.Bridge"},
    {15, "Team", "org.freedesktop.NetworkManager.Device.Team"},
};

const Kind* kindOf(uint type)
{
    for (const Kind& kind : kKinds)
        if (kind.type == type)
            return &kind;
    return nullptr;
}

// Values from the peer are taken only when they have the type NetworkManager documents.
QString textOf(const QVariantMap& map, const QString& key)
{
    const QVariant v = map.value(key);
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

std::optional<uint> numberOf(const QVariantMap& map, const QString& key)
{
    const QVariant v = map.value(key);
    return v.typeId() == QMetaType::UInt ? std::optional<uint>(v.toUInt()) : std::nullopt;
}

std::optional<bool> flagOf(const QVariantMap& map, const QString& key)
{
    const QVariant v = map.value(key);
    return v.typeId() == QMetaType::Bool ? std::optional<bool>(v.toBool()) : std::nullopt;
}

// An object path, or empty for none ("/").
QString pathOf(const QVariantMap& map, const QString& key)
{
    const QVariant v = map.value(key);
    if (v.typeId() != qMetaTypeId<QDBusObjectPath>())
        return {};
    const QString path = v.value<QDBusObjectPath>().path();
    return path == QLatin1String("/") ? QString() : path;
}

QList<QVariantMap> mapsOf(const QVariantMap& map, const QString& key)
{
    const QVariant v = map.value(key);
    if (v.typeId() != qMetaTypeId<QDBusArgument>())
        return {};
    const auto arg = v.value<QDBusArgument>();
    if (arg.currentSignature() != QLatin1String("aa{sv}"))
        return {};
    QList<QVariantMap> maps;
    arg >> maps;
    return maps;
}

// The a{sv} of a GetAll reply, or nothing when the reply is an error or of another shape.
std::optional<QVariantMap> propertiesOf(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const QVariant v = reply.arguments().constFirst();
    if (v.typeId() == QMetaType::QVariantMap)
        return v.toMap();
    if (v.typeId() != qMetaTypeId<QDBusArgument>())
        return std::nullopt;
    const auto arg = v.value<QDBusArgument>();
    if (arg.currentSignature() != QLatin1String("a{sv}"))
        return std::nullopt;
    return qdbus_cast<QVariantMap>(arg);
}

// Exactly four decimal pieces of 0 to 255 written without sign, blank or leading zero.
bool isDottedQuad(const QString& text)
{
    const QStringList pieces = text.split(QLatin1Char('.'));
    if (pieces.size() != 4)
        return false;
    for (const QString& piece : pieces) {
        bool ok = false;
        const int n = piece.toInt(&ok);
        if (!ok || n < 0 || n > 255 || QString::number(n) != piece)
            return false;
    }
    return true;
}

QString dottedMask(uint prefix)
{
    const quint32 bits = prefix == 0 ? 0 : ~quint32(0) << (32 - prefix);
    return QStringLiteral("%1.%2.%3.%4")
        .arg(bits >> 24)
        .arg((bits >> 16) & 0xff)
        .arg((bits >> 8) & 0xff)
        .arg(bits & 0xff);
}

bool meansNotRunning(const QDBusError& error)
{
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::Disconnected:
    case QDBusError::NoServer:
        return true;
    default:
        return error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
    }
}

using SettingsMap = QMap<QString, QVariantMap>;

// One read of every adapter: asks NetworkManager for the devices, then for each device's details,
// all calls in flight at once, and ends when the last reply is in. Owned by the client; deletes
// itself when done.
class AdapterRead : public QObject
{
public:
    AdapterRead(NetworkManagerClient* client, QObject* context,
                std::function<void(NetworkManagerClient::ReadResult)> done)
        : QObject(client)
        , m_client(client)
        , m_context(context)
        , m_done(std::move(done))
    { }

    void start()
    {
        if (!m_client->bus().isConnected()) {
            finish(std::unexpected(
                NetworkManagerClient::ReadFailure {true, m_client->bus().lastError().message()}));
            return;
        }
        ask(kRoot, kManager, QStringLiteral("GetDevices"), {}, [this](const QDBusMessage& reply) {
            if (reply.type() != QDBusMessage::ReplyMessage) {
                const QDBusError error(reply);
                m_failure = NetworkManagerClient::ReadFailure {meansNotRunning(error), error.message()};
                return;
            }
            QList<QDBusObjectPath> devices;
            const QVariant list = reply.arguments().value(0);
            if (list.typeId() == qMetaTypeId<QList<QDBusObjectPath>>())
                devices = list.value<QList<QDBusObjectPath>>();
            else if (list.typeId() == qMetaTypeId<QDBusArgument>()
                     && list.value<QDBusArgument>().currentSignature() == QLatin1String("ao"))
                devices = qdbus_cast<QList<QDBusObjectPath>>(list);
            m_services.resize(devices.size());
            for (qsizetype i = 0; i < devices.size(); ++i)
                readDevice(i, devices[i].path());
        });
    }

private:
    void ask(const QString& path, const QString& interface, const QString& member,
             const QVariantList& arguments, std::function<void(const QDBusMessage&)> onReply)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(m_client->service(), path, interface, member);
        call.setArguments(arguments);
        ++m_pending;
        auto* watcher = new QDBusPendingCallWatcher(m_client->bus().asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, watcher, onReply = std::move(onReply)] {
                    watcher->deleteLater();
                    onReply(watcher->reply());
                    if (--m_pending == 0)
                        finishRead();
                });
    }

    void getAll(const QString& path, const QString& interface,
                std::function<void(const QVariantMap&)> onProperties)
    {
        ask(path, kProperties, QStringLiteral("GetAll"), {interface},
            [onProperties = std::move(onProperties)](const QDBusMessage& reply) {
                if (const auto properties = propertiesOf(reply))
                    onProperties(*properties);
            });
    }

    void readDevice(qsizetype index, const QString& path)
    {
        getAll(path, kDevice, [this, index, path](const QVariantMap& device) {
            const Kind* kind = kindOf(numberOf(device, QStringLiteral("DeviceType")).value_or(0));
            const QString interfaceName = textOf(device, QStringLiteral("Interface"));
            if (!kind || interfaceName.isEmpty())
                return;
            NetService& service = m_services[index].emplace();
            service.name = interfaceName;
            service.device = interfaceName;
            service.port = QString::fromLatin1(kind->port);
            service.disabled = !flagOf(device, QStringLiteral("Managed")).value_or(true);
            service.mac = textOf(device, QStringLiteral("HwAddress"));
            const bool activated = numberOf(device, QStringLiteral("State")) == kActivated;
            service.linkUp = activated;
            if (kind->carrierInterface) {
                getAll(path, QString::fromLatin1(kind->carrierInterface),
                       [this, index](const QVariantMap& wired) {
                           if (const auto carrier = flagOf(wired, QStringLiteral("Carrier")))
                               m_services[index]->linkUp = *carrier;
                       });
            }
            if (const QString config = pathOf(device, QStringLiteral("Ip4Config")); !config.isEmpty())
                readAddresses(index, config);
            if (const QString active = pathOf(device, QStringLiteral("ActiveConnection")); !active.isEmpty())
                readMethod(index, active);
        });
    }

    void readAddresses(qsizetype index, const QString& path)
    {
        getAll(path, kIP4Config, [this, index](const QVariantMap& config) {
            NetService& service = *m_services[index];
            const QList<QVariantMap> addresses = mapsOf(config, QStringLiteral("AddressData"));
            if (!addresses.isEmpty()) {
                service.ip = textOf(addresses.constFirst(), QStringLiteral("address"));
                const auto prefix = numberOf(addresses.constFirst(), QStringLiteral("prefix"));
                service.mask = prefix && *prefix <= 32 ? dottedMask(*prefix) : QString();
            }
            service.router = textOf(config, QStringLiteral("Gateway"));
            service.dns.clear();
            for (const QVariantMap& server : mapsOf(config, QStringLiteral("NameserverData"))) {
                const QString address = textOf(server, QStringLiteral("address"));
                if (isDottedQuad(address))
                    service.dns.append(address);
            }
        });
    }

    // The addressing method of the device's active connection: its settings' ipv4.method.
    void readMethod(qsizetype index, const QString& activePath)
    {
        getAll(activePath, kActive, [this, index](const QVariantMap& active) {
            const QString settings = pathOf(active, QStringLiteral("Connection"));
            if (settings.isEmpty())
                return;
            ask(settings, kSettingsConnection, QStringLiteral("GetSettings"), {},
                [this, index](const QDBusMessage& reply) {
                    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
                        return;
                    const QVariant v = reply.arguments().constFirst();
                    if (v.typeId() != qMetaTypeId<QDBusArgument>()
                        || v.value<QDBusArgument>().currentSignature() != QLatin1String("a{sa{sv}}"))
                        return;
                    const auto groups = qdbus_cast<SettingsMap>(v);
                    const QString method
                        = textOf(groups.value(QStringLiteral("ipv4")), QStringLiteral("method"));
                    NetService& service = *m_services[index];
                    if (method == QLatin1String("auto")) {
                        service.dhcp = true;
                        service.configured = true;
                    } else if (method == QLatin1String("manual")) {
                        service.dhcp = false;
                        service.configured = true;
                    }
                });
        });
    }

    void finishRead()
    {
        if (m_failure) {
            finish(std::unexpected(*m_failure));
            return;
        }
        QList<NetService> services;
        for (const auto& service : std::as_const(m_services))
            if (service)
                services.append(*service);
        finish(std::move(services));
    }

    // The result is handed over a turn later, so that `done` never runs inside readServices.
    void finish(NetworkManagerClient::ReadResult result)
    {
        QTimer::singleShot(0, this, [this, result = std::move(result)] {
            if (m_context)
                m_done(result);
            deleteLater();
        });
    }

    NetworkManagerClient* m_client;
    QPointer<QObject> m_context;
    std::function<void(NetworkManagerClient::ReadResult)> m_done;
    int m_pending = 0;
    QList<std::optional<NetService>> m_services;
    std::optional<NetworkManagerClient::ReadFailure> m_failure;
};

} // namespace

NetworkManagerClient::NetworkManagerClient(const QDBusConnection& bus, const QString& service,
                                           QObject* parent)
    : QObject(parent)
    , m_bus(bus)
    , m_service(service)
{
    qDBusRegisterMetaType<SettingsMap>();
    qDBusRegisterMetaType<QList<QVariantMap>>();
}

NetworkManagerClient::~NetworkManagerClient() = default;

void NetworkManagerClient::readServices(QObject* context, std::function<void(ReadResult)> done)
{
    (new AdapterRead(this, context, std::move(done)))->start();
}
