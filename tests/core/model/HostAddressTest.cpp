/*
 * Checks the functions that judge and rewrite a host as the user typed it: the warning text, the
 * typing filter, the forms used for connecting and for web addresses, and the origin taken from an
 * existing address. Each test walks a local table of inputs and expected results and streams the
 * input into the failure message, so that a failing row can be found. The tests share no changing
 * state and can run in any order.
 */
#include "core/model/HostAddress.h"
#include "core/model/SessionPaths.h"
#include "core/model/WebAddresses.h"

#include <gtest/gtest.h>

namespace {

// Warnings are compared as whole text, so rewording one in the model means changing it here too.
constexpr const char* ip = "Invalid IP address";
constexpr const char* name = "Invalid host name";

QString repeated(char c, int count)
{
    return QString(count, QLatin1Char(c));
}

TEST(HostAddressTest, Warnings)
{
    // 63 characters is the longest label that passes; the table refuses one of 64.
    const QString label63 = repeated('a', 63);
    // 4 labels of 63 and 3 dots: 255 characters; trimmed to exactly 253 and 254 below.
    const QString long253 = label63 + '.' + label63 + '.' + label63 + '.' + repeated('b', 61);
    // One more character in the last label, 3 * 63 + 3 + 62 = 254, puts the name over the limit. A
    // closing dot does not count towards it, so the 253 name with a dot added still passes.
    const QString long254 = label63 + '.' + label63 + '.' + label63 + '.' + repeated('b', 62);
    // Which warning is due depends on what the text resembles. Malformed digits and dots, or a
    // colon outside valid IPv6, give the address warning, as with router1:22. Four parts with a
    // word only at the end also count as an address, so 10.1.1.x is refused while 10.1.x passes as
    // a name. Leading zeros are fine up to three digits: 010 passes, 0192 does not.
    const struct
    {
        QString text;
        const char* warning; // nullptr: none
    } cases[] = {
        {"", nullptr},
        {" \t ", nullptr},
        {"192.168.1.10", nullptr},
        {"  192.168.1.10\t", nullptr},
        {"192.168.1", ip},
        {"192.168.1.256", ip},
        {"192.168.01.010", nullptr},
        {"0192.168.1.1", ip},
        {"1.2.3.4.", ip},
        {"1..2.3", ip},
        {"::1", nullptr},
        {"fe80::1%en0", nullptr},
        {"[2001:db8::1]", nullptr},
        {"[2001:db8::1]:22", ip},
        {"router1:22", ip},
        {"2001:db8::g", ip},
        {"router-1.lab", nullptr},
        {"-router.lab", name},
        {"router.lab-", name},
        {"core.-lab.net", name},
        {"a..b", name},
        {".a", name},
        {"router.lab.", nullptr},
        {"router.lab..", name},
        {label63 + ".lab", nullptr},
        {repeated('a', 64) + ".lab", name},
        {long253, nullptr},
        {long254, name},
        {long253 + '.', nullptr},
        {"10.1.1.x", ip},
        {"10.1.x", nullptr},
        {"my_host", nullptr},
        {"host%eth0", name},
        {"host]", name},
        // Counted as the user sees them: 63 accented letters make one label of 63.
        {QString(63, QChar(0x00E9)) + ".lab", nullptr},
        {QString::fromUtf8("e\xcc\x81").repeated(63) + ".lab", nullptr},
        {QString::fromUtf8("e\xcc\x81").repeated(64) + ".lab", name},
        // Line breaks are not trimmed: this is a name of three numbers and a word.
        {"\n10.0.0.1", ip},
    };
    for (const auto& c : cases) {
        const std::optional<QString> warning = hostAddressWarning(c.text);
        // No warning means an empty optional; one holding an empty string would fail.
        if (c.warning)
            EXPECT_EQ(warning, QString::fromUtf8(c.warning)) << c.text.toStdString();
        else
            EXPECT_EQ(warning, std::nullopt) << c.text.toStdString();
    }
    // Outer blanks are not forgiven here as they are by the warning: the trailing space alone
    // makes the result true.
    EXPECT_FALSE(containsNonIPv4Character(u""));
    EXPECT_FALSE(containsNonIPv4Character(u"10.0.0.1"));
    EXPECT_TRUE(containsNonIPv4Character(u"10.0.0.1 "));
}

TEST(HostAddressTest, TypingFilter)
{
    // A comma becomes a dot in both modes. Subnet mode keeps digits, slashes and spaces but drops
    // letters and colons, so fe80::1 shrinks to 801, while host mode drops the slash and the
    // space.
    const struct
    {
        const char* typed;
        bool subnet;
        const char* kept;
    } cases[] = {
        {"10,0,0,1", false, "10.0.0.1"},
        {"router 1/lab", false, "router1lab"},
        {"r\xc3\xa9seau-1", false, "rseau-1"},
        {"https://10.0.0.5/login", false, "https:10.0.0.5login"},
        {"[fe80::1%en0]", false, "[fe80::1%en0]"},
        {"my_host.lab", false, "my_host.lab"},
        {"255,255,255,0", true, "255.255.255.0"},
        {"10.0.0.0/24", true, "10.0.0.0/24"},
        {"10.0.0.0 /24 mask", true, "10.0.0.0 /24 "},
        {"fe80::1", true, "801"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(filterAddressInput(QString::fromUtf8(c.typed), c.subnet), QString::fromUtf8(c.kept))
            << c.typed;
}

TEST(HostAddressTest, ConnectionForms)
{
    const struct
    {
        const char* host;
        const char* decimal;
        const char* connection;
        const char* web;
    } cases[] = {
        {"192.168.01.010", "192.168.1.10", "192.168.01.010", "192.168.01.010"},
        {"010.000.000.001", "10.0.0.1", "010.000.000.001", "010.000.000.001"},
        {"192.168.1.256", "192.168.1.256", "192.168.1.256", "192.168.1.256"},
        {"router1", "router1", "router1", "router1"},
        {"[2001:db8::1]", "[2001:db8::1]", "2001:db8::1", "[2001:db8::1]"},
        {"[[::1]]", "[[::1]]", "[::1]", "[[::1]]"},
        {"[", "[", "[", "["},
        {"fe80::1", "fe80::1", "fe80::1", "[fe80::1]"},
        {" fe80::1%en0 ", " fe80::1%en0 ", " fe80::1%en0 ", " [fe80::1%25en0] "},
    };
    for (const auto& c : cases) {
        const QString host = QString::fromUtf8(c.host);
        EXPECT_EQ(plainDecimalIPv4(host), QString::fromUtf8(c.decimal)) << c.host;
        EXPECT_EQ(connectionHost(host), QString::fromUtf8(c.connection)) << c.host;
        EXPECT_EQ(webAddressHost(host), QString::fromUtf8(c.web)) << c.host;
    }
}

// The host's own page and the origin of a new entry must parse again for IPv6 hosts too.
TEST(HostAddressTest, WebAddressesOfIPv6Hosts)
{
    Session s;
    s.host = QStringLiteral("fe80::1");
    EXPECT_EQ(hostWebAddress(s), "https://[fe80::1]");
    // Stops the test before first() is called on an empty list.
    ASSERT_EQ(webURLs(s).size(), 1);
    EXPECT_EQ(webURLs(s).first().host(), "fe80::1");
    s.host = QStringLiteral("2001:db8::1%eth0");
    ASSERT_EQ(webURLs(s).size(), 1);

    // The origin keeps the scheme and host and drops port, path, query and fragment.
    const struct
    {
        const char* first;
        const char* origin;
    } cases[] = {
        {"10.0.0.5", "https://10.0.0.5"},
        {"http://10.0.0.5:8080/status?x=1#top", "http://10.0.0.5"},
        {"https://[2001:db8::1]:8443/login", "https://[2001:db8::1]"},
        {"[fe80::1]", "https://[fe80::1]"},
    };
    for (const auto& c : cases) {
        const auto url = parseWebAddress(QString::fromUtf8(c.first));
        ASSERT_TRUE(url) << c.first;
        const QString origin = webAddressOrigin(*url);
        EXPECT_EQ(origin, QString::fromUtf8(c.origin)) << c.first;
        EXPECT_TRUE(parseWebAddress(origin)) << c.first;
    }
}

} // namespace
