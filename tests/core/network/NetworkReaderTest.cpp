/*
 * Checks how NetworkModel turns what NetworkManager reports over D-Bus into its list of NetService
 * entries. A typical test fills FakeNetworkManager with devices, calls refresh(), runs the event
 * loop until loading() turns false and then compares services() with literal values. The fake can
 * also fail or hold chosen calls, which lets the tests fix the order in which replies arrive. The
 * last test does without the fake and points its own client at a missing service and at a missing
 * bus.
 */
#include "FakeNetworkManager.h"
#include "QtPrinters.h"

#include "core/network/NetworkManagerClient.h"
#include "core/network/NetworkModel.h"

#include <QDBusConnection>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Device = FakeNetworkManager::Device;

class NetworkReaderTest : public ::testing::Test
{
protected:
    // Members are built in this order: client asks fake for its service name, and model is built
    // from client. Destruction runs the other way, so the fake outlives both.
    FakeNetworkManager fake;
    NetworkManagerClient client {QDBusConnection::sessionBus(), fake.service()};
    NetworkModel model {{client}};

    void SetUp() override
    {
        // The fixture's members are already constructed here, so they have to cope with a missing
        // bus too; skipping keeps the test body from running.
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
    }

    // Refreshes and waits for the read to end.
    bool refreshed()
    {
        // refresh() returns before the replies arrive, so the event loop has to run for the read
        // to end. False means that it was still loading after 10 seconds, which is why callers
        // assert the result.
        model.refresh();
        return QTest::qWaitFor([&] { return !model.loading(); }, 10000);
    }
};

} // namespace

// Lets gtest show a differing entry field by field instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const NetService& s)
{
    // Each arg() call fills the lowest-numbered markers still left, so the chain has to follow the
    // order of the numbers.
    return out << qPrintable(
               QStringLiteral("{%1 %2 %3 disabled=%4 link=%5 dhcp=%6 configured=%7 %8 %9 %10 %11 [%12]}")
                   .arg(s.name, s.port, s.device)
                   .arg(s.disabled)
                   .arg(s.linkUp)
                   .arg(s.dhcp)
                   .arg(s.configured)
                   .arg(s.ip, s.mask, s.router, s.mac, s.dns.join(QLatin1Char(' '))));
}

// Ten devices go in and six are expected out: loopback, veth, WireGuard and tun are left out, and
// the others keep the order in which they were added.
TEST_F(NetworkReaderTest, ReadsAdaptersInNetworkManagerOrder)
{
    fake.addDevice({.interface = "lo",
                    .type = FakeNetworkManager::loopback,
                    .mac = "00:00:00:00:00:00",
                    .addresses = {{"127.0.0.1", 8}},
                    .method = "manual"});
    // Of the two addresses only the first is expected, with prefix 24 as 255.255.255.0. The IPv6
    // nameserver is dropped while the two IPv4 ones keep their order, and "manual" gives
    // dhcp=false with configured=true.
    fake.addDevice({.interface = "enp0s31f6",
                    .mac = "3C:52:82:0A:1B:2C",
                    .carrier = true,
                    .addresses = {{"192.168.1.10", 24}, {"192.168.1.11", 24}},
                    .gateway = "192.168.1.1",
                    .nameservers = {"8.8.8.8", "2001:4860:4860::8888", "1.1.1.1"},
                    .method = "manual"});
    // An unmanaged adapter stays in the list, marked disabled. Without a method it is expected as
    // dhcp=true but configured=false, so the two flags have to be read together.
    fake.addDevice({.interface = "enp3s0",
                    .managed = false,
                    .state = FakeNetworkManager::unmanaged,
                    .mac = "3C:52:82:0A:1B:2D",
                    .carrier = true});
    fake.addDevice({.interface = "veth12ab", .type = FakeNetworkManager::veth, .mac = "aa:bb:cc:dd:ee:ff"});
    fake.addDevice({.interface = "wlp2s0",
                    .type = FakeNetworkManager::wifi,
                    .mac = "F8:E4:E3:01:02:03",
                    .addresses = {{"10.20.30.40", 0}},
                    .gateway = "10.20.30.1",
                    .nameservers = {"10.20.30.1"},
                    .method = "auto"});
    // The other end of the prefix range: 32 gives 255.255.255.255. The missing carrier takes the
    // link down without touching the address or the configured flag.
    fake.addDevice({.interface = "br0",
                    .type = FakeNetworkManager::bridge,
                    .mac = "52:54:00:12:34:56",
                    .carrier = false,
                    .addresses = {{"172.16.0.1", 32}},
                    .method = "manual"});
    fake.addDevice({.interface = "wlp3s0",
                    .type = FakeNetworkManager::wifi,
                    .state = FakeNetworkManager::disconnected,
                    .mac = "F8:E4:E3:01:02:04"});
    // Has a method like the adapters that are kept, so it must be the type that leaves it out.
    fake.addDevice({.interface = "wg0", .type = FakeNetworkManager::wireguard, .method = "manual"});
    fake.addDevice({.interface = "tun0", .type = FakeNetworkManager::tun});
    // The method "disabled" is expected to read like no method at all: dhcp=true,
    // configured=false.
    fake.addDevice(
        {.interface = "bond0", .type = FakeNetworkManager::bond, .carrier = true, .method = "disabled"});

    // Created after the devices were added and before the refresh, so it counts just the signals
    // of this read.
    QSignalSpy changed(&model, &NetworkModel::servicesChanged);
    ASSERT_TRUE(refreshed());
    EXPECT_TRUE(model.available());
    EXPECT_EQ(changed.count(), 1) << "published in one assignment";
    // The values are positional: name, port, device, then disabled, linkUp, dhcp and configured,
    // then ip, mask, router, mac and dns. Four booleans in a row would still compile if swapped,
    // so a change to the field order of NetService has to be carried over here by hand.
    const QList<NetService> expected {
        {"enp0s31f6",
         "Ethernet",
         "enp0s31f6",
         false,
         true,
         false,
         true,
         "192.168.1.10",
         "255.255.255.0",
         "192.168.1.1",
         "3C:52:82:0A:1B:2C",
         {"8.8.8.8", "1.1.1.1"}},
        {"enp3s0", "Ethernet", "enp3s0", true, true, true, false, "", "", "", "3C:52:82:0A:1B:2D", {}},
        {"wlp2s0",
         "Wi-Fi",
         "wlp2s0",
         false,
         true,
         true,
         true,
         "10.20.30.40",
         "0.0.0.0",
         "10.20.30.1",
         "F8:E4:E3:01:02:03",
         {"10.20.30.1"}},
        {"br0",
         "Bridge",
         "br0",
         false,
         false,
         false,
         true,
         "172.16.0.1",
         "255.255.255.255",
         "",
         "52:54:00:12:34:56",
         {}},
        {"wlp3s0", "Wi-Fi", "wlp3s0", false, false, true, false, "", "", "", "F8:E4:E3:01:02:04", {}},
        {"bond0", "Bond", "bond0", false, true, true, false, "", "", "", "", {}},
    };
    // Stops the test on a size mismatch, since the loop below indexes both lists by the same
    // number.
    ASSERT_EQ(model.services().size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        EXPECT_EQ(model.services()[i], expected[i]) << "adapter " << i;
}

TEST_F(NetworkReaderTest, NoDevicesAndOddValues)
{
    // The earlier entry shows that an empty device list, successfully read, replaces what was
    // there. available() staying true tells this case from a missing NetworkManager.
    model.setServices({NetService {.name = "old"}});
    ASSERT_TRUE(refreshed());
    EXPECT_TRUE(model.services().isEmpty());
    EXPECT_TRUE(model.available());

    // Values of the wrong D-Bus type or out of range are not taken as data.
    const QString device = fake.addDevice({.interface = "eth0",
                                           .carrier = true,
                                           .addresses = {{"192.0.2.5", 33}},
                                           .nameservers = {"192.0.2.053", " 192.0.2.53", "192.0.2.54"},
                                           .method = "auto"});
    // A number where a text belongs: the MAC address is expected empty, not "42".
    fake.setProperty(device, "org.freedesktop.NetworkManager.Device", "HwAddress", 42u);
    fake.setProperty(device, "org.freedesktop.NetworkManager.Device.Wired", "Carrier", QStringLiteral("yes"));
    ASSERT_TRUE(refreshed());
    ASSERT_EQ(model.services().size(), 1);
    const NetService& eth0 = model.services()[0];
    // A bad prefix costs only the mask; the address that came with it is kept.
    EXPECT_EQ(eth0.ip, "192.0.2.5");
    EXPECT_EQ(eth0.mask, "") << "prefix 33";
    EXPECT_EQ(eth0.mac, "");
    EXPECT_TRUE(eth0.linkUp) << "an unreadable carrier falls back to the state";
    // The octet with a leading zero and the address with a leading space are both refused, so one
    // of three remains.
    EXPECT_EQ(eth0.dns, QStringList {"192.0.2.54"});
}

TEST_F(NetworkReaderTest, FailedCallsKeepWhatWasRead)
{
    const QString first = fake.addDevice(
        {.interface = "eth0", .carrier = true, .addresses = {{"192.0.2.5", 24}}, .method = "manual"});
    fake.addDevice(
        {.interface = "eth1", .carrier = false, .addresses = {{"198.51.100.7", 24}}, .method = "auto"});
    // Fails the address read of eth0 alone, on the path made from its device path. The copy is
    // needed because replace() changes the string in place. eth1 keeps its address, which shows
    // that one failure doesn't spread.
    fake.fail("GetAll", QString(first).replace("Devices", "IP4Config"));
    fake.fail("GetSettings");
    ASSERT_TRUE(refreshed());
    ASSERT_EQ(model.services().size(), 2);
    EXPECT_EQ(model.services()[0].name, "eth0");
    EXPECT_TRUE(model.services()[0].linkUp);
    EXPECT_EQ(model.services()[0].ip, "") << "its addresses could not be read";
    EXPECT_FALSE(model.services()[0].configured) << "nor its connection";
    EXPECT_EQ(model.services()[1].ip, "198.51.100.7");

    // A failed device list keeps the adapters shown; NetworkManager is there.
    const QList<NetService> before = model.services();
    fake.fail("GetDevices");
    ASSERT_TRUE(refreshed());
    EXPECT_EQ(model.services(), before);
    EXPECT_TRUE(model.available());
}

TEST_F(NetworkReaderTest, RefreshDoesNotWaitForTheReply)
{
    // Has to come before refresh(), or the reply could arrive before the checks on the loading
    // state.
    fake.hold("GetDevices");
    fake.addDevice({.interface = "eth0", .carrier = true});
    model.refresh();
    EXPECT_TRUE(model.loading());
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.heldCount() == 1; }, 10000));
    // Checked again because the event loop has run since: the request has reached the fake, but
    // nothing may be published until it is answered.
    EXPECT_TRUE(model.loading());
    EXPECT_TRUE(model.services().isEmpty());
    fake.release(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.loading(); }, 10000));
    ASSERT_EQ(model.services().size(), 1);
}

TEST_F(NetworkReaderTest, OnlyTheNewestRefreshPublishes)
{
    fake.hold("GetDevices");
    fake.addDevice({.interface = "eth0", .carrier = true});
    model.refresh();
    // Waiting for the first request to arrive before starting the second fixes their places: 0 is
    // the older read, 1 the newer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.heldCount() == 1; }, 10000));
    fake.addDevice({.interface = "eth1", .carrier = true});
    model.refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.heldCount() == 2; }, 10000));

    // Created after both refreshes have begun, so the one signal expected below is the change back
    // to false when the last of them ends.
    QSignalSpy loading(&model, &NetworkModel::loadingChanged);
    fake.release(1);
    // Waits for the adapters and not for loading(), which stays true while the older read is held.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.services().size() == 2; }, 10000));
    EXPECT_TRUE(model.loading()) << "the first refresh still runs";
    fake.release(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.loading(); }, 10000));
    EXPECT_EQ(loading.count(), 1);
    EXPECT_EQ(model.services().size(), 2) << "the older read, answered last, did not publish";
}

TEST_F(NetworkReaderTest, DemoReadsNothing)
{
    const QList<NetService> demo {{.name = "Ethernet", .port = "Ethernet", .device = "en0", .linkUp = true}};
    model.setDemo(true);
    model.setServices(demo);
    QSignalSpy loading(&model, &NetworkModel::loadingChanged);
    model.refresh();
    EXPECT_FALSE(model.loading());
    // loading() alone can't show that no read began, as one might have come and gone; the signal
    // count rules that out.
    EXPECT_EQ(loading.count(), 0);
    EXPECT_EQ(model.services(), demo);
}

// Uses no fixture, so that no fake is built for it. Both cases must end the refresh, empty the
// list and report the change of availability once.
TEST(NetworkReader, WithoutNetworkManager)
{
    const struct
    {
        const char* what;
        QDBusConnection bus;
    } cases[] = {
        {"no such service on the bus", QDBusConnection::sessionBus()},
        {"no bus", QDBusConnection(QStringLiteral("not connected"))},
    };
    for (const auto& c : cases) {
        NetworkManagerClient client(c.bus, QStringLiteral("org.vornhelm.NoSuchNetworkManager"));
        NetworkModel model({client});
        // Gives the refresh something to clear; unlike a failed device list, a missing
        // NetworkManager doesn't keep the old adapters.
        model.setServices({NetService {.name = "eth0"}});
        QSignalSpy available(&model, &NetworkModel::availableChanged);
        model.refresh();
        // Well inside D-Bus's own 25 s call timeout: the answer comes at once.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.loading(); }, 5000)) << c.what;
        EXPECT_TRUE(model.services().isEmpty()) << c.what;
        EXPECT_FALSE(model.available()) << c.what;
        EXPECT_EQ(available.count(), 1) << c.what;
    }
}
