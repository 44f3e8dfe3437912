/*
 * Checks how typed network settings become NetworkManager calls over D-Bus, from parsing the text
 * to applying, storing and using profiles. The first test calls the text helpers directly; the
 * others share a fixture in which a NetworkModel talks through a NetworkManagerClient to a fake
 * service on the session bus. The fake records calls, updates and activations, and can be told to
 * fail or hold a call, so tests compare what reached it with the one answer each change gives.
 * Replies arrive through the Qt event loop, so a test must run the loop before it looks at
 * results.
 */
#include "FakeNetworkManager.h"
#include "TestAppModel.h"

#include "core/app/NetworkProfileHooks.h"
#include "core/model/JsonRead.h"
#include "core/network/IPv4Text.h"
#include "core/network/NetworkManagerClient.h"
#include "core/network/NetworkModel.h"
#include "core/platform/Defaults.h"

#include <QDBusConnection>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

using Device = FakeNetworkManager::Device;

TEST(IPv4TextTest, AddressesAndMasks)
{
    for (const auto& [text, valid] : std::initializer_list<std::pair<const char*, bool>> {
             {"192.168.1.10", true},
             {"0.0.0.0", true},
             {"255.255.255.255", true},
             {"192.168.001.10", false},
             {" 1.2.3.4", false},
             {"1.2.3.4 ", false},
             {"1.2.3.4.", false},
             {"192.168.1", false},
             {"256.1.1.1", false},
             {"+1.2.3.4", false},
             {"-0.1.2.3", false},
             {"1..2.3", false},
             {"", false},
         })
        EXPECT_EQ(isIPv4(text), valid) << text;

    for (const auto& [text, prefix] : std::initializer_list<std::pair<const char*, std::optional<int>>> {
             {"255.255.255.0", 24},
             {"255.255.255.255", 32},
             {"0.0.0.0", 0},
             {"128.0.0.0", 1},
             {"255.0.255.0", std::nullopt},
             {"255.255.0.255", std::nullopt},
             {"/24", std::nullopt},
         })
        EXPECT_EQ(maskPrefixLength(text), prefix) << text;

    // Outer blanks and one leading slash are dropped, then a whole number from 0 to 32 becomes a
    // dotted mask: /1 sets just the top bit, giving 128.0.0.0. A sign is accepted as long as the
    // value fits, so -0 passes and -1 doesn't. Dotted input must still be a gapless mask.
    for (const auto& [text, mask] : std::initializer_list<std::pair<const char*, std::optional<QString>>> {
             {"/24", "255.255.255.0"},
             {"24", "255.255.255.0"},
             {" /24\t", "255.255.255.0"},
             {"+24", "255.255.255.0"},
             {"-0", "0.0.0.0"},
             {"0", "0.0.0.0"},
             {"32", "255.255.255.255"},
             {"/1", "128.0.0.0"},
             {"33", std::nullopt},
             {"-1", std::nullopt},
             {"0.0.0.0", "0.0.0.0"},
             {"255.255.255.0", "255.255.255.0"},
             {" 255.255.255.0 ", "255.255.255.0"},
             {"255.255.0.255", std::nullopt},
             {"2 4", std::nullopt},
             {"", std::nullopt},
             {"/", std::nullopt},
         })
        EXPECT_EQ(normalizedMask(text), mask) << text;

    // Commas and spaces both separate, in any mix, and the trailing comma leaves no empty piece.
    EXPECT_EQ(dnsPieces("8.8.8.8, 1.1.1.1  9.9.9.9,"), QStringList({"8.8.8.8", "1.1.1.1", "9.9.9.9"}));
    // A tab doesn't separate, so the whole text stays one piece, which can't pass as an address
    // later.
    EXPECT_EQ(dnsPieces("8.8.8.8\t1.1.1.1"), QStringList({"8.8.8.8\t1.1.1.1"}));
}

// Gives each test its own fake service, settings file and model. Members are built in the order
// declared and destroyed in reverse, so the order matters: the settings need the directory, the
// client needs the fake's service name, and the model refers to both client and settings.
class NetworkApplyTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    Defaults defaults {dir.filePath("settings.json")};
    FakeNetworkManager fake;
    NetworkManagerClient client {QDBusConnection::sessionBus(), fake.service()};
    std::unique_ptr<NetworkModel> model
        = std::make_unique<NetworkModel>(NetworkModel::Services {client, &defaults});

    void SetUp() override
    {
        // Skipping in SetUp keeps the test body from running. The members above are already built
        // by then, so their constructors run even without a bus.
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
    }

    // Applies and waits for the answer; nullopt in `answered` when none came.
    std::optional<std::optional<QString>> apply(const QString& service, bool dhcp, const QString& ip,
                                                const QString& mask, const QString& gateway,
                                                const QString& dns)
    {
        // Two layers: the outer one is empty until the callback runs; the inner one holds the
        // error text, or nothing when the change succeeded.
        std::optional<std::optional<QString>> answer;
        model->apply(service, dhcp, ip, mask, gateway, dns, model.get(),
                     [&](std::optional<QString> message) { answer = message; });
        // The wait's own result is dropped because an empty outer optional already tells the
        // caller that time ran out.
        static_cast<void>(QTest::qWaitFor([&] { return answer.has_value(); }, 10000));
        return answer;
    }

    // An automatically addressed Wi-Fi device whose stored connection has more in it than the
    // model edits, so tests can see whether the rest survives.
    Device wifi()
    {
        Device d {.interface = "wlp2s0", .type = FakeNetworkManager::wifi, .mac = "F8:E4:E3:01:02:03"};
        d.method = "auto";
        // The C++ types matter as much as the values: the byte array, the qulonglong and the int
        // are later expected on the bus as ay, t and i.
        d.settings = {
            {"802-11-wireless", {{"ssid", QByteArray("Lab")}, {"mode", "infrastructure"}}},
            {"802-11-wireless-security", {{"key-mgmt", "wpa-psk"}}},
            {"connection",
             {{"uuid", "c0ffee00-0000-4000-8000-000000000001"}, {"timestamp", qulonglong(1715000000)}}},
            {"ipv4", {{"dns-search", QStringList({"lab.example"})}, {"may-fail", false}}},
            {"ipv6", {{"method", "auto"}, {"addr-gen-mode", 1}}},
        };
        // Held apart from the settings, so the key has to be fetched and merged before an update
        // can carry it.
        d.secrets = {{"802-11-wireless-security", {{"psk", "correct horse"}}}};
        return d;
    }
};

TEST_F(NetworkApplyTest, RefusesBadValuesInOrderWithoutTouchingAnything)
{
    QSignalSpy busy(model.get(), &NetworkModel::busyChanged);
    const QString ip = "Enter a valid IP address, like 192.168.1.10.";
    const QString mask = "Enter a subnet mask like 255.255.255.0 or /24.";
    const QString gateway = "The gateway isn't a valid IP address (or leave it empty).";
    struct Case
    {
        bool dhcp;
        const char *ip, *mask, *gateway, *dns;
        QString message;
    };
    // Fields are checked in the order address, mask, gateway, name servers, and the first bad one
    // decides the message, which is why the first case has four bad values. A gateway of one blank
    // isn't empty, so it is refused. With DHCP the first three fields are ignored, but name
    // servers are still checked.
    for (const Case& c : {
             Case {false, "192.168.001.10", "bad", "bad", "bad", ip},
             Case {false, " 192.168.1.10", "/24", "", "", ip},
             Case {false, "192.168.1.10.", "/24", "", "", ip},
             Case {false, "192.168.1.10", "33", "bad", "bad", mask},
             Case {false, "192.168.1.10", "255.255.0.255", "", "", mask},
             Case {false, "192.168.1.10", "/24", " ", "bad", gateway},
             Case {false, "192.168.1.10", "/24", "192.168.1.1", "8.8.8.8;1.1.1.1",
                   "“8.8.8.8;1.1.1.1” isn't a valid DNS server address."},
             Case {true, "garbage", "garbage", "garbage", "1.1.1.1, 010.0.0.1",
                   "“010.0.0.1” isn't a valid DNS server address."},
         }) {
        // A message and a separate flag, since an empty message alone could mean either success or
        // no answer yet.
        std::optional<QString> answer;
        bool answered = false;
        model->apply("enp0s31f6", c.dhcp, c.ip, c.mask, c.gateway, c.dns, model.get(),
                     [&](std::optional<QString> m) {
                         answered = true;
                         answer = m;
                     });
        // No event loop has run since the call, so the refusal must have been given inside apply
        // itself.
        EXPECT_TRUE(answered) << "at once";
        EXPECT_EQ(answer, c.message);
    }
    // Lets calls already under way reach the fake first; otherwise an empty call list would prove
    // nothing.
    ASSERT_TRUE(fake.settle(QDBusConnection::sessionBus()));
    EXPECT_TRUE(fake.calls.isEmpty()) << fake.calls.join('\n').toStdString();
    EXPECT_EQ(busy.count(), 0);
    EXPECT_FALSE(model->loading());
}

TEST_F(NetworkApplyTest, WritesAStaticAddressAndKeepsTheRestOfTheConnection)
{
    const QString devicePath = fake.addDevice(wifi());
    QSignalSpy busy(model.get(), &NetworkModel::busyChanged);
    const auto answer = apply("wlp2s0", false, "192.168.1.10", "/24", "192.168.1.1", "8.8.8.8, 192.168.1.1");
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, std::nullopt);
    // One change to busy and one back.
    EXPECT_EQ(busy.count(), 2);
    EXPECT_FALSE(model->busy());

    ASSERT_EQ(fake.updates.size(), 1);
    const auto& sent = fake.updates[0];
    const QVariantMap ipv4 = sent.values["ipv4"];
    EXPECT_EQ(ipv4["method"], "manual");
    const auto addresses = ipv4["address-data"].value<QList<QVariantMap>>();
    ASSERT_EQ(addresses.size(), 1);
    EXPECT_EQ(addresses[0]["address"], "192.168.1.10");
    EXPECT_EQ(addresses[0]["prefix"], 24u);
    // Comparing variants converts between number types, so a signed 24 would pass the line above;
    // the type is checked on its own.
    EXPECT_EQ(addresses[0]["prefix"].typeId(), QMetaType::UInt);
    EXPECT_EQ(ipv4["gateway"], "192.168.1.1");
    // Network byte order: 192.168.1.1 is c0 a8 01 01 in memory.
    const QList<uint> dns = ipv4["dns"].value<QList<uint>>();
    EXPECT_EQ(dns, QList<uint>({qToBigEndian(0x08080808u), qToBigEndian(0xc0a80101u)}));
    EXPECT_EQ(sent.signatures["ipv4"]["dns"], "au");
    EXPECT_EQ(sent.signatures["ipv4"]["address-data"], "aa{sv}");
    EXPECT_EQ(ipv4["ignore-auto-dns"], true);
    // The ipv4 group's other keys, every other group and the Wi-Fi key come back as they were.
    EXPECT_EQ(ipv4["dns-search"], QStringList({"lab.example"}));
    EXPECT_EQ(ipv4["may-fail"], false);
    EXPECT_EQ(sent.values["802-11-wireless"]["ssid"], QByteArray("Lab"));
    EXPECT_EQ(sent.signatures["802-11-wireless"]["ssid"], "ay");
    EXPECT_EQ(sent.values["802-11-wireless-security"]["psk"], "correct horse");
    EXPECT_EQ(sent.values["802-11-wireless-security"]["key-mgmt"], "wpa-psk");
    EXPECT_EQ(sent.signatures["connection"]["timestamp"], "t");
    EXPECT_EQ(sent.values["connection"]["uuid"], "c0ffee00-0000-4000-8000-000000000001");
    EXPECT_EQ(sent.signatures["ipv6"]["addr-gen-mode"], "i");

    // Exactly one activation, of the connection just updated on the device it was found for.
    EXPECT_EQ(fake.activations, QStringList({sent.path + " " + devicePath}));
    // Each of these calls must allow the system to ask the user for authorization.
    for (const char* member : {"GetSecrets", "Update", "ActivateConnection"})
        EXPECT_TRUE(fake.interactive.value(member)) << member;
    // The adapters were read again after the change, before the answer.
    const qsizetype activated = fake.calls.indexOf(QRegularExpression("ActivateConnection .*"));
    // The last device listing is compared with the first activation, so a listing made only before
    // the change wouldn't pass. The pattern's tail covers the arguments, as Qt matches it against
    // the whole entry.
    EXPECT_GT(fake.calls.lastIndexOf(QRegularExpression("GetDevices .*")), activated);
}

TEST_F(NetworkApplyTest, AutomaticAddressingDropsAddressesAndManualNameServers)
{
    Device d = wifi();
    d.method = "manual";
    // Replaces the whole ipv4 group from wifi(), including dns-search and may-fail, so the update
    // can be expected to hold the method and nothing else.
    d.settings["ipv4"]
        = {{"address-data",
            QVariant::fromValue(QList<QVariantMap>({{{"address", "10.0.0.5"}, {"prefix", 8u}}}))},
           {"gateway", "10.0.0.1"},
           {"dns", QVariant::fromValue(QList<uint>({1u}))},
           {"ignore-auto-dns", true}};
    d.settings["ipv6"]["addresses"] = QVariant::fromValue(QList<QVariantMap>());
    fake.addDevice(d);
    const auto answer = apply("wlp2s0", true, "", "", "", "");
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, std::nullopt);
    ASSERT_EQ(fake.updates.size(), 1);
    const QVariantMap ipv4 = fake.updates[0].values["ipv4"];
    EXPECT_EQ(ipv4.keys(), QStringList({"method"}));
    EXPECT_EQ(ipv4["method"], "auto");
    // The addresses entry goes from the ipv6 group too, while its method stays.
    EXPECT_FALSE(fake.updates[0].values["ipv6"].contains("addresses"));
    EXPECT_EQ(fake.updates[0].values["ipv6"]["method"], "auto");
}

// Covers devices without an active connection: one has a stored connection to reuse, the other has
// none and needs a new one.
TEST_F(NetworkApplyTest, UsesAnAvailableConnectionOrAddsOne)
{
    Device idle {.interface = "enp0s31f6", .mac = "3C:52:82:0A:1B:2C", .carrier = true};
    idle.method = "auto";
    // The connection exists but isn't in use, so it has to be found by other means than the active
    // one.
    idle.inactive = true;
    const QString idlePath = fake.addDevice(idle);
    // No method or settings are given, so there is no connection to update.
    const QString barePath
        = fake.addDevice({.interface = "enp3s0", .mac = "3C:52:82:0A:1B:2D", .carrier = true});

    auto answer = apply("enp0s31f6", true, "", "", "", "9.9.9.9");
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, std::nullopt);
    ASSERT_EQ(fake.updates.size(), 1);
    // The stored connection is updated and then activated, rather than a second one being added.
    EXPECT_EQ(fake.activations, QStringList({fake.updates[0].path + " " + idlePath}));

    answer = apply("enp3s0", false, "10.1.2.3", "255.255.0.0", "", "");
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, std::nullopt);
    ASSERT_EQ(fake.added.size(), 1);
    // For an added connection the recorded path is the device's.
    EXPECT_EQ(fake.added[0].path, barePath);
    EXPECT_EQ(fake.added[0].values["connection"]["interface-name"], "enp3s0");
    EXPECT_EQ(fake.added[0].values["connection"]["type"], "802-3-ethernet");
    EXPECT_EQ(fake.added[0].values["ipv4"]["method"], "manual");
    EXPECT_EQ(fake.added[0].values["ipv4"]["address-data"].value<QList<QVariantMap>>()[0]["prefix"], 16u);
    // An empty gateway is left out altogether, not sent as empty text.
    EXPECT_FALSE(fake.added[0].values["ipv4"].contains("gateway"));
    EXPECT_TRUE(fake.interactive.value("AddAndActivateConnection"));
}

TEST_F(NetworkApplyTest, TellsWhyTheSystemRefused)
{
    fake.addDevice(wifi());
    // This D-Bus error name is the one expected to turn into the message about the password
    // prompt.
    fake.fail("Update", {}, "org.freedesktop.NetworkManager.Settings.Connection.PermissionDenied");
    auto answer = apply("wlp2s0", true, "", "", "", "");
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, "Not changed — the administrator password prompt was cancelled.");
    // A failed change also ends with a fresh device listing, so the model shows what the system
    // really has.
    EXPECT_GT(fake.calls.lastIndexOf(QRegularExpression("GetDevices .*")),
              fake.calls.indexOf(QRegularExpression("Update .*")))
        << "read again before the answer";

    // A second fake under its own service name, so the Update failure set above doesn't get in the
    // way of reaching the activation.
    FakeNetworkManager other;
    other.addDevice(wifi());
    other.fail("ActivateConnection", {}, "org.freedesktop.NetworkManager.UnknownConnection");
    NetworkManagerClient otherClient {QDBusConnection::sessionBus(), other.service()};
    NetworkModel otherModel {{otherClient}};
    std::optional<QString> message;
    bool answered = false;
    otherModel.apply("wlp2s0", true, "", "", "", "", nullptr, [&](std::optional<QString> m) {
        message = m;
        answered = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 10000));
    // An error name without a wording of its own falls back to the general sentence.
    EXPECT_EQ(message, "The system didn’t accept the change: The call failed.");

    // The fake has only wlp2s0, so this fails at finding the device, before the Update that is set
    // to fail.
    answer = apply("eth9", true, "", "", "", "");
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, "The system didn’t accept the change: No device found for the requested iface.");

    // Nobody owns this bus name, which stands for a computer where the service isn't running.
    NetworkManagerClient nobody {QDBusConnection::sessionBus(), "org.vornhelm.NoNetworkManager"};
    NetworkModel lonely {{nobody}};
    answered = false;
    lonely.apply("wlp2s0", true, "", "", "", "", nullptr, [&](std::optional<QString> m) {
        message = m;
        answered = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 10000));
    EXPECT_EQ(message,
              "The system didn’t accept the change: NetworkManager is not running on this computer.");
}

TEST_F(NetworkApplyTest, OverlappingChangesKeepBusyUntilBothEnd)
{
    fake.addDevice(wifi());
    // Holding the activations keeps both changes unfinished, so the test decides when each one
    // ends.
    fake.hold("ActivateConnection");
    int answers = 0;
    for (int i = 0; i < 2; ++i)
        model->apply("wlp2s0", true, "", "", "", "", model.get(), [&](std::optional<QString>) { ++answers; });
    // Busy is already set when apply returns, before any reply could have been handled.
    EXPECT_TRUE(model->busy());
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.heldCount() == 2; }, 10000));
    // A released call leaves the held list, so the remaining one is then at index 0 and the same
    // release works again below.
    fake.release(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers == 1; }, 10000));
    // One change is still open; a plain flag cleared by the first answer would fail here.
    EXPECT_TRUE(model->busy());
    fake.release(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers == 2; }, 10000));
    EXPECT_FALSE(model->busy());
}

TEST_F(NetworkApplyTest, ProfilesAreKeptInTheSettings)
{
    NetProfile office {.name = "Office",
                       .service = "enp0s31f6",
                       .dhcp = false,
                       .ip = "192.168.1.10",
                       .mask = "255.255.255.0",
                       .router = "192.168.1.1",
                       .dns = "8.8.8.8"};
    NetProfile lab {.name = "Lab", .service = "enp0s31f6", .dhcp = false, .ip = "10.0.0.2", .mask = "/24"};
    // dhcp keeps its default, which is automatic, so the unusable address neither shows in the
    // summary nor stops the profile from being stored.
    NetProfile home {.name = "Home", .service = "wlp2s0", .ip = "garbage"};
    EXPECT_EQ(office.summary(), "192.168.1.10 / 24 · gw 192.168.1.1");
    EXPECT_EQ(lab.summary(), "10.0.0.2 / /24");
    EXPECT_EQ(home.summary(), "DHCP (automatic)");

    EXPECT_FALSE(defaults.contains("networkProfiles")) << "nothing written at start";
    model->setProfiles({office, lab, home});
    // Read with no event loop in between, so setProfiles has to write at once.
    const QByteArray stored = *defaults.data("networkProfiles");
    EXPECT_TRUE(stored.startsWith("[{")) << stored.toStdString();
    EXPECT_FALSE(stored.contains(' ') && stored.contains(": ")) << "compact";
    EXPECT_TRUE(stored.contains(json::uuidText(office.id).toUtf8()));
    // A second model on the same settings has to load the list in the same order.
    NetworkModel again {{client, &defaults}};
    EXPECT_EQ(again.profiles(), QList<NetProfile>({office, lab, home}));

    // One element without "dns": the list loads empty, and its raw value is set aside at the next save.
    QJsonArray broken = QJsonDocument::fromJson(stored).array();
    QJsonObject first = broken[0].toObject();
    first.remove("dns");
    broken[0] = first;
    const QByteArray raw = QJsonDocument(broken).toJson(QJsonDocument::Compact);
    defaults.set("networkProfiles", raw);
    NetworkModel unreadable {{client, &defaults}};
    EXPECT_TRUE(unreadable.profiles().isEmpty());
    // Loading alone leaves the unreadable value in place; only a save moves it, so merely starting
    // the program loses nothing.
    EXPECT_EQ(defaults.data("networkProfiles"), raw);
    unreadable.setProfiles({home});
    EXPECT_EQ(defaults.data("networkProfilesUnreadable"), raw);
    EXPECT_EQ(NetProfile::decodeList(*defaults.data("networkProfiles")), QList<NetProfile>({home}));
    // An object with nothing but an id, and not a valid one, gives no profile rather than one
    // filled with defaults.
    EXPECT_FALSE(NetProfile::fromJson(QJsonObject({{"id", "x"}})));
}

TEST_F(NetworkApplyTest, OpeningASessionAppliesItsProfileFirst)
{
    TestAppModel app;
    TabsAndWindows& tabs = app.model->tabsAndWindows();
    QStringList alerts;
    // Starts from the hooks already set, so replacing the alert leaves the one that opens sessions
    // working.
    TabsAndWindows::OpenHooks hooks = tabs.openHooks();
    hooks.alert = [&](const QString& title, const QString& text, std::function<void()> dismissed) {
        alerts.append(title + "|" + text);
        // Plays the user closing the alert at once.
        dismissed();
    };
    tabs.setOpenHooks(hooks);
    useNetworkProfiles(tabs, [this]() -> NetworkModel& { return *model; });

    // Three parts don't make an address, so the model refuses without a D-Bus call, and alert and
    // opening can be checked right after openSession without waiting.
    NetProfile bad {.name = "Bad", .service = "wlp2s0", .dhcp = false, .ip = "192.168.1", .mask = "/24"};
    model->setProfiles({bad});
    Session s = app.make("Core");
    s.networkProfile = bad.id;
    tabs.openSession(s);
    EXPECT_EQ(alerts,
              QStringList({"Network not changed|Enter a valid IP address, like 192.168.1.10.\n\n"
                           "Connecting anyway."}));
    EXPECT_EQ(app.opened, QStringList({"tab Core"}));

    // A deleted profile: no alert, no call, the session opens at once.
    alerts.clear();
    model->setProfiles({});
    // The session still carries the id of the profile that was just removed.
    tabs.openSession(s);
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_EQ(app.opened, QStringList({"tab Core", "tab Core"}));
    ASSERT_TRUE(fake.settle(QDBusConnection::sessionBus()));
    // Covers both openings: neither the refused profile nor the deleted one led to a call.
    EXPECT_TRUE(fake.calls.isEmpty());
}

} // namespace
