/*
 * Runs a real server on loopback and checks it from outside, with curl and lftp as well as with a
 * control connection driven by hand. Apart from the certificate test, the tests call start()
 * first, which picks a free port, and then reach the server through port(), url() or login().
 * Replies, log lines and files on disk are compared with what the clients sent or saw. Sessions
 * end and log lines arrive on the server's own time, so session counts and the log are polled with
 * a timeout wherever they may lag behind the client.
 */
#include "FTPTestSupport.h"

#include <QElapsedTimer>

#include <sys/stat.h>

using namespace ftptest;

namespace {

class FTPServerTest : public FTPFixture
{ };

// WithParamInterface adds GetParam() to the plain fixture, so each TEST_P body runs once for each
// security mode listed in the instantiation below, with a fresh fixture every time.
class FTPServerByMode
    : public FTPFixture
    , public ::testing::WithParamInterface<FTPSettings::Security>
{ };

TEST_P(FTPServerByMode, CurlAndLftpListGetAndPut)
{
    writeFile(shared + "/hello.txt", "hello over ftp\n");
    writeFile(base + "/up.txt", "uploaded bytes");
    {
        const FTPSettings::Security proto = GetParam();
        start(proto);
        QStringList tls;
        QString scheme = "ftp";
        // Explicit modes start in clear text and upgrade. With --ssl-reqd curl fails instead of
        // carrying on without TLS, so an optional listener that stopped offering TLS would be
        // noticed. -k accepts the certificate, which the test made itself.
        if (proto == FTPSettings::Security::explicitOptional
            || proto == FTPSettings::Security::explicitRequired)
            tls = {"--ssl-reqd", "-k"};
        // The ftps scheme makes curl begin TLS as soon as it connects, before the greeting, so no
        // upgrade has to be demanded here.
        if (proto == FTPSettings::Security::implicit) {
            scheme = "ftps";
            tls = {"-k"};
        }
        const auto listing = curl(tls + QStringList {url(scheme)});
        EXPECT_EQ(listing.exitCode, 0) << listing.output.toStdString();
        // The leading space ties the match to the start of the name column, so a longer name that
        // merely ends in hello.txt does not count.
        EXPECT_TRUE(listing.output.contains(" hello.txt")) << listing.output.toStdString();
        const auto get = curl(tls + QStringList {url(scheme) + "hello.txt"});
        EXPECT_EQ(get.output, "hello over ftp\n");
        const auto put = curl(tls + QStringList {"-T", base + "/up.txt", url(scheme) + "put.txt"});
        EXPECT_EQ(put.exitCode, 0) << put.output.toStdString();
        EXPECT_EQ(readFile(shared + "/put.txt"), "uploaded bytes");
        const QString secure = proto == FTPSettings::Security::plain ? "" : " (TLS)";
        EXPECT_TRUE(sink->waitFor("FTP 127.0.0.1: “dev” logged in" + secure));
        // waitFor() compares whole lines, so the size must be exact: "uploaded bytes" is 14 bytes.
        // It waits because curl may exit before the line has been logged.
        EXPECT_TRUE(sink->waitFor("FTP 127.0.0.1: received /put.txt (14 bytes)"));
        QFile::remove(shared + "/put.txt");

        // The lftp() helper opens a plain FTP connection, which an implicit listener does not
        // answer, so that mode is covered by curl alone.
        if (proto != FTPSettings::Security::implicit) {
            // These settings come after the ones in lftp() and therefore override its ssl-allow.
            // ssl-force refuses a login without TLS, and ssl-protect-data demands encryption on
            // the data connections too.
            const QString setting = proto == FTPSettings::Security::plain
                ? "set ftp:ssl-allow no; "
                : "set ftp:ssl-force yes; set ftp:ssl-protect-data yes; ";
            const auto session = lftp(setting + "put " + base + "/up.txt -o lftp.txt; cat hello.txt; cls -1");
            EXPECT_EQ(session.exitCode, 0) << session.output.toStdString();
            EXPECT_TRUE(session.output.contains("hello over ftp")) << session.output.toStdString();
            EXPECT_TRUE(session.output.contains("lftp.txt")) << session.output.toStdString();
            EXPECT_EQ(readFile(shared + "/lftp.txt"), "uploaded bytes");
            QFile::remove(shared + "/lftp.txt");
        }
        server->stop();
    }
}

INSTANTIATE_TEST_SUITE_P(EveryMode, FTPServerByMode,
                         ::testing::Values(FTPSettings::Security::plain,
                                           FTPSettings::Security::explicitOptional,
                                           FTPSettings::Security::explicitRequired,
                                           FTPSettings::Security::implicit),
                         [](const auto& info) { return toText(info.param).replace('-', '_').toStdString(); });

TEST_F(FTPServerTest, APlainClientOnAnImplicitListenerGetsNoGreeting)
{
    start(FTPSettings::Security::implicit);
    Control plain(port());
    plain.sendRaw("USER dev\r\n");
    // reply() is empty both when three seconds pass in silence and when the server hangs up
    // without a line, so either ending passes; a clear-text 220 would not.
    EXPECT_EQ(plain.reply(3000).left(3), QString());
}

TEST_F(FTPServerTest, IdentityIsMadeOnceAndKeptPrivate)
{
    const auto first = testIdentity();
    ASSERT_TRUE(first);
    // testIdentity() fills in this path on its first run, so it has to be read after the call
    // above.
    const QString folder = identityFolder;
    struct stat folderStat
    { };
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &folderStat), 0);
    EXPECT_EQ(folderStat.st_mode & 0777, 0700u);
    for (const char* name : {"key.pem", "cert.pem", "identity.p12"}) {
        struct stat st
        { };
        ASSERT_EQ(::stat(QFile::encodeName(folder + "/" + name).constData(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
    std::optional<QString> stored = QStringLiteral("abcdefgh");
    int writes = 0;
    // An empty optional means that nothing is stored yet, while the error side would report a
    // failed read. The lambdas hold `stored` by reference, so changing it below changes what the
    // next load sees.
    FTPCertificate::PassphraseStore store;
    store.read = [&]() -> std::expected<std::optional<QString>, QString> { return stored; };
    store.write = [&](const QString& p) -> std::expected<void, QString> {
        ++writes;
        stored = p;
        return {};
    };
    // A fresh folder: a passphrase is drawn once and kept; the next load reuses file and passphrase.
    QTemporaryDir other;
    stored.reset();
    const auto made = FTPCertificate::loadIdentity(other.path() + "/ftp-server", store);
    ASSERT_TRUE(made) << made.error().message.toStdString();
    EXPECT_EQ(writes, 1);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(QRegularExpression("^[a-z]{8}$").match(*stored).hasMatch());
    const auto again = FTPCertificate::loadIdentity(other.path() + "/ftp-server", store);
    ASSERT_TRUE(again);
    EXPECT_EQ(writes, 1);
    // Equal DER bytes show that the second load opened the first file; a newly made certificate
    // would differ.
    EXPECT_EQ((*again)->certificateDER(), (*made)->certificateDER());

    // Another passphrase cannot open it; the message names the file to delete.
    stored = QStringLiteral("zzzzzzzz");
    const auto wrong = FTPCertificate::loadIdentity(other.path() + "/ftp-server", store);
    ASSERT_FALSE(wrong);
    EXPECT_TRUE(wrong.error().message.startsWith("Couldn’t load the FTPS certificate ("));
    EXPECT_TRUE(wrong.error().message.endsWith("Delete " + other.path()
                                               + "/ftp-server/identity.p12 to make a new one."));

    // A file made by an older build with the former fixed passphrase still opens.
    QTemporaryDir older;
    QDir().mkpath(older.path() + "/ftp-server");
    ASSERT_TRUE(FTPCertificate::createFiles(older.path() + "/ftp-server", "plumcove"));
    // Emptied again so that the store offers no passphrase, and the load must cope with an
    // existing file on its own.
    stored.reset();
    EXPECT_TRUE(FTPCertificate::loadIdentity(older.path() + "/ftp-server", store));
}

TEST_F(FTPServerTest, SessionsPerListenerAreCapped)
{
    // Room for 200 parallel clients, still a bound on threads and descriptors.
    static_assert(FTPServer::maxSessions == 256);
    start(FTPSettings::Security::plain);
    std::vector<std::unique_ptr<Control>> clients;
    std::vector<QByteArray> from;
    for (int i = 0; i < FTPServer::maxSessions; ++i) {
        from.push_back("127.0.1." + QByteArray::number(1 + i / FTPServer::maxSessionsPerAddress));
        clients.push_back(std::make_unique<Control>(port(), "127.0.0.1", from.back().constData()));
        ASSERT_EQ(clients.back()->reply(), "220 Vornhelm FTP server ready") << i;
    }
    // An address not used so far, so only the total can turn this client away.
    Control extra(port(), "127.0.0.1", "127.0.2.1");
    EXPECT_EQ(extra.reply(), "421 Too many connections, try again later");
    EXPECT_TRUE(extra.closedByServer());
    // Destroying the Control closes its socket, but the place is free only once the server has
    // noticed, hence the wait. `from` keeps its last entry, so the next client uses the address
    // that has just lost one session.
    clients.pop_back();
    EXPECT_TRUE(QTest::qWaitFor([&] { return server->sessionCount() < FTPServer::maxSessions; }));
    Control next(port(), "127.0.0.1", from.back().constData());
    EXPECT_EQ(next.reply(), "220 Vornhelm FTP server ready");
}

TEST_F(FTPServerTest, OneAddressHoldsAtMostSixteenSessionsAndEachMustLogInInTime)
{
    FTPServer::Limits limits;
    // Shortened from the default so the test can sit it out; the other limits keep their defaults.
    limits.login = std::chrono::milliseconds(1500);
    start(FTPSettings::Security::plain, limits);
    auto loggedIn = login();
    std::vector<std::unique_ptr<Control>> idle;
    // Starts at 1 because the logged-in session already takes one of this address's places.
    for (int i = 1; i < FTPServer::maxSessionsPerAddress; ++i) {
        idle.push_back(std::make_unique<Control>(port()));
        ASSERT_EQ(idle.back()->reply(), "220 Vornhelm FTP server ready") << i;
    }
    Control seventeenth(port());
    EXPECT_EQ(seventeenth.reply(), "421 Too many connections, try again later");
    Control elsewhere(port(), "127.0.0.1", "127.0.1.1");
    EXPECT_EQ(elsewhere.reply(), "220 Vornhelm FTP server ready");

    // Keeping busy is no way around the time before login; once logged in, it no longer runs.
    QElapsedTimer timer;
    timer.start();
    // One second of commands stays below the 1.5 second limit, so each NOOP must still be
    // answered; the close is expected only afterwards.
    while (timer.elapsed() < 1000)
        EXPECT_EQ(elsewhere.command("NOOP"), "200 OK");
    EXPECT_TRUE(elsewhere.closedByServer(3000));
    for (auto& client : idle)
        EXPECT_TRUE(client->closedByServer(3000));
    EXPECT_EQ(loggedIn->command("NOOP"), "200 OK");
    // All but the logged-in session must be gone from the count before this address surely has
    // room for another client.
    EXPECT_TRUE(QTest::qWaitFor([&] { return server->sessionCount() == 1; }));
    Control again(port());
    EXPECT_EQ(again.reply(), "220 Vornhelm FTP server ready");
}

TEST_F(FTPServerTest, StopClosesIdleSessionsAndFreesThePort)
{
    start(FTPSettings::Security::plain);
    const quint16 used = port();
    auto control = login();
    EXPECT_EQ(server->sessionCount(), 1);
    server->stop();
    EXPECT_TRUE(control->closedByServer());
    EXPECT_TRUE(QTest::qWaitFor([&] { return server->sessionCount() == 0; }));
    EXPECT_EQ(server->sessionCount(), 0);
    // The same port can be listened on again at once.
    FTPSettings::Listener listener;
    listener.address = "127.0.0.1";
    listener.port = used;
    listener.proto = FTPSettings::Security::plain;
    // The stopped server object still exists at this point, so stop() itself must have released
    // the port. A plain listener needs no identity, hence the null pointer.
    auto again = FTPServer::create(listener, settings, nullptr, [](const QString&) {});
    EXPECT_TRUE(again->start());
}

TEST_F(FTPServerTest, StartFailuresExplainThemselves)
{
    start(FTPSettings::Security::plain);
    FTPSettings::Listener listener;
    listener.address = "127.0.0.1";
    listener.port = port();
    // Gives an empty string when the start succeeds, so an unexpected success fails the comparison
    // instead of going unnoticed.
    auto failure = [&](const FTPSettings::Listener& l) {
        const auto result = FTPServer::create(l, settings, nullptr, [](const QString&) {})->start();
        return result ? QString() : result.error().message;
    };
    EXPECT_EQ(
        failure(listener),
        QStringLiteral("Couldn’t listen on 127.0.0.1 port %1: another program is already using that port.")
            .arg(port()));
    listener.port = -1;
    EXPECT_EQ(failure(listener),
              "Couldn’t listen on 127.0.0.1 port -1: the port must be between 0 and 65535.");
    listener.address = "ftp.example";
    listener.port = 2121;
    EXPECT_EQ(failure(listener),
              "Couldn’t listen on ftp.example port 2121: Cannot assign requested address.");
    // Root may bind ports below 1024, so this refusal can only be provoked as an ordinary user.
    if (::geteuid() != 0) {
        listener.address = "127.0.0.1";
        listener.port = 21;
        EXPECT_TRUE(failure(listener).contains("ports below 1024 need administrator rights"))
            << failure(listener).toStdString();
    }
}

TEST_F(FTPServerTest, FramesCommandLinesAndReplies)
{
    start(FTPSettings::Security::plain);
    Control control(port());
    // Takes the greeting off the connection; left there, it would be read as the answer to the
    // first command.
    control.reply();
    // Three commands in one packet, a lower-case verb, LF alone: answered in order.
    control.sendRaw("noop\r\nsyst\nHeLp\r\n");
    EXPECT_EQ(control.reply(), "200 OK");
    EXPECT_EQ(control.reply(), "215 UNIX Type: L8");
    EXPECT_EQ(control.reply(), "214 Vornhelm FTP server");
    // CR CR LF leaves a CR on the verb: no such command (and not logged in).
    EXPECT_EQ(control.command("NOOP\r"), "530 Please log in with USER and PASS");
    // Invalid UTF-8 reaches the interpreter as U+FFFD.
    control.sendRaw("USER d\xff\r\n");
    EXPECT_EQ(control.reply(), QString::fromUtf8("331 Password required for d\xEF\xBF\xBD"));
    // Two spaces keep one in the argument.
    EXPECT_EQ(control.command("USER  dev"), "331 Password required for  dev");
    // 8000 bytes and a LF are one line; 9000 without a LF end the session without a reply.
    EXPECT_EQ(control.command("USER " + QString(8000, 'x')).left(27), "331 Password required for x");
    control.sendRaw(QByteArray(9000, 'y'));
    // closedByServer() is false while unread bytes are waiting, so this checks the missing reply
    // as well as the close.
    EXPECT_TRUE(control.closedByServer());
}

} // namespace
