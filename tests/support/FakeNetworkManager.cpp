/*
 * Stands in for NetworkManager on the session bus, under a service name of its own. Objects are
 * maps from path to interface to properties, filled by addDevice and setProperty, and one virtual
 * object answers for the whole tree. Each call passes from handleMessage to the main thread, where
 * answer logs it, applies a scripted failure or lets replyTo build the reply from the maps, then
 * sends or holds it. A test uses settle to wait until the calls it sent before have been dealt
 * with.
 */
#include "FakeNetworkManager.h"

#include <QCoreApplication>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QTest>

namespace {

const QString kRoot = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kDevice = QStringLiteral("org.freedesktop.NetworkManager.Device");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kSettle = QStringLiteral("org.vornhelm.test.Settle");

using SettingsMap = QMap<QString, QVariantMap>;

// Null for the types not listed, which then get no carrier interface in addDevice, whatever the
// test asked for.
const char* carrierInterface(uint type)
{
    switch (type) {
    case FakeNetworkManager::ethernet:
        return "org.freedesktop.NetworkManager.Device.Wired";
    case FakeNetworkManager::bond:
        return "org.freedesktop.NetworkManager.Device.Bond";
    case FakeNetworkManager::vlan:
        return "org.freedesktop.NetworkManager.Device.Vlan";
    case FakeNetworkManager::bridge:
        return "org.freedesktop.NetworkManager.Device.Bridge";
    case FakeNetworkManager::team:
        return "org.freedesktop.NetworkManager.Device.Team";
    default:
        return nullptr;
    }
}

QVariant objectPath(const QString& path)
{
    // D-Bus has no empty object path; "/" is how NetworkManager says that there is no such object.
    return QVariant::fromValue(QDBusObjectPath(path.isEmpty() ? QStringLiteral("/") : path));
}

// A value as a test compares it: arrays of basic types and of a{sv} read into lists; and its signature.
std::pair<QVariant, QString> plain(const QVariant& value)
{
    // A compound value can still be an unread QDBusArgument, and its signature decides what it is
    // read as. The signature is taken first because reading moves the argument on.
    if (value.typeId() == qMetaTypeId<QDBusArgument>()) {
        const auto arg = value.value<QDBusArgument>();
        const QString signature = arg.currentSignature();
        if (signature == QLatin1String("ay"))
            return {qdbus_cast<QByteArray>(arg), signature};
        if (signature == QLatin1String("au"))
            return {QVariant::fromValue(qdbus_cast<QList<uint>>(arg)), signature};
        if (signature == QLatin1String("as"))
            return {qdbus_cast<QStringList>(arg), signature};
        if (signature == QLatin1String("aa{sv}"))
            return {QVariant::fromValue(qdbus_cast<QList<QVariantMap>>(arg)), signature};
        // Other signatures come back with an invalid value but their real signature, so a test can
        // still see what was sent.
        return {QVariant(), signature};
    }
    // The signature tells apart values that compare alike: 5 sent as unsigned gives "u", as signed
    // "i".
    switch (value.typeId()) {
    case QMetaType::QString:
        return {value, QStringLiteral("s")};
    case QMetaType::Bool:
        return {value, QStringLiteral("b")};
    case QMetaType::UInt:
        return {value, QStringLiteral("u")};
    case QMetaType::Int:
        return {value, QStringLiteral("i")};
    case QMetaType::ULongLong:
        return {value, QStringLiteral("t")};
    case QMetaType::LongLong:
        return {value, QStringLiteral("x")};
    case QMetaType::QByteArray:
        return {value, QStringLiteral("ay")};
    default:
        return {value, QStringLiteral("?")};
    }
}

// Splits a{sa{sv}} settings into two maps with the same group and key, one of values and one of
// signatures. A group without keys leaves no entry in either.
FakeNetworkManager::SentSettings sentSettings(const QString& path, const QVariant& argument)
{
    FakeNetworkManager::SentSettings sent;
    sent.path = path;
    const auto groups = qdbus_cast<SettingsMap>(argument);
    for (auto group = groups.begin(); group != groups.end(); ++group)
        for (auto key = group->begin(); key != group->end(); ++key) {
            const auto [value, signature] = plain(key.value());
            sent.values[group.key()][key.key()] = value;
            sent.signatures[group.key()][key.key()] = signature;
        }
    return sent;
}

} // namespace

// Works on a private connection named after the object's address, so several fakes can live in one
// process and the client's calls really cross the bus.
FakeNetworkManager::FakeNetworkManager()
    : m_connectionName(QStringLiteral("fake-network-manager-%1").arg(quintptr(this)))
    , m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName))
{
    static int count = 0;
    // The process id keeps test programs running side by side apart, and the counter keeps fakes
    // within one program apart: the names end in "_1", "_2" and so on.
    m_service = QStringLiteral("org.vornhelm.TestNetworkManager.p%1_%2")
                    .arg(QCoreApplication::applicationPid())
                    .arg(++count);
    // Qt can put these nested maps into messages, and read them back, only once they are
    // registered.
    qDBusRegisterMetaType<SettingsMap>();
    qDBusRegisterMetaType<QList<QVariantMap>>();
    m_objects[kRoot][QStringLiteral("org.freedesktop.NetworkManager")] = {
        {QStringLiteral("Version"), QStringLiteral("1.42.4")},
        {QStringLiteral("State"), 70u},
    };
    // SubPath covers each path below the root too, so addDevice has only to fill the maps and
    // registers nothing. The tree is in place before the name is claimed, so a client that finds
    // the name also finds the objects.
    m_bus.registerVirtualObject(kRoot, this, QDBusConnection::SubPath);
    m_bus.registerService(m_service);
}

FakeNetworkManager::~FakeNetworkManager()
{
    // Taken down in the order it was put up, objects before the name, so that calls stop coming in
    // before the members go.
    m_bus.unregisterObject(kRoot, QDBusConnection::UnregisterTree);
    m_bus.unregisterService(m_service);
    QDBusConnection::disconnectFromBus(m_connectionName);
}

QString FakeNetworkManager::addDevice(const Device& device)
{
    // One number ties a device to its objects: device 3 has /Devices/3, /IP4Config/3,
    // /ActiveConnection/3 and /Settings/3 below the root, as far as each is made.
    const int n = m_next++;
    const QString path = kRoot + QStringLiteral("/Devices/%1").arg(n);
    QString config;
    // Without an address, gateway or name server no IP4Config object is made, and the device's
    // Ip4Config is "/".
    if (!device.addresses.isEmpty() || !device.gateway.isEmpty() || !device.nameservers.isEmpty()) {
        config = kRoot + QStringLiteral("/IP4Config/%1").arg(n);
        QList<QVariantMap> addresses;
        for (const auto& [address, prefix] : device.addresses)
            addresses.append({{QStringLiteral("address"), address}, {QStringLiteral("prefix"), prefix}});
        QList<QVariantMap> servers;
        for (const QString& server : device.nameservers)
            servers.append({{QStringLiteral("address"), server}});
        m_objects[config][QStringLiteral("org.freedesktop.NetworkManager.IP4Config")] = {
            {QStringLiteral("AddressData"), QVariant::fromValue(addresses)},
            {QStringLiteral("Gateway"), device.gateway},
            {QStringLiteral("NameserverData"), QVariant::fromValue(servers)},
        };
    }
    QString active;
    QString available;
    // A device without a method has no connection at all: no settings, no active connection and an
    // empty AvailableConnections.
    if (device.method) {
        active = kRoot + QStringLiteral("/ActiveConnection/%1").arg(n);
        const QString settings = kRoot + QStringLiteral("/Settings/%1").arg(n);
        m_objects[active][QStringLiteral("org.freedesktop.NetworkManager.Connection.Active")] = {
            {QStringLiteral("Connection"), objectPath(settings)},
            {QStringLiteral("Id"), device.interface},
            {QStringLiteral("State"), 2u},
        };
        m_settings[settings] = {
            {QStringLiteral("connection"),
             {{QStringLiteral("id"), device.interface},
              {QStringLiteral("interface-name"), device.interface},
              {QStringLiteral("type"), QStringLiteral("802-3-ethernet")}}},
            {QStringLiteral("ipv4"), {{QStringLiteral("method"), *device.method}}},
        };
        // Laid over the basic settings above, so a test can replace single keys, such as the ipv4
        // method, or add whole groups.
        for (auto group = device.settings.begin(); group != device.settings.end(); ++group)
            for (auto key = group->begin(); key != group->end(); ++key)
                m_settings[settings][group.key()][key.key()] = key.value();
        m_secrets[settings] = device.secrets;
        // The interface has no properties but must exist: GetAll then gives an empty map instead
        // of an error.
        m_objects[settings][QStringLiteral("org.freedesktop.NetworkManager.Settings.Connection")] = {};
        // An inactive connection keeps its settings and stays available; only its active object
        // goes, and the device's ActiveConnection becomes "/".
        if (device.inactive) {
            m_objects.remove(active);
            active.clear();
        }
        available = settings;
    }
    m_objects[path][kDevice] = {
        {QStringLiteral("Interface"), device.interface},
        {QStringLiteral("DeviceType"), device.type},
        {QStringLiteral("Managed"), device.managed},
        {QStringLiteral("State"), device.state},
        {QStringLiteral("HwAddress"), device.mac},
        {QStringLiteral("Ip4Config"), objectPath(config)},
        {QStringLiteral("ActiveConnection"), objectPath(active)},
        {QStringLiteral("AvailableConnections"),
         QVariant::fromValue(available.isEmpty() ? QList<QDBusObjectPath>()
                                                 : QList<QDBusObjectPath> {QDBusObjectPath(available)})},
    };
    // Added only when the type has such an interface and the test gave a carrier. Otherwise a
    // client that reads Carrier gets an error, not false.
    if (const char* carrier = carrierInterface(device.type); carrier && device.carrier) {
        m_objects[path][QString::fromLatin1(carrier)] = {
            {QStringLiteral("Carrier"), *device.carrier},
            {QStringLiteral("HwAddress"), device.mac},
        };
    }
    // GetDevices lists the paths in this order, and GetDeviceByIpIface takes the first match in
    // it.
    m_devices.append(path);
    return path;
}

void FakeNetworkManager::setProperty(const QString& path, const QString& interface, const QString& name,
                                     const QVariant& value)
{
    // Creates the object, interface or property where it is missing. No change signal is sent from
    // here, so a client sees the value when it next asks.
    m_objects[path][interface][name] = value;
}

void FakeNetworkManager::release(qsizetype index)
{
    // Held replies are numbered in order of arrival, and taking one moves the later ones down:
    // after release(0), the former reply 1 is 0. `index` must name a held reply. Its content was
    // fixed when the call came in, so later changes to the objects are not in it.
    m_bus.send(m_held.takeAt(index));
}

void FakeNetworkManager::fail(const QString& member, const QString& path, const QString& error)
{
    // An empty path makes the key "GetAll ", which answer() uses for that member on paths without
    // an entry of their own.
    m_failures.insert(member + QLatin1Char(' ') + path, error);
}

QString FakeNetworkManager::introspect(const QString& path) const
{
    QString xml;
    // Only the names of the interfaces are given, without their methods or properties. An unknown
    // path gives an empty text.
    for (const QString& interface : m_objects.value(path).keys())
        xml += QStringLiteral("<interface name=\"%1\"/>").arg(interface);
    return xml;
}

bool FakeNetworkManager::handleMessage(const QDBusMessage& message, const QDBusConnection&)
{
    // Qt may call this on its bus thread: the answer is made on the main thread, where the test
    // changes the devices.
    QMetaObject::invokeMethod(
        this, [this, message] { answer(message); }, Qt::QueuedConnection);
    // True tells Qt that the message is dealt with, so Qt sends no error of its own and each call
    // has to get its reply from answer(). Having `this` as the context drops queued answers if the
    // object is destroyed first.
    return true;
}

void FakeNetworkManager::answer(const QDBusMessage& message)
{
    // The probe from settle() is answered before anything is logged, failed or held, so it leaves
    // no trace in `calls` and gets through while other replies are held back.
    if (message.interface() == kSettle) {
        m_bus.send(message.createReply());
        return;
    }
    const bool properties = message.interface() == kProperties;
    // For a property call the log names the interface asked about, not the Properties interface:
    // "GetAll org.freedesktop.NetworkManager.Device" and then the path. The property that a Get
    // asks for is not in the entry.
    const QString asked = properties ? message.arguments().value(0).toString() : message.interface();
    calls.append(message.member() + QLatin1Char(' ') + asked + QLatin1Char(' ') + message.path());
    // Keeps the flag of the latest call only, for each member.
    interactive.insert(message.member(), message.isInteractiveAuthorizationAllowed());
    QDBusMessage reply;
    // The entry for this path comes before the one for the member alone. An empty error stored for
    // one path therefore exempts it from a failure set for the whole member.
    const QString failure = m_failures.value(message.member() + QLatin1Char(' ') + message.path(),
                                             m_failures.value(message.member() + QLatin1Char(' ')));
    if (!failure.isEmpty())
        reply = message.createErrorReply(failure, QStringLiteral("The call failed."));
    else
        reply = replyTo(message);
    // Decided once the reply is built, so a held call is already in the log and its failure or
    // values are settled.
    if (m_holding.contains(message.member()))
        m_held.append(reply);
    else
        m_bus.send(reply);
}

// Covers calls made earlier on the same `bus`; those from another connection are not ordered
// against the probe. A reply that is being held does not make it wait.
bool FakeNetworkManager::settle(const QDBusConnection& bus)
{
    // The bus keeps one sender's messages in order, and they are answered here in arrival order.
    const QDBusPendingCall probe
        = bus.asyncCall(QDBusMessage::createMethodCall(m_service, kRoot, kSettle, QStringLiteral("Settle")));
    // Waits with the event loop running, as the answers are queued to this same thread and a
    // blocking call would never see its reply. False after ten seconds or on an error reply.
    return QTest::qWaitFor([&] { return probe.isFinished(); }, 10000) && !probe.isError();
}

// Builds the reply from the maps alone and sends nothing. Property calls come first, then methods
// of the root object, then those of a connection's settings; whatever no branch returns for, such
// as a property Set, ends in the UnknownMethod error.
QDBusMessage FakeNetworkManager::replyTo(const QDBusMessage& message)
{
    const QString path = message.path();
    const QString member = message.member();
    if (message.interface() == kProperties) {
        const QString interface = message.arguments().value(0).toString();
        const auto object = m_objects.constFind(path);
        if (object == m_objects.constEnd())
            return message.createErrorReply(QDBusError::UnknownObject, QStringLiteral("No such object"));
        const auto properties = object->constFind(interface);
        if (properties == object->constEnd())
            return message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("No such interface"));
        if (member == QLatin1String("GetAll"))
            return message.createReply(QVariant::fromValue(*properties));
        if (member == QLatin1String("Get")) {
            const QString name = message.arguments().value(1).toString();
            if (!properties->contains(name))
                return message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("No such property"));
            // Get is declared to return a variant, so the value is wrapped once more; GetAll
            // returns the map as it is.
            return message.createReply(QVariant::fromValue(QDBusVariant(properties->value(name))));
        }
    } else if (path == kRoot && member == QLatin1String("GetDevices")) {
        QList<QDBusObjectPath> devices;
        for (const QString& device : m_devices)
            devices.append(QDBusObjectPath(device));
        return message.createReply(QVariant::fromValue(devices));
    } else if (path == kRoot && member == QLatin1String("GetDeviceByIpIface")) {
        const QString name = message.arguments().value(0).toString();
        for (const QString& device : m_devices)
            if (m_objects.value(device).value(kDevice).value(QStringLiteral("Interface")).toString() == name)
                return message.createReply(QVariant::fromValue(QDBusObjectPath(device)));
        return message.createErrorReply(QStringLiteral("org.freedesktop.NetworkManager.UnknownDevice"),
                                        QStringLiteral("No device found for the requested iface."));
    } else if (path == kRoot && member == QLatin1String("ActivateConnection")) {
        const QString connection = message.arguments().value(0).value<QDBusObjectPath>().path();
        const QString device = message.arguments().value(1).value<QDBusObjectPath>().path();
        // Only recorded: no active connection object is made for the path returned, and the device
        // keeps its state. A test that needs the change to show makes it with setProperty.
        activations.append(connection + QLatin1Char(' ') + device);
        return message.createReply(
            QVariant::fromValue(QDBusObjectPath(kRoot + QStringLiteral("/ActiveConnection/99"))));
    } else if (path == kRoot && member == QLatin1String("AddAndActivateConnection")) {
        // Argument 0 holds the settings and argument 1 the device, whose path is stored with them.
        added.append(sentSettings(message.arguments().value(1).value<QDBusObjectPath>().path(),
                                  message.arguments().value(0)));
        return message.createReply(
            {QVariant::fromValue(QDBusObjectPath(kRoot + QStringLiteral("/Settings/99"))),
             QVariant::fromValue(QDBusObjectPath(kRoot + QStringLiteral("/ActiveConnection/99")))});
    } else if (m_settings.contains(path) && member == QLatin1String("GetSettings")) {
        return message.createReply(QVariant::fromValue(m_settings.value(path)));
    } else if (m_settings.contains(path) && member == QLatin1String("GetSecrets")) {
        const QString group = message.arguments().value(0).toString();
        SettingsMap secrets;
        // Only the group asked for is returned. A connection without secrets in it gives an empty
        // map, not an error.
        if (m_secrets.value(path).contains(group))
            secrets.insert(group, m_secrets.value(path).value(group));
        return message.createReply(QVariant::fromValue(secrets));
    } else if (m_settings.contains(path) && member == QLatin1String("Update")) {
        // Kept for the test to look at; m_settings is left alone, so a later GetSettings still
        // gives the settings from addDevice.
        updates.append(sentSettings(path, message.arguments().value(0)));
        return message.createReply();
    }
    return message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("No such method"));
}
