/*
 * Tests the FTP channel and the certificate trust rules over real loopback sockets. A TLS server
 * runs on its own thread and greets each client, while the client side connects, does its
 * handshake and asks the trust check about the certificate. Accepted certificates go into a
 * settings store that needs the main thread's event loop for writing, so the trust tests do their
 * blocking work on another thread while the main one keeps processing events. Sessions are resumed
 * by peer id, and a resumed session skips the trust check, so most tests use a new id for each
 * connection.
 */
#include "core/files/clients/FTPChannel.h"
#include "core/files/clients/FTPCertificateTrust.h"
#include "core/files/clients/FTPSocket.h"
#include "core/files/clients/TLSIdentity.h"
#include "core/platform/Defaults.h"

#include "LoopbackSocket.h"
#include "TLSTestCertificates.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include <sys/socket.h>

namespace {

using namespace std::chrono_literals;

// Runs blocking work on another thread while the main thread keeps serving the settings store.
template<typename F>
auto offMain(F work)
{
    // The async policy is required: a deferred task would never report ready, and the loop below
    // would not end.
    auto future = std::async(std::launch::async, work);
    while (future.wait_for(5ms) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return future.get();
}

// Fails the running test and returns null if the certificate or key cannot be read.
std::shared_ptr<TLSIdentity> identity(const TLSTestCertificates::Pair& pair)
{
    auto made = TLSIdentity::fromPEM(pair.certificate, pair.key);
    EXPECT_TRUE(made.has_value()) << (made ? "" : made.error().toStdString());
    return made ? *made : nullptr;
}

// A TLS server on its own thread for a fixed number of connections: each one says "hello" and then
// waits for the client to close.
class TLSServer
{
public:
    // closeNotify keeps the connection up until the client closes it. abrupt shuts the socket down
    // beneath TLS, so the client sees the data stop without a TLS closing message.
    enum class Ending {
        closeNotify,
        abrupt
    };

    TLSServer(std::shared_ptr<TLSIdentity> id, int connections, Ending ending = Ending::closeNotify)
    {
        // Listening starts before the thread does, so the port is known and clients may connect as
        // soon as the constructor returns.
        m_listener = LoopbackSocket::listen(&m_port);
        // id is captured by value, which keeps the identity alive for as long as the thread uses
        // it.
        m_thread = std::thread([this, id, connections, ending] {
            for (int i = 0; i < connections; ++i) {
                const int fd = LoopbackSocket::accept(m_listener);
                // join() shuts the listener down, which makes a waiting accept fail; the thread
                // then ends even if fewer clients came than planned.
                if (fd < 0)
                    return;
                FTPChannel channel(fd);
                channel.setTimeouts(5);
                // A failed handshake still uses up one of the planned connections, but adds
                // nothing to m_reused.
                if (!channel.startServerTLS(*id))
                    continue;
                m_reused.push_back(channel.sessionReused());
                channel.write("hello");
                if (ending == Ending::abrupt) {
                    ::shutdown(fd, SHUT_RDWR);
                    continue;
                }
                char buffer[64];
                // Reads until the client closes or the timeout strikes. Leaving at once would
                // close the channel while the client may still be reading.
                while (channel.read(buffer, sizeof buffer) > 0) { }
            }
        });
    }
    ~TLSServer() { join(); }
    // Waits for the server's connections to end; then reused() is complete.
    void join()
    {
        // Makes a second call harmless: a test may join to read the results, and the destructor
        // then joins again.
        if (!m_thread.joinable())
            return;
        ::shutdown(m_listener, SHUT_RDWR);
        // The listener is closed after the thread has ended. Closed earlier, its number could be
        // given to another socket while the thread still accepts on it.
        m_thread.join();
        LoopbackSocket::close(m_listener);
    }
    int port() const { return m_port; }
    // There is no lock: the server thread fills this list, so it may be read after join() only.
    std::vector<bool> reused() { return m_reused; }

private:
    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
    std::vector<bool> m_reused;
};

// channel is null if the TCP connection failed; secure tells whether the TLS handshake succeeded.
struct Connection
{
    std::unique_ptr<FTPChannel> channel;
    bool secure = false;
};

Connection connectTLS(int port, const QString& host, const QString& peerID,
                      const FTPChannel::TrustCheck& trust)
{
    auto fd = connectSocket(QStringLiteral("127.0.0.1"), port, 5);
    EXPECT_TRUE(fd.has_value());
    if (!fd)
        return {};
    // The channel is returned even when the handshake fails, so that a test can look at the state
    // it was left in.
    Connection c {std::make_unique<FTPChannel>(*fd)};
    c.channel->setTimeouts(5);
    c.secure = c.channel->startClientTLS(host, peerID, trust);
    return c;
}

// A new id has no earlier session to resume, so the handshake is a full one and the trust check
// really runs.
QString uniquePeer()
{
    return QStringLiteral("test:") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

class FTPTrustTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A function-local static runs once per process, so the test authority is added a single
        // time however many tests use the fixture.
        static const bool anchored = FTPChannel::addClientTrustAnchors(TLSTestCertificates::caCertificate());
        ASSERT_TRUE(anchored);
        // The settings file lies in this test's own temporary folder, so certificates remembered
        // by one test are unknown to the next.
        defaults = std::make_unique<Defaults>(dir.filePath(QStringLiteral("settings.json")));
    }

    // One handshake against a server with `pair`, answering the trust question with `answer`.
    bool handshake(const TLSTestCertificates::Pair& pair, std::optional<QString> answer,
                   const QString& host = QStringLiteral("localhost"), int portOverride = 0)
    {
        TLSServer server(identity(pair), 1);
        const int port = server.port();
        // The override changes only the port under which trust is remembered; the connection still
        // goes to the real one. Servers get a port of their own each time, so without a fixed
        // number a second handshake would never find the first one's entry.
        const int keyPort = portOverride ? portOverride : port;
        return offMain([&] {
            FTPCertificateTrust trust(*defaults);
            // Runs on the worker thread. The main thread reads questions after offMain has
            // returned, so the two never use the vector at the same time.
            FTPPrompt ask = [&](const QString& question, bool secret) {
                questions.push_back(question);
                EXPECT_FALSE(secret);
                return answer;
            };
            Connection c = connectTLS(port, host, uniquePeer(), [&](const ServerCertificate& certificate) {
                return trust.check(certificate, host, keyPort, ask);
            });
            if (c.secure) {
                char buffer[16] = {};
                // Five bytes are the server's "hello": the channel must carry data after the
                // handshake, not merely report success.
                EXPECT_EQ(c.channel->read(buffer, sizeof buffer), 5);
            }
            return c.secure;
        });
    }

    // Reads through a new trust object, so it shows what reached the store and not what an earlier
    // object remembers.
    QMap<QString, QString> stored() { return FTPCertificateTrust(*defaults).trusted(); }

    QTemporaryDir dir;
    std::unique_ptr<Defaults> defaults;
    std::vector<QString> questions;
};

QString fingerprintOf(const TLSTestCertificates::Pair& pair)
{
    return FTPCertificateTrust::fingerprint(identity(pair)->certificateDER());
}

} // namespace

// The write at the end is repeated because the first ones after the peer has closed can still
// succeed: the system accepts the data until the other side's reset arrives.
TEST(FTPChannel, PlainReadsWritesAndClose)
{
    int port = 0;
    const int listener = LoopbackSocket::listen(&port);
    // This returns before accept is called, since the system completes connections to a listening
    // socket by itself.
    auto fd = connectSocket(QStringLiteral("127.0.0.1"), port, 5);
    ASSERT_TRUE(fd.has_value());
    const int server = LoopbackSocket::accept(listener);
    FTPChannel client(*fd);
    {
        FTPChannel peer(server);
        // An empty write succeeds and sends nothing; the peer's read below gets the four bytes of
        // "ping" alone.
        EXPECT_TRUE(client.write(QByteArrayView()));
        EXPECT_TRUE(client.write("ping"));
        char buffer[16];
        EXPECT_EQ(peer.read(buffer, sizeof buffer), 4);
        peer.close();
        // Closing twice is deliberate: the second call must do no harm.
        peer.close();
        EXPECT_TRUE(peer.isClosed());
    }
    char buffer[16];
    // Zero is the end of the data, as opposed to an error.
    EXPECT_EQ(client.read(buffer, sizeof buffer), 0);
    // The peer has gone: writing fails instead of raising SIGPIPE.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !client.write(QByteArray(65536, 'x')); }, 5000));
    LoopbackSocket::close(listener);
}

TEST(FTPChannel, TLSEndOfDataWithAndWithoutCloseNotify)
{
    for (auto ending : {TLSServer::Ending::closeNotify, TLSServer::Ending::abrupt}) {
        TLSServer server(identity(TLSTestCertificates::selfSignedA()), 1, ending);
        Connection c = connectTLS(server.port(), QStringLiteral("localhost"), uniquePeer(),
                                  [](const ServerCertificate&) { return true; });
        ASSERT_TRUE(c.secure);
        char buffer[16] = {};
        EXPECT_EQ(c.channel->read(buffer, sizeof buffer), 5);
        EXPECT_EQ(QByteArray(buffer, 5), "hello");
        // The second read is for the abrupt case alone. In the other one the server is itself
        // waiting for the client to close, so a read would just sit until the timeout. The cut has
        // to look like a normal end of data.
        if (ending == TLSServer::Ending::abrupt) {
            EXPECT_EQ(c.channel->read(buffer, sizeof buffer), 0);
        }
        c.channel->close();
    }
}

TEST(FTPChannel, SecondConnectionResumesTheSession)
{
    TLSServer server(identity(TLSTestCertificates::selfSignedA()), 3);
    const QString peer = uniquePeer();
    int asked = 0;
    auto trust = [&](const ServerCertificate&) {
        ++asked;
        return true;
    };
    // The first connection has nothing to resume, the second has the same id and resumes, and the
    // third has a new id and must not share that session.
    for (const QString& id : {peer, peer, uniquePeer()}) {
        Connection c = connectTLS(server.port(), QStringLiteral("localhost"), id, trust);
        ASSERT_TRUE(c.secure);
        char buffer[16];
        EXPECT_EQ(c.channel->read(buffer, sizeof buffer), 5); // also takes in the session tickets
        c.channel->close();
    }
    // Wait for the server thread first, as its list is neither complete nor free to read before
    // that.
    server.join();
    EXPECT_EQ(server.reused(), std::vector<bool>({false, true, false}));
    EXPECT_EQ(asked, 2); // a resumed session is not checked again
}

TEST(FTPChannel, OldProtocolFailsTheHandshake)
{
    const auto pair = TLSTestCertificates::selfSignedA();
    // openssl has to be told a number, so a free port is picked in advance.
    const int port = LoopbackSocket::freePort();
    QProcess server;
    // The server speaks TLS 1.1 and nothing newer. Security level 0 is needed because current
    // OpenSSL releases refuse that protocol at their default level, and the server would then fail
    // for the wrong reason.
    server.start(QStringLiteral("openssl"),
                 {QStringLiteral("s_server"), QStringLiteral("-accept"),
                  QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("-cert"), pair.certificateFile,
                  QStringLiteral("-key"), pair.keyFile, QStringLiteral("-tls1_1"), QStringLiteral("-cipher"),
                  QStringLiteral("DEFAULT:@SECLEVEL=0"), QStringLiteral("-quiet")});
    ASSERT_TRUE(server.waitForStarted());
    // A started process is not yet a listening one; connecting too early would be refused before
    // any TLS took place.
    ASSERT_TRUE(LoopbackSocket::waitUntilListening(port));
    // The trust check accepts anything, so a refusal cannot be due to the certificate.
    Connection c = connectTLS(port, QStringLiteral("localhost"), uniquePeer(),
                              [](const ServerCertificate&) { return true; });
    EXPECT_FALSE(c.secure);
    EXPECT_FALSE(c.channel->isSecure());
    // s_server keeps running until it is stopped. Waiting afterwards lets the process end before
    // its QProcess object goes.
    server.kill();
    server.waitForFinished();
}

TEST(FTPChannel, ServerHandshakeGivesUpWhenTheClientNeverStartsTLS)
{
    int port = 0;
    const int listener = LoopbackSocket::listen(&port);
    auto fd = connectSocket(QStringLiteral("127.0.0.1"), port, 5);
    ASSERT_TRUE(fd.has_value());
    FTPChannel server(LoopbackSocket::accept(listener));
    // The client stays connected but silent, so nothing but this one-second limit can end the
    // handshake.
    server.setTimeouts(1);
    EXPECT_FALSE(server.startServerTLS(*identity(TLSTestCertificates::selfSignedA())));
    EXPECT_FALSE(server.isSecure());
    // A failed handshake leaves the socket open; closing it remains a separate step.
    EXPECT_FALSE(server.isClosed());
    LoopbackSocket::close(*fd);
    LoopbackSocket::close(listener);
}

TEST(FTPChannel, ConnectFailures)
{
    const int port = LoopbackSocket::freePort();
    // Nothing listens on the free port, so the system refuses at once and the five-second limit
    // plays no part.
    auto refused = connectSocket(QStringLiteral("127.0.0.1"), port, 5);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message,
              QStringLiteral("Couldn’t connect to 127.0.0.1:%1: Connection refused.").arg(port));
    // There was no connection yet, so this must not be reported as a lost one.
    EXPECT_FALSE(refused.error().lostConnection);
    auto unknown = connectSocket(QStringLiteral("ip6-localhost"), 21, 5); // IPv6 only
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error().message, QStringLiteral("Couldn’t find ip6-localhost."));
}

TEST(FTPChannel, FingerprintHexPairs)
{
    QByteArray digest(32, '\xff');
    // A byte below 16 shows that the leading zero is kept and that the letters are upper case:
    // 0x0a becomes "0A".
    digest[0] = '\x0a';
    const QStringList pairs = sha256HexPairs(digest);
    ASSERT_EQ(pairs.size(), 32);
    EXPECT_EQ(pairs.first(), QStringLiteral("0A"));
    // 32 pairs of two digits and 31 colons between them make 95 characters.
    EXPECT_EQ(pairs.join(QLatin1Char(':')).size(), 95);
    EXPECT_EQ(FTPCertificateTrust::fingerprint("abc").left(5), QStringLiteral("BA:78"));
}

TEST_F(FTPTrustTest, CertificateTrustedBySystemPassesSilently)
{
    // The answer is nullopt, which would refuse if a question were asked, so success means that
    // none was needed. The second call checks the same certificate against an IP address instead
    // of a name.
    EXPECT_TRUE(handshake(TLSTestCertificates::caSigned(), std::nullopt));
    EXPECT_TRUE(handshake(TLSTestCertificates::caSigned(), std::nullopt, QStringLiteral("127.0.0.1")));
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(stored().isEmpty());
}

TEST_F(FTPTrustTest, NameMismatchAsks)
{
    EXPECT_FALSE(handshake(TLSTestCertificates::otherName(), std::nullopt));
    ASSERT_EQ(questions.size(), 1u);
    // The question must show the name in the certificate as well as the reason, so that the user
    // can see which server really answered.
    EXPECT_TRUE(questions[0].contains(QStringLiteral("(other.example)"))) << questions[0].toStdString();
    EXPECT_TRUE(questions[0].contains(QStringLiteral("hostname mismatch"))) << questions[0].toStdString();
}

TEST_F(FTPTrustTest, FirstUseQuestionAndAnswers)
{
    const auto pair = TLSTestCertificates::selfSignedA();
    // Only the full word counts, in any letter case. "y", an empty answer, " yes " with its spaces
    // and no answer at all are refusals, and a refusal stores nothing.
    for (const std::optional<QString>& refusal :
         {std::optional<QString>(QStringLiteral("no")), std::optional<QString>(QStringLiteral("y")),
          std::optional<QString>(QString()), std::optional<QString>(QStringLiteral(" yes ")),
          std::optional<QString>()}) {
        EXPECT_FALSE(handshake(pair, refusal));
        EXPECT_TRUE(stored().isEmpty());
    }
    // One question per refusal: a "no" is not remembered, so the next connection asks again.
    ASSERT_EQ(questions.size(), 5u);
    const QString print = fingerprintOf(pair);
    // The server's port differs on each run, so it is cut out of the question itself: the text
    // between the first and second colon starts with the port, and the part before its first space
    // is the number. The rest must match word for word.
    EXPECT_EQ(
        questions[0],
        QStringLiteral("The server localhost:%1 uses a certificate this computer doesn’t trust (localhost).\n"
                       "self-signed certificate\n\nSHA-256 fingerprint:\n%2\n\n"
                       "Trust this certificate and remember it for this server?")
            .arg(questions[0].section(QLatin1Char(':'), 1, 1).section(QLatin1Char(' '), 0, 0), print));

    questions.clear();
    EXPECT_TRUE(handshake(pair, QStringLiteral("YeS"), QStringLiteral("localhost"), 2121));
    EXPECT_EQ(stored(), (QMap<QString, QString> {{QStringLiteral("localhost:2121"), print}}));
    // The answer would now be a refusal, so passing shows that the stored entry was used.
    EXPECT_TRUE(handshake(pair, std::nullopt, QStringLiteral("localhost"), 2121));
    EXPECT_EQ(questions.size(), 1u); // remembered: no second question
    EXPECT_FALSE(handshake(pair, std::nullopt, QStringLiteral("localhost"), 2122)); // another port asks again
    EXPECT_EQ(questions.size(), 2u);
}

TEST_F(FTPTrustTest, ChangedCertificateWarns)
{
    const auto a = TLSTestCertificates::selfSignedA();
    const auto b = TLSTestCertificates::selfSignedB();
    // Port 990 is the key for all three handshakes, so the second certificate meets the first
    // one's entry.
    ASSERT_TRUE(handshake(a, QStringLiteral("yes"), QStringLiteral("localhost"), 990));
    questions.clear();
    EXPECT_FALSE(handshake(b, QStringLiteral("no"), QStringLiteral("localhost"), 990));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0],
              QStringLiteral("WARNING: the certificate for localhost:990 has CHANGED since you last "
                             "connected (localhost). This can mean someone is intercepting the "
                             "connection.\n\nNew SHA-256 fingerprint:\n")
                  + fingerprintOf(b) + QStringLiteral("\n\nTrust the new certificate?"));
    // Refusing the new certificate must leave the old fingerprint in place, or the next connection
    // would be treated as a first use and the warning would be lost.
    EXPECT_EQ(stored().value(QStringLiteral("localhost:990")), fingerprintOf(a));
    EXPECT_TRUE(handshake(b, QStringLiteral("yes"), QStringLiteral("localhost"), 990));
    EXPECT_EQ(stored().value(QStringLiteral("localhost:990")), fingerprintOf(b));
}

TEST_F(FTPTrustTest, UnknownSubjectAndUnreadableStore)
{
    // A number stands where a fingerprint text belongs. Such a store must not stop a new
    // certificate from being accepted, and the keys checked at the end show that the odd entry is
    // gone after the next write.
    defaults->set(FTPCertificateTrust::settingsKey, QVariantMap {{QStringLiteral("x:1"), 5}});
    EXPECT_TRUE(handshake(TLSTestCertificates::withoutName(), QStringLiteral("yes"),
                          QStringLiteral("localhost"), 21));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(questions[0].contains(QStringLiteral("doesn’t trust (unknown).")));
    EXPECT_EQ(stored().keys(), QStringList({QStringLiteral("localhost:21")}));
}

TEST_F(FTPTrustTest, ConcurrentAcceptancesKeepEveryEntry)
{
    const auto pair = TLSTestCertificates::selfSignedA();
    const QByteArray der = identity(pair)->certificateDER();
    // The threads are started and joined away from the main thread, which stays free to serve the
    // store while they wait on it.
    offMain([&] {
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i) {
            // i is captured by value, because the loop goes on changing it while the threads run.
            threads.emplace_back([&, i] {
                // Each thread has its own trust object on the shared store, so a guard inside one
                // object would not be enough. The port i gives eight keys, h:0 to h:7; if two
                // threads read the same old map and both wrote it back, one key would be lost and
                // the count would fall below eight.
                FTPCertificateTrust trust(*defaults);
                trust.check(
                    ServerCertificate {der, QStringLiteral("x"), QString()}, QStringLiteral("h"), i,
                    [](const QString&, bool) { return std::optional<QString>(QStringLiteral("yes")); });
            });
        }
        for (auto& t : threads)
            t.join();
        return 0;
    });
    EXPECT_EQ(stored().size(), 8);
}

TEST_F(FTPTrustTest, StoredCertificateIsReadWhileTheMainThreadIsBusy)
{
    const auto pair = TLSTestCertificates::selfSignedA();
    const QByteArray der = identity(pair)->certificateDER();
    // Stored from the main thread before the other one starts, so the entry is already there when
    // the check begins.
    defaults->set(FTPCertificateTrust::settingsKey,
                  QVariantMap {{QStringLiteral("h:21"), FTPCertificateTrust::fingerprint(der)}});
    // The main thread serves no events while it waits here: a known certificate needs none.
    auto known = std::async(std::launch::async, [&] {
        // The prompt is empty because a known certificate must not lead to a question.
        return FTPCertificateTrust(*defaults).check(ServerCertificate {der, QStringLiteral("x"), QString()},
                                                    QStringLiteral("h"), 21, FTPPrompt());
    });
    // Blocks on purpose for up to five seconds without processing events. If the check needed the
    // main thread it could not finish in that time, and answered would be false.
    const bool answered = known.wait_for(5s) == std::future_status::ready;
    // Let a waiting read through, so that the thread ends either way.
    while (known.wait_for(5ms) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(known.get());
}
