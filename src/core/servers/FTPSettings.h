#pragma once

// The whole configuration of the built-in FTP server as value records, and the salted password
// hashes stored for its accounts. Plain data: no sockets, files or threads.

#include "core/model/TextEnum.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUuid>

#include <expected>
#include <optional>

struct FTPSettings
{
    // How TLS is used on one listener.
    enum class Security {
        explicitOptional,
        explicitRequired,
        implicit,
        plain
    };

    struct Listener
    {
        QUuid id = QUuid::createUuid();
        QString address = QStringLiteral("0.0.0.0");
        qint64 port = 21;
        Security proto = Security::explicitOptional;

        bool operator==(const Listener& other) const;
        QJsonObject toJson() const;
        // Strict: every key is required.
        static std::optional<Listener> fromJson(const QJsonValue& value);
    };

    // A shared folder as one account sees it.
    struct Mount
    {
        QUuid id = QUuid::createUuid();
        QString virtual_ = QStringLiteral("/");
        QString folder;
        bool writable = false;

        bool operator==(const Mount& other) const;
        QJsonObject toJson() const;
        static std::optional<Mount> fromJson(const QJsonValue& value);
    };

    struct User
    {
        QUuid id = QUuid::createUuid();
        QString name;
        bool enabled = false;
        bool needsPassword = false;
        QString passwordHash;
        QList<Mount> mounts = {Mount {}};

        bool operator==(const User& other) const;
        QJsonObject toJson() const;
        static std::optional<User> fromJson(const QJsonValue& value);
    };

    // The random generator failed: no password is set rather than one with a guessable salt.
    struct HashFailure
    {
        QString message;
    };

    QList<Listener> listeners = {Listener {}};
    qint64 passiveMin = 50000;
    qint64 passiveMax = 50100;
    QList<User> users;

    bool operator==(const FTPSettings& other) const;
    QJsonObject toJson() const;
    // Strict: a missing key or a value of the wrong type anywhere fails the whole value.
    static std::optional<FTPSettings> fromJson(const QJsonValue& value);

    // The account for a login name: the first enabled user whose name matches exactly.
    std::optional<User> account(const QString& name) const;

    static constexpr int hashIterations = 200000;
    // "pbkdf2$200000$<salt hex>$<key hex>" with a fresh 16-byte salt.
    static std::expected<QString, HashFailure> hashPassword(const QString& password);
    // Constant-time comparison of the derived key; false for any malformed hash text.
    static bool verifyPassword(const QString& password, const QString& hash);
    // A well-formed hash that no password is expected to match, with the iteration count of
    // hashPassword: checked against for login names without an account.
    static const QString& dummyHash();
    // PBKDF2-HMAC-SHA256 over the UTF-8 bytes of the password, 32 bytes.
    static QByteArray deriveKey(const QString& password, const QByteArray& salt, quint32 iterations);
};

template<>
struct EnumTexts<FTPSettings::Security>
{
    static constexpr std::array items {
        std::pair {FTPSettings::Security::explicitOptional, "explicit-optional"},
        std::pair {FTPSettings::Security::explicitRequired, "explicit-required"},
        std::pair {FTPSettings::Security::implicit, "implicit"},
        std::pair {FTPSettings::Security::plain, "plain"},
    };
};

// Every byte as two lower-case hex digits.
QString hexString(const QByteArray& bytes);
// The reverse; nothing for an odd length. Pairs that are not hex are skipped.
std::optional<QByteArray> bytesFromHex(const QString& text);
// Text equality as users see it: canonically equivalent texts are equal.
bool sameText(const QString& a, const QString& b);
