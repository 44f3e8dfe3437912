/*
 * Runs SFTPConnection, the layer below the file client, against OpenSSH's sftp-server and against
 * small shell scripts that play a failing, silent, deaf or hostile ssh. Requests go out with ids
 * of their own, and each reply comes back through a future or a handler. The tests follow a
 * connection from launch to its end: the reason given must be the same for whatever was waiting,
 * for closedReason() and for the disconnect callback, which stays quiet when the caller itself
 * disconnects. Callbacks may run on the connection's threads, so what they share with a test is
 * atomic, locked or read only after a flag.
 */
#include "core/files/clients/SFTPConnection.h"

#include "core/model/Session.h"
#include "core/session/AskPassServer.h"

#include "ProcessServices.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

using namespace sftp;

namespace {

const QString sftpServer = QStringLiteral("/usr/lib/openssh/sftp-server");

// Keeps the event loop running while it waits. An expired wait is recorded as a failure, yet
// result() goes on blocking until there is a value.
template<typename T>
T waitFor(QFuture<T> future, int ms = 20000)
{
    EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, ms));
    return future.result();
}

// Writes an executable script and returns its path, ready to be used as the program to launch. A
// second call with the same name replaces the script.
QString script(const QTemporaryDir& folder, const QString& name, const QByteArray& body)
{
    const QString path = folder.path() + u'/' + name;
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("#!/bin/sh\n" + body);
    // Must come before the script is run: Linux refuses to execute a file that is still open for
    // writing.
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// A VERSION frame (version 6 here: any version is accepted).
const QByteArray versionReply = R"(printf '\000\000\000\005\002\000\000\000\006')";

// Starts the server inside the given folder, so that relative names such as "file.txt" and "." in
// the requests refer to it.
std::shared_ptr<SFTPConnection> serverIn(const QString& root)
{
    SFTPConnection::Launch launch;
    launch.program = QStringLiteral("/bin/sh");
    launch.arguments = {QStringLiteral("-c"), QStringLiteral("cd \"$0\" && exec ") + sftpServer, root};
    return SFTPConnection::create(launch);
}

// True once the connection's threads have all ended (they hold it until the child has exited and
// whatever waited has failed): nothing more can come from it after that.
bool threadsEnded(const std::shared_ptr<SFTPConnection>& connection)
{
    // A count of 1 means that only the test's own pointer is left, so this works only while the
    // test holds a single copy.
    return QTest::qWaitFor([&] { return connection.use_count() == 1; }, 10000);
}

// Builds the part of a request that follows its id: one length-prefixed string. The connection
// adds the id itself.
QByteArray pathBody(const QString& path)
{
    QByteArray body;
    appendString(body, path);
    return body;
}

} // namespace

TEST(SFTPConnection, TalksToOpenSSHsSftpServer)
{
    QTemporaryDir root;
    // Opening the temporary QFile creates an empty file, and its destruction at the end of the
    // statement closes it again.
    QFile(root.path() + QStringLiteral("/file.txt")).open(QIODevice::WriteOnly);
    auto connection = serverIn(root.path());
    std::atomic<int> disconnects = 0;
    // Set before connect(), so no end of the connection can be missed.
    connection->setOnDisconnect([&](const QString&) { ++disconnects; });
    const auto connected = waitFor(connection->connect());
    ASSERT_TRUE(connected.has_value()) << connected.error().text().toStdString();

    const auto reply = waitFor(connection->request(fxpRealpath, pathBody(QStringLiteral("."))));
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->type, fxpName);
    Reader reader = reply->reader;
    // A reply with names starts with their count, and the path comes after it, so the two reads
    // have to stay in this order.
    EXPECT_EQ(reader.readUInt32(), 1u);
    EXPECT_EQ(reader.readString(), QDir(root.path()).canonicalPath());

    // Many requests in flight, answered in order; ids wrap from the largest to 0.
    connection->setNextID(0xFFFFFFFE);
    QList<RemoteFuture<Packet>> futures;
    // Even requests ask for a missing name and odd ones for an existing one, so neighbours expect
    // different reply types and an answer handed to the wrong future shows at once.
    for (int i = 0; i < 50; ++i)
        futures.append(connection->request(
            fxpLstat, pathBody(i % 2 ? QStringLiteral("file.txt") : QStringLiteral("none"))));
    for (int i = 0; i < futures.size(); ++i) {
        const auto answer = waitFor(futures[i]);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->type, i % 2 ? fxpAttrs : fxpStatus) << i;
    }
    // The 50 requests used 0xFFFFFFFE, 0xFFFFFFFF and then 0 to 47, which leaves 48 as the next
    // id.
    EXPECT_EQ(connection->nextID(), 48u);

    // Requests sent together: each future gets its own reply.
    const QList<RemoteFuture<Packet>> batch
        = connection->requests({{fxpLstat, pathBody(QStringLiteral("none"))},
                                {fxpRealpath, pathBody(QStringLiteral("."))},
                                {fxpLstat, pathBody(QStringLiteral("file.txt"))}});
    ASSERT_EQ(batch.size(), 3);
    // Three different reply types, in the order of the batch, so a mix-up between the futures
    // cannot go unnoticed.
    const quint8 types[] = {fxpStatus, fxpName, fxpAttrs};
    for (int i = 0; i < 3; ++i) {
        const auto answer = waitFor(batch[i]);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->type, types[i]) << i;
    }
    EXPECT_EQ(connection->nextID(), 51u);

    connection->disconnect();
    const auto after = waitFor(connection->request(fxpRealpath, pathBody(QStringLiteral("."))));
    ASSERT_FALSE(after.has_value());
    EXPECT_EQ(after.error().text(), QStringLiteral("Disconnected"));
    for (const auto& request : connection->requests({{fxpRealpath, pathBody(QStringLiteral("."))},
                                                     {fxpLstat, pathBody(QStringLiteral("file.txt"))}}))
        EXPECT_EQ(waitFor(request).error().text(), QStringLiteral("Disconnected"));
    EXPECT_EQ(connection->nextID(), 51u); // no id used
    EXPECT_TRUE(threadsEnded(connection));
    // Checked after the threads have ended, when no late call can follow: a disconnect asked for
    // by the caller is not announced to the callback.
    EXPECT_EQ(disconnects, 0);
}

// Requests answered through handlers, as small uploads send theirs: a handler runs once with its own
// reply, may send the next request from inside (no lock is held), and fails with the connection.
TEST(SFTPConnection, ReplyHandlers)
{
    QTemporaryDir root;
    QFile(root.path() + QStringLiteral("/file.txt")).open(QIODevice::WriteOnly);
    auto connection = serverIn(root.path());
    ASSERT_TRUE(waitFor(connection->connect()).has_value());

    std::mutex lock;
    QList<std::pair<int, quint8>> answers;
    // Makes a handler that stores its own number with the type of the reply, or with 0 if the
    // request failed. The lock is needed because the test reads the list while handlers may still
    // add to it.
    auto note = [&](int which) {
        return [&, which](RemoteResult<Packet> reply) {
            std::lock_guard guard(lock);
            answers.append({which, reply ? reply->type : quint8(0)});
        };
    };
    auto answered = [&](qsizetype count) {
        return QTest::qWaitFor([&] {
            std::lock_guard guard(lock);
            return answers.size() >= count;
        });
    };
    connection->requests(
        {{fxpLstat, pathBody(QStringLiteral("none"))},
         {fxpRealpath, pathBody(QStringLiteral("."))},
         {fxpLstat, pathBody(QStringLiteral("file.txt"))}},
        {note(0), note(1), [&, next = note(3)](RemoteResult<Packet> reply) {
             // Notes the third answer before sending the fourth request, so 3 can only come after
             // 2 in the list. Had the connection held a lock here that requests() takes as well,
             // this call would never return.
             note(2)(std::move(reply));
             connection->requests({{fxpLstat, pathBody(QStringLiteral("file.txt"))}}, {next});
         }});
    ASSERT_TRUE(answered(4));
    EXPECT_EQ(answers,
              (QList<std::pair<int, quint8>> {{0, fxpStatus}, {1, fxpName}, {2, fxpAttrs}, {3, fxpAttrs}}));
    // The four requests took ids 1 to 4, the one sent from inside a handler included.
    EXPECT_EQ(connection->nextID(), 5u);

    // Ended: a new handler fails at once on the calling thread, and no id is used.
    connection->disconnect();
    ASSERT_TRUE(threadsEnded(connection));
    // Looked at directly after the call below, with no waiting in between, so it is filled only if
    // the handler ran before requests() returned.
    std::optional<RemoteResult<Packet>> late;
    connection->requests({{fxpRealpath, pathBody(QStringLiteral("."))}},
                         {[&](RemoteResult<Packet> reply) { late = std::move(reply); }});
    ASSERT_TRUE(late.has_value());
    ASSERT_FALSE(late->has_value());
    EXPECT_EQ(late->error().text(), QStringLiteral("Disconnected"));
    EXPECT_EQ(connection->nextID(), 5u);
}

// Each script ends without ever sending a version, so connect() fails and has to explain why. The
// last meaningful line on standard error wins; notices about host keys and empty lines do not
// count, and without a message the exit code decides. In the last case a background process keeps
// standard error open for 0.4 seconds after the exit, so the reader must wait for the end of the
// stream and not just for the exit.
TEST(SFTPConnection, CloseReasons)
{
    const struct
    {
        const char* name;
        QByteArray body;
        const char* reason;
    } cases[] = {
        {"host-key notices only",
         "echo \"Warning: Permanently added '[h]:22' (ED25519) to the list of known hosts.\" >&2; exit 255",
         "ssh exited with code 255"},
        {"the client's last message",
         "echo 'debug: x' >&2; echo 'root@h: Permission denied (publickey).' >&2; exit 255",
         "root@h: Permission denied (publickey)."},
        {"empty lines after the message", "printf 'first\\nsecond line\\n\\n\\n' >&2; exit 1", "second line"},
        {"clean exit, nothing said", "exit 0", "Connection closed"},
        // What is still on its way when the client exits is read in full before the reason is given.
        {"words after the exit", "(sleep 0.4; echo 'late: message' >&2) & exit 255", "late: message"},
    };
    QTemporaryDir folder;
    for (const auto& c : cases) {
        SFTPConnection::Launch launch;
        launch.program = script(folder, QStringLiteral("fake-ssh"), c.body);
        auto connection = SFTPConnection::create(launch);
        QString notified;
        std::atomic<bool> called = false;
        connection->setOnDisconnect([&](const QString& reason) {
            // Written before the flag is set. The test reads the text only after it has seen the
            // flag, so the two threads never touch the string at the same time.
            notified = reason;
            called = true;
        });
        const auto result = waitFor(connection->connect());
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(result.error().text(), QString::fromUtf8(c.reason)) << c.name;
        // The callback may come a little after the future has finished, so it gets a wait of its
        // own.
        ASSERT_TRUE(QTest::qWaitFor([&] { return called.load(); }, 5000)) << c.name;
        EXPECT_EQ(notified, QString::fromUtf8(c.reason)) << c.name;
        EXPECT_EQ(connection->closedReason(), QString::fromUtf8(c.reason)) << c.name;
    }
    // A message outranks a clean exit code, and the carriage return that ssh puts at the end of
    // its lines is not part of the reason.
    EXPECT_EQ(SFTPConnection::closeReason(QStringLiteral("a\r\nb\r\n"), 0), QStringLiteral("b"));
}

TEST(SFTPConnection, DisconnectFailsWaitingRequests)
{
    QTemporaryDir folder;
    SFTPConnection::Launch launch;
    // Answers the version exchange, so connect() succeeds, and then stays alive without reading or
    // writing anything.
    launch.program = script(folder, QStringLiteral("silent"), versionReply + "\nexec sleep 30\n");
    auto connection = SFTPConnection::create(launch);
    std::atomic<int> disconnects = 0;
    connection->setOnDisconnect([&](const QString&) { ++disconnects; });
    ASSERT_TRUE(waitFor(connection->connect()).has_value());
    // The child never answers: only the disconnect below can end the request.
    auto waiting = connection->request(fxpOpendir, pathBody(QStringLiteral("/")));
    EXPECT_FALSE(waiting.isFinished());
    connection->disconnect();
    // Five seconds are far less than the child's 30, so a finished request must be due to the
    // disconnect and not to the child's own end.
    const auto result = waitFor(waiting, 5000);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), RemoteError(SFTPError::disconnected(QStringLiteral("Disconnected"))));
    EXPECT_TRUE(threadsEnded(connection));
    EXPECT_EQ(disconnects, 0);
    connection->disconnect(); // again: nothing changes
    EXPECT_EQ(connection->closedReason(), QStringLiteral("Disconnected"));
}

// Requests are written by their caller when nothing waits before them: a child that stops reading
// must block no caller, and one that is gone must not end the application with SIGPIPE.
TEST(SFTPConnection, ACallerNeverWaitsForThePipe)
{
    QTemporaryDir folder;
    SFTPConnection::Launch launch;
    launch.program = script(folder, QStringLiteral("deaf"), versionReply + "\nexec sleep 30\n");
    auto deaf = SFTPConnection::create(launch);
    ASSERT_TRUE(waitFor(deaf->connect()).has_value());
    // Far more than a pipe holds, from one thread; the writer thread takes what does not fit.
    std::atomic<bool> sent = false;
    QList<RemoteFuture<Packet>> requests;
    // Sends from a thread of its own, so a write that blocks shows up as a flag that stays false
    // instead of hanging the test. 128 bodies of about 32 KiB come to 4 MiB, while a Linux pipe
    // holds 64 KiB by default.
    std::thread caller([&] {
        QByteArray body = pathBody(QStringLiteral("/x"));
        body.append(QByteArray(32 * 1024, 'w'));
        for (int i = 0; i < 128; ++i)
            requests.append(deaf->request(fxpWrite, body));
        sent = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return sent.load(); }, 10000));
    deaf->disconnect();
    // Only the sending thread fills the list, so it must have ended before the loop below reads
    // it.
    caller.join();
    for (const auto& request : requests)
        EXPECT_EQ(waitFor(request, 5000).error(),
                  RemoteError(SFTPError::disconnected(QStringLiteral("Disconnected"))));

    // After the version this script closes its standard input, leaves a marker file to say so, and
    // only a second later gives its message and exits. The requests below are sent in that gap.
    launch.program = script(
        folder, QStringLiteral("gone"),
        versionReply + "\nexec 0<&-\n: >\"$0.closed\"\nsleep 1\necho 'server went away' >&2\nexit 3\n");
    auto gone = SFTPConnection::create(launch);
    ASSERT_TRUE(waitFor(gone->connect()).has_value());
    // Once its standard input is closed, the write fails with EPIPE; the request waits for the end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(launch.program + ".closed"); }, 10000));
    const auto first = gone->request(fxpRealpath, pathBody(QStringLiteral(".")));
    const auto second = gone->request(fxpRealpath, pathBody(QStringLiteral(".")));
    // Both requests must report the child's last words, not the failed write, which says nothing
    // about why the server went away.
    for (const auto& request : {first, second})
        EXPECT_EQ(waitFor(request, 10000).error(),
                  RemoteError(SFTPError::disconnected(QStringLiteral("server went away"))));
}

TEST(SFTPConnection, AHostileFrameEndsTheConnection)
{
    QTemporaryDir folder;
    SFTPConnection::Launch launch;
    // The four bytes after the pause announce a frame of 0x7FFFFFFF bytes, about 2 GiB, which must
    // be refused from the length alone. The pause lets connect() finish first, and the long sleep
    // keeps the child alive, so that the end comes from the frame and not from an exit.
    launch.program
        = script(folder, QStringLiteral("hostile"),
                 versionReply + "\nsleep 0.3\nprintf '\\177\\377\\377\\377\\145'\nexec sleep 30\n");
    auto connection = SFTPConnection::create(launch);
    QString notified;
    std::atomic<bool> called = false;
    connection->setOnDisconnect([&](const QString& reason) {
        notified = reason;
        called = true;
    });
    ASSERT_TRUE(waitFor(connection->connect()).has_value());
    const auto result = waitFor(connection->request(fxpRealpath, pathBody(QStringLiteral("."))), 10000);
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().text().startsWith(QStringLiteral("SFTP protocol error: packet too long")))
        << result.error().text().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return called.load(); }, 5000));
    EXPECT_EQ(notified, result.error().text());
}

TEST(SFTPConnection, ChildGetsTheSessionsArgumentsAndTheAskpassEnvironment)
{
    QTemporaryDir folder;
    // Stands in for ssh: it writes its arguments, one on each line, and its environment to files
    // beside itself, then fails the way ssh does when a connection is refused.
    const QString fake
        = script(folder, QStringLiteral("fake-ssh"),
                 "for a; do printf '%s\\n' \"$a\"; done > \"$0.args\"\n"
                 "env > \"$0.env\"\n"
                 "echo 'ssh: connect to host files.example port 2022: Connection refused' >&2\n"
                 "exit 255\n");
    Session session;
    session.proto = ConnProtocol::sftp;
    session.host = QStringLiteral("files.example");
    session.port = 2022;
    session.username = QStringLiteral("ops");
    // Switched on to show that it has no effect here: a file transfer has no use for the agent on
    // the far side, so -A must not be passed.
    session.agentForwarding = true;
    // Set in the test's own process, so the child can have this value only by inheriting it: the
    // askpass variables are added to the environment and do not replace it.
    qputenv("DISPLAY", ":5");
    auto connection = SFTPConnection::create(SFTPConnection::sessionLaunch(
        session, testAskPass().clientEnvironment(QStringLiteral("tok-1")), {}, fake));
    const auto result = waitFor(connection->connect());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().text(),
              QStringLiteral("ssh: connect to host files.example port 2022: Connection refused"));

    // The script writes both files before its message, so they are complete once connect() has
    // failed with that message.
    QFile args(fake + QStringLiteral(".args"));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    const QStringList arguments = QString::fromUtf8(args.readAll()).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(arguments.first(4), QStringList({"-p", "2022", "-l", "ops"}));
    EXPECT_FALSE(arguments.contains(QStringLiteral("-A")));
    // The double dash ends the options, so a host name that starts with a dash cannot be read as
    // one. The last word is the subsystem that ssh asks the server for.
    EXPECT_EQ(arguments.last(3), QStringList({"--", "files.example", "sftp"}));

    QFile env(fake + QStringLiteral(".env"));
    ASSERT_TRUE(env.open(QIODevice::ReadOnly));
    const QStringList environment = QString::fromUtf8(env.readAll()).split(u'\n');
    for (const QString& expected :
         {QStringLiteral("SSH_ASKPASS=") + QCoreApplication::applicationFilePath(),
          QStringLiteral("SSH_ASKPASS_REQUIRE=force"), QStringLiteral("DISPLAY=:5"),
          QStringLiteral("VORNHELM_ASKPASS_SOCKET=") + testAskPass().socketPath(),
          QStringLiteral("VORNHELM_ASKPASS_TOKEN=tok-1"), QStringLiteral("HOME=") + TestEnvironment::home()})
        EXPECT_TRUE(environment.contains(expected)) << expected.toStdString();
    // The child may run in another folder, where a relative askpass path would no longer lead to
    // this program.
    EXPECT_TRUE(QFileInfo(QCoreApplication::applicationFilePath()).isAbsolute());
}

// A program that cannot be started must finish the connect future with an error that names it.
// Only the start of the text is compared, since the rest may depend on the system.
TEST(SFTPConnection, LaunchFailure)
{
    SFTPConnection::Launch launch;
    launch.program = QStringLiteral("/nonexistent/ssh");
    auto connection = SFTPConnection::create(launch);
    const auto result = waitFor(connection->connect());
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().text().startsWith(QStringLiteral("Could not start /nonexistent/ssh")));
}
