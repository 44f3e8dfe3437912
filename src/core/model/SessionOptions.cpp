/*
 * Answers fixed questions about the connection protocols and turns a session's option records into
 * JSON and back. The protocol questions are each a one-column read from a single constant table,
 * reached through info(), so a new protocol needs an enumerator, its stored text and a row here.
 * Each record pairs toJson() with a static fromJson() using the same key names, so a key renamed
 * on one side must be renamed on the other. Reading gives a complete record or nullopt, except
 * that FTPClientSettings fills unusable keys with its defaults. No state is kept between calls.
 */
#include "core/model/SessionOptions.h"

#include "core/model/JsonRead.h"

namespace {

// One row of kProtocols. Rows are filled by position and the last five fields are all bool, so a
// flag put in the wrong column still compiles.
struct ProtocolInfo
{
    ConnProtocol protocol;
    const char* label;
    const char* symbol;
    // 0 for serial and local, which have no network port.
    int port;
    bool needsHost;
    bool usesSSH;
    bool terminal;
    bool fileTransfer;
    // True for rdp and vnc. The web row sets none of the five flags, so code that must recognise a
    // web session has to compare the enumerator itself.
    bool externalApp;
};

// Rows must stand in the order of the ConnProtocol enumerators, because info() uses the
// enumerator's number as the index: ssh is 0 and reads the first row, rdp is 7 and reads the
// eighth. A row inserted here but not at the same place in the enum would shift the protocols
// behind it onto their neighbours' ports and flags.
constexpr ProtocolInfo kProtocols[] = {
    {ConnProtocol::ssh, "SSH2", "lock.shield", 22, true, true, true, false, false},
    {ConnProtocol::sftp, "SFTP (File Transfer)", "folder", 22, true, true, false, true, false},
    {ConnProtocol::ftp, "FTP / FTPS (File Transfer)", "folder.badge.gearshape", 21, true, false, false, true,
     false},
    {ConnProtocol::telnet, "Telnet", "network", 23, true, false, true, false, false},
    {ConnProtocol::raw, "Raw TCP", "point.3.connected.trianglepath.dotted", 23, true, false, true, false,
     false},
    {ConnProtocol::serial, "Serial", "cable.connector", 0, false, false, true, false, false},
    {ConnProtocol::local, "Local Shell", "terminal", 0, false, false, true, false, false},
    {ConnProtocol::rdp, "Remote Desktop (RDP)", "display", 3389, true, false, false, false, true},
    {ConnProtocol::vnc, "VNC", "rectangle.on.rectangle", 5900, true, false, false, false, true},
    {ConnProtocol::web, "Web", "globe", 443, false, false, false, false, false},
};

// Expects a declared enumerator, since the number goes straight into the array index. The returned
// reference stays valid for the whole run because the table has static storage.
const ProtocolInfo& info(ConnProtocol protocol)
{
    return kProtocols[static_cast<int>(protocol)];
}

} // namespace

QString displayName(ConnProtocol protocol)
{
    // Labels in the table must stay within Latin-1; the UTF-8 bytes of any other character would
    // each turn into a separate wrong character.
    return QString::fromLatin1(info(protocol).label);
}

QString symbolName(ConnProtocol protocol)
{
    return QString::fromLatin1(info(protocol).symbol);
}

// addressLine() compares a session's port with this value to decide whether to print it, so a
// changed table entry also changes the addresses shown.
int defaultPort(ConnProtocol protocol)
{
    return info(protocol).port;
}

bool needsHost(ConnProtocol protocol)
{
    return info(protocol).needsHost;
}

bool usesSSH(ConnProtocol protocol)
{
    return info(protocol).usesSSH;
}

bool isTerminal(ConnProtocol protocol)
{
    return info(protocol).terminal;
}

bool isFileTransfer(ConnProtocol protocol)
{
    return info(protocol).fileTransfer;
}

bool isExternalApp(ConnProtocol protocol)
{
    return info(protocol).externalApp;
}

// --- SSHAlgorithms

QJsonObject SSHAlgorithms::toJson() const
{
    // The lists are written whatever the mode is, so a custom choice held in the record survives a
    // save made under another mode.
    QJsonObject map;
    for (auto it = enabled.begin(); it != enabled.end(); ++it)
        map.insert(it.key(), QJsonArray::fromStringList(it.value()));
    return {{QStringLiteral("mode"), toText(mode)}, {QStringLiteral("enabled"), map}};
}

std::optional<SSHAlgorithms> SSHAlgorithms::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto mode = json::enumeration<AlgorithmMode>(o.value(QLatin1String("mode")));
    const QJsonValue enabledValue = o.value(QLatin1String("enabled"));
    // A missing key reads as an undefined value, which is not an object, so `enabled` must be
    // present even when it is empty.
    if (!mode || !enabledValue.isObject())
        return std::nullopt;
    SSHAlgorithms result;
    result.mode = *mode;
    const QJsonObject map = enabledValue.toObject();
    // Keys are kept as they come, including ones that match no AlgorithmKind text.
    for (auto it = map.begin(); it != map.end(); ++it) {
        auto names = json::textList(it.value());
        // One bad list rejects the whole record; skipping it would look the same as a kind that
        // was never chosen.
        if (!names)
            return std::nullopt;
        result.enabled.insert(it.key(), *names);
    }
    return result;
}

// --- PortForward

QJsonObject PortForward::toJson() const
{
    return {
        {QStringLiteral("id"), json::uuidText(id)}, {QStringLiteral("type"), toText(type)},
        {QStringLiteral("bindPort"), bindPort},     {QStringLiteral("destHost"), destHost},
        {QStringLiteral("destPort"), destPort},
    };
}

// The struct's defaults do not stand in for missing keys: an object with just a type and a
// bindPort gives nullopt, not a forward to localhost port 80.
std::optional<PortForward> PortForward::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto id = json::uuid(o.value(QLatin1String("id")));
    const auto type = json::enumeration<ForwardType>(o.value(QLatin1String("type")));
    const auto bindPort = json::integer(o.value(QLatin1String("bindPort")));
    const auto destHost = json::text(o.value(QLatin1String("destHost")));
    const auto destPort = json::integer(o.value(QLatin1String("destPort")));
    if (!id || !type || !bindPort || !destHost || !destPort)
        return std::nullopt;
    // The values follow the member order in the header. Both ports are int, so swapping those
    // members there would still compile and exchange them here.
    return PortForward {*id, *type, *bindPort, *destHost, *destPort};
}

// --- ExpectSend

QJsonObject ExpectSend::toJson() const
{
    // `send` is written as it stands, whatever `hidden` says, so a step whose text belongs in the
    // keyring must have it emptied before this call.
    return {
        {QStringLiteral("id"), json::uuidText(id)},
        {QStringLiteral("expect"), expect},
        {QStringLiteral("send"), send},
        {QStringLiteral("hidden"), hidden},
    };
}

std::optional<ExpectSend> ExpectSend::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto id = json::uuid(o.value(QLatin1String("id")));
    const auto expect = json::text(o.value(QLatin1String("expect")));
    const auto send = json::text(o.value(QLatin1String("send")));
    const auto hidden = json::boolean(o.value(QLatin1String("hidden")));
    if (!id || !expect || !send || !hidden)
        return std::nullopt;
    // `expect` and `send` are both QString, so only their position keeps the awaited text and the
    // typed text apart.
    return ExpectSend {*id, *expect, *send, *hidden};
}

// --- SerialSettings

QJsonObject SerialSettings::toJson() const
{
    return {
        {QStringLiteral("device"), device},     {QStringLiteral("baud"), baud},
        {QStringLiteral("dataBits"), dataBits}, {QStringLiteral("parity"), toText(parity)},
        {QStringLiteral("stopBits"), stopBits}, {QStringLiteral("flow"), toText(flow)},
    };
}

std::optional<SerialSettings> SerialSettings::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto device = json::text(o.value(QLatin1String("device")));
    const auto baud = json::integer(o.value(QLatin1String("baud")));
    const auto dataBits = json::integer(o.value(QLatin1String("dataBits")));
    const auto parity = json::enumeration<Parity>(o.value(QLatin1String("parity")));
    const auto stopBits = json::integer(o.value(QLatin1String("stopBits")));
    const auto flow = json::enumeration<FlowControl>(o.value(QLatin1String("flow")));
    if (!device || !baud || !dataBits || !parity || !stopBits || !flow)
        return std::nullopt;
    // baud, dataBits and stopBits are all int and are told apart by position alone.
    return SerialSettings {*device, *baud, *dataBits, *parity, *stopBits, *flow};
}

// --- RemoteDesktopSettings

QJsonObject RemoteDesktopSettings::toJson() const
{
    return {
        {QStringLiteral("domain"), domain},
        {QStringLiteral("fullScreen"), fullScreen},
        {QStringLiteral("width"), width},
        {QStringLiteral("height"), height},
        {QStringLiteral("redirectClipboard"), redirectClipboard},
        {QStringLiteral("redirectDrives"), redirectDrives},
        {QStringLiteral("multiMonitor"), multiMonitor},
    };
}

std::optional<RemoteDesktopSettings> RemoteDesktopSettings::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto domain = json::text(o.value(QLatin1String("domain")));
    const auto fullScreen = json::boolean(o.value(QLatin1String("fullScreen")));
    const auto width = json::integer(o.value(QLatin1String("width")));
    const auto height = json::integer(o.value(QLatin1String("height")));
    const auto clipboard = json::boolean(o.value(QLatin1String("redirectClipboard")));
    const auto drives = json::boolean(o.value(QLatin1String("redirectDrives")));
    const auto monitors = json::boolean(o.value(QLatin1String("multiMonitor")));
    if (!domain || !fullScreen || !width || !height || !clipboard || !drives || !monitors)
        return std::nullopt;
    // The three closing bools must stay in the order clipboard, drives, monitors to match the
    // struct.
    return RemoteDesktopSettings {*domain, *fullScreen, *width, *height, *clipboard, *drives, *monitors};
}

// --- FTPClientSettings

QJsonObject FTPClientSettings::toJson() const
{
    return {
        {QStringLiteral("encryption"), toText(encryption)},
        {QStringLiteral("logon"), toText(logon)},
        {QStringLiteral("limitConnections"), limitConnections},
        {QStringLiteral("maxConnections"), maxConnections},
        {QStringLiteral("charset"), toText(charset)},
        {QStringLiteral("timeOffset"), timeOffset},
    };
}

std::optional<FTPClientSettings> FTPClientSettings::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    // Starts from the member defaults, and each assign below touches one field only. An object
    // holding just maxConnections 5 therefore gives 5 connections with everything else at its
    // default, and an empty object gives a default record.
    FTPClientSettings s;
    json::assign(s.encryption, json::enumeration<Encryption>(o.value(QLatin1String("encryption"))));
    json::assign(s.logon, json::enumeration<Logon>(o.value(QLatin1String("logon"))));
    json::assign(s.limitConnections, json::boolean(o.value(QLatin1String("limitConnections"))));
    json::assign(s.maxConnections, json::integer(o.value(QLatin1String("maxConnections"))));
    json::assign(s.charset, json::enumeration<Charset>(o.value(QLatin1String("charset"))));
    // Read as a number rather than an integer because the field is a double, which leaves room for
    // offsets such as 5.5 hours.
    json::assign(s.timeOffset, json::number(o.value(QLatin1String("timeOffset"))));
    return s;
}
