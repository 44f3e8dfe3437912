#pragma once

#include "core/model/SessionOptions.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

class Defaults;

// A saved session: one connection with every setting that opening, showing, logging and editing it
// needs. A plain value; it carries no password (that lives in the keyring under `id`).
struct Session
{
    static constexpr double minFontSize = 8;
    static constexpr double maxFontSize = 48;

    // A new session with the built-in scheme, font and size.
    Session() = default;
    // A new session as the settings make one: themeName, fontName and fontSize come from them.
    explicit Session(const Defaults& defaults);

    QUuid id = QUuid::createUuid();
    QString name = QStringLiteral("New Session");
    QString folder = QStringLiteral("Sessions");
    ConnProtocol proto = ConnProtocol::ssh;
    QString host;
    int port = 22;
    QString username;
    bool savePassword = false;
    QString notes;
    SSHAuthMethod auth = SSHAuthMethod::auto_;
    QString identityFile;
    SSHAlgorithms algorithms;
    HostKeyPolicy hostKeyPolicy = HostKeyPolicy::ask;
    int keepAliveSeconds = 30;
    int connectTimeout = 15;
    bool compression = false;
    bool agentForwarding = false;
    bool x11Forwarding = false;
    QString jumpHost;
    QList<PortForward> forwards;
    QString extraOptions;
    QList<ExpectSend> logonSteps;
    SerialSettings serial;
    RemoteDesktopSettings rdp;
    FTPClientSettings ftp;
    std::optional<QUuid> networkProfile;
    QString sftpRemotePath;
    QString sftpLocalPath;
    QString themeName = QStringLiteral("Vornhelm OLED");
    QString fontName;
    double fontSize = 14; // points, minFontSize...maxFontSize
    int scrollback = 10000;
    bool optionAsMeta = true;
    bool logToFile = false;
    bool logTimestamps = false;
    QStringList webAddresses;
    bool webInBrowser = false;
    std::optional<QUuid> webSourceID;
    std::optional<QUuid> buttonBarID;
    int fitColumns = 0;

    bool operator==(const Session&) const = default;

    // Every field; the three absent optional ids leave their keys out.
    QJsonObject toJson() const;
    // Tolerant: a missing or unreadable field keeps its default, and the legacy `webAddress` key is
    // still read. nullopt only when the value is not a JSON object.
    static std::optional<Session> fromJson(const QJsonValue& value, const Defaults& defaults);
    // The same over a given new session (what the settings made of one), for threads that may not
    // read the settings.
    static std::optional<Session> fromJson(const QJsonValue& value, const Session& newSession);
};

size_t qHash(const Session& session, size_t seed = 0);
