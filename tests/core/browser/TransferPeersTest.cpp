// Copies through the queue against real peers: OpenSSH's sftp-server and vsftpd.
#include "BrowserTestSupport.h"
#include "VsftpdServer.h"

#include "core/files/clients/SFTPClient.h"
#include "core/platform/Defaults.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace {

// Three levels, 200 files of a few bytes to a few KiB, hidden ones among them.
void makeTree(const QString& root)
{
    // The fixed seed gives the same sizes and bytes on each run, so a failing tree can be made
    // again.
    QRandomGenerator random(200);
    for (int i = 0; i < 200; ++i) {
        // 4 and 3 share no factor, so the remainders meet in all 12 combinations: file 13 lands in
        // level1-1/level2-1.
        const QString folder = root + QStringLiteral("/level1-%1/level2-%2").arg(i % 4).arg(i % 3);
        QDir().mkpath(folder);
        QFile file(folder + (i % 20 == 0 ? QStringLiteral("/.file%1") : QStringLiteral("/file%1")).arg(i));
        // A fatal assertion returns from this helper alone and the caller goes on; its count of
        // 200 transfers also catches a tree that came out short.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Sizes run from 0 to 4095, so an empty file is possible. The loop below sets each byte,
        // which is why they can start uninitialized.
        QByteArray bytes(int(random.bounded(4096)), Qt::Uninitialized);
        for (char& byte : bytes)
            byte = char(random.bounded(256));
        file.write(bytes);
    }
}

// Lets diff -r compare names and contents; it exits with 0 when the trees match, and what it
// prints goes into the failure message.
bool sameTrees(const QString& a, const QString& b, QString* difference)
{
    QProcess diff;
    diff.start(QStringLiteral("diff"), {QStringLiteral("-r"), a, b});
    diff.waitForFinished(60000);
    *difference = QString::fromLocal8Bit(diff.readAll());
    return diff.exitStatus() == QProcess::NormalExit && diff.exitCode() == 0;
}

// A browser whose tab talks to a real server process. openWith() builds the tab and has to come
// before the other methods, which all go through the model.
struct PeerBrowser : FakeBrowser
{
    QTemporaryDir localDir;
    QString local = QFileInfo(localDir.path()).canonicalFilePath();
    Defaults defaults {localDir.filePath(QStringLiteral("settings.json"))};

    // Both arguments are copies, so the settings and the local start folder can be replaced here
    // without touching the caller's.
    void openWith(FileBrowserServices given, Session session)
    {
        given.defaults = &defaults;
        session.sftpLocalPath = local + QStringLiteral("/mine");
        QDir().mkpath(session.sftpLocalPath);
        TabServices tabServices;
        tabServices.defaults = &Defaults::shared();
        tabServices.makeFileBrowser = FileBrowserModel::maker(given);
        tab = TerminalSession::create(session, tabServices);
        connect();
    }
    bool runAll(int timeout = 120000)
    {
        return QTest::qWaitFor([&] { return !model().queueRunning(); }, timeout);
    }
    QStringList failures() const
    {
        QStringList result;
        // Anything but done counts, so a skipped or still queued transfer is listed too, with the
        // number of its state.
        for (const auto& transfer : model().transfers())
            if (transfer->state().kind != Transfer::State::Kind::done)
                result << transfer->name + QStringLiteral(": ") + QString::number(int(transfer->state().kind))
                        + QLatin1Char(' ') + transfer->state().message;
        return result;
    }
    RemoteEntry remote(const QString& name) const
    {
        // Searches the folder listed at the moment, so that one must be open already. An unknown
        // name gives a default entry, not an error.
        for (const RemoteEntry& entry : model().remoteEntries())
            if (entry.name == name)
                return entry;
        return {};
    }
    // Up to the server folder, back again into `back`.
    void copyBothWays(const QString& serverFolder)
    {
        makeTree(local + QStringLiteral("/mine/tree"));
        model().reloadLocal();
        await([&](auto done) {
            model().uploadItems({QUrl::fromLocalFile(local + QStringLiteral("/mine/tree"))}, serverFolder,
                                done);
        });
        // One transfer for each file; the folders add none.
        ASSERT_EQ(model().transfers().size(), 200);
        ASSERT_TRUE(runAll());
        EXPECT_TRUE(failures().isEmpty()) << failures().join(u'\n').toStdString();
        QString difference;
        // The server's folder is on the same machine, so diff reads it directly, without the
        // client under test.
        EXPECT_TRUE(sameTrees(local + QStringLiteral("/mine/tree"), serverFolder + QStringLiteral("/tree"),
                              &difference))
            << difference.toStdString();

        // Otherwise the 200 uploads would stay in the list and the next count would come to 400.
        model().clearFinished();
        QDir().mkpath(local + QStringLiteral("/back"));
        // remote() takes `tree` from the current listing, so the server's folder is opened after
        // the upload.
        await([&](auto done) { model().openRemote(serverFolder, true, done); });
        await([&](auto done) {
            model().downloadEntries({remote(QStringLiteral("tree"))},
                                    QUrl::fromLocalFile(local + QStringLiteral("/back")), done);
        });
        ASSERT_EQ(model().transfers().size(), 200);
        ASSERT_TRUE(runAll());
        EXPECT_TRUE(failures().isEmpty()) << failures().join(u'\n').toStdString();
        EXPECT_TRUE(sameTrees(local + QStringLiteral("/mine/tree"), local + QStringLiteral("/back/tree"),
                              &difference))
            << difference.toStdString();
    }
};

FileBrowserServices sftpServerIn(const QString& root)
{
    FileBrowserServices services;
    services.makeClient = [root](const Session&, const FileBrowserServices::ClientHooks&) {
        SFTPConnection::Launch launch;
        launch.program = QStringLiteral("/bin/sh");
        // sh takes the first argument after the script as $0, so the path needs no quoting inside
        // the script. cd makes it the server's starting folder, and exec puts the server in the
        // shell's place, so the launched process is the server itself.
        launch.arguments
            = {QStringLiteral("-c"), QStringLiteral("cd \"$0\" && exec /usr/lib/openssh/sftp-server"), root};
        return std::shared_ptr<RemoteFileClient>(std::make_shared<SFTPClient>(std::move(launch)));
    };
    return services;
}

} // namespace

TEST(FileBrowserTransfers, SftpTreeBothWays)
{
    PeerBrowser browser;
    QTemporaryDir server;
    const QString root = QFileInfo(server.path()).canonicalFilePath();
    browser.openWith(sftpServerIn(root), FakeBrowser::sftpSession());
    browser.copyBothWays(root);
}

TEST(FileBrowserTransfers, FtpTreeBothWays)
{
    VsftpdServer vsftpd;
    ASSERT_TRUE(vsftpd.isRunning()) << vsftpd.error().toStdString();
    Session session;
    session.name = QStringLiteral("vsftpd");
    session.proto = ConnProtocol::ftp;
    session.host = QStringLiteral("127.0.0.1");
    session.port = vsftpd.port();
    session.ftp.logon = FTPClientSettings::Logon::anonymous;
    session.ftp.encryption = FTPClientSettings::Encryption::plain;
    PeerBrowser browser;
    browser.openWith({}, session);
    browser.copyBothWays(vsftpd.root());
}

TEST(FileBrowserTransfers, ACancelledReplacingDownloadKeepsTheOriginal)
{
    PeerBrowser browser;
    QTemporaryDir server;
    const QString root = QFileInfo(server.path()).canonicalFilePath();
    {
        QFile big(root + QStringLiteral("/big.bin"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // Fifty blocks of 1 MiB keep the copy busy long enough to be cancelled midway. The scope
        // closes the file before the browser lists the folder.
        QByteArray block(1 << 20, '\x5a');
        for (int i = 0; i < 50; ++i)
            big.write(block);
    }
    browser.openWith(sftpServerIn(root), FakeBrowser::sftpSession());
    const QString original = browser.local + QStringLiteral("/mine/big.bin");
    {
        // A local file of the same name is what brings up the conflict below.
        QFile file(original);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the original");
    }
    FileBrowserModel& model = browser.model();
    bool planned = false;
    model.downloadEntries({browser.remote(QStringLiteral("big.bin"))}, model.localPath(),
                          [&] { planned = true; });
    ASSERT_TRUE(model.conflict());
    model.answerConflict(FileBrowserModel::ConflictChoice::replace);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The order matters: first() needs a list that isn't empty. Waiting for bytes makes
            // the cancel hit a copy under way, not one still queued.
            return planned && !model.transfers().isEmpty() && model.transfers().first()->transferred() > 0;
        },
        30000));
    model.cancelTransfer(model.transfers().first());
    ASSERT_TRUE(browser.runAll());
    EXPECT_EQ(model.transfers().first()->state().kind, Transfer::State::Kind::cancelled);
    QFile kept(original);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "the original");

    // Once more to the end: never two progress jobs on their way at once.
    model.retryTransfer(model.transfers().first());
    ASSERT_TRUE(browser.runAll());
    // Fetched anew, because the retry puts a new Transfer in the old one's place.
    const auto& transfer = model.transfers().first();
    EXPECT_EQ(transfer->state().kind, Transfer::State::Kind::done);
    EXPECT_EQ(QFileInfo(original).size(), 50 << 20);
    EXPECT_EQ(transfer->progressRelay->mostInFlight.load(), 1);
}
