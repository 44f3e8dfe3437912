// What the panes' actions do: opening rows, drops, the desktop, the unencrypted-FTP tag, and a
// whole round against a real sshd.
#include "../../core/servers/FTPTestSupport.h"
#include "FakeFileManager.h"
#include "FakeRemoteClient.h"
#include "ProcessServices.h"
#include "SshServer.h"

#include "core/files/browser/FileBrowserModel.h"
#include "core/files/clients/SFTPClient.h"
#include "core/platform/Defaults.h"
#include "gui/files/FileBrowserView.h"
#include "gui/files/FileTexts.h"
#include "gui/files/LocalPane.h"
#include "gui/files/PaneHeader.h"
#include "gui/files/RemotePane.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using Status = FileBrowserModel::Status;
using Kind = FileBrowserModel::AuthPrompt::Kind;

namespace {

// Parent folders are made first, because QFile creates only the file itself. An existing file is
// truncated. ASSERT_TRUE returns from this helper alone, so when the open fails the failure is
// recorded but the calling code still runs on. The bytes are on disk once it returns, since the
// QFile closes as it goes out of scope.
void touch(const QString& path, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// Reads column 0 from the table's own model, top to bottom, so comparing the result with a list
// checks the order of the rows as well as their names.
QStringList names(const QTableView* table)
{
    QStringList result;
    for (int row = 0; row < table->model()->rowCount(); ++row)
        result << table->model()->index(row, 0).data().toString();
    return result;
}

// The text must match exactly, and submenus are not searched. A missing entry gives null, so
// callers assert on the result before they trigger it.
QAction* action(QMenu* menu, const QString& text)
{
    for (QAction* item : menu->actions())
        if (item->text() == text)
            return item;
    return nullptr;
}

// Both panes over a fake server in /srv, and a local folder of their own.
struct FakePanes
{
    // Members are destroyed in reverse order: the view goes before the model and settings it was
    // built on, and the folder on disk goes last. Keep this order when adding members.
    QTemporaryDir dir;
    // The temporary folder may be reached through a symbolic link. Resolving it here lets the
    // tests compare paths as plain strings.
    QString local = QFileInfo(dir.path()).canonicalFilePath();
    Defaults defaults {dir.filePath(QStringLiteral("settings.json"))};
    // Shared with the model through makeClient below, so a test can set up the server's answers
    // and read its recorded calls while the panes use it.
    std::shared_ptr<FakeRemoteClient> client = std::make_shared<FakeRemoteClient>();
    std::unique_ptr<FileBrowserModel> model;
    std::unique_ptr<FileBrowserView> view;

    FakePanes()
    {
        // These names sort differently under each rule: F2, a, f10 by character code; a, f10, F2
        // when case is ignored; a, F2, f10 when the digits also count as numbers.
        for (const QString& name : {QStringLiteral("a"), QStringLiteral("F2"), QStringLiteral("f10")})
            touch(local + QLatin1Char('/') + name);
        QDir(local).mkdir(QStringLiteral("zdir"));
        client->home = QStringLiteral("/srv");
        // The octal modes carry the file type: 040755 is a folder, 0120777 a symbolic link. Both
        // links have the same mode, so their rows alone can't tell which one leads to a folder.
        client->folders[QStringLiteral("/srv")] = {
            FakeRemoteClient::entry(QStringLiteral("/srv/b")),
            FakeRemoteClient::entry(QStringLiteral("/srv/c")),
            FakeRemoteClient::entry(QStringLiteral("/srv/d1"), 040755),
            FakeRemoteClient::entry(QStringLiteral("/srv/d2"), 040755),
            FakeRemoteClient::entry(QStringLiteral("/srv/lists"), 0120777),
            FakeRemoteClient::entry(QStringLiteral("/srv/dangles"), 0120777),
        };
        client->folders[QStringLiteral("/srv/d1")] = {};
        client->folders[QStringLiteral("/srv/d2")] = {};
        client->folders[QStringLiteral("/srv/lists")]
            = {FakeRemoteClient::entry(QStringLiteral("/srv/lists/x"))};
        // Unlike "lists", this link has no folder entry and its listing is refused, which is the
        // case where opening has to fall back to a download.
        client->unlistable << QStringLiteral("/srv/dangles");

        Session session;
        session.proto = ConnProtocol::sftp;
        session.host = QStringLiteral("files.example.net");
        session.username = QStringLiteral("me");
        session.sftpLocalPath = local;
        FileBrowserServices services;
        // Captures this, so the struct must stay where it was built. The session and hooks are
        // ignored, and every call hands out the same client.
        services.makeClient = [this](const Session&, const FileBrowserServices::ClientHooks&) {
            return std::shared_ptr<RemoteFileClient>(client);
        };
        model = std::make_unique<FileBrowserModel>(session, services);
        view = std::make_unique<FileBrowserView>(*model, defaults);
        view->resize(1100, 700);
        view->show();
        model->connect();
        // The path is checked along with idle(), because idle() says only that nothing is loading
        // or queued, not that the server's folder was reached. A constructor can't use
        // ASSERT_TRUE, so after a timeout the test body still runs.
        EXPECT_TRUE(QTest::qWaitFor([&] { return idle() && model->remotePath() == QLatin1String("/srv"); }));
    }
    LocalPane& localPane() const { return *view->localPane(); }
    RemotePane& remotePane() const { return *view->remotePane(); }
    // Says that work has stopped, not that it succeeded. Tests check the outcome separately.
    bool idle() const { return !model->remoteLoading() && !model->queueRunning(); }
    QString path(const QString& name) const { return local + QLatin1Char('/') + name; }
    // Follows the order of the model's transfer list, and finished transfers still in that list
    // are included.
    QStringList transferNames() const
    {
        QStringList result;
        for (const auto& transfer : model->transfers())
            result << transfer->name;
        return result;
    }
};

} // namespace

TEST(FilePaneActions, ADoubleClickOnSeveralRowsOpensTheFirstInListingOrder)
{
    FakePanes panes;
    QList<QUrl> opened;
    // The replacement opener records the URL, so no real program is started for the file.
    panes.localPane().setDesktop({[&](const QUrl& url) { opened << url; }, {}});
    // This computer's listing keeps the file system's order; the first of the two there opens.
    QString first;
    for (const LocalEntry& entry : panes.model->localEntries())
        if (entry.name == QLatin1String("a") || entry.name == QLatin1String("f10")) {
            first = entry.path;
            break;
        }
    // The rows are passed with f10 first on purpose. If the listing runs a, F2, f10, the loop
    // above stopped at a, and a must open although it was passed second.
    panes.localPane().openRows({panes.path(QStringLiteral("f10")), panes.path(QStringLiteral("a"))});
    EXPECT_EQ(opened, QList {QUrl::fromLocalFile(first)});
    // A folder opens in the pane.
    panes.localPane().openRows({panes.path(QStringLiteral("zdir"))});
    // Still one URL: the folder must not reach the desktop opener. The new path is read straight
    // away, so moving the local pane has to take effect within openRows.
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(panes.model->localPath().toLocalFile(), panes.path(QStringLiteral("zdir")));

    // The server's listing order: d1 before d2, whichever was clicked first.
    panes.remotePane().openRows({QStringLiteral("/srv/d2"), QStringLiteral("/srv/d1")});
    // Waits for any folder other than /srv, not for d1 itself, so opening d2 by mistake fails at
    // the next check with its path shown and not as a bare timeout.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return panes.idle() && panes.model->remotePath() != QLatin1String("/srv"); }));
    EXPECT_EQ(panes.model->remotePath(), QStringLiteral("/srv/d1"));
}

TEST(FilePaneActions, ALinkThatListsOpensAsAFolderOneThatFailsDownloads)
{
    FakePanes panes;
    panes.remotePane().openRows({QStringLiteral("/srv/dangles")});
    // The transfer has to appear first. idle() alone could be true before anything was queued;
    // together they mean that the download was queued and has ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panes.model->transfers().isEmpty() && panes.idle(); }));
    EXPECT_EQ(panes.transferNames(), QStringList {QStringLiteral("dangles")});
    // The recorded call reads "get", the server path, then the local target, so this also proves
    // that the file lands in the folder on show under its own name.
    EXPECT_TRUE(panes.client->calls.contains(QStringLiteral("get /srv/dangles ")
                                             + panes.path(QStringLiteral("dangles"))));
    // The failed attempt to list the link must leave the pane where it was.
    EXPECT_EQ(panes.model->remotePath(), QStringLiteral("/srv"));

    panes.remotePane().openRows({QStringLiteral("/srv/lists")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return panes.model->remotePath() == QLatin1String("/srv/lists"); }));
    EXPECT_EQ(names(panes.remotePane().table()), QStringList {QStringLiteral("x")});
    // The one transfer is still that of "dangles"; opening "lists" as a folder must not add a
    // download.
    EXPECT_EQ(panes.transferNames().size(), 1);
}

TEST(FilePaneActions, DropsCopyOnlyWhatTheyMayCarry)
{
    FakePanes panes;
    // With transfers held back, the waits below count entries in the list and don't use idle(),
    // which needs the queue to have stopped.
    panes.client->holdTransfers = true;
    // Server rows dropped on this computer: the listed ones, in listing order.
    QMimeData rows;
    // One prefixed server path a line. "/srv/elsewhere" is not in the listing and is left out, so
    // three lines give two transfers, and c before b comes out as b, c.
    rows.setText(
        QStringLiteral("vornhelm-remote:/srv/c\nvornhelm-remote:/srv/elsewhere\nvornhelm-remote:/srv/b"));
    panes.localPane().drop(rows);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panes.model->transfers().size() == 2; }));
    EXPECT_EQ(panes.transferNames(), (QStringList {QStringLiteral("b"), QStringLiteral("c")}));
    for (const auto& transfer : panes.model->transfers())
        EXPECT_EQ(transfer->direction, Transfer::Direction::download);

    // Files dropped on the server: uploaded into the folder on show.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(panes.path(QStringLiteral("a"))),
                   QUrl::fromLocalFile(panes.path(QStringLiteral("F2")))});
    panes.remotePane().drop(files);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panes.model->transfers().size() == 4; }));
    // The uploads follow the two downloads, so they sit at 2 and 3. Each target is the folder on
    // show plus the file's name: a becomes /srv/a.
    EXPECT_EQ(panes.model->transfers().at(2)->remotePath, QStringLiteral("/srv/a"));
    EXPECT_EQ(panes.model->transfers().at(3)->remotePath, QStringLiteral("/srv/F2"));
    EXPECT_EQ(panes.model->transfers().at(2)->direction, Transfer::Direction::upload);
    panes.model->cancelAll();
    // Releases what the fake still holds before the panes are destroyed. keys() returns a list of
    // its own, so finishing a transfer may change the container during the loop.
    for (const QString& held : panes.client->heldTransfers.keys())
        panes.client->finishTransfer(held);
}

TEST(FilePaneActions, ShowInFileManagerCopyPathAndShownPaths)
{
    FakePanes panes;
    const QString a = panes.path(QStringLiteral("a"));
    const QString f2 = panes.path(QStringLiteral("F2"));

    // Copy Path: one path a line.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // The caller owns the menu that contextMenu returns, hence the unique_ptr here and for the
    // other menus.
    std::unique_ptr<QMenu> menu(panes.localPane().contextMenu({a, f2}));
    ASSERT_TRUE(action(menu.get(), QStringLiteral("Copy Path")));
    action(menu.get(), QStringLiteral("Copy Path"))->trigger();
    const QStringList copied = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'));
    // Compared as sets, because the local listing follows the file system's order and either path
    // may come first.
    EXPECT_EQ(QSet<QString>(copied.begin(), copied.end()), (QSet<QString> {a, f2}));
    std::unique_ptr<QMenu> remoteMenu(panes.remotePane().contextMenu({QStringLiteral("/srv/b")}));
    ASSERT_TRUE(action(remoteMenu.get(), QStringLiteral("Copy Path")));
    action(remoteMenu.get(), QStringLiteral("Copy Path"))->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("/srv/b"));

    // Show in File Manager asks the file manager on the bus, under a name of this test's own.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        // The process id keeps test runs that share one session bus from claiming the same name.
        const QString service
            = QStringLiteral("org.vornhelm.TestFilePanes.p%1").arg(QCoreApplication::applicationPid());
        FakeFileManager fake;
        ASSERT_TRUE(bus.registerService(service));
        ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fake,
                                       QDBusConnection::ExportAllSlots));
        QList<QUrl> opened;
        // The first opener is left empty, as this test opens no file. The second pair names the
        // bus service and the fallback that opens the folder; the fallback must stay unused while
        // the service answers.
        panes.localPane().setDesktop({{}, {service, [&](const QUrl& folder) { opened << folder; }}});
        std::unique_ptr<QMenu> reveal(panes.localPane().contextMenu({a}));
        ASSERT_TRUE(action(reveal.get(), QStringLiteral("Show in File Manager")));
        action(reveal.get(), QStringLiteral("Show in File Manager"))->trigger();
        // The fake lives in this same process, so the event loop has to run before the call can
        // reach it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !fake.shown.isEmpty(); }, 5000));
        // value(0) gives an empty list if nothing arrived, so a timeout above shows up as a
        // mismatch here and not as an out-of-range read.
        EXPECT_EQ(fake.shown.value(0), QStringList {QUrl::fromLocalFile(a).toString(QUrl::FullyEncoded)});
        EXPECT_TRUE(opened.isEmpty());
        // The session bus connection is shared by the whole process and the fake is a local, so
        // both registrations are given back before it goes away.
        bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
        bus.unregisterService(service);
    } else {
        // A missing bus counts as a failure, not a skip, so the check can't drop out unnoticed.
        ADD_FAILURE() << "no session bus for the file manager";
    }

    // "~" stands for the home folder, or for the harness's data folder in screenshot mode.
    struct Case
    {
        const char* path;
        const char* home;
        const char* shown;
    };
    // The home folder must match whole path parts: /home/meadow starts with the letters of
    // /home/me but is not inside it. A home of "/" or an empty one shortens nothing; otherwise
    // /etc/hosts would turn into a "~" path.
    const Case cases[] = {
        {"/home/me", "/home/me", "~"},
        {"/home/me/in/f.bin", "/home/me", "~/in/f.bin"},
        {"/home/meadow/f.bin", "/home/me", "/home/meadow/f.bin"},
        {"/tmp/vornhelm-shots-x/Downloads", "/tmp/vornhelm-shots-x", "~/Downloads"},
        {"/etc/hosts", "/", "/etc/hosts"},
        {"/etc/hosts", "", "/etc/hosts"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(filetext::shownPath(QString::fromLatin1(c.path), QString::fromLatin1(c.home)),
                  QString::fromLatin1(c.shown))
            << c.path << " in " << c.home;
}

// The orange tag while an FTP login went on without TLS.
class NotEncryptedTag : public ftptest::FTPFixture
{
protected:
    // Logs in to the built-in server, saying yes to every question, and shows the panes.
    bool tagShownAfterLogin(FTPSettings::Security security, FTPClientSettings::Encryption encryption)
    {
        // The server has to be listening before port() is read for the session below.
        start(security);
        QTemporaryDir folder;
        Defaults defaults(folder.filePath(QStringLiteral("settings.json")));
        Session session;
        session.proto = ConnProtocol::ftp;
        session.host = QStringLiteral("127.0.0.1");
        session.port = port();
        session.username = QStringLiteral("dev");
        session.ftp.encryption = encryption;
        session.sftpLocalPath = folder.path();
        FileBrowserServices services;
        services.defaults = &defaults;
        FileBrowserModel model(session, services);
        FileBrowserView view(model, defaults);
        view.resize(1000, 600);
        view.show();
        model.connect();
        // A login may ask several questions in turn. Each pass waits for a prompt or for the
        // status to leave connecting, answers the prompt if there is one, and looks again. After
        // 30 seconds without either it gives up, and the status check below reports the failure.
        while (model.status() == Status::connecting()) {
            if (!QTest::qWaitFor([&] { return model.prompt() || model.status() != Status::connecting(); },
                                 30000))
                break;
            // Yes/no questions get "yes"; every other kind of prompt gets the account's password.
            if (model.prompt())
                model.resolvePrompt(model.prompt()->kind == Kind::yesNo ? QStringLiteral("yes")
                                                                        : QString::fromLatin1(password));
        }
        EXPECT_EQ(model.status(), Status::connected()) << model.status().message.toStdString();
        auto* tag = view.remotePane()->findChild<QLabel*>(QStringLiteral("notEncrypted"));
        // isVisible() is true only when the parents are shown too, so the view.show() above is
        // needed. The value is taken before disconnecting, because the tag must disappear then. A
        // tag that isn't found counts as not shown.
        const bool shown = tag && tag->isVisible();
        model.disconnectClient();
        EXPECT_FALSE(tag && tag->isVisible()) << "only while connected";
        return shown;
    }
};

TEST_F(NotEncryptedTag, ShownOnAPlainListener)
{
    // The client would take TLS if offered, but the listener is plain, so the login goes on
    // unencrypted and the tag is due.
    EXPECT_TRUE(
        tagShownAfterLogin(FTPSettings::Security::plain, FTPClientSettings::Encryption::explicitIfAvailable));
}

TEST_F(NotEncryptedTag, AbsentWithExplicitTLS)
{
    // Both sides insist on TLS here, so a connected session is an encrypted one.
    EXPECT_FALSE(tagShownAfterLogin(FTPSettings::Security::explicitRequired,
                                    FTPClientSettings::Encryption::explicit_));
}

TEST(FilePaneActions, DownloadDroppedUploadAndDeleteAgainstSshd)
{
    SshServer sshd;
    QString error;
    ASSERT_TRUE(sshd.start(&error)) << error.toStdString();
    const QString server = sshd.folder() + QStringLiteral("/served");
    touch(server + QStringLiteral("/report.txt"), "from the server");
    // Two levels deep, so that deleting "old" later has to remove nested content and not just an
    // empty folder.
    touch(server + QStringLiteral("/old/inner/deep.txt"));
    QTemporaryDir localDir;
    const QString local = QFileInfo(localDir.path()).canonicalFilePath();
    touch(local + QStringLiteral("/upload.txt"), "from here");
    Defaults defaults(localDir.filePath(QStringLiteral("settings.json")));

    Session session;
    session.proto = ConnProtocol::sftp;
    session.host = sshd.host();
    session.port = sshd.port();
    session.username = sshd.userName();
    session.identityFile = sshd.clientKey();
    session.auth = SSHAuthMethod::publicKey;
    // The server's key is unknown on the first connection. This policy accepts and stores it,
    // while a changed key would still be refused.
    session.hostKeyPolicy = HostKeyPolicy::acceptNew;
    // Keeps the test apart from the user's own SSH setup: known hosts go to the server's own file,
    // no agent offers keys, and BatchMode makes ssh fail where it would otherwise ask.
    session.extraOptions = QStringLiteral("UserKnownHostsFile %1\nIdentityAgent none\nBatchMode yes")
                               .arg(sshd.knownHostsFile());
    session.sftpRemotePath = server;
    session.sftpLocalPath = local;
    FileBrowserServices services;
    services.defaults = &defaults;
    // Builds the real SFTP client, unlike the fake used above, and passes on the hooks' token and
    // algorithms.
    services.makeClient = [](const Session& given, const FileBrowserServices::ClientHooks& hooks) {
        return std::shared_ptr<RemoteFileClient>(std::make_shared<SFTPClient>(
            given, testAskPass().clientEnvironment(hooks.askPassToken), hooks.algorithms));
    };
    FileBrowserModel model(session, services);
    FileBrowserView view(model, defaults);
    view.resize(1100, 700);
    view.show();
    model.connect();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return model.remotePath() == server && !model.remoteLoading(); }, 60000))
        << model.status().message.toStdString();
    RemotePane& remote = *view.remotePane();
    LocalPane& localPane = *view.localPane();
    auto idle = [&] { return !model.queueRunning() && !model.remoteLoading(); };
    EXPECT_EQ(names(remote.table()), (QStringList {QStringLiteral("old"), QStringLiteral("report.txt")}));

    // Download: the selected file, then this computer's listing shows it.
    model.selectRemote({server + QStringLiteral("/report.txt")});
    // Only the selection was set, so this also checks that selecting a row on the model enables
    // the pane's button.
    ASSERT_TRUE(remote.downloadButton()->isEnabled());
    remote.downloadButton()->click();
    // Waits for the row and not for the queue, which proves that the local pane refreshes after a
    // download without being asked.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return names(localPane.table()).contains(QStringLiteral("report.txt")); }, 30000));
    QFile downloaded(local + QStringLiteral("/report.txt"));
    ASSERT_TRUE(downloaded.open(QIODevice::ReadOnly));
    EXPECT_EQ(downloaded.readAll(), "from the server");

    // A file dropped on the server's table is uploaded, and the server's listing shows it.
    QMimeData dropped;
    dropped.setUrls({QUrl::fromLocalFile(local + QStringLiteral("/upload.txt"))});
    // The row can show up while the queue is still finishing, so the next step starts only once
    // everything is quiet.
    ASSERT_TRUE(QTest::qWaitFor(idle));
    remote.drop(dropped);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return names(remote.table()).contains(QStringLiteral("upload.txt")); }, 30000));
    // The server serves a folder on this machine, so the upload can be checked on disk without
    // going through the client.
    QFile uploaded(server + QStringLiteral("/upload.txt"));
    ASSERT_TRUE(uploaded.open(QIODevice::ReadOnly));
    EXPECT_EQ(uploaded.readAll(), "from here");

    // A folder deleted through the confirmation goes with everything inside.
    ASSERT_TRUE(QTest::qWaitFor(idle));
    std::unique_ptr<QMenu> menu(remote.contextMenu({server + QStringLiteral("/old")}));
    // The label ends in the single ellipsis character, not three dots, and action() needs an exact
    // match.
    ASSERT_TRUE(action(menu.get(), QStringLiteral("Delete\u2026")));
    action(menu.get(), QStringLiteral("Delete\u2026"))->trigger();
    QMessageBox* confirmation = nullptr;
    // Triggering the action returns while the question is still open, so the box is looked up by
    // object name until it is on screen.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        confirmation = remote.findChild<QMessageBox*>(QStringLiteral("deleteConfirmation"));
        return confirmation && confirmation->isVisible();
    }));
    EXPECT_EQ(confirmation->text(), QStringLiteral("Delete \u201Cold\u201D from the server?"));
    // The button is found by its text, as the order of buttons in a message box depends on the
    // platform.
    for (QAbstractButton* button : confirmation->buttons())
        if (button->text() == QLatin1String("Delete"))
            button->click();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !names(remote.table()).contains(QStringLiteral("old")); }, 30000));
    // The row's absence shows only what the pane lists; this confirms that the folder and its
    // contents are gone from disk.
    EXPECT_FALSE(QFileInfo::exists(server + QStringLiteral("/old")));
    EXPECT_FALSE(model.errorMessage()) << model.errorMessage()->toStdString();
    model.disconnectClient();
}
