/*
 * Drives the network adapters view as a user would and reads the result back from its child
 * widgets, found by object name. Most tests run on a demo model fed with adapters by hand, so no
 * bus is needed; a change passed to setServices must reach the open view. The loading test instead
 * puts a fake service on the session bus and holds one reply back to see the view while it waits.
 * The last test opens the view through the window registry. Selection, alerts and deletion settle
 * in the event loop, hence the waits with qWaitFor before results are checked.
 */
#include "FakeNetworkManager.h"

#include "TestAppModel.h"
#include "core/network/NetworkDemo.h"
#include "core/network/NetworkManagerClient.h"
#include "core/network/NetworkModel.h"
#include "gui/network/NetworkAdaptersView.h"
#include "gui/window/ContentView.h"
#include "gui/window/WindowRegistry.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QComboBox>
#include <QDBusConnection>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The demo set with a mask that has no prefix length on the Wi-Fi adapter and no gateway there.
QList<NetService> demoServices()
{
    // Later tests rely on the order of this list: 0 is the wired enp0s31f6, 1 the Wi-Fi wlp2s0, 2
    // the bridge br0.
    auto services = demoNetServices();
    // The set bits of this mask are not contiguous, so no "/n" can stand for it. The view has to
    // fall back to the written form.
    services[1].mask = "255.255.0.255";
    services[1].router.clear();
    services[1].mac.clear();
    return services;
}

// Holds one demo model that the views of a test share. The client is declared before the model
// because the model is built from it; members are destroyed in reverse, so the model goes first.
class NetworkAdaptersViewTest : public ::testing::Test
{
protected:
    // No connection is registered under this name, so the client gets an unconnected bus object
    // and the tests do not depend on a running NetworkManager.
    NetworkManagerClient client {QDBusConnection(QStringLiteral("not connected"))};
    NetworkModel net {{client}};

    void SetUp() override
    {
        // Demo mode is on before the adapters are handed over, so the list under test is the one
        // given here.
        net.setDemo(true);
        net.setServices(demoServices());
    }

    // The view shown, once its appearance has chosen an adapter.
    std::unique_ptr<NetworkAdaptersView> show(std::optional<QString> initial = std::nullopt)
    {
        auto view = std::make_unique<NetworkAdaptersView>(net, std::move(initial));
        view->show();
        // The choice is not there as soon as show() returns. Without this wait a test would read
        // the labels before any adapter fills them.
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->selected().has_value(); }));
        return view;
    }

    template<typename T>
    static T* child(QWidget& view, const char* name)
    {
        // findChild matches both type and object name, at any depth. Renaming a widget in the view
        // or changing its class therefore fails here, with the name in the message.
        auto* found = view.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    static QString text(QWidget& view, const char* name) { return child<QLabel>(view, name)->text(); }

    // Selects an adapter through the list, as a click would, rather than through the view's own
    // interface. It returns void because ASSERT_EQ needs that; a failed assertion leaves this
    // helper but not the calling test.
    static void choose(NetworkAdaptersView& view, const QString& name)
    {
        auto* list = child<QListView>(view, "adapterList");
        // The search starts at row 0 and stops at the first exact hit, so the size is 1 when the
        // name is listed and 0 when it is not.
        const auto rows
            = list->model()->match(list->model()->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly);
        ASSERT_EQ(rows.size(), 1);
        list->setCurrentIndex(rows.first());
    }
};

TEST_F(NetworkAdaptersViewTest, ChoosesTheFirstLinkedWiredAdapterUnlessToldOtherwise)
{
    // Each view here is a temporary that dies at the end of its statement, so the next one makes
    // its choice afresh.
    EXPECT_EQ(show()->selected(), "enp0s31f6");
    EXPECT_EQ(show("br0")->selected(), "br0");

    // A Wi-Fi adapter is passed over for the default; with none linked the first one is taken.
    auto services = demoServices();
    // The Wi-Fi adapter now stands first and enp0s31f6 second. Still getting enp0s31f6 proves that
    // the kind of adapter counts, not its place in the list.
    std::swap(services[0], services[1]);
    services[0].name = "Wi-Fi home";
    net.setServices(services);
    EXPECT_EQ(show()->selected(), "enp0s31f6");
    // With every link down the preference for a linked wired adapter finds nothing, and the first
    // entry wins although it is Wi-Fi.
    for (auto& service : services)
        service.linkUp = false;
    net.setServices(services);
    EXPECT_EQ(show()->selected(), "Wi-Fi home");
}

TEST_F(NetworkAdaptersViewTest, RowsAndStatusShowEachAdapter)
{
    auto view = show();
    auto* list = child<QListView>(*view, "adapterList");
    QStringList captions;
    // The second line of a row is not its display text: the model hands it out under the role
    // Qt::UserRole + 1.
    for (int row = 0; row < list->model()->rowCount(); ++row)
        captions << list->model()->index(row, 0).data(Qt::UserRole + 1).toString();
    EXPECT_EQ(captions, (QStringList {"192.168.1.2 · Static", "10.0.0.23 · DHCP", "Not connected"}));

    EXPECT_EQ(text(*view, "adapterName"), "enp0s31f6");
    EXPECT_EQ(text(*view, "statusText"), "Connected (cable or link up)");
    EXPECT_EQ(text(*view, "currentAddress"), "192.168.1.2 / 24");
    EXPECT_EQ(text(*view, "deviceText"), "enp0s31f6 · Ethernet");
    // isVisible() is true only when the parents are shown too, so this check depends on show()
    // having run.
    EXPECT_TRUE(child<QLabel>(*view, "gatewayText")->isVisible());
    EXPECT_EQ(child<QLineEdit>(*view, "dnsField")->text(), "192.168.1.1, 1.1.1.1");

    // A mask without a prefix length stands as written.
    choose(*view, "wlp2s0");
    EXPECT_EQ(text(*view, "currentAddress"), "10.0.0.23 / 255.255.0.255");
    EXPECT_FALSE(child<QLabel>(*view, "gatewayText")->isVisible());
    EXPECT_FALSE(child<QLabel>(*view, "macText")->isVisible());

    // No address: a dash, and the editor gets the usual mask.
    choose(*view, "br0");
    EXPECT_EQ(text(*view, "currentAddress"), "—");
    EXPECT_EQ(text(*view, "statusText"), "Not connected");
    EXPECT_EQ(child<QLineEdit>(*view, "maskField")->text(), "255.255.255.0");

    // Starts from a fresh copy and gives each adapter a different odd state: a zero mask on 0, a
    // link without address on 1, a disabled adapter on 2.
    auto services = demoServices();
    services[2].disabled = true;
    services[1].ip.clear();
    services[0].mask = "0.0.0.0";
    // br0 is still selected, so the status text below must change to "Disabled" through the model
    // alone, with no new selection.
    net.setServices(services);
    captions.clear();
    for (int row = 0; row < list->model()->rowCount(); ++row)
        captions << list->model()->index(row, 0).data(Qt::UserRole + 1).toString();
    EXPECT_EQ(captions, (QStringList {"192.168.1.2 · Static", "No address", "Disabled"}));
    EXPECT_EQ(text(*view, "statusText"), "Disabled");
    choose(*view, "enp0s31f6");
    EXPECT_EQ(text(*view, "currentAddress"), "192.168.1.2 / 0");
}

TEST_F(NetworkAdaptersViewTest, ControlsFollowTheModeAndTheModel)
{
    // wlp2s0 gets its address by DHCP, so the address field starts locked with a tooltip giving
    // the reason, while the DNS field can be edited in that mode too.
    auto view = show("wlp2s0");
    auto* ip = child<QLineEdit>(*view, "ipField");
    EXPECT_FALSE(ip->isEnabled());
    EXPECT_EQ(ip->toolTip(), "Choose “Manually (static)” to edit");
    EXPECT_TRUE(child<QLineEdit>(*view, "dnsField")->isEnabled());
    // Index 1 is the manual mode. Switching to it must unlock the field and clear the tooltip at
    // once, without an apply.
    child<QComboBox>(*view, "configureIPv4")->setCurrentIndex(1);
    EXPECT_TRUE(ip->isEnabled());
    EXPECT_TRUE(ip->toolTip().isEmpty());

    auto* ping = child<QPushButton>(*view, "pingButton");
    EXPECT_FALSE(ping->isEnabled());
    auto* host = child<QLineEdit>(*view, "pingHost");
    // Blanks are enough to enable the button, but the click must start nothing: the output stays
    // hidden and the button keeps its caption "Ping".
    host->setText("  \t");
    EXPECT_TRUE(ping->isEnabled());
    ping->click();
    EXPECT_FALSE(child<QLabel>(*view, "pingOutput")->isVisible());
    EXPECT_EQ(ping->text(), "Ping");
}

TEST_F(NetworkAdaptersViewTest, AFailedApplyIsToldAndTheEditorReloaded)
{
    auto view = show();
    // 300 is above 255, the most an IPv4 octet can hold. The router text is changed as well, to
    // show that the reload covers the whole editor and not just the bad field.
    child<QLineEdit>(*view, "ipField")->setText("192.168.1.300");
    child<QLineEdit>(*view, "routerField")->setText("typed");
    child<QPushButton>(*view, "applyButton")->click();
    // The model has its message as soon as the click returns; the alert box comes later, so it is
    // waited for.
    ASSERT_TRUE(net.message().has_value());
    QMessageBox* alert = nullptr;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (alert = view->findChild<QMessageBox*>("networkAlert")) != nullptr; }));
    EXPECT_EQ(alert->windowTitle(), "Network");
    EXPECT_EQ(alert->text(), *net.message());
    // Plain text keeps any markup characters in a message from being rendered as rich text.
    EXPECT_EQ(alert->textFormat(), Qt::PlainText);
    EXPECT_EQ(child<QLineEdit>(*view, "ipField")->text(), "192.168.1.2");
    EXPECT_EQ(child<QLineEdit>(*view, "routerField")->text(), "192.168.1.1");
    // Closing the alert has to clear the message in the model as well, or the same failure would
    // still be pending there.
    alert->button(QMessageBox::Ok)->click();
    EXPECT_FALSE(net.message().has_value());
}

TEST_F(NetworkAdaptersViewTest, ProfilesAreSavedForTheAdapterAndDeletedById)
{
    auto view = show();
    EXPECT_NE(view->findChild<QLabel*>("noProfiles"), nullptr);
    // Goes through the real dialog once for each call. The assertion inside returns from the
    // lambda only, so the counts after the calls are what confirm the saves.
    const auto save = [&](const QString& name, bool accept = true) {
        child<QPushButton>(*view, "saveAsProfile")->click();
        auto* dialog = view->findChild<QDialog*>("saveProfileDialog");
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit*>("profileNameField")->setText(name);
        accept ? dialog->accept() : dialog->reject();
        // No event loop runs between two calls, so a dialog closed with deleteLater() would
        // linger. Flushing these deletes keeps the next findChild from returning the old dialog.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    // Of these four calls two leave a profile: the first is trimmed to "Office lab", the blank
    // name is refused, the repeated name is accepted as a second profile, and the cancelled one is
    // dropped.
    save(" \tOffice lab\t ");
    save("   ");
    save("Office lab");
    save("Cancelled", false);
    ASSERT_EQ(net.profiles().size(), 2);
    EXPECT_EQ(net.profiles()[0].name, "Office lab");
    EXPECT_EQ(net.profiles()[0].service, "enp0s31f6");
    EXPECT_FALSE(net.profiles()[0].dhcp);
    EXPECT_EQ(net.profiles()[0].ip, "192.168.1.2");
    EXPECT_NE(net.profiles()[0].id, net.profiles()[1].id);
    EXPECT_EQ(view->findChildren<QWidget*>("profileRow").size(), 2);

    // Another adapter's profiles are not listed here.
    choose(*view, "br0");
    EXPECT_TRUE(view->findChildren<QWidget*>("profileRow").isEmpty());
    choose(*view, "enp0s31f6");

    // Both profiles have the same name, so only the id can tell which one survived the deletion of
    // the first row.
    const QUuid second = net.profiles()[1].id;
    view->findChildren<QToolButton*>("profileDelete").first()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return net.profiles().size() == 1; }));
    EXPECT_EQ(net.profiles()[0].id, second);
    EXPECT_EQ(view->findChildren<QWidget*>("profileRow").size(), 1);
}

TEST(NetworkAdaptersViewLoadingTest, ReadsTheAdaptersFromNetworkManager)
{
    // The fake needs a session bus. Its device and the hold are set up before the client exists,
    // so the first GetDevices call is already caught.
    FakeNetworkManager fake;
    FakeNetworkManager::Device wired;
    wired.interface = "enp0s31f6";
    wired.carrier = true;
    wired.addresses = {{"192.168.1.2", 24}};
    wired.method = "manual";
    fake.addDevice(wired);
    fake.hold("GetDevices");
    NetworkManagerClient client {QDBusConnection::sessionBus(), fake.service()};
    NetworkModel net {{client}};
    NetworkAdaptersView view(net);
    view.show();
    auto* empty = view.findChild<QLabel*>("emptyText");
    // One held call means the request has arrived and has no answer yet, which is the moment to
    // check the reading text, the progress bar and the locked refresh button.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.heldCount() == 1; }));
    EXPECT_EQ(empty->text(), "Reading network adapters…");
    EXPECT_TRUE(view.findChild<QProgressBar*>("readingBar")->isVisible());
    EXPECT_FALSE(view.findChild<QToolButton*>("refreshButton")->isEnabled());
    // Lets the held reply go; the adapter then arrives and is selected without further input.
    fake.release(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.selected().has_value(); }));
    EXPECT_EQ(view.selected(), "enp0s31f6");
    EXPECT_EQ(view.findChild<QLabel*>("currentAddress")->text(), "192.168.1.2 / 24");
    EXPECT_FALSE(view.findChild<QLineEdit*>("ipField")->text().isEmpty());

    // Without NetworkManager the empty pane says so.
    NetworkManagerClient gone {QDBusConnection::sessionBus(), "org.vornhelm.NoSuchNetworkManager"};
    NetworkModel none {{gone}};
    NetworkAdaptersView nothing(none);
    nothing.show();
    // The absence of the service is learned through the event loop, so the text is checked only
    // after available() has turned false.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !none.available(); }));
    EXPECT_EQ(nothing.findChild<QLabel*>("emptyText")->text(),
              "NetworkManager is not running on this computer.");
}

TEST(NetworkAdaptersWindowTest, TheToolbarButtonAndTheMenuOpenOneWindow)
{
    TestAppModel app;
    NetworkManagerClient client {QDBusConnection(QStringLiteral("not connected"))};
    NetworkModel net {{client}};
    net.setDemo(true);
    net.setServices(demoServices());
    WindowRegistry windows(*app.model);
    ContentView* main = windows.open(mainWindowID);
    // The registry gets a function that returns the model by reference, so the window works on
    // this test's demo model.
    NetworkAdaptersView::registerWindow(windows, [&net]() -> NetworkModel& { return net; });
    auto* button = main->findChild<QAction*>("network-adapters");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isEnabled());
    button->trigger();
    auto* first = qobject_cast<NetworkAdaptersView*>(windows.toolWindow("network-adapters"));
    ASSERT_NE(first, nullptr);
    // The second way in must return the same window object, not open another beside it.
    app.model->sheetRequests().openWindow("network-adapters");
    EXPECT_EQ(windows.toolWindow("network-adapters"), first);
    EXPECT_EQ(first->windowTitle(), "Network Adapters");
    EXPECT_EQ(first->size(), QSize(820, 620));
    EXPECT_TRUE(QTest::qWaitFor([&] { return first->selected() == "enp0s31f6"; }));
    first->close();
}

} // namespace
