/*
 * Puts the command library of a whole app model through grouping, sorting, moving, export, import
 * and storage. The fixture starts the model on a temporary folder and empties the library; tests
 * then compare flat "group:title" lists, so order and grouping are checked in one step. Commands
 * are written to disk in the background, so a test that reads them back first waits for the writer
 * or destroys the model. Background imports hand over their result on the main thread, so those
 * tests spin the event loop until it arrives.
 */
#include "TestAppModel.h"
#include "core/app/AppModel.h"
#include "core/model/CommandExport.h"
#include "core/platform/Defaults.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class CommandLibraryTest : public ::testing::Test
{
protected:
    // Declared first because the settings path is built from it, and so destroyed last: the folder
    // outlives the model that writes into it.
    QTemporaryDir dir;
    Defaults defaults {dir.filePath("settings.json")};
    std::unique_ptr<AppModel> model;

    void SetUp() override
    {
        model = startQuietAppModel(defaults, dir);
        // Whatever the model starts with is dropped, so the tests can count from zero.
        model->commandLibrary().setCommands({});
    }

    static CommandItem make(const char* name, const char* group, const char* text = "x")
    {
        CommandItem c;
        c.name = QString::fromUtf8(name);
        c.group = QString::fromUtf8(group);
        c.text = QString::fromUtf8(text);
        return c;
    }
    // Replaces the whole list. Each command gets the text "x", the same as the rows of the large
    // CSV further down, which is what makes c7 in G1 count as already present there.
    void setCommands(std::initializer_list<std::pair<const char*, const char*>> list)
    {
        QList<CommandItem> commands;
        for (const auto& [name, group] : list)
            commands.append(make(name, group));
        model->commandLibrary().setCommands(commands);
    }
    // Uses title(), not name, so a command without a name shows up under its text. The group is
    // printed as stored, which keeps stray blanks visible.
    QStringList layout() const
    {
        QStringList list;
        for (const CommandItem& c : model->commandLibrary().commands())
            list.append(c.group + ":" + c.title());
        return list;
    }
    // Gives the first command of that name, or a null id if there is none.
    QUuid idOf(const char* name) const
    {
        for (const CommandItem& c : model->commandLibrary().commands())
            if (c.name == QString::fromUtf8(name))
                return c.id;
        return {};
    }
    // Writes the bytes as they are, so content that is not valid UTF-8 can be tested too. The
    // QFile closes on return, so the import finds the whole content on disk.
    QString file(const char* name, const QByteArray& content)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return path;
    }
};

TEST_F(CommandLibraryTest, GroupRules)
{
    setCommands({{"a", "Cisco"},
                 {"b", "Cisco/IOS"},
                 {"c", " Cisco "},
                 {"d", "Cisco2"},
                 {"e", "Cisco/IOS"},
                 {"f", "Cisco/IOS"},
                 {"g", "Cisco"}});
    // Subgroups count too: a and g plus b, e and f make 5. The unnormalised " Cisco " and the mere
    // prefix match "Cisco2" do not.
    EXPECT_EQ(model->commandLibrary().commandCount("Cisco"), 5);
    EXPECT_EQ(model->commandLibrary().commandCount("Cisco/IOS"), 3);

    model->commandLibrary().addCommandGroup("Cisco");
    model->commandLibrary().addCommandGroup(" Cisco / IOS / Show ");
    // Blanks around each part of the path are removed, and "Cisco" has no entry of its own beside
    // the deeper path.
    EXPECT_EQ(model->commandLibrary().savedGroupPaths(), QStringList {"Cisco/IOS/Show"});

    QSignalSpy changes(&model->commandLibrary(), &CommandLibrary::commandsChanged);
    // A group cannot move into itself, so this is refused without a signal.
    model->commandLibrary().renameCommandGroup("Cisco", "Cisco/Old");
    EXPECT_EQ(changes.count(), 0);
    model->commandLibrary().renameCommandGroup("Cisco", "Net");
    // Only the exact path and what follows it after a slash are renamed. The commands keep their
    // places in the list.
    EXPECT_EQ(
        layout(),
        (QStringList {"Net:a", "Net/IOS:b", " Cisco :c", "Cisco2:d", "Net/IOS:e", "Net/IOS:f", "Net:g"}));
    // The saved path moves along with the rename, and the new name is recorded as well, which
    // makes two entries.
    EXPECT_EQ(model->commandLibrary().savedGroupPaths().size(), 2);
    EXPECT_TRUE(model->commandLibrary().savedGroupPaths().contains("Net/IOS/Show"));
    EXPECT_TRUE(model->commandLibrary().savedGroupPaths().contains("Net"));

    // Takes the subgroups with it, both their commands and their saved paths.
    model->commandLibrary().deleteCommandGroup("Net");
    EXPECT_EQ(layout(), (QStringList {" Cisco :c", "Cisco2:d"}));
    EXPECT_TRUE(model->commandLibrary().savedGroupPaths().isEmpty());
    // A second store reads the same folder next, so the writer has to be done or an older list
    // could be found.
    model->stores().waitForWrites();
    EXPECT_EQ(DataStores(dir.filePath("data")).readCommands(), model->commandLibrary().commands());
}

TEST_F(CommandLibraryTest, SaveMoveAndSort)
{
    CommandItem c = make("one", "G");
    model->commandLibrary().saveCommand(c);
    c.text = "changed";
    // c still has the id it was first saved under, so this replaces the command instead of adding
    // another.
    model->commandLibrary().saveCommand(c);
    ASSERT_EQ(model->commandLibrary().commands().size(), 1);
    EXPECT_EQ(model->commandLibrary().commands()[0].text, "changed");

    QList<CommandItem> list {make("", "G", "Show version"), make("", "G/Sub", "zzz"),
                             make("", "G", "show ip route"), make("b", "H"), make("a", "H")};
    model->commandLibrary().setCommands(list);
    // Sorts only commands directly in G and puts them back into the slots they held, here 0 and 2;
    // zzz in the subgroup stays between them, and H stays unsorted. Case is ignored: by character
    // code "Show version" would come before "show ip route".
    model->commandLibrary().sortCommandGroup("G");
    EXPECT_EQ(layout(), (QStringList {"G:show ip route", "G/Sub:zzz", "G:Show version", "H:b", "H:a"}));

    // The group name is trimmed, and the command lands behind the last one of G, ahead of H:b.
    model->commandLibrary().moveCommandsToGroup({idOf("a")}, " G ");
    EXPECT_EQ(layout()[3], "G:a");
    model->commandLibrary().moveCommandsToGroup({idOf("b")}, "Empty");
    EXPECT_EQ(layout().last(), "Empty:b");

    QSignalSpy changes(&model->commandLibrary(), &CommandLibrary::commandsChanged);
    // Entry 3 is a itself, so dropping it there changes nothing and sends no signal.
    model->commandLibrary().moveCommands({idOf("a")}, model->commandLibrary().commands()[3], false);
    EXPECT_EQ(changes.count(), 0);
    // The moved commands take over the target's group and land in front of it, in library order: a
    // before b although b is named first.
    model->commandLibrary().moveCommands({idOf("b"), idOf("a")}, model->commandLibrary().commands()[0],
                                         false);
    EXPECT_EQ(layout(), (QStringList {"G:a", "G:b", "G:show ip route", "G/Sub:zzz", "G:Show version"}));

    // The unknown id is ignored, so 5 commands become 4.
    model->commandLibrary().deleteCommands({idOf("a"), QUuid::createUuid()});
    EXPECT_EQ(model->commandLibrary().commands().size(), 4);
}

TEST_F(CommandLibraryTest, ExportThenImportAddsNothing)
{
    model->commandLibrary().setCommands({make("n", "Cisco/IOS", "show clock")});
    model->commandLibrary().setSavedGroupPaths({"Empty"});
    const QString path = dir.filePath("Vornhelm Commands.json");
    ASSERT_TRUE(model->commandLibrary().exportCommands(path));
    // Reads the file through the parser directly, so the exported groups are seen before an import
    // can change them.
    const auto document = CommandExport::fromJson(QJsonDocument::fromJson([&] {
                                                      QFile f(path);
                                                      f.open(QIODevice::ReadOnly);
                                                      return f.readAll();
                                                  }())
                                                      .object());
    ASSERT_TRUE(document);
    // The parent "Cisco" is listed although no command sits directly in it, and "Empty" comes from
    // the saved paths.
    EXPECT_EQ(document->groups, (QStringList {"Cisco", "Cisco/IOS", "Empty"}));

    EXPECT_EQ(model->commandLibrary().importCommands(path), 0);
    EXPECT_EQ(model->commandLibrary().commands().size(), 1);

    // Into an empty library: new ids, groups recorded.
    const QUuid original = model->commandLibrary().commands()[0].id;
    model->commandLibrary().setCommands({});
    model->commandLibrary().setSavedGroupPaths({});
    EXPECT_EQ(model->commandLibrary().importCommands(path), 1);
    EXPECT_NE(model->commandLibrary().commands()[0].id, original);
    // The Cisco paths are not recorded because the imported command already implies them; no
    // command stands for "Empty".
    EXPECT_EQ(model->commandLibrary().savedGroupPaths(), QStringList {"Empty"});
}

TEST_F(CommandLibraryTest, ImportForms)
{
    // A bare list: groups normalised, blank ones "Imported", no group entries.
    const QString list = file("list.json", R"([{"name":"a","group":" Cisco / IOS ","text":"t"},
        {"name":"b","group":"  ","text":"t"},{"name":"b","group":"  ","text":"t"}])");
    // The two identical rows for b both come in.
    EXPECT_EQ(model->commandLibrary().importCommands(list), 3);
    EXPECT_EQ(layout(), (QStringList {"Cisco/IOS:a", "Imported:b", "Imported:b"}));
    EXPECT_TRUE(model->commandLibrary().savedGroupPaths().isEmpty());

    // An export with no commands still adds its groups.
    EXPECT_EQ(model->commandLibrary().importCommands(
                  file("groups.json", R"({"groups":["New/Group"],"commands":[]})")),
              0);
    EXPECT_EQ(model->commandLibrary().savedGroupPaths(), QStringList {"New/Group"});
    // Groups already known, as ancestors or after normalising, are not recorded again.
    EXPECT_EQ(model->commandLibrary().importCommands(
                  file("more.json", R"({"groups":["A/B","A"," A / B ","A/B/C","New",""],
        "commands":[]})")),
              0);
    // "A" is an ancestor of the new "A/B", " A / B " normalises to it, "New" is an ancestor of
    // "New/Group" and the blank name is skipped. Only "A/B" and "A/B/C" are left to add.
    EXPECT_EQ(model->commandLibrary().savedGroupPaths(), (QStringList {"New/Group", "A/B", "A/B/C"}));

    // CSV by extension in capitals; rows with a blank group come back on a second import.
    const QString csv = file("cmds.CSV", "name,group,text\nping,,ping 1.1.1.1\nbad\xff,Net,show \xfe\n");
    EXPECT_EQ(model->commandLibrary().importCommands(csv), 2);
    // The row in Net is recognised even though its bytes are not valid UTF-8, so only ping is
    // added again.
    EXPECT_EQ(model->commandLibrary().importCommands(csv), 1);

    const qsizetype before = model->commandLibrary().commands().size();
    const auto neither = model->commandLibrary().importCommands(file("notes.txt", "just some text"));
    ASSERT_FALSE(neither);
    EXPECT_FALSE(neither.error().isEmpty());
    const auto missing = model->commandLibrary().importCommands(dir.filePath("missing.json"));
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().contains("missing.json"));
    // Neither failure leaves anything behind in the library.
    EXPECT_EQ(model->commandLibrary().commands().size(), before);
}

TEST_F(CommandLibraryTest, FailedExportLeavesTheFileAlone)
{
    // The folder does not exist, so the file cannot be created, and the error has to name it.
    const auto result = model->commandLibrary().exportCommands(dir.filePath("no/such/folder/out.json"));
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().contains("out.json"));
}

TEST_F(CommandLibraryTest, BackgroundImportMergesIntoTheLibraryAsItIsThen)
{
    QByteArray csv = "name,group,text\n";
    // Row i goes to group i % 3, so c7 is in G1 and c8 in G2, as in the lists set below.
    for (int i = 0; i < 3000; ++i)
        csv += "c" + QByteArray::number(i) + ",G" + QByteArray::number(i % 3) + ",x\n";
    const QString path = file("many.csv", csv);
    setCommands({{"c7", "G1"}});

    QObject context;
    std::optional<std::expected<int, QString>> result;
    model->commandLibrary().importCommandsInBackground(path, &context,
                                                       [&](std::expected<int, QString> r) { result = r; });
    // Changed on the main thread while the file is read: the merge sees it.
    setCommands({{"c7", "G1"}, {"c8", "G2"}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
    ASSERT_TRUE(*result);
    // Two of the 3000 rows, c7 and c8, are present at merge time. A merge against the list from
    // the start of the import would add 2999.
    EXPECT_EQ(**result, 2998);
    EXPECT_EQ(model->commandLibrary().commands().size(), 3000);
    // New commands go behind the two existing ones, so index 2 is the first row read, c0 in G0.
    EXPECT_EQ(model->commandLibrary().commands()[2].group, "G0");

    // The store written off the main thread holds the same list once the writer is done.
    model->stores().waitForWrites();
    const auto stored = model->stores().readCommands();
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, model->commandLibrary().commands());

    std::optional<std::expected<int, QString>> failed;
    model->commandLibrary().importCommandsInBackground(dir.filePath("missing.csv"), &context,
                                                       [&](std::expected<int, QString> r) { failed = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed.has_value(); }, 10000));
    ASSERT_FALSE(*failed);
    EXPECT_TRUE(failed->error().contains("missing.csv"));
    EXPECT_EQ(model->commandLibrary().commands().size(), 3000);
}

TEST_F(CommandLibraryTest, BackgroundImportOutlivedByItsModelDoesNothing)
{
    // A pipe holds the reader until the model is gone, so the result arrives for no one.
    const QString path = dir.filePath("slow.csv");
    // Opening a pipe for reading blocks until someone opens it for writing, which happens only
    // after the model is destroyed.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    QObject context;
    bool called = false;
    // The callback holds a copy of this token, so the weak pointer expires exactly when the
    // callback itself is destroyed.
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> released = token;
    model->commandLibrary().importCommandsInBackground(
        path, &context, [&called, token](std::expected<int, QString>) { called = true; });
    token.reset();
    // Must not wait for the reader: the pipe gets its writer only afterwards, so waiting here
    // would hang.
    model.reset();

    QFile pipe(path);
    ASSERT_TRUE(pipe.open(QIODevice::WriteOnly));
    pipe.write("name,group,text\nlate,G,x\n");
    // Closing gives the reader its end of file, so the read can finish.
    pipe.close();
    // The hand-off is dropped on the main thread, which releases what it holds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return released.expired(); }, 10000));
    // Checked only after the release, when the callback no longer exists and cannot run late.
    EXPECT_FALSE(called);
}

TEST_F(CommandLibraryTest, StoreKeepsTheLastOfQuickChanges)
{
    // Background writes replace each other; a reload always finds the newest list.
    for (int i = 0; i < 20; ++i)
        setCommands({{"a", "G"}, {QByteArray::number(i).constData(), "G"}});
    setCommands({{"last", "G"}});
    const QList<CommandItem> expected = model->commandLibrary().commands();
    // There is no explicit wait here: destroying the model has to bring the last pending write to
    // disk before the second model reads the folder.
    model.reset();
    AppModel reloaded(defaults, dir.filePath("data"), dir.filePath("former.json"));
    EXPECT_EQ(reloaded.commandLibrary().commands(), expected);
}

} // namespace
