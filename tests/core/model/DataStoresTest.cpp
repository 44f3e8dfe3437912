/*
 * Checks how the application's data lives on disk: the choice and creation of the data folder, the
 * JSON stores for sessions, commands, bars and folder names, and the takeover of settings from the
 * former product. The store tests share the fixture's folder, its stores object and its record of
 * notices, so tests that loop must reset the folder and the notices for each round. Most follow
 * one pattern: put a file in place, read or save through the stores, then compare the returned
 * value, the files left behind and the number of notices. A missing store gives nothing quietly,
 * while an unreadable one is moved aside and reported.
 */
#include "DataStoresFixture.h"

#include "core/harness/ScreenshotMode.h"
#include "core/model/DataStores.h"
#include "core/model/FormerProduct.h"
#include "core/platform/Defaults.h"
#include "core/platform/Folders.h"
#include "core/platform/StoreFile.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "FileSizeLimit.h"

#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A failed ASSERT leaves just this helper; the calling test goes on and fails later at its own
    // checks.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so checks for absence use QFileInfo instead.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

constexpr auto kPrivateFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

TEST(DataFolder, FreshStartCreatesAPrivateFolder)
{
    QTemporaryDir support;
    const QString folder = Folders::prepareDataFolder(support.path());
    EXPECT_EQ(folder, support.filePath("Vornhelm"));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // The mask keeps the owner, group and other bits and drops Qt's separate bits for the current
    // user, which would otherwise spoil the comparison.
    EXPECT_EQ(QFile::permissions(folder) & 0x7077, kPrivateFolder);
}

TEST(DataFolder, FormerFolderIsTakenOverOnlyWhenTheNewOneIsAbsent)
{
    QTemporaryDir support;
    QDir(support.path()).mkdir("Pelzix");
    writeFile(support.filePath("Pelzix/sessions.json"), "[]");
    const QString folder = Folders::prepareDataFolder(support.path());
    EXPECT_EQ(readFile(folder + "/sessions.json"), "[]");
    // The former folder is gone after the takeover, so its data exists in one place.
    EXPECT_FALSE(QFileInfo::exists(support.filePath("Pelzix")));

    QTemporaryDir both;
    QDir(both.path()).mkdir("Pelzix");
    QDir(both.path()).mkdir("Vornhelm");
    writeFile(both.filePath("Pelzix/commands.json"), "[]");
    // With both folders present nothing is moved or merged: the file stays in the former folder
    // and does not appear in the new one.
    Folders::prepareDataFolder(both.path());
    EXPECT_TRUE(QFileInfo::exists(both.filePath("Pelzix/commands.json")));
    EXPECT_FALSE(QFileInfo::exists(both.filePath("Vornhelm/commands.json")));
}

TEST(DataFolder, ScreenshotModeNeedsAHarnessBuildAndTheArgument)
{
    const QString cwd = QStringLiteral("/work/here");
    // One command line, whether the build is a harness build, and the folder expected from them;
    // nullopt means no screenshot mode.
    struct Case
    {
        bool harness;
        QStringList arguments;
        std::optional<QString> folder;
    };
    // A missing or empty value after the argument counts as no request. A relative folder is
    // resolved against the working directory, so shots/out becomes /work/here/shots/out.
    const Case cases[] = {
        {true, {"vornhelm", "--screenshots", "/tmp/shots"}, "/tmp/shots"},
        // An ordinary build ignores the argument.
        {false, {"vornhelm", "--screenshots", "/tmp/shots"}, std::nullopt},
        {true, {"vornhelm", "--screenshots"}, std::nullopt},
        {true, {"vornhelm", "--tour", "--screenshots"}, std::nullopt},
        {true, {"vornhelm", "--screenshots", ""}, std::nullopt},
        {true, {"vornhelm"}, std::nullopt},
        // The first occurrence names the folder.
        {true, {"vornhelm", "--screenshots", "/a", "--screenshots", "/b"}, "/a"},
        {true, {"vornhelm", "--screenshots", "shots/out"}, "/work/here/shots/out"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(screenshotFolderFor(c.harness, c.arguments, cwd), c.folder)
            << c.arguments.join(' ').toStdString();
    EXPECT_FALSE(isScreenshotMode()); // this process has no such argument, and is no harness build
    EXPECT_FALSE(screenshotFolder());

    // The data folder is in the user's private runtime folder, else in the cache folder.
    EXPECT_EQ(screenshotDataFolderIn("/run/user/1000", "/home/u/.cache"),
              "/run/user/1000/vornhelm-screenshot-data");
    EXPECT_EQ(screenshotDataFolderIn("", "/home/u/.cache"), "/home/u/.cache/vornhelm-screenshot-data");
    // Two calls must agree, or parts of the program would work in different folders.
    EXPECT_EQ(screenshotDataFolder(), screenshotDataFolder());
    // This check depends on the machine, so it runs just where the runtime folder really exists.
    if (const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR"); QFileInfo(runtime).isDir())
        EXPECT_EQ(screenshotDataFolder(), QDir(runtime).filePath("vornhelm-screenshot-data"));
}

class DataStoresTest : public DataStoresFixture
{
protected:
    // Names of the copies that were set aside; a store's file name comes before the ".unreadable-"
    // part.
    QStringList asideCopies() const { return QDir(folder).entryList({"*.unreadable-*"}, QDir::Files); }
};

TEST_F(DataStoresTest, MissingStoresGiveNothingAndNoNotice)
{
    EXPECT_FALSE(stores.readSessions(defaults));
    EXPECT_FALSE(stores.readCommands());
    EXPECT_FALSE(stores.readBars());
    EXPECT_FALSE(stores.readStringList(DataStores::sessionFoldersFile));
    // A store that does not exist yet is the normal state at first start and not worth a message.
    EXPECT_EQ(notices.count(), 0);
}

TEST_F(DataStoresTest, EmptyArrayIsAnEmptyListNotTheDefault)
{
    ASSERT_TRUE(stores.saveCommandsFile({}));
    // An empty list is really written out, which lets the reader tell it from a missing store.
    EXPECT_EQ(readFile(stores.filePath("commands.json")).trimmed(), "[\n]");
    const auto commands = stores.readCommands();
    ASSERT_TRUE(commands);
    EXPECT_TRUE(commands->isEmpty());
}

TEST_F(DataStoresTest, BackgroundWritesEndWithTheNewestListAndKeepTheOrderOfWrites)
{
    QList<Session> sessions;
    {
        // This second object writes to the same folder as the fixture's stores, and its end at the
        // closing brace is part of the test.
        DataStores writer(folder);
        for (int i = 0; i < 30; ++i) {
            Session session(defaults);
            session.name = QString("s%1").arg(i);
            sessions.append(session);
            // Thirty lists of 1 to 30 sessions are queued, with writes to another store in
            // between. The file must end up with the list of 30.
            writer.saveSessionsFileInBackground(sessions);
            writer.saveCommandsFileInBackground({CommandItem {}});
        }
        // Ending the stores waits for the writer.
    }
    EXPECT_EQ(stores.readSessions(defaults), sessions);

    // A list saved at once after one queued for the writer is the one that stays.
    stores.saveSessionsFileInBackground(sessions);
    // If the queued list of 30 were written after this direct save, the file would hold 30
    // sessions again instead of 2.
    ASSERT_TRUE(stores.saveSessionsFile(sessions.mid(0, 2)));
    // Waiting first matters, since a late background write could otherwise land after the check
    // and go unnoticed.
    stores.waitForWrites();
    EXPECT_EQ(stores.readSessions(defaults), sessions.mid(0, 2));
    EXPECT_EQ(notices.count(), 0);
}

TEST_F(DataStoresTest, UnreadableStoreIsSetAsideAndTheOthersStillLoad)
{
    const QByteArray bad[] = {
        "[{\"name\": ", // malformed
        "{\"sessions\": []}", // an object, not a list
        "[{\"name\":\"a\"}, 3]", // an element that is no record
        "[{\"id\":\"x\",\"name\":\"Main\"}]", // a bar the strict decoder refuses
    };
    const QString files[] = {DataStores::sessionsFile, DataStores::sessionFoldersFile,
                             DataStores::commandsFile, DataStores::commandGroupsFile, DataStores::barsFile};
    // Each of the five stores is damaged with each of the four contents, twenty rounds in all,
    // while the other four hold good data.
    for (const QString& victim : files) {
        for (const QByteArray& content : bad) {
            // Each round starts from an empty folder and no notices, because the checks below
            // count exactly one copy and one notice.
            QDir(folder).removeRecursively();
            QDir().mkpath(folder);
            notices.clear();
            Session session(defaults);
            session.name = "keep me";
            stores.saveSessionsFile({session});
            stores.saveCommandsFile({CommandItem {}});
            stores.saveBarsFile(CommandBar::makeDefaultBars({}));
            stores.writeStringListStore({"Lab"}, DataStores::sessionFoldersFile);
            stores.writeStringListStore({"Cisco"}, DataStores::commandGroupsFile);
            // The bad content must come after the saves above, which would otherwise overwrite it.
            writeFile(stores.filePath(victim), content);
            // The stores of folder and group names hold plain strings, so a list of objects is bad
            // for them. They are told apart by their file names.
            const bool rejectedAsString = victim.contains("folders") || victim.contains("groups");
            // The fourth content is a valid list of objects. Sessions and commands fall back field
            // by field and accept it, while the bar decoder refuses it for its missing keys.
            const bool acceptedAsTolerant
                = content.startsWith("[{\"id\":\"x\"") && !rejectedAsString && victim != DataStores::barsFile;

            const bool sessions = stores.readSessions(defaults).has_value();
            const bool folders = stores.readStringList(DataStores::sessionFoldersFile).has_value();
            const bool commands = stores.readCommands().has_value();
            const bool groups = stores.readStringList(DataStores::commandGroupsFile).has_value();
            const bool bars = stores.readBars().has_value();
            // The order must match that of files, since the loop below pairs the two by index.
            const bool readable[] = {sessions, folders, commands, groups, bars};

            const std::string label = (victim + " <- " + content).toStdString();
            for (int i = 0; i < 5; ++i) {
                const bool expected = files[i] != victim || acceptedAsTolerant;
                EXPECT_EQ(readable[i], expected) << label << " store " << files[i].toStdString();
            }
            // Accepted content is not set aside, so there is no copy or notice to look for.
            if (acceptedAsTolerant)
                continue;
            const QStringList copies = asideCopies();
            ASSERT_EQ(copies.size(), 1) << label;
            EXPECT_TRUE(copies[0].startsWith(victim + ".unreadable-")) << label;
            // The copy holds the original bytes, so the user's data can still be recovered by
            // hand.
            EXPECT_EQ(readFile(QDir(folder).filePath(copies[0])), content) << label;
            EXPECT_FALSE(QFileInfo::exists(stores.filePath(victim))) << label;
            EXPECT_EQ(notices.count(), 1) << label;
        }
    }
}

TEST_F(DataStoresTest, AStoreThatIsNoRegularFileOrTooLargeIsSetAsideUnread)
{
    // Three things that must not be read through: a link to an endless device, a pipe, and a file
    // above the size limit.
    enum class Kind {
        linkToZero,
        fifo,
        huge
    };
    for (const Kind kind : {Kind::linkToZero, Kind::fifo, Kind::huge}) {
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        notices.clear();
        stores.writeStringListStore({"Lab"}, DataStores::sessionFoldersFile);
        const QString path = stores.filePath(DataStores::commandsFile);
        if (kind == Kind::linkToZero) {
            // Reading /dev/zero never reaches an end, so the store has to be checked before its
            // content is read.
            ASSERT_TRUE(QFile::link("/dev/zero", path));
        } else if (kind == Kind::fifo) {
            // Opening a pipe for reading normally blocks until somebody writes to it, which would
            // hang the test here.
            ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else {
            QFile sparse(path);
            ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
            // One byte above the limit is the smallest size to be refused. Resizing sets the
            // length without writing that much data.
            ASSERT_TRUE(sparse.resize(maxStoreBytes + 1));
        }
        EXPECT_FALSE(stores.readCommands());
        // The healthy neighbour still loads, and the single notice below belongs to the commands
        // store alone.
        EXPECT_EQ(stores.readStringList(DataStores::sessionFoldersFile), QStringList {"Lab"});
        ASSERT_EQ(notices.count(), 1);
        const QString notice = notices.at(0).at(0).toString();
        EXPECT_TRUE(notice.contains(kind == Kind::huge ? "larger than 256 MiB" : "not a regular file"))
            << notice.toStdString();
        // exists() follows links and is false for a dangling one, so a link left behind needs the
        // second check.
        EXPECT_FALSE(QFileInfo(path).exists() || QFileInfo(path).isSymLink());
        // Once the bad entry is out of the way, its path can hold a regular store again.
        EXPECT_TRUE(stores.saveCommandsFile({}));
        EXPECT_TRUE(QFileInfo(path).isFile());
    }
}

TEST_F(DataStoresTest, SecondSetAsideInTheSameSecondKeepsBoth)
{
    writeFile(stores.filePath("commands.json"), "nope");
    EXPECT_FALSE(stores.readCommands());
    writeFile(stores.filePath("commands.json"), "nope again");
    EXPECT_FALSE(stores.readCommands());
    // The second copy needs a name of its own, or it would replace the one that holds "nope".
    EXPECT_EQ(asideCopies().size(), 2);
}

TEST_F(DataStoresTest, WritesArePrettySortedPrivateAndWhole)
{
    CommandItem command;
    command.name = "n";
    ASSERT_TRUE(stores.saveCommandsFile({command}));
    const QString path = stores.filePath("commands.json");
    const QByteArray text = readFile(path);
    // Session and command data is readable and writable for its owner alone, with no access for
    // group or others.
    EXPECT_EQ(QFile::permissions(path) & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QStringList keys;
    // In indented JSON each key stands at the start of its own line, so the text between the first
    // two quotes is the key. This works because the command has no steps, whose keys would be
    // picked up too.
    for (const QByteArray& line : text.split('\n')) {
        const QByteArray t = line.trimmed();
        if (t.startsWith('"'))
            keys.append(QString::fromUtf8(t.mid(1, t.indexOf('"', 1) - 1)));
    }
    EXPECT_EQ(keys,
              (QStringList {"appendEnter", "charDelayMs", "group", "id", "inButtonBar", "lineDelayMs", "name",
                            "steps", "text", "useSteps"}));
    // Eight spaces are two levels of four: one for the array and one for the object in it.
    EXPECT_TRUE(text.contains("\n        \"name\": \"n\""));
    EXPECT_EQ(stores.readCommands(), QList<CommandItem> {command});
    // No temporary file stays behind.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList {"commands.json"});
}

TEST_F(DataStoresTest, FailedWritesKeepTheOldFileAndAreReportedOnce)
{
    ASSERT_TRUE(stores.writeStringListStore({"Lab"}, DataStores::sessionFoldersFile));
    const QByteArray before = readFile(stores.filePath(DataStores::sessionFoldersFile));
    {
        // A full disk, as far as this process can tell (works whatever the user's privileges).
        FileSizeLimit limit(8);
        EXPECT_FALSE(stores.writeStringListStore({"Other folder"}, DataStores::sessionFoldersFile));
        // A second failure, in another store that had no file yet, must neither leave a partial
        // file nor raise a second notice.
        EXPECT_FALSE(stores.saveBarsFile(CommandBar::makeDefaultBars({})));
    }
    // The old list survives byte for byte, so a failed save costs the latest change but not the
    // data before it.
    EXPECT_EQ(readFile(stores.filePath(DataStores::sessionFoldersFile)), before);
    EXPECT_FALSE(QFileInfo::exists(stores.filePath(DataStores::barsFile)));
    EXPECT_EQ(notices.count(), 1);
    EXPECT_TRUE(stores.writeFailed());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList {"session-folders.json"});
}

TEST_F(DataStoresTest, MissingFolderFailsQuietlyAfterOneNotice)
{
    // The stores do not create a missing folder while saving, so both saves fail.
    DataStores gone(dir.filePath("no/such/folder"));
    QSignalSpy spy(&gone, &DataStores::noticeRaised);
    EXPECT_FALSE(gone.saveSessionsFile({}));
    // The second failure returns false as well but raises no further notice.
    EXPECT_FALSE(gone.saveSessionsFile({}));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(spy.at(0).at(0).toString().contains("sessions.json"));
}

TEST(FormerProduct, SettingsAreTakenOverOnce)
{
    QTemporaryDir dir;
    const QString formerPath = dir.filePath("Pelzix/settings.json");
    Defaults defaults(dir.filePath("Vornhelm/settings.json"));

    // No former settings: only the flag.
    migrateFromFormerProduct(defaults, formerPath);
    // The flag is set even when nothing was found, which is why the settings that turn up below
    // are ignored.
    EXPECT_EQ(defaults.keys(), QStringList {"migratedFromPelzix"});
    {
        Defaults former(formerPath);
        former.set("logFolderPath", QStringLiteral("/logs"));
        former.set("recentSessions", QStringList {"0F8FAD5B-D9CB-469F-A165-70867728950E"});
        former.set("appearance", QStringLiteral("light"));
        former.set("defaultTheme", QStringLiteral("Other"));
    }
    // A later appearance of the former settings is ignored.
    migrateFromFormerProduct(defaults, formerPath);
    EXPECT_FALSE(defaults.contains("logFolderPath"));

    // Without the flag the takeover runs again. The appearance set here shows that a value already
    // present wins over the former one.
    defaults.remove("migratedFromPelzix");
    defaults.set("appearance", QStringLiteral("dark"));
    migrateFromFormerProduct(defaults, formerPath);
    EXPECT_EQ(defaults.string("logFolderPath"), "/logs");
    EXPECT_EQ(defaults.stringList("recentSessions"), QStringList {"0F8FAD5B-D9CB-469F-A165-70867728950E"});
    EXPECT_EQ(defaults.string("appearance"), "dark");
    // The former theme is not carried over, although nothing stood in its place.
    EXPECT_FALSE(defaults.contains("defaultTheme"));
    EXPECT_TRUE(defaults.boolean("migratedFromPelzix"));
}

} // namespace
