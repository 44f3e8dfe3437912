/*
 * Checks the rules for addresses and files in a web tab: how an address becomes an origin key,
 * which files count as Java launch files, how a suggested name is reduced to a plain one and then
 * made unique in its folder, and how the private launch folder is kept. The address and name rules
 * are tried on fixed inputs, while unique names and the launch folder are tested against the real
 * file system.
 */
#include "core/session/WebDownloads.h"
#include "core/model/WebAddresses.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

TEST(WebOriginKey, NamesSchemeHostAndPort)
{
    const struct
    {
        const char* address;
        const char* key; // empty: none
    } cases[] = {
        {"https://10.0.0.1/", "https://10.0.0.1:443"},
        {"HTTP://10.0.0.1/login", "http://10.0.0.1:80"},
        {"https://10.0.0.1:8443/x", "https://10.0.0.1:8443"},
        {"HTTPS://10.0.0.1:443/a", "https://10.0.0.1:443"},
        {"https://SW1.Lab/b", "https://sw1.lab:443"},
        {"file:///etc/passwd", ""},
    };
    for (const auto& c : cases) {
        const auto key = webOriginKey(QUrl(QString::fromUtf8(c.address)));
        EXPECT_EQ(key.value_or(QString()), QString::fromUtf8(c.key)) << c.address;
    }
    EXPECT_FALSE(webOriginKey(std::nullopt));
}

TEST(WebDownloads, LaunchFilesAreKnownByNameOrType)
{
    EXPECT_TRUE(isJavaLaunch("console.JNLP", ""));
    EXPECT_TRUE(isJavaLaunch("launch", "application/x-java-JNLP-file"));
    EXPECT_FALSE(isJavaLaunch("backup.cfg", "application/octet-stream"));
    EXPECT_TRUE(isJavaLaunchAddress(QUrl("https://sw1/ui/Console.Jnlp?x=1")));
    // The ending of the path decides: a query after it does no harm, and a folder called jnlp is
    // not enough.
    EXPECT_FALSE(isJavaLaunchAddress(QUrl("https://sw1/jnlp/index.html")));
    EXPECT_EQ(javaLaunchFileName("launch"), "launch.jnlp");
    EXPECT_EQ(javaLaunchFileName("Console.JNLP"), "Console.JNLP");
    // The folders and the leading dot go first, and the ending is added to the bashrc that
    // remains.
    EXPECT_EQ(javaLaunchFileName("../../.bashrc"), "bashrc.jnlp");
}

TEST(WebDownloads, SuggestedNamesStayPlainFileNames)
{
    const struct
    {
        QString suggested;
        QString safe;
    } cases[] = {
        {"backup.cfg", "backup.cfg"},
        {"../../etc/passwd", "passwd"},
        {"..\\..\\boot.ini", "boot.ini"},
        {".bashrc", "bashrc"},
        {"...", "download"},
        {"", "download"},
        {QString("a\nb\rc\tz") + QChar(0) + ".txt", "abcz.txt"},
        {"  spaced.txt ", "spaced.txt"},
        {"dir/", "download"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(safeDownloadName(c.suggested), c.safe) << c.suggested.toStdString();
    const QString longName = safeDownloadName(QString(500, 'x') + ".cfg");
    // 504 characters come in. The cut falls in the stem, leaving 196 x and the four characters of
    // .cfg.
    EXPECT_EQ(longName.size(), 200);
    EXPECT_TRUE(longName.endsWith(".cfg"));
}

TEST(WebDownloads, UniqueNamesSkipFilesAndRunningDownloads)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    auto touch = [&](const QString& name) {
        QFile file(QDir(folder).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    EXPECT_EQ(uniqueDownloadName(folder, "backup.cfg", {}), "backup.cfg");
    touch("backup.cfg");
    // Numbering starts at 2 and goes before the ending; a name without an ending, like dump below,
    // gets it at the end.
    EXPECT_EQ(uniqueDownloadName(folder, "backup.cfg", {}), "backup 2.cfg");
    touch("backup 2.cfg");
    EXPECT_EQ(uniqueDownloadName(folder, "backup.cfg", {}), "backup 3.cfg");
    // One name is taken by a download still running.
    EXPECT_EQ(uniqueDownloadName(folder, "backup.cfg", {QDir(folder).filePath("backup 3.cfg")}),
              "backup 4.cfg");
    touch("dump");
    EXPECT_EQ(uniqueDownloadName(folder, "dump", {}), "dump 2");
    // A dangling link counts as taken.
    ASSERT_EQ(
        ::symlink("/nonexistent/target", QFile::encodeName(QDir(folder).filePath("link.txt")).constData()),
        0);
    // QFile::exists() follows links and says false for a dangling one, so the link itself has to
    // be looked for.
    EXPECT_EQ(uniqueDownloadName(folder, "link.txt", {}), "link 2.txt");
}

TEST(WebDownloads, LaunchFolderIsPrivate)
{
    const auto folder = javaLaunchFolder();
    ASSERT_TRUE(folder) << folder.error().toStdString();
    struct stat st
    { };
    // lstat looks at the entry itself, where stat would follow a link.
    ASSERT_EQ(::lstat(QFile::encodeName(*folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Loosened, it is made private again; a link in its place is refused.
    ::chmod(QFile::encodeName(*folder).constData(), 0755);
    ASSERT_TRUE(javaLaunchFolder());
    ASSERT_EQ(::lstat(QFile::encodeName(*folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    QTemporaryDir elsewhere;
    // The real folder has to go first, because symlink() fails when its path is already taken.
    ASSERT_TRUE(QDir(*folder).removeRecursively());
    ASSERT_EQ(
        ::symlink(QFile::encodeName(elsewhere.path()).constData(), QFile::encodeName(*folder).constData()),
        0);
    // The link leads to an existing folder and is refused all the same.
    EXPECT_FALSE(javaLaunchFolder());
    ::unlink(QFile::encodeName(*folder).constData());
}

} // namespace
