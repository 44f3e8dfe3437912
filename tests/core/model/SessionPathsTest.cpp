/*
 * Checks the texts and paths derived from a session: its address line and suggested name, its web
 * addresses, folder paths, the log folder and the decision to log automatically. The fixture gives
 * each test its own settings file in a temporary directory, and make builds sessions on top of
 * those settings. Tests that change a setting do so step by step, so the order of their lines
 * matters, but nothing carries over to the next test.
 */
#include "core/model/SessionPaths.h"
#include "core/platform/Defaults.h"
#include "core/platform/Folders.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class SessionPathsTest : public ::testing::Test
{
protected:
    // Must stay above defaults: members are initialised in the order of declaration, and the
    // settings path is built from dir.
    QTemporaryDir dir;
    Defaults defaults {dir.filePath(QStringLiteral("settings.json"))};

    // Assigning proto does not touch the port, so the caller passes both. That lets a row pair a
    // protocol with a port other than its default, such as raw with 4001.
    Session make(ConnProtocol proto, const char* host, int port, const char* user = "")
    {
        Session s(defaults);
        s.proto = proto;
        s.host = QString::fromUtf8(host);
        s.port = port;
        s.username = QString::fromUtf8(user);
        return s;
    }
};

TEST_F(SessionPathsTest, AddressLineAndSuggestedName)
{
    Session serial = make(ConnProtocol::serial, "", 0);
    // These sessions are copies built on one another: trailing starts from usb and so keeps the
    // baud rate of 115200.
    Session usb = serial;
    usb.serial.device = "/dev/ttyUSB0";
    usb.serial.baud = 115200;
    Session trailing = usb;
    // The closing slash stays in the address line but must not lead to an empty name; the last
    // real part, adapter, is used.
    trailing.serial.device = "/dev/serial/by-id/adapter/";
    Session web = make(ConnProtocol::web, "", 443);
    // An address of blanks counts as none, so the web session falls back to its generic texts.
    web.webAddresses = {"  "};
    Session webWithPort = web;
    // The entry with a space cannot be parsed and is passed over for the next one. The port 8443
    // comes from that address, not from the session's own 443.
    webWithPort.webAddresses = {"bad address", "10.0.0.5:8443/login"};
    Session webWithoutPort = web;
    webWithoutPort.webAddresses = {"http://Switch.example"};

    // The port is shown only when it differs from the protocol's default: raw hides 23 and shows
    // 4001. An empty user name leaves out the @ as well, and neither user nor host is trimmed.
    const struct
    {
        Session session;
        const char* address;
        const char* name;
    } cases[] = {
        {make(ConnProtocol::ssh, "core1", 22, "admin"), "admin@core1", "core1"},
        {make(ConnProtocol::ssh, "core1", 2222, "admin"), "admin@core1:2222", "core1"},
        {make(ConnProtocol::ssh, "core1", 22), "core1", "core1"},
        {make(ConnProtocol::sftp, "", 22), "", "New Session"},
        {make(ConnProtocol::telnet, "sw", 23), "sw", "sw"},
        {make(ConnProtocol::raw, "sw", 23), "sw", "sw"},
        {make(ConnProtocol::raw, "sw", 4001), "sw:4001", "sw"},
        {make(ConnProtocol::ftp, " ftp ", 21, " u "), " u @ ftp ", " ftp "},
        {make(ConnProtocol::rdp, "win", 3389), "win", "win"},
        {make(ConnProtocol::rdp, "win", 3390), "win:3390", "win"},
        {make(ConnProtocol::vnc, "mac", 5900), "mac", "mac"},
        {make(ConnProtocol::local, "ignored", 0), "Local shell", "Local Shell"},
        {serial, "Serial", "Serial"},
        {usb, "/dev/ttyUSB0 @ 115200", "ttyUSB0"},
        {trailing, "/dev/serial/by-id/adapter/ @ 115200", "adapter"},
        {web, "Web page", "Web Page"},
        {webWithPort, "https://10.0.0.5:8443/login", "10.0.0.5:8443"},
        {webWithoutPort, "http://switch.example", "switch.example"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(addressLine(c.session), QString::fromUtf8(c.address)) << c.address;
        EXPECT_EQ(suggestedName(c.session), QString::fromUtf8(c.name)) << c.name;
    }
}

TEST_F(SessionPathsTest, ParseWebAddress)
{
    const struct
    {
        const char* typed;
        const char* url; // nullptr: nothing
    } cases[] = {
        {"  https://sw1.example/admin \t", "https://sw1.example/admin"},
        {"https://", nullptr},
        {"http://", nullptr},
        {"  ", nullptr},
        {"", nullptr},
        {"192.168.1.1", "https://192.168.1.1"},
        {"10.0.0.1:8080", "https://10.0.0.1:8080"},
        {"http://10.0.0.1", "http://10.0.0.1"},
        {"ftp://files.example", "ftp://files.example"},
        {"a b", nullptr},
        {"https:///path", nullptr},
        {"mailto:x@example", "https://mailto:x@example"},
        {"[fe80::1]", "https://[fe80::1]"},
    };
    for (const auto& c : cases) {
        const auto url = parseWebAddress(QString::fromUtf8(c.typed));
        if (!c.url) {
            EXPECT_FALSE(url) << c.typed;
            continue;
        }
        ASSERT_TRUE(url) << c.typed;
        EXPECT_EQ(url->toString(), QString::fromUtf8(c.url)) << c.typed;
    }
}

TEST_F(SessionPathsTest, WebURLsFallBackToTheHostForOtherProtocols)
{
    Session ssh = make(ConnProtocol::ssh, "sw1", 2222);
    ASSERT_EQ(webURLs(ssh).size(), 1);
    // The session's port belongs to SSH, so 2222 must not appear in the web address.
    EXPECT_EQ(webURLs(ssh).first().toString(), "https://sw1");
    ssh.host.clear();
    EXPECT_TRUE(webURLs(ssh).isEmpty());
    // The host is empty by now, so both results come from the list; the blank entry is dropped.
    ssh.webAddresses = {"", "http://a", "b"};
    EXPECT_EQ(webURLs(ssh).size(), 2);

    // A web session lives by its address list alone and does not fall back to its host.
    Session web = make(ConnProtocol::web, "sw1", 443);
    EXPECT_TRUE(webURLs(web).isEmpty());
}

TEST_F(SessionPathsTest, FolderPaths)
{
    // Parts are trimmed, including the no-break space, and empty ones are dropped. When no part is
    // left, the leaf is the input unchanged, so a path of "/" still has something to display.
    const struct
    {
        const char* path;
        QStringList parts;
        const char* leaf;
    } cases[] = {
        {" Lab / Core//Rack 1/ ", {"Lab", "Core", "Rack 1"}, "Rack 1"},
        {"Sessions", {"Sessions"}, "Sessions"},
        {"/", {}, "/"},
        {"  ", {}, "  "},
        {"", {}, ""},
        {"\t/a\xc2\xa0", {"a"}, "a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(folderPathComponents(QString::fromUtf8(c.path)), c.parts) << c.path;
        EXPECT_EQ(folderLeafName(QString::fromUtf8(c.path)), QString::fromUtf8(c.leaf)) << c.path;
    }
    EXPECT_EQ(normalizedFolderPath(u" Cisco / IOS "), "Cisco/IOS");
}

TEST_F(SessionPathsTest, LogFolder)
{
    const QString fallback = Folders::documentsFolder() + "/Vornhelm Logs";
    EXPECT_EQ(logFolderURL(defaults), fallback);
    // A null string stored as the setting counts as no setting at all.
    defaults.set("logFolderPath", QString());
    EXPECT_EQ(logFolderURL(defaults), fallback);
    defaults.set("logFolderPath", QStringLiteral("~/logs"));
    // The tilde is handed back as stored, not expanded to the home directory.
    EXPECT_EQ(logFolderURL(defaults), "~/logs");
    // Asking for the folder must not create it. A folder already present at that path would fail
    // this check too.
    EXPECT_FALSE(QFileInfo::exists(fallback));
}

TEST_F(SessionPathsTest, ShouldAutoLog)
{
    Session ssh = make(ConnProtocol::ssh, "h", 22);
    Session local = make(ConnProtocol::local, "", 0);
    // Copied before the flag is set, so local stays without logging of its own.
    Session loggedLocal = local;
    loggedLocal.logToFile = true;

    EXPECT_FALSE(shouldAutoLog(ssh, defaults));
    EXPECT_TRUE(shouldAutoLog(loggedLocal, defaults));
    // The settings add up from here. The general switch covers SSH but leaves the local shell out,
    // unless that session asks for logging itself.
    defaults.set("autoLogAll", true);
    EXPECT_TRUE(shouldAutoLog(ssh, defaults));
    EXPECT_FALSE(shouldAutoLog(local, defaults));
    EXPECT_TRUE(shouldAutoLog(loggedLocal, defaults));
    // The local shell needs this second switch on top of autoLogAll, which is still on.
    defaults.set("autoLogLocalShell", true);
    EXPECT_TRUE(shouldAutoLog(local, defaults));
}

} // namespace

TEST_F(SessionPathsTest, AddedWebAddressTakesTheOriginOfTheFirst)
{
    // Only the first address is considered. If it cannot be parsed, the fill text is used even
    // when a later one is good, whereas webURLs passes over bad entries. The zone's %25 must
    // survive as it is.
    const struct
    {
        QStringList addresses;
        const char* added;
    } cases[] = {
        {{}, "FILL"},
        {{"10.0.0.5"}, "https://10.0.0.5"},
        {{"http://10.0.0.5:8080/status"}, "http://10.0.0.5"},
        {{"https://10.0.0.5:8443/login", "http://other"}, "https://10.0.0.5"},
        {{"https://"}, "FILL"},
        {{"bad address", "10.0.0.5"}, "FILL"},
        {{"https://[2001:db8::1]:8443/ui"}, "https://[2001:db8::1]"},
        {{"[fe80::1%25eth0]"}, "https://[fe80::1%25eth0]"},
    };
    for (const auto& c : cases) {
        const QString added = newWebAddressEntry(c.addresses, QStringLiteral("FILL"));
        EXPECT_EQ(added, QString::fromUtf8(c.added)) << c.addresses.join(' ').toStdString();
        // An origin built from an address must itself be readable as one, since it becomes the
        // start of a new entry. The fill text is the caller's and is not held to that.
        if (added != QLatin1String("FILL"))
            EXPECT_TRUE(parseWebAddress(added)) << c.added;
    }
}
