/*
 * Compares FTP settings, converts them to and from JSON, finds accounts by login name, and makes
 * and checks password hashes. Conversion runs from the settings down through listeners, users and
 * their mounts; on reading, a part that fails gives nothing for the whole. hashPassword draws a
 * salt, passes it through deriveKey and writes scheme, iteration count, salt and key into one
 * text. verifyPassword takes such a text apart and derives again with the count and salt found in
 * it.
 */
#include "core/servers/FTPSettings.h"

#include "core/model/JsonRead.h"

#include <QJsonArray>

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

// The size check has to come first: std::equal with three iterators reads as many elements from b
// as a has, and would run past the end of a shorter b. Order counts, so the same elements in
// another order make a different list.
template<typename T>
bool sameLists(const QList<T>& a, const QList<T>& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

} // namespace

// Identical texts are settled without normalizing. Otherwise both are brought to NFC, so "é" as
// U+00E9 equals "e" followed by U+0301. Upper and lower case still differ.
bool sameText(const QString& a, const QString& b)
{
    return a == b || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

// MARK: Listener

bool FTPSettings::Listener::operator==(const Listener& other) const
{
    return id == other.id && sameText(address, other.address) && port == other.port && proto == other.proto;
}

QJsonObject FTPSettings::Listener::toJson() const
{
    return {
        {"id", json::uuidText(id)}, {"address", address}, {"port", double(port)}, {"proto", toText(proto)}};
}

std::optional<FTPSettings::Listener> FTPSettings::Listener::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto id = json::uuid(o.value("id"));
    const auto address = json::text(o.value("address"));
    const auto port = json::integer<qint64>(o.value("port"));
    const auto proto = json::enumeration<Security>(o.value("proto"));
    if (!id || !address || !port || !proto)
        return std::nullopt;
    // The values fill the fields by position, so this order must stay that of the struct's
    // declaration.
    return Listener {*id, *address, *port, *proto};
}

// MARK: Mount

bool FTPSettings::Mount::operator==(const Mount& other) const
{
    return id == other.id && sameText(virtual_, other.virtual_) && sameText(folder, other.folder)
        && writable == other.writable;
}

QJsonObject FTPSettings::Mount::toJson() const
{
    return {{"id", json::uuidText(id)}, {"virtual", virtual_}, {"folder", folder}, {"writable", writable}};
}

std::optional<FTPSettings::Mount> FTPSettings::Mount::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto id = json::uuid(o.value("id"));
    const auto virtualPath = json::text(o.value("virtual"));
    const auto folder = json::text(o.value("folder"));
    const auto writable = json::boolean(o.value("writable"));
    if (!id || !virtualPath || !folder || !writable)
        return std::nullopt;
    // The virtual path and the folder are neighbours of the same type: exchanging them here or in
    // the struct would still compile and swap the two paths.
    return Mount {*id, *virtualPath, *folder, *writable};
}

// MARK: User

bool FTPSettings::User::operator==(const User& other) const
{
    return id == other.id && sameText(name, other.name) && enabled == other.enabled
        && needsPassword == other.needsPassword && sameText(passwordHash, other.passwordHash)
        && sameLists(mounts, other.mounts);
}

QJsonObject FTPSettings::User::toJson() const
{
    return {{"id", json::uuidText(id)},
            {"name", name},
            {"enabled", enabled},
            {"needsPassword", needsPassword},
            {"passwordHash", passwordHash},
            {"mounts", json::array(mounts, [](const Mount& m) { return m.toJson(); })}};
}

std::optional<FTPSettings::User> FTPSettings::User::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto id = json::uuid(o.value("id"));
    const auto name = json::text(o.value("name"));
    const auto enabled = json::boolean(o.value("enabled"));
    const auto needsPassword = json::boolean(o.value("needsPassword"));
    const auto passwordHash = json::text(o.value("passwordHash"));
    const auto mounts = json::list<Mount>(o.value("mounts"), &Mount::fromJson);
    if (!id || !name || !enabled || !needsPassword || !passwordHash || !mounts)
        return std::nullopt;
    // Filled by position too; enabled and needsPassword are both bool, so the compiler would not
    // notice them trading places.
    return User {*id, *name, *enabled, *needsPassword, *passwordHash, *mounts};
}

// MARK: FTPSettings

bool FTPSettings::operator==(const FTPSettings& other) const
{
    return sameLists(listeners, other.listeners) && passiveMin == other.passiveMin
        && passiveMax == other.passiveMax && sameLists(users, other.users);
}

QJsonObject FTPSettings::toJson() const
{
    return {{"listeners", json::array(listeners, [](const Listener& l) { return l.toJson(); })},
            {"passiveMin", double(passiveMin)},
            {"passiveMax", double(passiveMax)},
            {"users", json::array(users, [](const User& u) { return u.toJson(); })}};
}

std::optional<FTPSettings> FTPSettings::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto listeners = json::list<Listener>(o.value("listeners"), &Listener::fromJson);
    const auto passiveMin = json::integer<qint64>(o.value("passiveMin"));
    const auto passiveMax = json::integer<qint64>(o.value("passiveMax"));
    const auto users = json::list<User>(o.value("users"), &User::fromJson);
    if (!listeners || !passiveMin || !passiveMax || !users)
        return std::nullopt;
    // A fresh FTPSettings already holds one default listener. The assignments below replace the
    // lists rather than add to them, so that default does not mix with the listeners read.
    FTPSettings settings;
    settings.listeners = *listeners;
    settings.passiveMin = *passiveMin;
    settings.passiveMax = *passiveMax;
    settings.users = *users;
    return settings;
}

// Disabled accounts are passed over, not treated as a match: with a disabled "anna" before an
// enabled "anna", the second is returned. The result is a copy, so changing it leaves the settings
// as they are.
std::optional<FTPSettings::User> FTPSettings::account(const QString& name) const
{
    for (const User& user : users) {
        if (user.enabled && sameText(user.name, name))
            return user;
    }
    return std::nullopt;
}

// MARK: Passwords

QByteArray FTPSettings::deriveKey(const QString& password, const QByteArray& salt, quint32 iterations)
{
    // Failure is reported as an empty array, so callers check for 32 bytes before they use the
    // key.
    const QByteArray utf8 = password.toUtf8();
    QByteArray key(32, '\0');
    // OpenSSL takes the count as int: counts above INT_MAX cannot be derived and never match.
    if (iterations == 0 || iterations > quint32(std::numeric_limits<int>::max())
        || PKCS5_PBKDF2_HMAC(utf8.constData(), int(utf8.size()),
                             reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()),
                             int(iterations), EVP_sha256(), int(key.size()),
                             reinterpret_cast<unsigned char*>(key.data()))
            != 1)
        return {};
    return key;
}

// Gives a text of 111 characters: "pbkdf2$200000$" is 14, the 16-byte salt 32 hex digits, the
// separator 1 and the 32-byte key 64.
std::expected<QString, FTPSettings::HashFailure> FTPSettings::hashPassword(const QString& password)
{
    QByteArray salt(16, '\0');
    // The buffer holds zeros until this call succeeds, so the salt must not be used on any result
    // other than 1.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), int(salt.size())) != 1)
        return std::unexpected(HashFailure {QStringLiteral(
            "The password wasn’t set: the system’s random number generator is not available.")});
    const QByteArray key = deriveKey(password, salt, hashIterations);
    if (key.size() != 32)
        return std::unexpected(
            HashFailure {QStringLiteral("The password wasn’t set: it couldn’t be hashed.")});
    // The count goes into the text because verifyPassword reads it from there: changing
    // hashIterations later leaves hashes already stored verifiable.
    return QStringLiteral("pbkdf2$%1$%2$%3").arg(hashIterations).arg(hexString(salt), hexString(key));
}

// Built on the first call and kept for the life of the program, so the reference stays valid. With
// the same count as a new hash, checking against it costs the same key derivation.
const QString& FTPSettings::dummyHash()
{
    static const QString hash
        = QStringLiteral("pbkdf2$%1$%2$%3")
              .arg(hashIterations)
              .arg(QString(16 * 2, QLatin1Char('0')), QString(32 * 2, QLatin1Char('0')));
    return hash;
}

bool FTPSettings::verifyPassword(const QString& password, const QString& hash)
{
    // Empty pieces are dropped, so a text whose salt or key is empty, such as "pbkdf2$200000$$ab",
    // yields three pieces and is refused.
    const QStringList pieces = hash.split(QLatin1Char('$'), Qt::SkipEmptyParts);
    if (pieces.size() != 4 || pieces[0] != QLatin1String("pbkdf2"))
        return false;
    bool ok = false;
    const qint64 iterations = pieces[1].toLongLong(&ok);
    // The upper bound is the largest quint32, so the cast further down loses nothing. A count of
    // 3000000000 passes here, but is above the 2147483647 that deriveKey accepts and ends in an
    // empty key.
    if (!ok || iterations < 1 || iterations > 4294967295LL)
        return false;
    const auto salt = bytesFromHex(pieces[2]);
    const auto expected = bytesFromHex(pieces[3]);
    if (!salt || !expected)
        return false;
    const QByteArray derived = deriveKey(password, *salt, quint32(iterations));
    // Needed before the loop, which indexes the expected bytes by the derived length. It also
    // turns a failed derivation into a refusal: two empty arrays would otherwise leave the
    // difference at 0 and count as a match.
    if (derived.size() != 32 || derived.size() != expected->size())
        return false;
    // Differing bits are gathered over the full length instead of stopping at the first mismatch,
    // so the time taken does not tell how many leading bytes agree.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < derived.size(); ++i)
        difference |= static_cast<unsigned char>(derived[i] ^ (*expected)[i]);
    return difference == 0;
}

QString hexString(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

// Accepts both letter cases, although hexString writes lower case. An empty text has an even
// length and gives an empty array, not nothing.
std::optional<QByteArray> bytesFromHex(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    if (utf8.size() % 2 != 0)
        return std::nullopt;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    QByteArray bytes;
    bytes.reserve(utf8.size() / 2);
    for (qsizetype i = 0; i < utf8.size(); i += 2) {
        const int high = digit(utf8[i]);
        const int low = digit(utf8[i + 1]);
        if (high < 0 || low < 0)
            continue;
        // The first digit of a pair is the high half: "7f" becomes 7 * 16 + 15 = 127.
        bytes.append(char(high * 16 + low));
    }
    return bytes;
}
