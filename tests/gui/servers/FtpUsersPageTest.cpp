#include "ServersTestFixture.h"

#include "core/servers/FTPUsersEditor.h"
#include "gui/servers/FtpUsersPage.h"
#include "gui/servers/MiddleElidedLabel.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

namespace {

using editortest::child;
using editortest::replaceText;
using editortest::type;
using namespace serverstest;

class FtpUsersPageTest : public ServersFixture
{
protected:
    static FTPSettings::User account(const QString& name, bool enabled = true)
    {
        FTPSettings::User user;
        user.name = name;
        user.enabled = enabled;
        return user;
    }

    void setUsers(const QList<FTPSettings::User>& users)
    {
        FTPSettings ftp = model.ftp();
        ftp.users = users;
        model.setFtp(ftp);
    }

    static QList<QWidget*> mountRows(ServersView& view)
    {
        QList<QWidget*> rows;
        for (auto* row : view.findChildren<QWidget*>("sharedFolderRow"))
            if (!row->isHidden())
                rows << row;
        return rows;
    }

    static bool shown(ServersView& view, const char* name)
    {
        return child<QWidget>(view, name)->isVisibleTo(&view);
    }

    static QString placeholder(ServersView& view)
    {
        auto* label = child<QLabel>(view, "userPlaceholder");
        return label->isVisibleTo(&view) ? label->text() : QString();
    }

    static int run(const QString& program, const QStringList& arguments, QByteArray* out = nullptr)
    {
        QProcess process;
        process.start(program, arguments);
        if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 60000))
            return -1;
        if (out)
            *out = process.readAllStandardOutput();
        return process.exitCode();
    }
};

TEST_F(FtpUsersPageTest, AddUserTakesTheFirstFreeNameAndStartsWithoutPassword)
{
    const struct
    {
        QStringList existing;
        QString expected;
    } cases[] = {
        {{"user", "user3"}, "user2"},
        {{"user", "user2"}, "user3"},
        {{"User"}, "user"},
        {{}, "user"},
    };
    for (const auto& c : cases) {
        QList<FTPSettings::User> users;
        for (const QString& name : c.existing)
            users << account(name);
        setUsers(users);
        auto view = show("users");
        child<QToolButton>(*view, "addUser")->click();
        settle();
        const auto stored = storedFTP().users;
        ASSERT_EQ(stored.size(), c.existing.size() + 1);
        const FTPSettings::User added = stored.last();
        EXPECT_EQ(added.name, c.expected);
        EXPECT_TRUE(added.enabled);
        EXPECT_TRUE(added.needsPassword);
        EXPECT_TRUE(added.passwordHash.isEmpty());
        ASSERT_EQ(added.mounts.size(), 1);
        EXPECT_EQ(added.mounts[0].virtual_, "/");
        EXPECT_TRUE(added.mounts[0].folder.isEmpty());
        EXPECT_FALSE(added.mounts[0].writable);

        // Chosen, last in the list, with the empty-password form.
        EXPECT_EQ(view->users().userID(), added.id);
        EXPECT_EQ(child<QListWidget>(*view, "userList")->currentRow(), stored.size() - 1);
        EXPECT_EQ(child<QLineEdit>(*view, "userNameField")->text(), c.expected);
        auto* password = child<QLineEdit>(*view, "userPasswordField");
        EXPECT_EQ(password->placeholderText(), "Password");
        EXPECT_FALSE(child<QPushButton>(*view, "userSetPassword")->isEnabled());
        EXPECT_TRUE(shown(*view, "userPasswordMissing"));
        EXPECT_FALSE(shown(*view, "userPasswordSet"));
        ASSERT_EQ(mountRows(*view).size(), 1);
        EXPECT_EQ(child<QLineEdit>(*mountRows(*view)[0], "mountPath")->text(), "/");
        EXPECT_EQ(child<MiddleElidedLabel>(*mountRows(*view)[0], "mountFolder")->fullText(),
                  "No folder chosen");
    }
}

TEST_F(FtpUsersPageTest, SetStoresOnlyTheHashAndEmptiesTheField)
{
    auto view = show("users");
    child<QToolButton>(*view, "addUser")->click();
    auto* password = child<QLineEdit>(*view, "userPasswordField");
    auto* set = child<QPushButton>(*view, "userSetPassword");
    type(password, " s3cret pw");
    EXPECT_TRUE(set->isEnabled());
    set->click();
    settle();
    const FTPSettings::User user = storedFTP().users.last();
    EXPECT_TRUE(FTPSettings::verifyPassword(" s3cret pw", user.passwordHash)) << "spaces count";
    EXPECT_FALSE(FTPSettings::verifyPassword("s3cret pw", user.passwordHash));
    EXPECT_TRUE(password->text().isEmpty());
    EXPECT_FALSE(set->isEnabled());
    EXPECT_EQ(password->placeholderText(), "Leave empty to keep the current one");
    EXPECT_TRUE(shown(*view, "userPasswordSet"));
    EXPECT_FALSE(shown(*view, "userPasswordMissing"));
    QFile settings(dir.filePath("settings.json"));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_FALSE(settings.readAll().contains("s3cret"));
}

TEST_F(FtpUsersPageTest, TypedPasswordGoesWithTheChoiceAndTheHashStays)
{
    setUsers({account("ann"), account("bob")});
    auto view = show("users");
    EXPECT_EQ(view->users().userID(), storedFTP().users[0].id) << "the first user is chosen on show";
    auto* password = child<QLineEdit>(*view, "userPasswordField");
    type(password, "first");
    child<QPushButton>(*view, "userSetPassword")->click();
    const QString hash = storedFTP().users[0].passwordHash;
    ASSERT_FALSE(hash.isEmpty());

    // Typed, not set, then another user: the text is gone and nothing is stored.
    type(password, "typed");
    child<QListWidget>(*view, "userList")->setCurrentRow(1);
    EXPECT_EQ(view->users().userID(), storedFTP().users[1].id);
    EXPECT_TRUE(password->text().isEmpty());
    EXPECT_TRUE(view->users().newPassword().isEmpty());
    EXPECT_TRUE(storedFTP().users[1].passwordHash.isEmpty());

    // "No password" keeps the hash; "Require a password" shows it set again.
    child<QListWidget>(*view, "userList")->setCurrentRow(0);
    auto* rule = child<QComboBox>(*view, "userPasswordRule");
    ASSERT_TRUE(editortest::choose(rule, "No password (anyone who knows the username)"));
    EXPECT_FALSE(storedFTP().users[0].needsPassword);
    EXPECT_EQ(storedFTP().users[0].passwordHash, hash);
    EXPECT_TRUE(shown(*view, "userOpenAccount"));
    EXPECT_FALSE(shown(*view, "userPasswordField"));
    ASSERT_TRUE(editortest::choose(rule, "Require a password"));
    EXPECT_TRUE(shown(*view, "userPasswordSet"));
    EXPECT_TRUE(FTPSettings::verifyPassword("first", storedFTP().users[0].passwordHash));

    // No random bytes: the alert says so and the old hash stays.
    view->users().setHasher([](const QString&) {
        return std::unexpected(FTPSettings::HashFailure {"No random bytes for a salt."});
    });
    type(password, "second");
    child<QPushButton>(*view, "userSetPassword")->click();
    ASSERT_NE(view->alert(), nullptr);
    EXPECT_TRUE(view->alert()->isVisible());
    EXPECT_EQ(view->alert()->text(), "No random bytes for a salt.");
    EXPECT_EQ(storedFTP().users[0].passwordHash, hash);
}

TEST_F(FtpUsersPageTest, PlaceholdersAndListRows)
{
    setUsers({account(""), account("off", false)});
    auto view = show("users");
    auto* list = child<QListWidget>(*view, "userList");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(child<QLabel>(*list->itemWidget(list->item(0)), "userName")->text(), "(no name)");
    EXPECT_EQ(list->itemWidget(list->item(0))->findChild<QLabel*>("userOff"), nullptr);
    EXPECT_EQ(child<QLabel>(*list->itemWidget(list->item(1)), "userOff")->text(), "Off");

    // Users but no choice.
    view->users().select(std::nullopt);
    EXPECT_EQ(placeholder(*view), "Choose a user.");
    EXPECT_FALSE(child<QToolButton>(*view, "removeUser")->isEnabled());

    // Removing every user.
    list->setCurrentRow(1);
    auto* remove = child<QToolButton>(*view, "removeUser");
    EXPECT_TRUE(remove->isEnabled());
    remove->click();
    EXPECT_EQ(view->users().userID(), storedFTP().users[0].id) << "the first one left is chosen";
    remove->click();
    settle();
    EXPECT_TRUE(storedFTP().users.isEmpty());
    EXPECT_EQ(placeholder(*view), "Add a user with + to let devices log in.");
    EXPECT_FALSE(remove->isEnabled());
}

TEST_F(FtpUsersPageTest, SharedFoldersChooseAddAndRemoveTheirOwnRow)
{
    auto view = show("users");
    child<QToolButton>(*view, "addUser")->click();
    settle();
    replaceText(child<QLineEdit>(*mountRows(*view)[0], "mountPath"), "/configs");
    chosenFolder = dir.filePath("configs");
    child<QPushButton>(*mountRows(*view)[0], "mountChoose")->click();
    EXPECT_EQ(chooserLabel, "Share");
    FTPSettings::Mount first = storedFTP().users[0].mounts[0];
    EXPECT_EQ(first.folder, chosenFolder);
    EXPECT_EQ(first.virtual_, "/configs") << "the FTP path is not taken from the folder";
    EXPECT_EQ(child<MiddleElidedLabel>(*mountRows(*view)[0], "mountFolder")->fullText(), chosenFolder);
    chosenFolder.clear();
    child<QPushButton>(*mountRows(*view)[0], "mountChoose")->click();
    EXPECT_EQ(storedFTP().users[0].mounts[0].folder, dir.filePath("configs")) << "cancelled";

    child<QPushButton>(*view, "addSharedFolder")->click();
    settle();
    ASSERT_EQ(mountRows(*view).size(), 2);
    const FTPSettings::Mount added = storedFTP().users[0].mounts[1];
    EXPECT_EQ(added.virtual_, "/new");
    EXPECT_FALSE(added.writable);
    EXPECT_EQ(child<QComboBox>(*mountRows(*view)[1], "mountAccess")->currentText(), "Read only");
    ASSERT_TRUE(editortest::choose(child<QComboBox>(*mountRows(*view)[1], "mountAccess"), "Read + Write"));
    EXPECT_TRUE(storedFTP().users[0].mounts[1].writable);

    child<QToolButton>(*mountRows(*view)[0], "mountRemove")->click();
    settle();
    ASSERT_EQ(storedFTP().users[0].mounts.size(), 1);
    EXPECT_EQ(storedFTP().users[0].mounts[0].id, added.id);
    ASSERT_EQ(mountRows(*view).size(), 1);
    EXPECT_EQ(child<QLineEdit>(*mountRows(*view)[0], "mountPath")->text(), "/new");
}

TEST_F(FtpUsersPageTest, UsersMadeInThePageLogInOverFtp)
{
    loopbackListener();
    QDir().mkpath(dir.filePath("share"));
    QFile existing(dir.filePath("share/running-config"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("hostname sw1\n");
    existing.close();

    auto view = show("users");
    child<QToolButton>(*view, "addUser")->click();
    settle();
    type(child<QLineEdit>(*view, "userPasswordField"), "pw");
    child<QPushButton>(*view, "userSetPassword")->click();
    chosenFolder = dir.filePath("share");
    child<QPushButton>(*mountRows(*view)[0], "mountChoose")->click();
    ASSERT_TRUE(editortest::choose(child<QComboBox>(*mountRows(*view)[0], "mountAccess"), "Read + Write"));

    ASSERT_TRUE(model.startFTP());
    auto* page = view->findChild<FtpUsersPage*>();
    EXPECT_FALSE(page->isEnabled());
    const QString base = QStringLiteral("ftp://127.0.0.1:%1/").arg(model.ftpBoundPorts().value(0));
    QByteArray listing;
    EXPECT_EQ(run("curl", {"-s", "-S", "--max-time", "30", "-u", "user:pw", "-l", base}, &listing), 0);
    EXPECT_TRUE(listing.contains("running-config")) << listing.toStdString();
    QFile upload(dir.filePath("up.txt"));
    ASSERT_TRUE(upload.open(QIODevice::WriteOnly));
    upload.write("uploaded\n");
    upload.close();
    EXPECT_EQ(
        run("curl", {"-s", "-S", "--max-time", "30", "-u", "user:pw", "-T", dir.filePath("up.txt"), base}),
        0);
    EXPECT_TRUE(QFile::exists(dir.filePath("share/up.txt")));
    EXPECT_EQ(run("curl", {"-s", "--max-time", "30", "-u", "user:wrong", "-l", base}), 67) << "login denied";
    model.stopFTP();
    EXPECT_TRUE(page->isEnabled());
}

} // namespace
