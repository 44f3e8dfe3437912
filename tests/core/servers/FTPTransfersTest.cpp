/*
 * Checks FTP transfers end to end on loopback, first with the curl and lftp programs and then with
 * commands sent by hand over a control connection. Each test places files in the shared folder,
 * calls start() and only then connects, because the server's port is known from that point on.
 * Outcomes are judged in three places: the bytes on disk, the reply lines, and the log lines
 * collected in sink. By hand, a transfer runs as EPSV, connectData, the transfer command with its
 * 150, the data itself, and last the closing reply.
 */
#include "FTPTestSupport.h"

#include <QElapsedTimer>

using namespace ftptest;

namespace {

class FTPTransfersTest : public FTPFixture
{ };

class FTPTransfersByMode
    : public FTPFixture
    , public ::testing::WithParamInterface<FTPSettings::Security>
{ };

TEST_P(FTPTransfersByMode, CurlTransfersKeepEveryByte)
{
    // An empty file, a single byte, one byte more than 256 KiB (262144 + 1), and two sizes that
    // need many reads and writes.
    const qint64 sizes[] = {0, 1, 262145, 5'000'000, 200'000'000};
    for (qint64 size : sizes)
        writeRandomFile(shared + QStringLiteral("/f%1.bin").arg(size), size);
    {
        const FTPSettings::Security proto = GetParam();
        start(proto);
        // The server's TLS is optional, so without --ssl-reqd curl could fall back to plain FTP
        // and the TLS run would prove nothing. -k accepts a certificate that no known authority
        // has signed.
        const QStringList tls
            = proto == FTPSettings::Security::plain ? QStringList {} : QStringList {"--ssl-reqd", "-k"};
        for (qint64 size : sizes) {
            SCOPED_TRACE(size);
            const QString name = QStringLiteral("f%1.bin").arg(size);
            const auto get = curl(tls + QStringList {"-o", base + "/got.bin", url() + name});
            EXPECT_EQ(get.exitCode, 0) << get.output.toStdString();
            EXPECT_EQ(fileSha256(base + "/got.bin"), fileSha256(shared + "/" + name));
            // The upload sends back the copy just downloaded, so its hash is compared with the
            // original after a full round trip.
            const auto put = curl(tls + QStringList {"-T", base + "/got.bin", url() + "up-" + name});
            EXPECT_EQ(put.exitCode, 0) << put.output.toStdString();
            EXPECT_EQ(fileSha256(shared + "/up-" + name), fileSha256(shared + "/" + name));
            // The log line can come after curl has exited, so it is waited for. For size 1 it
            // reads "received /up-f1.bin (1 bytes)".
            EXPECT_TRUE(sink->waitFor(
                QStringLiteral("FTP 127.0.0.1: received /up-%1 (%2 bytes)").arg(name).arg(size)));
            EXPECT_TRUE(sink->waitFor(QStringLiteral("FTP 127.0.0.1: sent /%1").arg(name)));
            // Removed in each round so that the uploaded copies don't pile up beside the
            // originals.
            QFile::remove(shared + "/up-" + name);
        }
        // Active mode, back to the client's own address.
        const auto active = proto == FTPSettings::Security::plain
            ? curl({"-P", "127.0.0.1", "-o", base + "/active.bin", url() + "f262145.bin"})
            : lftp("set ftp:passive-mode off; set ftp:ssl-force yes; set ftp:ssl-protect-data yes; get "
                   "f262145.bin -o "
                   + base + "/active.bin");
        EXPECT_EQ(active.exitCode, 0) << active.output.toStdString();
        EXPECT_EQ(fileSha256(base + "/active.bin"), fileSha256(shared + "/f262145.bin"));
        QFile::remove(base + "/active.bin");
        server->stop();
    }
}

// GoogleTest allows only letters, digits and underscores in a parameter's name, so the dashes from
// toText are replaced.
INSTANTIATE_TEST_SUITE_P(PlainAndTLS, FTPTransfersByMode,
                         ::testing::Values(FTPSettings::Security::plain,
                                           FTPSettings::Security::explicitOptional),
                         [](const auto& info) { return toText(info.param).replace('-', '_').toStdString(); });

TEST_F(FTPTransfersTest, ResumeAppendAndLftpMirror)
{
    writeRandomFile(shared + "/big.bin", 3'000'000);
    const QByteArray whole = readFile(shared + "/big.bin");
    start(FTPSettings::Security::explicitOptional);
    // Download resumed from a partial local copy.
    writeFile(base + "/partial.bin", whole.left(1'234'567));
    // "-C -" makes curl take the offset from the local file's size: it asks for the rest from byte
    // 1,234,567 on, which is 1,765,433 bytes. The hash of the whole file shows that the two pieces
    // meet at the right byte.
    const auto resumed
        = curl({"--ssl-reqd", "-k", "-C", "-", "-o", base + "/partial.bin", url() + "big.bin"});
    EXPECT_EQ(resumed.exitCode, 0) << resumed.output.toStdString();
    EXPECT_EQ(sha256(readFile(base + "/partial.bin")), sha256(whole));
    // Upload resumed onto a partial remote copy.
    writeFile(shared + "/resume.bin", whole.left(1'000'000));
    writeFile(base + "/whole.bin", whole);
    // For an upload "-C -" asks the server for the size of the remote file, 1,000,000 here, and
    // sends only what follows it.
    const auto upload = curl({"-C", "-", "-T", base + "/whole.bin", url() + "resume.bin"});
    EXPECT_EQ(upload.exitCode, 0) << upload.output.toStdString();
    EXPECT_EQ(sha256(readFile(shared + "/resume.bin")), sha256(whole));
    // The log counts the bytes of this transfer, 3,000,000 - 1,000,000, and not the size of the
    // finished file.
    EXPECT_TRUE(sink->waitFor("FTP 127.0.0.1: received /resume.bin (2000000 bytes)"));
    // Append adds at the end, and creates a missing file.
    writeFile(base + "/tail.txt", "tail");
    EXPECT_EQ(curl({"--append", "-T", base + "/tail.txt", url() + "log.txt"}).exitCode, 0);
    EXPECT_EQ(curl({"--append", "-T", base + "/tail.txt", url() + "log.txt"}).exitCode, 0);
    EXPECT_EQ(readFile(shared + "/log.txt"), "tailtail");

    // The mirror has to find a/w.bin through the server's listings, so this covers making nested
    // folders, storing into them and listing them over TLS in one session.
    const auto mirror = lftp("set ftp:ssl-force yes; set ftp:ssl-protect-data yes; mkdir -p copies/a; put "
                             + base + "/whole.bin -o copies/a/w.bin; mirror copies " + base + "/back");
    EXPECT_EQ(mirror.exitCode, 0) << mirror.output.toStdString();
    EXPECT_EQ(sha256(readFile(base + "/back/a/w.bin")), sha256(whole));
}

TEST_F(FTPTransfersTest, DataCommandsByHand)
{
    writeFile(shared + "/fifteen.txt", "0123456789abcde");
    QDir().mkpath(shared + "/folder");
    // Must stay out of the NLST result below, which is compared in full even though the command
    // asks with -la.
    writeFile(shared + "/.hidden", "h");
    settings.passiveMin = 50100;
    settings.passiveMax = 50000;
    start(FTPSettings::Security::plain);
    auto control = login();

    // The last two numbers are the port's high and low byte: 4,1 is 4 * 256 + 1 = 1025. Here the
    // address is what gets refused; in the next command the address is right, but port 0 brings
    // the same answer.
    EXPECT_EQ(control->command("PORT 10,0,0,5,4,1"), "500 Data connections go only to your own address");
    EXPECT_EQ(control->command("PORT 127,0,0,1,0,0"), "500 Data connections go only to your own address");
    // Spaces after the commas are accepted, while a seventh number makes the command malformed:
    // 501 and not 500.
    EXPECT_EQ(control->command("PORT 127, 0, 0, 1, 4, 1"), "200 PORT OK");
    EXPECT_EQ(control->command("PORT 127,0,0,1,4,1,7"), "501 Bad PORT");
    EXPECT_EQ(control->command("EPRT |2|::1|5000|"), "522 Use IPv4 (1)");
    // A port that isn't a number gets the same 522 as a wrong protocol; 501 comes back when the
    // argument is missing altogether.
    EXPECT_EQ(control->command("EPRT |1|127.0.0.1|x|"), "522 Use IPv4 (1)");
    EXPECT_EQ(control->command("EPRT"), "501 Bad EPRT");
    // The first character is the delimiter, whichever it is, so "!" works like "|".
    EXPECT_EQ(control->command("EPRT !1!127.0.0.1!5000!"), "200 PORT OK");
    EXPECT_EQ(control->command("EPRT |1|10.0.0.1|5000|"), "500 Data connections go only to your own address");

    // The passive range is taken in either order.
    const QString pasv = control->command("PASV");
    ASSERT_TRUE(pasv.startsWith("227 Entering Passive Mode (127,0,0,1,")) << pasv.toStdString();
    // chopped(1) drops the closing bracket, which must be the reply's last character. A reply
    // ending in 195,80) gives 195 * 256 + 80 = 50000, the lowest port allowed here.
    const QStringList n = pasv.mid(pasv.indexOf('(') + 1).chopped(1).split(',');
    const int pasvPort = n[4].toInt() * 256 + n[5].toInt();
    EXPECT_GE(pasvPort, 50000);
    EXPECT_LE(pasvPort, 50100);
    // A second EPSV replaces the first passive socket.
    const QString epsv = control->command("EPSV ALL");
    ASSERT_TRUE(epsv.startsWith("229 Entering Extended Passive Mode (|||")) << epsv.toStdString();
    EXPECT_EQ(connectData(pasv), -1);
    int data = connectData(epsv);
    ASSERT_GE(data, 0);
    // "-la" is read as options and not as the name of a folder. The listing has bare names, each
    // ended by CRLF.
    EXPECT_EQ(control->command("NLST -la"), "150 Opening data connection for listing");
    EXPECT_EQ(readAll(data), "fifteen.txt\r\nfolder\r\n");
    ::close(data);
    EXPECT_EQ(control->reply(), "226 Listing sent");

    data = connectData(control->command("EPSV"));
    EXPECT_EQ(control->command("MLSD"), "150 Opening data connection for listing");
    const QByteArray facts = readAll(data);
    ::close(data);
    EXPECT_TRUE(facts.contains(";perm=rwdf; fifteen.txt\r\n")) << facts.toStdString();
    // The first entry is the file itself, so no line for the listed folder comes before it.
    EXPECT_TRUE(facts.startsWith("type=file;size=15;modify=")) << facts.toStdString();
    EXPECT_EQ(control->reply(), "226 Listing sent");

    data = connectData(control->command("EPSV"));
    // LIST takes a single file too, and gives one line for it.
    EXPECT_EQ(control->command("LIST -a fifteen.txt"), "150 Opening data connection for listing");
    const QByteArray line = readAll(data);
    ::close(data);
    EXPECT_TRUE(line.startsWith("-rw-r--r-- 1 ftp ftp           15 ")) << line.toStdString();
    EXPECT_TRUE(line.endsWith(" fifteen.txt\r\n"));
    EXPECT_EQ(control->reply(), "226 Listing sent");
    // A missing name is refused at once: no 150 comes first and no data connection is needed.
    EXPECT_EQ(control->command("LIST nothing"), "550 No such folder");

    // REST survives a listing and moves the next download's start.
    EXPECT_EQ(control->command("REST 10"), "350 Restarting at 10");
    data = connectData(control->command("EPSV"));
    EXPECT_EQ(control->command("RETR fifteen.txt"), "150 Opening data connection for fifteen.txt");
    // Ten of the fifteen bytes are skipped. The EPSV between REST and RETR leaves the offset in
    // place.
    EXPECT_EQ(readAll(data), "abcde");
    ::close(data);
    EXPECT_EQ(control->reply(), "226 Transfer complete");
    // An offset beyond the end, 100 in a file of 15 bytes, is no error: the transfer is empty and
    // still ends with 226.
    EXPECT_EQ(control->command("REST 100"), "350 Restarting at 100");
    data = connectData(control->command("EPSV"));
    EXPECT_EQ(control->command("RETR fifteen.txt"), "150 Opening data connection for fifteen.txt");
    EXPECT_EQ(readAll(data), "");
    ::close(data);
    EXPECT_EQ(control->reply(), "226 Transfer complete");

    // REST 4 then STOR of 6 bytes onto the 15-byte file keeps its first 4 bytes.
    EXPECT_EQ(control->command("REST 4"), "350 Restarting at 4");
    data = connectData(control->command("EPSV"));
    EXPECT_EQ(control->command("STOR fifteen.txt"), "150 Opening data connection for fifteen.txt");
    ::send(data, "XXXXXX", 6, 0);
    ::close(data);
    EXPECT_EQ(control->reply(), "226 Transfer complete");
    // Four old bytes and six new ones make ten; the old bytes from offset 10 on are cut off.
    EXPECT_EQ(readFile(shared + "/fifteen.txt"), "0123XXXXXX");

    EXPECT_EQ(control->command("RETR nothing.txt"), "550 File not found");
    EXPECT_TRUE(sink->waitFor("FTP 127.0.0.1: download refused /nothing.txt"));
    EXPECT_EQ(control->command("STOR folder"), "550 That’s a folder");
    EXPECT_EQ(control->command("RETR folder"), "550 File not found");
    // The MLST reply has several lines: section 0 is the heading and section 1 the facts. Both
    // give the full path, even when the command named the file without its slash.
    EXPECT_EQ(control->command("MLST fifteen.txt").section('\n', 0, 0), "250-Listing /fifteen.txt");
    EXPECT_TRUE(control->command("MLST /fifteen.txt").section('\n', 1, 1).endsWith("; /fifteen.txt"));
    EXPECT_EQ(control->command("MLST /nothing"), "550 No such file or folder");
}

TEST_F(FTPTransfersTest, FailedConnectionsAndStopsNeverReportSuccess)
{
    writeFile(shared + "/keep.txt", "precious");
    // Sparse: big enough never to finish before the test cuts it, at no cost.
    QFile big(shared + "/big.bin");
    ASSERT_TRUE(big.open(QIODevice::WriteOnly) && big.resize(4'000'000'000LL));
    big.close();
    start(FTPSettings::Security::explicitOptional);
    auto control = login();

    // No data connection: 150, then 425; an existing file stays as it was.
    EXPECT_EQ(control->command("STOR keep.txt"), "150 Opening data connection for keep.txt");
    EXPECT_EQ(control->reply(), "425 Use PASV or PORT first");
    // PORT to a port nobody listens on: the connect fails, the file is untouched.
    const int closedFd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local = ipv4SocketAddress("127.0.0.1", 0);
    ::bind(closedFd, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    socklen_t size = sizeof local;
    ::getsockname(closedFd, reinterpret_cast<sockaddr*>(&local), &size);
    const int closedPort = ntohs(local.sin_port);
    ::close(closedFd);
    EXPECT_EQ(
        control->command(QStringLiteral("PORT 127,0,0,1,%1,%2").arg(closedPort / 256).arg(closedPort % 256)),
        "200 PORT OK");
    EXPECT_EQ(control->command("STOR keep.txt"), "150 Opening data connection for keep.txt");
    EXPECT_EQ(control->reply(), "425 Couldn’t open the data connection");
    // Covers both failed uploads above: had either one opened the file for writing before its data
    // connection stood, the old text would be gone.
    EXPECT_EQ(readFile(shared + "/keep.txt"), "precious");

    // PROT P needs TLS on the control connection; a plain client on a protected data connection fails.
    EXPECT_EQ(control->command("PROT P"), "503 PROT not available");

    // A download cut by the client is reported as interrupted.
    int data = connectData(control->command("EPSV"));
    EXPECT_EQ(control->command("RETR big.bin"), "150 Opening data connection for big.bin");
    // MSG_WAITALL blocks until all 1000 bytes are in, so the download is surely under way when the
    // socket is closed.
    char some[1000];
    ::recv(data, some, sizeof some, MSG_WAITALL);
    ::close(data);
    EXPECT_EQ(control->reply(), "426 Transfer interrupted");
    EXPECT_TRUE(sink->waitFor("FTP 127.0.0.1: download of /big.bin interrupted"));

    // A stop during a download ends it as interrupted too, never as sent.
    data = connectData(control->command("EPSV"));
    EXPECT_EQ(control->command("RETR big.bin"), "150 Opening data connection for big.bin");
    ::recv(data, some, sizeof some, MSG_WAITALL);
    // The client's data socket is still open here, so the stop alone ends the download.
    server->stop();
    EXPECT_TRUE(sink->waitFor("FTP 127.0.0.1: download of /big.bin interrupted"));
    EXPECT_EQ(sink->all().count("FTP 127.0.0.1: sent /big.bin"), 0);
    ::close(data);
}

TEST_F(FTPTransfersTest, AnUnreadDownloadEndsOneLimitAfterItsLastByte)
{
    QFile big(shared + "/big.bin");
    ASSERT_TRUE(big.open(QIODevice::WriteOnly) && big.resize(4'000'000'000LL));
    big.close();
    FTPServer::Limits limits;
    limits.data = std::chrono::seconds(2);
    start(FTPSettings::Security::plain, limits);
    auto control = login();
    const int data = connectData(control->command("EPSV"));
    // Nothing is read: once the buffers are full no byte moves, and the limit runs from then on,
    // not anew for every partial write.
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(control->command("RETR big.bin"), "150 Opening data connection for big.bin");
    // The wait is far longer than the limit, so a late reply is caught by the time check below and
    // not as a missing reply.
    EXPECT_EQ(control->reply(20000), "426 Transfer interrupted");
    // Two seconds of limit leave 1.5 s for filling the buffers and for the reply. A limit that ran
    // twice would take 4 s and fail.
    EXPECT_LT(timer.elapsed(), 3500);
    ::close(data);
}

TEST_F(FTPTransfersTest, StopDuringAnUploadKeepsWhatArrived)
{
    start(FTPSettings::Security::plain);
    auto control = login();
    const int data = connectData(control->command("EPSV"));
    EXPECT_EQ(control->command("STOR part.bin"), "150 Opening data connection for part.bin");
    const QByteArray chunk(100000, 'p');
    ::send(data, chunk.constData(), chunk.size(), 0);
    // The stop must not come before all 100,000 bytes are in the file, or the exact comparison
    // below could fail. The data socket stays open, so the server can't take its closing for the
    // end of the upload.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo(shared + "/part.bin").size() >= chunk.size(); }));
    server->stop();
    EXPECT_TRUE(sink->waitFor("FTP 127.0.0.1: upload of /part.bin interrupted"));
    EXPECT_EQ(readFile(shared + "/part.bin"), chunk);
    ::close(data);
}

} // namespace
