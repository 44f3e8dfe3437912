/*
 * Checks the rules behind the quick connect sheet: which protocols it offers, what a change of
 * protocol does to the port and serial device, when connecting is allowed, and how the session is
 * named and tidied before it opens. The tests drive plain Session values through pick, canConnect
 * and prepared, so no window or real serial port is needed.
 */
#include "core/model/QuickConnectRules.h"
#include "core/model/SerialBaudRates.h"

#include <gtest/gtest.h>

namespace {

using namespace QuickConnectRules;

// Switches the protocol as the sheet's picker does.
void pick(Session& s, ConnProtocol to, const PortLister& ports = {})
{
    // The old protocol must be saved before it is overwritten, since protocolChanged needs both.
    // It also has to cope with a default-constructed lister, because the port test switches to
    // serial without giving one.
    const ConnProtocol from = s.proto;
    s.proto = to;
    protocolChanged(s, from, to, ports);
}

TEST(QuickConnectRulesTest, OffersEightProtocolsWithSSHFirstAndAlgorithmsOnlyOverSSH)
{
    const QList<ConnProtocol> list = protocols();
    ASSERT_EQ(list.size(), 8);
    QStringList names;
    for (ConnProtocol p : list)
        names.append(displayName(p));
    EXPECT_EQ(names,
              QStringList({"SSH2", "SFTP (File Transfer)", "FTP / FTPS (File Transfer)", "Telnet", "Raw TCP",
                           "Serial", "Remote Desktop (RDP)", "VNC"}));
    // A new session must start on the first protocol offered.
    EXPECT_EQ(Session().proto, list.first());
    for (ConnProtocol p : list)
        EXPECT_EQ(showsAlgorithms(p), p == ConnProtocol::ssh || p == ConnProtocol::sftp)
            << displayName(p).toStdString();

    EXPECT_EQ(serialBaudRates.size(), 13u);
    EXPECT_EQ(serialBaudRates[4], 12800);
    EXPECT_EQ(serialBaudRates[5], 14400);
    EXPECT_TRUE(std::is_sorted(serialBaudRates.begin(), serialBaudRates.end()));
}

TEST(QuickConnectRulesTest, PortFollowsTheProtocolUnlessTyped)
{
    // A port still at the default of the protocol being left moves to the new default: 22, 23,
    // 5900, 0 and back to 22.
    Session s;
    ASSERT_EQ(s.port, 22);
    pick(s, ConnProtocol::telnet);
    EXPECT_EQ(s.port, 23);
    pick(s, ConnProtocol::vnc);
    EXPECT_EQ(s.port, 5900);
    pick(s, ConnProtocol::serial);
    EXPECT_EQ(s.port, 0);
    pick(s, ConnProtocol::ssh);
    EXPECT_EQ(s.port, 22);

    // 2222 is not the SSH default, so it counts as typed and survives even the detour through
    // serial, whose own default is 0.
    s.port = 2222;
    pick(s, ConnProtocol::telnet);
    EXPECT_EQ(s.port, 2222);
    pick(s, ConnProtocol::serial);
    pick(s, ConnProtocol::rdp);
    EXPECT_EQ(s.port, 2222);
}

TEST(QuickConnectRulesTest, SerialTakesTheFirstListedPortOnlyWhenTheDeviceIsEmpty)
{
    // Counts the calls to the lister, to show that ports are listed only when a device has to be
    // filled in.
    int listed = 0;
    const PortLister two = [&] {
        ++listed;
        return QStringList {"/dev/ttyUSB0", "/dev/ttyUSB1"};
    };
    Session s;
    pick(s, ConnProtocol::serial, two);
    EXPECT_EQ(s.serial.device, "/dev/ttyUSB0");

    s.serial.device = "/dev/ttyS3";
    pick(s, ConnProtocol::ssh, two);
    pick(s, ConnProtocol::serial, two);
    EXPECT_EQ(s.serial.device, "/dev/ttyS3");
    // Only the first switch, with an empty device, asked for the list. Leaving serial and
    // returning with a device set did not.
    EXPECT_EQ(listed, 1);

    Session none;
    pick(none, ConnProtocol::serial, [] { return QStringList(); });
    EXPECT_TRUE(none.serial.device.isEmpty());
    EXPECT_FALSE(canConnect(none));
    // A device is enough for serial; the host is still empty here.
    none.serial.device = "/dev/ttyACM0";
    EXPECT_TRUE(canConnect(none));
}

TEST(QuickConnectRulesTest, ConnectNeedsAUsableHost)
{
    // Blanks around a host are forgiven, but blanks alone are not a host. A leading dash is
    // refused for telnet as well as SSH; the ssh command would read such a word as an option.
    const struct
    {
        ConnProtocol proto;
        QString host;
        bool ok;
    } cases[] = {
        {ConnProtocol::ssh, "", false},
        {ConnProtocol::ssh, "   \t", false},
        {ConnProtocol::ssh, "a..b", false},
        {ConnProtocol::ssh, "-oProxyCommand=x", false},
        {ConnProtocol::telnet, "-p", false},
        {ConnProtocol::raw, "192.168.1.256", false},
        {ConnProtocol::ssh, "  10.0.0.1  ", true},
        {ConnProtocol::vnc, "router-1.lab", true},
        {ConnProtocol::sftp, "[2001:db8::1]", true},
        {ConnProtocol::serial, "10.0.0.1", false}, // a serial session goes by its device alone
    };
    for (const auto& c : cases) {
        Session s;
        s.proto = c.proto;
        s.host = c.host;
        EXPECT_EQ(canConnect(s), c.ok) << c.host.toStdString();
    }
}

TEST(QuickConnectRulesTest, NamesAndTrimsWhatItOpens)
{
    Session s;
    s.host = " \t10.0.0.1  ";
    s.username = "admin";
    Session opened = prepared(s);
    EXPECT_EQ(opened.host, "10.0.0.1");
    EXPECT_EQ(opened.name, "admin@10.0.0.1");
    EXPECT_EQ(opened.id, s.id);

    s.username.clear();
    EXPECT_EQ(prepared(s).name, "10.0.0.1");

    // Only the host is trimmed. The user name goes into the session name with its blanks.
    s.username = " ops ";
    EXPECT_EQ(prepared(s).name, " ops @10.0.0.1");

    // Leading zeros are removed from an IPv4 host before it opens.
    s.host = "192.168.01.010";
    EXPECT_EQ(prepared(s).host, "192.168.1.10");

    Session serial;
    serial.proto = ConnProtocol::serial;
    serial.serial.device = "/dev/ttyUSB0";
    // For serial the name comes from the last part of the device path, even when a host is set.
    serial.host = "ignored";
    EXPECT_EQ(prepared(serial).name, "ttyUSB0");
}

} // namespace
