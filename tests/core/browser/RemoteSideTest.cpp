/*
 * Tests the browser's server side: moving between folders, listing, selecting, and changing files.
 * Most of it runs against Connected, a fake server whose client records each call as text, so a
 * test can check both the model's state and what was sent. Remote actions finish later and report
 * through a callback, which await() supplies; steps without a callback are followed by watching
 * the model. The last test puts the real SFTP client in front of an sftp-server process and
 * compares the results with the disk.
 */
#include "BrowserTestSupport.h"

#include "core/files/clients/SFTPClient.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// A connected browser over a fake server with a few folders.
struct Connected : FakeBrowser
{
    Connected()
    {
        // Set before open() and connect(), so that the first listing of /home/me already finds
        // these entries.
        prepare = [](FakeRemoteClient& client) {
            client.folders[QStringLiteral("/home/me")] = {
                FakeRemoteClient::entry(QStringLiteral("/home/me/.profile")),
                FakeRemoteClient::entry(QStringLiteral("/home/me/notes.txt")),
                FakeRemoteClient::entry(QStringLiteral("/home/me/configs"), 040755),
            };
            client.folders[QStringLiteral("/home/me/configs")]
                = {FakeRemoteClient::entry(QStringLiteral("/home/me/configs/r1.cfg"))};
            client.folders[QStringLiteral("/")] = {FakeRemoteClient::entry(QStringLiteral("/etc"), 040755)};
            client.folders[QStringLiteral("/srv/real")] = {};
            // Resolving /srv/link gives /srv/real, which is listed as an empty folder above.
            client.links[QStringLiteral("/srv/link")] = QStringLiteral("/srv/real");
        };
        open();
        connect();
    }
    // Leaves out connecting, listing and resolving, and keeps the rest in call order. Any other
    // kind of call stays in the list, so an unexpected one makes an exact comparison fail.
    QStringList changes() const
    {
        QStringList made;
        for (const QString& call : client().calls)
            if (!call.startsWith(QLatin1String("list ")) && !call.startsWith(QLatin1String("realpath "))
                && call != QLatin1String("connect"))
                made << call;
        return made;
    }
};

// Keeps the listing's order, which the tests compare as well.
QStringList names(const QList<RemoteEntry>& entries)
{
    QStringList result;
    for (const RemoteEntry& entry : entries)
        result << entry.name;
    return result;
}

} // namespace

TEST(FileBrowserRemote, NavigationKeepsABackStack)
{
    Connected browser;
    FileBrowserModel& model = browser.model();
    EXPECT_TRUE(model.remoteBack().isEmpty());
    // The folder on show again: nothing pushed.
    await([&](auto done) { model.openRemote(QStringLiteral("/home/me"), true, done); });
    EXPECT_TRUE(model.remoteBack().isEmpty());
    // A link opens as its canonical target.
    await([&](auto done) { model.openRemote(QStringLiteral("/srv/link"), true, done); });
    // The target and not the typed path becomes the current folder. What goes on the stack is the
    // folder that was left.
    EXPECT_EQ(model.remotePath(), QStringLiteral("/srv/real"));
    EXPECT_EQ(model.remoteBack(), QStringList {QStringLiteral("/home/me")});
    // A path the server cannot resolve but can list stays as typed.
    browser.client().unresolvable << QStringLiteral("/home/me/configs");
    await([&](auto done) { model.openRemote(QStringLiteral("/home/me/configs"), true, done); });
    // Resolving fails here, yet the folder opens, because being able to list it is enough.
    EXPECT_EQ(model.remotePath(), QStringLiteral("/home/me/configs"));
    // A failed opening changes nothing but the message.
    browser.client().unlistable << QStringLiteral("/nope");
    await([&](auto done) { model.openRemote(QStringLiteral("/nope"), true, done); });
    EXPECT_EQ(model.errorMessage(), QStringLiteral("Can't open /nope: No such file"));
    EXPECT_EQ(model.remotePath(), QStringLiteral("/home/me/configs"));
    // The two entries are /home/me and /srv/real, the folders left by the two openings that
    // worked.
    EXPECT_EQ(model.remoteBack().size(), 2);

    // Back pops before opening: a Back that fails has lost that path.
    browser.client().unlistable << QStringLiteral("/srv/real");
    model.goBackRemote();
    // A Back that fails doesn't change the path, so the end of loading is what the test has to
    // wait for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.remoteLoading(); }));
    EXPECT_EQ(model.remoteBack(), QStringList {QStringLiteral("/home/me")});
    EXPECT_EQ(model.remotePath(), QStringLiteral("/home/me/configs"));
    // /srv/real was popped by the failed attempt, so this step goes on to /home/me and empties the
    // stack.
    model.goBackRemote();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.remotePath() == QLatin1String("/home/me"); }));
    EXPECT_TRUE(model.remoteBack().isEmpty());

    // Up and Home remember.
    model.goUpRemote();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.remotePath() == QLatin1String("/home"); }));
    model.goHomeRemote();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.remotePath() == QLatin1String("/home/me"); }));
    // Oldest first: Up left /home/me, then Home left /home. The last item is where the next Back
    // would go.
    EXPECT_EQ(model.remoteBack(), (QStringList {QStringLiteral("/home/me"), QStringLiteral("/home")}));
}

TEST(FileBrowserRemote, AReconnectListsWithoutRemembering)
{
    Connected browser;
    FileBrowserModel& model = browser.model();
    await([&](auto done) { model.openRemote(QStringLiteral("/"), true, done); });
    ASSERT_EQ(model.remoteBack().size(), 1);
    // Connecting again opens the home folder, but "/" is not pushed: the stack keeps the single
    // entry it had.
    browser.connect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.remotePath() == QLatin1String("/home/me"); }));
    EXPECT_EQ(model.remoteBack().size(), 1);
}

TEST(FileBrowserRemote, HiddenNamesAndTheSelection)
{
    Connected browser;
    FileBrowserModel& model = browser.model();
    // remoteEntries() holds hidden names too; only visibleRemoteEntries() filters them, so the
    // counts are 3 and 2.
    EXPECT_EQ(names(model.remoteEntries()).size(), 3);
    EXPECT_EQ(names(model.visibleRemoteEntries()),
              (QStringList {QStringLiteral("notes.txt"), QStringLiteral("configs")}));
    // An entry that isn't visible can still be selected. The selected entries come back in the
    // listing's order, not in the order given here.
    model.selectRemote({QStringLiteral("/home/me/configs"), QStringLiteral("/home/me/.profile")});
    EXPECT_EQ(names(model.selectedRemoteEntries()),
              (QStringList {QStringLiteral(".profile"), QStringLiteral("configs")}));
    // Every listing clears the selection, a refresh too; the switch lists again.
    model.setShowHidden(true);
    // The selection goes when the new listing arrives and not when the switch is set, hence the
    // wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.remoteSelection().isEmpty(); }));
    EXPECT_EQ(names(model.visibleRemoteEntries()).size(), 3);
}

TEST(FileBrowserRemote, ANewerListingSupersedesAnOlderOne)
{
    Connected browser;
    FileBrowserModel& model = browser.model();
    // The answer for "/" is held back until finishListing, so the older request is still open when
    // the newer one completes.
    browser.client().heldLists << QStringLiteral("/");
    int olderDone = 0;
    model.openRemote(QStringLiteral("/"), true, [&] { ++olderDone; });
    await([&](auto done) { model.openRemote(QStringLiteral("/home/me/configs"), true, done); });
    // The newer listing doesn't end the older caller's wait; that happens when its own result
    // arrives.
    EXPECT_EQ(olderDone, 0);
    browser.client().finishListing(QStringLiteral("/"));
    // The dropped result still ends its caller's wait, once, and changes nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return olderDone > 0; }));
    // Gives a second callback the chance to arrive before the count is checked for exactly one.
    QCoreApplication::processEvents();
    EXPECT_EQ(olderDone, 1);
    EXPECT_EQ(model.remotePath(), QStringLiteral("/home/me/configs"));
    // Only the newer opening pushed a path. The dropped one must not add a second /home/me.
    EXPECT_EQ(model.remoteBack(), QStringList {QStringLiteral("/home/me")});
    EXPECT_FALSE(model.remoteLoading());
}

TEST(FileBrowserRemote, ChangesOnTheServer)
{
    Connected browser;
    FileBrowserModel& model = browser.model();
    FakeRemoteClient& client = browser.client();
    // Made by hand and used again after the rename. That works because the test looks at the calls
    // sent, not at what the fake server holds.
    const RemoteEntry notes = FakeRemoteClient::entry(QStringLiteral("/home/me/notes.txt"));

    await([&](auto done) { model.makeRemoteFolder(QStringLiteral("backups"), done); });
    await([&](auto done) { model.renameRemote(notes, QStringLiteral("old.txt"), done); });
    // The mode is an octal number, and the client records it in octal too: 0640 appears below as
    // "640".
    await([&](auto done) { model.setRemotePermissions(notes, 0640, done); });
    // At the root one "/" only.
    await([&](auto done) { model.openRemote(QStringLiteral("/"), true, done); });
    await([&](auto done) { model.makeRemoteFolder(QStringLiteral("x"), done); });
    await([&](auto done) {
        model.renameRemote(FakeRemoteClient::entry(QStringLiteral("/etc"), 040755), QStringLiteral("e"),
                           done);
    });
    // No change for an empty or unchanged name.
    await([&](auto done) { model.renameRemote(notes, QStringLiteral("notes.txt"), done); });
    // The callback has to come even though nothing is sent, since await() depends on it.
    await([&](auto done) { model.makeRemoteFolder(QString(), done); });
    // Seven changes were requested and five calls recorded; the unchanged and the empty name left
    // no trace.
    EXPECT_EQ(browser.changes(),
              (QStringList {QStringLiteral("mkdir /home/me/backups"),
                            QStringLiteral("rename /home/me/notes.txt /home/me/old.txt"),
                            QStringLiteral("chmod /home/me/notes.txt 640"), QStringLiteral("mkdir /x"),
                            QStringLiteral("rename /etc /e")}));
    EXPECT_FALSE(model.errorMessage());

    // Failures name the item with typographic quotes and leave the listing alone.
    client.failingPaths << QStringLiteral("/y") << QStringLiteral("/etc");
    // Counted before the failing changes, so that the comparison at the end covers all three of
    // them.
    const int listings = client.calls.filter(QStringLiteral("list ")).size();
    await([&](auto done) { model.makeRemoteFolder(QStringLiteral("y"), done); });
    EXPECT_EQ(model.errorMessage(), QStringLiteral("Couldn't create \u201Cy\u201D: Permission denied"));
    await([&](auto done) {
        model.renameRemote(FakeRemoteClient::entry(QStringLiteral("/etc"), 040755), QStringLiteral("e"),
                           done);
    });
    EXPECT_EQ(model.errorMessage(), QStringLiteral("Couldn't rename \u201Cetc\u201D: Permission denied"));
    await([&](auto done) {
        model.setRemotePermissions(FakeRemoteClient::entry(QStringLiteral("/etc"), 040755), 0700, done);
    });
    // Unlike the other two messages, this one doesn't name the item.
    EXPECT_EQ(model.errorMessage(), QStringLiteral("Couldn't change permissions: Permission denied"));
    EXPECT_EQ(client.calls.filter(QStringLiteral("list ")).size(), listings);
}

TEST(FileBrowserRemote, DeleteStopsAtTheFirstFailureAndRefreshes)
{
    Connected browser;
    FileBrowserModel& model = browser.model();
    FakeRemoteClient& client = browser.client();
    client.failingPaths << QStringLiteral("/home/me/b");
    const QList<RemoteEntry> three = {FakeRemoteClient::entry(QStringLiteral("/home/me/a")),
                                      FakeRemoteClient::entry(QStringLiteral("/home/me/b")),
                                      FakeRemoteClient::entry(QStringLiteral("/home/me/c"))};
    // Drops the calls made while connecting, so that the last call checked below belongs to the
    // deletion.
    client.calls.clear();
    await([&](auto done) { model.deleteRemote(three, done); });
    EXPECT_EQ(model.errorMessage(), QStringLiteral("Couldn't delete \u201Cb\u201D: Permission denied"));
    // "c" is not tried once "b" has failed.
    EXPECT_EQ(browser.changes(),
              (QStringList {QStringLiteral("rm /home/me/a"), QStringLiteral("rm /home/me/b")}));
    // The folder is listed again in spite of the failure: "a" is already gone, and the old listing
    // would still show it.
    EXPECT_EQ(client.calls.last(), QStringLiteral("list /home/me"));
}

TEST(FileBrowserRemote, NamesThatAreNotOneComponentAreNeverActedOn)
{
    Connected browser;
    FileBrowserModel& model = browser.model();
    FakeRemoteClient& client = browser.client();
    const QString why = QStringLiteral("the server sent a name that isn't a single file name");
    // The last name ends in a NUL character, where a C string would stop: such a name could be
    // shown as one thing and acted on as another.
    for (const QString& name :
         {QStringLiteral(".."), QStringLiteral("a/b"), QStringLiteral("x") + QChar(0)}) {
        // The path is an ordinary one and only the name is bad, so the model has to check the name
        // before it uses the path.
        RemoteEntry unsafe = FakeRemoteClient::entry(QStringLiteral("/home/me/z"));
        unsafe.name = name;
        client.calls.clear();
        // The new name is fine, so the refusal can only be about the name the server sent.
        await([&](auto done) { model.renameRemote(unsafe, QStringLiteral("ok"), done); });
        EXPECT_EQ(model.errorMessage(),
                  QStringLiteral("Couldn't rename \u201C") + name + QStringLiteral("\u201D: ") + why);
        await([&](auto done) { model.deleteRemote({unsafe}, done); });
        EXPECT_EQ(model.errorMessage(),
                  QStringLiteral("Couldn't delete \u201C") + name + QStringLiteral("\u201D: ") + why);
        await([&](auto done) { model.setRemotePermissions(unsafe, 0600, done); });
        EXPECT_EQ(model.errorMessage(), QStringLiteral("Couldn't change permissions: ") + why);
        // Nothing was sent for any of the three actions: the check comes before the first call.
        EXPECT_TRUE(browser.changes().isEmpty()) << browser.changes().join(u',').toStdString();
    }
    // Deep inside a folder too.
    RemoteEntry inner = FakeRemoteClient::entry(QStringLiteral("/home/me/deep/.."));
    inner.name = QStringLiteral("..");
    // Following this entry from /home/me/deep would lead back to /home/me and delete the wrong
    // folder.
    client.folders[QStringLiteral("/home/me/deep")] = {inner};
    client.calls.clear();
    await([&](auto done) {
        model.deleteRemote({FakeRemoteClient::entry(QStringLiteral("/home/me/deep"), 040755)}, done);
    });
    // The message names the folder that was to be deleted and not the entry inside it. The folder
    // itself must stay too.
    EXPECT_EQ(model.errorMessage(), QStringLiteral("Couldn't delete \u201Cdeep\u201D: ") + why);
    EXPECT_TRUE(browser.changes().isEmpty()) << browser.changes().join(u',').toStdString();
}

TEST(FileBrowserRemote, AgainstSftpServer)
{
    QTemporaryDir root;
    // The server reports its folder as a resolved path, so the expected one must be canonical for
    // the comparison after connecting.
    const QString base = QFileInfo(root.path()).canonicalFilePath();
    // A file on each of three levels, so that deleting the tree has to go all the way down.
    QDir(base).mkpath(QStringLiteral("tree/a/b"));
    for (const QString& file :
         {QStringLiteral("tree/1"), QStringLiteral("tree/a/2"), QStringLiteral("tree/a/b/3")}) {
        QFile f(base + QLatin1Char('/') + file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    QFile plain(base + QStringLiteral("/plain.txt"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();

    FakeBrowser browser;
    FileBrowserServices services;
    // Returns a real client in place of the fake one. It captures base by reference, which works
    // because base is declared before browser and so outlives the tab.
    services.makeClient = [&](const Session&, const FileBrowserServices::ClientHooks&) {
        SFTPConnection::Launch launch;
        launch.program = QStringLiteral("/bin/sh");
        // With "sh -c", the argument after the command becomes $0. The folder is thus passed as
        // data, and the quotes keep spaces in it together. exec replaces the shell, so the client
        // talks directly to sftp-server, which starts in that folder and reports it as home.
        launch.arguments
            = {QStringLiteral("-c"), QStringLiteral("cd \"$0\" && exec /usr/lib/openssh/sftp-server"), base};
        return std::shared_ptr<RemoteFileClient>(std::make_shared<SFTPClient>(std::move(launch)));
    };
    TabServices tabServices;
    tabServices.defaults = &Defaults::shared();
    tabServices.makeFileBrowser = FileBrowserModel::maker(services);
    // Replaces the way FakeBrowser would normally open its tab, so that the services above are
    // used; connect() and model() then work on this tab.
    browser.tab = TerminalSession::create(FakeBrowser::sftpSession(), tabServices);
    browser.connect();
    FileBrowserModel& model = browser.model();
    ASSERT_EQ(model.remotePath(), base);

    // Searches the listing as it is at the time of the call. A missing name gives an entry with an
    // empty path, which the checks below use as the sign that it isn't there.
    auto entryNamed = [&](const QString& name) {
        for (const RemoteEntry& entry : model.remoteEntries())
            if (entry.name == name)
                return entry;
        return RemoteEntry {};
    };
    await([&](auto done) { model.makeRemoteFolder(QStringLiteral("made"), done); });
    // The new folder is found without an explicit refresh, so the listing was renewed before the
    // callback came.
    EXPECT_TRUE(entryNamed(QStringLiteral("made")).isDirectory());
    await([&](auto done) {
        model.renameRemote(entryNamed(QStringLiteral("plain.txt")), QStringLiteral("renamed.txt"), done);
    });
    EXPECT_FALSE(entryNamed(QStringLiteral("renamed.txt")).path.isEmpty());
    await([&](auto done) {
        model.setRemotePermissions(entryNamed(QStringLiteral("renamed.txt")), 0640, done);
    });
    // The struct keyword is needed because stat is also the name of a function. The empty braces
    // set the fields to zero.
    struct stat info
    { };
    ASSERT_EQ(::stat(QFile::encodeName(base + QStringLiteral("/renamed.txt")).constData(), &info), 0);
    // The mask removes the file type and keeps the permission bits: 0100640 & 07777 is 0640.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // The same value in the model shows that the listing was renewed after the change, besides the
    // change on disk.
    EXPECT_EQ(entryNamed(QStringLiteral("renamed.txt")).permissions & 07777, 0640u);
    // SFTP removes a directory only when it is empty, so the files and inner folders have to go
    // before "tree" itself.
    await([&](auto done) { model.deleteRemote({entryNamed(QStringLiteral("tree"))}, done); });
    EXPECT_TRUE(entryNamed(QStringLiteral("tree")).path.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral("/tree")));
    // The text after << is evaluated only when the check fails, that is when there is a message to
    // read.
    EXPECT_FALSE(model.errorMessage()) << model.errorMessage()->toStdString();
}
