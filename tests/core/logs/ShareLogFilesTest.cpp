#include "core/session/ShareLogFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace ShareLogFiles;

namespace {

struct ShareLogFilesTest : ::testing::Test
{
    QTemporaryDir dir;
    QString logs = dir.filePath("logs");
    QDateTime base = QDateTime::currentDateTime().addDays(-1);

    // A file under the log folder, changed `minutes` after the base time.
    QString put(const QString& relative, int minutes, const QByteArray& text = "log\n")
    {
        const QString path = QDir(logs).filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.flush();
        EXPECT_TRUE(file.setFileTime(base.addSecs(minutes * 60), QFileDevice::FileModificationTime));
        return path;
    }

    // The listed paths relative to the log folder, a "C " before a commands-only one.
    QStringList listed(const QList<LogFile>& files)
    {
        QStringList out;
        for (const LogFile& f : files)
            out << (f.commandsOnly ? "C " : "") + QDir(logs).relativeFilePath(f.path);
        return out;
    }

    static mode_t modeOf(const QString& path)
    {
        struct stat st
        { };
        ::lstat(QFile::encodeName(path).constData(), &st);
        return st.st_mode & 0777;
    }
};

TEST_F(ShareLogFilesTest, ListsTheSessionsFourFoldersNewestFirst)
{
    put("core-sw1 2025-01-01 10-00-00.log", 10);
    put("core-sw1/core-sw1 2025-01-02 10-00-00.log", 20);
    put("Commands/core-sw1_2025-01-01.log", 30);
    put("Commands/core-sw1/core-sw1_2025-01-02.log", 40);
    put("core-sw1 upper.LOG", 50);
    put(".core-sw1 hidden.log", 60);
    put("core-sw1 .hidden-too.log", 5);
    put("core sw2 2025-01-03 10-00-00.log", 70);
    put("Commands/core sw2_x.log", 65);
    put("core-sw1/deeper/core-sw1 deep.log", 80);
    put("other 2025.log", 90);
    // A link whose attributes cannot be read: listed last, size 0.
    QFile::link(dir.filePath("gone"), QDir(logs).filePath("core-sw1 dangling.log"));

    const auto files = findLogFiles(logs, "core/sw1", std::nullopt);
    EXPECT_EQ(
        listed(files),
        (QStringList {"C Commands/core-sw1/core-sw1_2025-01-02.log", "C Commands/core-sw1_2025-01-01.log",
                      "core-sw1/core-sw1 2025-01-02 10-00-00.log", "core-sw1 2025-01-01 10-00-00.log",
                      "core-sw1 .hidden-too.log", "core-sw1 dangling.log"}));
    EXPECT_EQ(files.last().size, 0);
    EXPECT_FALSE(files.last().date.isValid());
    EXPECT_EQ(files.first().size, 4);

    // "core" also finds "core sw2 …" by prefix, not core-sw1's (nor "core sw2_…", whose prefix is
    // not "core_").
    EXPECT_EQ(listed(findLogFiles(logs, "core", std::nullopt)),
              QStringList {"core sw2 2025-01-03 10-00-00.log"});
    EXPECT_TRUE(findLogFiles(dir.filePath("missing"), "core", std::nullopt).isEmpty());
}

TEST_F(ShareLogFilesTest, PreselectIsListedOnceAndSelected)
{
    const QString old = put("sw 1.log", 1);
    const QString newest = put("sw 2.log", 2);
    const QString outside = put("elsewhere.txt", 0);

    // Found by the folder and preselected: once, with its first finding.
    auto files = findLogFiles(logs, "sw", old);
    EXPECT_EQ(files.size(), 2);
    EXPECT_EQ(initialSelection(files, old), old);
    // Through another spelling of the same path.
    EXPECT_EQ(initialSelection(files, logs + "/./sw 1.log"), old);

    // Outside the naming rules: listed and selected.
    files = findLogFiles(logs, "sw", outside);
    EXPECT_EQ(listed(files), (QStringList {"sw 2.log", "sw 1.log", "elsewhere.txt"}));
    EXPECT_EQ(initialSelection(files, outside), outside);

    // Gone: not listed; the newest is selected.
    files = findLogFiles(logs, "sw", dir.filePath("logs/sw 0.log"));
    EXPECT_EQ(files.size(), 2);
    EXPECT_EQ(initialSelection(files, dir.filePath("logs/sw 0.log")), newest);
    EXPECT_EQ(initialSelection({}, std::nullopt), QString());

    EXPECT_EQ(shareNameFor({old}), "sw 1.log");
    EXPECT_EQ(shareNameFor({old, newest}), "");
}

TEST_F(ShareLogFilesTest, PrepareFilesAppliesTheNameByCopyOrRename)
{
    const QString source = put("sw 1.log", 1, "secret config\n");
    const QString other = put("sw 2.log", 2);
    const QString share = dir.filePath("run/Vornhelm Share");
    QDir().mkpath(dir.filePath("run"));

    // Several files, or an unchanged or blank name: the files as they are, nothing copied.
    for (const auto& [selection, name] :
         {std::pair {QStringList {source, other}, QString("x")},
          std::pair {QStringList {source}, QString("sw 1.log")},
          std::pair {QStringList {source}, QString("  \n")}, std::pair {QStringList {source}, QString()}}) {
        const Prepared p = prepareFiles(selection, name, false, false, share);
        EXPECT_EQ(p.files, selection);
        EXPECT_TRUE(p.error.isEmpty());
    }
    EXPECT_FALSE(QFileInfo::exists(share));

    // A renamed copy: "/" and ":" become "-", ".log" added, another extension kept; 0700 and 0600.
    for (const auto& [typed, made] : {std::pair {"a/b:c", "a-b-c.log"}, std::pair {" x.txt ", "x.txt"}}) {
        const Prepared p = prepareFiles({source}, typed, false, false, share);
        ASSERT_EQ(p.files, QStringList {QDir(share).filePath(made)}) << p.error.toStdString();
        QFile copy(p.files.first());
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), "secret config\n");
        EXPECT_EQ(modeOf(p.files.first()), 0600u);
    }
    EXPECT_EQ(modeOf(share), 0700u);
    EXPECT_TRUE(QFileInfo::exists(source));

    // A recording log is copied even with renaming on.
    Prepared p = prepareFiles({source}, "rec", true, true, share);
    EXPECT_EQ(p.files, QStringList {QDir(share).filePath("rec.log")});
    EXPECT_TRUE(QFileInfo::exists(source));

    // Rename in place: a clash (its own name without ".log" included) shares nothing.
    for (const char* clash : {"sw 2.log", "sw 1"}) {
        p = prepareFiles({source}, clash, true, false, share);
        EXPECT_TRUE(p.files.isEmpty());
        EXPECT_EQ(p.error,
                  QString("There's already a log named “%1”. Pick another name.")
                      .arg(QString(clash).endsWith(".log") ? clash : QString(clash) + ".log"));
    }
    p = prepareFiles({source}, "core uplink", true, false, share);
    const QString target = dir.filePath("logs/core uplink.log");
    EXPECT_EQ(p.files, QStringList {target});
    ASSERT_TRUE(p.renamed);
    EXPECT_EQ(p.renamed->first, source);
    EXPECT_EQ(p.renamed->second, target);
    EXPECT_FALSE(QFileInfo::exists(source));
    // The renamed file is listed though its name lacks the session's prefix.
    EXPECT_EQ(initialSelection(findLogFiles(logs, "sw", target), target), target);
}

TEST_F(ShareLogFilesTest, ShareFolderIsPrivateAndAPlantedLinkIsRefused)
{
    const QString source = put("sw 1.log", 1);
    const QString elsewhere = dir.filePath("elsewhere");
    QDir().mkpath(elsewhere);
    const QString share = dir.filePath("Vornhelm Share");
    ASSERT_TRUE(QFile::link(elsewhere, share));
    Prepared p = prepareFiles({source}, "copy", false, false, share);
    EXPECT_TRUE(p.files.isEmpty());
    EXPECT_TRUE(p.error.startsWith("Couldn't make a renamed copy: ")) << p.error.toStdString();
    EXPECT_TRUE(QDir(elsewhere).isEmpty());

    // A link planted in place of the copy is replaced, not written through.
    QFile::remove(share);
    ASSERT_TRUE(QDir().mkdir(share));
    ::chmod(QFile::encodeName(share).constData(), 0755);
    const QString victim = dir.filePath("victim");
    QFile(victim).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(victim, QDir(share).filePath("copy.log")));
    p = prepareFiles({source}, "copy", false, false, share);
    EXPECT_EQ(p.files, QStringList {QDir(share).filePath("copy.log")});
    EXPECT_EQ(QFileInfo(victim).size(), 0);
    EXPECT_FALSE(QFileInfo(p.files.first()).isSymLink());
    EXPECT_EQ(modeOf(share), 0700u) << "a looser folder is made private";

    // Copies older than a day go when the folder is prepared.
    QFile old(QDir(share).filePath("old.log"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.setFileTime(QDateTime::currentDateTime().addSecs(-25 * 3600), QFileDevice::FileModificationTime);
    old.close();
    ASSERT_TRUE(preparedShareFolder(share, QDateTime::currentDateTime()));
    EXPECT_FALSE(QFileInfo::exists(old.fileName()));
    EXPECT_TRUE(QFileInfo::exists(QDir(share).filePath("copy.log")));

    // An unreadable source shares nothing.
    p = prepareFiles({dir.filePath("logs/none.log")}, "copy2", false, false, share);
    EXPECT_TRUE(p.files.isEmpty());
    EXPECT_TRUE(p.error.startsWith("Couldn't make a renamed copy: "));
}

} // namespace
