/*
 * Tests Defaults, a typed key and value store kept in a JSON settings file. Many tests write
 * through one Defaults and look through a second one on the same path, since a new object knows
 * only what reached the file. Beyond plain values they cover batches that delay writing, failed
 * writes, files that can't be read and so are set aside, and a managed file whose values take
 * precedence.
 */
#include "core/platform/Defaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "FileSizeLimit.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class DefaultsTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // The config directory doesn't exist at first. Defaults has to create it with its first write,
    // while tests that plant a file themselves call mkpath() before.
    QString path() const { return dir.filePath(QStringLiteral("config/settings.json")); }
};

TEST_F(DefaultsTest, AbsentKeysReadAsFalseZeroOrNothing)
{
    Defaults d(path());
    EXPECT_FALSE(d.boolean("missing"));
    EXPECT_EQ(d.integer("missing"), 0);
    EXPECT_EQ(d.doubleValue("missing"), 0.0);
    EXPECT_FALSE(d.string("missing").has_value());
    EXPECT_FALSE(d.stringList("missing").has_value());
    EXPECT_FALSE(d.data("missing").has_value());
    EXPECT_FALSE(d.object("missing").isValid());
}

TEST_F(DefaultsTest, ValuesKeepTheirTypeAcrossARestart)
{
    {
        // This object ends with the block, so the one below gets its values from the file alone.
        Defaults d(path());
        d.set("flag", true);
        // Would come back as 42 if digits were taken for a number.
        d.set("digits", QStringLiteral("0042"));
        d.set("empty", QString());
        d.set("size", 7.5);
        d.set("count", 12);
        d.set("names", QStringList {"a", "b"});
        // The length is given because the data starts with a zero byte, which would otherwise end
        // it at once.
        d.set("blob", QByteArray("\x00\x01\xff", 3));
        d.set("map", QVariantMap {{"k", 1}});
    }
    Defaults d(path());
    EXPECT_EQ(d.object("flag").typeId(), QMetaType::Bool);
    EXPECT_TRUE(d.boolean("flag"));
    EXPECT_EQ(d.object("digits").typeId(), QMetaType::QString);
    EXPECT_EQ(d.string("digits"), QStringLiteral("0042"));
    ASSERT_TRUE(d.string("empty").has_value()); // empty is not absent
    EXPECT_TRUE(d.string("empty")->isEmpty());
    EXPECT_EQ(d.doubleValue("size"), 7.5);
    EXPECT_EQ(d.integer("count"), 12);
    EXPECT_EQ(d.stringList("names"), (QStringList {"a", "b"}));
    EXPECT_EQ(d.data("blob"), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(d.object("map").toMap().value("k").toInt(), 1);
}

TEST_F(DefaultsTest, ConversionsBetweenScalarTypes)
{
    Defaults d(path());
    d.set("text", QStringLiteral("12"));
    d.set("yes", QStringLiteral("YES"));
    d.set("number", 3.9);
    d.set("mixed", QVariantList {QStringLiteral("a"), 1});
    EXPECT_EQ(d.integer("text"), 12);
    EXPECT_TRUE(d.boolean("yes"));
    // Cut off, not rounded: 3.9 gives 3. As a boolean, the same value is true because it isn't
    // zero.
    EXPECT_EQ(d.integer("number"), 3);
    EXPECT_TRUE(d.boolean("number"));
    EXPECT_FALSE(d.stringList("mixed").has_value()); // a list with a non-text is no text list
    EXPECT_FALSE(d.data("text").has_value());
}

TEST_F(DefaultsTest, ChangesAreSignalledAndRemoveForgets)
{
    Defaults d(path());
    QSignalSpy spy(&d, &Defaults::changed);
    d.set("key", 1);
    d.set("key", 1); // unchanged: no signal, no write
    d.remove("key");
    d.remove("key");
    // Four calls, two signals: the first set() and the first remove() change something, their
    // repetitions don't.
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("key"));
    EXPECT_FALSE(d.contains("key"));
    // A new object, so this shows that the removal reached the file as well.
    EXPECT_FALSE(Defaults(path()).contains("key"));
}

TEST_F(DefaultsTest, ABatchReachesTheFileWhenItsOutermostScopeEnds)
{
    Defaults d(path());
    d.set("before", 1);
    QSignalSpy spy(&d, &Defaults::changed);
    // Opens the file anew on each call, and so sees what was written and not what d holds in
    // memory.
    const auto onDisk = [this](const char* key) { return Defaults(path()).contains(key); };
    {
        const Defaults::Batch outer(d);
        d.set("a", 1);
        {
            // The end of this inner scope must not write, as the outer one is still open; the
            // checks after it rely on that.
            const Defaults::Batch inner(d);
            d.set("b", 2);
            d.remove("before");
        }
        // Read and signalled at once, written only at the end.
        EXPECT_EQ(d.integer("b"), 2);
        // The changes to a, b and before, each signalled although none is on disk yet.
        EXPECT_EQ(spy.count(), 3);
        EXPECT_TRUE(onDisk("before"));
        EXPECT_FALSE(onDisk("a"));
        EXPECT_FALSE(onDisk("b"));
        // Written now on request; what follows waits for the end again.
        d.saveBatchNow();
        EXPECT_TRUE(onDisk("a"));
        EXPECT_FALSE(onDisk("before"));
        d.set("c", 3);
        EXPECT_FALSE(onDisk("c"));
    }
    EXPECT_TRUE(onDisk("c"));
    // After the batch, each change is written at once as before.
    d.set("d", 4);
    EXPECT_TRUE(onDisk("d"));
}

TEST_F(DefaultsTest, ABatchLeftByAnExceptionStillWrites)
{
    Defaults d(path());
    try {
        const Defaults::Batch batch(d);
        d.set("key", 1);
        throw std::runtime_error("start failed");
    } catch (const std::runtime_error&) { }
    // Unwinding destroys the batch before the handler runs, and that is what writes the change.
    EXPECT_EQ(Defaults(path()).integer("key"), 1);
}

TEST_F(DefaultsTest, FileIsPrivate)
{
    Defaults d(path());
    d.set("key", 1);
    const auto permissions = QFile::permissions(path());
    EXPECT_EQ(permissions & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
}

TEST_F(DefaultsTest, AFullDiskLeavesTheOldFileWhole)
{
    Defaults d(path());
    d.set("small", 1);
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    // Created before the limit takes effect, so it catches the notice of the first failed write.
    QSignalSpy notices(&d, &Defaults::noticeRaised);
    {
        // Each value below is 64 KiB, far over these 4096 bytes, so both writes fail. The block
        // ends before the file is read again.
        FileSizeLimit limit(4096);
        d.set("big", QString(64 * 1024, QLatin1Char('x')));
        EXPECT_FALSE(d.lastWriteSucceeded());
        d.set("bigger", QString(64 * 1024, QLatin1Char('y')));
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    // One notice for the run, naming the file.
    ASSERT_EQ(notices.count(), 1);
    EXPECT_TRUE(notices.at(0).at(0).toString().contains("settings.json"));
}

TEST_F(DefaultsTest, UnreadableFileIsSetAsideNotOverwritten)
{
    QDir().mkpath(dir.filePath("config"));
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{ not json");
    file.close();

    Defaults d(path());
    EXPECT_TRUE(d.keys().isEmpty());
    // Writes a new settings file in the old one's place, so the broken text must by then lie under
    // another name.
    d.set("key", 1);
    const QStringList aside = QDir(dir.filePath("config")).entryList({"settings.json.unreadable-*"});
    ASSERT_EQ(aside.size(), 1);
    QFile kept(dir.filePath("config/" + aside.first()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("{ not json"));
    // The user learns that the settings were reset, once.
    const auto notice = d.takeNotice();
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->contains(aside.first()));
    // takeNotice() hands the notice over and forgets it, so a second call gives nothing.
    EXPECT_FALSE(d.takeNotice());
}

TEST_F(DefaultsTest, ASettingsFileThatIsNoRegularFileIsSetAsideUnread)
{
    QDir().mkpath(dir.filePath("config"));
    // Reading /dev/zero to its end would never finish, so the kind of file has to be checked
    // before any reading.
    ASSERT_TRUE(QFile::link("/dev/zero", path()));
    Defaults d(path());
    EXPECT_TRUE(d.keys().isEmpty());
    const auto notice = d.takeNotice();
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->contains("not a regular file"));
    d.set("key", 1);
    // isFile() follows links, so the check below is needed as well: the write has to replace the
    // link and not go through it.
    EXPECT_TRUE(QFileInfo(path()).isFile());
    EXPECT_FALSE(QFileInfo(path()).isSymLink());
}

TEST_F(DefaultsTest, TwoUnreadableFilesInOneSecondAreBothKept)
{
    QDir().mkpath(dir.filePath("config"));
    // Both texts are cut-off JSON arrays. Each round writes one and then builds a Defaults, which
    // moves it aside; the second must find another name even within the same second, or it would
    // replace the first.
    for (const QByteArray& text : {QByteArray("[1"), QByteArray("[2")}) {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        Defaults d(path());
    }
    EXPECT_EQ(QDir(dir.filePath("config")).entryList({"settings.json.unreadable-*"}).size(), 2);
}

TEST_F(DefaultsTest, ManagedValuesWinOverTheUsersOwn)
{
    const QString managed = dir.filePath("managed.conf");
    QFile file(managed);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("DisableAutoUpdate=true\nProxyServer=proxy.example:3128\n");
    file.close();

    Defaults d(path(), managed);
    // The user's own value is set to the opposite, so reading true shows that the managed file
    // decides.
    d.set("DisableAutoUpdate", false);
    EXPECT_TRUE(d.boolean("DisableAutoUpdate"));
    EXPECT_TRUE(d.isManaged("DisableAutoUpdate"));
    EXPECT_EQ(d.string("ProxyServer"), QStringLiteral("proxy.example:3128"));
    // keys() leaves out what only the managed file sets, although string() finds it.
    EXPECT_FALSE(d.keys().contains("ProxyServer"));
}

} // namespace
