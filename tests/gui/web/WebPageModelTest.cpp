/*
 * Tests a web tab's page model through its terminal session: what gets loaded, how the status
 * moves between connecting, connected and disconnected, and where downloads end up. Some tests use
 * a fake engine and play its part by calling the model's WebEngineClient methods themselves; the
 * others load pages from a device on loopback and wait in the event loop. Both kinds share a
 * fixture whose services write what the model asks of the user into lists that the tests compare.
 * The engine choice and the timeout are read when a tab's page is made, so a test sets them before
 * it makes the tab.
 */
#include "gui/web/WebPageModel.h"
#include "core/model/WebAddresses.h"
#include "core/platform/Defaults.h"
#include "core/session/TerminalSession.h"
#include "gui/web/WebViewModule.h"

#include "FakeWebEngine.h"
#include "LoopbackPeers.h"
#include "TLSTestCertificates.h"
#include "WebFixture.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Status = TerminalSession::Status;

// The member order matters: defaults takes its path from dir, so dir has to be built first and
// destroyed last. The service lambdas capture this, so the lists and the settings must outlive the
// tabs, which holds as tabs are locals of the test bodies.
struct WebPageFixture : ::testing::Test
{
    QTemporaryDir dir;
    Defaults defaults {dir.filePath("settings.json")};
    QStringList revealed;
    // Addresses handed to the system browser, in the order of the calls.
    QStringList opened;
    QStringList alerts;
    // Points to the engine made last and does not own it: the model gets the unique_ptr. It stays
    // null until a tab makes its engine, and a second tab's engine replaces it.
    FakeWebEngine* fake = nullptr;
    bool useFake = false;
    // Twice the 30 seconds that waitFor allows by default, so with a real engine a test gives up
    // before the model's own load timeout can step in and change the status.
    int timeoutMs = 60'000;

    // Builds a new set of services for each page, from the fixture's values at that moment. A
    // later change to useFake or timeoutMs does not reach a page that already has its services.
    WebPageServices services()
    {
        WebPageServices s;
        if (useFake) {
            s.makeEngine = [this](WebEngineClient& client, QString*) {
                auto engine = std::make_unique<FakeWebEngine>(client);
                // The raw pointer is taken before the move, since engine is empty afterwards.
                fake = engine.get();
                return std::unique_ptr<WebEnginePage>(std::move(engine));
            };
        } else {
            s.makeEngine = &makeWebEnginePage;
        }
        s.prompts.alert = [this](const QString& text) { alerts << text; };
        s.prompts.reveal = [this](const QStringList& paths) { revealed += paths; };
        s.prompts.openURL = [this](const QUrl& url) { opened << url.toString(); };
        s.downloadsFolder = dir.filePath("Downloads");
        // Makes the folder on every call, so the model can write there even if a test has not made
        // it.
        s.launchFolder = [this]() -> std::expected<QString, QString> {
            QDir().mkpath(dir.filePath("java"));
            return dir.filePath("java");
        };
        s.loadTimeoutMs = timeoutMs;
        s.defaults = &defaults;
        // Launch files of the device are offered to Java; here the user picks Show File.
        s.java.confirmHandOff
            = [](const QString&, const QString&) { return JavaHandOffServices::Choice::showFile; };
        // Shares the list with prompts.reveal, so the tests count ordinary downloads and launch
        // files together.
        s.java.reveal = [this](const QString& file) { revealed << file; };
        return s;
    }

    // Makes a tab without connecting it. The list may be empty, which is how the case of a device
    // without an address is tested.
    std::shared_ptr<TerminalSession> webTab(const QStringList& addresses)
    {
        Session session;
        session.name = QStringLiteral("Device");
        session.proto = ConnProtocol::web;
        session.webAddresses = addresses;
        TerminalSession::Services tabServices;
        tabServices.defaults = &defaults;
        tabServices.makeWebPage = [this](TerminalSession& tab) { return makeWebPageModel(tab, services()); };
        return TerminalSession::create(session, tabServices);
    }

    // Runs the event loop while it waits, which the engine's callbacks and the model's timers
    // need. It gives false when the time is up, so callers wrap it in ASSERT_TRUE.
    static bool waitFor(const std::function<bool()>& done, int ms = 30'000)
    {
        return QTest::qWaitFor(done, ms);
    }
};

// ---- Decisions, on an engine that loads nothing --------------------------------------------------

struct WebPageDecisions : WebPageFixture
{
    // Set in the constructor, so it is in place before a test body makes its first tab.
    WebPageDecisions() { useFake = true; }
};

TEST_F(WebPageDecisions, TypedAddressesLoadOnlyWebPagesAndReconnectLoadsTheStartAgain)
{
    auto tab = webTab({"https://sw1.lab/"});
    WebPageModel* model = WebPageModel::of(*tab);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->address(), "https://sw1.lab/") << "the start address shows before anything loads";
    tab->connect();
    ASSERT_NE(fake, nullptr);
    EXPECT_EQ(tab->status(), Status::connecting());

    const struct
    {
        const char* typed;
        const char* loaded; // none: nothing loads
        // Checked only when true: a false row says nothing about whether a problem is shown.
        bool problem;
    } cases[] = {
        {"10.1.1.1", "https://10.1.1.1", false},
        {"  http://10.1.1.1  ", "http://10.1.1.1", false},
        {"   ", nullptr, false},
        {"file:///etc/passwd", nullptr, true},
        {"javascript:alert(1)", nullptr, false},
        {"ftp://10.1.1.1/", nullptr, true},
    };
    for (const auto& c : cases) {
        // Drops the load of the start address and those of earlier rows, so that the size tells
        // what this row alone caused.
        fake->loads.clear();
        model->loadAddress(QString::fromUtf8(c.typed));
        if (c.loaded) {
            ASSERT_EQ(fake->loads.size(), 1) << c.typed;
            EXPECT_EQ(fake->loads.first(), QUrl(QString::fromUtf8(c.loaded))) << c.typed;
        } else {
            EXPECT_TRUE(fake->loads.isEmpty()) << c.typed;
        }
        if (c.problem) {
            // The problem has to name the refused address, so the user can see which input it is
            // about.
            EXPECT_TRUE(model->problem() && model->problem()->contains(QString::fromUtf8(c.typed).trimmed()))
                << c.typed;
        }
    }
    EXPECT_EQ(tab->status(), Status::connecting()) << "typed loads leave the status to the page";

    fake->loads.clear();
    tab->connect();
    ASSERT_EQ(fake->loads.size(), 1);
    EXPECT_EQ(fake->loads.first(), QUrl("https://sw1.lab/"));
    // The last row, ftp, left a problem behind, so this shows that connecting again clears it.
    EXPECT_FALSE(model->problem());

    // Main-frame navigations elsewhere than the web are refused; sub-frames are the page's business.
    WebEngineClient& client = *model;
    // The second argument tells whether the main frame navigates.
    EXPECT_FALSE(client.acceptNavigation(QUrl("file:///etc/passwd"), true));
    EXPECT_TRUE(client.acceptNavigation(QUrl("https://sw1.lab/frame"), false));
    EXPECT_TRUE(client.acceptNavigation(QUrl("https://sw1.lab/next"), true));

    // Open in Browser: the current page, only on the web.
    model->openInBrowser();
    fake->current = QUrl("file:///etc/passwd");
    model->openInBrowser();
    EXPECT_EQ(opened, (QStringList {"https://sw1.lab/", "https://sw1.lab/"}));
}

// Walks through the ways a load can end without a page: no address, a stop, a disconnect and a
// timeout. The fake engine reports nothing after connect, so the test sends loadStarted and
// loadEnded itself.
TEST_F(WebPageDecisions, ATabNeverStaysConnectingWithoutALoad)
{
    // No address: disconnected with the reason.
    auto bare = webTab({});
    bare->connect();
    EXPECT_EQ(bare->status(), Status::disconnected("No web address"));
    EXPECT_EQ(WebPageModel::of(*bare)->problem(), "No web address");

    // Stopped before anything showed: disconnected; with a page shown: connected.
    auto tab = webTab({"https://sw1.lab/"});
    WebPageModel* model = WebPageModel::of(*tab);
    WebEngineClient& client = *model;
    tab->connect();
    client.loadStarted();
    EXPECT_TRUE(model->isLoading());
    model->stopOrReload();
    // The stop only reaches the engine here. The status changes with the cancelled outcome on the
    // next line, as a real engine would report it.
    EXPECT_EQ(fake->stops, 1);
    client.loadEnded({WebLoadOutcome::Kind::cancelled, 0, false, {}});
    EXPECT_EQ(tab->status(), Status::disconnected("Stopped"));

    // Stands for a page that shows: the model turns connected and takes the title. The cancelled
    // load further down relies on this page being there.
    fake->navigate(QUrl("https://sw1.lab/"), "Home");
    EXPECT_EQ(tab->status(), Status::connected());
    EXPECT_EQ(model->pageTitle(), "Home");
    tab->connect();
    client.loadStarted();
    client.loadEnded({WebLoadOutcome::Kind::cancelled, 0, false, {}});
    EXPECT_EQ(tab->status(), Status::connected()) << "the earlier page still shows";

    // Disconnect stops and says so.
    tab->disconnect();
    EXPECT_EQ(tab->status().kind, Status::Kind::disconnected);

    // A load that never ends is stopped and reported.
    timeoutMs = 50;
    auto slow = webTab({"https://sw2.lab/"});
    slow->connect();
    WebEngineClient& slowClient = *WebPageModel::of(*slow);
    slowClient.loadStarted();
    // No loadEnded is sent, so only the model's timeout can end this wait. The limit of 5 seconds
    // leaves ample room over the 50 ms.
    ASSERT_TRUE(waitFor([&] { return slow->status().kind == Status::Kind::disconnected; }, 5'000));
    EXPECT_EQ(slow->status(), Status::disconnected("The request timed out."));
    EXPECT_FALSE(WebPageModel::of(*slow)->isLoading());
}

// The tab's status keeps the short message, while the problem under the address bar starts with
// the same message and may add the hint. Both are checked for each row, so neither text can change
// alone.
TEST_F(WebPageDecisions, FailuresWordTheHintForOldSecurityOnlyUnderTheAddressBar)
{
    auto tab = webTab({"https://sw1.lab/"});
    WebPageModel* model = WebPageModel::of(*tab);
    WebEngineClient& client = *model;
    const struct
    {
        int code;
        bool certificate;
        bool hint;
    } cases[] = {{-107, false, true}, {-113, false, true},  {-218, false, true},
                 {-202, true, true},  {-102, false, false}, {-105, false, false}};
    for (const auto& c : cases) {
        // Starts a new attempt for each row, so the failure is judged from the connecting state
        // and not on top of the previous row's result.
        tab->connect();
        client.loadEnded({WebLoadOutcome::Kind::failed, c.code, c.certificate, "net::ERR"});
        ASSERT_TRUE(model->problem());
        EXPECT_EQ(model->problem()->contains("TLS 1.0"), c.hint) << c.code;
        EXPECT_EQ(tab->status().kind, Status::Kind::disconnected);
        EXPECT_FALSE(tab->status().message.contains("TLS 1.0")) << c.code;
        EXPECT_TRUE(model->problem()->startsWith(tab->status().message)) << c.code;
    }
    // Cancelled loads report nothing.
    tab->connect();
    // A page has to show first: a cancelled load without one would leave the tab disconnected.
    fake->navigate(QUrl("https://sw1.lab/"));
    client.loadEnded({WebLoadOutcome::Kind::cancelled, -3, false, {}});
    EXPECT_FALSE(model->problem());
    EXPECT_EQ(tab->status(), Status::connected());
}

// ---- Against a real engine and a device on loopback ----------------------------------------------

TEST_F(WebPageFixture, LoadsTheDevicePageAndKeepsNewWindowsInTheTab)
{
    // Runs for the length of the test and serves the pages on loopback. It is checked before use,
    // so that a device that failed to start is not taken for a fault of the model.
    WebFixture device;
    ASSERT_TRUE(device.isRunning());
    auto tab = webTab({device.url().toString()});
    WebPageModel* model = WebPageModel::of(*tab);
    tab->connect();
    EXPECT_EQ(tab->status(), Status::connecting());
    ASSERT_TRUE(waitFor([&] { return tab->status() == Status::connected(); }))
        << tab->status().message.toStdString();
    EXPECT_EQ(model->pageTitle(), "Device home");
    EXPECT_FALSE(model->canGoBack());

    // A link with a new-window target, and a script's window, open in the same page.
    for (const char* opener : {"/blank.html", "/popup.html"}) {
        model->loadAddress(device.url(QString::fromUtf8(opener)).toString());
        ASSERT_TRUE(waitFor([&] { return model->pageTitle() == "Second page"; })) << opener;
        // The opened page has become part of this page's history, which would not be so if it had
        // its own window.
        EXPECT_TRUE(model->canGoBack());
        EXPECT_EQ(model->address(), device.url("/second.html").toString());
        // Goes back to the first page between the rounds. Otherwise the title "Second page" from
        // the first round would satisfy the wait of the second at once.
        model->loadAddress(device.url().toString());
        ASSERT_TRUE(waitFor([&] { return model->pageTitle() == "Device home"; }));
    }

    // Reconnect loads the start address again.
    model->loadAddress(device.url("/second.html").toString());
    ASSERT_TRUE(waitFor([&] { return model->pageTitle() == "Second page"; }));
    tab->connect();
    EXPECT_EQ(tab->status(), Status::connecting());
    // Waits for the title as well as the status, since the title is what tells the start page from
    // the second page shown before.
    ASSERT_TRUE(
        waitFor([&] { return tab->status() == Status::connected() && model->pageTitle() == "Device home"; }));
}

TEST_F(WebPageFixture, UnreachableAndOldTLSDevicesSayWhy)
{
    // Nothing listens on this port, so the connection is refused and the test need not wait for a
    // timeout.
    const quint16 closed = LoopbackPeers::freePort();
    auto tab = webTab({QStringLiteral("http://127.0.0.1:%1/").arg(closed)});
    WebPageModel* model = WebPageModel::of(*tab);
    tab->connect();
    ASSERT_TRUE(waitFor([&] { return tab->status().kind == Status::Kind::disconnected; }));
    EXPECT_EQ(tab->status().message, "Could not connect to the server.");
    EXPECT_EQ(model->problem(), "Could not connect to the server.");

    // A device that speaks only TLS 1.0.
    const auto certificate = TLSTestCertificates::selfSignedA();
    const quint16 port = LoopbackPeers::freePort();
    QProcess device;
    device.setProcessChannelMode(QProcess::MergedChannels);
    // Offers TLS 1.0 alone. Security level 0 is needed because OpenSSL's higher levels can rule
    // out so old a protocol, and then the server could not offer it either.
    device.start("openssl",
                 {"s_server", "-tls1", "-cipher", "DEFAULT@SECLEVEL=0", "-accept",
                  QStringLiteral("127.0.0.1:%1").arg(port), "-cert", certificate.certificateFile, "-key",
                  certificate.keyFile, "-www", "-quiet"});
    ASSERT_TRUE(device.waitForStarted());
    // A started process is not yet a listening one, so this tries the port until it accepts.
    // Without it the tab could fail with a refused connection, which carries no hint about old
    // security.
    ASSERT_TRUE(waitFor(
        [&] {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port);
            return probe.waitForConnected(200);
        },
        10'000));
    auto old = webTab({QStringLiteral("https://127.0.0.1:%1/").arg(port)});
    WebPageModel* oldModel = WebPageModel::of(*old);
    old->connect();
    ASSERT_TRUE(waitFor([&] { return old->status().kind == Status::Kind::disconnected; }));
    ASSERT_TRUE(oldModel->problem());
    EXPECT_TRUE(oldModel->problem()->contains("old security (TLS 1.0), which this computer doesn't allow"))
        << oldModel->problem()->toStdString();
    EXPECT_FALSE(old->status().message.contains("TLS 1.0")) << old->status().message.toStdString();
    // Ends the server and waits for it, so the QProcess is not destroyed while its process still
    // runs.
    device.kill();
    device.waitForFinished();
}

// Ordinary downloads must not replace a file, so they get the next free number; launch files go to
// their own folder and do replace one. The counts of revealed files run on through the whole test.
TEST_F(WebPageFixture, LaunchFilesAreSavedPrivatelyAndDownloadsGetFreeNames)
{
    WebFixture device;
    ASSERT_TRUE(device.isRunning());
    // The start address itself is a download: nothing shows, and the tab says why.
    auto tab = webTab({device.url("/backup.cfg").toString()});
    WebPageModel* model = WebPageModel::of(*tab);
    QDir().mkpath(dir.filePath("Downloads"));
    // Takes the name before the download does, so the first one has to become "backup 2.cfg" and
    // the next "backup 3.cfg".
    QFile existing(dir.filePath("Downloads/backup.cfg"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("mine\n");
    existing.close();

    tab->connect();
    ASSERT_TRUE(waitFor([&] { return revealed.size() == 1; })) << model->problem().value_or("").toStdString();
    EXPECT_EQ(revealed.last(), dir.filePath("Downloads/backup 2.cfg"));
    // Awaited on its own, because the revealed file does not prove that the load's end has reached
    // the status.
    ASSERT_TRUE(waitFor([&] { return tab->status().kind != Status::Kind::connecting; }));
    EXPECT_EQ(tab->status(), Status::disconnected("The address was saved as a download"));
    model->loadAddress(device.url("/backup.cfg").toString());
    ASSERT_TRUE(waitFor([&] { return revealed.size() == 2; }));
    EXPECT_EQ(revealed.last(), dir.filePath("Downloads/backup 3.cfg"));
    QFile second(dir.filePath("Downloads/backup 3.cfg"));
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    EXPECT_EQ(second.readAll(), "hostname sw1\n");
    // Reads the user's file again after both downloads; its text differs from the device's, so an
    // overwrite would show.
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), "mine\n") << "an existing file is never overwritten";
    EXPECT_TRUE(model->downloads().isEmpty());

    // Launch files: by the address (any case) and by the MIME type, into the private folder,
    // replacing the older file of the same name.
    QDir().mkpath(dir.filePath("java"));
    // Its old text is not XML, so the check for "<?xml" below can tell the new file from this one.
    QFile older(dir.filePath("java/console.JNLP"));
    ASSERT_TRUE(older.open(QIODevice::WriteOnly));
    older.write("old");
    older.close();
    model->loadAddress(device.url("/console.JNLP").toString());
    ASSERT_TRUE(waitFor([&] { return revealed.size() == 3; }));
    EXPECT_EQ(revealed.last(), dir.filePath("java/console.JNLP"));
    ASSERT_TRUE(older.open(QIODevice::ReadOnly));
    EXPECT_TRUE(older.readAll().startsWith("<?xml")) << "the newer launch file replaced the older";
    // The address has no suffix, so the type sent with it must decide, and the saved name gains
    // .jnlp.
    model->loadAddress(device.url("/launch").toString());
    ASSERT_TRUE(waitFor([&] { return revealed.size() == 4; }));
    EXPECT_EQ(revealed.last(), dir.filePath("java/launch.jnlp"));
    EXPECT_FALSE(QFile::exists(dir.filePath("Downloads/launch"))) << "launch files never go to Downloads";
}

} // namespace
