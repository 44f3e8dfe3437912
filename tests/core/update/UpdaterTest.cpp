/*
 * Runs an Updater against a local fake HTTPS server and a hand-moved clock, then compares its
 * state, the sheet flag, the stored settings and the requests received. The fixture builds the
 * settings first and an updater over them, and a test may rebuild both while server and clock live
 * on. Checks are asynchronous, so a test registers the server's answer, starts a check or a timer
 * tick, waits, and then asserts. The last tests need no server: they call the version comparison
 * and the install-kind rules directly.
 */
#include "core/update/Updater.h"
#include "core/platform/Defaults.h"
#include "core/update/InstallKind.h"
#include "core/update/ManagedPreferences.h"

#include "FakeUpdateServer.h"
#include "ManualWaitScheduler.h"
#include "TLSTestCertificates.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Answers are registered under this path, and the request test compares it exactly, without the
// query.
const QByteArray latestPath = "/wp-json/vornhelm/v1/latest";

// An updater whose state a test may set, as the installation would.
class TestUpdater : public Updater
{
public:
    using Updater::setState;
    using Updater::Updater;
};

// Builds a release description as JSON text. `extra` is pasted in raw after the notes, so it must
// begin with a comma: `,"size":3` gives a further key. The version isn't escaped, so it must hold
// no quotes or backslashes.
QByteArray release(const QString& version, const QByteArray& extra = {})
{
    return R"({"version":")" + version.toUtf8()
        + R"(","sha256":"ab12","url":"https://127.0.0.1/v.tar.gz","notes":"Fixes.")" + extra + "}";
}

// The body goes out as given, so this also serves broken JSON and error pages. A redirect adds its
// headers to the returned answer.
FakeUpdateServer::Answer json(const QByteArray& body, int status = 200)
{
    FakeUpdateServer::Answer answer;
    answer.status = status;
    answer.body = body;
    return answer;
}

// Members are destroyed in reverse order, so the updater goes before the server, clock and
// settings it works with. Keep it declared last.
class UpdaterTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    std::unique_ptr<Defaults> defaults;
    ManualWaitScheduler clock;
    FakeUpdateServer server;
    std::unique_ptr<TestUpdater> updater;

    void SetUp() override { makeUpdater(); }

    // The settings with these managed lines (INI), and a new updater over them.
    void makeUpdater(const QByteArray& managed = {}, std::chrono::milliseconds timeout = 15s)
    {
        // The old updater must go first: assigning `defaults` below destroys the settings it was
        // built over.
        updater.reset();
        QString managedPath;
        if (!managed.isEmpty()) {
            // The same file is truncated on each rebuild with managed lines, so a table case never
            // sees the lines of the case before it.
            managedPath = dir.filePath("managed.conf");
            QFile file(managedPath);
            file.open(QIODevice::WriteOnly | QIODevice::Truncate);
            file.write(managed);
        }
        // The user settings path is the same after a rebuild, so values from an earlier case may
        // still be there. A test that needs a key to be absent removes it itself.
        defaults = std::make_unique<Defaults>(dir.filePath("settings.json"), managedPath);
        Updater::Services services {*defaults, clock};
        services.baseURL = QUrl(server.address());
        // The name shown to the user, separate from the address asked: the silent-server case
        // expects “Couldn’t reach updates.example.”
        services.serverName = QStringLiteral("updates.example");
        services.currentVersion = QStringLiteral("1.4.2");
        services.kind = QStringLiteral("tarball");
        services.trustAnchors = {QSslCertificate(TLSTestCertificates::caCertificate())};
        services.timeout = timeout;
        updater = std::make_unique<TestUpdater>(services);
    }

    // Returns at once when no check is in flight, so it can also follow a tick that is expected to
    // send nothing.
    void waitForCheck()
    {
        // The 20 s limit is longer than the default 15 s transfer timeout, so a stuck transfer
        // ends as the updater's own failure before this wait gives up.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !updater->checkInFlight(); }, 20000));
        // Gives events queued at the end of the check a turn before the caller asserts.
        QCoreApplication::processEvents();
    }

    // Counts from the start of the test: the server outlives makeUpdater(), so loops compare
    // differences.
    qsizetype requestCount() const { return server.requests().size(); }
};

TEST_F(UpdaterTest, ManagedPreferenceAndProxyTakeOnlyForcedUsableValues)
{
    // An empty `host` means that no proxy is expected; `port` is then not looked at.
    struct Case
    {
        const char* name;
        QByteArray managed;
        QString userValue;
        QString host;
        int port;
    };
    const Case cases[] = {
        {"user-set only", {}, "h:3128", {}, 0},
        {"blank", "ProxyServer=\"   \"\n", {}, {}, 0},
        {"host and port", "ProxyServer=h:3128\n", {}, "h", 3128},
        {"host alone", "ProxyServer=\" h \"\n", {}, "h", 8080},
        {"other scheme", "ProxyServer=socks5://h:1080\n", {}, "h", 1080},
        {"bad port", "ProxyServer=h:99999\n", {}, {}, 0},
        {"no host", "ProxyServer=http://:3128\n", {}, {}, 0},
    };
    for (const Case& c : cases) {
        // Cases without managed lines still get a managed file, so what is tested is a missing
        // key, not a missing file.
        makeUpdater(c.managed.isEmpty() ? QByteArray("Other=1\n") : c.managed);
        if (!c.userValue.isEmpty())
            defaults->set("ProxyServer", c.userValue);
        const std::optional<QNetworkProxy> proxy = forcedUpdateProxy(*defaults);
        if (c.host.isEmpty()) {
            EXPECT_FALSE(proxy) << c.name;
        } else {
            // Must be an ASSERT, because the next lines dereference the optional.
            ASSERT_TRUE(proxy) << c.name;
            EXPECT_EQ(proxy->type(), QNetworkProxy::HttpProxy) << c.name;
            EXPECT_EQ(proxy->hostName(), c.host) << c.name;
            EXPECT_EQ(proxy->port(), c.port) << c.name;
        }
        QObject owner;
        QNetworkAccessManager* access = makeUpdateNetworkAccess(*defaults, &owner, 2s);
        // A manager whose proxy was never set reports DefaultProxy. Expecting NoProxy shows that a
        // direct connection is chosen explicitly, so an application-wide proxy doesn't apply.
        EXPECT_EQ(access->proxy().type(), proxy ? QNetworkProxy::HttpProxy : QNetworkProxy::NoProxy)
            << c.name;
        EXPECT_EQ(access->transferTimeout(), 2000);
        EXPECT_EQ(access->cache(), nullptr) << "nothing cached on disk";
    }
    makeUpdater("ProxyServer=\"  p.example  \"\n");
    // A present value comes back trimmed; a key that isn't in the managed file gives nullopt, not
    // an empty string.
    EXPECT_EQ(managedPreference(*defaults, "ProxyServer"), QStringLiteral("p.example"));
    EXPECT_EQ(managedPreference(*defaults, "DisableAutoUpdate"), std::nullopt);
}

// Runs the same check twice, with the proxy address first as a user value and then as a managed
// one. The proxy's list of targets tells which way the request went.
TEST_F(UpdaterTest, TheRequestGoesThroughTheProxyOnlyWhenForced)
{
    server.setAnswer(latestPath, json(release("1.4.2")));
    ConnectProxy proxy;
    const QByteArray forced = "ProxyServer=127.0.0.1:" + QByteArray::number(proxy.port()) + "\n";

    makeUpdater("Other=1\n");
    defaults->set("ProxyServer", QStringLiteral("127.0.0.1:%1").arg(proxy.port()));
    updater->check(true);
    waitForCheck();
    EXPECT_EQ(updater->state(), Updater::State(Updater::UpToDate {}));
    EXPECT_TRUE(proxy.targets().isEmpty()) << "a value the user set alone is ignored";

    makeUpdater(forced);
    updater->check(true);
    waitForCheck();
    EXPECT_EQ(updater->state(), Updater::State(Updater::UpToDate {}));
    // For https a proxy is asked to open a tunnel, so it sees the server's host and port and not
    // the request path. One entry means that the first check went direct.
    EXPECT_EQ(proxy.targets(), QList<QByteArray> {"127.0.0.1:" + QByteArray::number(server.port())});
    // Both checks reached the server, so the user's value was ignored without making the check
    // fail.
    EXPECT_EQ(requestCount(), 2);
}

TEST_F(UpdaterTest, TheRequestNamesTimeKindAndRefusesCaches)
{
    server.setAnswer(latestPath, json(release("1.4.2")));
    updater->check(false);
    waitForCheck();
    // Must be an ASSERT: first() on an empty list is undefined.
    ASSERT_EQ(requestCount(), 1);
    const FakeUpdateServer::Request request = server.requests().first();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, latestPath);
    const QUrlQuery query(QString::fromLatin1(request.query));
    // An exact match is possible because the manual clock stands still while the network runs in
    // real time.
    EXPECT_EQ(query.queryItemValue("t"), QString::number(clock.now().toSecsSinceEpoch()));
    EXPECT_EQ(query.queryItemValue("kind"), "tarball");
    // With the two values checked above, this proves that the query carries nothing else.
    EXPECT_EQ(query.queryItems().size(), 2);
    EXPECT_EQ(request.headers.value("cache-control"), "no-cache");
    EXPECT_FALSE(request.headers.contains("cookie"));
}

// Each row sets a state, runs one check and compares the result. A user's check reports whatever
// it finds, even a failure or a skipped version. An automatic one speaks up for a newer, unskipped
// version and otherwise falls back to Idle, unless a download is running.
TEST_F(UpdaterTest, EveryOutcomeOfACheck)
{
    // The typographic quotes and apostrophes in these messages are part of the compared text.
    const QString unreadable = QStringLiteral("The update server’s answer couldn’t be read: ");
    const QString noAnswer = QStringLiteral("The update server didn’t answer. Try again later.");
    struct Case
    {
        const char* name;
        Updater::State before;
        bool user;
        FakeUpdateServer::Answer answer;
        QString skipped;
        Updater::State after;
        bool sheet;
        // Whether `lastUpdateCheck` is written. That happens once a release was read, newer or
        // not. A 404 or an unreadable answer leaves it unset, so the next tick still finds a check
        // due.
        bool recorded;
    };
    // Parsed from the same text the server sends, so the expected offer carries the same hash,
    // address and notes.
    const Updater::Release offered
        = *Updater::Release::fromJson(QJsonDocument::fromJson(release("1.5")).object());
    const Updater::State available = Updater::Available {offered};
    const Updater::State idle = Updater::Idle {};
    const auto failed = [](const QString& message) { return Updater::State(Updater::Failed {message}); };
    FakeUpdateServer::Answer silent;
    silent.stall = true;
    const Case cases[] = {
        {"downloading",
         Updater::Downloading {0.3},
         false,
         json(release("1.5")),
         {},
         Updater::Downloading {0.3},
         true,
         false},
        {"installing",
         Updater::Installing {},
         true,
         json(release("1.5")),
         {},
         Updater::Installing {},
         false,
         false},
        {"user, newer but skipped", idle, true, json(release("1.5")), "1.5", available, true, true},
        {"auto, newer", Updater::Failed {"old"}, false, json(release("1.5")), "1.4.9", available, true, true},
        {"auto, newer but skipped", idle, false, json(release("1.5")), "1.5", idle, false, true},
        {"user, same", idle, true, json(release("1.4.2")), {}, Updater::UpToDate {}, true, true},
        {"user, older", idle, true, json(release("1.3.9")), {}, Updater::UpToDate {}, true, true},
        {"auto, not newer", idle, false, json(release("1.4.2.0")), {}, idle, false, true},
        {"user, 404", idle, true, json("{}", 404), {}, failed(noAnswer), true, false},
        {"auto, 404", available, false, json("{}", 404), {}, idle, false, false},
        {"user, bad JSON",
         idle,
         true,
         json("{\"version\":"),
         {},
         failed(unreadable + "it isn’t valid JSON."),
         true,
         false},
        {"user, no sha256",
         idle,
         true,
         json(R"({"version":"2","url":"https://x/y"})"),
         {},
         failed(unreadable + "“sha256” is missing."),
         true,
         false},
        {"user, no url",
         idle,
         true,
         json(R"({"version":"2","sha256":"ab"})"),
         {},
         failed(unreadable + "“url” is missing."),
         true,
         false},
        {"user, size as text",
         idle,
         true,
         json(release("2", R"(,"size":"12")")),
         {},
         failed(unreadable + "“size” isn’t in the correct format."),
         true,
         false},
        {"user, an array",
         idle,
         true,
         json("[]"),
         {},
         failed(unreadable + "it isn’t a release description."),
         true,
         false},
        {"user, extra keys",
         idle,
         true,
         json(release("1.5", R"(,"size":3,"date":"2026-12-01","channel":"beta")")),
         {},
         Updater::Available {[&] {
             // `size` and `date` are taken over when present; the unknown `channel` is ignored and
             // doesn't spoil the answer.
             Updater::Release r = offered;
             r.size = 3;
             r.date = "2026-12-01";
             return r;
         }()},
         true,
         true},
    };
    for (const Case& c : cases) {
        makeUpdater();
        // A time recorded by the case before would make contains() true for a case that must not
        // record one.
        defaults->remove("lastUpdateCheck");
        if (!c.skipped.isEmpty())
            defaults->set("skippedUpdateVersion", c.skipped);
        server.setAnswer(latestPath, c.answer);
        // Comes after makeUpdater(), which creates a new updater, and before check(), which acts
        // on the current state.
        updater->setState(c.before);
        updater->check(c.user);
        waitForCheck();
        EXPECT_EQ(updater->state(), c.after) << c.name;
        EXPECT_EQ(updater->showSheet(), c.sheet) << c.name;
        EXPECT_EQ(defaults->contains("lastUpdateCheck"), c.recorded) << c.name;
        if (c.recorded) {
            EXPECT_EQ(defaults->doubleValue("lastUpdateCheck"), double(clock.now().toSecsSinceEpoch()))
                << c.name;
        }
    }

    // A silent server: the short transfer limit ends the wait.
    makeUpdater({}, 300ms);
    defaults->remove("lastUpdateCheck");
    server.setAnswer(latestPath, silent);
    updater->check(true);
    waitForCheck();
    // A timeout reads as “couldn’t reach” with the server's name, whereas a 404 reads as “didn’t
    // answer”.
    EXPECT_EQ(updater->state(),
              failed("Couldn’t reach updates.example. Check your internet connection and try again."));
    EXPECT_FALSE(defaults->contains("lastUpdateCheck"));
}

TEST_F(UpdaterTest, OnlyHttpsIsFollowed)
{
    // The target has the server's own host and port, so what sets it apart is the http scheme and
    // the path.
    FakeUpdateServer::Answer away = json({}, 302);
    away.headers = {"Location: http://127.0.0.1:" + QByteArray::number(server.port()) + "/plain"};
    server.setAnswer(latestPath, away);
    server.setAnswer("/plain", json(release("9")));
    updater->check(true);
    waitForCheck();
    EXPECT_TRUE(std::holds_alternative<Updater::Failed>(updater->state()));
    EXPECT_EQ(requestCount(), 1) << "the plain address is never asked";

    // A base address that is not https is not asked either.
    Updater::Services plain {*defaults, clock};
    plain.baseURL = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server.port()));
    TestUpdater insecure(plain);
    // There is no wait here: the refusal must already be in the state when check() returns, before
    // any event loop runs.
    insecure.check(true);
    EXPECT_TRUE(std::holds_alternative<Updater::Failed>(insecure.state()));
}

// A tick starts a check when more than 72000 s have passed since the recorded one, automatic
// checks are allowed and none is in flight.
TEST_F(UpdaterTest, TicksCheckOnlyWhenDueAllowedAndIdle)
{
    server.setAnswer(latestPath, json(release("1.4.2")));
    const double now = double(clock.now().toSecsSinceEpoch());
    // Due at exactly 72000 s is not yet due.
    defaults->set("lastUpdateCheck", now + 8 - 72000);
    updater->start();
    updater->start();
    EXPECT_EQ(clock.pending(), 2u) << "one first tick and one hourly timer, however often started";
    // The first tick comes 8 s after start(). The recorded time is then exactly 72000 s old, and
    // the limit itself doesn't count as due.
    clock.advance(8000);
    waitForCheck();
    EXPECT_EQ(requestCount(), 0);
    // One hour later the record is about 75600 s old, so the hourly tick sends the first request.
    clock.advance(3600 * 1000);
    waitForCheck();
    EXPECT_EQ(requestCount(), 1) << "the hourly tick finds it due";
    EXPECT_EQ(defaults->doubleValue("lastUpdateCheck"), double(clock.now().toSecsSinceEpoch()));
    // 19 h are 68400 s, still below the limit; the two hours added next make 75600 s and pass it.
    clock.advance(19 * 3600 * 1000);
    waitForCheck();
    EXPECT_EQ(requestCount(), 1) << "the next 72000 s make no request";
    clock.advance(2 * 3600 * 1000);
    waitForCheck();
    EXPECT_EQ(requestCount(), 2);
    EXPECT_EQ(updater->showSheet(), false) << "an automatic check with nothing to offer stays quiet";

    // A tick while a check is in flight sends nothing more.
    FakeUpdateServer::Answer silent;
    silent.stall = true;
    server.setAnswer(latestPath, silent);
    // With no time recorded a check counts as due, so the clock needn't be moved.
    defaults->remove("lastUpdateCheck");
    updater->timerTick();
    // A second check would drop the first one's connection at once (its manager is deleted).
    const QList<QNetworkAccessManager*> inFlight = updater->findChildren<QNetworkAccessManager*>();
    ASSERT_EQ(inFlight.size(), 1);
    // Turns null when the manager is deleted. Counting the managers alone wouldn't show a first
    // one replaced by a second.
    const QPointer<QNetworkAccessManager> access = inFlight.first();
    updater->timerTick();
    EXPECT_TRUE(access) << "the second tick started another check";
    // waitForCheck() won't do here, because the stalled answer keeps the check in flight until its
    // timeout. This waits just until the third request has arrived.
    EXPECT_TRUE(QTest::qWaitFor([this] { return requestCount() == 3; }, 10000));
    EXPECT_EQ(updater->findChildren<QNetworkAccessManager*>().size(), 1);
    EXPECT_EQ(requestCount(), 3);
    // The first tick fires once and is used up, so one of the two timers counted after start() is
    // left.
    EXPECT_EQ(clock.pending(), 1u) << "the hourly timer keeps going";
}

// The administrator can force automatic checks off but not on: `DisableAutoUpdate=false` leaves
// the user's choice in force. A user setting that is absent or not a Boolean counts as on.
TEST_F(UpdaterTest, AutomaticChecksFollowTheSettingAndTheAdministrator)
{
    struct Case
    {
        const char* name;
        QByteArray managed;
        QVariant own;
        bool enabled;
    };
    const Case cases[] = {
        {"absent", {}, {}, true},
        {"off", {}, false, false},
        {"not a Boolean", {}, QStringLiteral("no"), true},
        {"forced true over on", "DisableAutoUpdate=true\n", true, false},
        {"forced false leaves off", "DisableAutoUpdate=false\n", false, false},
        {"forced false leaves on", "DisableAutoUpdate=false\n", true, true},
    };
    server.setAnswer(latestPath, json(release("1.4.2")));
    for (const Case& c : cases) {
        makeUpdater(c.managed.isEmpty() ? QByteArray("Other=1\n") : c.managed);
        // Makes a check due, so that the setting alone decides whether the tick sends a request.
        defaults->remove("lastUpdateCheck");
        defaults->set("autoCheckUpdates", c.own);
        EXPECT_EQ(updater->autoCheckEnabled(), c.enabled) << c.name;
        const qsizetype before = requestCount();
        updater->timerTick();
        waitForCheck();
        EXPECT_EQ(requestCount() - before, c.enabled ? 1 : 0) << c.name;
        // Asked for by the user, so neither the setting nor the time just recorded holds it back.
        updater->check(true);
        waitForCheck();
        EXPECT_EQ(updater->state(), Updater::State(Updater::UpToDate {}))
            << c.name << ": the user may always ask";
    }
}

// Later drops the offer for now, so the next check brings it back. Skip stores the version, which
// silences automatic checks for it.
TEST_F(UpdaterTest, SheetButtonsMoveTheState)
{
    server.setAnswer(latestPath, json(release("1.5")));
    updater->check(false);
    waitForCheck();
    ASSERT_TRUE(std::holds_alternative<Updater::Available>(updater->state()));
    EXPECT_TRUE(updater->showSheet());
    updater->later();
    EXPECT_EQ(updater->state(), Updater::State(Updater::Idle {}));
    EXPECT_FALSE(updater->showSheet());
    EXPECT_FALSE(defaults->contains("skippedUpdateVersion")) << "Later keeps no record";

    // Runs although a check was recorded a moment ago: the due time is tested by timerTick(), not
    // by check().
    updater->check(false);
    waitForCheck();
    EXPECT_TRUE(updater->showSheet()) << "the next automatic check offers it again";
    updater->skip("1.5");
    EXPECT_EQ(defaults->string("skippedUpdateVersion"), QStringLiteral("1.5"));
    EXPECT_FALSE(updater->showSheet());
    // Without this the tick wouldn't be due, and the state would stay Idle without the skip ever
    // being tested.
    defaults->remove("lastUpdateCheck");
    updater->timerTick();
    waitForCheck();
    EXPECT_EQ(updater->state(), Updater::State(Updater::Idle {}));
    EXPECT_FALSE(updater->showSheet());

    updater->setState(Updater::Failed {"x"});
    updater->later();
    EXPECT_EQ(updater->state(), Updater::State(Updater::Failed {"x"})) << "Later changes only an offer";
}

TEST(UpdaterVersions, IsNewerNumberByNumber)
{
    struct Case
    {
        const char* candidate;
        const char* current;
        bool newer;
    };
    // The text is split at dots, empty parts are dropped and a part's ASCII digits form its
    // number, so "v2..1." is 2.1 and beats 2.0.9. In "2.0-beta3" the second part gives 03, so it
    // reads as 2.3 and beats 2.1. Missing numbers count as 0, which makes 2 and 2.0 equal. The
    // largest signed 64-bit value still compares exactly; anything larger reads as 0.
    const Case cases[] = {
        {"1.10", "1.9", true},
        {"2.0", "2", false},
        {"2", "2.0", false},
        {"1.2.0.1", "1.2", true},
        {"1.2", "1.2.0.1", false},
        {"2.0-beta3", "2.0", true},
        {"2.0-beta3", "2.1", true},
        {"v2..1.", "2.0.9", true},
        {"abc", "0", false},
        {"abc", "0.0.1", false},
        {"1", "0", true},
        {"0.1", "0", true},
        {"1.١", "1.0", false}, // Arabic-Indic one is numeric but not ASCII: 0
        {"1.½", "1.0", false},
        {"99999999999999999999", "1", false}, // overflow reads as 0
        {"9223372036854775807", "9223372036854775806", true},
        {"1.4.2", "1.4.2", false},
    };
    // The UTF-8 conversion matters for the rows with non-ASCII digits.
    for (const Case& c : cases)
        EXPECT_EQ(Updater::isNewer(QString::fromUtf8(c.candidate), QString::fromUtf8(c.current)), c.newer)
            << c.candidate << " vs " << c.current;
}

TEST(UpdaterVersions, CurrentVersionFallsBackToZero)
{
    QTemporaryDir dir;
    Defaults defaults(dir.filePath("s.json"));
    ManualWaitScheduler clock;
    Updater::Services services {defaults, clock};
    // An empty version must read as "0", so that any release with a number above zero counts as
    // newer.
    services.currentVersion.clear();
    Updater updater(services);
    EXPECT_EQ(updater.currentVersion(), "0");
}

TEST(InstallKinds, FromWhereTheProgramLies)
{
    QTemporaryDir dir;
    // Lays out root/bin/vornhelm and, unless `id` is null, root/APPID beside bin, then returns the
    // program's path. A null id means no file at all, which differs from an empty one.
    const auto make = [&dir](const QString& root, const QByteArray& id) {
        // Needed first, because QFile::open() creates a file but not its directories.
        QDir().mkpath(dir.filePath(root + "/bin"));
        QFile program(dir.filePath(root + "/bin/vornhelm"));
        program.open(QIODevice::WriteOnly);
        if (!id.isNull()) {
            QFile file(dir.filePath(root + "/APPID"));
            file.open(QIODevice::WriteOnly);
            file.write(id);
        }
        return dir.filePath(root + "/bin/vornhelm");
    };
    // The line break at the end of the id must not prevent the match.
    const QString ours = make("ours", "com.brakwel.Vornhelm\n");
    EXPECT_EQ(installKind(ours, {}), "tarball");
    EXPECT_EQ(tarballRoot(ours), dir.filePath("ours"));
    // A given AppImage path wins, even though the id beside this program would make it a tarball.
    EXPECT_EQ(installKind(ours, "/home/u/Vornhelm.AppImage"), "appimage");
    EXPECT_EQ(installKind(make("theirs", "org.other.App"), {}), "other");
    EXPECT_EQ(installKind(make("none", QByteArray()), {}), "other");
    // The remaining paths are judged by location, and the test creates nothing there. /usr/bin
    // means a package, while /usr/local/bin doesn't.
    EXPECT_EQ(installKind("/usr/bin/vornhelm", {}), "deb");
    EXPECT_EQ(installKind("/usr/local/bin/vornhelm", {}), "other");
    EXPECT_EQ(installKind("/home/u/src/build/debug/vornhelm", {}), "other");
}

} // namespace
