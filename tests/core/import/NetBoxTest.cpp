#include "FakeNetBox.h"
#include "QtPrinters.h"
#include "TLSTestCertificates.h"

#include "core/import/ImportEngine.h"
#include "core/import/NetBoxClient.h"
#include "core/import/NetBoxForm.h"
#include "core/model/SessionPasswords.h"
#include "core/platform/Defaults.h"
#include "core/platform/ScriptSource.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSslCertificate>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

struct NetBoxWorld
{
    QTemporaryDir dir;
    Defaults defaults {dir.filePath(QStringLiteral("settings.json"))};
    CompiledInScripts scripts;
    NetBoxClient::Settings settings;

    NetBoxClient::Outcome fetch(const NetBoxClient::Request& request)
    {
        NetBoxClient client(defaults, settings);
        std::optional<NetBoxClient::Outcome> outcome;
        client.fetch(request, [&](const NetBoxClient::Outcome& o) { outcome = o; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 30000));
        return outcome.value_or(NetBoxClient::Failure {QStringLiteral("<no outcome>")});
    }
    NetBoxClient::Outcome fetch(const FakeNetBox& server, bool vms = false, bool allowSelfSigned = false)
    {
        return fetch({server.address(), QStringLiteral("t"), vms, allowSelfSigned});
    }
};

QString failure(const NetBoxClient::Outcome& outcome)
{
    const auto* f = std::get_if<NetBoxClient::Failure>(&outcome);
    return f ? f->message : QStringLiteral("<not a failure>");
}

// The names of the records a read collected, in order.
QStringList names(const NetBoxClient::Outcome& outcome)
{
    const auto* success = std::get_if<NetBoxClient::Success>(&outcome);
    if (!success)
        return {QStringLiteral("<failed: %1>").arg(failure(outcome))};
    QStringList found;
    for (const QJsonValue& v : QJsonDocument::fromJson(success->devices.toUtf8()).array())
        found << v.toObject().value(QStringLiteral("name")).toString();
    return found;
}

QList<QJsonObject> devices(int count, int first = 1)
{
    QList<QJsonObject> list;
    for (int i = first; i < first + count; ++i)
        list << FakeNetBox::device(i, QStringLiteral("sw%1").arg(i), QStringLiteral("Berlin"),
                                   QStringLiteral("Access"), QStringLiteral("active"),
                                   QStringLiteral("10.0.0.%1/24").arg(i));
    return list;
}

QByteArray fingerprintOf(const QByteArray& pem)
{
    return QCryptographicHash::hash(QSslCertificate(pem).toDer(), QCryptographicHash::Sha256)
        .toHex()
        .toUpper();
}

} // namespace

TEST(NetBoxClientTest, AddressesAreNormalised)
{
    struct Case
    {
        const char* typed;
        const char* base; // empty: not valid
        bool plain;
        bool loopback;
    };
    const Case cases[] = {
        {"nb.lab", "https://nb.lab", false, false},
        {"HTTPS://nb:8443/api/", "https://nb:8443", false, false},
        {"https://nb.lab//", "https://nb.lab", false, false},
        {"nb.lab/netbox/api/api", "https://nb.lab/netbox/api", false, false},
        {"https://user:secret@nb.lab/api?x=1#top", "https://nb.lab", false, false},
        {"http://nb", "http://nb", true, false},
        {"Http://127.0.0.1:8000/", "http://127.0.0.1:8000", true, true},
        {"http://localhost", "http://localhost", true, true},
        {"http://[::1]:8000", "http://[::1]:8000", true, true},
        // A host whose name begins with the letters of a scheme is still a host.
        {"httpbin.lab", "https://httpbin.lab", false, false},
        {"https://", "", false, false},
        {"http:///api", "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto address = NetBoxClient::normalise(QString::fromUtf8(c.typed));
        if (QByteArray(c.base).isEmpty()) {
            ASSERT_FALSE(address.has_value());
            EXPECT_EQ(address.error().message, QStringLiteral("That isn’t a valid address."));
            continue;
        }
        ASSERT_TRUE(address.has_value());
        EXPECT_EQ(address->base, QString::fromUtf8(c.base));
        EXPECT_EQ(address->plainHTTP(), c.plain);
        EXPECT_EQ(address->loopback, c.loopback);
    }
    EXPECT_EQ(NetBoxClient::normalise(QStringLiteral("HTTPS://nb:8443/api/"))->hostPort(),
              QStringLiteral("nb:8443"));
    EXPECT_EQ(NetBoxClient::normalise(QStringLiteral("nb.lab"))->hostPort(), QStringLiteral("nb.lab:443"));
}

TEST(NetBoxClientTest, PagesAreReadOnTheTypedBase)
{
    NetBoxWorld w;
    FakeNetBox server;
    server.setDevices(devices(5));
    server.setVirtualMachines(
        {FakeNetBox::virtualMachine(9, QStringLiteral("vm1"), QStringLiteral("Prod"), QStringLiteral("App"),
                                    QStringLiteral("10.9.0.1/24"))});
    server.setPageSize(2);
    // "next" names another host and port: only its query is used.
    server.setNextHost("elsewhere.example:9");
    EXPECT_EQ(names(w.fetch(server, true)), (QStringList {"sw1", "sw2", "sw3", "sw4", "sw5", "vm1"}));
    const QList<FakeNetBox::Request> asked = server.requests();
    ASSERT_EQ(asked.size(), 4);
    EXPECT_EQ(asked[0].path, "/api/dcim/devices/");
    EXPECT_EQ(asked[0].query, "limit=500");
    EXPECT_EQ(asked[1].query, "limit=2&offset=2");
    EXPECT_EQ(asked[2].query, "limit=2&offset=4");
    EXPECT_EQ(asked[3].path, "/api/virtualization/virtual-machines/");
    for (const FakeNetBox::Request& r : asked) {
        EXPECT_EQ(r.headers.value("authorization"), "Token t");
        EXPECT_EQ(r.headers.value("accept"), "application/json");
        EXPECT_FALSE(r.headers.contains("cookie"));
    }

    // Without virtual machines only the devices are asked for.
    FakeNetBox devicesOnly;
    devicesOnly.setDevices(devices(2));
    EXPECT_EQ(names(w.fetch(devicesOnly, false)), (QStringList {"sw1", "sw2"}));
    ASSERT_EQ(devicesOnly.requests().size(), 1);
}

TEST(NetBoxClientTest, AtMostAHundredPagesPerEndpoint)
{
    NetBoxWorld w;
    FakeNetBox server;
    server.setDevices(devices(150));
    server.setPageSize(1);
    const QStringList read = names(w.fetch(server));
    EXPECT_EQ(read.size(), 100);
    EXPECT_EQ(read.last(), QStringLiteral("sw100"));
    EXPECT_EQ(server.requests().size(), 100);
}

TEST(NetBoxClientTest, FailuresEndTheReadWithTheirText)
{
    struct Case
    {
        const char* what;
        int request;
        FakeNetBox::Fault fault;
        QString text;
    };
    const FakeNetBox::Fault refused = FakeNetBox::answer(401, R"({"detail":"Invalid token."})");
    const FakeNetBox::Fault missing = FakeNetBox::answer(404, R"({"detail":"Not found."})");
    const FakeNetBox::Fault html
        = FakeNetBox::answer(200, "<html><body>Welcome to nginx!</body></html>", "text/html");
    const FakeNetBox::Fault list = FakeNetBox::answer(200, "[1, 2]");
    const FakeNetBox::Fault slow = FakeNetBox::stalled();
    const Case cases[] = {
        {"401 on page 3", 3, refused,
         QStringLiteral("NetBox refused the token (401). Check it has read access.")},
        {"404", 1, missing, QStringLiteral("NetBox answered 404 for /api/dcim/devices/")},
        {"HTML", 1, html, QStringLiteral("That address didn’t answer like NetBox (no JSON).")},
        {"JSON not an object", 2, list, QStringLiteral("That address didn’t answer like NetBox (no JSON).")},
        {"slow", 2, slow, QStringLiteral("NetBox didn’t answer within 20 seconds.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NetBoxWorld w;
        w.settings.timeout = 400ms;
        FakeNetBox server;
        server.setDevices(devices(10));
        server.setPageSize(2);
        server.setFault(c.request, c.fault);
        EXPECT_EQ(failure(w.fetch(server, true)), c.text);
        EXPECT_EQ(server.requests().size(), c.request);
    }
    // A wrong token is refused on the first page.
    NetBoxWorld w;
    FakeNetBox server;
    EXPECT_EQ(failure(w.fetch({server.address(), QStringLiteral("wrong"), false, false})),
              QStringLiteral("NetBox refused the token (403). Check it has read access."));
    // Nobody listening: the system's text.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 closed = probe.serverPort();
    probe.close();
    const QString refusedText = failure(
        w.fetch({QStringLiteral("http://127.0.0.1:%1").arg(closed), QStringLiteral("t"), false, false}));
    EXPECT_FALSE(refusedText.isEmpty());
    EXPECT_NE(refusedText, QStringLiteral("<not a failure>"));
}

TEST(NetBoxClientTest, RedirectsStayOnTheTypedHost)
{
    NetBoxWorld w;
    FakeNetBox server;
    server.setDevices(devices(1));
    // To another host name (even of this computer): not followed, the token stays here.
    server.setFault(
        1,
        FakeNetBox::answer(
            302, {}, "text/html",
            QStringLiteral("http://localhost:%1/api/dcim/devices/?limit=500").arg(server.port()).toUtf8()));
    EXPECT_EQ(failure(w.fetch(server)), QStringLiteral("NetBox answered 302 for /api/dcim/devices/"));
    EXPECT_EQ(server.requests().size(), 1);

    // On the same host: followed, with the token.
    FakeNetBox same;
    same.setDevices(devices(1));
    same.setFault(1, FakeNetBox::answer(301, {}, "text/html", "/api/dcim/devices/?limit=500&moved=1"));
    EXPECT_EQ(names(w.fetch(same)), QStringList {QStringLiteral("sw1")});
    ASSERT_EQ(same.requests().size(), 2);
    EXPECT_EQ(same.requests()[1].query, "limit=500&moved=1");
    EXPECT_EQ(same.requests()[1].headers.value("authorization"), "Token t");
}

TEST(NetBoxClientTest, CertificatesAreCheckedAndTrustedOnlyByFingerprint)
{
    NetBoxWorld w;
    const auto selfA = TLSTestCertificates::selfSignedA();
    FakeNetBox server({true, selfA});
    server.setDevices(devices(2));
    // The switch off: the platform's checks decide.
    EXPECT_EQ(
        failure(w.fetch(server, false, false)),
        QStringLiteral("The server’s certificate isn’t trusted. If it’s your own NetBox with a self-signed "
                       "certificate, tick “Allow a self-signed certificate”."));
    // On: the user is asked about this certificate, by its fingerprint.
    const auto question = w.fetch(server, false, true);
    const auto* untrusted = std::get_if<NetBoxClient::UntrustedCertificate>(&question);
    ASSERT_NE(untrusted, nullptr) << failure(question).toStdString();
    EXPECT_EQ(untrusted->hostPort, QStringLiteral("127.0.0.1:%1").arg(server.port()));
    EXPECT_EQ(QString(untrusted->fingerprint).remove(u':').toLatin1(), fingerprintOf(selfA.certificate));
    EXPECT_FALSE(untrusted->changed);
    EXPECT_TRUE(server.requests().isEmpty());

    // A certificate signed by a trusted authority passes without a question, the switch off.
    NetBoxWorld trusting;
    trusting.settings.extraAuthorities = QSslCertificate::fromData(TLSTestCertificates::caCertificate());
    FakeNetBox signedServer({true, TLSTestCertificates::caSigned()});
    signedServer.setDevices(devices(1));
    EXPECT_EQ(names(trusting.fetch(signedServer)), QStringList {QStringLiteral("sw1")});
    // One made out for another name fails even with the switch on and its authority trusted.
    FakeNetBox wrongName({true, TLSTestCertificates::otherName()});
    EXPECT_EQ(failure(trusting.fetch(wrongName, false, true)),
              QStringLiteral("The server’s certificate isn’t valid for this address, or has expired."));
    EXPECT_TRUE(wrongName.requests().isEmpty());
}

namespace {

struct FormWorld : NetBoxWorld
{
    std::optional<ImportResult> result;
    int backs = 0;
    QMap<QString, QString> keyring;
    std::unique_ptr<NetBoxForm> form;

    NetBoxForm::TokenStore tokens()
    {
        NetBoxForm::TokenStore store;
        store.read = [this](const QString& account, QObject*,
                            std::function<void(std::optional<QString>)> done) {
            done(keyring.contains(account) ? std::optional<QString>(keyring.value(account)) : std::nullopt);
        };
        store.save = [this](const QString& token, const QString& account) { keyring.insert(account, token); };
        return store;
    }
    NetBoxForm& make()
    {
        form = std::make_unique<NetBoxForm>(
            NetBoxForm::Services {defaults, scripts, tokens(), settings}, [this] { ++backs; },
            [this](const ImportResult& r) { result = r; });
        return *form;
    }
    void read()
    {
        form->readDevices();
        EXPECT_TRUE(QTest::qWaitFor([this] { return !form->busy(); }, 30000));
    }
};

} // namespace

TEST(NetBoxFormTest, AReadWithSessionsGoesToTheSheetAndKeepsTheToken)
{
    FormWorld w;
    FakeNetBox server;
    server.setToken("s3cr3t-t0ken");
    server.setDevices(
        {FakeNetBox::device(1, QStringLiteral("core1"), QStringLiteral("Berlin"), QStringLiteral("Core"),
                            QStringLiteral("active"), QStringLiteral("10.0.0.1/24")),
         FakeNetBox::device(2, QStringLiteral("spare"), QStringLiteral("Berlin"), QStringLiteral("Core"),
                            QStringLiteral("planned"), QStringLiteral("10.0.0.2/24"))});
    NetBoxForm& form = w.make();
    EXPECT_EQ(form.status(),
              QStringLiteral("Vornhelm only reads from NetBox. The token is kept in your keyring."));
    EXPECT_TRUE(form.vms());
    EXPECT_TRUE(form.activeOnly());
    EXPECT_FALSE(form.insecure());
    EXPECT_FALSE(form.canRead());
    form.setAddress(QStringLiteral(" \t") + server.address() + QStringLiteral("/api/\t"));
    form.setToken(QStringLiteral(" \t "));
    EXPECT_FALSE(form.canRead());
    form.setToken(QStringLiteral("s3cr3t-t0ken "));
    form.setUsername(QStringLiteral(" admin "));
    // Plain HTTP to this computer needs no consent.
    EXPECT_FALSE(form.needsPlainHTTPConsent());
    ASSERT_TRUE(form.canRead());
    w.read();
    ASSERT_TRUE(w.result.has_value()) << form.status().toStdString();
    ASSERT_EQ(w.result->sessions.size(), 1);
    EXPECT_EQ(w.result->sessions[0].username, QStringLiteral("admin"));
    EXPECT_EQ(form.token(), QString());
    EXPECT_EQ(form.status(), QStringLiteral("Reading devices…"));
    const QString account = QStringLiteral("netbox ") + server.address();
    EXPECT_EQ(w.keyring, (QMap<QString, QString> {{account, QStringLiteral("s3cr3t-t0ken")}}));

    // The next form on that address opens with the token; the settings never hold it.
    NetBoxForm& again = w.make();
    EXPECT_EQ(again.token(), QStringLiteral("s3cr3t-t0ken"));
    EXPECT_EQ(again.address().trimmed(), server.address() + QStringLiteral("/api/"));
    QFile settings(w.defaults.filePath());
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_FALSE(settings.readAll().contains("s3cr3t"));
}

TEST(NetBoxFormTest, StatusTellsWhyNothingCameIn)
{
    FormWorld w;
    FakeNetBox server;
    NetBoxForm& form = w.make();
    form.setAddress(server.address());
    form.setToken(QStringLiteral("t"));
    w.read();
    EXPECT_EQ(form.status(), QStringLiteral("NetBox returned no devices."));
    server.setDevices({FakeNetBox::device(1, QStringLiteral("a"), QStringLiteral("X"), QStringLiteral("Y"),
                                          QStringLiteral("offline"), QStringLiteral("10.0.0.1/24")),
                       FakeNetBox::device(2, QStringLiteral("b"), QStringLiteral("X"), QStringLiteral("Y"))});
    w.read();
    EXPECT_EQ(form.status(),
              QStringLiteral("None of NetBox’s devices can be imported (2 skipped — e.g. not Active)."));
    EXPECT_FALSE(w.result.has_value());
    EXPECT_EQ(form.token(), QStringLiteral("t"));
    EXPECT_TRUE(w.keyring.isEmpty());
    // Requests are counted across reads: two each so far.
    server.setFault(5, FakeNetBox::answer(500, "oops", "text/plain"));
    w.read();
    EXPECT_EQ(form.status(), QStringLiteral("NetBox answered 500 for /api/dcim/devices/"));
    form.back();
    EXPECT_EQ(w.backs, 1);
}

TEST(NetBoxFormTest, PlainHTTPToAnotherHostNeedsTheTick)
{
    FormWorld w;
    NetBoxForm& form = w.make();
    form.setToken(QStringLiteral("t"));
    form.setAddress(QStringLiteral("http://nb.lab"));
    EXPECT_TRUE(form.needsPlainHTTPConsent());
    EXPECT_FALSE(form.canRead());
    form.readDevices();
    EXPECT_FALSE(form.busy());
    EXPECT_EQ(form.status(), QStringLiteral("The token will be sent unencrypted to this address."));
    form.setPlainHTTPAllowed(true);
    EXPECT_TRUE(form.canRead());
    // Remembered per address.
    form.setAddress(QStringLiteral("http://other.lab"));
    EXPECT_FALSE(form.canRead());
    form.setAddress(QStringLiteral("HTTP://nb.lab/api/"));
    EXPECT_TRUE(form.canRead());
    form.setAddress(QStringLiteral("https://nb.lab"));
    EXPECT_FALSE(form.needsPlainHTTPConsent());
}

TEST(NetBoxFormTest, TrustingACertificateReadsAgainAndAnotherOneIsAskedAbout)
{
    FormWorld w;
    FakeNetBox server({true, TLSTestCertificates::selfSignedA()});
    server.setDevices(devices(1));
    NetBoxForm& form = w.make();
    form.setAddress(QStringLiteral("127.0.0.1:%1").arg(server.port()));
    form.setToken(QStringLiteral("t"));
    form.setInsecure(true);
    w.read();
    ASSERT_TRUE(form.certificateQuestion().has_value()) << form.status().toStdString();
    form.trustCertificate();
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.result.has_value(); }, 30000)) << form.status().toStdString();
    EXPECT_TRUE(w.defaults.object(NetBoxClient::trustedCertificatesKey)
                    .toMap()
                    .contains(QStringLiteral("127.0.0.1:%1").arg(server.port())));

    // Trusted now: read without a question.
    w.result.reset();
    form.setToken(QStringLiteral("t"));
    w.read();
    EXPECT_TRUE(w.result.has_value());

    // Another certificate on the same host and port.
    server.setCertificate(TLSTestCertificates::selfSignedB());
    w.result.reset();
    form.setToken(QStringLiteral("t"));
    w.read();
    ASSERT_TRUE(form.certificateQuestion().has_value());
    EXPECT_TRUE(form.certificateQuestion()->changed);
    EXPECT_EQ(form.status(), QStringLiteral("The server’s certificate changed since you allowed it."));
    form.declineCertificate();
    EXPECT_FALSE(w.result.has_value());
    EXPECT_EQ(form.status(), QStringLiteral("The server’s certificate changed since you allowed it."));
}

TEST(NetBoxFormTest, TheTokenLivesInTheKeyring)
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "no session bus with a keyring (scripts/test provides one)";
    FormWorld w;
    SessionPasswords keyring;
    NetBoxForm::TokenStore store;
    store.read = [&keyring](const QString& account, QObject* context, auto done) {
        keyring.readAccountItem(account, context, std::move(done));
    };
    store.save = [&keyring](const QString& token, const QString& account) {
        keyring.saveAccountItem(token, account);
    };
    FakeNetBox server;
    const QByteArray token = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    server.setToken(token);
    server.setDevices(devices(1));
    w.defaults.set(NetBoxForm::urlKey, server.address());
    NetBoxForm form({w.defaults, w.scripts, store, w.settings}, {},
                    [&w](const ImportResult& r) { w.result = r; });
    form.setToken(QString::fromLatin1(token));
    form.readDevices();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.result.has_value(); }, 30000)) << form.status().toStdString();
    NetBoxForm reopened({w.defaults, w.scripts, store, w.settings}, {}, {});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !reopened.token().isEmpty(); }, 20000));
    EXPECT_EQ(reopened.token(), QString::fromLatin1(token));
    bool deleted = false;
    keyring.deleteAccountItem(NetBoxClient::tokenAccount(server.address()), nullptr,
                              [&deleted](bool) { deleted = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return deleted; }, 20000));
}

TEST(NetBoxMappingTest, RecordsBecomeSessionsInSiteAndRoleFolders)
{
    NetBoxWorld w;
    ImportServices services(w.scripts, Session(w.defaults));
    QJsonObject oldRole = FakeNetBox::device(5, QStringLiteral("legacy"), QStringLiteral("Lab/2"), QString(),
                                             QStringLiteral("active"), QStringLiteral("192.0.2.5/32"));
    oldRole.insert(QStringLiteral("device_role"),
                   QJsonObject {{QStringLiteral("name"), QStringLiteral("Edge")}});
    const QJsonArray records {
        FakeNetBox::device(1, QStringLiteral("core1"), QStringLiteral("Berlin"), QStringLiteral("Core"),
                           QStringLiteral("active"), QStringLiteral("10.0.0.1/24"),
                           QStringLiteral("2001:db8::1/64")),
        FakeNetBox::device(2, QStringLiteral("v6only"), QStringLiteral("Berlin"), QString(),
                           QStringLiteral("active"), QString(), QStringLiteral("2001:db8::2/64")),
        FakeNetBox::device(3, QStringLiteral("spare"), QStringLiteral("Berlin"), QStringLiteral("Core"),
                           QStringLiteral("planned"), QStringLiteral("10.0.0.3/24")),
        FakeNetBox::device(4, QStringLiteral("unaddressed"), QStringLiteral("Berlin"),
                           QStringLiteral("Core")),
        oldRole,
        FakeNetBox::virtualMachine(6, QStringLiteral("app1"), QStringLiteral("Prod Cluster"),
                                   QStringLiteral("App"), QStringLiteral("10.6.0.1/16")),
        QJsonValue(42),
    };
    const auto map = [&](bool activeOnly) {
        return importNetBoxDevices(services,
                                   QString::fromUtf8(QJsonDocument(records).toJson(QJsonDocument::Compact)),
                                   QStringLiteral("https://nb.lab"), QStringLiteral("admin"), activeOnly);
    };
    const ImportResult r = map(true);
    EXPECT_EQ(r.source, QStringLiteral("NetBox"));
    struct Expected
    {
        const char* name;
        const char* host;
        const char* folder;
    };
    const Expected expected[] = {
        {"core1", "10.0.0.1", "NetBox/Berlin/Core"},
        {"v6only", "2001:db8::2", "NetBox/Berlin"},
        {"legacy", "192.0.2.5", "NetBox/Lab-2/Edge"},
        {"app1", "10.6.0.1", "NetBox/Prod Cluster/App"},
    };
    ASSERT_EQ(r.sessions.size(), std::size(expected));
    for (qsizetype i = 0; i < r.sessions.size(); ++i) {
        const Session& s = r.sessions[i];
        EXPECT_EQ(s.name, QString::fromUtf8(expected[i].name));
        EXPECT_EQ(s.host, QString::fromUtf8(expected[i].host)) << expected[i].name;
        EXPECT_EQ(s.folder, QString::fromUtf8(expected[i].folder)) << expected[i].name;
        EXPECT_EQ(s.proto, ConnProtocol::ssh);
        EXPECT_EQ(s.port, 22);
        EXPECT_EQ(s.username, QStringLiteral("admin"));
    }
    EXPECT_EQ(r.skipped,
              (QList<ImportResult::Skipped> {
                  {QStringLiteral("spare"), QStringLiteral("Status Planned, not Active.")},
                  {QStringLiteral("unaddressed"), QStringLiteral("No primary IP address.")}}));
    // Every status counts when only Active is not asked for.
    EXPECT_EQ(map(false).sessions.size(), 5);
}
