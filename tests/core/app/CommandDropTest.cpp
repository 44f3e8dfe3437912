/*
 * Performs drops on the command panel's state and checks how the command library is rearranged. A
 * test sets a selection if needed, passes row ids to one of the drop methods together with the
 * callbacks from moves(), and the state decides which library operation to call. The library
 * carries it out, and shape() turns the resulting order and groups into one string to compare. The
 * drops change the library, so each case builds its own DropFixture.
 */
#include "core/app/CommandLibrary.h"
#include "core/commands/CommandPanelState.h"
#include "core/commands/CommandRows.h"
#include "core/commands/CommandTreeModel.h"
#include "core/model/DataStores.h"
#include "core/platform/Defaults.h"

#include "QtPrinters.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using commandrows::commandRowID;
using commandrows::groupRowID;

// A library of a few groups, a panel's rows and state over it, and the library's operations.
struct DropFixture
{
    // Order matters here: the members below are built from the ones above, from the folder through
    // the stores and the library to the rows and the panel state.
    QTemporaryDir dir;
    Defaults defaults {dir.filePath("settings.json")};
    DataStores stores {dir.path()};
    CommandLibrary library {stores};
    CommandTreeModel rows {defaults};
    CommandPanelState state {defaults, rows};

    // Two commands in each group, so moving one leaves its group in place. "Empty" has no commands
    // and is listed because its path is saved.
    DropFixture()
    {
        library.setCommands({makeCommand("Cisco", "a", "a"), makeCommand("Cisco", "b", "b"),
                             makeCommand("Cisco/Switching", "s1", "s1"),
                             makeCommand("Cisco/Switching", "s2", "s2"), makeCommand("Linux", "l1", "l1"),
                             makeCommand("Linux", "l2", "l2")});
        library.setSavedGroupPaths({"Empty"});
        feed();
    }
    // Nothing in the fixture connects the rows to the library, so they show its content once this
    // is called.
    void feed() { rows.setLibrary(library.commands(), library.savedGroupPaths()); }
    // The group list is taken at the time of the call, so ask for a new set for each drop. The
    // callbacks capture this and must not outlive the fixture.
    CommandPanelState::CommandMoves moves()
    {
        return {
            library.allCommandGroups(),
            [this](const QSet<QUuid>& ids, const CommandItem& target, bool after) {
                library.moveCommands(ids, target, after);
            },
            [this](const QSet<QUuid>& ids, const QString& path) { library.moveCommandsToGroup(ids, path); },
            [this](const QString& from, const QString& to) { library.renameCommandGroup(from, to); }};
    }
    // The reference points into the library's list, so copy the command before a move changes that
    // list. An unknown name throws, which makes a misspelt table entry fail the test.
    const CommandItem& named(const QString& name) const
    {
        for (const CommandItem& c : library.commands())
            if (c.name == name)
                return c;
        throw std::runtime_error("no such command");
    }
    QString id(const QString& name) const { return commandRowID(named(name).id); }
    // "name@group" in library order, and the group list.
    QString shape() const
    {
        QStringList parts;
        for (const CommandItem& c : library.commands())
            parts << c.name + "@" + c.group;
        return parts.join(' ') + " | " + library.allCommandGroups().join(',');
    }
};

} // namespace

TEST(CommandDrop, CommandsOntoCommands)
{
    struct Case
    {
        const char* label;
        QStringList selected;
        // If a dragged row is part of the selection, the whole selection moves, in library order
        // and not in the order of selecting. A dragged row outside the selection moves alone and
        // leaves the selected ones where they are.
        QStringList dragged;
        const char* target;
        // False places the commands before the target, true after it. Either way they take over
        // the target's group.
        bool after;
        // Whether the drop was accepted, not whether something moved: dropping onto one of the
        // dragged commands is accepted and changes nothing. A group row over a command is refused.
        bool taken;
        QString shape;
    };
    // The same for all cases, since no case takes the last command out of a group.
    const QString groups = " | Cisco,Cisco/Switching,Empty,Linux";
    const QList<Case> cases {
        {"three selected, one dragged: all move in library order",
         {"a", "s1", "l1"},
         {"s1"},
         "l2",
         false,
         true,
         "b@Cisco s2@Cisco/Switching a@Linux s1@Linux l1@Linux l2@Linux" + groups},
        {"an unselected one alone",
         {"a", "b"},
         {"s2"},
         "a",
         false,
         true,
         "s2@Cisco a@Cisco b@Cisco s1@Cisco/Switching l1@Linux l2@Linux" + groups},
        {"onto one of the dragged: nothing",
         {"a", "b"},
         {"a"},
         "b",
         true,
         true,
         "a@Cisco b@Cisco s1@Cisco/Switching s2@Cisco/Switching l1@Linux l2@Linux" + groups},
        {"lower half: after, joining the group",
         {},
         {"a"},
         "l1",
         true,
         true,
         "b@Cisco s1@Cisco/Switching s2@Cisco/Switching l1@Linux a@Linux l2@Linux" + groups},
        {"upper half: before",
         {},
         {"l2"},
         "l1",
         false,
         true,
         "a@Cisco b@Cisco s1@Cisco/Switching s2@Cisco/Switching l2@Linux l1@Linux" + groups},
        {"a group onto a command row",
         {},
         {"g:Cisco"},
         "l1",
         false,
         false,
         "a@Cisco b@Cisco s1@Cisco/Switching s2@Cisco/Switching l1@Linux l2@Linux" + groups},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        DropFixture f;
        QSet<QString> selection;
        for (const QString& name : c.selected)
            selection << f.id(name);
        f.state.setSelection(selection);
        QStringList items;
        // A "g:" entry is passed on as a group's row id; other entries are command names to be
        // looked up.
        for (const QString& name : c.dragged)
            items << (name.startsWith("g:") ? name : f.id(name));
        // A copy, because the drop rearranges the list that named() refers into.
        const CommandItem target = f.named(c.target);
        EXPECT_EQ(f.state.dropOnCommand(items, target, c.after, f.moves()), c.taken);
        EXPECT_EQ(f.shape(), c.shape);
        // Row ids are built from command ids and not from positions, so the selection still fits
        // after the move.
        EXPECT_EQ(f.state.selection(), selection);
    }
}

TEST(CommandDrop, GroupsAndCommandsOntoGroupsAndTheBackground)
{
    const QString start = "a@Cisco b@Cisco s1@Cisco/Switching s2@Cisco/Switching l1@Linux l2@Linux";
    struct Case
    {
        const char* label;
        // "c:" is a shorthand of this table, replaced below by the command's real row id. "g:"
        // entries are passed on unchanged.
        QStringList items;
        const char* group; // empty: the background
        QString shape;
    };
    // A group dropped on another keeps its last name part and takes its subgroups along: Cisco on
    // Linux gives Linux/Cisco and Linux/Cisco/Switching. On the background that part becomes a
    // top-level group, so Cisco/Switching turns into Switching. Dropping a group on itself, its
    // own subgroup or its present parent changes nothing. Commands go behind the last command of
    // the target group, or to the end of the library if it has none.
    const QList<Case> cases {
        {"Cisco onto Linux",
         {"g:Cisco"},
         "Linux",
         "a@Linux/Cisco b@Linux/Cisco s1@Linux/Cisco/Switching s2@Linux/Cisco/Switching l1@Linux l2@Linux | "
         "Empty,Linux,Linux/Cisco,Linux/Cisco/Switching"},
        {"Cisco onto itself", {"g:Cisco"}, "Cisco", start + " | Cisco,Cisco/Switching,Empty,Linux"},
        {"Cisco into its own subgroup",
         {"g:Cisco"},
         "Cisco/Switching",
         start + " | Cisco,Cisco/Switching,Empty,Linux"},
        {"Cisco/Switching onto its parent",
         {"g:Cisco/Switching"},
         "Cisco",
         start + " | Cisco,Cisco/Switching,Empty,Linux"},
        {"Cisco/Switching onto the background",
         {"g:Cisco/Switching"},
         "",
         "a@Cisco b@Cisco s1@Switching s2@Switching l1@Linux l2@Linux | Cisco,Empty,Linux,Switching"},
        {"commands onto the background", {"c:a"}, "", start + " | Cisco,Cisco/Switching,Empty,Linux"},
        {"commands onto an empty group: the end of the library",
         {"c:a"},
         "Empty",
         "b@Cisco s1@Cisco/Switching s2@Cisco/Switching l1@Linux l2@Linux a@Empty | "
         "Cisco,Cisco/Switching,Empty,Linux"},
        {"commands onto a group: after its last command",
         {"c:a", "c:s2"},
         "Linux",
         "b@Cisco s1@Cisco/Switching l1@Linux l2@Linux a@Linux s2@Linux | Cisco,Cisco/Switching,Empty,Linux"},
        {"a group no longer in the library",
         {"g:Gone", "g:Cisco/Gone"},
         "Linux",
         start + " | Cisco,Cisco/Switching,Empty,Linux"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        DropFixture f;
        QStringList items;
        for (const QString& item : c.items)
            items << (item.startsWith("c:") ? f.id(item.mid(2)) : item);
        const QString group = QString::fromUtf8(c.group);
        const bool taken = group.isEmpty() ? f.state.dropOnTopLevel(items, f.moves())
                                           : f.state.dropOnGroup(items, group, f.moves());
        // Drops that change nothing, such as commands on the background or a group that is gone,
        // are reported as taken too.
        EXPECT_TRUE(taken);
        EXPECT_EQ(f.shape(), c.shape);
        // The target group opens after every drop, even when nothing moved.
        if (!group.isEmpty()) {
            EXPECT_TRUE(f.state.expandedGroups().contains(group));
        }
    }
}

// The outer group already carries the inner one along, so the result equals dragging Cisco alone.
// Moving both separately would depend on the order: with the inner group first, it would end up as
// Linux/Switching, outside Cisco.
TEST(CommandDrop, NestedGroupsDraggedTogetherGiveOneResultInEitherOrder)
{
    QString shapes[2];
    const QStringList orders[2] = {{"g:Cisco", "g:Cisco/Switching"}, {"g:Cisco/Switching", "g:Cisco"}};
    for (int i = 0; i < 2; ++i) {
        DropFixture f;
        f.state.dropOnGroup(orders[i], "Linux", f.moves());
        shapes[i] = f.shape();
    }
    EXPECT_EQ(shapes[0], shapes[1]);
    // Equal shapes could still both be wrong, so the result itself is checked as well.
    EXPECT_EQ(shapes[0],
              "a@Linux/Cisco b@Linux/Cisco s1@Linux/Cisco/Switching s2@Linux/Cisco/Switching l1@Linux "
              "l2@Linux | Empty,Linux,Linux/Cisco,Linux/Cisco/Switching");
}
