/*
 * Follows one saved password through the whole application against a real SSH server. The session
 * is typed into the editor and saved, which writes its record to the sessions file and its
 * password to the keyring under the session's id. Opening the sidebar row starts a tab, which
 * looks the password up by that same id and answers the server with it. The order matters: the
 * hooks and the editor's sheet are set up before the window asks for a new session, and the stored
 * data is checked before the login relies on it.
 */
#include "EditorWidgets.h"
#include "ProcessServices.h"
#include "SshServer.h"
#include "TestAppModel.h"

#include "core/model/SessionPasswords.h"
#include "core/sidebar/SessionTreeModel.h"
#include "core/sidebar/SidebarRows.h"
#include "gui/editor/SessionEditor.h"
#include "gui/sidebar/SessionSidebar.h"
#include "gui/window/ContentView.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

using namespace editortest;

// A new user creates an SSH session in the editor, keeps its password in the keyring and opens it
// from the sidebar: the tab answers the server's password question from the keyring and logs in.
TEST(EditorLoginTest, NewSessionWithAKeptPasswordLogsIn)
{
    QString why;
    // Where the machine cannot offer password logins, the test is skipped with the reason and does
    // not fail.
    if (!SshServer::passwordLoginsAvailable(&why))
        GTEST_SKIP() << why.toStdString();
    const QString password = QStringLiteral("Ed1tor pass");
    SshServer server;
    server.allowPasswordLogin(password);
    ASSERT_TRUE(server.start(&why)) << why.toStdString();

    // Declared before the settings and the model, so the directory is removed after both are gone.
    QTemporaryDir dir;
    Defaults defaults(dir.filePath("settings.json"));
    auto model = startQuietAppModel(defaults, dir);
    model->sessionLibrary().setSessions({});
    // Saving and removing go through the library, looking up goes through the tabs. Both sides
    // have to use the same password store, or the login would not find what the editor saved.
    SessionLibrary::PasswordHooks hooks;
    hooks.save = [](const QString& text, const QUuid& id) { testPasswords().saveSessionPassword(text, id); };
    hooks.remove = [](const QUuid& id) { testPasswords().deleteSessionPassword(id); };
    model->sessionLibrary().setPasswordHooks(hooks);
    // The current hooks are copied, one is replaced and the set is put back, so the others keep
    // working.
    TabsAndWindows::OpenHooks open = model->tabsAndWindows().openHooks();
    open.completeTabServices = [](TabServices& services) {
        services.passwordLookup
            = [](const QUuid& id, QObject* context, std::function<void(std::optional<QString>)> done) {
                  testPasswords().sessionPassword(id, context, std::move(done));
              };
    };
    model->tabsAndWindows().setOpenHooks(open);

    SessionEditor::registerSheet(model->sheetRequests(), model->sessionLibrary(), model->tabsAndWindows(),
                                 model->buttonBars());
    ContentView window(mainWindowID, *model);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    child<QAction>(window, "newSessionAction")->trigger();
    SessionEditor* editor = nullptr;
    // The editor may appear after the action returns, so the search is repeated, and it has to be
    // visible before keys and clicks can reach it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (editor = window.findChild<SessionEditor*>()) && editor->isVisible(); }, 5000));

    type(child<QLineEdit>(*editor, "hostField"), server.host());
    replaceText(child<QLineEdit>(*editor, "portField"), QString::number(server.port()));
    type(child<QLineEdit>(*editor, "usernameField"), server.userName());
    auto* keep = child<QCheckBox>(*editor, "savePasswordToggle");
    // Clicks near the left edge, on the box itself: a stretched check box ignores clicks in the
    // empty space beside its label, where its centre may lie.
    QTest::mouseClick(keep, Qt::LeftButton, {}, QPoint(6, keep->height() / 2));
    type(child<QLineEdit>(*editor, "passwordField"), password);
    // The SSH tab's settings: trust the fixture's host key and offer no key of the account.
    Session working = editor->model().session();
    // Strict checking against the fixture's file fails on an unknown host key instead of asking.
    // Without public keys or an agent, ssh cannot get in by a key of the account, so the login
    // depends on the password.
    working.extraOptions
        = QStringLiteral("UserKnownHostsFile %1\nGlobalKnownHostsFile /dev/null\n"
                         "StrictHostKeyChecking yes\nPubkeyAuthentication no\nIdentityAgent none")
              .arg(server.knownHostsFile());
    editor->model().setSession(working);
    const QUuid id = working.id;
    QTest::mouseClick(child<QPushButton>(*editor, "saveButton"), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model->sheetRequests().editingSession(); }, 2000));

    // In sessions.json, under its name, without the password.
    model->stores().waitForWrites();
    QFile file(model->stores().filePath(DataStores::sessionsFile));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    // Searches the raw bytes, so a password under any key would be found. It has no characters
    // that JSON escapes, which would defeat the search.
    EXPECT_FALSE(stored.contains(password.toUtf8()));
    QJsonObject record;
    for (const QJsonValue& value : QJsonDocument::fromJson(stored).array())
        if (QUuid(value.toObject().value("id").toString()) == id)
            record = value.toObject();
    // No name was typed, so the session takes its host as its name.
    EXPECT_EQ(record.value("name").toString(), server.host());
    EXPECT_EQ(record.value("port").toInt(), server.port());
    EXPECT_TRUE(record.value("savePassword").toBool());

    // In the keyring.
    std::optional<QString> kept;
    // The answer may be an empty optional, so a separate flag tells "no password" from "not
    // answered yet".
    bool answered = false;
    testPasswords().sessionPassword(id, &window, [&](std::optional<QString> value) {
        kept = std::move(value);
        answered = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 10000));
    ASSERT_EQ(kept, password) << "the keyring did not keep the password";

    // In the sidebar; opening its row logs in.
    auto* sidebar = child<SessionSidebar>(window, "sessionsPanel");
    const QModelIndex row = sidebar->rows().indexForIdentifier(sidebar::sessionRowID(id));
    ASSERT_TRUE(row.isValid());
    // A row outside the visible part has no usable rectangle to click.
    sidebar->treeView()->scrollTo(row);
    const QPoint centre = sidebar->treeView()->visualRect(row).center();
    // Mouse events go to the viewport, whose coordinates visualRect() uses.
    QTest::mouseClick(sidebar->treeView()->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(sidebar->treeView()->viewport(), Qt::LeftButton, {}, centre);
    ASSERT_EQ(model->tabsAndWindows().tabs().size(), 1);
    const auto tab = model->tabsAndWindows().tabs().first();
    // Expects the password question and, anywhere after it, a shell prompt at the very end.
    // "[\s\S]" is used because a dot does not match line breaks.
    const QRegularExpression loggedIn(QStringLiteral("password:[\\s\\S]*[#$] *$"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->outputText().trimmed().contains(loggedIn); }, 30000))
        << tab->outputText().toStdString();
    // The echoed input shows "ready-$((2+3))", while "ready-5" can come just from a shell that ran
    // the command.
    tab->sendUserInput("echo ready-$((2+3))\r");
    EXPECT_TRUE(QTest::qWaitFor([&] { return tab->outputText().contains("ready-5"); }, 20000))
        << tab->outputText().toStdString();
    model->tabsAndWindows().closeTab(*tab);
    // The keyring entry does not go away with the temporary directory, so it is deleted here.
    testPasswords().deleteSessionPassword(id);
}

} // namespace
