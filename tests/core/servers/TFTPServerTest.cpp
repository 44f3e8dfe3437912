/*
 * Runs a TFTP server on the loopback address against tftp-hpa, curl and hand-built UDP packets,
 * and checks the files on disk, the replies and the log. The fixture puts a served folder beside
 * an outside one in a temporary directory. start() binds a server to the served folder on a free
 * port, and the server's callbacks append to sinks that the tests read under a lock. Packet tests
 * send the first request to port() and continue through reply(), which goes to the port of the
 * last datagram received. Two tests without the fixture check option negotiation, ACK packets and
 * the IPv4 helpers directly.
 */
#include "core/servers/TFTPServer.h"
#include "core/servers/Ipv4Address.h"
#include "core/servers/TFTPTransfer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <QTest>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Collects log lines from any thread.
struct LogSink
{
    std::mutex lock;
    QStringList lines;

    // Gives a copy, so callers can search or iterate it without the lock while the server goes on
    // appending.
    QStringList all()
    {
        std::lock_guard guard(lock);
        return lines;
    }
};

// The seed comes from the size, so equal sizes give equal bytes and a failure can be repeated.
// Size 511 seeds with 518, size 512 with 519.
QByteArray randomBytes(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(quint32(size) + 7);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char(generator.bounded(256));
    return bytes;
}

QByteArray sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// The marker for an unreadable file keeps it distinct from an empty one, which matters when the
// expected content is zero bytes long.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A failed open only leaves this helper, because ASSERT returns from the function it stands in;
// the calling test runs on with the failure recorded. The file is flushed and closed on return, so
// the server can read it at once.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A raw UDP peer for the packet-level cases.
class UdpPeer
{
public:
    // Any 127.x.y.z address is this computer: tests play several clients with them.
    explicit UdpPeer(const char* address = "127.0.0.1")
    {
        m_sock = ::socket(AF_INET, SOCK_DGRAM, 0);
        // Port 0 lets the kernel pick a free port, so several peers can share one address.
        const sockaddr_in local = ipv4SocketAddress(address, 0);
        ::bind(m_sock, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    }
    ~UdpPeer() { ::close(m_sock); }

    void sendTo(quint16 port, const QByteArray& packet)
    {
        const sockaddr_in to = ipv4SocketAddress("127.0.0.1", port);
        ::sendto(m_sock, packet.constData(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                 sizeof to);
    }
    // TFTP answers a request from a new port that belongs to that transfer, and the rest of the
    // exchange must go there. Needs a successful receive() first, since that is what sets the
    // port.
    void reply(const QByteArray& packet) { sendTo(m_lastPort, packet); }

    // The next datagram, or nothing within the limit.
    std::optional<QByteArray> receive(int milliseconds = 3000)
    {
        pollfd fd {m_sock, POLLIN, 0};
        // Zero means the time ran out and a negative value an error; both count as no datagram.
        if (::poll(&fd, 1, milliseconds) <= 0)
            return std::nullopt;
        // Larger than the biggest UDP payload over IPv4 (65507 bytes), so a datagram is never cut
        // short and comparisons see all of it.
        QByteArray buffer(70000, '\0');
        sockaddr_in from {};
        socklen_t size = sizeof from;
        const ssize_t got
            = ::recvfrom(m_sock, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &size);
        if (got < 0)
            return std::nullopt;
        m_lastPort = ntohs(from.sin_port);
        return buffer.left(got);
    }

private:
    int m_sock = -1;
    quint16 m_lastPort = 0;
};

// Builds a read (1) or write (2) request: a two-byte opcode, then name, mode and options, each
// ended by a zero byte. Options are a flat list of names and values in turn, so an odd count
// yields a name without a value, which one test uses on purpose.
QByteArray request(int opcode, const QByteArray& name, const QList<QByteArray>& options = {},
                   const QByteArray& mode = "octet")
{
    QByteArray packet;
    packet.append('\0').append(char(opcode)).append(name).append('\0').append(mode).append('\0');
    for (const QByteArray& option : options)
        packet.append(option).append('\0');
    return packet;
}

// The block number goes out high byte first: block 258 becomes the bytes 1 and 2. The explicit
// length 2 is needed because the header starts with a zero byte, where a plain C string would end.
QByteArray dataPacket(quint16 block, const QByteArray& payload)
{
    QByteArray packet("\0\3", 2);
    packet.append(char(block >> 8)).append(char(block & 0xff)).append(payload);
    return packet;
}

class TFTPServerTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString folder;
    QString outside;
    // Shared with the server's log callback, which holds its own reference, so a late line from a
    // transfer still has a live sink to go to.
    std::shared_ptr<LogSink> sink = std::make_shared<LogSink>();
    struct ProgressSink
    {
        std::mutex lock;
        QList<ServerTransfer> updates;
    };
    std::shared_ptr<ProgressSink> progress = std::make_shared<ProgressSink>();
    // Declared after the folder and the sinks, so it is released before them. Stays null in a test
    // that never calls start().
    std::shared_ptr<TFTPServer> server;

    void SetUp() override
    {
        // The canonical path has no symbolic links of its own, so the only links in play are those
        // a test creates. The two folders are siblings, which makes "../outside" a real way out of
        // the served one.
        folder = QFileInfo(dir.path()).canonicalFilePath() + "/served";
        outside = QFileInfo(dir.path()).canonicalFilePath() + "/outside";
        QDir().mkpath(folder);
        QDir().mkpath(outside);
    }

    void TearDown() override
    {
        if (!server)
            return;
        // Some tests have already stopped the server by now, so stop() has to bear a second call.
        server->stop();
        // Transfers outlive the stop; wait so that none touches this test's folders afterwards.
        EXPECT_TRUE(QTest::qWaitFor([&] { return server->runningTransfers() == 0; }, 10000));
    }

    // Overrides folder, address and port and keeps the other settings as the test gave them. A
    // second call replaces the server but keeps the sinks, so older log lines remain. A failed
    // bind only leaves this function, not the test.
    void start(TFTPSettings settings = {})
    {
        settings.folder = folder;
        settings.address = "127.0.0.1";
        // A free port chosen by the system keeps parallel runs apart and needs no special rights;
        // port() tells which one it was.
        settings.port = 0;
        server = TFTPServer::create(
            settings,
            [sink = sink](const QString& line) {
                std::lock_guard guard(sink->lock);
                sink->lines.append(line);
            },
            [progress = progress](const ServerTransfer& transfer) {
                std::lock_guard guard(progress->lock);
                progress->updates.append(transfer);
            });
        const auto bound = server->bind();
        ASSERT_TRUE(bound) << bound.error().message.toStdString();
        ASSERT_NE(server->boundPort(), 0);
    }

    quint16 port() const { return server->boundPort(); }

    // Runs tftp-hpa with one command; gives what it printed.
    QString tftp(const QString& command)
    {
        QProcess process;
        process.setWorkingDirectory(dir.path());
        process.start("tftp", {"127.0.0.1", QString::number(port())});
        // The commands go in through standard input. Binary mode stops the client from converting
        // line ends, which would change the bytes being compared.
        process.write(QStringLiteral("mode binary\ntimeout 60\n%1\nquit\n").arg(command).toUtf8());
        process.closeWriteChannel();
        // A plain EXPECT, so that after a hang the output so far is still returned and can be
        // shown by the caller.
        EXPECT_TRUE(process.waitForFinished(60000)) << command.toStdString();
        return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    }

    int curl(const QStringList& arguments)
    {
        QProcess process;
        process.setWorkingDirectory(dir.path());
        // curl's own limit of 60 seconds is shorter than the 90 seconds waited below, so a stuck
        // transfer ends with a curl exit code rather than a killed process.
        process.start("curl", QStringList {"-s", "-S", "--max-time", "60"} + arguments);
        EXPECT_TRUE(process.waitForFinished(90000));
        return process.exitCode();
    }

    // Matches whole lines, not parts of them, and also finds lines logged before the call. Needed
    // because a client can be finished before the server has logged the end of the transfer.
    bool waitForLog(const QString& line, int milliseconds = 5000)
    {
        return QTest::qWaitFor([&] { return sink->all().contains(line); }, milliseconds);
    }
};

TEST_F(TFTPServerTest, GetAndPutWithTftpHpaKeepEveryByte)
{
    TFTPSettings settings;
    settings.allowOverwrite = true;
    start(settings);
    // The sizes sit around the default block of 512 bytes. A block shorter than that ends a
    // transfer, so 511 takes one block, 513 takes two, and 512 takes a full block plus an empty
    // one. 10 MiB makes 20480 full blocks and an empty last one.
    for (qint64 size : {0LL, 511LL, 512LL, 513LL, 10LL * 1024 * 1024}) {
        SCOPED_TRACE(size);
        const QByteArray bytes = randomBytes(size);
        const QString name = QStringLiteral("file-%1.bin").arg(size);
        writeFile(folder + "/" + name, bytes);
        const QString got = tftp(QStringLiteral("get %1 %2/got.bin").arg(name, dir.path()));
        EXPECT_FALSE(got.contains("Error")) << got.toStdString();
        EXPECT_EQ(sha256(readFile(dir.path() + "/got.bin")), sha256(bytes));

        // One more byte changes the seed, so the upload differs from the file just downloaded and
        // a mix-up of the two would show in the hash.
        const QByteArray upload = randomBytes(size + 1).left(size);
        writeFile(dir.path() + "/up.bin", upload);
        const QString put = tftp(QStringLiteral("put %1/up.bin uploads/%2").arg(dir.path(), name));
        EXPECT_FALSE(put.contains("Error")) << put.toStdString();
        EXPECT_TRUE(
            waitForLog(QStringLiteral("TFTP 127.0.0.1: received uploads/%1 (%2 bytes)").arg(name).arg(size)));
        EXPECT_EQ(sha256(readFile(folder + "/uploads/" + name)), sha256(upload));
    }
    // This copy is taken once, so only lines already present count. The "sent" line is waited for
    // instead, as it may arrive after the client has exited. The last check lists hidden files too
    // and expects one upload for each of the five sizes.
    const QStringList log = sink->all();
    EXPECT_TRUE(log.contains("TFTP 127.0.0.1: sending file-513.bin (513 bytes)"));
    EXPECT_TRUE(waitForLog("TFTP 127.0.0.1: sent file-513.bin"));
    EXPECT_TRUE(log.contains("TFTP 127.0.0.1: receiving uploads/file-513.bin"));
    // No temporary file is left beside the uploads.
    EXPECT_EQ(QDir(folder + "/uploads").entryList(QDir::Files | QDir::Hidden).size(), 5);
}

TEST_F(TFTPServerTest, CurlNegotiatesBlockSizeAndCrossesTheBlockNumberWrap)
{
    TFTPSettings settings;
    start(settings);
    // More than 65535 blocks of 512 bytes: the block after 65535 is block 0.
    const QByteArray big = randomBytes(65536LL * 512 + 100);
    // The file fills 65536 blocks and leaves 100 bytes over. Block 65536 travels as number 0 and
    // the short last block as number 1, so the numbers go on past the wrap for one more step.
    writeFile(folder + "/big.bin", big);
    EXPECT_EQ(curl({"--tftp-blksize", "512", "-o", dir.path() + "/big.out",
                    QStringLiteral("tftp://127.0.0.1:%1/big.bin").arg(port())}),
              0);
    EXPECT_EQ(sha256(readFile(dir.path() + "/big.out")), sha256(big));

    const QByteArray bytes = randomBytes(100000);
    writeFile(dir.path() + "/up.bin", bytes);
    // 100000 bytes at 1468 a block are 68 full blocks (99824 bytes) and a last one of 176. The
    // folders sub/dir don't exist yet, so the upload has to create them.
    EXPECT_EQ(curl({"--tftp-blksize", "1468", "-T", dir.path() + "/up.bin",
                    QStringLiteral("tftp://127.0.0.1:%1/sub/dir/up.bin").arg(port())}),
              0);
    // curl may exit before the server has put the file in place, so wait for the log line before
    // reading it.
    EXPECT_TRUE(waitForLog("TFTP 127.0.0.1: received sub/dir/up.bin (100000 bytes)"));
    EXPECT_EQ(sha256(readFile(folder + "/sub/dir/up.bin")), sha256(bytes));
    EXPECT_EQ(curl({"--tftp-blksize", "1468", "-o", dir.path() + "/back.bin",
                    QStringLiteral("tftp://127.0.0.1:%1/sub/dir/up.bin").arg(port())}),
              0);
    EXPECT_EQ(readFile(dir.path() + "/back.bin"), bytes);
}

TEST_F(TFTPServerTest, TransfersReportTheirProgressFromStartToEnd)
{
    start();
    const QByteArray content = QByteArray(300000, 'p');
    writeFile(folder + "/big.bin", content);
    writeFile(dir.path() + "/up.bin", content);
    const QString base = QStringLiteral("tftp://127.0.0.1:%1/").arg(port());
    ASSERT_EQ(curl({"-o", dir.path() + "/got.bin", base + "big.bin"}), 0);
    // The download must be over before the upload starts; otherwise updates of both could mix, and
    // first() and last() below would not stand for one transfer each.
    ASSERT_TRUE(waitForLog("TFTP 127.0.0.1: sent big.bin"));
    ASSERT_EQ(curl({"-T", dir.path() + "/up.bin", base + "up.bin"}), 0);
    ASSERT_TRUE(waitForLog("TFTP 127.0.0.1: received up.bin (300000 bytes)"));

    std::lock_guard guard(progress->lock);
    // A copy, so the references taken into it below stay valid.
    const QList<ServerTransfer> updates = progress->updates;
    // At least a start and an end for each of the two transfers.
    ASSERT_GE(updates.size(), 4);
    const ServerTransfer& get = updates.first();
    EXPECT_EQ(get.direction, ServerTransfer::Direction::download);
    EXPECT_EQ(get.path, "big.bin");
    EXPECT_EQ(get.client, "127.0.0.1");
    EXPECT_EQ(get.size, quint64(content.size()));
    EXPECT_EQ(get.bytes, 0u);
    EXPECT_FALSE(get.finished);
    const ServerTransfer& put = updates.last();
    EXPECT_EQ(put.direction, ServerTransfer::Direction::upload);
    // The size of an upload stays unset even in its final update; only the byte count tells how
    // much arrived.
    EXPECT_EQ(put.size, std::nullopt);
    EXPECT_TRUE(put.finished);
    EXPECT_EQ(put.bytes, quint64(content.size()));
    // Each transfer ends exactly once, the download with every byte counted.
    const auto ended
        = std::count_if(updates.begin(), updates.end(), [](const auto& t) { return t.finished; });
    EXPECT_EQ(ended, 2);
    // The id ties updates to their transfer, which is how the end of the download is found among
    // those of the upload.
    const auto getEnd = std::find_if(updates.begin(), updates.end(),
                                     [&](const ServerTransfer& t) { return t.id == get.id && t.finished; });
    ASSERT_NE(getEnd, updates.end());
    EXPECT_EQ(getEnd->bytes, quint64(content.size()));
    EXPECT_NE(get.id, put.id);
}

TEST_F(TFTPServerTest, NamesNeverLeaveTheFolder)
{
    TFTPSettings settings;
    settings.allowOverwrite = true;
    start(settings);
    writeFile(outside + "/secret.txt", "secret");
    writeFile(folder + "/inner.txt", "inner");
    QDir().mkpath(folder + "/configs");
    writeFile(folder + "/configs/sw1.cfg", "hostname sw1");
    // Three links: a file and a folder that lead out and must be refused, and one that stays
    // inside and must work.
    QFile::link(outside + "/secret.txt", folder + "/escape.txt");
    QFile::link(outside, folder + "/escapedir");
    QFile::link(folder + "/inner.txt", folder + "/alias.txt");

    // Backslashes count as separators, and slashes at either end are dropped: "/configs/sw1.cfg/"
    // finds configs/sw1.cfg in the served folder. An absolute path is thus looked up inside the
    // folder too.
    const struct
    {
        const char* name;
        QByteArray expected; // empty: refused
    } reads[] = {
        {"../outside/secret.txt", {}},
        {"a/../../outside/secret.txt", {}},
        {"escape.txt", {}},
        {"escapedir/secret.txt", {}},
        {"/etc/passwd", {}},
        {"", {}},
        {"alias.txt", "inner"},
        {"\\configs\\sw1.cfg", "hostname sw1"},
        {"/configs/sw1.cfg/", "hostname sw1"},
    };
    for (const auto& c : reads) {
        UdpPeer peer;
        peer.sendTo(port(), request(1, c.name));
        const auto answer = peer.receive();
        ASSERT_TRUE(answer) << c.name;
        if (c.expected.isEmpty()) {
            // Each refusal reads the same as a missing file, so the answer doesn't reveal that
            // something exists outside. The length 19 is 4 header bytes, 14 of text and the
            // closing zero; it must be given because the packet contains zero bytes.
            EXPECT_EQ(*answer, QByteArray("\0\5\0\1File not found\0", 19)) << c.name;
        } else {
            // The contents are shorter than a block, so block 1 is the whole file and the ACK that
            // follows ends the transfer.
            EXPECT_EQ(*answer, dataPacket(1, c.expected)) << c.name;
            peer.reply(QByteArray("\0\4\0\1", 4));
        }
    }
    // The same three ways out for writing: a parent path, a linked folder and a linked file. These
    // get error code 2 instead of 1.
    for (const char* name : {"../escaped.txt", "escapedir/new.txt", "escape.txt"}) {
        UdpPeer peer;
        peer.sendTo(port(), request(2, name));
        EXPECT_EQ(peer.receive().value_or(""), QByteArray("\0\5\0\2Access violation\0", 21)) << name;
    }
    // Checked on disk as well, because an error reply alone wouldn't prove that nothing was
    // created or changed outside.
    EXPECT_EQ(QDir(outside).entryList(QDir::Files), QStringList {"secret.txt"});
    EXPECT_EQ(readFile(outside + "/secret.txt"), "secret");
    EXPECT_TRUE(waitForLog("TFTP 127.0.0.1: File not found"));
    EXPECT_TRUE(waitForLog("TFTP 127.0.0.1: Access violation"));

    // A write through a link that stays inside updates the link's target.
    const QString put = tftp(QStringLiteral("put %1/served/configs/sw1.cfg alias.txt")
                                 .arg(QFileInfo(dir.path()).canonicalFilePath()));
    EXPECT_FALSE(put.contains("Error")) << put.toStdString();
    EXPECT_TRUE(waitForLog("TFTP 127.0.0.1: received alias.txt (12 bytes)"));
    EXPECT_TRUE(QFileInfo(folder + "/alias.txt").isSymLink());
    // The 12 bytes of sw1.cfg ended up in inner.txt while alias.txt is still a link, so the upload
    // didn't replace the link with a plain file.
    EXPECT_EQ(readFile(folder + "/inner.txt"), "hostname sw1");
}

TEST_F(TFTPServerTest, RefusedWritesAndOverwriteRules)
{
    TFTPSettings settings;
    start(settings);
    writeFile(folder + "/exists.txt", "old");
    UdpPeer peer;
    // Overwriting is off unless a test turns it on, so the default settings already refuse this.
    peer.sendTo(port(), request(2, "exists.txt"));
    EXPECT_EQ(peer.receive().value_or(""), QByteArray("\0\5\0\6File already exists\0", 24));
    peer.sendTo(port(), request(2, ""));
    EXPECT_EQ(peer.receive().value_or(""), QByteArray("\0\5\0\6File already exists\0", 24));
    EXPECT_EQ(readFile(folder + "/exists.txt"), "old");
    server->stop();

    settings.allowUpload = false;
    // This makes a new server on a new port, which is why port() is asked again for the next
    // request. The peer's socket can be used on.
    start(settings);
    peer.sendTo(port(), request(2, "new.txt"));
    EXPECT_EQ(peer.receive().value_or(""), QByteArray("\0\5\0\2Uploads are turned off\0", 27));
    EXPECT_TRUE(waitForLog("TFTP 127.0.0.1: Uploads are turned off"));
}

TEST_F(TFTPServerTest, InterruptedUploadLeavesTheOldFileAndNoTrace)
{
    TFTPSettings settings;
    settings.allowOverwrite = true;
    start(settings);
    writeFile(folder + "/config.txt", "old contents");
    UdpPeer peer;
    peer.sendTo(port(), request(2, "config.txt", {"blksize", "512"}));
    // The literal is split after the zero byte because "\0512" would be read as the octal escape
    // \051 followed by a 2. The length 14 is 2 for the opcode, 8 for the name and 4 for the value,
    // with their zeros.
    EXPECT_EQ(peer.receive().value_or(""),
              QByteArray("\0\6blksize\0"
                         "512\0",
                         14));
    // Exactly one full block, so the server has to expect more; a shorter one would complete the
    // upload and replace the file.
    peer.reply(dataPacket(1, QByteArray(512, 'x')));
    EXPECT_EQ(peer.receive().value_or(""), QByteArray("\0\4\0\1", 4));
    // An ERROR packet from the client ends the transfer early. The log words this as a timeout
    // too.
    peer.reply(QByteArray("\0\5\0\0stop\0", 9));
    EXPECT_TRUE(waitForLog("TFTP 127.0.0.1: upload of config.txt timed out"));
    EXPECT_EQ(readFile(folder + "/config.txt"), "old contents");

    // The same for an upload into new folders: nothing is left behind.
    UdpPeer other;
    other.sendTo(port(), request(2, "new/sub/file.bin"));
    // Without options the server accepts a write with ACK 0 instead of an option reply.
    EXPECT_EQ(other.receive().value_or(""), QByteArray("\0\4\0\0", 4));
    other.reply(dataPacket(1, QByteArray(512, 'y')));
    EXPECT_EQ(other.receive().value_or(""), QByteArray("\0\4\0\1", 4));
    other.reply(QByteArray("\0\5\0\0stop\0", 9));
    EXPECT_TRUE(waitForLog("TFTP 127.0.0.1: upload of new/sub/file.bin timed out"));
    // The transfer thread may still be tidying up when its log line arrives.
    const auto entries
        = [&] { return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); };
    // Hidden entries are listed as well, so a leftover temporary file would show, and so would the
    // folders new and new/sub. The check below repeats the comparison to print both lists if the
    // wait failed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return entries() == QStringList {"config.txt"}; }));
    EXPECT_EQ(entries(), QStringList {"config.txt"});
}

TEST_F(TFTPServerTest, NegotiatesOptionsAndAnswersTheLastBlockAgain)
{
    start();
    writeFile(folder + "/five.txt", "12345");
    UdpPeer peer;
    // Capitals and a lone last name: blksize capped at 1468, tsize gives the real size.
    peer.sendTo(
        port(),
        request(1, "five.txt", {"BLKSIZE", "9000", "tsize", "0", "timeout", "0", "dangling"}, "netascii"));
    // The timeout of 0 is out of range and the last name has no value, so both are left out of the
    // reply instead of causing an error.
    EXPECT_EQ(peer.receive().value_or(""),
              QByteArray("\0\6blksize\0"
                         "1468\0tsize\0"
                         "5\0",
                         23));
    // On a read, ACK 0 accepts the option reply; only then does the server send block 1.
    peer.reply(QByteArray("\0\4\0\0", 4));
    EXPECT_EQ(peer.receive().value_or(""), dataPacket(1, "12345"));
    peer.reply(QByteArray("\0\4\0\1", 4));
    EXPECT_TRUE(waitForLog("TFTP 127.0.0.1: sent five.txt"));

    // A short request and stray opcodes get no answer.
    for (const QByteArray& stray :
         {QByteArray("\0\1a\0", 4), QByteArray("\0\3\0\1", 4), QByteArray("\0\4\0\1", 4),
          QByteArray("\0\5\0\1x\0", 6), QByteArray("\0\6x\0", 4)}) {
        // Goes to the listening port, not to a transfer's port. Silence can only be shown by
        // waiting, so each packet costs the full 300 ms.
        peer.sendTo(port(), stray);
        EXPECT_FALSE(peer.receive(300)) << stray.toHex().toStdString();
    }

    // Upload: the final ACK is repeated when the client repeats its last block.
    peer.sendTo(port(), request(2, "up.txt", {"tsize", "3"}));
    EXPECT_EQ(peer.receive().value_or(""),
              QByteArray("\0\6tsize\0"
                         "3\0",
                         10));
    // Three bytes are less than a block, so this is both the first and the last one.
    peer.reply(dataPacket(1, "abc"));
    EXPECT_EQ(peer.receive().value_or(""), QByteArray("\0\4\0\1", 4));
    EXPECT_TRUE(waitForLog("TFTP 127.0.0.1: received up.txt (3 bytes)"));
    // The transfer still listens on its port after the file is logged as received, in case its
    // last ACK got lost. The repeat must bring the same ACK and leave the file as it was.
    peer.reply(dataPacket(1, "abc"));
    EXPECT_EQ(peer.receive().value_or(""), QByteArray("\0\4\0\1", 4));
    EXPECT_EQ(readFile(folder + "/up.txt"), "abc");
}

TEST(TFTPOptionsTest, NegotiationTable)
{
    using Options = QList<QPair<QString, QString>>;
    // An option that can't be used is left out of the reply. Only a block size that is too large
    // is reduced (9000 to 1468); one below 8 and a timeout outside 1 to 30 are dropped. "+1000"
    // comes back as plain "1000".
    const struct
    {
        QMap<QString, QString> requested;
        bool isWrite;
        Options expected;
    } cases[] = {
        {{}, false, {}},
        {{{"blksize", "4"}}, false, {}},
        {{{"blksize", "8"}}, false, {{"blksize", "8"}}},
        {{{"blksize", "+1000"}}, false, {{"blksize", "1000"}}},
        {{{"blksize", "9000"}}, false, {{"blksize", "1468"}}},
        {{{"blksize", "1k"}}, false, {}},
        {{{"timeout", "0"}}, false, {}},
        {{{"timeout", "256"}}, false, {}},
        {{{"timeout", "1"}}, false, {{"timeout", "1"}}},
        {{{"timeout", "30"}}, false, {{"timeout", "30"}}},
        // Longer waits would let a few requests hold every transfer slot for many minutes.
        {{{"timeout", "31"}}, false, {}},
        {{{"timeout", "255"}}, false, {}},
        {{{"tsize", "0"}}, false, {{"tsize", "777"}}},
        {{{"tsize", "4096"}}, true, {{"tsize", "4096"}}},
        {{{"tsize", "lots"}}, true, {{"tsize", "0"}}},
        {{{"windowsize", "4"}}, false, {}},
        {{{"tsize", "0"}, {"timeout", "5"}, {"blksize", "1024"}},
         false,
         {{"blksize", "1024"}, {"timeout", "5"}, {"tsize", "777"}}},
    };
    // 777 plays the size of the served file: a read answers tsize with it, while a write echoes
    // the client's number, or 0 if that isn't a number. The order of the reply is blksize,
    // timeout, tsize, whatever the order in the table.
    for (const auto& c : cases)
        EXPECT_EQ(negotiateOptions(c.requested, 777, c.isWrite), c.expected);
    // Block counts may exceed 16 bits, and the packet carries the low 16: 65536 gives 0. 258 is 1
    // * 256 + 2 and shows that the high byte comes first.
    EXPECT_EQ(ackPacket(65536), QByteArray("\0\4\0\0", 4));
    EXPECT_EQ(ackPacket(258), QByteArray("\0\4\1\2", 4));
}

TEST_F(TFTPServerTest, ExtraRequestsBeyondTheCapAreDropped)
{
    start();
    writeFile(folder + "/f.txt", "x");
    // Every slot taken, four from each of eight addresses.
    std::vector<std::unique_ptr<UdpPeer>> peers;
    std::vector<QByteArray> addresses;
    for (int i = 0; i < TFTPServer::maxTransfers; ++i) {
        addresses.push_back(QByteArray("127.0.1.")
                            + QByteArray::number(1 + i / TFTPServer::maxTransfersPerAddress));
        peers.push_back(std::make_unique<UdpPeer>(addresses.back().constData()));
        peers.back()->sendTo(port(), request(1, "f.txt"));
        ASSERT_TRUE(peers.back()->receive()) << i; // block 1, left unanswered
    }
    // A fresh address with no transfers of its own, so it can only be turned away by the total
    // cap, not by the cap per address.
    UdpPeer extra("127.0.2.1");
    extra.sendTo(port(), request(1, "f.txt"));
    EXPECT_FALSE(extra.receive(500));
    EXPECT_TRUE(waitForLog("TFTP: dropped 1 requests from 127.0.2.1 (too many transfers running)"));
    // An ERROR to each transfer's port ends it and frees the slot, without waiting for the
    // transfers to time out.
    for (auto& peer : peers)
        peer->reply(QByteArray("\0\5\0\0bye\0", 8));
    EXPECT_TRUE(QTest::qWaitFor([&] { return server->runningTransfers() == 0; }));
    EXPECT_EQ(server->runningTransfers(), 0);
    // The same peer is served now, so being dropped earlier leaves no lasting block on its
    // address.
    extra.sendTo(port(), request(1, "f.txt"));
    EXPECT_TRUE(extra.receive());
    extra.reply(QByteArray("\0\4\0\1", 4));
}

TEST_F(TFTPServerTest, OneAddressHoldsAtMostFourTransfersAndAFloodLogsOneLineASecond)
{
    start();
    writeFile(folder + "/f.txt", "x");
    std::vector<std::unique_ptr<UdpPeer>> peers;
    for (int i = 0; i < TFTPServer::maxTransfersPerAddress; ++i) {
        peers.push_back(std::make_unique<UdpPeer>());
        // The long timeout makes a transfer wait 30 seconds for its answer, so the four slots stay
        // taken during the flood.
        peers.back()->sendTo(port(), request(1, "f.txt", {"timeout", "30"}));
        ASSERT_TRUE(peers.back()->receive()) << i; // the OACK, left unanswered
    }
    // The same address is turned away, however hard it pushes; another one is served.
    UdpPeer flood;
    constexpr int floodSize = 3000;
    for (int i = 0; i < floodSize; ++i)
        flood.sendTo(port(), request(1, "f.txt"));
    EXPECT_FALSE(flood.receive(300));
    UdpPeer other("127.0.3.1");
    other.sendTo(port(), request(1, "f.txt"));
    ASSERT_TRUE(other.receive());
    other.reply(QByteArray("\0\4\0\1", 4));

    // The drops come as a few summary lines, not one line each, and none is lost from the count.
    const auto dropped = [&] {
        quint64 total = 0;
        int lines = 0;
        static const QRegularExpression pattern("^TFTP: dropped (\\d+) requests from 127\\.0\\.0\\.1 ");
        for (const QString& line : sink->all()) {
            if (const auto match = pattern.match(line); match.hasMatch()) {
                total += match.captured(1).toULongLong();
                ++lines;
            }
        }
        return std::pair {total, lines};
    };
    // The other sender's request came after the flood and is answered: every datagram of the flood
    // that reached the server has been read. Stopping reports what was dropped since the last line.
    server->stop();
    // The kernel may drop much of the flood before the server reads it; what is read and
    // dropped still comes as a few lines.
    EXPECT_GE(dropped().first, 50u);
    EXPECT_LE(dropped().first, quint64(floodSize));
    EXPECT_LE(dropped().second, 4);
    // The four transfers are still running although the server has stopped; ending them here keeps
    // TearDown from waiting for their timeouts.
    for (auto& peer : peers)
        peer->reply(QByteArray("\0\5\0\0bye\0", 8));
}

TEST_F(TFTPServerTest, ALineBreakInANameCannotForgeALogLine)
{
    start();
    UdpPeer peer;
    peer.sendTo(port(), request(2, "x\nTFTP 10.0.0.9: sent secret.cfg"));
    ASSERT_TRUE(peer.receive()); // ACK 0
    peer.reply(QByteArray("\0\5\0\0bye\0", 8));
    // The line break must appear in the log as a backslash and an n, so the forged part stays
    // inside the line that names the real client.
    EXPECT_TRUE(waitForLog("TFTP 127.0.0.1: receiving x\\nTFTP 10.0.0.9: sent secret.cfg"));
    for (const QString& line : sink->all())
        EXPECT_FALSE(line.contains('\n')) << line.toStdString();
}

TEST_F(TFTPServerTest, BindFailuresExplainThemselves)
{
    UdpPeer taken;
    // A socket that holds a port for the whole test. The system picks the port, and getsockname()
    // tells which one it is.
    const int sock = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local = ipv4SocketAddress("127.0.0.1", 0);
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&local), sizeof local), 0);
    socklen_t size = sizeof local;
    ::getsockname(sock, reinterpret_cast<sockaddr*>(&local), &size);
    const int busyPort = ntohs(local.sin_port);

    // Tries a server that is dropped again at once and never stored in the fixture, so TearDown
    // has nothing to stop. An empty result means the bind succeeded.
    auto failure = [&](const QString& address, qint64 port) {
        TFTPSettings settings;
        settings.folder = folder;
        settings.address = address;
        settings.port = port;
        const auto result = TFTPServer::create(settings, [](const QString&) {})->bind();
        return result ? QString() : result.error().message;
    };
    EXPECT_EQ(
        failure("127.0.0.1", busyPort),
        QStringLiteral("Couldn’t listen on UDP 127.0.0.1:%1: another program is already using that port.")
            .arg(busyPort));
    // Host names aren't looked up; the message must still show the text as it was entered.
    EXPECT_EQ(failure("no.such.host", busyPort),
              QStringLiteral("Couldn’t listen on UDP no.such.host:%1: Cannot assign requested address.")
                  .arg(busyPort));
    // The port setting is wide enough to hold 70000, so it can be refused. Cut to 16 bits it would
    // quietly become 4464.
    EXPECT_EQ(failure("127.0.0.1", 70000),
              "Couldn’t listen on 127.0.0.1 port 70000: the port must be between 0 and 65535.");
    // Root may bind port 69, so the check makes sense only for ordinary users.
    if (::geteuid() != 0) {
        EXPECT_TRUE(failure("127.0.0.1", 69).contains("ports below 1024 need administrator rights"));
    }
    ::close(sock);
}

TEST(Ipv4AddressTest, ParsesAddresses)
{
    EXPECT_EQ(ipv4Text(ipv4SocketAddress("", 69)), "0.0.0.0");
    EXPECT_EQ(ntohs(ipv4SocketAddress("", 69).sin_port), 69);
    EXPECT_EQ(ipv4Text(ipv4SocketAddress("10.1.2.3", 0)), "10.1.2.3");
    EXPECT_EQ(ipv4Text(ipv4SocketAddress("myhost", 0)), "255.255.255.255");
    // The loopback address must not be listed. A computer without any other address passes too, as
    // the loop then has nothing to check.
    for (const QString& address : localIPv4Addresses())
        EXPECT_NE(address, "127.0.0.1");
}

} // namespace
