/*
 * Reads the computer's adapters from NetworkManager and changes their IPv4 addressing, over D-Bus
 * and without blocking. Each public call creates a job object, a child of the client, which holds
 * the state of that one request, advances as replies arrive and deletes itself after handing over
 * its result. AdapterRead sends its calls side by side and counts them to know when it is done;
 * AddressChange is a chain in which a reply starts the next call. Values from replies pass through
 * small typed readers, so an absent or wrongly typed one becomes an empty or missing value.
 */
#include "core/network/NetworkManagerClient.h"

#include "core/network/IPv4Text.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>
#include <QtEndian>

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
    // Null where the link state is taken from the device's State alone.
    const char* carrierInterface;
};
// A kind added here needs its case in connectionType too, or a new connection for it is sent
// without a type.
constexpr Kind kKinds[] = {
    {1, "Ethernet", "org.freedesktop.NetworkManager.Device.Wired"},
    {2, "Wi-Fi", nullptr},
    {10, "Bond", "org.freedesktop.NetworkManager.Device.Bond"},
    {11, "VLAN", "org.freedesktop.NetworkManager.Device.Vlan"},
    {13, "Bridge", "org.freedesktop.NetworkManager.Device.Bridge"},
    {15, "Team", "org.freedesktop.NetworkManager.Device.Team"},
};

// Points into the constant table, so the result stays valid; null means the device is to be
// skipped. Callers pass 0 for a type they could not read, and no row has that number.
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
    // A missing key gives an invalid variant, whose type matches none of those tested, so absent
    // and wrongly typed values end the same way here and in the readers below.
    const QVariant v = map.value(key);
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

// Takes only D-Bus type u: a signed or 64-bit number gives nothing instead of being converted.
std::optional<uint> numberOf(const QVariantMap& map, const QString& key)
{
    const QVariant v = map.value(key);
    return v.typeId() == QMetaType::UInt ? std::optional<uint>(v.toUInt()) : std::nullopt;
}

// Nullopt keeps "not told" apart from false, and the caller decides: without Managed a device
// counts as managed, without Carrier its linkUp stays as it was.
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

// QtDBus hands over nested containers still packed in a QDBusArgument. The signature is compared
// before unpacking, since extracting into a type of another form gives no usable values.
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

// Separates "nobody there to answer" from an error given by a running NetworkManager; both jobs
// report the two cases differently.
bool meansNotRunning(const QDBusError& error)
{
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::Disconnected:
    case QDBusError::NoServer:
        return true;
    default:
        // QDBusError has no enum value for this error, so it is compared by name.
        return error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
    }
}

using SettingsMap = QMap<QString, QVariantMap>;

// A password dialog may stay open for a while; a change waits for the user.
constexpr int kAuthorisationTimeoutMs = 10 * 60 * 1000;

// Settings groups that can hold secrets; GetSettings leaves the secrets out.
const char* const kSecretGroups[]
    = {"802-11-wireless-security", "802-1x", "wireguard", "vpn", "pppoe", "gsm", "cdma", "macsec"};

// The connection type of a new connection for a device kind.
QString connectionType(uint deviceType)
{
    switch (deviceType) {
    case 1:
        return QStringLiteral("802-3-ethernet");
    case 2:
        return QStringLiteral("802-11-wireless");
    case 10:
        return QStringLiteral("bond");
    case 11:
        return QStringLiteral("vlan");
    case 13:
        return QStringLiteral("bridge");
    case 15:
        return QStringLiteral("team");
    default:
        return {};
    }
}

// Reads the answers of both GetSettings and GetSecrets, which share the form group, key, value. An
// error reply and a reply of another form both give nullopt.
std::optional<SettingsMap> settingsOf(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const QVariant v = reply.arguments().constFirst();
    if (v.typeId() == qMetaTypeId<SettingsMap>())
        return v.value<SettingsMap>();
    if (v.typeId() != qMetaTypeId<QDBusArgument>()
        || v.value<QDBusArgument>().currentSignature() != QLatin1String("a{sa{sv}}"))
        return std::nullopt;
    return qdbus_cast<SettingsMap>(v);
}

// A value of another type gives the same empty list as a device with no connections.
QList<QDBusObjectPath> pathsOf(const QVariant& v)
{
    if (v.typeId() == qMetaTypeId<QList<QDBusObjectPath>>())
        return v.value<QList<QDBusObjectPath>>();
    if (v.typeId() == qMetaTypeId<QDBusArgument>()
        && v.value<QDBusArgument>().currentSignature() == QLatin1String("ao"))
        return qdbus_cast<QList<QDBusObjectPath>>(v);
    return {};
}

// The connection's ipv4 group with the change written over it; its other keys stay.
QVariantMap changedIPv4(QVariantMap ipv4, const NetworkManagerClient::IPv4Change& change)
{
    // Old values go first, so a switch from manual to automatic leaves no address or gateway
    // behind in these keys. Removing an absent key does nothing, which lets addConnection pass in
    // an empty map.
    for (const char* key :
         {"addresses", "routes", "address-data", "gateway", "dns", "ignore-auto-dns", "method"})
        ipv4.remove(QString::fromLatin1(key));
    ipv4.insert(QStringLiteral("method"), change.dhcp ? QStringLiteral("auto") : QStringLiteral("manual"));
    if (!change.dhcp) {
        const QVariantMap address {{QStringLiteral("address"), change.address},
                                   {QStringLiteral("prefix"), uint(change.prefix)}};
        ipv4.insert(QStringLiteral("address-data"), QVariant::fromValue(QList<QVariantMap> {address}));
        if (!change.gateway.isEmpty())
            ipv4.insert(QStringLiteral("gateway"), change.gateway);
    }
    // Without servers both keys stay out, and automatic addressing goes on using the servers the
    // network offers. With servers, ignore-auto-dns keeps the offered ones from being added to
    // them.
    if (!change.dns.isEmpty()) {
        // NetworkManager takes IPv4 name servers as integers in network byte order.
        QList<uint> servers;
        // On a little-endian machine 0xC0A80101 becomes 0x0101A8C0, whose bytes in memory read C0
        // A8 01 01, that is 192.168.1.1.
        for (const quint32 server : change.dns)
            servers.append(qToBigEndian(server));
        ipv4.insert(QStringLiteral("dns"), QVariant::fromValue(servers));
        ipv4.insert(QStringLiteral("ignore-auto-dns"), true);
    }
    return ipv4;
}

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

    // Sends the first call; the rest runs from replies. A failed GetDevices fails the whole read,
    // while a later call that fails only leaves the fields it would have filled as they were.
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
                // Only noted here: when this handler returns, the counter in `ask` drops to zero
                // and finishRead hands the failure over.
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
            // One slot per device, sized once before any device is read. Replies may come in any
            // order; the fixed index leads each to its adapter and keeps the result in the order
            // NetworkManager listed.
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
                    // The handler runs before the count goes down, so calls it sends are already
                    // counted and zero cannot be reached early. With three devices the counter is
                    // 1 during GetDevices, 4 after its handler and 3 after the decrement. With no
                    // devices it goes from 1 to 0 and the read ends with an empty list.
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
                // An unusable reply is passed over, yet `ask` still counts it, so a device that
                // disappears during the read cannot keep it from ending.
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
            // The slot is filled here, before the follow-up calls below are sent, which is why
            // their handlers dereference it without a test.
            NetService& service = m_services[index].emplace();
            service.name = interfaceName;
            service.device = interfaceName;
            service.port = QString::fromLatin1(kind->port);
            service.disabled = !flagOf(device, QStringLiteral("Managed")).value_or(true);
            service.mac = textOf(device, QStringLiteral("HwAddress"));
            // A missing State is an empty optional, which is unequal to any number and so counts
            // as not activated.
            const bool activated = numberOf(device, QStringLiteral("State")) == kActivated;
            service.linkUp = activated;
            // The state is a first answer that the carrier replaces where there is one: an
            // Ethernet port with a cable but no active connection ends as linkUp true.
            if (kind->carrierInterface) {
                getAll(path, QString::fromLatin1(kind->carrierInterface),
                       [this, index](const QVariantMap& wired) {
                           if (const auto carrier = flagOf(wired, QStringLiteral("Carrier")))
                               m_services[index]->linkUp = *carrier;
                       });
            }
            // When a path is empty its read is skipped and the defaults stand: no address, dhcp
            // true, configured false.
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
            // A device may hold several addresses; the first is the one shown, with its own mask.
            if (!addresses.isEmpty()) {
                service.ip = textOf(addresses.constFirst(), QStringLiteral("address"));
                const auto prefix = numberOf(addresses.constFirst(), QStringLiteral("prefix"));
                // Prefix 24 gives 255.255.255.0. A missing prefix, or one above 32, which IPv4
                // does not have, leaves the mask empty.
                service.mask = prefix && *prefix <= 32 ? dottedMask(*prefix) : QString();
            }
            service.router = textOf(config, QStringLiteral("Gateway"));
            service.dns.clear();
            for (const QVariantMap& server : mapsOf(config, QStringLiteral("NameserverData"))) {
                const QString address = textOf(server, QStringLiteral("address"));
                if (isIPv4(address))
                    service.dns.append(address);
            }
        });
    }

    // The addressing method of the device's active connection: its settings' ipv4.method.
    void readMethod(qsizetype index, const QString& activePath)
    {
        // Takes two further calls: the active connection only names the path of its stored
        // settings, and those hold the method.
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
                    // Other methods, such as "shared" or "link-local", match neither branch, so
                    // configured stays false and dhcp keeps its default.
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
        // A slot is still empty when the device is of a kind not listed, has no interface name or
        // gave no usable reply.
        for (const auto& service : std::as_const(m_services))
            if (service)
                services.append(*service);
        finish(std::move(services));
    }

    // The result is handed over a turn later, so that `done` never runs inside readServices.
    void finish(NetworkManagerClient::ReadResult result)
    {
        QTimer::singleShot(0, this, [this, result = std::move(result)] {
            // The pointer is null once the context is destroyed, or if none was given, and the
            // result is then dropped. If the client goes first, this job goes with it as its child
            // and the timer does not fire.
            if (m_context)
                m_done(result);
            deleteLater();
        });
    }

    NetworkManagerClient* m_client;
    QPointer<QObject> m_context;
    std::function<void(NetworkManagerClient::ReadResult)> m_done;
    // Calls sent whose handler has not yet returned; reaching zero ends the read.
    int m_pending = 0;
    // Indexed by position in the GetDevices reply.
    QList<std::optional<NetService>> m_services;
    std::optional<NetworkManagerClient::ReadFailure> m_failure;
};

// One address change: finds the interface's device and connection, reads the connection's settings
// and secrets, writes them back with the new ipv4 group and activates the connection. Each step
// waits for the one before; the first failure ends it. Owned by the client; deletes itself when done.
class AddressChange : public QObject
{
public:
    AddressChange(NetworkManagerClient* client, const QString& interfaceName,
                  const NetworkManagerClient::IPv4Change& change, QObject* context,
                  std::function<void(NetworkManagerClient::ApplyResult)> done)
        : QObject(client)
        , m_client(client)
        , m_interface(interfaceName)
        , m_change(change)
        , m_context(context)
        , m_done(std::move(done))
    { }

    // Runs through device lookup and device properties, then either adds a new connection or reads
    // settings and secrets, updates and activates. Nothing is written before Update or
    // AddAndActivateConnection, so a failure up to there leaves the stored connection as it was.
    void start()
    {
        if (!m_client->bus().isConnected()) {
            fail({NetworkManagerClient::ApplyFailure::Kind::notRunning,
                  m_client->bus().lastError().message()});
            return;
        }
        ask(kRoot, kManager, QStringLiteral("GetDeviceByIpIface"), {m_interface}, false,
            [this](const QDBusMessage& reply) {
                const QVariant path = reply.arguments().value(0);
                if (path.typeId() != qMetaTypeId<QDBusObjectPath>())
                    return fail(unexpected());
                m_device = path.value<QDBusObjectPath>().path();
                readDevice();
            });
    }

private:
    using Failure = NetworkManagerClient::ApplyFailure;

    // Calls a method; an error reply ends the change. Calls that change something may wait for the
    // user to authorise them.
    void ask(const QString& path, const QString& interface, const QString& member,
             const QVariantList& arguments, bool authorised, std::function<void(const QDBusMessage&)> onReply)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(m_client->service(), path, interface, member);
        call.setArguments(arguments);
        // Lets the system ask the user for a password instead of refusing at once. The ten-minute
        // limit goes with it, because the reply comes only after the dialog is answered; -1 stands
        // for QtDBus's default limit.
        call.setInteractiveAuthorizationAllowed(authorised);
        auto* watcher = new QDBusPendingCallWatcher(
            m_client->bus().asyncCall(call, authorised ? kAuthorisationTimeoutMs : -1), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, watcher, onReply = std::move(onReply)] {
                    watcher->deleteLater();
                    const QDBusMessage reply = watcher->reply();
                    // Handlers therefore see only successful replies, and not calling `onReply` is
                    // what stops the chain.
                    if (reply.type() != QDBusMessage::ReplyMessage)
                        return fail(failureOf(QDBusError(reply)));
                    onReply(reply);
                });
    }

    static Failure failureOf(const QDBusError& error)
    {
        if (meansNotRunning(error))
            return {Failure::Kind::notRunning, error.message()};
        // NetworkManager's interfaces each have a PermissionDenied error under their own prefix,
        // so only the ending is compared.
        if (error.name().endsWith(QLatin1String(".PermissionDenied")))
            return {Failure::Kind::permissionDenied, error.message()};
        // An error without a message is reported by its name, so the user does not get a blank
        // text.
        return {Failure::Kind::other, error.message().isEmpty() ? error.name() : error.message()};
    }

    static Failure unexpected()
    {
        return {Failure::Kind::other, QStringLiteral("NetworkManager gave an answer of another form.")};
    }

    void readDevice()
    {
        ask(m_device, kProperties, QStringLiteral("GetAll"), {kDevice}, false,
            [this](const QDBusMessage& reply) {
                const auto device = propertiesOf(reply);
                if (!device)
                    return fail(unexpected());
                m_deviceType = numberOf(*device, QStringLiteral("DeviceType")).value_or(0);
                const QString active = pathOf(*device, QStringLiteral("ActiveConnection"));
                // Choice of connection to change: the active one, otherwise the first one
                // available for the device, and a new one only when there is neither.
                if (!active.isEmpty()) {
                    ask(active, kProperties, QStringLiteral("Get"), {kActive, QStringLiteral("Connection")},
                        false, [this](const QDBusMessage& reply) {
                            // Properties.Get wraps its value in a variant, which has to be opened
                            // before its type can be tested. A missing value ends as an empty path
                            // and fails the change.
                            const QVariant value = reply.arguments().value(0).value<QDBusVariant>().variant();
                            const QString path = value.typeId() == qMetaTypeId<QDBusObjectPath>()
                                ? value.value<QDBusObjectPath>().path()
                                : QString();
                            if (path.isEmpty() || path == QLatin1String("/"))
                                return fail(unexpected());
                            readSettings(path);
                        });
                    return;
                }
                const QList<QDBusObjectPath> available
                    = pathsOf(device->value(QStringLiteral("AvailableConnections")));
                if (!available.isEmpty())
                    readSettings(available.constFirst().path());
                else
                    addConnection();
            });
    }

    void addConnection()
    {
        // interface-name ties the connection to this adapter, so NetworkManager does not use it on
        // another one of the same type.
        QVariantMap connection {{QStringLiteral("id"), m_interface},
                                {QStringLiteral("interface-name"), m_interface}};
        // For a device type without a known name the key is left out instead of being sent empty.
        if (const QString type = connectionType(m_deviceType); !type.isEmpty())
            connection.insert(QStringLiteral("type"), type);
        const SettingsMap settings {{QStringLiteral("connection"), connection},
                                    {QStringLiteral("ipv4"), changedIPv4({}, m_change)}};
        // Stores and activates in one call, so neither Update nor ActivateConnection follows. The
        // last path, "/", names no particular object to connect to.
        ask(kRoot, kManager, QStringLiteral("AddAndActivateConnection"),
            {QVariant::fromValue(settings), QVariant::fromValue(QDBusObjectPath(m_device)),
             QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")))},
            true, [this](const QDBusMessage&) { succeed(); });
    }

    void readSettings(const QString& connection)
    {
        m_connection = connection;
        ask(connection, kSettingsConnection, QStringLiteral("GetSettings"), {}, false,
            [this](const QDBusMessage& reply) {
                const auto settings = settingsOf(reply);
                if (!settings)
                    return fail(unexpected());
                m_settings = *settings;
                // Only groups the connection has are asked for: a wired one with 802-1x needs one
                // GetSecrets call, and one with none of these groups goes straight on to update.
                for (const char* group : kSecretGroups)
                    if (m_settings.contains(QString::fromLatin1(group)))
                        m_secretGroups.append(QString::fromLatin1(group));
                readSecrets();
            });
    }

    // Update replaces the whole connection: its secrets have to go back with it.
    void readSecrets()
    {
        // Takes one group per round and is called again from each reply until the list is empty.
        // An error on any group ends the change before Update, so the connection is not written
        // back without that group's secrets.
        if (m_secretGroups.isEmpty())
            return update();
        const QString group = m_secretGroups.takeFirst();
        ask(m_connection, kSettingsConnection, QStringLiteral("GetSecrets"), {group}, true,
            [this](const QDBusMessage& reply) {
                const auto secrets = settingsOf(reply);
                if (!secrets)
                    return fail(unexpected());
                // The reply uses the same groups and keys as the settings, so merging key by key
                // adds the secrets and keeps the group's other values.
                for (auto g = secrets->begin(); g != secrets->end(); ++g)
                    for (auto key = g->begin(); key != g->end(); ++key)
                        m_settings[g.key()].insert(key.key(), key.value());
                readSecrets();
            });
    }

    void update()
    {
        // The deprecated address and route lists may not come back beside their newer forms.
        for (const char* group : {"ipv4", "ipv6"}) {
            // Apart from these two keys the ipv6 group goes back as it was read, with the newer
            // address-data and route-data still carrying its addresses and routes.
            const QString name = QString::fromLatin1(group);
            if (m_settings.contains(name)) {
                m_settings[name].remove(QStringLiteral("addresses"));
                m_settings[name].remove(QStringLiteral("routes"));
            }
        }
        // A connection without an ipv4 group starts from an empty map.
        m_settings.insert(QStringLiteral("ipv4"),
                          changedIPv4(m_settings.value(QStringLiteral("ipv4")), m_change));
        ask(m_connection, kSettingsConnection, QStringLiteral("Update"), {QVariant::fromValue(m_settings)},
            true, [this](const QDBusMessage&) {
                // Update only stores the settings; the device takes them up when the connection is
                // activated again. If this second call fails, the change is reported as failed
                // although the new settings are already saved.
                ask(kRoot, kManager, QStringLiteral("ActivateConnection"),
                    {QVariant::fromValue(QDBusObjectPath(m_connection)),
                     QVariant::fromValue(QDBusObjectPath(m_device)),
                     QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")))},
                    true, [this](const QDBusMessage&) { succeed(); });
            });
    }

    void succeed() { finish({}); }
    void fail(const Failure& failure) { finish(std::unexpected(failure)); }

    // Handed over a turn later, so that `done` never runs inside applyIPv4.
    void finish(NetworkManagerClient::ApplyResult result)
    {
        QTimer::singleShot(0, this, [this, result = std::move(result)] {
            // A destroyed context only loses the report; the change itself has run to its end by
            // now.
            if (m_context)
                m_done(result);
            deleteLater();
        });
    }

    NetworkManagerClient* m_client;
    QString m_interface;
    NetworkManagerClient::IPv4Change m_change;
    QPointer<QObject> m_context;
    std::function<void(NetworkManagerClient::ApplyResult)> m_done;
    QString m_device;
    // Stays 0 when the device did not tell its type; used only for adding a new connection.
    uint m_deviceType = 0;
    // Settings path of the connection being changed; empty when a new one is added.
    QString m_connection;
    // Filled by readSettings, completed by readSecrets and sent whole by update. It may contain
    // passwords, so keep it out of logs.
    SettingsMap m_settings;
    // Groups whose secrets are still to be fetched.
    QStringList m_secretGroups;
};

} // namespace

NetworkManagerClient::NetworkManagerClient(const QDBusConnection& bus, const QString& service,
                                           QObject* parent)
    : QObject(parent)
    , m_bus(bus)
    , m_service(service)
{
    // QtDBus can only send these types once they are registered: the first is the argument of
    // Update and AddAndActivateConnection, the second the address-data list inside it. Both jobs
    // rely on this having run.
    qDBusRegisterMetaType<SettingsMap>();
    qDBusRegisterMetaType<QList<QVariantMap>>();
}

NetworkManagerClient::~NetworkManagerClient() = default;

// Each call gets its own job with its own counter and slots, so reads may overlap. `done` needs a
// running event loop and is not called if the context or the client is destroyed first.
void NetworkManagerClient::readServices(QObject* context, std::function<void(ReadResult)> done)
{
    (new AdapterRead(this, context, std::move(done)))->start();
}

// Success means NetworkManager accepted the activation; the device may still be on its way to the
// new address, so a read straight afterwards can show the old state.
void NetworkManagerClient::applyIPv4(const QString& interfaceName, const IPv4Change& change, QObject* context,
                                     std::function<void(ApplyResult)> done)
{
    (new AddressChange(this, interfaceName, change, context, std::move(done)))->start();
}
