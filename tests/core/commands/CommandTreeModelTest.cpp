/*
 * Drives the command tree through library changes, searches and expansion, and compares its rows,
 * written out as indented text, with the expected outline. The library goes in as a list of
 * commands plus saved group paths; the model derives groups, counts and order from them, and a
 * search replaces the tree by one header with the matches below it. Expanded groups live in the
 * shared settings, so two models or the panel state on the same settings agree. Besides the final
 * rows, the tests watch the model's signals and persistent indexes, because views rely on precise
 * changes instead of resets.
 */
#include "core/commands/CommandTreeModel.h"
#include "core/commands/CommandPanelState.h"
#include "core/commands/CommandRows.h"
#include "core/model/JsonRead.h"
#include "core/platform/Defaults.h"

#include "CheckedModel.h"
#include "CommandItems.h"
#include "QtPrinters.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Kind = CommandTreeModel::RowKind;

// The rows as indented lines: groups as "path count", commands by title (with "@group" in the
// search results), the results header by its title; expanded groups end with " +".
QStringList outline(const CommandTreeModel& model, const QModelIndex& parent = {}, int depth = 0)
{
    QStringList lines;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        QString line = QString(depth * 2, QLatin1Char(' '));
        // Groups print their full path and not just the last part, so a row under the wrong parent
        // shows in the outline: "  Cisco/Switching 1" is a child of Cisco with one command.
        if (model.kind(index) == Kind::group)
            line += index.data(CommandTreeModel::GroupPathRole).toString() + QLatin1Char(' ')
                + QString::number(index.data(CommandTreeModel::CountRole).toInt());
        else
            line += index.data().toString();
        if (index.data(CommandTreeModel::ShowGroupRole).toBool())
            line += QStringLiteral(" @") + index.data(CommandTreeModel::GroupLeafRole).toString();
        if (model.kind(index) == Kind::group && model.isExpanded(index))
            line += QStringLiteral(" +");
        lines.append(line);
        // Children are listed whether or not the group is expanded; expansion shows only as the "
        // +". The depth limit ends the recursion even if a faulty model kept giving children.
        if (model.rowCount(index) > 0 && (depth < 8))
            lines += outline(model, index, depth + 1);
    }
    return lines;
}

// The members depend on each other in this order: the settings file lies in the folder, the tree
// reads the settings, and the checker points at the tree. Destruction runs the other way round.
class CommandTreeModelTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    Defaults defaults {dir.filePath("settings.json")};
    CommandTreeModel tree {defaults};
    std::unique_ptr<CheckedModel> checked;

    // The checker is attached before a test touches the tree, so it sees the changes from the
    // first one on.
    void SetUp() override { checked = std::make_unique<CheckedModel>(&tree); }
    void TearDown() override
    {
        // The checker goes while its model is still alive. Its messages are then read from the
        // class, and a single one fails the test even when the rows came out right.
        checked.reset();
        EXPECT_EQ(CheckedModel::messages(), QStringList());
    }
    QStringList rows() const { return outline(tree); }
};

TEST_F(CommandTreeModelTest, TreeOrdersGroupsForPeopleAndCountsEveryLevel)
{
    struct Case
    {
        const char* name;
        QList<CommandItem> commands;
        QStringList saved;
        QStringList expected;
    };
    // Inside a level the groups come first, then the commands. A count includes the subgroups:
    // Cisco has 2, one for ver and one for vlan below it. Names compare without case and by the
    // value of their digits, so Lab9 comes before Lab10. A saved group is listed with 0 even when
    // no command uses it.
    const std::vector<Case> cases {
        {"empty library", {}, {}, {}},
        {"blanks around the slash: counted under both levels",
         {command("vlan", "Cisco / Switching"), command("ver", "Cisco")},
         {},
         {"Cisco 2", "  Cisco/Switching 1", "    vlan", "  ver"}},
        {"numbers by value, case ignored",
         {command("a", "Lab10"), command("b", "Lab9"), command("c", "Beta"), command("d", "alpha")},
         {},
         {"alpha 1", "  d", "Beta 1", "  c", "Lab9 1", "  b", "Lab10 1", "  a"}},
        {"a saved group without commands",
         {command("x", "Linux")},
         {"Linux/Empty", "Zoo"},
         {"Linux 1", "  Linux/Empty 0", "  x", "Zoo 0"}},
        {"commands without group parts are listed under General",
         {command("x", ""), command("y", " / "), command("z", "General")},
         {},
         {"General 3", "  x", "  y", "  z"}},
        {"commands keep library order inside a group",
         {command("b", "G"), command("a", "G"), command("c", "G/Sub")},
         {},
         {"G 3", "  G/Sub 1", "    c", "  b", "  a"}},
    };
    // One tree takes the cases in turn, so each case after the first also tests the change from
    // the library before it.
    for (const Case& c : cases) {
        tree.setLibrary(c.commands, c.saved);
        EXPECT_EQ(rows(), c.expected) << c.name;
    }

    // The maps behind the tree: the root has the empty path as its key, children are full paths,
    // and items are positions in the command list, here 0 for vlan. The saved groups are the same
    // ones the command implies and must not appear twice.
    const FolderTree maps
        = commandrows::groupTree({command("vlan", "Cisco / Switching")}, {"Cisco", "Cisco/Switching"});
    EXPECT_EQ(maps.childrenByParent.value(""), QStringList {"Cisco"});
    EXPECT_EQ(maps.childrenByParent.value("Cisco"), QStringList {"Cisco/Switching"});
    EXPECT_EQ(maps.itemsByFolder.value("Cisco/Switching"), QList<qsizetype> {0});
    EXPECT_EQ(maps.countByFolder.value("Cisco"), 1);
    EXPECT_EQ(maps.countByFolder.value("Cisco/Switching"), 1);
}

TEST_F(CommandTreeModelTest, ExpansionIsASharedSetStoredSorted)
{
    // Paths are stored one to a line, and the empty line between them is skipped. The tree was
    // built before this value was set and still has to show both groups open.
    defaults.set("expandedCommandGroups", "Cisco\n\nLinux");
    CommandTreeModel other(defaults);
    const QList<CommandItem> commands {command("a", "Linux"), command("b", "Cisco"), command("c", "Apple")};
    tree.setLibrary(commands, {});
    other.setLibrary(commands, {});
    EXPECT_EQ(rows(), (QStringList {"Apple 1", "  c", "Cisco 1 +", "  b", "Linux 1 +", "  a"}));

    // The spy sits on the other model: a change made through the tree has to reach it by way of
    // the settings they share.
    QSignalSpy expansion(&other, &RowTreeModel::expansionChanged);
    tree.setExpanded(tree.indexForIdentifier("g:Apple"), true);
    EXPECT_EQ(expansion.count(), 1);
    EXPECT_TRUE(other.isExpanded(other.indexForIdentifier("g:Apple")));
    EXPECT_EQ(defaults.string("expandedCommandGroups"), "Apple\nCisco\nLinux");

    // Code-point order puts upper case first; collapsing removes only that path.
    commandrows::setGroupExpanded(defaults, "apple", true);
    commandrows::setGroupExpanded(defaults, "Cisco", false);
    // Apple and apple are two paths here, although the tree sorts without regard to case. The
    // capital L sorts before the small a, so apple comes last.
    EXPECT_EQ(defaults.string("expandedCommandGroups"), "Apple\nLinux\napple");
    // Commands cannot be expanded.
    tree.setExpanded(tree.indexForIdentifier(commandrows::commandRowID(commands[0].id)), true);
    EXPECT_EQ(defaults.string("expandedCommandGroups"), "Apple\nLinux\napple");
}

TEST_F(CommandTreeModelTest, SearchListsMatchesInLibraryOrderUpTo500)
{
    // The term vlan is found in a different field each time: in the name of the first command, in
    // the text of trunk and in the group path of list. The ip command has it nowhere until its
    // text is edited below.
    QList<CommandItem> commands {command("show VLAN brief", "Cisco"),
                                 command("ping", "Tools", "ping 10.0.0.1"),
                                 command("trunk", "Cisco", "switchport trunk allowed vlan 10"),
                                 command("list", "Vlans/Lab", "ls"), command("ip", "Linux", "ip a")};
    tree.setLibrary(commands, {});
    QSignalSpy searching(&tree, &CommandTreeModel::searchingChanged);

    // The blanks around the term are dropped and case is ignored. A match shows only the last part
    // of its group, so Vlans/Lab appears as @Lab.
    tree.setSearch(" VLAN ");
    EXPECT_TRUE(tree.isSearching());
    EXPECT_EQ(searching.count(), 1);
    EXPECT_EQ(rows(),
              (QStringList {"3 matches", "  show VLAN brief @Cisco", "  trunk @Cisco", "  list @Lab"}));

    tree.setSearch("10.0");
    EXPECT_EQ(rows(), (QStringList {"1 match", "  ping @Tools"}));
    tree.setSearch("nothing like it");
    // The header stays when nothing matches, with no rows below it.
    EXPECT_EQ(rows(), QStringList {"0 matches"});

    // Blanks only show the tree again.
    tree.setSearch(" \t ");
    EXPECT_FALSE(tree.isSearching());
    EXPECT_EQ(rows().first(), "Cisco 2");

    // Edits while searching update the results.
    tree.setSearch("vlan");
    commands[4].text = QStringLiteral("ip link show vlan20");
    // The search term is still set, so the edited ip command joins the three earlier matches.
    tree.setCommands(commands);
    EXPECT_EQ(rows().first(), "4 matches");

    QList<CommandItem> many;
    for (int i = 0; i < 600; ++i)
        many.append(command(QStringLiteral("cmd %1").arg(i), "Bulk"));
    tree.setCommands(many);
    tree.setSearch("cmd");
    // The header and matchCount give the full 600, while only 500 rows are listed. The last of
    // them is cmd 499, so the limit keeps the first matches of the library.
    EXPECT_EQ(tree.index(0, 0).data().toString(), "600 matches");
    EXPECT_EQ(tree.matchCount(), 600);
    EXPECT_EQ(tree.rowCount(tree.index(0, 0)), 500);
    EXPECT_EQ(tree.index(499, 0, tree.index(0, 0)).data().toString(), "cmd 499");
}

TEST_F(CommandTreeModelTest, ChangesArePreciseAndMatchedByIdentifier)
{
    QList<CommandItem> commands {command("a", "G"), command("b", "G"), command("c", "H")};
    tree.setLibrary(commands, {});
    // A persistent index follows its row through inserts, moves and removals, but a model reset
    // would make it invalid. It is used below to read the same command after each change.
    const QPersistentModelIndex b = tree.indexForIdentifier(commandrows::commandRowID(commands[1].id));
    QSignalSpy reset(&tree, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&tree, &QAbstractItemModel::dataChanged);
    QSignalSpy removed(&tree, &QAbstractItemModel::rowsRemoved);

    // A saved command changes its own row and its group's nothing.
    commands[1].text = QStringLiteral("a\nb");
    tree.setCommands(commands);
    // Only the text of b changed, so the count of G is the same and the group row must stay
    // silent.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(b.data(CommandTreeModel::LineCountRole).toInt(), 2);

    // A bar button shows as a pin on that row only.
    changed.clear();
    tree.setCommandsOnBar({commands[1].id});
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(b.data(CommandTreeModel::OnBarRole).toBool());

    // Moves, removals and new groups through the tester; the kept row stays valid throughout.
    commands.move(0, 1);
    // After the move the list is b, a, c, so position 2 is c. H loses its only command and is not
    // a saved group, so its row disappears, while G/Sub comes into being.
    commands[2].group = QStringLiteral("G/Sub");
    commands.append(command("d", "New"));
    tree.setLibrary(commands, {"Saved"});
    EXPECT_EQ(rows(), (QStringList {"G 3", "  G/Sub 1", "    c", "  b", "  a", "New 1", "  d", "Saved 0"}));
    tree.setSearch("b");
    // The list is b, a, c, d here, and mid(1) drops b while the search for it is showing. Clearing
    // the search must then build the tree from the shorter list, before the next call brings b
    // back and leaves a out.
    tree.setCommands(commands.mid(1));
    tree.setSearch("");
    commands.removeAt(1);
    tree.setLibrary(commands, {});
    EXPECT_EQ(rows(), (QStringList {"G 2", "  G/Sub 1", "    c", "  b", "New 1", "  d"}));
    EXPECT_TRUE(removed.count() > 0);
    // Everything up to here, switching between tree and search included, has to be told as row
    // changes; a reset would cost a view its selection and open groups.
    EXPECT_EQ(reset.count(), 0);

    // A repeated id (damaged store) lists its first command only.
    CommandItem twin = commands[0];
    // The copy keeps the id of b and differs only in its name. Counts go by library entries, so G
    // reads 3 with just c and b listed below it. The search skips the copy as well, though its
    // name matches.
    twin.name = QStringLiteral("twin");
    tree.setCommands(commands + QList<CommandItem> {twin});
    EXPECT_EQ(rows(), (QStringList {"G 3", "  G/Sub 1", "    c", "  b", "New 1", "  d"}));
    tree.setSearch("twin");
    EXPECT_EQ(rows(), QStringList {"0 matches"});
}

// Commands moved into a group listed earlier arrive there before they leave their old group: each
// id still names its row afterwards (a lost id left moved commands selected but unseen).
TEST_F(CommandTreeModelTest, RowsMovedToAnEarlierGroupKeepTheirIdentifiers)
{
    QList<CommandItem> commands {command("a", "A"), command("x", "Z"), command("y", "Z"), command("z", "Z")};
    tree.setLibrary(commands, {});
    // Two rows that are not neighbours leave Z, and y stays between them, so Z survives and the
    // removal cannot be one single block.
    commands[1].group = commands[3].group = QStringLiteral("A");
    tree.setLibrary(commands, {});
    EXPECT_EQ(rows(), (QStringList {"A 3", "  a", "  x", "  z", "Z 1", "  y"}));
    for (const CommandItem& c : commands) {
        const QModelIndex index = tree.indexForIdentifier(commandrows::commandRowID(c.id));
        ASSERT_TRUE(index.isValid()) << c.name.toStdString();
        // A valid index is not enough: the title shows that the id leads to its own command and
        // not to another row.
        EXPECT_EQ(index.data().toString(), c.name);
    }
}

// Moves and edits that keep every group change only the groups they touch, and leave the same rows
// as a model built from scratch; a change of groups still gives the same rows.
TEST_F(CommandTreeModelTest, ChangesInsideGroupsTouchOnlyTheirGroups)
{
    // Twelve commands, three to a group: positions 0 to 2 are in A, 3 to 5 in A/Deep, 6 to 8 in B
    // and 9 to 11 in C. The two indexes below therefore hold "C 1" and "A/Deep 1".
    QList<CommandItem> commands;
    for (const char* group : {"A", "A/Deep", "B", "C"})
        for (int i = 0; i < 3; ++i)
            commands.append(command(QStringLiteral("%1 %2").arg(QLatin1String(group)).arg(i), group));
    tree.setLibrary(commands, {"Empty"});
    const QPersistentModelIndex untouched
        = tree.indexForIdentifier(commandrows::commandRowID(commands[10].id));
    const QPersistentModelIndex deep = tree.indexForIdentifier(commandrows::commandRowID(commands[4].id));
    QSignalSpy reset(&tree, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&tree, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&tree, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&tree, &QAbstractItemModel::rowsMoved);
    QSignalSpy changed(&tree, &QAbstractItemModel::dataChanged);
    // The first argument of the insert and remove signals is the parent index. Its path is looked
    // up when this runs, not when the signal came, so it works only while that group is still in
    // the tree.
    const auto parents = [](const QSignalSpy& spy) {
        QStringList paths;
        for (const QList<QVariant>& signal : spy)
            paths << signal.at(0).toModelIndex().data(CommandTreeModel::GroupPathRole).toString();
        return paths;
    };
    // Commands are captured by reference, so the fresh model gets the list as it is at the call;
    // the saved groups must be the ones last given to the tree. The parent check compares with the
    // group as written, which works because these groups have no stray blanks or empty parts.
    const auto sameAsFresh = [&](const QStringList& saved) {
        QTemporaryDir freshDir;
        Defaults freshDefaults(freshDir.filePath("settings.json"));
        CommandTreeModel fresh(freshDefaults);
        fresh.setLibrary(commands, saved);
        EXPECT_EQ(rows(), outline(fresh));
        for (const CommandItem& c : std::as_const(commands)) {
            const QModelIndex index = tree.indexForIdentifier(commandrows::commandRowID(c.id));
            EXPECT_EQ(index.data().toString(), c.title()) << c.name.toStdString();
            EXPECT_EQ(index.parent().data(CommandTreeModel::GroupPathRole).toString(), c.group);
        }
    };

    // Two commands of A/Deep and B dropped into A, after its last one: one removal from each, one
    // insert into A, and the counts of the three groups that changed.
    QList<CommandItem> moving {commands.takeAt(7), commands.takeAt(3)};
    // Position 7 was taken before position 3, so the first removal did not shift the second. The
    // list holds B 1, then A/Deep 0.
    for (CommandItem& c : moving)
        c.group = QStringLiteral("A");
    // A has three commands of its own, so positions 3 and 4 come right after A 2, with A/Deep 0
    // ahead of B 1.
    commands.insert(3, moving[1]);
    commands.insert(4, moving[0]);
    tree.setLibrary(commands, {"Empty"});
    sameAsFresh({"Empty"});
    EXPECT_EQ(rows().mid(0, 9),
              (QStringList {"A 7", "  A/Deep 2", "    A/Deep 1", "    A/Deep 2", "  A 0", "  A 1", "  A 2",
                            "  A/Deep 0", "  B 1"}));
    EXPECT_EQ(parents(removed), (QStringList {"A/Deep", "B"}));
    EXPECT_EQ(parents(inserted), QStringList {"A"});
    // A change of group is reported as a removal and an insert; move signals are left for a new
    // order inside one group.
    EXPECT_EQ(moved.count(), 0);
    // The counts go from 6 to 7 for A, which already included A/Deep, and from 3 to 2 for both
    // A/Deep and B. C is not touched and sends nothing.
    EXPECT_EQ(changed.count(), 3);
    EXPECT_TRUE(untouched.isValid());
    EXPECT_EQ(untouched.data().toString(), QStringLiteral("C 1"));
    EXPECT_TRUE(deep.isValid());

    // A new order inside C and an edit in B: rows move inside C, B's row changes its text.
    inserted.clear();
    removed.clear();
    changed.clear();
    // The last command, C 2, goes to the front of its group, which now reads C 2, C 0, C 1. The
    // command just before the three of C is B 2, the one renamed next.
    commands.move(commands.size() - 1, commands.size() - 3);
    commands[commands.size() - 4].name = QStringLiteral("B renamed");
    tree.setLibrary(commands, {"Empty"});
    sameAsFresh({"Empty"});
    EXPECT_EQ(inserted.count() + removed.count(), 0);
    EXPECT_GT(moved.count(), 0);
    // The one data change is the renamed row: no count changed, and the rows that only moved need
    // no update of their data.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(untouched.isValid());

    // A command into the empty saved group, then the last of B out: groups come and go, rows agree.
    commands[0].group = QStringLiteral("Empty");
    // Empty was listed because it is saved, so the command goes into a row that exists. B is not
    // saved and must vanish once its last two commands go to C.
    tree.setLibrary(commands, {"Empty"});
    sameAsFresh({"Empty"});
    for (CommandItem& c : commands)
        if (c.group == QLatin1String("B"))
            c.group = QStringLiteral("C");
    tree.setLibrary(commands, {"Empty"});
    sameAsFresh({"Empty"});
    EXPECT_EQ(reset.count(), 0);
}

TEST(CommandPanelStateTest, SelectionNamesCommandsAndGroups)
{
    QTemporaryDir dir;
    Defaults defaults(dir.filePath("settings.json"));
    CommandTreeModel rows(defaults);
    const QList<CommandItem> commands {command("a", "Cisco/Switching"), command("b", " Linux "),
                                       command("c", "Linux")};
    rows.setLibrary(commands, {});
    CommandPanelState state(defaults, rows);
    QSignalSpy changed(&state, &CommandPanelState::selectionChanged);

    // With nothing selected a target is still needed and falls back to General, while
    // selectedGroup stays empty to tell the two cases apart.
    EXPECT_EQ(state.targetGroup(), "General");
    EXPECT_EQ(state.selectedGroup(), std::nullopt);

    const QString c = commandrows::commandRowID(commands[2].id);
    const QString b = commandrows::commandRowID(commands[1].id);
    // A selected group wins over a selected command. The selection is a set without an order, so
    // either group may be the target, but both getters have to give the same one.
    state.setSelection({"g:Cisco", "g:Linux", c});
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(state.selectedCommands().size(), 1);
    EXPECT_EQ(state.selectedCommands().first().name, "c");
    EXPECT_TRUE(state.targetGroup() == "Cisco" || state.targetGroup() == "Linux");
    EXPECT_EQ(state.selectedGroup(), state.targetGroup());

    // Library order, not selection order; a command's group as stored; stale and malformed ids.
    state.setSelection({c, b, "c:not-a-uuid", "c:", commandrows::commandRowID(QUuid::createUuid()), "x:1"});
    // Only b and c exist in the library; the other ids are dropped without an error. The target
    // comes from the first command in library order, b, and keeps the blanks of its stored group.
    ASSERT_EQ(state.selectedCommands().size(), 2);
    EXPECT_EQ(state.selectedCommands()[0].name, "b");
    EXPECT_EQ(state.targetGroup(), " Linux ");

    // The payload is the id without its prefix: the path for a group, the UUID text for a command.
    // The set gives no order, so the result is compared as a set too.
    const QStringList payloads = commandrows::selectionIDPayloads({"g:Cisco/Switching", b});
    EXPECT_EQ(QSet<QString>(payloads.begin(), payloads.end()),
              (QSet<QString> {"Cisco/Switching", json::uuidText(commands[1].id)}));

    // This takes the bare path, not the row id with "g:". The open group is seen by the tree as
    // well, since both use the same settings.
    state.setExpanded("Linux", true);
    EXPECT_EQ(state.expandedGroups(), QSet<QString> {"Linux"});
    EXPECT_TRUE(rows.isExpanded(rows.indexForIdentifier("g:Linux")));
}

} // namespace
