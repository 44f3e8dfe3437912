/*
 * Checks how AppModel keeps its library of commands: grouping by slash-separated paths, sorting,
 * moving, export, import from JSON and CSV, and storage on disk. The fixture starts a model on a
 * temporary folder and empties its command list, so a test begins from a known state. Tests build
 * lists from short literals, call the model and compare the outcome as "group:title" strings in
 * list order. Settings, stored data and import files share that one folder, which lets a test read
 * the store back through a second reader.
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

namespace {

class AppModelCommandsTest : public ::testing::Test
{
protected:
    // The order of these members matters: the settings path is taken from the folder, and the
    // model, declared last, is destroyed before the settings and the folder it works with.
    QTemporaryDir dir;
    Defaults defaults {dir.filePath("settings.json")};
    std::unique_ptr<AppModel> model;

    void SetUp() override
    {
        model = startQuietAppModel(defaults, dir);
        model->setCommands({});
    }

    static CommandItem make(const char* name, const char* group, const char* text = "x")
    {
        CommandItem c;
        c.name = QString::fromUtf8(name);
        c.group = QString::fromUtf8(group);
        c.text = QString::fromUtf8(text);
        return c;
    }
    // The pairs are name first, then group, the reverse of what layout() prints.
    void setCommands(std::initializer_list<std::pair<const char*, const char*>> list)
    {
        QList<CommandItem> commands;
        for (const auto& [name, group] : list)
            commands.append(make(name, group));
        model->setCommands(commands);
    }
    // The group is printed raw, so stray spaces show up as in " Cisco :c", while an unnamed
    // command appears under its text, as in "G:zzz" style entries.
    QStringList layout() const
    {
        QStringList list;
        for (const CommandItem& c : model->commands())
            list.append(c.group + ":" + c.title());
        return list;
    }
    // Gives the first command of that name in list order, or a null id when there is none.
    QUuid idOf(const char* name) const
    {
        for (const CommandItem& c : model->commands())
            if (c.name == QString::fromUtf8(name))
                return c.id;
        return {};
    }
    // The file is closed when `f` goes out of scope, so the content is on disk by the time the
    // caller has the path.
    QString file(const char* name, const QByteArray& content)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return path;
    }
};

TEST_F(AppModelCommandsTest, GroupRules)
{
    setCommands({{"a", "Cisco"},
                 {"b", "Cisco/IOS"},
                 {"c", " Cisco "},
                 {"d", "Cisco2"},
                 {"e", "Cisco/IOS"},
                 {"f", "Cisco/IOS"},
                 {"g", "Cisco"}});
    // The five are a, b, e, f and g: the group itself and what lies below it. " Cisco " is
    // compared as written and does not count, and "Cisco2" shares the prefix but not the path.
    EXPECT_EQ(model->commandCount("Cisco"), 5);
    EXPECT_EQ(model->commandCount("Cisco/IOS"), 3);

    model->addCommandGroup("Cisco");
    model->addCommandGroup(" Cisco / IOS / Show ");
    // "Cisco" is not recorded because commands already imply it; the second path is, with the
    // spaces around its parts removed.
    EXPECT_EQ(model->savedGroupPaths(), QStringList {"Cisco/IOS/Show"});

    QSignalSpy changes(model.get(), &AppModel::commandsChanged);
    model->renameCommandGroup("Cisco", "Cisco/Old");
    // A group cannot move into its own subtree, so the call changes nothing and sends no signal.
    EXPECT_EQ(changes.count(), 0);
    model->renameCommandGroup("Cisco", "Net");
    EXPECT_EQ(
        layout(),
        (QStringList {"Net:a", "Net/IOS:b", " Cisco :c", "Cisco2:d", "Net/IOS:e", "Net/IOS:f", "Net:g"}));
    // The saved "Cisco/IOS/Show" follows the rename, and the new name "Net" is recorded as an
    // entry of its own.
    EXPECT_EQ(model->savedGroupPaths().size(), 2);
    EXPECT_TRUE(model->savedGroupPaths().contains("Net/IOS/Show"));
    EXPECT_TRUE(model->savedGroupPaths().contains("Net"));

    model->deleteCommandGroup("Net");
    EXPECT_EQ(layout(), (QStringList {" Cisco :c", "Cisco2:d"}));
    EXPECT_TRUE(model->savedGroupPaths().isEmpty());
    // A separate reader on the same folder shows that the deletion reached the disk and not just
    // the list in memory.
    EXPECT_EQ(DataStores(dir.filePath("data")).readCommands(), model->commands());
}

TEST_F(AppModelCommandsTest, SaveMoveAndSort)
{
    CommandItem c = make("one", "G");
    model->saveCommand(c);
    // The item keeps its id between the two saves, so the second replaces the first instead of
    // adding to it.
    c.text = "changed";
    model->saveCommand(c);
    ASSERT_EQ(model->commands().size(), 1);
    EXPECT_EQ(model->commands()[0].text, "changed");

    QList<CommandItem> list {make("", "G", "Show version"), make("", "G/Sub", "zzz"),
                             make("", "G", "show ip route"), make("b", "H"), make("a", "H")};
    model->setCommands(list);
    // Only direct members of G are sorted, within the places they already hold: positions 0 and 2
    // swap while "G/Sub" stays at 1. Letter case is ignored, otherwise the capital S of "Show
    // version" would put it first.
    model->sortCommandGroup("G");
    EXPECT_EQ(layout(), (QStringList {"G:show ip route", "G/Sub:zzz", "G:Show version", "H:b", "H:a"}));

    // The target is normalised to "G", and the command lands behind the last one of that group, at
    // index 3, ahead of H:b.
    model->moveCommandsToGroup({idOf("a")}, " G ");
    EXPECT_EQ(layout()[3], "G:a");
    model->moveCommandsToGroup({idOf("b")}, "Empty");
    EXPECT_EQ(layout().last(), "Empty:b");

    QSignalSpy changes(model.get(), &AppModel::commandsChanged);
    // Index 3 is "a" itself, so this drops a command onto itself.
    model->moveCommands({idOf("a")}, model->commands()[3], false);
    EXPECT_EQ(changes.count(), 0);
    // The moved commands take the target's group and keep their order in the list, a before b, not
    // the order of the ids passed.
    model->moveCommands({idOf("b"), idOf("a")}, model->commands()[0], false);
    EXPECT_EQ(layout(), (QStringList {"G:a", "G:b", "G:show ip route", "G/Sub:zzz", "G:Show version"}));

    // The unknown id is passed over, so five commands become four.
    model->deleteCommands({idOf("a"), QUuid::createUuid()});
    EXPECT_EQ(model->commands().size(), 4);
}

TEST_F(AppModelCommandsTest, ExportThenImportAddsNothing)
{
    model->setCommands({make("n", "Cisco/IOS", "show clock")});
    model->setSavedGroupPaths({"Empty"});
    const QString path = dir.filePath("Vornhelm Commands.json");
    ASSERT_TRUE(model->exportCommands(path));
    const auto document = CommandExport::fromJson(QJsonDocument::fromJson([&] {
                                                      QFile f(path);
                                                      f.open(QIODevice::ReadOnly);
                                                      return f.readAll();
                                                  }())
                                                      .object());
    ASSERT_TRUE(document);
    // The export lists the parent "Cisco" too, although no command sits directly in it.
    EXPECT_EQ(document->groups, (QStringList {"Cisco", "Cisco/IOS", "Empty"}));

    EXPECT_EQ(model->importCommands(path), 0);
    EXPECT_EQ(model->commands().size(), 1);

    // Into an empty library: new ids, groups recorded.
    const QUuid original = model->commands()[0].id;
    model->setCommands({});
    model->setSavedGroupPaths({});
    EXPECT_EQ(model->importCommands(path), 1);
    EXPECT_NE(model->commands()[0].id, original);
    // The two Cisco groups come back with the imported command, which leaves just the empty group
    // to record.
    EXPECT_EQ(model->savedGroupPaths(), QStringList {"Empty"});
}

TEST_F(AppModelCommandsTest, ImportForms)
{
    // A bare list: groups normalised, blank ones "Imported", no group entries.
    const QString list = file("list.json", R"([{"name":"a","group":" Cisco / IOS ","text":"t"},
        {"name":"b","group":"  ","text":"t"},{"name":"b","group":"  ","text":"t"}])");
    EXPECT_EQ(model->importCommands(list), 3);
    EXPECT_EQ(layout(), (QStringList {"Cisco/IOS:a", "Imported:b", "Imported:b"}));
    EXPECT_TRUE(model->savedGroupPaths().isEmpty());

    // An export with no commands still adds its groups.
    EXPECT_EQ(model->importCommands(file("groups.json", R"({"groups":["New/Group"],"commands":[]})")), 0);
    EXPECT_EQ(model->savedGroupPaths(), QStringList {"New/Group"});
    // Groups already known, as ancestors or after normalising, are not recorded again.
    EXPECT_EQ(model->importCommands(file("more.json", R"({"groups":["A/B","A"," A / B ","A/B/C","New",""],
        "commands":[]})")),
              0);
    EXPECT_EQ(model->savedGroupPaths(), (QStringList {"New/Group", "A/B", "A/B/C"}));

    // CSV by extension in capitals; rows with a blank group come back on a second import.
    const QString csv = file("cmds.CSV", "name,group,text\nping,,ping 1.1.1.1\nbad\xff,Net,show \xfe\n");
    // The second row holds bytes that are not valid UTF-8 and is imported all the same.
    EXPECT_EQ(model->importCommands(csv), 2);
    EXPECT_EQ(model->importCommands(csv), 1);

    const qsizetype before = model->commands().size();
    const auto neither = model->importCommands(file("notes.txt", "just some text"));
    // The error may be read only once the result is known to hold no value, hence ASSERT and not
    // EXPECT.
    ASSERT_FALSE(neither);
    EXPECT_FALSE(neither.error().isEmpty());
    const auto missing = model->importCommands(dir.filePath("missing.json"));
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().contains("missing.json"));
    EXPECT_EQ(model->commands().size(), before);
}

TEST_F(AppModelCommandsTest, FailedExportLeavesTheFileAlone)
{
    // The folder does not exist, and the export reports that instead of creating it.
    const auto result = model->exportCommands(dir.filePath("no/such/folder/out.json"));
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().contains("out.json"));
}

TEST_F(AppModelCommandsTest, BackgroundImportMergesIntoTheLibraryAsItIsThen)
{
    QByteArray csv = "name,group,text\n";
    // The group is the row number modulo 3, so c7 falls in G1 and c8 in G2, the same pairs the
    // library is given below. Those two rows add nothing, which leaves 2998.
    for (int i = 0; i < 3000; ++i)
        csv += "c" + QByteArray::number(i) + ",G" + QByteArray::number(i % 3) + ",x\n";
    const QString path = file("many.csv", csv);
    setCommands({{"c7", "G1"}});

    QObject context;
    std::optional<std::expected<int, QString>> result;
    model->importCommandsInBackground(path, &context, [&](std::expected<int, QString> r) { result = r; });
    // Changed on the main thread while the file is read: the merge sees it.
    setCommands({{"c7", "G1"}, {"c8", "G2"}});
    // The wait keeps the event loop running so that the callback can arrive. It writes to a local
    // by reference, so the test must not go on before that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
    ASSERT_TRUE(*result);
    EXPECT_EQ(**result, 2998);
    EXPECT_EQ(model->commands().size(), 3000);
    // The existing c7 and c8 stay in front, and the first added row, c0, follows at index 2.
    EXPECT_EQ(model->commands()[2].group, "G0");

    // The store written off the main thread holds the same list once the writer is done.
    model->stores().waitForWrites();
    const auto stored = model->stores().readCommands();
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, model->commands());

    std::optional<std::expected<int, QString>> failed;
    model->importCommandsInBackground(dir.filePath("missing.csv"), &context,
                                      [&](std::expected<int, QString> r) { failed = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed.has_value(); }, 10000));
    ASSERT_FALSE(*failed);
    EXPECT_TRUE(failed->error().contains("missing.csv"));
    EXPECT_EQ(model->commands().size(), 3000);
}

TEST_F(AppModelCommandsTest, StoreKeepsTheLastOfQuickChanges)
{
    // Background writes replace each other; a reload always finds the newest list.
    for (int i = 0; i < 20; ++i)
        setCommands({{"a", "G"}, {QByteArray::number(i).constData(), "G"}});
    setCommands({{"last", "G"}});
    // Copied before the model goes, to compare with what a second model reads from the same
    // folder.
    const QList<CommandItem> expected = model->commands();
    model.reset();
    AppModel reloaded(defaults, dir.filePath("data"), dir.filePath("former.json"));
    EXPECT_EQ(reloaded.commands(), expected);
}

} // namespace
