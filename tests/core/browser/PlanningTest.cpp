/*
 * Checks what the model decides before any file is copied: which transfers it queues, which
 * folders it makes, and when it asks before replacing. PlanBrowser connects to a fake server with
 * a small tree and keeps its transfers waiting, so the queue can be read afterwards. Its plan()
 * starts a request, answers the question if a choice is given, and waits for the request's
 * callback. The tests then compare queued() and made(), which turn the model's transfers and the
 * client's recorded calls into text. The local side is a real temporary folder.
 */
#include "BrowserTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using Choice = FileBrowserModel::ConflictChoice;

namespace {

// A connected browser over a fake server whose transfers wait, so that planning is seen alone.
struct PlanBrowser : FakeBrowser
{
    QTemporaryDir dir;
    QString local = QFileInfo(dir.path()).canonicalFilePath();

    // setUp runs after the standard tree is filled in, so a test can extend or override it.
    explicit PlanBrowser(std::function<void(FakeRemoteClient&)> setUp = {})
    {
        // Captures setUp by value, because the stored function is kept after the constructor's
        // parameter is gone. It is set before open() and connect(), so that the fake client is
        // filled when the first listing is made.
        prepare = [setUp](FakeRemoteClient& client) {
            client.holdTransfers = true;
            // The mode carries the file type: 0100000 is a regular file, 040000 a directory and
            // 0120000 a symbolic link. The last number is the size.
            client.folders[QStringLiteral("/home/me")] = {
                FakeRemoteClient::entry(QStringLiteral("/home/me/a.txt"), 0100644, 5),
                FakeRemoteClient::entry(QStringLiteral("/home/me/tree"), 040755),
                FakeRemoteClient::entry(QStringLiteral("/home/me/link"), 0120777, 9),
            };
            client.folders[QStringLiteral("/home/me/tree")] = {
                FakeRemoteClient::entry(QStringLiteral("/home/me/tree/.dot"), 0100644, 1),
                FakeRemoteClient::entry(QStringLiteral("/home/me/tree/sub"), 040755),
            };
            client.folders[QStringLiteral("/home/me/tree/sub")]
                = {FakeRemoteClient::entry(QStringLiteral("/home/me/tree/sub/deep.txt"), 0100644, 3)};
            // Present but empty, so an upload to "/" finds nothing to replace.
            client.folders[QStringLiteral("/")] = {};
            if (setUp)
                setUp(client);
        };
        Session session = sftpSession();
        // Downloads to model.localPath() therefore land in the temporary folder.
        session.sftpLocalPath = local;
        open(session);
        connect();
    }
    // A name that isn't listed gives an empty entry and no failure, so tests must ask for names
    // that prepare put in /home/me.
    RemoteEntry remote(const QString& name) const
    {
        for (const RemoteEntry& entry : model().remoteEntries())
            if (entry.name == name)
                return entry;
        return {};
    }
    // "remote <- local" or "local <- remote" per queued transfer, in queue order.
    QStringList queued() const
    {
        QStringList result;
        for (const auto& transfer : model().transfers()) {
            // Cuts off the temporary folder: with local at /tmp/t, /tmp/t/tree/.dot becomes
            // /tree/.dot.
            const QString path = transfer->localURL.toLocalFile().mid(local.size());
            // The outer parentheses make the suffix apply to both directions. "(keep)" marks a
            // transfer whose overwrite is off.
            result << (transfer->direction == Transfer::Direction::upload
                           ? transfer->remotePath + QStringLiteral(" <- ") + path
                           : path + QStringLiteral(" <- ") + transfer->remotePath)
                    + (transfer->overwrite ? QString() : QStringLiteral(" (keep)"));
        }
        return result;
    }
    // Planning's folder checks and makes. The queue runs while planning walks on, and checks a file
    // it must not replace before its upload: those checks are left out.
    QStringList made() const
    {
        // With "/home/me/b.txt" queued as "(keep)", the call "check /home/me/b.txt" is dropped,
        // while "check /home/me/tree" stays because no transfer has that path.
        QSet<QString> queuedChecks;
        for (const auto& transfer : model().transfers())
            if (transfer->direction == Transfer::Direction::upload && !transfer->overwrite)
                queuedChecks.insert(QStringLiteral("check ") + transfer->remotePath);
        // The pattern is tied to the start of the call, so a path that contains one of these words
        // doesn't match. The order of the calls is kept, and the tests rely on it.
        QStringList result = client().calls.filter(QRegularExpression(QStringLiteral("^(mkdir|check) ")));
        result.removeIf([&](const QString& call) { return queuedChecks.contains(call); });
        return result;
    }
    // Plans, answering the replace question (if one comes) with `choice`.
    void plan(std::function<void(std::function<void()>)> request, std::optional<Choice> choice = std::nullopt)
    {
        // The request has to call back even when it is cancelled or fails, or the last wait runs
        // out. An ASSERT that fails in here leaves only this function; the calling test goes on.
        bool done = false;
        request([&] { done = true; });
        if (choice) {
            // Also ends when the request finishes without asking, so that the next line reports
            // the missing question at once.
            ASSERT_TRUE(QTest::qWaitFor([&] { return model().conflict().has_value() || done; }));
            ASSERT_TRUE(model().conflict().has_value());
            model().answerConflict(*choice);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }));
    }
};

} // namespace

TEST(FileBrowserPlanning, UploadsAskOnceAndWalkFolders)
{
    PlanBrowser browser;
    FileBrowserModel& model = browser.model();
    // On the server a.txt, tree and tree/.dot exist already; b.txt and tree/newsub are new.
    touch(browser.local + QStringLiteral("/a.txt"));
    touch(browser.local + QStringLiteral("/tree/.dot"));
    touch(browser.local + QStringLiteral("/tree/newsub/deep.txt"));
    touch(browser.local + QStringLiteral("/b.txt"));
    const QList<QUrl> items = {QUrl::fromLocalFile(browser.local + QStringLiteral("/b.txt")),
                               QUrl::fromLocalFile(browser.local + QStringLiteral("/tree")),
                               QUrl::fromLocalFile(browser.local + QStringLiteral("/a.txt"))};

    // Cancel: nothing made, nothing queued.
    browser.plan([&](auto done) { model.uploadItems(items, QStringLiteral("/home/me"), done); },
                 Choice::cancel);
    EXPECT_TRUE(model.transfers().isEmpty());
    EXPECT_TRUE(browser.made().isEmpty());

    // The question names the existing top-level names in request order.
    bool done = false;
    // Called directly and not through plan(), so that the question can be read before it is
    // answered. No wait is needed: /home/me is the folder on show, and its names are already
    // known.
    model.uploadItems(items, QStringLiteral("/home/me"), [&] { done = true; });
    ASSERT_TRUE(model.conflict());
    EXPECT_EQ(model.conflict()->names, (QStringList {QStringLiteral("tree"), QStringLiteral("a.txt")}));
    EXPECT_EQ(model.conflict()->destination, QStringLiteral("/home/me"));
    // Skip Existing: the existing file is left out, the existing folder walked (hidden items too).
    model.answerConflict(Choice::skip);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }));
    // tree/.dot exists on the server too, but planning compares only top-level names. It is queued
    // with overwrite off, which leaves the decision to the queue's own check. The flag follows the
    // answer and not the file, so the new b.txt carries it as well.
    EXPECT_EQ(
        browser.queued(),
        (QStringList {QStringLiteral("/home/me/b.txt <- /b.txt (keep)"),
                      QStringLiteral("/home/me/tree/.dot <- /tree/.dot (keep)"),
                      QStringLiteral("/home/me/tree/newsub/deep.txt <- /tree/newsub/deep.txt (keep)")}));
    // Each folder is checked, and made when missing, before what is inside it is queued.
    EXPECT_EQ(
        browser.made(),
        (QStringList {QStringLiteral("check /home/me/tree"), QStringLiteral("check /home/me/tree/newsub"),
                      QStringLiteral("mkdir /home/me/tree/newsub")}));
}

TEST(FileBrowserPlanning, UploadTargetsAndOtherFolders)
{
    PlanBrowser browser;
    FileBrowserModel& model = browser.model();
    touch(browser.local + QStringLiteral("/a.txt"));
    // Another folder than the one on show is listed first; under "/" no doubled "/".
    browser.plan([&](auto done) {
        model.uploadItems({QUrl::fromLocalFile(browser.local + QStringLiteral("/a.txt"))},
                          QStringLiteral("/"), done);
    });
    // Without a question the transfer is queued with overwrite on, hence no "(keep)".
    EXPECT_EQ(browser.queued(), QStringList {QStringLiteral("/a.txt <- /a.txt")});
    EXPECT_TRUE(browser.client().calls.contains(QStringLiteral("list /")));

    // A listing that fails stops the request: nothing is replaced unasked.
    browser.client().unlistable << QStringLiteral("/srv");
    browser.plan([&](auto done) {
        model.uploadItems({QUrl::fromLocalFile(browser.local + QStringLiteral("/a.txt"))},
                          QStringLiteral("/srv"), done);
    });
    // Still the one transfer from the first request.
    EXPECT_EQ(model.transfers().size(), 1);
    EXPECT_EQ(model.errorMessage(), QStringLiteral("Couldn't check /srv: No such file"));

    // A folder that cannot be checked or made: nothing inside it is queued.
    touch(browser.local + QStringLiteral("/x/1"));
    touch(browser.local + QStringLiteral("/y/2"));
    // The two folders fail at different steps: x when it is checked, y when it is made.
    browser.client().uncheckable << QStringLiteral("/home/me/x");
    browser.client().failingPaths << QStringLiteral("/home/me/y");
    browser.plan([&](auto done) {
        model.uploadItems({QUrl::fromLocalFile(browser.local + QStringLiteral("/x")),
                           QUrl::fromLocalFile(browser.local + QStringLiteral("/y"))},
                          QStringLiteral("/home/me"), done);
    });
    // Neither /x/1 nor /y/2 was added. One message is kept at a time, and the one about y is left
    // at the end.
    EXPECT_EQ(model.transfers().size(), 1);
    EXPECT_EQ(model.errorMessage(), QStringLiteral("Couldn't create folder /home/me/y: Permission denied"));
}

// The folders of one level are checked together, then the missing ones made together: a round trip
// for many folders rather than two for each.
TEST(FileBrowserPlanning, AFolderLevelIsCheckedTogetherThenMade)
{
    PlanBrowser browser;
    FileBrowserModel& model = browser.model();
    for (const char* file : {"/level/x/1", "/level/y/2", "/level/z/3"})
        touch(browser.local + QLatin1String(file));
    browser.plan([&](auto done) {
        model.uploadItems({QUrl::fromLocalFile(browser.local + QStringLiteral("/level"))},
                          QStringLiteral("/srv3"), done);
    });
    // The parent is made before its subfolders are looked at. After that the three checks come
    // first and the three makes follow; handling one folder at a time would give check, mkdir,
    // check, mkdir.
    EXPECT_EQ(browser.made(),
              (QStringList {QStringLiteral("check /srv3/level"), QStringLiteral("mkdir /srv3/level"),
                            QStringLiteral("check /srv3/level/x"), QStringLiteral("check /srv3/level/y"),
                            QStringLiteral("check /srv3/level/z"), QStringLiteral("mkdir /srv3/level/x"),
                            QStringLiteral("mkdir /srv3/level/y"), QStringLiteral("mkdir /srv3/level/z")}));
    EXPECT_EQ(browser.queued(),
              (QStringList {QStringLiteral("/srv3/level/x/1 <- /level/x/1"),
                            QStringLiteral("/srv3/level/y/2 <- /level/y/2"),
                            QStringLiteral("/srv3/level/z/3 <- /level/z/3")}));
}

TEST(FileBrowserPlanning, ALinkCycleEnds)
{
    PlanBrowser browser;
    FileBrowserModel& model = browser.model();
    touch(browser.local + QStringLiteral("/loop/file"));
    // "again" points back to the folder it lies in, so a walk that simply followed links would go
    // on through loop/again/again without end.
    ASSERT_TRUE(
        QFile::link(browser.local + QStringLiteral("/loop"), browser.local + QStringLiteral("/loop/again")));
    browser.plan([&](auto done) {
        model.uploadItems({QUrl::fromLocalFile(browser.local + QStringLiteral("/loop"))},
                          QStringLiteral("/srv2"), done);
    });
    // The file is queued once, under its direct path. Nothing is queued through the link.
    EXPECT_EQ(browser.queued(), QStringList {QStringLiteral("/srv2/loop/file <- /loop/file")});
}

TEST(FileBrowserPlanning, DownloadsWalkFoldersAndCopyLinksAsFiles)
{
    PlanBrowser browser;
    FileBrowserModel& model = browser.model();
    touch(browser.local + QStringLiteral("/a.txt"));
    // Deliberately a different order from the server's listing, which has a.txt, tree, link: the
    // queue must follow the request.
    const QList<RemoteEntry> entries
        = {browser.remote(QStringLiteral("link")), browser.remote(QStringLiteral("a.txt")),
           browser.remote(QStringLiteral("tree"))};

    // The question comes because a.txt exists locally.
    browser.plan([&](auto done) { model.downloadEntries(entries, model.localPath(), done); }, Choice::cancel);
    EXPECT_TRUE(model.transfers().isEmpty());
    // Local folders are made during planning, so a cancelled request must end before the walk
    // begins.
    EXPECT_FALSE(QFileInfo::exists(browser.local + QStringLiteral("/tree")));

    browser.plan([&](auto done) { model.downloadEntries(entries, model.localPath(), done); },
                 Choice::replace);
    EXPECT_EQ(
        browser.queued(),
        (QStringList {QStringLiteral("/link <- /home/me/link"), QStringLiteral("/a.txt <- /home/me/a.txt"),
                      QStringLiteral("/tree/.dot <- /home/me/tree/.dot"),
                      QStringLiteral("/tree/sub/deep.txt <- /home/me/tree/sub/deep.txt")}));
    // The transfers are still waiting, so this folder was made by planning itself.
    EXPECT_TRUE(QFileInfo(browser.local + QStringLiteral("/tree/sub")).isDir());
    // The size is taken from the server's entry: 9 is what prepare gave the link.
    EXPECT_EQ(model.transfers().at(0)->size, 9u);
}

TEST(FileBrowserPlanning, DownloadsRefuseNamesThatLeaveTheFolder)
{
    // A step to the parent, a name with a separator, and an empty name: none of them names one
    // file inside the folder.
    for (const QString& bad : {QStringLiteral(".."), QStringLiteral("a/b"), QString()}) {
        PlanBrowser browser([&](FakeRemoteClient& client) {
            RemoteEntry unsafe = FakeRemoteClient::entry(QStringLiteral("/home/me/tree/sub/x"));
            // Only the name is changed and the path stays ordinary, so the refusal has to come
            // from a check of the name.
            unsafe.name = bad;
            client.folders[QStringLiteral("/home/me/tree/sub")].append(unsafe);
        });
        FileBrowserModel& model = browser.model();
        browser.plan([&](auto done) {
            model.downloadEntries({browser.remote(QStringLiteral("tree"))}, model.localPath(), done);
        });
        EXPECT_EQ(model.errorMessage(),
                  QStringLiteral("Couldn't download \u201C") + bad
                      + QStringLiteral("\u201D: the server sent a name that isn't a single file name"));
        // Whatever was queued must still point inside the tree folder.
        for (const auto& transfer : model.transfers())
            EXPECT_TRUE(
                transfer->localURL.toLocalFile().startsWith(browser.local + QStringLiteral("/tree/")));
        // The rest of the request goes on: tree/.dot and tree/sub/deep.txt are queued, and only
        // the bad entry is left out.
        EXPECT_EQ(model.transfers().size(), 2);
    }
}

TEST(FileBrowserPlanning, DownloadWalksReportWhatTheyCannotList)
{
    // Makes the listing of the inner folder fail while its parent still lists.
    PlanBrowser browser(
        [](FakeRemoteClient& client) { client.unlistable << QStringLiteral("/home/me/tree/sub"); });
    FileBrowserModel& model = browser.model();
    browser.plan([&](auto done) {
        model.downloadEntries({browser.remote(QStringLiteral("tree"))}, model.localPath(), done);
    });
    // A folder that can't be listed costs only its own contents. Its sibling .dot is still queued,
    // and the message names the folder.
    EXPECT_EQ(browser.queued(), QStringList {QStringLiteral("/tree/.dot <- /home/me/tree/.dot")});
    EXPECT_EQ(model.errorMessage(), QStringLiteral("Can't open /home/me/tree/sub: No such file"));
}

TEST(FileBrowserPlanning, ANewerQuestionCancelsTheOlderRequest)
{
    PlanBrowser browser;
    FileBrowserModel& model = browser.model();
    touch(browser.local + QStringLiteral("/a.txt"));
    bool first = false;
    bool second = false;
    // plan() would wait for the callback, but this request has to stay open at its question while
    // the next one starts.
    model.downloadEntries({browser.remote(QStringLiteral("a.txt"))}, model.localPath(),
                          [&] { first = true; });
    // The question is there as soon as the call returns. Its id is kept to tell it from the next
    // one, which is about the same file name.
    const QUuid firstQuestion = model.conflict()->id;
    model.uploadItems({QUrl::fromLocalFile(browser.local + QStringLiteral("/a.txt"))},
                      QStringLiteral("/home/me"), [&] { second = true; });
    // The older request ends by calling back before uploadItems returns, so its caller isn't left
    // waiting.
    EXPECT_TRUE(first);
    ASSERT_TRUE(model.conflict());
    EXPECT_NE(model.conflict()->id, firstQuestion);
    model.answerConflict(Choice::replace);
    ASSERT_TRUE(QTest::qWaitFor([&] { return second; }));
    // Only the upload is queued: the answer went to the newer question, and the older download
    // left nothing behind.
    EXPECT_EQ(browser.queued(), QStringList {QStringLiteral("/home/me/a.txt <- /a.txt")});
}
