/*
 * These tests run the browser's local side against real files in temporary folders. Each one opens
 * a model through LocalBrowser::openAt, changes the disk directly or through the model, and
 * compares the entries, path, selection or message that the model then reports. Local work is
 * finished when the call returns, so results are checked at once. The listing test also connects
 * to the fake server, because the switch for hidden items affects the remote side too.
 */
#include "BrowserTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Sorted, so that comparisons don't depend on the order in which the model lists entries.
QStringList names(const QList<LocalEntry>& entries)
{
    QStringList result;
    for (const LocalEntry& entry : entries)
        result << entry.name;
    result.sort();
    return result;
}

struct LocalBrowser : FakeBrowser
{
    QTemporaryDir dir;
    // Canonical, because paths are compared as text and the temporary folder may be reached
    // through a symbolic link. It reads dir, so it must stay declared after it: members are
    // initialized in that order.
    QString base = QFileInfo(dir.path()).canonicalFilePath();

    // Passes the folder on unchanged, so an empty string reaches the model as a session without a
    // local folder.
    FileBrowserModel& openAt(const QString& folder)
    {
        Session session = sftpSession();
        session.sftpLocalPath = folder;
        return open(session);
    }
};

} // namespace

TEST(FileBrowserLocal, StartsInTheSessionsFolderOrHome)
{
    LocalBrowser browser;
    EXPECT_EQ(browser.openAt(QString()).localPath(), QUrl::fromLocalFile(QDir::homePath()));
    // mkpath also succeeds when the folder is already there, so the test can be repeated. The
    // leading "~" must then expand: with the home folder /home/u, "~/transfers" opens
    // /home/u/transfers.
    QDir(QDir::homePath()).mkpath(QStringLiteral("transfers"));
    EXPECT_EQ(browser.openAt(QStringLiteral("~/transfers")).localPath(),
              QUrl::fromLocalFile(QDir::homePath() + QStringLiteral("/transfers")));
}

TEST(FileBrowserLocal, ListingHiddenItemsAndTheSelection)
{
    LocalBrowser browser;
    touch(browser.base + QStringLiteral("/.hidden"));
    FileBrowserModel& model = browser.openAt(browser.base);
    browser.connect();
    // Hidden items are off at first, so a folder that holds nothing but .hidden lists as empty.
    EXPECT_TRUE(model.localEntries().isEmpty());

    // The switch lists both sides again.
    const int listings = browser.client().calls.filter(QStringLiteral("list ")).size();
    model.setShowHidden(true);
    EXPECT_EQ(names(model.localEntries()), QStringList {QStringLiteral(".hidden")});
    // The local side was already listed again when setShowHidden returned. The remote listing
    // comes later, so it is seen by the count of "list" calls growing past the number taken before
    // the switch.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return browser.client().calls.filter(QStringLiteral("list ")).size() > listings; }));

    touch(browser.base + QStringLiteral("/one"), "12345");
    touch(browser.base + QStringLiteral("/two"));
    QDir(browser.base).mkdir(QStringLiteral("folder"));
    model.reloadLocal();
    // The loop covers .hidden as well as the three new items, since hidden items are still shown.
    for (const LocalEntry& entry : model.localEntries()) {
        EXPECT_EQ(entry.path, browser.base + QLatin1Char('/') + entry.name);
        EXPECT_EQ(entry.url, QUrl::fromLocalFile(entry.path));
        EXPECT_TRUE(entry.modified.isValid());
        EXPECT_FALSE(entry.owner.isEmpty());
        if (entry.name == QLatin1String("folder")) {
            EXPECT_TRUE(entry.isDirectory);
            // A folder reports 0, not the size the file system gives the directory itself.
            EXPECT_EQ(entry.size, 0u);
        } else if (entry.name == QLatin1String("one")) {
            EXPECT_EQ(entry.size, 5u);
            EXPECT_FALSE(entry.isDirectory);
        }
    }

    // A reload keeps the selection minus what vanished.
    model.setLocalSelection({browser.base + QStringLiteral("/one"), browser.base + QStringLiteral("/two")});
    QFile::remove(browser.base + QStringLiteral("/one"));
    model.reloadLocal();
    // The selection is a set of full paths. The removed "one" must drop out of it, not just out of
    // the listing.
    EXPECT_EQ(model.localSelection(), QSet<QString> {browser.base + QStringLiteral("/two")});
    EXPECT_EQ(names(model.selectedLocalEntries()), QStringList {QStringLiteral("two")});
}

TEST(FileBrowserLocal, Navigation)
{
    LocalBrowser browser;
    QDir(browser.base).mkpath(QStringLiteral("x/y"));
    touch(browser.base + QStringLiteral("/file"));
    FileBrowserModel& model = browser.openAt(browser.base);

    // The same URL pushes nothing; another address of the same folder is pushed.
    model.openLocalFolder(QUrl::fromLocalFile(browser.base), true);
    EXPECT_TRUE(model.localBack().isEmpty());
    model.openLocalFolder(QUrl::fromLocalFile(browser.base + QStringLiteral("/x/../x")), true);
    // The dotted address is reduced to /x before it becomes the current path, and the folder that
    // was left goes on the back stack.
    EXPECT_EQ(model.localPath(), QUrl::fromLocalFile(browser.base + QStringLiteral("/x")));
    EXPECT_EQ(model.localBack(), QList<QUrl> {QUrl::fromLocalFile(browser.base)});
    // The current path is stored in its reduced form, so the plain address now counts as the same
    // URL and the stack stays at one.
    model.openLocalFolder(QUrl::fromLocalFile(browser.base + QStringLiteral("/x")), true);
    EXPECT_EQ(model.localBack().size(), 1);

    // A file or a missing path is not a folder.
    for (const QString& path :
         {browser.base + QStringLiteral("/file"), browser.base + QStringLiteral("/missing")}) {
        model.openLocalFolder(QUrl::fromLocalFile(path), true);
        EXPECT_EQ(model.errorMessage(),
                  QStringLiteral("\u201C") + path
                      + QStringLiteral("\u201D isn't a folder on this computer."));
        EXPECT_EQ(model.localPath(), QUrl::fromLocalFile(browser.base + QStringLiteral("/x")));
    }

    model.goUpLocal();
    EXPECT_EQ(model.localPath(), QUrl::fromLocalFile(browser.base));
    // After the step up, two Back steps must be enough to empty the stack and end in the base
    // folder.
    model.goBackLocal();
    model.goBackLocal();
    EXPECT_EQ(model.localPath(), QUrl::fromLocalFile(browser.base));
    EXPECT_TRUE(model.localBack().isEmpty());
    // Back on an empty stack leaves the path as it is.
    model.goBackLocal();
    EXPECT_EQ(model.localPath(), QUrl::fromLocalFile(browser.base));
}

TEST(FileBrowserLocal, CreateAndRename)
{
    LocalBrowser browser;
    touch(browser.base + QStringLiteral("/a"), "first");
    touch(browser.base + QStringLiteral("/b"), "second");
    FileBrowserModel& model = browser.openAt(browser.base);

    // An empty name makes no folder. The check for a message further down comes after this call
    // and the next.
    model.makeLocalFolder(QString());
    model.makeLocalFolder(QStringLiteral("new"));
    EXPECT_TRUE(QFileInfo(browser.base + QStringLiteral("/new")).isDir());
    EXPECT_TRUE(names(model.localEntries()).contains(QStringLiteral("new")));
    EXPECT_FALSE(model.errorMessage());
    model.makeLocalFolder(QStringLiteral("new"));
    EXPECT_EQ(model.errorMessage(), QStringLiteral("Couldn't create \u201Cnew\u201D: File exists"));

    // A copy, because the model's list changes with later reloads. It stays valid for all three
    // renames, as the first two leave the file where it is.
    LocalEntry entryA;
    for (const LocalEntry& entry : model.localEntries())
        if (entry.name == QLatin1String("a"))
            entryA = entry;
    // Clears the message of the failed folder, so that the next check shows that renaming to the
    // same name sets none.
    model.setErrorMessage(std::nullopt);
    model.renameLocal(entryA, QStringLiteral("a"));
    EXPECT_FALSE(model.errorMessage());
    // Onto an existing name: refused, both files intact.
    model.renameLocal(entryA, QStringLiteral("b"));
    EXPECT_EQ(model.errorMessage(), QStringLiteral("Couldn't rename \u201Ca\u201D: File exists"));
    // A plain POSIX rename would silently replace the target, so the contents are compared and not
    // just the names.
    QFile first(browser.base + QStringLiteral("/a"));
    QFile second(browser.base + QStringLiteral("/b"));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), "first");
    EXPECT_EQ(second.readAll(), "second");
    model.renameLocal(entryA, QStringLiteral("c"));
    EXPECT_EQ(names(model.localEntries()),
              (QStringList {QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("new")}));
}

TEST(FileBrowserLocal, TrashStopsAtTheFirstFailure)
{
    LocalBrowser browser;
    // The Trash lives in the test's own data folder.
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(browser.base + QStringLiteral("/data")));
    QDir(browser.base).mkpath(QStringLiteral("data"));
    QDir(browser.base).mkpath(QStringLiteral("files"));
    // The model shows this folder and not the base, so the Trash's data folder doesn't appear
    // among the entries.
    const QString files = browser.base + QStringLiteral("/files");
    for (const QString& name : {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")})
        touch(files + QLatin1Char('/') + name);
    FileBrowserModel& model = browser.openAt(files);
    QList<LocalEntry> entries = model.localEntries();
    // Puts the file that will fail in the middle, with one item before it and one after.
    std::sort(entries.begin(), entries.end(),
              [](const LocalEntry& l, const LocalEntry& r) { return l.name < r.name; });
    ASSERT_EQ(entries.size(), 3);
    // Removed after the listing was taken, so the model is handed an entry whose file is gone.
    QFile::remove(files + QStringLiteral("/2"));
    model.trashLocal(entries);
    EXPECT_TRUE(
        model.errorMessage()
        && model.errorMessage()->startsWith(QStringLiteral("Couldn't move \u201C2\u201D to the Trash: ")));
    // 1 was moved, 2 failed and 3 was not tried. Only 3 is left, which also shows that the folder
    // is listed again after a failure.
    EXPECT_EQ(names(model.localEntries()), QStringList {QStringLiteral("3")});
    EXPECT_TRUE(QFileInfo::exists(browser.base + QStringLiteral("/data/Trash/files/1")));
    qputenv("XDG_DATA_HOME", dataHome);
}
