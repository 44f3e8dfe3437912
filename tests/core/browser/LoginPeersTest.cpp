// Logging in through real peers: ssh with the askpass helper against our own sshd, and the FTP
// client against the built-in FTPS server.
#include "../servers/FTPTestSupport.h"
#include "BrowserTestSupport.h"
#include "ProcessServices.h"
#include "SshServer.h"

#include "core/files/clients/SFTPClient.h"
#include "core/platform/Defaults.h"

#include <QFile>

using Status = FileBrowserModel::Status;
using Kind = FileBrowserModel::AuthPrompt::Kind;

namespace {

// The model's own client, with the helper being the application's executable.
FileBrowserServices sftpServices()
{
    FileBrowserServices services;
    // The environment for ssh below is made by this same object, so the token in the hooks is used
    // with the helper that the model was given.
    services.askPass = &testAskPass();
    services.makeClient = [](const Session& session, const FileBrowserServices::ClientHooks& hooks) {
        SFTPConnection::Launch launch
            = SFTPConnection::sessionLaunch(session, hooks.askPassEnvironment, hooks.algorithms);
        // The launch comes from the session as usual and only its environment is replaced. The
        // running program is the test, so the helper's path has to be named; VORNHELM_EXECUTABLE
        // must be a string literal for QStringLiteral to accept it.
        launch.environment
            = testAskPass().clientEnvironment(hooks.askPassToken, QStringLiteral(VORNHELM_EXECUTABLE));
        return std::shared_ptr<RemoteFileClient>(std::make_shared<SFTPClient>(std::move(launch)));
    };
    return services;
}

// Waits up to a minute for a prompt or for the status to leave "connecting", so a login that fails
// ends the wait early. It returns true in both cases: callers must check prompt() before they read
// it.
bool waitForPrompt(FileBrowserModel& model)
{
    return QTest::qWaitFor(
        [&] { return model.prompt().has_value() || model.status() != Status::connecting(); }, 60000);
}

} // namespace

TEST(FileBrowserLogin, SshAsksForTheHostKeyAndThePassphrase)
{
    SshServer sshd;
    QString error;
    ASSERT_TRUE(sshd.start(&error)) << error.toStdString();
    const QString key = sshd.folder() + QStringLiteral("/locked_ed25519");
    // The server needs only the public half. The passphrase unlocks the private key on the
    // client's side, which is why ssh has to ask for it.
    ASSERT_TRUE(SshServer::generateKey(key, QStringLiteral("correct horse")));
    ASSERT_TRUE(sshd.authorizeKey(key + QStringLiteral(".pub")));
    // The host must be unknown to ssh, or the question about its key would not come.
    QFile::remove(sshd.knownHostsFile());
    QFile::remove(sshd.folder() + QStringLiteral("/home.txt"));

    Session session;
    session.name = QStringLiteral("sshd");
    session.proto = ConnProtocol::sftp;
    session.host = sshd.host();
    session.port = sshd.port();
    session.username = sshd.userName();
    session.identityFile = key;
    session.auth = SSHAuthMethod::publicKey;
    session.hostKeyPolicy = HostKeyPolicy::ask;
    // These options cut the test off from the user's own ssh setup: a separate known hosts file,
    // no agent that could offer an unlocked key, and no identities besides the one named.
    session.extraOptions = QStringLiteral("UserKnownHostsFile %1\nIdentityAgent none\nIdentitiesOnly yes")
                               .arg(sshd.knownHostsFile());

    TabServices tabServices;
    tabServices.defaults = &Defaults::shared();
    tabServices.makeFileBrowser = FileBrowserModel::maker(sftpServices());
    std::shared_ptr<TerminalSession> tab = TerminalSession::create(session, tabServices);
    // The cast holds because makeFileBrowser was set from FileBrowserModel::maker above.
    auto& model = *static_cast<FileBrowserModel*>(tab->fileBrowser());
    tab->connect();

    // The unknown host key first.
    ASSERT_TRUE(waitForPrompt(model));
    ASSERT_TRUE(model.prompt()) << model.status().message.toStdString();
    EXPECT_EQ(model.prompt()->kind, Kind::yesNo) << model.prompt()->text.toStdString();
    // The answered prompt must be gone when this returns. Otherwise the next wait would end at
    // once on the old question and find the wrong kind.
    model.resolvePrompt(QStringLiteral("yes"));

    // Then the key's passphrase, in a hidden field.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return model.prompt() || model.status() != Status::connecting(); }, 60000));
    ASSERT_TRUE(model.prompt()) << model.status().message.toStdString();
    EXPECT_EQ(model.prompt()->kind, Kind::secret);
    EXPECT_TRUE(model.prompt()->text.contains(QStringLiteral("passphrase")))
        << model.prompt()->text.toStdString();
    model.resolvePrompt(QStringLiteral("correct horse"));

    // Waits for the first listing and not just for the status, since the paths compared below are
    // set by it.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !model.remotePath().isEmpty() && !model.remoteLoading(); }, 60000))
        << model.status().message.toStdString();
    EXPECT_EQ(tab->status(), TerminalSession::Status::connected());
    EXPECT_EQ(model.remotePath(), model.remoteHome());
    EXPECT_FALSE(model.remoteHome().isEmpty());
    EXPECT_FALSE(model.errorMessage());
    tab->disconnect();
    EXPECT_EQ(model.status(), Status::disconnected(QStringLiteral("Disconnected")));
}

// Gives these tests a group name of their own; the server and its helpers, such as start and port,
// come from the base fixture.
class FileBrowserFTPLogin : public ftptest::FTPFixture
{ };

TEST_F(FileBrowserFTPLogin, CertificateQuestionThenPassword)
{
    start(FTPSettings::Security::explicitRequired);
    ftptest::writeFile(shared + QStringLiteral("/readme.txt"), "hello");

    QTemporaryDir settingsFolder;
    // Fresh settings, so that no answer kept by an earlier run can suppress a question. The
    // services hold a pointer to this object, and it is declared before the tab so that it is
    // destroyed after it.
    Defaults defaults(settingsFolder.filePath(QStringLiteral("settings.json")));
    Session session;
    session.name = QStringLiteral("ftps");
    session.proto = ConnProtocol::ftp;
    session.host = QStringLiteral("127.0.0.1");
    session.port = port();
    session.username = QStringLiteral("dev");
    // Must match the mode the server was started in: the connection opens in plain text and is
    // then upgraded to TLS.
    session.ftp.encryption = FTPClientSettings::Encryption::explicit_;

    FileBrowserServices services;
    services.defaults = &defaults;
    TabServices tabServices;
    tabServices.defaults = &Defaults::shared();
    tabServices.makeFileBrowser = FileBrowserModel::maker(services);
    std::shared_ptr<TerminalSession> tab = TerminalSession::create(session, tabServices);
    auto& model = *static_cast<FileBrowserModel*>(tab->fileBrowser());
    tab->connect();

    // The password (none is saved), then the server's certificate.
    QMap<Kind, QString> asked;
    // The questions may come in either order, as each is answered by its kind and its text is
    // filed under it. If one kind came twice, the other would be missing from the map and its
    // check below would fail on an empty text.
    for (int question = 0; question < 2; ++question) {
        ASSERT_TRUE(waitForPrompt(model));
        ASSERT_TRUE(model.prompt()) << model.status().message.toStdString();
        asked.insert(model.prompt()->kind, model.prompt()->text);
        model.resolvePrompt(model.prompt()->kind == Kind::yesNo ? QStringLiteral("yes")
                                                                : QString::fromLatin1(password));
    }
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !model.remotePath().isEmpty() && !model.remoteLoading(); }, 30000))
        << model.status().message.toStdString();
    EXPECT_EQ(model.status(), Status::connected());
    EXPECT_TRUE(asked.value(Kind::secret).startsWith(QStringLiteral("Password for dev@127.0.0.1")));
    EXPECT_TRUE(asked.value(Kind::yesNo).contains(QStringLiteral("Trust this certificate")));
    // Finding the file written above shows that the listing came from the server's shared folder,
    // which takes a working data connection besides the login.
    QStringList names;
    for (const RemoteEntry& entry : model.remoteEntries())
        names << entry.name;
    EXPECT_TRUE(names.contains(QStringLiteral("readme.txt"))) << names.join(u',').toStdString();
    tab->disconnect();
}
