#include "core/platform/Defaults.h"
#include "core/session/TerminalSession.h"
#include "gui/harness/ExtraShots.h"
#include "gui/web/WebPageModel.h"
#include "gui/web/WebViewModule.h"

#include "FakeWebEngine.h"
#include "WebFixture.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Status = TerminalSession::Status;

// Web tabs whose engine is the real one, refusing everything beyond loopback unless `anywhere`.
struct LoopbackWebTabs : ::testing::Test
{
    QTemporaryDir dir;
    Defaults defaults {dir.filePath("settings.json")};

    std::shared_ptr<TerminalSession> webTab(const QString& address, bool anywhere = false)
    {
        Session session;
        session.name = QStringLiteral("Device");
        session.proto = ConnProtocol::web;
        session.webAddresses = {address};
        TerminalSession::Services tabServices;
        tabServices.defaults = &defaults;
        tabServices.makeWebPage = [this, anywhere](TerminalSession& tab) {
            WebPageServices s;
            s.makeEngine = anywhere ? &makeWebEnginePage : &makeLoopbackWebEnginePage;
            s.defaults = &defaults;
            s.downloadsFolder = dir.filePath("Downloads");
            return makeWebPageModel(tab, s);
        };
        return TerminalSession::create(session, tabServices);
    }

    static bool waitFor(const std::function<bool()>& done, int ms = 30'000)
    {
        return QTest::qWaitFor(done, ms);
    }
};

// An IPv4 address of this computer that is not loopback, or none.
std::optional<QHostAddress> outsideAddress()
{
    for (const QHostAddress& address : QNetworkInterface::allAddresses())
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback()
            && !address.isLinkLocal())
            return address;
    return std::nullopt;
}

TEST_F(LoopbackWebTabs, AnAddressBeyondLoopbackIsNeverContacted)
{
    const auto outside = outsideAddress();
    if (!outside)
        GTEST_SKIP() << "this computer has no address beyond loopback";
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(*outside));
    int contacts = 0;
    QObject::connect(&listener, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = listener.nextPendingConnection()) {
            ++contacts;
            socket->close();
        }
    });
    const QString address
        = QStringLiteral("http://%1:%2/").arg(outside->toString()).arg(listener.serverPort());

    auto refused = webTab(address);
    refused->connect();
    ASSERT_TRUE(waitFor([&] { return refused->status().kind == Status::Kind::disconnected; }));
    // The engine's network service is a process of its own: a connection it still made would come
    // at a moment nothing here can observe, so this waits a while.
    QTest::qWait(300);
    EXPECT_EQ(contacts, 0) << refused->status().message.toStdString();
    EXPECT_TRUE(WebPageModel::of(*refused)->problem());

    // The same address is reachable for a page that may go anywhere.
    auto open = webTab(address, true);
    open->connect();
    EXPECT_TRUE(waitFor([&] { return contacts > 0; }));
}

TEST_F(LoopbackWebTabs, LoopbackDevicesStillLoad)
{
    WebFixture device;
    ASSERT_TRUE(device.isRunning());
    auto tab = webTab(device.url().toString());
    tab->connect();
    ASSERT_TRUE(waitFor([&] { return tab->status() == Status::connected(); }))
        << tab->status().message.toStdString();
    EXPECT_EQ(WebPageModel::of(*tab)->pageTitle(), "Device home");
}

TEST_F(LoopbackWebTabs, TheDevicePageShowsInPlaceOfTheRefusedSwitch)
{
    const QUrl base(QStringLiteral("https://10.10.0.2/"));
    auto tab = webTab(base.toString());
    WebPageModel* web = WebPageModel::of(*tab);
    tab->connect();
    ASSERT_TRUE(waitFor([&] { return tab->status().kind == Status::Kind::disconnected; }));

    web->showHtml(deviceManagerPage(), base);
    ASSERT_TRUE(waitFor([&] { return web->pageTitle() == QStringLiteral("core-sw1 \u00B7 Device Manager"); }))
        << web->pageTitle().toStdString();
    EXPECT_TRUE(waitFor([&] { return tab->status() == Status::connected(); }))
        << tab->status().message.toStdString();
    EXPECT_FALSE(web->problem()) << web->problem().value_or(QString()).toStdString();
    EXPECT_FALSE(web->isLoading());
}

TEST(WebShowHtml, StopsTheLoadThenShowsTheTextOnItsBase)
{
    QTemporaryDir dir;
    Defaults defaults(dir.filePath("settings.json"));
    FakeWebEngine* fake = nullptr;
    Session session;
    session.proto = ConnProtocol::web;
    session.webAddresses = {"https://10.10.0.2/"};
    TerminalSession::Services tabServices;
    tabServices.defaults = &defaults;
    tabServices.makeWebPage = [&](TerminalSession& tab) {
        WebPageServices s;
        s.defaults = &defaults;
        s.makeEngine = [&fake](WebEngineClient& client, QString*) {
            auto engine = std::make_unique<FakeWebEngine>(client);
            fake = engine.get();
            return std::unique_ptr<WebEnginePage>(std::move(engine));
        };
        return makeWebPageModel(tab, s);
    };
    auto tab = TerminalSession::create(session, tabServices);
    WebPageModel* web = WebPageModel::of(*tab);
    tab->connect();
    ASSERT_TRUE(fake);
    const int stops = fake->stops;
    web->showHtml("<p>page</p>", QUrl("https://10.10.0.2/"));
    EXPECT_EQ(fake->stops, stops + 1);
    ASSERT_EQ(fake->pages.size(), 1);
    EXPECT_EQ(fake->pages[0].second, QUrl("https://10.10.0.2/"));
    // The text's own address may show in the main frame; other data addresses may not.
    auto* client = static_cast<WebEngineClient*>(web);
    EXPECT_TRUE(client->acceptNavigation(QUrl("data:text/html;charset=UTF-8,%3Cp%3Epage"), true));
    web->loadAddress("https://10.10.0.3/");
    EXPECT_FALSE(client->acceptNavigation(QUrl("data:text/html,x"), true));
}

} // namespace
