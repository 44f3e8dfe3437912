#include "BrowserTestSupport.h"

#include <QSignalSpy>

#include <atomic>
#include <thread>

#include <pwd.h>
#include <unistd.h>

using Status = FileBrowserModel::Status;
using Kind = FileBrowserModel::AuthPrompt::Kind;

TEST(FileBrowserConnection, ConnectsAndListsTheStartFolder)
{
    struct Case
    {
        QString remotePath;
        QString home;
        QString listed;
        QString remoteHome;
    };
    const Case cases[] = {
        {QString(), QStringLiteral("/home/me"), QStringLiteral("/home/me"), QStringLiteral("/home/me")},
        {QStringLiteral("/srv/tftp"), QStringLiteral("/home/me"), QStringLiteral("/srv/tftp"),
         QStringLiteral("/home/me")},
        // The home folder cannot be found out: the root instead, silently.
        {QString(), QString(), QStringLiteral("/"), QStringLiteral("/")},
    };
    for (const Case& c : cases) {
        FakeBrowser browser;
        browser.prepare = [&](FakeRemoteClient& client) { client.home = c.home; };
        Session session = FakeBrowser::sftpSession();
        session.sftpRemotePath = c.remotePath;
        FileBrowserModel& model = browser.open(session);
        ASSERT_EQ(model.tab(), browser.tab.get());
        EXPECT_EQ(model.status(), Status::connecting());
        browser.connect();
        EXPECT_EQ(model.status(), Status::connected());
        EXPECT_EQ(browser.tab->status(), TerminalSession::Status::connected());
        EXPECT_EQ(model.remotePath(), c.listed);
        EXPECT_EQ(model.remoteHome(), c.remoteHome);
        EXPECT_TRUE(model.remoteBack().isEmpty());
        EXPECT_FALSE(model.errorMessage());
    }
}

TEST(FileBrowserConnection, FailuresAndLosses)
{
    FakeBrowser browser;
    browser.prepare = [](FakeRemoteClient& client) {
        client.connectError = SFTPError::disconnected(QStringLiteral("Connection refused"));
    };
    FileBrowserModel& model = browser.open();
    browser.tab->connect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.status() != Status::connecting(); }));
    EXPECT_EQ(model.status(), Status::disconnected(QStringLiteral("Connection refused")));
    EXPECT_EQ(browser.tab->status(),
              TerminalSession::Status::disconnected(QStringLiteral("Connection refused")));

    // Connected, then the same end reported twice: published once.
    browser.prepare = {};
    browser.connect();
    ASSERT_EQ(model.status(), Status::connected());
    QSignalSpy changes(&model, &FileBrowserModel::statusChanged);
    std::optional<QString> asked = QStringLiteral("unanswered");
    model.ask(QStringLiteral("Password:"), Kind::secret, [&](std::optional<QString> a) { asked = a; });
    browser.client().reportEnd(QStringLiteral("Connection closed"));
    browser.client().reportEnd(QStringLiteral("Connection closed"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes.size() >= 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(changes.size(), 1);
    EXPECT_EQ(model.status(), Status::disconnected(QStringLiteral("Connection closed")));
    // The question on screen went with the connection.
    EXPECT_FALSE(asked);
    EXPECT_FALSE(model.prompt());
    // The listing stays on show.
    EXPECT_EQ(model.remotePath(), QStringLiteral("/home/me"));
}

TEST(FileBrowserConnection, OnlyTheCurrentAttemptCounts)
{
    FakeBrowser browser;
    browser.prepare = [](FakeRemoteClient& client) { client.holdConnect = true; };
    FileBrowserModel& model = browser.open();
    browser.tab->connect();
    std::shared_ptr<FakeRemoteClient> first = browser.clients.back();

    // A reconnect while the first attempt still waits: the old client is ended and never heard of.
    browser.prepare = {};
    browser.connect();
    EXPECT_TRUE(first->disconnected);
    EXPECT_FALSE(first->onDisconnect);
    ASSERT_EQ(model.status(), Status::connected());
    first->finishConnect(std::unexpected(SFTPError::disconnected(QStringLiteral("Disconnected"))));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(model.status(), Status::connected());

    // An end that the old client reports late (its handler was kept elsewhere) changes nothing.
    std::shared_ptr<FakeRemoteClient> second = browser.clients.back();
    RemoteFileClient::DisconnectHandler secondEnd = second->onDisconnect;
    browser.connect();
    secondEnd(QStringLiteral("Broken pipe"));
    QCoreApplication::processEvents();
    EXPECT_EQ(model.status(), Status::connected());

    // Disconnect turns the tab disconnected at once; the client is not waited for.
    browser.tab->disconnect();
    EXPECT_EQ(model.status(), Status::disconnected(QStringLiteral("Disconnected")));
    EXPECT_EQ(browser.tab->status(), TerminalSession::Status::disconnected(QStringLiteral("Disconnected")));
    EXPECT_TRUE(browser.client().disconnected);
}

TEST(FileBrowserConnection, DisconnectDuringAnAttemptDropsItsResult)
{
    FakeBrowser browser;
    browser.prepare = [](FakeRemoteClient& client) { client.holdConnect = true; };
    FileBrowserModel& model = browser.open();
    browser.tab->connect();
    browser.tab->disconnect();
    browser.client().finishConnect({});
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(model.status(), Status::disconnected(QStringLiteral("Disconnected")));
    EXPECT_TRUE(model.remotePath().isEmpty());
}

TEST(FileBrowserConnection, AfterTheTabClosesLateReportsDoNothing)
{
    FakeBrowser browser;
    browser.open();
    browser.connect();
    std::shared_ptr<FakeRemoteClient> client = browser.clients.back();
    const FTPPrompt ask = browser.hooks.ask;
    // A listing still on its way when the tab closes: its answer, on the client's thread, finds
    // no model and is dropped.
    client->heldLists << QStringLiteral("/srv");
    browser.model().openRemote(QStringLiteral("/srv"), true);
    browser.tab.reset();
    std::thread([&] { client->finishListing(QStringLiteral("/srv")); }).join();
    client->reportEnd(QStringLiteral("Connection closed"));
    QCoreApplication::processEvents();
    std::optional<QString> answer = QStringLiteral("unanswered");
    std::atomic<bool> answered = false;
    std::thread worker([&] {
        answer = ask(QStringLiteral("Password for me@files:"), true);
        answered = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answered.load(); }));
    worker.join();
    EXPECT_FALSE(answer);
}

TEST(FileBrowserPrompts, QuestionsAreClassified)
{
    struct Case
    {
        const char* text;
        Kind kind;
    };
    const Case cases[] = {
        {"Enter PIN for 'YubiKey':", Kind::secret},
        {"ENTER PIN:", Kind::secret},
        {"Don't ping host", Kind::secret},
        {"Enter passphrase for key '/home/me/.ssh/id_ed25519':", Kind::secret},
        {"Password:", Kind::secret},
        {"One-time passcode:", Kind::secret},
        {"Are you sure you want to continue connecting (yes/no/[fingerprint])?", Kind::yesNo},
        {"Verification code:", Kind::text},
    };
    FakeBrowser browser;
    FileBrowserModel& model = browser.open();
    for (const Case& c : cases) {
        model.answer({QString::fromUtf8(c.text) + QStringLiteral("\n"), false},
                     [](std::optional<QString>) {});
        ASSERT_TRUE(model.prompt()) << c.text;
        EXPECT_EQ(model.prompt()->kind, c.kind) << c.text;
        // Shown without the trailing line break.
        EXPECT_EQ(model.prompt()->text, QString::fromUtf8(c.text));
    }
}

TEST(FileBrowserPrompts, ConfirmationsGiveOnlyYes)
{
    FakeBrowser browser;
    FileBrowserModel& model = browser.open();
    struct Case
    {
        std::optional<QString> answer;
        std::optional<QString> given;
    };
    const Case cases[] = {
        {QStringLiteral("yes"), QStringLiteral("yes")},
        {QStringLiteral("no"), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        std::optional<QString> given = QStringLiteral("unanswered");
        model.answer({QStringLiteral("Allow use of key id_ed25519?"), true},
                     [&](std::optional<QString> a) { given = a; });
        ASSERT_EQ(model.prompt()->kind, Kind::yesNo);
        model.resolvePrompt(c.answer);
        EXPECT_EQ(given, c.given);
        EXPECT_FALSE(model.prompt());
    }

    // A newer question ends the older one without an answer.
    std::optional<QString> older = QStringLiteral("unanswered");
    model.answer({QStringLiteral("Allow?"), true}, [&](std::optional<QString> a) { older = a; });
    const QUuid olderID = model.prompt()->id;
    model.ask(QStringLiteral("Password:"), Kind::secret, [](std::optional<QString>) {});
    EXPECT_FALSE(older);
    EXPECT_NE(model.prompt()->id, olderID);
    EXPECT_EQ(model.prompt()->text, QStringLiteral("Password:"));
}

TEST(FileBrowserPrompts, TheSavedPasswordAnswersItsOwnLoginOncePerAttempt)
{
    FakeBrowser browser;
    browser.savedPassword = QStringLiteral("hunter2");
    Session session = FakeBrowser::sftpSession();
    session.savePassword = true;
    FileBrowserModel& model = browser.open(session);
    browser.connect();

    auto answerOf = [&](const QString& text) {
        std::optional<QString> given = QStringLiteral("unanswered");
        model.answer({text, false}, [&](std::optional<QString> a) { given = a; });
        if (model.prompt())
            model.resolvePrompt(QStringLiteral("typed"));
        return given;
    };
    // Jump hosts and key passphrases are never given the session's password.
    EXPECT_EQ(answerOf(QStringLiteral("admin@jump.example.net's password: ")), QStringLiteral("typed"));
    EXPECT_EQ(answerOf(QStringLiteral("Enter passphrase for key '/k':")), QStringLiteral("typed"));
    EXPECT_EQ(browser.lookups, 0);
    EXPECT_EQ(answerOf(QStringLiteral("me@files.example.net's password: ")), QStringLiteral("hunter2"));
    EXPECT_TRUE(model.usedSavedPassword());
    // The second question of the attempt (the password was wrong) goes to the user.
    EXPECT_EQ(answerOf(QStringLiteral("me@files.example.net's password: ")), QStringLiteral("typed"));

    // A new attempt may use it once more, also in the keyboard-interactive form.
    browser.connect();
    EXPECT_FALSE(model.usedSavedPassword());
    EXPECT_EQ(answerOf(QStringLiteral("(me@files.example.net) Password: ")), QStringLiteral("hunter2"));
    EXPECT_EQ(browser.lookups, 2);

    // Without a user name the question names the local account.
    FakeBrowser local;
    local.savedPassword = QStringLiteral("pw");
    session.username.clear();
    FileBrowserModel& localModel = local.open(session);
    const QString account = QString::fromLocal8Bit(getpwuid(getuid())->pw_name);
    EXPECT_TRUE(
        localModel.isOwnPasswordQuestion(account + QStringLiteral("@files.example.net's password: ")));
    EXPECT_FALSE(localModel.isOwnPasswordQuestion(QStringLiteral("@files.example.net's password: ")));
}

TEST(FileBrowserPrompts, BackgroundQuestionsWaitForTheUser)
{
    FakeBrowser browser;
    FileBrowserModel& model = browser.open();
    // On the main thread it would wait for ever: it answers none at once.
    EXPECT_FALSE(model.askFromBackground(QStringLiteral("Password:"), true));

    struct Case
    {
        bool secret;
        Kind kind;
        std::optional<QString> answer;
    };
    const Case cases[] = {
        {true, Kind::secret, QStringLiteral("s3cret")},
        {false, Kind::yesNo, QStringLiteral("no")},
        {false, Kind::yesNo, std::nullopt},
    };
    for (const Case& c : cases) {
        std::optional<QString> answer = QStringLiteral("unanswered");
        std::thread worker(
            [&] { answer = model.askFromBackground(QStringLiteral("Trust this certificate?\n"), c.secret); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return model.prompt().has_value(); }));
        EXPECT_EQ(model.prompt()->kind, c.kind);
        // FTP questions are shown unchanged.
        EXPECT_EQ(model.prompt()->text, QStringLiteral("Trust this certificate?\n"));
        model.resolvePrompt(c.answer);
        worker.join();
        EXPECT_EQ(answer, c.answer);
    }

    // A question whose tab closes while it waits gets no answer.
    std::optional<QString> answer = QStringLiteral("unanswered");
    browser.connect();
    const FTPPrompt ask = browser.hooks.ask;
    std::thread worker([&] { answer = ask(QStringLiteral("Password:"), true); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.prompt().has_value(); }));
    browser.tab.reset();
    worker.join();
    EXPECT_FALSE(answer);
}
