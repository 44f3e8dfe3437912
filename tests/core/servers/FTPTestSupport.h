/*
 * Provides a running server and the means to talk to it. FTPFixture prepares a temporary folder
 * and an account in SetUp(); start() then creates the server, whose log callback feeds a LogSink,
 * and port(), url() and login() work only after that. curl() and lftp() run the installed
 * programs, while Control handles the control connection and connectData() with readAll() the data
 * connection, byte by byte under the test's command. TearDown() stops the server and waits for its
 * sessions to end.
 */
#pragma once

// A built-in FTP server on 127.0.0.1 for one test, a raw control client, and real clients.

#include "core/files/clients/TLSIdentity.h"
#include "core/servers/FTPCertificate.h"
#include "core/servers/FTPServer.h"
#include "core/servers/FTPSettings.h"
#include "core/servers/Ipv4Address.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ftptest {

// Written by the server's callback and read by the test, possibly at the same time, so `lines` is
// touched only with `lock` held.
struct LogSink
{
    std::mutex lock;
    QStringList lines;

    // Returns a copy, so the caller can search it without holding the lock.
    QStringList all()
    {
        std::lock_guard guard(lock);
        return lines;
    }
    // Matches a complete line, not a part of one. The log is read again on each poll, so a line
    // that came before the call counts too.
    bool waitFor(const QString& line, int milliseconds = 5000)
    {
        return QTest::qWaitFor([&] { return all().contains(line); }, milliseconds);
    }
};

inline QByteArray sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

inline QByteArray fileSha256(const QString& path)
{
    QFile file(path);
    // The placeholder cannot equal a hex digest, so a file that is missing shows up as a failed
    // comparison.
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// A file of pseudo-random bytes, written in pieces so that big files cost little memory.
inline void writeRandomFile(const QString& path, qint64 size)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Seeded with the size, so files of equal size have equal contents in every run.
    QRandomGenerator generator {quint32(size)};
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 left = size; left > 0;) {
        // The last piece may be shorter: 1500000 bytes are written as 1048576 and then 451424. The
        // whole block is refilled each time, which works because its size is a multiple of four.
        const qint64 n = std::min<qint64>(left, block.size());
        generator.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        file.write(block.constData(), n);
        left -= n;
    }
}

// A control connection spoken by hand.
class Control
{
public:
    // `from`: the client's own address; any 127.x.y.z is this computer, so tests play clients
    // from several addresses.
    explicit Control(quint16 port, const char* address = "127.0.0.1", const char* from = nullptr)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // The source address must be bound before connecting. Port 0 leaves the choice of the
        // local port to the system.
        if (from) {
            const sockaddr_in local = ipv4SocketAddress(from, 0);
            ::bind(m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof local);
        }
        const sockaddr_in to = ipv4SocketAddress(address, port);
        // A refused connection is only recorded here, so a test can expect it through connected().
        m_connected = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
    }
    ~Control() { ::close(m_fd); }

    bool connected() const { return m_connected; }
    int fd() const { return m_fd; }

    // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would end
    // the whole test program.
    void sendRaw(const QByteArray& bytes) { ::send(m_fd, bytes.constData(), bytes.size(), MSG_NOSIGNAL); }

    // The next complete reply, all its lines joined with LF; empty when the connection closed.
    QString reply(int milliseconds = 10000)
    {
        QStringList lines;
        for (;;) {
            const auto line = readLine(milliseconds);
            // On a timeout as well as on a close, the lines collected so far are returned. The
            // time limit applies to each wait for data, not to the reply as a whole.
            if (!line)
                return lines.join('\n');
            lines << *line;
            // A code followed by a space ends the reply, and in a longer reply the code must match
            // that of the first line. "211-Features", " UTF8", "211 End" thus ends at the third
            // line, and "200 OK" at once.
            if (line->size() >= 4 && (*line)[3] == ' '
                && (lines.size() == 1 || line->left(3) == lines[0].left(3)))
                return lines.join('\n');
        }
    }

    // Reads one reply only; a command that is answered twice, as transfers are, needs another
    // reply() call.
    QString command(const QString& line)
    {
        sendRaw(line.toUtf8() + "\r\n");
        return reply();
    }

    // True when the server closed the connection.
    bool closedByServer(int milliseconds = 3000)
    {
        pollfd fd {m_fd, POLLIN, 0};
        // Silence on an open connection counts as not closed.
        if (::poll(&fd, 1, milliseconds) <= 0)
            return false;
        char c;
        // 0 is an orderly close and -1 a reset; both count. MSG_PEEK leaves a waiting byte in
        // place, so a later reply() still sees it.
        return ::recv(m_fd, &c, 1, MSG_PEEK) <= 0;
    }

    std::optional<QString> readLine(int milliseconds)
    {
        for (;;) {
            // One packet may hold several lines or part of one. Whatever follows the first CR LF
            // stays in `m_buffer` for the next call, which is how replies to commands sent
            // together come out one by one.
            const qsizetype end = m_buffer.indexOf("\r\n");
            if (end >= 0) {
                const QString line = QString::fromUtf8(m_buffer.left(end));
                m_buffer.remove(0, end + 2);
                return line;
            }
            pollfd fd {m_fd, POLLIN, 0};
            if (::poll(&fd, 1, milliseconds) <= 0)
                return std::nullopt;
            char buffer[4096];
            const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (got <= 0)
                return std::nullopt;
            m_buffer.append(buffer, got);
        }
    }

private:
    int m_fd = -1;
    bool m_connected = false;
    QByteArray m_buffer;
};

// Connects to the port of a 227 or 229 reply.
inline int connectData(const QString& passiveReply)
{
    quint16 port = 0;
    if (passiveReply.startsWith("229")) {
        // In "(|||50021|)" the port lies between the third bar and the next one.
        const qsizetype start = passiveReply.indexOf("|||") + 3;
        port = passiveReply.mid(start, passiveReply.indexOf('|', start) - start).toUShort();
    } else {
        // "(127,0,0,1,195,101)" gives 195 × 256 + 101 = 50021. chopped(1) takes off the closing
        // bracket, so the reply must end with it. The address in the reply is not used.
        const QStringList n = passiveReply.mid(passiveReply.indexOf('(') + 1).chopped(1).split(',');
        port = quint16(n[4].toInt() * 256 + n[5].toInt());
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in to = ipv4SocketAddress("127.0.0.1", port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    // The caller owns the descriptor and must close it; -1 stands for a failed connection.
    return fd;
}

// Reads until the other side closes, which marks the end of a transfer, or until ten seconds pass
// without data. Either way it returns what has arrived and leaves the descriptor open.
inline QByteArray readAll(int fd)
{
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        pollfd p {fd, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0)
            break;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        bytes.append(buffer, got);
    }
    return bytes;
}

// One test's server: a shared folder, an account and a listener on a free loopback port.
class FTPFixture : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString base;
    QString shared;
    std::shared_ptr<LogSink> sink = std::make_shared<LogSink>();
    std::shared_ptr<FTPServer> server;
    FTPSettings settings;
    // Static, so the tests of one program share a single identity and its folder.
    static inline std::shared_ptr<TLSIdentity> identity;
    static inline QString identityFolder;

    static constexpr const char* password = "s3cret pass";

    static std::shared_ptr<TLSIdentity> testIdentity()
    {
        if (!identity) {
            // Folder and passphrase are static because they must outlive the fixture object that
            // first asks for them; the lambdas can use them without a capture. If loading fails,
            // `identity` stays null and the next call tries again.
            static QTemporaryDir folder;
            identityFolder = folder.path() + "/ftp-server";
            static std::optional<QString> stored;
            FTPCertificate::PassphraseStore store;
            store.read = []() -> std::expected<std::optional<QString>, QString> { return stored; };
            store.write = [](const QString& p) -> std::expected<void, QString> {
                stored = p;
                return {};
            };
            auto loaded = FTPCertificate::loadIdentity(identityFolder, store);
            EXPECT_TRUE(loaded) << (loaded ? "" : loaded.error().message.toStdString());
            if (loaded)
                identity = *loaded;
        }
        return identity;
    }

    void SetUp() override
    {
        base = QFileInfo(dir.path()).canonicalFilePath();
        shared = base + "/shared";
        QDir().mkpath(shared);
        FTPSettings::User user;
        user.name = "dev";
        user.enabled = true;
        user.needsPassword = true;
        // Stored as a hash because the server compares against one; login() and the real clients
        // send the plain text.
        user.passwordHash = *FTPSettings::hashPassword(password);
        // A new user already has one mount at "/", so only its folder and write permission are
        // set.
        user.mounts[0].folder = shared;
        user.mounts[0].writable = true;
        settings.users = {user};
        settings.passiveMin = 1024;
        settings.passiveMax = 65535;
    }

    void TearDown() override
    {
        if (server) {
            server->stop();
            // Sessions may still be finishing after stop(). Waiting here keeps the shared folder
            // in place until they are done, as `dir` is deleted with the fixture.
            EXPECT_TRUE(QTest::qWaitFor([&] { return server->sessionCount() == 0; }, 6000));
        }
    }

    void start(FTPSettings::Security proto = FTPSettings::Security::explicitOptional,
               std::optional<FTPServer::Limits> limits = std::nullopt)
    {
        FTPSettings::Listener listener;
        listener.address = "127.0.0.1";
        // Port 0 lets the system pick a free one, which port() reports after the start.
        listener.port = 0;
        listener.proto = proto;
        settings.listeners = {listener};
        server = FTPServer::create(listener, settings,
                                   proto == FTPSettings::Security::plain ? nullptr : testIdentity(),
                                   [sink = sink](const QString& line) {
                                       std::lock_guard guard(sink->lock);
                                       sink->lines.append(line);
                                   });
        // Set before start(), so the very first session already runs under these limits.
        if (limits)
            server->setLimits(*limits);
        const auto started = server->start();
        ASSERT_TRUE(started) << started.error().message.toStdString();
    }

    quint16 port() const { return server->boundPort(); }
    QString url(const QString& scheme = "ftp") const
    {
        return QStringLiteral("%1://127.0.0.1:%2/").arg(scheme).arg(port());
    }

    // A logged-in raw control connection.
    std::unique_ptr<Control> login()
    {
        auto control = std::make_unique<Control>(port());
        EXPECT_TRUE(control->reply().startsWith("220 "));
        EXPECT_TRUE(control->command("USER dev").startsWith("331"));
        EXPECT_EQ(control->command(QStringLiteral("PASS %1").arg(password)), "230 Logged in");
        return control;
    }

    struct Run
    {
        int exitCode = -1;
        QString output;
    };

    Run run(const QString& program, const QStringList& arguments, int seconds = 120)
    {
        QProcess process;
        // Error messages end up in `output` next to the normal text, so a failed check can print
        // both.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setWorkingDirectory(base);
        process.start(program, arguments);
        const bool finished = process.waitForFinished(seconds * 1000);
        EXPECT_TRUE(finished) << program.toStdString() << " " << arguments.join(' ').toStdString();
        if (!finished)
            process.kill();
        return {process.exitCode(), QString::fromUtf8(process.readAll())};
    }

    Run curl(const QStringList& arguments)
    {
        // -s suppresses the progress display and -S keeps error messages. As run() merges both
        // channels, this is what lets a download's output equal the file's content exactly.
        return run("curl",
                   QStringList {"-s", "-S", "--max-time", "120", "-u", QStringLiteral("dev:%1").arg(password)}
                       + arguments);
    }

    Run lftp(const QString& commands)
    {
        // fail-exit makes lftp stop with an error at the first command that fails, so the exit
        // code covers the whole list. The password is quoted because it contains a space.
        // `commands` is inserted last, so a percent sign in it is not taken for a placeholder.
        return run("lftp",
                   {"-c",
                    QStringLiteral("set cmd:fail-exit yes; set net:max-retries 1; "
                                   "set ssl:verify-certificate no; set ftp:ssl-allow yes; "
                                   "open -u dev,'%1' -p %2 127.0.0.1; %3")
                        .arg(password)
                        .arg(port())
                        .arg(commands)});
    }
};

} // namespace ftptest
