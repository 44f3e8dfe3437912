/*
 * Runs the FTP client against a real vsftpd server, once for each of three modes: plain, explicit
 * TLS and implicit TLS. The fixture starts the server and connects an anonymous client before a
 * test, and afterwards checks that the user was never asked anything. The server's folder is on
 * the local disk and is addressed by its full path, so a test can check through the file system
 * what the client did over the protocol. curl serves as a second client, to show that the two
 * agree on the bytes.
 */
#include "FTPTestSupport.h"

#include "TLSTestCertificates.h"
#include "VsftpdServer.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

namespace {

// The hash reads from the open file piece by piece, so a 200 MB file is never held in memory
// whole. A file that cannot be opened gives an empty result, which never equals the 64 hex digits
// of a real digest.
QByteArray sha256(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

// Returns void because ASSERT_TRUE leaves the function with a plain return. A size of 0 skips the
// loop and leaves an empty file.
void writeRandomFile(const QString& path, qint64 size)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    for (qint64 left = size; left > 0; left -= block.size()) {
        // The generator fills 32-bit numbers, so the count is a quarter of the block: 262144
        // numbers for 1 MB.
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        // The last block is cut to what is left when the size is not a multiple of 1 MB.
        file.write(block.constData(), std::min<qint64>(left, block.size()));
    }
}

class FTPWithVsftpd
    : public FTPClientTestBase
    , public ::testing::WithParamInterface<VsftpdServer::TLS>
{
protected:
    void SetUp() override
    {
        // Must come first: it makes the test CA trusted and creates the settings that client()
        // hands on.
        FTPClientTestBase::SetUp();
        const auto pair = TLSTestCertificates::caSigned();
        server = std::make_unique<VsftpdServer>(GetParam(), pair.certificateFile, pair.keyFile);
        ASSERT_TRUE(server->isRunning()) << server->error().toStdString();
        Session s = session(server->port());
        s.ftp.logon = FTPClientSettings::Logon::anonymous;
        switch (GetParam()) {
        case VsftpdServer::TLS::off:
            // Asks for TLS but accepts a server without it, so the plain run also tests falling
            // back to an unencrypted connection.
            s.ftp.encryption = FTPClientSettings::Encryption::explicitIfAvailable;
            break;
        case VsftpdServer::TLS::explicit_:
            s.ftp.encryption = FTPClientSettings::Encryption::explicit_;
            break;
        case VsftpdServer::TLS::implicit:
            s.ftp.encryption = FTPClientSettings::Encryption::implicit;
            break;
        }
        ftp = client(s);
        ASSERT_TRUE(waitFor(ftp->connect()).has_value());
        // Guards the whole run: without it, a connection that silently stayed plain would let the
        // TLS variants pass without testing TLS.
        EXPECT_EQ(ftp->isEncrypted(), GetParam() != VsftpdServer::TLS::off);
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp stopped at a failed ASSERT, so the client may not exist
        // yet.
        if (ftp)
            ftp->disconnect();
        ftp.reset();
        // The server goes last, so that the client can take its leave while the server is still
        // running.
        server.reset();
        // An anonymous login needs no password and the certificate comes from a trusted CA, so
        // there was nothing to ask.
        EXPECT_TRUE(prompt.questions.isEmpty());
    }

    // curl as a second client of the same server.
    bool curl(const QStringList& arguments)
    {
        // curl gives up after 120 seconds, well before the 180 seconds allowed for the process
        // below, so a stall ends with curl's own error message. -sS hides the progress meter but
        // keeps errors.
        QStringList args = {QStringLiteral("-sS"), QStringLiteral("--max-time"), QStringLiteral("120")};
        // curl does not know the test CA, so the certificate is written to a file for it.
        if (GetParam() != VsftpdServer::TLS::off) {
            const QString ca = dir.filePath(QStringLiteral("ca.crt"));
            QFile file(ca);
            file.open(QIODevice::WriteOnly);
            file.write(TLSTestCertificates::caCertificate());
            file.close();
            args << QStringLiteral("--cacert") << ca;
            // Without this option curl would not insist on TLS over an ftp URL. The implicit mode
            // needs no option, since the ftps scheme already asks for TLS from the first byte.
            if (GetParam() == VsftpdServer::TLS::explicit_)
                args << QStringLiteral("--ssl-reqd");
        }
        QProcess process;
        process.start(QStringLiteral("curl"), args + arguments);
        process.waitForFinished(180000);
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        // The exit code means something only after a normal exit, so a crash has to be ruled out
        // separately.
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }
    // Explicit TLS keeps the ftp scheme, because such a connection starts in plain text and is
    // upgraded by a command.
    QString url(const QString& name) const
    {
        const QString scheme
            = GetParam() == VsftpdServer::TLS::implicit ? QStringLiteral("ftps") : QStringLiteral("ftp");
        return scheme + QStringLiteral("://localhost:%1/").arg(server->port()) + name;
    }
    // The same string works as a path for the client and as a file on the local disk, which is
    // what lets the tests compare both sides.
    QString remote(const QString& name) const { return server->root() + QLatin1Char('/') + name; }

    std::unique_ptr<VsftpdServer> server;
    std::shared_ptr<FTPClient> ftp;
};

} // namespace

TEST_P(FTPWithVsftpd, TransfersBothWaysKeepEveryByte)
{
    // An empty file, exactly one block of random data, and a size that takes many chunks.
    for (qint64 size : {qint64(0), qint64(1024 * 1024), qint64(200) * 1024 * 1024}) {
        SCOPED_TRACE(size);
        const QString source = dir.filePath(QStringLiteral("source.bin"));
        writeRandomFile(source, size);
        const QByteArray digest = sha256(source);

        // Starts at 0, so the empty file passes whether or not a progress report arrives for it.
        quint64 reported = 0;
        const auto up = waitFor(
            ftp->upload(source, remote(QStringLiteral("up.bin")), [&](quint64 n) { reported = n; }, {}));
        ASSERT_TRUE(up.has_value()) << up.error().text().toStdString();
        EXPECT_EQ(reported, quint64(size));
        // Hashes the server's copy straight from disk, so an error in the upload cannot be
        // cancelled out by a matching one in the download.
        EXPECT_EQ(sha256(remote(QStringLiteral("up.bin"))), digest);

        const QString back = dir.filePath(QStringLiteral("back.bin"));
        const auto down
            = waitFor(ftp->download(remote(QStringLiteral("up.bin")), back, quint64(size), {}, {}));
        ASSERT_TRUE(down.has_value()) << down.error().text().toStdString();
        EXPECT_EQ(sha256(back), digest);

        // Cross-checked with curl: what we uploaded, curl reads; what curl uploads, we read.
        const QString viaCurl = dir.filePath(QStringLiteral("curl.bin"));
        ASSERT_TRUE(curl({QStringLiteral("-o"), viaCurl, url(QStringLiteral("up.bin"))}));
        EXPECT_EQ(sha256(viaCurl), digest);
        // (vsftpd ends curl's uploads over implicit TLS with 426, whoever reads them.)
        if (GetParam() != VsftpdServer::TLS::implicit) {
            ASSERT_TRUE(curl({QStringLiteral("-T"), source, url(QStringLiteral("curl-up.bin"))}));
            // The expected size is given as 0 here, unlike above: the download must bring the
            // whole file even when told nothing useful about its length.
            const auto fromCurl
                = waitFor(ftp->download(remote(QStringLiteral("curl-up.bin")), back, 0, {}, {}));
            ASSERT_TRUE(fromCurl.has_value()) << fromCurl.error().text().toStdString();
            EXPECT_EQ(sha256(back), digest);
        }

        // Clears up before the next size, so that a leftover cannot pass for a new transfer.
        // Removing curl-up.bin does nothing in the implicit mode, where it was never made.
        for (const QString& path :
             {source, back, viaCurl, remote(QStringLiteral("up.bin")), remote(QStringLiteral("curl-up.bin"))})
            QFile::remove(path);
    }
}

TEST_P(FTPWithVsftpd, FileOperations)
{
    // The space checks that names reach the server whole.
    const QString folder = remote(QStringLiteral("dir one"));
    ASSERT_TRUE(waitFor(ftp->makeDirectory(folder)).has_value());
    EXPECT_TRUE(waitFor(ftp->exists(folder)));
    // Created directly on disk, so the checks below do not depend on the client's own upload. It
    // is closed before use, so that all 5 bytes are written.
    QFile file(folder + QStringLiteral("/f.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("12345");
    file.close();
    EXPECT_TRUE(waitFor(ftp->exists(folder + QStringLiteral("/f.txt"))));
    EXPECT_FALSE(waitFor(ftp->exists(folder + QStringLiteral("/none"))));

    // vsftpd lets no anonymous user change modes: its refusal comes back as the error.
    const auto chmod = waitFor(ftp->setPermissions(folder + QStringLiteral("/f.txt"), 0100600));
    ASSERT_FALSE(chmod.has_value());
    EXPECT_EQ(chmod.error().text(), QStringLiteral("Permission denied."));
    ASSERT_TRUE(waitFor(ftp->rename(folder + QStringLiteral("/f.txt"), folder + QStringLiteral("/g h.txt")))
                    .has_value());
    const auto listed = waitFor(ftp->list(folder));
    ASSERT_TRUE(listed.has_value()) << listed.error().text().toStdString();
    ASSERT_EQ(listed->size(), 1);
    EXPECT_EQ(listed->first().name, QStringLiteral("g h.txt"));
    EXPECT_EQ(listed->first().path, folder + QStringLiteral("/g h.txt"));
    EXPECT_EQ(listed->first().size, 5u);
    // The mode is still the one the file was created with, since the change to 0600 was refused.
    EXPECT_EQ(unixModeString(listed->first().permissions), QStringLiteral("-rw-r--r--"));

    const auto home = waitFor(ftp->realPath(folder));
    ASSERT_TRUE(home.has_value());
    EXPECT_EQ(*home, folder);

    const auto parent = waitFor(ftp->list(server->root()));
    ASSERT_TRUE(parent.has_value());
    // The new folder is the only thing in the server's root, so the first entry is the one to
    // delete.
    ASSERT_EQ(parent->size(), 1);
    EXPECT_TRUE(parent->first().isDirectory());
    // The folder still holds "g h.txt", which has to be deleted before the folder itself can go.
    ASSERT_TRUE(waitFor(deleteRecursively(ftp, parent->first())).has_value());
    // Checked on disk and then through the client, so that neither view alone decides.
    EXPECT_FALSE(QFile::exists(folder));
    EXPECT_FALSE(waitFor(ftp->exists(folder)));
}

INSTANTIATE_TEST_SUITE_P(Encryption, FTPWithVsftpd,
                         ::testing::Values(VsftpdServer::TLS::off, VsftpdServer::TLS::explicit_,
                                           VsftpdServer::TLS::implicit),
                         [](const auto& info) {
                             // These names become part of the test names, where GoogleTest allows
                             // only letters, digits and underscores.
                             switch (info.param) {
                             case VsftpdServer::TLS::off:
                                 return std::string("plain");
                             case VsftpdServer::TLS::explicit_:
                                 return std::string("explicitTLS");
                             case VsftpdServer::TLS::implicit:
                                 return std::string("implicitTLS");
                             }
                             // Not reached for the three modes above; it gives the lambda a value
                             // to return after the switch.
                             return std::string();
                         });
