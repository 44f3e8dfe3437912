/*
 * Exercises the path and listing logic of FTPSession directly, without a server or a socket.
 * prepareMounts() fixes the list of mounts; resolve() then turns a client's path into a normalized
 * virtual path and, where permitted, a real path with its mount, and listEntries() reports what a
 * client would see there. The folder tests must therefore call prepareMounts() first. They share a
 * temporary tree whose links lead inside the shared folder, out of it and to nothing, so that
 * confinement is tested against the real file system.
 */
#include "core/servers/FTPSession.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

namespace {

FTPSettings::Mount mount(const QString& virtualPath, const QString& folder, bool writable = false)
{
    FTPSettings::Mount m;
    // The underscore is there because `virtual` is a C++ keyword.
    m.virtual_ = virtualPath;
    m.folder = folder;
    m.writable = writable;
    return m;
}

// The default content is 5 bytes long, which the size=5 in ListingUsesModificationTimes relies on.
// A failed ASSERT leaves only this helper, not the calling test.
void writeFile(const QString& path, const QByteArray& bytes = "hello")
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

void setModified(const QString& path, const QDateTime& when)
{
    // The two entries are access and modification time. Microseconds are zero, so a date in whole
    // seconds comes back from the disk unchanged and can be compared for equality.
    struct timeval times[2] = {{time_t(when.toSecsSinceEpoch()), 0}, {time_t(when.toSecsSinceEpoch()), 0}};
    // lutimes() changes a link itself where utimes() would change the file it points to.
    ASSERT_EQ(::lutimes(QFile::encodeName(path).constData(), times), 0);
}

TEST(FTPSessionPathsTest, NormalizesAgainstTheCurrentFolder)
{
    // "a//b/./c/.." from /x goes through x, a, b, c, ignores the empty and "." pieces and drops c
    // again, giving /x/a/b. A ".." at the root has no effect, so three of them from /pub/a still
    // end at /etc/passwd in the virtual tree. Backslashes separate like slashes, and a leading one
    // makes the path absolute. Spaces belong to the name.
    const struct
    {
        const char* path;
        const char* cwd;
        const char* expected;
    } cases[] = {
        {"..", "/", "/"},
        {"./", "/", "/"},
        {"/..", "/", "/"},
        {"../..", "/", "/"},
        {"", "/", "/"},
        {"a//b/./c/..", "/x", "/x/a/b"},
        {"\\configs\\new", "/x", "/configs/new"},
        {"configs/", "/", "/configs"},
        {"../../../etc/passwd", "/pub/a", "/etc/passwd"},
        {" spaced ", "/", "/ spaced "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FTPSession::normalizePath(c.path, c.cwd), c.expected) << c.path << " from " << c.cwd;
}

TEST(FTPSessionPathsTest, PreparesMountsLongestFirstAndDropsEmptyFolders)
{
    FTPSession session;
    // With each folder empty no mount is left, which is reported as failure.
    EXPECT_FALSE(session.prepareMounts({mount("/", ""), mount("/x", "")}));
    // An empty virtual path becomes "/" and "configs/" becomes "/configs". The two "/pub" mounts
    // have equal length and keep the order in which they were given.
    ASSERT_TRUE(session.prepareMounts({mount("", "/a"), mount("configs/", "/b"), mount("/pub", "/c"),
                                       mount("/pub", "/d"), mount("/x", "")}));
    QStringList order;
    for (const auto& m : session.mounts())
        order << m.virtual_ + "=" + m.folder;
    EXPECT_EQ(order, QStringList({"/configs=/b", "/pub=/c", "/pub=/d", "/=/a"}));
}

class FTPSessionFolders : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString shared; // the shared folder
    QString outside;
    FTPSession session;

    void SetUp() override
    {
        // Resolved paths are real paths: the temporary folder itself may lie behind a link.
        const QString base = QFileInfo(dir.path()).canonicalFilePath();
        shared = base + "/shared";
        outside = base + "/outside";
        QDir().mkpath(shared + "/sub/deeper");
        QDir().mkpath(outside);
        writeFile(shared + "/file.txt");
        writeFile(shared + "/sub/inner.txt");
        writeFile(outside + "/secret.txt");
        // QFile::link() takes the target first and the link's own name second.
        QFile::link(outside + "/secret.txt", shared + "/escape.txt");
        QFile::link(outside, shared + "/escapedir");
        QFile::link(shared + "/sub", shared + "/inside");
        // A relative target counts from the folder that holds the link, so this one reaches
        // shared/sub/inner.txt.
        QFile::link("sub/inner.txt", shared + "/relative");
        QFile::link(outside + "/missing.txt", shared + "/dangling-out");
        QFile::link("sub/missing.txt", shared + "/dangling-in");
        // Leads to outside/new, which does not exist: a link can point out of the mount even when
        // there is nothing at its end.
        QFile::link("../outside/new", shared + "/dangling-dir");
    }
};

TEST_F(FTPSessionFolders, MapsVirtualPathsToRealPathsInsideTheMount)
{
    ASSERT_TRUE(session.prepareMounts({mount("/pub", shared, true)}));
    // Missing files resolve too, since uploads need a path: inside/new.txt follows the link in its
    // folder part and becomes sub/new.txt. A broken link that stays inside keeps its own path,
    // while one leading out is refused. "/public" shares its first letters with "/pub" but is a
    // different name, so no mount covers it.
    const struct
    {
        const char* path;
        const char* virtualPath;
        QString real; // empty: refused
    } cases[] = {
        {"/pub", "/pub", shared},
        {"/pub/file.txt", "/pub/file.txt", shared + "/file.txt"},
        {"/pub/sub/../file.txt", "/pub/file.txt", shared + "/file.txt"},
        {"/pub/../pub/sub/inner.txt", "/pub/sub/inner.txt", shared + "/sub/inner.txt"},
        {"/pub/new.bin", "/pub/new.bin", shared + "/new.bin"},
        {"/pub/nofolder/new.bin", "/pub/nofolder/new.bin", shared + "/nofolder/new.bin"},
        {"/pub/inside/inner.txt", "/pub/inside/inner.txt", shared + "/sub/inner.txt"},
        {"/pub/inside/new.txt", "/pub/inside/new.txt", shared + "/sub/new.txt"},
        {"/pub/relative", "/pub/relative", shared + "/sub/inner.txt"},
        {"/pub/dangling-in", "/pub/dangling-in", shared + "/dangling-in"},
        {"/pub/escape.txt", "/pub/escape.txt", {}},
        {"/pub/escapedir", "/pub/escapedir", {}},
        {"/pub/escapedir/secret.txt", "/pub/escapedir/secret.txt", {}},
        {"/pub/escapedir/new.txt", "/pub/escapedir/new.txt", {}},
        {"/pub/dangling-out", "/pub/dangling-out", {}},
        {"/pub/dangling-dir", "/pub/dangling-dir", {}},
        {"/pub/dangling-dir/x", "/pub/dangling-dir/x", {}},
        {"/public", "/public", {}},
        {"/", "/", {}},
        {"/pub/../../outside/secret.txt", "/outside/secret.txt", {}},
    };
    for (const auto& c : cases) {
        const auto resolved = session.resolve(c.path);
        EXPECT_EQ(resolved.virtualPath, c.virtualPath) << c.path;
        // A refused path has neither a real path nor a mount, yet its virtual path is still filled
        // in, as checked above for both outcomes.
        if (c.real.isEmpty()) {
            EXPECT_FALSE(resolved.path) << c.path << " -> " << resolved.path.value_or("").toStdString();
            EXPECT_FALSE(resolved.mount) << c.path;
        } else {
            EXPECT_EQ(resolved.path.value_or("<none>"), c.real) << c.path;
            ASSERT_TRUE(resolved.mount) << c.path;
            EXPECT_TRUE(resolved.mount->writable);
        }
    }
}

TEST_F(FTPSessionFolders, LongestMountWinsAndTheCurrentFolderCounts)
{
    // The mounts overlap and differ in `writable`, so that flag tells which one answered.
    // "/public" must fall to the root mount, as a mount matches whole names only.
    ASSERT_TRUE(session.prepareMounts({mount("/", shared), mount("/pub", shared + "/sub", true)}));
    EXPECT_EQ(session.resolve("/pub/inner.txt").path.value_or(""), shared + "/sub/inner.txt");
    EXPECT_TRUE(session.resolve("/pub/inner.txt").mount->writable);
    EXPECT_EQ(session.resolve("/public").path.value_or(""), shared + "/public");
    EXPECT_FALSE(session.resolve("/public").mount->writable);
    session.setCwd("/pub");
    EXPECT_EQ(session.resolve("inner.txt").path.value_or(""), shared + "/sub/inner.txt");
    EXPECT_EQ(session.resolve("").virtualPath, "/pub");
    // The ".." is worked out in the virtual tree: from /pub the path becomes /file.txt, and the
    // root mount answers it.
    EXPECT_EQ(session.resolve("../file.txt").path.value_or(""), shared + "/file.txt");
}

TEST_F(FTPSessionFolders, MountAtTheFileSystemRootContainsEverything)
{
    // This folder already ends in a slash. A containment check that simply appended another would
    // look for "//" and refuse everything below the root.
    ASSERT_TRUE(session.prepareMounts({mount("/", "/")}));
    EXPECT_EQ(session.resolve(outside + "/secret.txt").path.value_or(""), outside + "/secret.txt");
}

TEST_F(FTPSessionFolders, VirtualFoldersLeadToDeeperMounts)
{
    // Nothing is mounted at /images itself; it exists only as a step on the way to
    // /images/switches.
    ASSERT_TRUE(
        session.prepareMounts({mount("/configs", shared), mount("/images/switches", shared + "/sub")}));
    // The order follows the prepared mounts, longest first: /images/switches comes before
    // /configs, so "images" precedes "configs".
    EXPECT_EQ(session.virtualChildren("/"), QStringList({"images", "configs"}));
    EXPECT_EQ(session.virtualChildren("/images"), QStringList({"switches"}));
    EXPECT_TRUE(session.isVirtualFolder("/"));
    EXPECT_TRUE(session.isVirtualFolder("/images"));
    EXPECT_FALSE(session.isVirtualFolder("/images/other"));
    // A purely virtual folder can be listed but has no real path.
    EXPECT_FALSE(session.resolve("/images").path);
    EXPECT_EQ(session.resolve("/images/switches/inner.txt").path.value_or(""), shared + "/sub/inner.txt");

    const auto root = session.listEntries("/");
    ASSERT_TRUE(root);
    ASSERT_EQ(root->size(), 2);
    EXPECT_EQ((*root)[0].name, "images");
    EXPECT_EQ((*root)[1].name, "configs");
    // These entries are made up from the mount names, so they carry no size and cannot be written
    // to, whatever the mounts allow.
    for (const auto& entry : *root) {
        EXPECT_TRUE(entry.isDir);
        EXPECT_FALSE(entry.writable);
        EXPECT_EQ(entry.size, 0u);
    }
    EXPECT_FALSE(session.listEntries("/images/other"));
}

TEST_F(FTPSessionFolders, ListsSortedVisibleEntriesAndFollowsLinks)
{
    // Created out of order on purpose. The expected result ignores case and compares digits as
    // numbers, which puts File2 between file1 and file10.
    for (const char* name : {"file10", "File2", "file1", ".hidden", "b"})
        writeFile(shared + "/sub/deeper/" + name, "12345");
    QDir().mkpath(shared + "/sub/deeper/zdir");
    QFile::link(shared + "/sub/deeper/zdir", shared + "/sub/deeper/linkdir");
    // Out of the shared folder: shown as the link itself, nothing of its target.
    QFile::link(shared + "/sub", shared + "/sub/deeper/outdir");
    QFile::link(shared + "/sub/deeper/gone", shared + "/sub/deeper/broken");
    QDir().mkpath(shared + "/sub/deeper/zdir");
    // The root mount is the deeper folder, so shared/sub is outside it although it lies within
    // `shared`. The second mount adds a virtual folder with the same name as a real file, and
    // "file1" must appear just once.
    ASSERT_TRUE(session.prepareMounts({mount("/", shared + "/sub/deeper"), mount("/file1", shared, true)}));

    const auto entries = session.listEntries("/");
    ASSERT_TRUE(entries);
    QStringList names;
    for (const auto& e : *entries)
        names << e.name;
    // Real entries in natural order, then the virtual folder that no real item shadows.
    EXPECT_EQ(names, QStringList({"b", "broken", "file1", "File2", "file10", "linkdir", "outdir", "zdir"}));
    // Only for names known to be in the listing, because the iterator is dereferenced without a
    // check for the end.
    const auto find = [&](const QString& name) {
        return *std::find_if(entries->begin(), entries->end(), [&](const auto& e) { return e.name == name; });
    };
    EXPECT_TRUE(find("linkdir").isDir);
    EXPECT_FALSE(find("outdir").isDir);
    EXPECT_FALSE(find("broken").isDir);
    EXPECT_FALSE(find("file1").isDir); // the real file wins over the mount's virtual folder
    EXPECT_EQ(find("b").size, 5u);

    // Listing a file gives a single entry for the file itself.
    const auto single = session.listEntries("/File2");
    ASSERT_TRUE(single);
    ASSERT_EQ(single->size(), 1);
    EXPECT_EQ((*single)[0].name, "File2");
    EXPECT_FALSE(session.listEntries("/nothing"));
    EXPECT_TRUE(session.listEntries("/.hidden")); // named directly it still resolves
}

TEST(FTPSessionEntryTest, WritesFactsAndLsLinesUnderTwoTimeZones)
{
    const QDateTime changed(QDate(2024, 1, 7), QTime(9, 5, 3), Qt::UTC);
    const FTPSession::Entry file {"a b.txt", false, 5, changed, false};
    // Facts give the time in UTC, whatever zone the date carries: the Tokyo value below is
    // 18:05:03 there and is still written as 090503.
    EXPECT_EQ(file.factsLine(), "type=file;size=5;modify=20240107090503;perm=r; a b.txt");
    EXPECT_EQ((FTPSession::Entry {"d", true, 0, changed, true}).factsLine(),
              "type=dir;size=0;modify=20240107090503;perm=elcdmf; d");
    EXPECT_EQ((FTPSession::Entry {"d", true, 0, changed, false}).factsLine(),
              "type=dir;size=0;modify=20240107090503;perm=el; d");
    EXPECT_EQ((FTPSession::Entry {"f", false, 1, changed, true}).factsLine(),
              "type=file;size=1;modify=20240107090503;perm=rwdf; f");
    EXPECT_EQ(mlsxTime(changed.toTimeZone(QTimeZone("Asia/Tokyo"))), "20240107090503");

    const QTimeZone berlin("Europe/Berlin");
    const QTimeZone newYork("America/New_York");
    // Ten days later is well within the recent range, so the time of day is shown. 09:05 UTC in
    // January is 10:05 in Berlin and 04:05 in New York.
    const QDateTime soon = changed.addDays(10);
    EXPECT_EQ(file.lsLine(soon, berlin), "-r--r--r-- 1 ftp ftp            5 Jan 07 10:05 a b.txt");
    EXPECT_EQ(file.lsLine(soon, newYork), "-r--r--r-- 1 ftp ftp            5 Jan 07 04:05 a b.txt");
    // Older than 180 days shows the year after two spaces; exactly 180 days still shows the time.
    EXPECT_EQ(file.lsLine(changed.addSecs(15552001), berlin),
              "-r--r--r-- 1 ftp ftp            5 Jan 07  2024 a b.txt");
    EXPECT_EQ(file.lsLine(changed.addSecs(15552000), berlin),
              "-r--r--r-- 1 ftp ftp            5 Jan 07 10:05 a b.txt");
    // Here the change lies three days in the future, as with a clock that runs behind; it is
    // treated as recent.
    EXPECT_EQ(file.lsLine(changed.addDays(-3), newYork),
              "-r--r--r-- 1 ftp ftp            5 Jan 07 04:05 a b.txt");
    // A New Year's Eve change is still December in New York.
    const FTPSession::Entry big {"x", true, 1234567890123ULL,
                                 QDateTime(QDate(2024, 1, 1), QTime(2, 0), Qt::UTC), true};
    EXPECT_EQ(big.lsLine(soon, newYork), "drwxr-xr-x 1 ftp ftp 1234567890123 Dec 31 21:00 x");
    // The first 21 characters hold the mode, the link count and the owner columns, which leaves
    // size and date out of the comparison.
    EXPECT_EQ((FTPSession::Entry {"r", true, 0, changed, false}).lsLine(soon, berlin).left(21),
              "dr-xr-xr-x 1 ftp ftp ");
    EXPECT_EQ((FTPSession::Entry {"w", false, 0, changed, true}).lsLine(soon, berlin).left(21),
              "-rw-r--r-- 1 ftp ftp ");
}

TEST_F(FTPSessionFolders, ListingUsesModificationTimes)
{
    const QDateTime when(QDate(2023, 3, 4), QTime(5, 6, 7), Qt::UTC);
    setModified(shared + "/file.txt", when);
    ASSERT_TRUE(session.prepareMounts({mount("/", shared)}));
    const auto entries = session.listEntries("/file.txt");
    ASSERT_TRUE(entries && entries->size() == 1);
    EXPECT_EQ((*entries)[0].date, when);
    // perm=r comes from the read-only mount; the test has just written the file itself, so it is
    // writable on disk.
    EXPECT_EQ((*entries)[0].factsLine(), "type=file;size=5;modify=20230304050607;perm=r; file.txt");
}

} // namespace
