#pragma once

// The protocol of a saved session and its protocol-specific option records.

#include "core/model/TextEnum.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

enum class ConnProtocol {
    ssh,
    sftp,
    ftp,
    telnet,
    raw,
    serial,
    local,
    rdp,
    vnc,
    web
};

template<>
struct EnumTexts<ConnProtocol>
{
    static constexpr std::array items {
        std::pair {ConnProtocol::ssh, "ssh"},     std::pair {ConnProtocol::sftp, "sftp"},
        std::pair {ConnProtocol::ftp, "ftp"},     std::pair {ConnProtocol::telnet, "telnet"},
        std::pair {ConnProtocol::raw, "raw"},     std::pair {ConnProtocol::serial, "serial"},
        std::pair {ConnProtocol::local, "local"}, std::pair {ConnProtocol::rdp, "rdp"},
        std::pair {ConnProtocol::vnc, "vnc"},     std::pair {ConnProtocol::web, "web"},
    };
};

// Per-protocol properties.
QString displayName(ConnProtocol protocol);
// Name of the symbol shown for the protocol (mapped to a themed icon by the views).
QString symbolName(ConnProtocol protocol);
// The port that the address line leaves out.
int defaultPort(ConnProtocol protocol);
bool needsHost(ConnProtocol protocol);
bool usesSSH(ConnProtocol protocol);
bool isTerminal(ConnProtocol protocol);
bool isFileTransfer(ConnProtocol protocol);
bool isExternalApp(ConnProtocol protocol);

// `auto` is a C++ keyword: the case is auto_, its stored text "auto".
enum class SSHAuthMethod {
    auto_,
    password,
    publicKey,
    keyboardInteractive
};

template<>
struct EnumTexts<SSHAuthMethod>
{
    static constexpr std::array items {
        std::pair {SSHAuthMethod::auto_, "auto"},
        std::pair {SSHAuthMethod::password, "password"},
        std::pair {SSHAuthMethod::publicKey, "publicKey"},
        std::pair {SSHAuthMethod::keyboardInteractive, "keyboardInteractive"},
    };
};

enum class HostKeyPolicy {
    ask,
    acceptNew,
    off
};

template<>
struct EnumTexts<HostKeyPolicy>
{
    static constexpr std::array items {
        std::pair {HostKeyPolicy::ask, "ask"},
        std::pair {HostKeyPolicy::acceptNew, "acceptNew"},
        std::pair {HostKeyPolicy::off, "off"},
    };
};

enum class AlgorithmMode {
    openSSHDefault,
    allSupported,
    custom
};

template<>
struct EnumTexts<AlgorithmMode>
{
    static constexpr std::array items {
        std::pair {AlgorithmMode::openSSHDefault, "openSSHDefault"},
        std::pair {AlgorithmMode::allSupported, "allSupported"},
        std::pair {AlgorithmMode::custom, "custom"},
    };
};

enum class AlgorithmKind {
    cipher,
    kex,
    mac,
    hostKey,
    pubkey
};

template<>
struct EnumTexts<AlgorithmKind>
{
    static constexpr std::array items {
        std::pair {AlgorithmKind::cipher, "cipher"}, std::pair {AlgorithmKind::kex, "kex"},
        std::pair {AlgorithmKind::mac, "mac"},       std::pair {AlgorithmKind::hostKey, "hostKey"},
        std::pair {AlgorithmKind::pubkey, "pubkey"},
    };
};

// Strict.
struct SSHAlgorithms
{
    AlgorithmMode mode = AlgorithmMode::openSSHDefault;
    // For mode custom: chosen names per kind, keyed by the AlgorithmKind text. A kind may be missing.
    QMap<QString, QStringList> enabled;

    bool operator==(const SSHAlgorithms&) const = default;
    QJsonObject toJson() const;
    static std::optional<SSHAlgorithms> fromJson(const QJsonValue& value);
};

enum class ForwardType {
    local,
    remote,
    dynamic
};

template<>
struct EnumTexts<ForwardType>
{
    static constexpr std::array items {
        std::pair {ForwardType::local, "L"},
        std::pair {ForwardType::remote, "R"},
        std::pair {ForwardType::dynamic, "D"},
    };
};

// One SSH port forward. Strict.
struct PortForward
{
    QUuid id = QUuid::createUuid();
    ForwardType type = ForwardType::local;
    int bindPort = 8080;
    QString destHost = QStringLiteral("localhost");
    int destPort = 80;

    bool operator==(const PortForward&) const = default;
    QJsonObject toJson() const;
    static std::optional<PortForward> fromJson(const QJsonValue& value);
};

// One logon step: wait for `expect`, then type `send`. Strict.
struct ExpectSend
{
    QUuid id = QUuid::createUuid();
    QString expect;
    QString send;
    // Shown masked in the editor; playing the step does not depend on it.
    bool hidden = false;

    bool operator==(const ExpectSend&) const = default;
    QJsonObject toJson() const;
    static std::optional<ExpectSend> fromJson(const QJsonValue& value);
};

enum class Parity {
    none,
    odd,
    even
};

template<>
struct EnumTexts<Parity>
{
    static constexpr std::array items {
        std::pair {Parity::none, "none"},
        std::pair {Parity::odd, "odd"},
        std::pair {Parity::even, "even"},
    };
};

enum class FlowControl {
    none,
    rtsCts,
    xonXoff
};

template<>
struct EnumTexts<FlowControl>
{
    static constexpr std::array items {
        std::pair {FlowControl::none, "none"},
        std::pair {FlowControl::rtsCts, "rtsCts"},
        std::pair {FlowControl::xonXoff, "xonXoff"},
    };
};

// Strict.
struct SerialSettings
{
    QString device;
    int baud = 9600;
    int dataBits = 8;
    Parity parity = Parity::none;
    int stopBits = 1;
    FlowControl flow = FlowControl::none;

    bool operator==(const SerialSettings&) const = default;
    QJsonObject toJson() const;
    static std::optional<SerialSettings> fromJson(const QJsonValue& value);
};

// Strict.
struct RemoteDesktopSettings
{
    QString domain;
    bool fullScreen = false;
    int width = 1920;
    int height = 1080;
    bool redirectClipboard = true;
    bool redirectDrives = false;
    bool multiMonitor = false;

    bool operator==(const RemoteDesktopSettings&) const = default;
    QJsonObject toJson() const;
    static std::optional<RemoteDesktopSettings> fromJson(const QJsonValue& value);
};

// Tolerant: each key falls back to its own default.
struct FTPClientSettings
{
    // `explicit` is a C++ keyword: the case is explicit_, its stored text "explicit".
    enum class Encryption {
        explicitIfAvailable,
        explicit_,
        implicit,
        plain
    };
    enum class Logon {
        normal,
        ask,
        anonymous
    };
    // `auto` is a C++ keyword: the case is auto_, its stored text "auto".
    enum class Charset {
        auto_,
        utf8,
        latin1
    };

    Encryption encryption = Encryption::explicitIfAvailable;
    Logon logon = Logon::normal;
    bool limitConnections = false;
    int maxConnections = 2;
    Charset charset = Charset::auto_;
    // Hours added to the server's file times.
    double timeOffset = 0;

    bool operator==(const FTPClientSettings&) const = default;
    QJsonObject toJson() const;
    // nullopt only when the value is not a JSON object.
    static std::optional<FTPClientSettings> fromJson(const QJsonValue& value);
};

template<>
struct EnumTexts<FTPClientSettings::Encryption>
{
    using E = FTPClientSettings::Encryption;
    static constexpr std::array items {
        std::pair {E::explicitIfAvailable, "explicitIfAvailable"},
        std::pair {E::explicit_, "explicit"},
        std::pair {E::implicit, "implicit"},
        std::pair {E::plain, "plain"},
    };
};

template<>
struct EnumTexts<FTPClientSettings::Logon>
{
    using E = FTPClientSettings::Logon;
    static constexpr std::array items {
        std::pair {E::normal, "normal"},
        std::pair {E::ask, "ask"},
        std::pair {E::anonymous, "anonymous"},
    };
};

template<>
struct EnumTexts<FTPClientSettings::Charset>
{
    using E = FTPClientSettings::Charset;
    static constexpr std::array items {
        std::pair {E::auto_, "auto"},
        std::pair {E::utf8, "utf8"},
        std::pair {E::latin1, "latin1"},
    };
};
