/*
 * Builds sessions from the settings and converts them to and from JSON. Reading starts with a
 * complete new session and lays the stored fields over it one by one, so a sparse or partly
 * damaged record still gives a usable session. Writing uses the same key names, and the two lists
 * have to be changed together: a key known to only one side is lost on the next round trip. The
 * hash at the end lets sessions serve as keys in Qt's hashed containers.
 */
#include "core/model/Session.h"

#include "core/model/JsonRead.h"
#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"

#include <QHash>

#include <algorithm>

namespace {

std::optional<QUuid> optionalUuid(const QJsonObject& o, QLatin1StringView key)
{
    return json::uuid(o.value(key));
}

} // namespace

Session::Session(const Defaults& defaults)
{
    // Only these three fields come from the settings; the rest keep their initializers from the
    // class, including a newly created id.
    themeName = setting(defaults, settingKeys::defaultTheme);
    fontName = setting(defaults, settingKeys::defaultFontName);
    // A stored default above the maximum is cut to it, so 60 becomes 48.
    fontSize = std::min(storedDefaultFontSize(defaults), maxFontSize);
}

QJsonObject Session::toJson() const
{
    // Enumerations are written as their texts, not their numbers, so reordering the enumerators
    // does not change the meaning of saved files.
    QJsonObject o {
        {QStringLiteral("id"), json::uuidText(id)},
        {QStringLiteral("name"), name},
        {QStringLiteral("folder"), folder},
        {QStringLiteral("proto"), toText(proto)},
        {QStringLiteral("host"), host},
        {QStringLiteral("port"), port},
        {QStringLiteral("username"), username},
        {QStringLiteral("savePassword"), savePassword},
        {QStringLiteral("notes"), notes},
        {QStringLiteral("auth"), toText(auth)},
        {QStringLiteral("identityFile"), identityFile},
        {QStringLiteral("algorithms"), algorithms.toJson()},
        {QStringLiteral("hostKeyPolicy"), toText(hostKeyPolicy)},
        {QStringLiteral("keepAliveSeconds"), keepAliveSeconds},
        {QStringLiteral("connectTimeout"), connectTimeout},
        {QStringLiteral("compression"), compression},
        {QStringLiteral("agentForwarding"), agentForwarding},
        {QStringLiteral("x11Forwarding"), x11Forwarding},
        {QStringLiteral("jumpHost"), jumpHost},
        {QStringLiteral("forwards"), json::array(forwards, [](const PortForward& f) { return f.toJson(); })},
        {QStringLiteral("extraOptions"), extraOptions},
        {QStringLiteral("logonSteps"),
         json::array(logonSteps, [](const ExpectSend& s) { return s.toJson(); })},
        {QStringLiteral("serial"), serial.toJson()},
        {QStringLiteral("rdp"), rdp.toJson()},
        {QStringLiteral("ftp"), ftp.toJson()},
        {QStringLiteral("sftpRemotePath"), sftpRemotePath},
        {QStringLiteral("sftpLocalPath"), sftpLocalPath},
        {QStringLiteral("themeName"), themeName},
        {QStringLiteral("fontName"), fontName},
        {QStringLiteral("fontSize"), fontSize},
        {QStringLiteral("scrollback"), scrollback},
        {QStringLiteral("optionAsMeta"), optionAsMeta},
        {QStringLiteral("logToFile"), logToFile},
        {QStringLiteral("logTimestamps"), logTimestamps},
        {QStringLiteral("webAddresses"), QJsonArray::fromStringList(webAddresses)},
        {QStringLiteral("webInBrowser"), webInBrowser},
        {QStringLiteral("fitColumns"), fitColumns},
    };
    // Leaving the key out is how "none" is stored. The reader sets these fields only when an id
    // can be read, so none comes back as none when the new session has none either.
    if (networkProfile)
        o.insert(QStringLiteral("networkProfile"), json::uuidText(*networkProfile));
    if (webSourceID)
        o.insert(QStringLiteral("webSourceID"), json::uuidText(*webSourceID));
    if (buttonBarID)
        o.insert(QStringLiteral("buttonBarID"), json::uuidText(*buttonBarID));
    return o;
}

std::optional<Session> Session::fromJson(const QJsonValue& value, const Defaults& defaults)
{
    // Checked here as well, so that the settings are not read for a value that is rejected anyway.
    if (!value.isObject())
        return std::nullopt;
    return fromJson(value, Session(defaults));
}

std::optional<Session> Session::fromJson(const QJsonValue& value, const Session& newSession)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    // A missing key gives an undefined value, so absent fields and fields of the wrong type take
    // the same path through the readers.
    auto at = [&o](const char* key) { return o.value(QLatin1StringView(key)); };

    // Everything not found in the record keeps the value given here. Fields are read
    // independently: a record with a proto but no port gets the port of newSession, not one
    // derived from the protocol.
    Session s = newSession;
    // The copy also carries the id of newSession. Without a fresh one, all records lacking an id
    // would share it, and with it the keyring entry that is looked up by id. Such a record gets a
    // different id at each reading until it is saved.
    s.id = QUuid::createUuid();
    json::assign(s.id, json::uuid(at("id")));
    json::assign(s.name, json::text(at("name")));
    json::assign(s.folder, json::text(at("folder")));
    json::assign(s.proto, json::enumeration<ConnProtocol>(at("proto")));
    json::assign(s.host, json::text(at("host")));
    json::assign(s.port, json::integer(at("port")));
    json::assign(s.username, json::text(at("username")));
    json::assign(s.savePassword, json::boolean(at("savePassword")));
    json::assign(s.notes, json::text(at("notes")));
    json::assign(s.auth, json::enumeration<SSHAuthMethod>(at("auth")));
    json::assign(s.identityFile, json::text(at("identityFile")));
    // Nested settings have readers of their own; when one yields nothing, the whole group stays as
    // newSession has it.
    json::assign(s.algorithms, SSHAlgorithms::fromJson(at("algorithms")));
    json::assign(s.hostKeyPolicy, json::enumeration<HostKeyPolicy>(at("hostKeyPolicy")));
    json::assign(s.keepAliveSeconds, json::integer(at("keepAliveSeconds")));
    json::assign(s.connectTimeout, json::integer(at("connectTimeout")));
    json::assign(s.compression, json::boolean(at("compression")));
    json::assign(s.agentForwarding, json::boolean(at("agentForwarding")));
    json::assign(s.x11Forwarding, json::boolean(at("x11Forwarding")));
    json::assign(s.jumpHost, json::text(at("jumpHost")));
    json::assign(s.forwards, json::list<PortForward>(at("forwards"), &PortForward::fromJson));
    json::assign(s.extraOptions, json::text(at("extraOptions")));
    json::assign(s.logonSteps, json::list<ExpectSend>(at("logonSteps"), &ExpectSend::fromJson));
    json::assign(s.serial, SerialSettings::fromJson(at("serial")));
    json::assign(s.rdp, RemoteDesktopSettings::fromJson(at("rdp")));
    json::assign(s.ftp, FTPClientSettings::fromJson(at("ftp")));
    // An absent or unreadable id leaves the field as newSession has it rather than clearing it.
    if (auto profile = optionalUuid(o, QLatin1StringView("networkProfile")))
        s.networkProfile = *profile;
    json::assign(s.sftpRemotePath, json::text(at("sftpRemotePath")));
    json::assign(s.sftpLocalPath, json::text(at("sftpLocalPath")));
    json::assign(s.themeName, json::text(at("themeName")));
    json::assign(s.fontName, json::text(at("fontName")));
    json::assign(s.fontSize, json::number(at("fontSize")));
    // Applied after the assignment, so it covers both a stored size and the one taken from
    // newSession: 4 becomes 8 and 72 becomes 48.
    s.fontSize = std::clamp(s.fontSize, minFontSize, maxFontSize);
    json::assign(s.scrollback, json::integer(at("scrollback")));
    json::assign(s.optionAsMeta, json::boolean(at("optionAsMeta")));
    json::assign(s.logToFile, json::boolean(at("logToFile")));
    json::assign(s.logTimestamps, json::boolean(at("logTimestamps")));
    json::assign(s.webAddresses, json::textList(at("webAddresses")));
    json::assign(s.webInBrowser, json::boolean(at("webInBrowser")));
    if (auto source = optionalUuid(o, QLatin1StringView("webSourceID")))
        s.webSourceID = *source;
    if (auto bar = optionalUuid(o, QLatin1StringView("buttonBarID")))
        s.buttonBarID = *bar;
    json::assign(s.fitColumns, json::integer(at("fitColumns")));

    // Older files kept one address under `webAddress`.
    if (s.webAddresses.isEmpty()) {
        // Looked at only when the list came out empty, so a filled `webAddresses` wins when both
        // keys are present. Saving writes just the list, which moves the address to the new key.
        const auto legacy = json::text(at("webAddress"));
        if (legacy && !legacy->isEmpty())
            s.webAddresses = QStringList {*legacy};
    }
    return s;
}

// Equality compares every field, so sessions that differ only in a field left out here, such as
// notes, collide and are then told apart by operator==. A field may be added to the hash only if
// equality compares it too. Changing a hashed field changes the hash, so a session already used as
// a key has to be taken out and inserted again.
size_t qHash(const Session& s, size_t seed)
{
    // Equal sessions hash alike; the id and the visible fields spread them well enough.
    return qHashMulti(seed, s.id, s.name, s.folder, static_cast<int>(s.proto), s.host, s.port, s.username,
                      s.fontSize);
}
