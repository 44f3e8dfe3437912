/*
 * Checks the askpass server from both ends of its local socket: by starting the built executable
 * as the helper process, and by writing raw request lines to a connection. The fixture registers
 * one handler under the token "tok", which records the prompt and then answers, refuses or drops
 * the reply according to the prompt text. A request travels as one line of JSON carrying token,
 * prompt and confirm, and comes back as one line with "ok" and, on success, "answer". Server and
 * handlers run in the test thread's event loop, so a test that waits for a handler has to keep
 * that loop turning instead of blocking in a read.
 */
#include "core/session/AskPassServer.h"
#include "core/session/AskPassProtocol.h"

#include "TestEnvironment.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <poll.h>

#include <cstring>
#include <thread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

struct HelperResult
{
    // Stays -1 for a crashed helper, so a crash cannot pass for the 0 or 1 of a normal exit.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the real executable as the SSH client would, while this thread's event loop serves handlers.
HelperResult runHelper(const QString& socketPath, const QString& token, const QStringList& arguments,
                       const std::optional<QString>& promptKind = std::nullopt)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VORNHELM_ASKPASS_SOCKET"), socketPath);
    environment.insert(QStringLiteral("VORNHELM_ASKPASS_TOKEN"), token);
    // A value inherited from the shell that runs the tests would otherwise turn plain questions
    // into confirmations; the variable is set again below when the case asks for it.
    environment.remove(QStringLiteral("SSH_ASKPASS_PROMPT"));
    if (promptKind)
        environment.insert(QStringLiteral("SSH_ASKPASS_PROMPT"), *promptKind);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VORNHELM_EXECUTABLE), arguments);
    EXPECT_TRUE(process.waitForStarted(10000));
    // The whole application starts: under AddressSanitizer on a busy machine that alone takes 15 s.
    EXPECT_TRUE(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 60000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

// Returns a blocking descriptor that the caller has to close. A failed connect is reported as a
// test failure, but the descriptor is still returned.
int connectTo(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = path.toUtf8();
    // The address was zeroed above, so a path shorter than sun_path is terminated without copying
    // a terminator.
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    return fd;
}

// A raw exchange with the server: writes the bytes, then waits (serving the event loop) for the reply.
std::optional<QJsonObject> exchange(const QString& path, const QByteArray& request)
{
    const int fd = connectTo(path);
    writeAllToSocket(fd, request);
    std::optional<QString> line;
    bool done = false;
    // The blocking read sits on its own thread because the server answers from this thread's event
    // loop; reading here would wait for a reply that the loop could not produce.
    std::thread reader([&] {
        line = readAskPassLine(fd);
        done = true;
    });
    QTest::qWaitFor([&] { return done; }, 10000);
    reader.join();
    // The server closes the connection after its reply.
    char extra = 0;
    EXPECT_EQ(::read(fd, &extra, 1), 0);
    ::close(fd);
    // No line at all gives nullopt, while a line that is not a JSON object gives an empty object,
    // so a caller's check of "ok" or "answer" then fails normally.
    if (!line)
        return std::nullopt;
    return QJsonDocument::fromJson(line->toUtf8()).object();
}

// Compact JSON escapes line breaks inside strings, so the appended one is the sole line break and
// marks the end of the request.
QByteArray requestLine(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

class AskPassServerTest : public ::testing::Test
{
protected:
    // The second argument is the time a client has to deliver its request. At 300 ms, the tests
    // with silent and slow clients finish quickly.
    AskPassServer server {AskPassServer::privateSocketPath(), 300ms};
    QList<AskPassServer::Prompt> asked;

    void SetUp() override
    {
        ASSERT_TRUE(server.isListening()) << server.socketPath().toStdString();
        server.registerHandler(QStringLiteral("tok"),
                               [this](const AskPassServer::Prompt& prompt, auto reply) {
                                   // Recorded before the decision, so refused and dropped prompts
                                   // count as asked too. Tests that loop over cases clear the list
                                   // before each run.
                                   asked.append(prompt);
                                   if (prompt.text == QLatin1String("refuse"))
                                       reply(std::nullopt);
                                   else if (prompt.text == QLatin1String("drop"))
                                       return; // dropping the reply refuses too
                                   else
                                       reply(QStringLiteral("s3cret 'pass' ünï"));
                               });
    }
};

} // namespace

TEST_F(AskPassServerTest, SocketIsPrivate)
{
    const QByteArray path = server.socketPath().toUtf8();
    struct stat info
    { };
    ASSERT_EQ(::stat(path.constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    // The mask drops the file type bits, leaving the permissions: read and write for the owner and
    // nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const QByteArray folder = QFileInfo(server.socketPath()).path().toUtf8();
    ASSERT_EQ(::stat(folder.constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Mode 0700 protects the socket only if the folder belongs to this user, so the owner is
    // checked along with the mode.
    EXPECT_EQ(info.st_uid, ::geteuid());
    EXPECT_FALSE(server.socketPath().startsWith(QStringLiteral("/tmp/vornhelm-askpass")));

    const QString gone = server.socketPath() + QStringLiteral(".other");
    {
        // The inner scope ends this server's life; its socket file has to exist while it lives and
        // be gone once the destructor has run.
        AskPassServer other(gone);
        EXPECT_TRUE(QFileInfo::exists(gone));
    }
    EXPECT_FALSE(QFileInfo::exists(gone));
}

TEST_F(AskPassServerTest, HelperForwardsQuestionsAndPrintsAnswers)
{
    struct Case
    {
        const char* name;
        QStringList arguments;
        std::optional<QString> promptKind;
        int exitCode;
        QByteArray out;
        AskPassServer::Prompt prompt;
    };
    // The handler's reply has no line break; the helper adds one when it prints the answer.
    const QByteArray answer = QStringLiteral("s3cret 'pass' ünï\n").toUtf8();
    // Arguments are joined with single spaces to form the prompt. A confirmation prints nothing
    // and reports through the exit code alone, 0 for agreed and 1 for refused. The kind is
    // compared exactly, so "CONFIRM" is an ordinary question whose answer is printed.
    const Case cases[] = {
        {"arguments joined",
         {"Enter passphrase", "for key:"},
         {},
         0,
         answer,
         {"Enter passphrase for key:", false}},
        {"no arguments", {}, {}, 0, answer, {"", false}},
        {"confirmation prints nothing", {"Allow?"}, QStringLiteral("confirm"), 0, {}, {"Allow?", true}},
        {"only exact confirm counts", {"Allow?"}, QStringLiteral("CONFIRM"), 0, answer, {"Allow?", false}},
        {"refused", {"refuse"}, {}, 1, {}, {"refuse", false}},
        {"dropped reply refuses", {"drop"}, {}, 1, {}, {"drop", false}},
        {"refused confirmation", {"refuse"}, QStringLiteral("confirm"), 1, {}, {"refuse", true}},
    };
    for (const Case& c : cases) {
        asked.clear();
        const HelperResult result
            = runHelper(server.socketPath(), QStringLiteral("tok"), c.arguments, c.promptKind);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.name;
        EXPECT_EQ(result.out, c.out) << c.name;
        EXPECT_TRUE(result.err.isEmpty()) << c.name;
        ASSERT_EQ(asked.size(), 1) << c.name;
        EXPECT_EQ(asked.first(), c.prompt) << c.name;
    }

    // With an unregistered token the helper fails and the handler registered for "tok" is not
    // asked.
    asked.clear();
    const HelperResult unknown = runHelper(server.socketPath(), QStringLiteral("other"), {"x"});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_TRUE(unknown.out.isEmpty());
    EXPECT_TRUE(asked.isEmpty());

    // No server listens at this path; the helper must still end with 1 and print nothing on either
    // channel.
    const HelperResult nobody
        = runHelper(server.socketPath() + QStringLiteral(".none"), QStringLiteral("tok"), {"x"});
    EXPECT_EQ(nobody.exitCode, 1);
    EXPECT_TRUE(nobody.out.isEmpty());
    EXPECT_TRUE(nobody.err.isEmpty());

    // Removed handlers answer nothing.
    server.removeHandler(QStringLiteral("tok"));
    EXPECT_EQ(runHelper(server.socketPath(), QStringLiteral("tok"), {"x"}).exitCode, 1);
}

TEST_F(AskPassServerTest, RequestsAreCheckedAndLimited)
{
    // Builds a prompt that makes the whole request line, without its line break, exactly
    // lineLength bytes long. The request with an empty prompt has 43 bytes plus the line break, so
    // a length of 100 needs 57 letters. The letter takes one byte in UTF-8, so characters and
    // bytes agree.
    const auto prompt = [](qsizetype lineLength) {
        const QByteArray frame = requestLine({{"token", "tok"}, {"prompt", ""}, {"confirm", false}});
        return QString(lineLength - (frame.size() - 1), u'p');
    };
    struct Case
    {
        const char* name;
        QByteArray request;
        bool ok;
    };
    // A line of exactly askPassMaxLine bytes is accepted and one byte more is refused. Token and
    // prompt must be strings, whereas a confirm of the wrong type does not spoil the request.
    const Case cases[] = {
        {"longest line",
         requestLine({{"token", "tok"}, {"prompt", prompt(askPassMaxLine)}, {"confirm", false}}), true},
        {"one byte more",
         requestLine({{"token", "tok"}, {"prompt", prompt(askPassMaxLine + 1)}, {"confirm", false}}), false},
        {"token a number", requestLine({{"token", 7}, {"prompt", "x"}}), false},
        {"prompt missing", requestLine({{"token", "tok"}}), false},
        {"unknown token", requestLine({{"token", "nope"}, {"prompt", "x"}}), false},
        {"not JSON", "token=tok\n", false},
        {"empty line", "\n", false},
        {"no line break, then end", "{\"token\":\"tok\",\"prompt\":\"eof\"}", true},
        {"confirm not a boolean", requestLine({{"token", "tok"}, {"prompt", "c"}, {"confirm", "yes"}}), true},
    };
    for (const Case& c : cases) {
        asked.clear();
        const int fd = connectTo(server.socketPath());
        // Shutting down the write side after the bytes signals the end of the request while the
        // reply can still be read. The row without a line break relies on this.
        writeAllToSocket(fd, c.request);
        ::shutdown(fd, SHUT_WR);
        std::optional<QString> line;
        bool done = false;
        std::thread reader([&] {
            line = readAskPassLine(fd);
            done = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 10000)) << c.name;
        reader.join();
        ::close(fd);
        ASSERT_TRUE(line) << c.name;
        const QJsonObject reply = QJsonDocument::fromJson(line->toUtf8()).object();
        EXPECT_EQ(reply.value("ok").toBool(), c.ok) << c.name;
        // A refusal carries no "answer" key at all, so it cannot be confused with an empty answer.
        EXPECT_EQ(reply.contains("answer"), c.ok) << c.name;
        EXPECT_EQ(asked.size(), c.ok ? 1 : 0) << c.name;
    }
    // The list still holds the prompt of the last table row, so this checks that "confirm":"yes"
    // is read as false. A row added after that one would change what is checked here.
    ASSERT_EQ(asked.size(), 1);
    EXPECT_FALSE(asked.first().confirm);
}

TEST_F(AskPassServerTest, AnswersMayComeInAnyOrder)
{
    // Holding on to the reply keeps the question open; dropping it unanswered would refuse it.
    AskPassServer::Reply first;
    server.registerHandler(QStringLiteral("slow"),
                           [&](const AskPassServer::Prompt&, AskPassServer::Reply reply) { first = reply; });
    const int slow = connectTo(server.socketPath());
    writeAllToSocket(slow, requestLine({{"token", "slow"}, {"prompt", "first"}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(first); }, 10000));

    // The second question is answered while the first is still open.
    const auto second = exchange(server.socketPath(), requestLine({{"token", "tok"}, {"prompt", "second"}}));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->value("answer").toString(), QStringLiteral("s3cret 'pass' ünï"));

    // A null string is still a value inside the optional, so this is an empty answer with "ok"
    // true, unlike nullopt, which refuses.
    first(QString());
    // Letting go of the reply after using it must not turn the answer into a refusal; the line
    // read below would show that.
    first = nullptr;
    const auto line = readAskPassLine(slow);
    ::close(slow);
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, QStringLiteral("{\"answer\":\"\",\"ok\":true}"));
}

TEST_F(AskPassServerTest, ASilentClientDoesNotBlockOthers)
{
    // Connects before the other client and sends nothing, so the server has the idle connection
    // first.
    const int silent = connectTo(server.socketPath());
    const auto reply = exchange(server.socketPath(), requestLine({{"token", "tok"}, {"prompt", "after"}}));
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->value("ok").toBool());
    // The silent one was given up with a refusal.
    const auto refused = readAskPassLine(silent);
    ::close(silent);
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, QStringLiteral("{\"ok\":false}"));
}

TEST_F(AskPassServerTest, AClientSendingAByteNowAndThenIsGivenUpAtOneDeadline)
{
    // Each byte comes well within the limit, the whole request never does.
    const QByteArray request = requestLine({{"token", "tok"}, {"prompt", QString(40, u'p')}});
    const int dribbler = connectTo(server.socketPath());
    qsizetype written = 0;
    std::atomic<bool> done = false;
    std::thread writer([&] {
        for (; written < request.size(); ++written) {
            // The poll serves as the 100 ms pause between bytes and also notices an early reply,
            // which ends the writing.
            pollfd reply {dribbler, POLLIN, 0};
            if (::poll(&reply, 1, 100) > 0)
                break;
            if (!writeAllToSocket(dribbler, request.mid(written, 1)))
                break;
        }
        done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 20000));
    writer.join();
    // Bytes left unsent show that the server gave up midway. The count is read after the join,
    // when the writer no longer changes it.
    EXPECT_LT(written, request.size());
    const auto refused = readAskPassLine(dribbler);
    ::close(dribbler);
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, QStringLiteral("{\"ok\":false}"));
    EXPECT_TRUE(asked.isEmpty());

    const auto next = exchange(server.socketPath(), requestLine({{"token", "tok"}, {"prompt", "next"}}));
    ASSERT_TRUE(next);
    EXPECT_TRUE(next->value("ok").toBool());
}

TEST_F(AskPassServerTest, EnvironmentLeadsTheClientHere)
{
    // Without DISPLAY the environment gets ":0"; a value already set is passed on unchanged, as
    // checked further down with ":7".
    qunsetenv("DISPLAY");
    const QProcessEnvironment environment
        = server.clientEnvironment(QStringLiteral("t1"), QStringLiteral("/x/vornhelm"));
    EXPECT_EQ(environment.value("SSH_ASKPASS"), QStringLiteral("/x/vornhelm"));
    EXPECT_EQ(environment.value("SSH_ASKPASS_REQUIRE"), QStringLiteral("force"));
    EXPECT_EQ(environment.value("DISPLAY"), QStringLiteral(":0"));
    EXPECT_EQ(environment.value("VORNHELM_ASKPASS_SOCKET"), server.socketPath());
    EXPECT_EQ(environment.value("VORNHELM_ASKPASS_TOKEN"), QStringLiteral("t1"));
    EXPECT_EQ(environment.value("HOME"), TestEnvironment::home());
    qputenv("DISPLAY", ":7");
    EXPECT_EQ(server.clientEnvironment(QStringLiteral("t1")).value("DISPLAY"), QStringLiteral(":7"));
    // When no program is named, the running application itself is the askpass helper.
    EXPECT_EQ(server.clientEnvironment(QStringLiteral("t1")).value("SSH_ASKPASS"),
              QCoreApplication::applicationFilePath());
}
