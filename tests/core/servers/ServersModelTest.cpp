/*
 * Drives ServersModel, which keeps the TFTP and FTP settings, starts and stops both servers, and
 * gathers their log lines and running transfers. Each test stores settings in a file of its own in
 * a temporary folder, hands them to the model, and where it starts servers does so on loopback
 * with ports chosen by the system. Clients then connect to the bound ports that the model reports,
 * and the results are read back from the model's log, signals, summary and transfer list. Log
 * lines and progress can arrive from other threads, so the tests keep the event loop turning while
 * they wait.
 */
#include "FTPTestSupport.h"

#include "core/platform/Defaults.h"
#include "core/servers/ServersModel.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>

#include <algorithm>

using namespace ftptest;

namespace {

class ServersModelTest : public ::testing::Test
{
protected:
    // Declared before defaults, which needs its path when it is built. Members are destroyed in
    // reverse, so the folder outlives the settings object.
    QTemporaryDir dir;
    Defaults defaults {dir.filePath("settings.json")};

    // Lines without their time.
    static QStringList lines(const ServersModel& model)
    {
        QStringList result;
        // A log line is its time, two spaces and the text. section() from field 1 on returns all
        // that follows the first pair of spaces, so a text that has such a pair itself stays
        // whole.
        for (const QString& line : model.log())
            result << line.section(QStringLiteral("  "), 1);
        return result;
    }

    static bool waitForLine(const ServersModel& model, const QString& line)
    {
        // qWaitFor handles events between its checks, which lets queued lines reach the log; the
        // log is read afresh each time.
        return QTest::qWaitFor([&] { return lines(model).contains(line); });
    }

    TFTPSettings loopbackTFTP()
    {
        TFTPSettings settings;
        // This folder doesn't exist yet; starting the server has to create it.
        settings.folder = dir.filePath("tftp/root");
        settings.address = "127.0.0.1";
        // The system picks a free port, so clients must ask the model for the bound one.
        settings.port = 0;
        return settings;
    }

    static FTPSettings::User user(const QString& name, bool enabled, bool needsPassword,
                                  const QString& folder)
    {
        FTPSettings::User u;
        u.name = name;
        u.enabled = enabled;
        u.needsPassword = needsPassword;
        // Relies on a new user already having one mount.
        u.mounts[0].folder = folder;
        return u;
    }
};

TEST_F(ServersModelTest, SettingsAreStoredWholeAndDefaultsReplaceBadData)
{
    {
        ServersModel model(defaults);
        EXPECT_EQ(model.tftp(), TFTPSettings {});
        EXPECT_EQ(model.tftp().folder, QDir::homePath() + "/TFTP");
        EXPECT_EQ(model.ftp().listeners.size(), 1);
        // Falling back to the defaults must not write them to the file.
        EXPECT_FALSE(defaults.contains("tftpSettings"));
        QSignalSpy changed(&model, &ServersModel::tftpChanged);
        model.setTftp(loopbackTFTP());
        EXPECT_EQ(changed.count(), 1);
        FTPSettings ftp;
        ftp.users = {user("dev", true, false, dir.path())};
        model.setFtp(ftp);
    }
    // A second Defaults object reads the file itself, so a match shows that the settings reached
    // the disk and weren't just remembered by the first object.
    Defaults reread(dir.filePath("settings.json"));
    ServersModel again(reread);
    EXPECT_EQ(again.tftp(), loopbackTFTP());
    ASSERT_EQ(again.ftp().users.size(), 1);
    EXPECT_EQ(again.ftp().users[0].name, "dev");

    // A record without one key is replaced by the default and left as it is until the next change.
    QJsonObject partial = loopbackTFTP().toJson();
    partial.remove("allowOverwrite");
    const QByteArray data = QJsonDocument(partial).toJson();
    reread.set("tftpSettings", data);
    ServersModel fallback(reread);
    EXPECT_EQ(fallback.tftp(), TFTPSettings {});
    EXPECT_EQ(reread.data("tftpSettings"), data);
}

TEST_F(ServersModelTest, TFTPStartStopAndRestart)
{
    ServersModel model(defaults);
    TFTPSettings settings = loopbackTFTP();
    // Makes the log line below end in "(downloads only)".
    settings.allowUpload = false;
    model.setTftp(settings);
    // Repeated to show that a stop releases what the next start needs.
    for (int cycle = 0; cycle < 3; ++cycle) {
        ASSERT_TRUE(model.startTFTP());
        EXPECT_TRUE(model.tftpRunning());
        EXPECT_TRUE(QFileInfo(settings.folder).isDir());
        EXPECT_TRUE(model.startTFTP()); // running: nothing happens
        writeFile(settings.folder + "/f.txt", "tftp");
        QProcess client;
        client.start("curl",
                     {"-s", "-o", dir.filePath("got.txt"),
                      QStringLiteral("tftp://127.0.0.1:%1/f.txt").arg(model.tftpBoundPort())});
        ASSERT_TRUE(client.waitForFinished(30000));
        EXPECT_EQ(readFile(dir.filePath("got.txt")), "tftp");
        EXPECT_TRUE(waitForLine(model, "TFTP 127.0.0.1: sent f.txt"));
        model.stopTFTP();
        model.stopTFTP();
        EXPECT_FALSE(model.tftpRunning());
    }
    const QString started
        = "TFTP server listening on 127.0.0.1:0, folder " + settings.folder + " (downloads only)";
    // Exactly three of each: the second start and the second stop in every cycle must add no line.
    // The port is logged as it was set, 0, and not as it was bound, so the text is the same in all
    // cycles.
    EXPECT_EQ(lines(model).count(started), 3);
    EXPECT_EQ(lines(model).count("TFTP server stopped"), 3);
    EXPECT_EQ(model.runningSummary(), std::nullopt);
}

TEST_F(ServersModelTest, FTPStartRefusalsComeBeforeAnythingStarts)
{
    // Counts how often the model asks for its TLS identity. The function given to the model always
    // fails, so its message can appear only once all the earlier checks have passed.
    int identityLoads = 0;
    ServersModel model(defaults,
                       [&]() -> std::expected<std::shared_ptr<TLSIdentity>, FTPCertificate::Failure> {
                           ++identityLoads;
                           return std::unexpected(FTPCertificate::Failure {"no identity here"});
                       });
    // Applies the settings, tries to start and returns the error text. A start that succeeds gives
    // an empty string, which matches none of the expected messages.
    auto refusal = [&](const FTPSettings& settings) {
        model.setFtp(settings);
        const auto result = model.startFTP();
        EXPECT_FALSE(model.ftpRunning());
        return result ? QString() : result.error().message;
    };
    FTPSettings settings;
    settings.listeners[0].address = "127.0.0.1";
    settings.listeners[0].port = 0;
    EXPECT_EQ(refusal(settings), "Add at least one user (FTP Users tab) before starting the FTP server.");
    // A user who is switched off counts as no user at all.
    settings.users = {user("off", false, false, dir.path())};
    EXPECT_EQ(refusal(settings), "Add at least one user (FTP Users tab) before starting the FTP server.");
    // Both users lack a password, but the one who is switched off is passed over, so the message
    // names the second.
    settings.users = {user("first", false, true, dir.path()), user("second", true, true, dir.path())};
    EXPECT_EQ(refusal(settings), "Set a password for “second” (FTP Users tab), or choose No password.");
    settings.users = {user("open", true, false, dir.path())};
    // One more than 16 bits can hold: cut to a quint16 it would become 0, which is a valid port.
    // The setting must therefore keep the full number up to this check.
    settings.listeners[0].port = 65536;
    EXPECT_EQ(refusal(settings),
              "Couldn’t listen on 127.0.0.1 port 65536: the port must be between 0 and 65535.");
    settings.listeners.clear();
    EXPECT_EQ(refusal(settings),
              "Add at least one listener (FTP Server tab) before starting the FTP server.");
    // None of the refusals so far went as far as loading the identity.
    EXPECT_EQ(identityLoads, 0);
    // A new listener keeps its default security, which needs the identity, so with everything else
    // in order the load is tried and its failure is returned.
    settings.listeners = {FTPSettings::Listener {}};
    settings.listeners[0].address = "127.0.0.1";
    settings.listeners[0].port = 0;
    EXPECT_EQ(refusal(settings), "no identity here");
    EXPECT_EQ(identityLoads, 1);
    EXPECT_TRUE(model.log().isEmpty());
}

TEST_F(ServersModelTest, FTPListenersStartTogetherOrNotAtAll)
{
    // The identity can't be loaded here, so the start below succeeds only if plain listeners don't
    // ask for it.
    ServersModel model(
        defaults, []() -> std::expected<std::shared_ptr<TLSIdentity>, FTPCertificate::Failure> {
            return std::unexpected(FTPCertificate::Failure {"plain listeners need no identity"});
        });
    FTPSettings settings;
    settings.users = {user("guest", true, false, dir.path())};
    settings.listeners[0].address = "127.0.0.1";
    settings.listeners[0].port = 0;
    settings.listeners[0].proto = FTPSettings::Security::plain;
    model.setFtp(settings);
    ASSERT_TRUE(model.startFTP());
    EXPECT_TRUE(model.ftpRunning());
    const quint16 taken = model.ftpBoundPorts().value(0);
    Control control(taken);
    EXPECT_EQ(control.reply(), "220 Vornhelm FTP server ready");
    EXPECT_EQ(control.command("USER guest"), "331 Password required for guest");
    // USER gets a 331 even for a user without a password, and an empty PASS then completes the
    // login.
    EXPECT_EQ(control.command("PASS"), "230 Logged in");
    EXPECT_TRUE(waitForLine(model, "FTP 127.0.0.1: “guest” logged in"));

    // A second model whose second listener finds its port taken: the first is stopped again.
    QTemporaryDir otherDir;
    Defaults otherDefaults(otherDir.filePath("settings.json"));
    ServersModel other(otherDefaults);
    FTPSettings two = settings;
    FTPSettings::Listener second = settings.listeners[0];
    // The copy has the first listener's id, so it gets one of its own.
    second.id = QUuid::createUuid();
    // The first model still listens on this port, so binding it must fail, while the first
    // listener with port 0 gets a free one.
    second.port = taken;
    two.listeners << second;
    other.setFtp(two);
    const auto failed = other.startFTP();
    ASSERT_FALSE(failed);
    EXPECT_EQ(
        failed.error().message,
        QStringLiteral("Couldn’t listen on 127.0.0.1 port %1: another program is already using that port.")
            .arg(taken));
    EXPECT_FALSE(other.ftpRunning());
    // These two lines show that the first listener really was open before it was taken down. The
    // failure goes to the caller and isn't logged.
    EXPECT_EQ(lines(other),
              QStringList({"FTP server listening on 127.0.0.1:0 (plain FTP only)", "FTP server stopped"}));

    model.setTftp(loopbackTFTP());
    ASSERT_TRUE(model.startTFTP());
    EXPECT_EQ(model.runningSummary(), "FTP + TFTP server running");
    model.stopFTP();
    // Stopping also ends the session that is still logged in, not just the listening socket.
    EXPECT_TRUE(control.closedByServer());
    EXPECT_EQ(model.runningSummary(), "TFTP server running");
    model.stopTFTP();
}

TEST_F(ServersModelTest, FTPTransfersShowTheirProgressUntilTheyEnd)
{
    ServersModel model(defaults);
    FTPSettings settings;
    // Resolves symbolic links in the temporary path, so the mount is given as a real path.
    const QString shared = QFileInfo(dir.path()).canonicalFilePath() + "/shared";
    QDir().mkpath(shared);
    settings.users = {user("guest", true, false, shared)};
    // The upload case below needs this.
    settings.users[0].mounts[0].writable = true;
    settings.listeners[0].address = "127.0.0.1";
    settings.listeners[0].port = 0;
    settings.listeners[0].proto = FTPSettings::Security::plain;
    settings.passiveMin = 1024;
    settings.passiveMax = 65535;
    model.setFtp(settings);
    ASSERT_TRUE(model.startFTP());
    const QString url = QStringLiteral("ftp://127.0.0.1:%1/").arg(model.ftpBoundPorts().value(0));
    // A download counts as done on our side once its last byte is in the socket buffers, which take
    // several megabytes on loopback, so it needs more bytes than an upload to stay under way.
    constexpr qint64 downloadSize = 48 * 1024 * 1024;
    constexpr qint64 uploadSize = 16 * 1024 * 1024;
    writeRandomFile(shared + "/big.bin", downloadSize);
    writeRandomFile(dir.filePath("up.bin"), uploadSize);

    struct Case
    {
        ServerTransfer::Direction direction;
        QStringList arguments;
        // Known in advance for a download. An FTP upload doesn't announce its length, so there the
        // model has no size to show; bytes holds the real total for both.
        std::optional<quint64> size;
        qint64 bytes;
    };
    // Slowed to a few seconds, so that updates come while the bytes move.
    const QStringList common = {"-s", "-S", "-u", "guest:"};
    // At these rates 48 MiB takes about 4 s to download and 16 MiB about 2 s to upload.
    const Case cases[] = {
        {ServerTransfer::Direction::download,
         common + QStringList {"--limit-rate", "12M", "-o", dir.filePath("down.bin"), url + "big.bin"},
         quint64(downloadSize), downloadSize},
        {ServerTransfer::Direction::upload,
         common + QStringList {"--limit-rate", "8M", "-T", dir.filePath("up.bin"), url + "up.bin"},
         std::nullopt, uploadSize},
    };
    for (const Case& c : cases) {
        QList<ServerTransfer> seen;
        // Every signal adds the model's current list to seen. Only one curl runs at a time, so the
        // entries form the timeline of a single transfer, and the empty list at its end adds
        // nothing.
        const QMetaObject::Connection watch = QObject::connect(&model, &ServersModel::transfersChanged,
                                                               &model, [&] { seen += model.transfers(); });
        QProcess curl;
        curl.start("curl", c.arguments);
        ASSERT_TRUE(curl.waitForStarted());
        // processEvents delivers the model's updates; waitForFinished then pauses for at most 20
        // ms. A single long wait would block this thread's event loop, and no progress would be
        // seen until curl had exited.
        while (curl.state() != QProcess::NotRunning) {
            QCoreApplication::processEvents();
            curl.waitForFinished(20);
        }
        ASSERT_EQ(curl.exitCode(), 0) << curl.readAllStandardError().toStdString();
        // curl can exit before the server has closed the transfer on its side.
        EXPECT_TRUE(QTest::qWaitFor([&] { return model.transfers().isEmpty(); }));
        // The lambda refers to seen, which ends with this round of the loop, so it must not be
        // called in the next.
        QObject::disconnect(watch);
        EXPECT_TRUE(model.transfers().isEmpty());
        ASSERT_FALSE(seen.isEmpty()) << lines(model).join("\n").toStdString();
        const ServerTransfer& first = seen.first();
        EXPECT_EQ(first.direction, c.direction);
        EXPECT_EQ(first.client, "127.0.0.1");
        EXPECT_EQ(first.path, c.direction == ServerTransfer::Direction::download ? "/big.bin" : "/up.bin");
        EXPECT_EQ(first.size, c.size);
        EXPECT_FALSE(first.finished);
        // Some update came while the transfer was under way, and the counts only grow.
        EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&c](const ServerTransfer& t) {
            return t.bytes > 0 && t.bytes < quint64(c.bytes);
        }));
        // Equal neighbours pass, since two updates may carry the same count; a count lower than
        // the one before it fails.
        EXPECT_TRUE(
            std::is_sorted(seen.begin(), seen.end(), [](const ServerTransfer& a, const ServerTransfer& b) {
                return a.bytes < b.bytes;
            }));
    }
    model.stopFTP();
}

TEST_F(ServersModelTest, LogKeepsTheNewest500LinesWithTheirTime)
{
    ServersModel model(defaults);
    QSignalSpy spy(&model, &ServersModel::logChanged);
    for (int i = 1; i <= 501; ++i)
        model.appendLog(QStringLiteral("line %1").arg(i));
    EXPECT_EQ(model.log().size(), 500);
    EXPECT_EQ(lines(model).first(), "line 2");
    EXPECT_EQ(lines(model).last(), "line 501");
    // The dots match any separator between hours, minutes and seconds, so the check isn't tied to
    // one way of writing the time. The two spaces before the text are what lines() splits on.
    EXPECT_TRUE(
        QRegularExpression("^\\S.*\\d{1,2}.\\d{2}.\\d{2}.*  line 501$").match(model.log().last()).hasMatch())
        << model.log().last().toStdString();
    // One signal for each line, including the last, which pushes out the oldest.
    EXPECT_EQ(spy.count(), 501);
    // Lines from other threads arrive through the log function.
    ServerLog log = model.logFunction();
    // The thread has already ended when the wait begins, so the line must arrive without it.
    std::thread([log] { log("from a thread"); }).join();
    EXPECT_TRUE(waitForLine(model, "from a thread"));
}

} // namespace
