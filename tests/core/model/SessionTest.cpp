/*
 * Checks how a session is created from the settings, read from JSON and written back, along with
 * the tables for its option types. The fixture keeps the settings in a temporary file, and decode
 * turns JSON text into a session that takes missing values from them. Reading forgives a bad
 * session field but rejects some nested records as a whole, and the tests pin down where that
 * border runs. The round trip then joins toJson, the JSON text and fromJson in one comparison.
 */
#include "core/model/Session.h"
#include "core/platform/Defaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Text that is not a valid JSON object ends up as an empty object, without an error. A slip in a
// row's JSON would then decode like {}, so take care with rows that expect a default.
QJsonObject parse(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

class SessionTest : public ::testing::Test
{
protected:
    // Declared before defaults because its path is needed to build them. On destruction the
    // settings go first, while their directory still exists.
    QTemporaryDir dir;
    Defaults defaults {dir.filePath(QStringLiteral("settings.json"))};

    // The result is dereferenced unchecked. This relies on parse handing over an object and on
    // fromJson accepting one even when it is empty or holds bad fields.
    Session decode(const char* text) { return *Session::fromJson(parse(text), defaults); }
};

TEST_F(SessionTest, EmptyObjectGivesAFreshSessionWithANewId)
{
    Session fresh(defaults);
    Session a = decode("{}");
    Session b = decode("{}");
    EXPECT_NE(a.id, b.id);
    // Each session gets an id of its own, so a borrows the one from fresh; everything else that is
    // compared must already match.
    a.id = fresh.id;
    EXPECT_EQ(a, fresh);
    EXPECT_EQ(fresh.name, "New Session");
    EXPECT_EQ(fresh.folder, "Sessions");
    EXPECT_EQ(fresh.themeName, "Vornhelm OLED");
    EXPECT_EQ(fresh.fontSize, 14.0);
    EXPECT_EQ(fresh.scrollback, 10000);
    EXPECT_TRUE(fresh.rdp.redirectClipboard);
}

TEST_F(SessionTest, NotAnObjectFails)
{
    // An empty object still gives a session, but another kind of JSON value gives none, so a
    // caller can tell a broken entry from a sparse one.
    EXPECT_FALSE(Session::fromJson(QJsonValue(QJsonArray()), defaults).has_value());
    EXPECT_FALSE(Session::fromJson(QJsonValue(QStringLiteral("x")), defaults).has_value());
}

TEST_F(SessionTest, DefaultsComeFromTheSettingsInForce)
{
    // A font size setting below 8 is not raised to 8 but replaced by 14, as is a missing one,
    // while a huge one is cut to 48. So 7.5 gives 14, and 8 stays 8.
    struct Case
    {
        QVariant fontSize;
        double expected;
    } cases[] = {{7.5, 14}, {8, 8}, {QVariant(), 14}, {20.5, 20.5}, {1e308, 48}};
    for (const Case& c : cases) {
        // Each pass overwrites the setting of the pass before, and the session must be built
        // afterwards to see it.
        defaults.set("defaultFontSize", c.fontSize);
        EXPECT_EQ(Session(defaults).fontSize, c.expected) << c.fontSize.toString().toStdString();
    }
    // An empty theme name is a valid setting and is kept, not replaced by the built-in theme.
    defaults.set("defaultTheme", QString());
    defaults.set("defaultFontName", QStringLiteral("Menlo"));
    EXPECT_EQ(Session(defaults).themeName, QString());
    EXPECT_EQ(Session(defaults).fontName, "Menlo");
    // A stored session lacking the key takes the setting at the time of reading.
    EXPECT_EQ(decode(R"({"name": "r1"})").fontName, "Menlo");
}

TEST_F(SessionTest, TolerantFieldDecoding)
{
    // A session field of the wrong type or with an unknown value falls back to its default without
    // spoiling the others. The value is not always checked further: port 70000 is kept. The font
    // size is limited, though: -3 becomes 8 here, whereas a setting that is too small becomes 14.
    // The old single webAddress is used only when the webAddresses list is missing or empty, and
    // its trailing blank is kept.
    struct Case
    {
        const char* json;
        // A predicate instead of an expected session, so that a row can look at one field and
        // ignore the new id.
        std::function<bool(const Session&)> check;
        const char* what;
    } cases[] = {
        {R"({"port": "2222"})", [](const Session& s) { return s.port == 22; }, "port as text"},
        {R"({"port": 2222})", [](const Session& s) { return s.port == 2222; }, "port as number"},
        {R"({"port": 0})", [](const Session& s) { return s.port == 0; }, "port zero kept"},
        {R"({"port": 70000})", [](const Session& s) { return s.port == 70000; }, "no range check"},
        {R"({"port": 22.5})", [](const Session& s) { return s.port == 22; }, "fractional port"},
        {R"({"proto": "gopher"})", [](const Session& s) { return s.proto == ConnProtocol::ssh; },
         "unknown proto"},
        {R"({"proto": "telnet"})", [](const Session& s) { return s.proto == ConnProtocol::telnet; },
         "telnet"},
        {R"({"hostKeyPolicy": "maybe"})",
         [](const Session& s) { return s.hostKeyPolicy == HostKeyPolicy::ask; }, "unknown policy"},
        {R"({"auth": "auto"})", [](const Session& s) { return s.auth == SSHAuthMethod::auto_; }, "auth auto"},
        {R"({"savePassword": 1})", [](const Session& s) { return !s.savePassword; }, "number as Boolean"},
        {R"({"name": null})", [](const Session& s) { return s.name == "New Session"; }, "null name"},
        {R"({"id": "not-a-uuid", "name": "x"})", [](const Session& s) { return !s.id.isNull(); }, "bad id"},
        {R"({"forwards": [{"id": "6F9619FF-8B86-D011-B42D-00C04FC964FF", "type": "L", "bindPort": 1,
                           "destHost": "h", "destPort": 2},
                          {"id": "7F9619FF-8B86-D011-B42D-00C04FC964FF", "type": "R", "bindPort": 3,
                           "destHost": "h"}]})",
         [](const Session& s) { return s.forwards.isEmpty(); }, "one incomplete forward empties the list"},
        {R"({"forwards": [{"id": "6F9619FF-8B86-D011-B42D-00C04FC964FF", "type": "local", "bindPort": 1,
                           "destHost": "h", "destPort": 2}]})",
         [](const Session& s) { return s.forwards.isEmpty(); }, "forward type must be a letter"},
        {R"({"forwards": [{"id": "6F9619FF-8B86-D011-B42D-00C04FC964FF", "type": "D", "bindPort": 1080,
                           "destHost": "h", "destPort": 2}]})",
         [](const Session& s) {
             // The size is tested first, so an empty list fails the row instead of being indexed
             // out of range.
             return s.forwards.size() == 1 && s.forwards[0].type == ForwardType::dynamic;
         },
         "dynamic forward"},
        {R"({"serial": {"device": "/dev/ttyUSB0", "baud": 115200, "dataBits": 8, "parity": "none",
                        "stopBits": 1}})",
         [](const Session& s) { return s.serial == SerialSettings {}; }, "serial without flow fails whole"},
        {R"({"ftp": {"encryption": "implicit"}})",
         [](const Session& s) {
             // Starts from the defaults and changes one field, so the comparison also shows that
             // the absent ftp fields took their defaults. The serial record above behaves
             // differently: with flow missing, even its valid device is thrown away.
             FTPClientSettings expected;
             expected.encryption = FTPClientSettings::Encryption::implicit;
             return s.ftp == expected;
         },
         "ftp is tolerant"},
        {R"({"ftp": {"maxConnections": "3", "encryption": "explicit"}})",
         [](const Session& s) {
             // The count given as text falls back to 2, while the valid encryption beside it is
             // still taken.
             return s.ftp.maxConnections == 2 && s.ftp.encryption == FTPClientSettings::Encryption::explicit_;
         },
         "ftp text count"},
        {R"({"algorithms": {"mode": "custom"}})",
         [](const Session& s) { return s.algorithms.mode == AlgorithmMode::openSSHDefault; },
         "algorithms without enabled fails"},
        {R"({"algorithms": {"mode": "custom", "enabled": {"cipher": ["aes128-ctr"]}}})",
         [](const Session& s) {
             // The mode is taken only together with enabled; the row before lacks it and drops
             // back to the OpenSSH default.
             return s.algorithms.mode == AlgorithmMode::custom
                 && s.algorithms.enabled.value("cipher") == QStringList {"aes128-ctr"};
         },
         "custom algorithms"},
        {R"({"webAddress": "https://10.0.0.1 "})",
         [](const Session& s) { return s.webAddresses == QStringList {"https://10.0.0.1 "}; },
         "legacy address"},
        {R"({"webAddresses": ["a"], "webAddress": "b"})",
         [](const Session& s) { return s.webAddresses == QStringList {"a"}; }, "list wins over legacy"},
        {R"({"webAddresses": [], "webAddress": "b"})",
         [](const Session& s) { return s.webAddresses == QStringList {"b"}; }, "empty list takes legacy"},
        {R"({"webAddress": ""})", [](const Session& s) { return s.webAddresses.isEmpty(); }, "empty legacy"},
        {R"({"fontSize": 1e308})", [](const Session& s) { return s.fontSize == 48; }, "huge font size"},
        {R"({"fontSize": -3})", [](const Session& s) { return s.fontSize == 8; }, "negative font size"},
        {R"({"fontSize": 12.5})", [](const Session& s) { return s.fontSize == 12.5; }, "font size in range"},
        {R"({"networkProfile": null})", [](const Session& s) { return !s.networkProfile; }, "null profile"},
        {R"({"networkProfile": "zzz"})", [](const Session& s) { return !s.networkProfile; }, "bad profile"},
        {R"({"networkProfile": "6f9619ff-8b86-d011-b42d-00c04fc964ff"})",
         [](const Session& s) { return s.networkProfile == QUuid("6F9619FF-8B86-D011-B42D-00C04FC964FF"); },
         "lower-case profile id"},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(c.check(decode(c.json))) << c.what;
}

TEST_F(SessionTest, RoundTripKeepsEveryField)
{
    // A field lost in toJson or fromJson would come back at its default and break the last
    // comparison, provided its value here differs from that default. Give a new session field such
    // a value here as well.
    Session s(defaults);
    s.name = "core-sw1";
    s.folder = "Lab/Core";
    s.proto = ConnProtocol::telnet;
    s.host = "10.1.1.1";
    s.port = 2323;
    s.username = "admin";
    s.savePassword = true;
    // The line break has to be escaped in the JSON text and restored on reading.
    s.notes = "rack 4\nslot 2";
    s.auth = SSHAuthMethod::keyboardInteractive;
    s.identityFile = "~/.ssh/id_ed25519";
    s.algorithms.mode = AlgorithmMode::custom;
    s.algorithms.enabled["kex"] = QStringList {"curve25519-sha256"};
    s.hostKeyPolicy = HostKeyPolicy::acceptNew;
    // Negative numbers must pass through unchanged; the ftp time offset below adds a negative
    // fraction.
    s.keepAliveSeconds = -1;
    s.connectTimeout = 5;
    s.compression = s.agentForwarding = s.x11Forwarding = true;
    s.jumpHost = "jump@bastion:2200";
    // One forward with default values and one filled in. Forwards are read all or nothing, so the
    // default one must also be written completely or both would be lost.
    s.forwards = {PortForward {}, PortForward {QUuid::createUuid(), ForwardType::remote, 9, "db", 5432}};
    s.extraOptions = "ServerAliveCountMax 3";
    s.logonSteps = {ExpectSend {QUuid::createUuid(), "#", "enable", true}};
    s.serial = SerialSettings {"/dev/ttyUSB0", 115200, 7, Parity::even, 2, FlowControl::xonXoff};
    // Values are given by position, so reordering the members of the struct would change what
    // these stand for.
    s.rdp = RemoteDesktopSettings {"CORP", true, 800, 600, false, true, true};
    s.ftp.charset = FTPClientSettings::Charset::latin1;
    s.ftp.timeOffset = -1.5;
    s.networkProfile = QUuid::createUuid();
    s.sftpRemotePath = "/var/log";
    s.sftpLocalPath = "~/Downloads";
    s.themeName = "Solarized";
    s.fontName = "DejaVu Sans Mono";
    s.fontSize = 13.5;
    s.scrollback = 500;
    s.optionAsMeta = false;
    s.logToFile = s.logTimestamps = s.webInBrowser = true;
    s.webAddresses = {"https://a", "http://b:8080"};
    s.webSourceID = QUuid::createUuid();
    s.buttonBarID = QUuid::createUuid();
    s.fitColumns = 132;

    const QJsonObject json = s.toJson();
    // The 37 keys that are written in any case, plus the three optional ids set above. A new
    // stored field changes this count and the one in the next test.
    EXPECT_EQ(json.size(), 40);
    // Going through text instead of passing the object straight back also covers string escaping
    // and number formatting. The byte array must stay alive while decode reads from its pointer.
    const QByteArray text = QJsonDocument(json).toJson();
    EXPECT_EQ(decode(text.constData()), s);
}

TEST_F(SessionTest, AbsentOptionalIdsAreLeftOutAndEverythingElseWritten)
{
    const QJsonObject json = Session(defaults).toJson();
    // Without the three optional ids, 40 - 3 = 37 keys remain. Empty values are still written:
    // notes as a string and forwards as an array with no entries.
    EXPECT_EQ(json.size(), 37);
    EXPECT_FALSE(json.contains("networkProfile"));
    EXPECT_FALSE(json.contains("webSourceID"));
    EXPECT_FALSE(json.contains("buttonBarID"));
    EXPECT_TRUE(json.value("notes").isString());
    EXPECT_EQ(json.value("forwards").toArray().size(), 0);
    // Ids are written in upper case, though reading also accepts lower case, as the profile id row
    // shows.
    EXPECT_EQ(json.value("id").toString(), json.value("id").toString().toUpper());
    EXPECT_EQ(json.value("ftp").toObject().value("encryption").toString(), "explicitIfAvailable");
}

TEST(SessionOptions, ProtocolTable)
{
    // The three flags exclude one another in these rows, and web has none of them set. Raw TCP
    // shares port 23 with telnet, and serial has 0 because it uses no network port.
    struct Row
    {
        ConnProtocol p;
        const char* text;
        int port;
        bool terminal, fileTransfer, external;
    } rows[] = {
        {ConnProtocol::ssh, "ssh", 22, true, false, false},
        {ConnProtocol::sftp, "sftp", 22, false, true, false},
        {ConnProtocol::ftp, "ftp", 21, false, true, false},
        {ConnProtocol::raw, "raw", 23, true, false, false},
        {ConnProtocol::serial, "serial", 0, true, false, false},
        {ConnProtocol::rdp, "rdp", 3389, false, false, true},
        {ConnProtocol::vnc, "vnc", 5900, false, false, true},
        {ConnProtocol::web, "web", 443, false, false, false},
    };
    for (const Row& r : rows) {
        // The text is what gets stored, so it has to convert both ways without loss.
        EXPECT_EQ(toText(r.p), r.text);
        EXPECT_EQ(fromText<ConnProtocol>(QString::fromLatin1(r.text)), r.p);
        EXPECT_EQ(defaultPort(r.p), r.port) << r.text;
        EXPECT_EQ(isTerminal(r.p), r.terminal) << r.text;
        EXPECT_EQ(isFileTransfer(r.p), r.fileTransfer) << r.text;
        EXPECT_EQ(isExternalApp(r.p), r.external) << r.text;
    }
    EXPECT_EQ(displayName(ConnProtocol::ftp), "FTP / FTPS (File Transfer)");
    EXPECT_FALSE(needsHost(ConnProtocol::local));
    EXPECT_TRUE(usesSSH(ConnProtocol::sftp));
    // The stored text is matched with regard to case, so the capitals from a display name are not
    // accepted.
    EXPECT_FALSE(fromText<ConnProtocol>(u"SSH").has_value());
    // The eight rows above plus telnet and local. The unsigned suffix matches the type of size().
    EXPECT_EQ(allCases<ConnProtocol>().size(), 10u);
}

TEST(SessionOptions, ExpectSendHiddenIsStoredButStrict)
{
    ExpectSend step {QUuid::createUuid(), "Password:", "secret", true};
    const QJsonObject json = step.toJson();
    EXPECT_TRUE(json.value("hidden").toBool());
    EXPECT_EQ(ExpectSend::fromJson(json), step);
    // Works on a copy to take away just one key. A step without hidden is refused as a whole
    // instead of getting a default, unlike a missing field of the session itself.
    QJsonObject missing = json;
    missing.remove("hidden");
    EXPECT_FALSE(ExpectSend::fromJson(missing).has_value());
}

} // namespace
