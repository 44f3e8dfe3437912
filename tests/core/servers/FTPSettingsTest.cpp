/*
 * Pins down the settings model without a server or files: defaults, JSON in both directions,
 * equality, account lookup and stored password hashes. The decoding tests start from one complete
 * document, and the strict cases damage it in one place each. Password checks pass the hash around
 * as text with four pieces split by "$", first with fresh hashes, then with a published vector and
 * with malformed variants of it.
 */
#include "core/servers/FTPSettings.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Text that does not parse yields an empty object, which lacks the required keys. Replacements in
// DecodingIsStrict must therefore stay valid JSON, or they would be refused for the wrong reason.
QJsonObject parse(const QByteArray& text)
{
    return QJsonDocument::fromJson(text).object();
}

// DecodingIsStrict searches this text for exact fragments, so spelling and spacing matter. "extra"
// is an unknown key and must not prevent decoding.
const QByteArray fullSettings = R"({
  "listeners": [{"id": "0B5E7C52-8F3A-4B59-9D3B-1B2C3D4E5F60", "address": "127.0.0.1", "port": 2121,
                 "proto": "implicit"}],
  "passiveMin": 40000, "passiveMax": 40010,
  "users": [{"id": "1B5E7C52-8F3A-4B59-9D3B-1B2C3D4E5F60", "name": "backup", "enabled": true,
             "needsPassword": true, "passwordHash": "",
             "mounts": [{"id": "2B5E7C52-8F3A-4B59-9D3B-1B2C3D4E5F60", "virtual": "/configs",
                         "folder": "/srv/configs", "writable": true}]}],
  "extra": 1
})";

TEST(FTPSettingsTest, DefaultsAreOneExplicitListenerOnPort21AndNoUsers)
{
    const FTPSettings settings;
    ASSERT_EQ(settings.listeners.size(), 1);
    EXPECT_EQ(settings.listeners[0].address, "0.0.0.0");
    EXPECT_EQ(settings.listeners[0].port, 21);
    EXPECT_EQ(settings.listeners[0].proto, FTPSettings::Security::explicitOptional);
    EXPECT_EQ(settings.passiveMin, 50000);
    EXPECT_EQ(settings.passiveMax, 50100);
    EXPECT_TRUE(settings.users.isEmpty());
    const FTPSettings::User user;
    ASSERT_EQ(user.mounts.size(), 1);
    EXPECT_EQ(user.mounts[0].virtual_, "/");
    EXPECT_FALSE(user.mounts[0].writable);
    // The listener id is drawn for each object, so two default settings do not share it.
    EXPECT_NE(FTPSettings().listeners[0].id, settings.listeners[0].id);
}

TEST(FTPSettingsTest, DecodesEncodesAndComparesWhole)
{
    const auto settings = FTPSettings::fromJson(parse(fullSettings));
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->listeners[0].proto, FTPSettings::Security::implicit);
    // QUuid writes lower case, hence toUpper() here; toJson() must deliver upper case by itself,
    // as the check on the encoded id shows.
    EXPECT_EQ(settings->listeners[0].id.toString(QUuid::WithoutBraces).toUpper(),
              "0B5E7C52-8F3A-4B59-9D3B-1B2C3D4E5F60");
    EXPECT_EQ(settings->users[0].mounts[0].folder, "/srv/configs");
    const QJsonObject encoded = settings->toJson();
    EXPECT_EQ(encoded["listeners"].toArray()[0].toObject()["id"].toString(),
              "0B5E7C52-8F3A-4B59-9D3B-1B2C3D4E5F60");
    EXPECT_EQ(encoded["listeners"].toArray()[0].toObject()["proto"].toString(), "implicit");
    EXPECT_EQ(FTPSettings::fromJson(encoded), settings);

    FTPSettings other = *settings;
    other.users[0].mounts[0].writable = false;
    EXPECT_NE(other, *settings);
    // Canonically equivalent names are the same name.
    other = *settings;
    // An "e" followed by the combining accent U+0301, against the single character U+00E9 below.
    // As plain strings they differ, so equality has to normalize the names.
    other.users[0].name = QString::fromUtf8("cafe\xCC\x81");
    FTPSettings composed = *settings;
    composed.users[0].name = QString::fromUtf8("caf\xC3\xA9");
    EXPECT_EQ(other, composed);
}

TEST(FTPSettingsTest, DecodingIsStrict)
{
    // The misspelt "writeable" acts as a missing key: unknown keys are ignored, so it is the
    // absence of "writable" that must be refused.
    const struct
    {
        const char* what;
        QByteArray from;
        QByteArray to;
    } cases[] = {
        {"passiveMax missing", R"("passiveMax": 40010,)", ""},
        {"unknown proto", R"("proto": "implicit")", R"("proto": "tls")"},
        {"proto case", R"("proto": "implicit")", R"("proto": "Implicit")"},
        {"port as text", R"("port": 2121)", R"("port": "2121")"},
        {"id not a uuid", R"("id": "1B5E7C52-8F3A-4B59-9D3B-1B2C3D4E5F60")", R"("id": "user-1")"},
        {"mount key missing", R"("writable": true)", R"("writeable": true)"},
        {"boolean as number", R"("enabled": true)", R"("enabled": 1)"},
    };
    for (const auto& c : cases) {
        QByteArray text = fullSettings;
        // Without this check, a fragment that no longer occurs would leave the text intact, and
        // the failure would seem to come from the decoder.
        ASSERT_TRUE(text.contains(c.from)) << c.what;
        text.replace(c.from, c.to);
        EXPECT_FALSE(FTPSettings::fromJson(parse(text))) << c.what;
    }
}

TEST(FTPSettingsTest, AccountLookupTakesTheFirstEnabledExactName)
{
    FTPSettings settings;
    FTPSettings::User disabled;
    disabled.name = "admin";
    disabled.enabled = false;
    FTPSettings::User enabled;
    enabled.name = "admin";
    enabled.enabled = true;
    FTPSettings::User later = enabled;
    // The copy took over the id of `enabled`; a new one makes the two accounts distinguishable in
    // the check below.
    later.id = QUuid::createUuid();
    settings.users = {disabled, enabled, later};
    ASSERT_TRUE(settings.account("admin"));
    EXPECT_EQ(settings.account("admin")->id, enabled.id);
    EXPECT_FALSE(settings.account("Admin"));
    EXPECT_FALSE(settings.account("admin "));
    EXPECT_FALSE(settings.account(""));
}

TEST(FTPSettingsTest, HashesVerifyOnlyTheExactPassword)
{
    const auto first = FTPSettings::hashPassword("Sw1tch pass");
    const auto second = FTPSettings::hashPassword("Sw1tch pass");
    ASSERT_TRUE(first && second);
    // 14 characters for "pbkdf2$200000$", 32 hex digits of salt, one "$" and 64 hex digits of key
    // make 111.
    EXPECT_EQ(first->size(), 111);
    EXPECT_TRUE(first->startsWith("pbkdf2$200000$"));
    // The salt is drawn anew for each hash, so the same password never has to give the same text.
    EXPECT_NE(*first, *second);
    EXPECT_TRUE(FTPSettings::verifyPassword("Sw1tch pass", *first));
    EXPECT_TRUE(FTPSettings::verifyPassword("Sw1tch pass", *second));
    EXPECT_FALSE(FTPSettings::verifyPassword("Sw1tch pass ", *first));
    EXPECT_FALSE(FTPSettings::verifyPassword("sw1tch pass", *first));
    EXPECT_FALSE(FTPSettings::verifyPassword("", *first));
    // Extra "$" at either end make no piece; upper-case hex reads the same.
    EXPECT_TRUE(FTPSettings::verifyPassword("Sw1tch pass", "$" + *first + "$"));
    // Only salt and key are put in upper case, because the scheme name must stay in lower case.
    const QStringList pieces = first->split('$');
    EXPECT_TRUE(FTPSettings::verifyPassword(
        "Sw1tch pass",
        QStringList {pieces[0], pieces[1], pieces[2].toUpper(), pieces[3].toUpper()}.join('$')));
}

TEST(FTPSettingsTest, KnownVectorAndMalformedHashes)
{
    // RFC 7914's PBKDF2-HMAC-SHA256 vector (P="passwd", S="salt", c=1), first 32 bytes.
    const QString known
        = "pbkdf2$1$73616c74$55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc";
    EXPECT_TRUE(FTPSettings::verifyPassword("passwd", known));
    // Another iteration count gives another key, so the count in the text must really be used.
    EXPECT_FALSE(FTPSettings::verifyPassword("passwd", QString(known).replace("$1$", "$2$")));

    // The correct key for "passwd" with one iteration, so each entry below is refused for its own
    // defect and not for a wrong key. 4294967296 is 2^32, one more than 32 bits can hold, and 62
    // hex digits are 31 bytes instead of 32.
    const QString key = "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc";
    const QString malformed[] = {
        "",
        "pbkdf2$1$$" + key, // empty salt: three pieces
        "PBKDF2$1$73616c74$" + key, // scheme name is lower case only
        "pbkdf2$0$73616c74$" + key, // no iterations
        "pbkdf2$-1$73616c74$" + key, //
        "pbkdf2$4294967296$73616c74$" + key, // beyond 32 bits
        "pbkdf2$x$73616c74$" + key, //
        "pbkdf2$1$73616c7$" + key, // odd-length salt
        "pbkdf2$1$73616c74$" + key.left(62), // short key
        "pbkdf2$1$73616c74$" + key + "$x", // five pieces
    };
    for (const QString& hash : malformed)
        EXPECT_FALSE(FTPSettings::verifyPassword("passwd", hash)) << hash.toStdString();
}

TEST(FTPSettingsTest, HexConversions)
{
    // The length is given because the first byte is zero and would otherwise end the literal.
    EXPECT_EQ(hexString(QByteArray("\x00\xff\x10", 3)), "00ff10");
    EXPECT_EQ(bytesFromHex("00fF10"), QByteArray("\x00\xff\x10", 3));
    // Empty input is a valid, empty result, whereas an odd number of digits gives no result at
    // all.
    EXPECT_EQ(bytesFromHex(""), QByteArray());
    EXPECT_FALSE(bytesFromHex("abc"));
    EXPECT_EQ(bytesFromHex("zz41"), QByteArray("A")); // a pair that is not hex is skipped
}

} // namespace
