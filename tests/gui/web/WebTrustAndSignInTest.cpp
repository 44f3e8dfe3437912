/*
 * Tests the questions a web tab puts to the user and what follows from the answers: trusting a
 * certificate, signing in and handing a launch file to Java. The fixture answers from its fields
 * and records what was asked, so a test sets an answer, connects a tab and compares the records.
 * Certificates and passwords are tried against a device on loopback; the Java part uses a fake
 * engine and a clock moved by hand. Trusted fingerprints are kept in the shared settings, so tabs
 * made one after another in a test see each other's decisions.
 */
#include "core/platform/Defaults.h"
#include "core/session/TerminalSession.h"
#include "core/session/WebTrust.h"
#include "gui/web/WebPageModel.h"
#include "gui/web/WebViewModule.h"

#include "FakeWebEngine.h"
#include "ManualWaitScheduler.h"
#include "TLSTestCertificates.h"
#include "WebFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Status = TerminalSession::Status;

// The lambdas capture this and read the fields when they are called, so a change of trust applies
// to the next question even in a tab made earlier.
struct WebTrustFixture : ::testing::Test
{
    QTemporaryDir dir;
    Defaults defaults {dir.filePath("settings.json")};
    QList<WebTrustQuestion> trustQuestions;
    bool trust = true;
    QStringList signIns;
    QStringList revealed;
    // Shared with the pages, so that advancing it here runs their waits without real time passing.
    std::shared_ptr<ManualWaitScheduler> clock = std::make_shared<ManualWaitScheduler>();
    QStringList started;
    // Read when the page is made, so a test has to set it before webTab.
    bool fake = false;
    QList<FakeWebEngine*> engines;

    std::shared_ptr<TerminalSession> webTab(const QString& address)
    {
        Session session;
        session.name = QStringLiteral("Device");
        session.proto = ConnProtocol::web;
        session.webAddresses = {address};
        TerminalSession::Services tabServices;
        tabServices.defaults = &defaults;
        tabServices.makeWebPage = [this](TerminalSession& tab) {
            WebPageServices s;
            if (fake) {
                s.makeEngine = [this](WebEngineClient& client, QString*) {
                    auto engine = std::make_unique<FakeWebEngine>(client);
                    engines << engine.get();
                    return std::unique_ptr<WebEnginePage>(std::move(engine));
                };
            } else {
                s.makeEngine = &makeWebEnginePage;
            }
            s.defaults = &defaults;
            s.prompts.trust = [this](const WebTrustQuestion& q) {
                trustQuestions << q;
                return trust;
            };
            // Gives the same wrong password each time, which drives the device to ask again until
            // the model stops it.
            s.prompts.signIn = [this](const QString& host, const QString& realm) {
                signIns << host + "|" + realm;
                return std::optional(std::pair {QStringLiteral("admin"), QStringLiteral("wrong")});
            };
            s.prompts.reveal = [this](const QStringList& paths) { revealed += paths; };
            s.downloadsFolder = dir.filePath("Downloads");
            s.launchFolder = [this]() -> std::expected<QString, QString> {
                QDir().mkpath(dir.filePath("java"));
                return dir.filePath("java");
            };
            s.clock = clock;
            s.java.confirmHandOff
                = [](const QString&, const QString&) { return JavaHandOffServices::Choice::openWithJava; };
            // Records the command line and starts nothing. The result true tells the caller that
            // the launch worked.
            s.java.start = [this](const QString& program, const QStringList& arguments) {
                started << program + " " + arguments.join(" ");
                return true;
            };
            return makeWebPageModel(tab, s);
        };
        return TerminalSession::create(session, tabServices);
    }

    static bool waitFor(const std::function<bool()>& done, int ms = 30'000)
    {
        return QTest::qWaitFor(done, ms);
    }
};

// Four tabs share one settings store, and the running count of questions shows which of them had
// to ask: refused and first ask, second does not, and changed asks again because the stored
// fingerprint differs.
TEST_F(WebTrustFixture, ASelfSignedDeviceIsTrustedOnceAndShowsTheBadge)
{
    const auto a = TLSTestCertificates::selfSignedA();
    WebFixture device({"--cert", a.certificateFile, "--key", a.keyFile});
    ASSERT_TRUE(device.isRunning());
    // The store's key is the origin, with scheme, host and port but no path or final slash. That
    // is why /second.html further down finds the same entry.
    const QString key = QStringLiteral("https://127.0.0.1:%1").arg(device.port());

    // Cancel: the load fails, nothing is stored.
    trust = false;
    auto refused = webTab(device.url().toString());
    refused->connect();
    ASSERT_TRUE(waitFor([&] { return refused->status().kind == Status::Kind::disconnected; }));
    ASSERT_EQ(trustQuestions.size(), 1);
    EXPECT_FALSE(trustQuestions.first().changed);
    EXPECT_EQ(trustQuestions.first().host, "127.0.0.1");
    EXPECT_EQ(trustQuestions.first().fingerprint.size(), 95);
    EXPECT_FALSE(trustedWebFingerprint(defaults, key));
    EXPECT_FALSE(WebPageModel::of(*refused)->trustedException());

    // Trust: stored under the origin, loaded, badge.
    trust = true;
    auto first = webTab(device.url().toString());
    first->connect();
    ASSERT_TRUE(waitFor([&] { return first->status() == Status::connected(); }))
        << first->status().message.toStdString();
    // One question from the refused tab and one from this tab: a refusal is not remembered, so the
    // next tab asks again.
    ASSERT_EQ(trustQuestions.size(), 2);
    EXPECT_EQ(trustedWebFingerprint(defaults, key), trustQuestions.last().fingerprint);
    EXPECT_TRUE(WebPageModel::of(*first)->trustedException());

    // Another tab of the device: no question, the badge all the same.
    auto second = webTab(device.url("/second.html").toString());
    // The badge comes from the stored exception and not from having asked in this tab.
    second->connect();
    ASSERT_TRUE(waitFor([&] { return second->status() == Status::connected(); }));
    EXPECT_EQ(trustQuestions.size(), 2);
    EXPECT_TRUE(WebPageModel::of(*second)->trustedException());

    // Another port with another certificate is its own entry; a stored fingerprint that differs asks as
    // changed, and Cancel keeps it.
    const auto b = TLSTestCertificates::selfSignedB();
    WebFixture replaced({"--cert", b.certificateFile, "--key", b.keyFile});
    ASSERT_TRUE(replaced.isRunning());
    const QString otherKey = QStringLiteral("https://127.0.0.1:%1").arg(replaced.port());
    // Puts the first device's fingerprint under the second device's origin, as if the certificate
    // behind that address had been exchanged. Without an entry the question would come as a new
    // one, with changed false.
    rememberWebFingerprint(defaults, otherKey, *trustedWebFingerprint(defaults, key));
    trust = false;
    auto changed = webTab(replaced.url().toString());
    changed->connect();
    ASSERT_TRUE(waitFor([&] { return changed->status().kind == Status::Kind::disconnected; }));
    ASSERT_EQ(trustQuestions.size(), 3);
    EXPECT_TRUE(trustQuestions.last().changed);
    EXPECT_EQ(trustedWebFingerprint(defaults, otherKey), trustedWebFingerprint(defaults, key));
    // The question shows the fingerprint of the certificate now presented, not the stored one.
    EXPECT_NE(trustQuestions.last().fingerprint, *trustedWebFingerprint(defaults, key));
}

// Each prompt adds "host|realm" to the list, so three equal entries mean three questions. The
// status must then leave connecting, which shows that the fourth challenge is not put to the user.
TEST_F(WebTrustFixture, AWrongPasswordIsAskedThreeTimesThenCancelled)
{
    for (const char* scheme : {"basic", "digest"}) {
        // The lists are compared as a whole, so the entries of the previous scheme have to go
        // first.
        signIns.clear();
        WebFixture device({"--user", "admin", "--password", "right", "--scheme", scheme});
        ASSERT_TRUE(device.isRunning());
        auto tab = webTab(device.url().toString());
        tab->connect();
        ASSERT_TRUE(waitFor([&] { return tab->status().kind != Status::Kind::connecting; })) << scheme;
        EXPECT_EQ(signIns, (QStringList(3, "127.0.0.1|Device"))) << scheme;
    }
    // A challenge without a realm shows an empty text.
    signIns.clear();
    WebFixture bare({"--user", "admin", "--password", "right", "--realm", "-"});
    auto tab = webTab(bare.url().toString());
    tab->connect();
    // Waits for a question as well, since a tab that ended without asking would leave the list
    // empty and first() needs an entry.
    ASSERT_TRUE(
        waitFor([&] { return !signIns.isEmpty() && tab->status().kind != Status::Kind::connecting; }));
    EXPECT_EQ(signIns.first(), "127.0.0.1|");
}

// The time counts from the latest file. The first comes at 0 s and the second at 9 s; at 18.999 s
// the second still shows, and 1 ms later its ten seconds are over.
TEST_F(WebTrustFixture, TheJavaBannerClearsTenSecondsAfterTheHandOff)
{
    fake = true;
    // Points to a folder that the test does not make, so the result does not depend on the Java
    // settings of the computer.
    defaults.set("javaDeploymentFolder", dir.filePath("no-java-folder"));
    defaults.set("javaWebStartLauncher", "/bin/true");
    auto tab = webTab("https://10.0.0.1/");
    WebPageModel* model = WebPageModel::of(*tab);
    tab->connect();
    WebEngineClient& client = *model;
    // Plays the engine's part of a download: asks the model for a path, creates an empty file
    // there and reports success under the same id. The hand-off happens within the last call, so
    // the caller can check it at once.
    auto deliver = [&](quint32 id, const QString& url, const QString& name) {
        const QString path = client.downloadRequested({id, QUrl(url), name, "application/x-java-jnlp-file"});
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        client.downloadEnded(id, true, {});
        return path;
    };
    const QString first = deliver(1, "https://10.0.0.1/console.jnlp", "console.jnlp");
    EXPECT_EQ(started, (QStringList {"/bin/true " + first}));
    EXPECT_EQ(model->javaFile(), first);
    clock->advance(9'000);
    const QString second = deliver(2, "https://10.0.0.1/other.jnlp", "other.jnlp");
    EXPECT_EQ(model->javaFile(), second);
    // Just short of ten seconds after the second file, but well past ten after the first, so a
    // timer left over from the first would already have cleared the banner.
    clock->advance(9'999);
    EXPECT_EQ(model->javaFile(), second) << "a newer file restarts the time";
    clock->advance(1);
    EXPECT_FALSE(model->javaFile());

    // A launch file from another device, or from a sub-frame, is only saved and shown.
    deliver(3, "https://10.9.9.9/console.jnlp", "console.jnlp");
    // The download request below is given no frame, so this earlier call is what tells the model
    // that the address came from a sub-frame. The order of the two lines matters.
    EXPECT_FALSE(client.acceptNavigation(QUrl("https://10.0.0.1/frame.jnlp"), false));
    deliver(4, "https://10.0.0.1/frame.jnlp", "frame.jnlp");
    // Still the two from before: the last two files raised the count of revealed files instead.
    EXPECT_EQ(started.size(), 2);
    EXPECT_EQ(revealed.size(), 2);
    EXPECT_FALSE(model->javaFile());
}

} // namespace
