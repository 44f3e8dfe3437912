/*
 * Drives the command panel's menus, buttons and dialogs from end to end and checks what they do to
 * the library, the panel state, the stored JSON files and the tabs. The fixture fills a library
 * with five commands, makes tabs whose transports write to one shared list, and builds a real
 * panel over both. Tests take menu rows for a set of row IDs, run an item by its title, and then
 * look at the results. Group row IDs are "g:" plus the group path, while command row IDs come from
 * the command's own ID. Where an item opens a name dialog, the test sets the text in the panel
 * state and commits it there, or works the dialog's widgets.
 */
#include "gui/commands/CommandActions.h"
#include "core/app/SheetRequests.h"
#include "core/commands/CommandPanelState.h"
#include "core/commands/CommandRows.h"
#include "core/commands/CommandTreeModel.h"
#include "core/model/WindowIDs.h"
#include "gui/commands/CommandManagerView.h"
#include "gui/commands/CommandTreeView.h"

#include "CommandItems.h"
#include "RecordingTransport.h"
#include "TestAppModel.h"

#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

class CommandActionsTest : public ::testing::Test
{
protected:
    // Must stay the first member: the three references below are initialised from it. Members are
    // destroyed in reverse order, so the panel, declared last, goes before the model it refers to.
    TestAppModel app;
    AppModel& model = *app.model;
    CommandLibrary& library = model.commandLibrary();
    TabsAndWindows& tabs = model.tabsAndWindows();
    // Handed to the transport of each tab, so lines from different tabs land in one list in
    // sending order. An entry is the session name, a colon and the text, such as "two:a\r".
    std::shared_ptr<QStringList> sent = std::make_shared<QStringList>();
    // The commands as they were at the start. Tests use them for their IDs, which stay valid after
    // a move or rename, but the groups held here do not follow the library.
    QList<CommandItem> commands;
    std::unique_ptr<CommandManagerView> panel;

    void SetUp() override
    {
        TabsAndWindows::OpenHooks hooks;
        // Needed before a test opens a session: it gives the tab a recording transport that counts
        // as connected from the start, so no test waits for a connection.
        hooks.makeTab = [this](const Session& session) {
            TabServices services = quietTabServices(app.defaults, app.clock);
            services.planner = [this](const Session& s) {
                TabConnectPlan plan;
                plan.transport = makeTransport<RecordingTransport>(sent, s.name);
                plan.connectedAtOnce = true;
                return plan;
            };
            return TerminalSession::create(session, services);
        };
        tabs.setOpenHooks(hooks);
        // The set holds the awkward cases: nested groups, a name of only spaces, and "Cisco2",
        // which begins like "Cisco" but is not inside it.
        commands = {command("A", "Cisco", "a"), command("B", "Cisco", "b"),
                    command("show ver", "Cisco/Switching", "v"), command("  ", "Cisco/Switching/VLAN", "x"),
                    command("l", "Cisco2", "l")};
        library.setCommands(commands);
        library.setSavedGroupPaths({});
        library.startStoring();
        // With no bars at the start, the first bar in the list is later known to be the one a test
        // added.
        model.buttonBars().setBars({});
        panel = std::make_unique<CommandManagerView>(model.defaults(), library, model.buttonBars(), tabs,
                                                     model.sheetRequests());
    }

    CommandActions& actions() { return panel->actions(); }
    CommandPanelState& state() { return panel->state(); }
    static QString id(const CommandItem& c) { return commandrows::commandRowID(c.id); }
    void open(const QString& name) { tabs.openSession(app.make(name), mainWindowID); }
    // What the tabs got, once every queued line has gone out.
    QStringList wire()
    {
        // Queued lines wait on the test clock, so moving it far ahead sends them without real
        // waiting. The list is not emptied here; a test clears it between checks or old entries
        // show up again.
        app.clock->advance(1'000'000);
        return *sent;
    }
    QStringList groupsOf(const QString& name) const
    {
        // Gives one entry per command of that name, so comparing with a one-item list also proves
        // that the name is there exactly once.
        QStringList groups;
        for (const CommandItem& c : library.commands())
            if (c.name == name)
                groups.append(c.group);
        return groups;
    }
    // Name and group of each stored command, in the stored order, as the next start reads them.
    QStringList storedCommands() const
    {
        // Writes may still be pending after a change, and reading before they finish could show
        // the previous contents.
        model.stores().waitForWrites();
        QFile file(app.dir.filePath("data/commands.json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList stored;
        for (const QJsonValue& c : QJsonDocument::fromJson(file.readAll()).array())
            stored.append(c["name"].toString() + "@" + c["group"].toString());
        // A command "B" in group "Cisco" becomes "B@Cisco".
        return stored;
    }
    // The stored group file, as the next start reads it.
    QStringList storedGroups() const
    {
        QFile file(app.dir.filePath("data/command-groups.json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).toVariant().toStringList();
    }
};

TEST_F(CommandActionsTest, MenuFollowsWhatItOpensOn)
{
    struct Case
    {
        QSet<QString> ids;
        QStringList titles;
    };
    const QString editor = "Edit\u2026 (disabled)";
    // Commands win over groups: "g:Cisco" with one command gives the single-command menu, while
    // two groups alone give none. "Cisco/Switching" differs from "Cisco" by "Move to Top Level",
    // which a group already at the top has no use for.
    const QList<Case> cases {
        {{}, {}},
        {{"g:Cisco", "g:Cisco2"}, {}},
        {{"g:Cisco", id(commands[0])},
         {"Send", "Send to All Tabs", "-", editor, "Duplicate", "Add to Button Bar", "Move to Group", "-",
          "Delete"}},
        {{id(commands[1]), id(commands[0]), id(commands[2])},
         {"Send 3 Commands", "Move to Group", "-", "Delete 3 Commands"}},
        {{"g:Cisco"},
         {"New Command Here\u2026 (disabled)", "New Subgroup\u2026", "Rename\u2026", "-",
          "Sort Commands by Name", "Expand All Inside", "Collapse", "-", "Delete Group\u2026"}},
        {{"g:Cisco/Switching"},
         {"New Command Here\u2026 (disabled)", "New Subgroup\u2026", "Rename\u2026", "-",
          "Sort Commands by Name", "Expand All Inside", "Collapse", "Move to Top Level", "-",
          "Delete Group\u2026"}},
    };
    for (const Case& c : cases) {
        // All cases share one expectation, so the IDs in the trace tell which one failed.
        SCOPED_TRACE(c.ids.values().join(' ').toStdString());
        EXPECT_EQ(shownMenuTitles(actions().menuRows(c.ids)), c.titles);
    }
    // The editor items come with the editor sheet.
    model.sheetRequests().registerSheet(SheetKind::commandEditor);
    EXPECT_TRUE(shownMenuTitles(actions().menuRows({id(commands[0])})).contains("Edit\u2026"));
}

// Runs the item of that title.
void choose(const QList<MenuRow>& rows, const QString& title)
{
    for (const MenuRow& row : rows) {
        if (row.title == title && row.action) {
            row.action();
            return;
        }
    }
    // This does not stop the test; the checks after it still run and may fail as a consequence.
    ADD_FAILURE() << "no item " << title.toStdString();
}

// Runs the item of that title in the submenu, drawn as the menu draws it.
void chooseIn(const QList<MenuRow>& rows, const QString& submenu, const QString& title)
{
    for (const MenuRow& row : rows) {
        if (row.title == submenu && row.submenu) {
            // The submenu is built on demand with this menu as its parent. The action is triggered
            // inside the loop body, while the parent still exists.
            QMenu parent;
            for (QAction* action : row.submenu(parent)->actions()) {
                if (action->text() == title) {
                    action->trigger();
                    return;
                }
            }
        }
    }
    ADD_FAILURE() << "no item " << title.toStdString() << " in " << submenu.toStdString();
}

TEST_F(CommandActionsTest, SendsToTheTabsEachWayAsks)
{
    open("one");
    // The tab opened last is the current one, so sends to a single tab below arrive at "two".
    open("two");
    tabs.setSendToAllTabs(true);
    // The single-command Send goes to the current tab only, whatever the switch says.
    choose(actions().menuRows({id(commands[0])}), "Send");
    EXPECT_EQ(wire(), QStringList({"two:a\r"}));
    sent->clear();
    choose(actions().menuRows({id(commands[0])}), "Send to All Tabs");
    EXPECT_EQ(wire().size(), 2);
    sent->clear();
    // Several commands follow the switch, in library order whatever the selection order.
    tabs.setSendToAllTabs(false);
    // The IDs go in as a set, which has no order of its own; "a" goes out before "b" because A
    // comes first in the library.
    choose(actions().menuRows({id(commands[1]), id(commands[0])}), "Send 2 Commands");
    EXPECT_EQ(wire(), QStringList({"two:a\r", "two:b\r"}));
    sent->clear();
    // The group among the IDs is ignored as soon as commands are there too: nothing more is sent
    // for it.
    actions().activate({id(commands[1]), id(commands[0]), "g:Cisco"});
    EXPECT_EQ(wire(), QStringList({"two:a\r", "two:b\r"}));
    sent->clear();
    tabs.setSendToAllTabs(true);
    EXPECT_TRUE(panel->allTabsBox()->isChecked());
    // The Send button takes its commands from the panel's selection, unlike the menu rows above,
    // which were given their IDs directly.
    state().setSelection({id(commands[1])});
    ASSERT_TRUE(panel->sendButton()->isEnabled());
    panel->sendButton()->click();
    EXPECT_EQ(wire(), QStringList({"one:b\r", "two:b\r"}));

    // A lone group toggles instead of sending.
    sent->clear();
    // The list was cleared just before, so an empty wire afterwards shows that the command inside
    // Cisco2 was not sent.
    actions().activate({"g:Cisco2"});
    EXPECT_TRUE(state().expandedGroups().contains("Cisco2"));
    EXPECT_TRUE(wire().isEmpty());
}

TEST_F(CommandActionsTest, SendAndEditFollowTheSelection)
{
    state().setSelection({"g:Cisco"});
    EXPECT_FALSE(panel->sendButton()->isEnabled());
    state().setSelection({id(commands[0])});
    EXPECT_FALSE(panel->sendButton()->isEnabled()); // no tab
    open("one");
    // The selection has not changed since the last check: opening a tab is enough to refresh the
    // button. Registering the editor sheet does the same for Edit below.
    EXPECT_TRUE(panel->sendButton()->isEnabled());
    EXPECT_FALSE(panel->editButton()->isEnabled()); // no editor yet
    model.sheetRequests().registerSheet(SheetKind::commandEditor);
    EXPECT_TRUE(panel->editButton()->isEnabled());
    panel->editButton()->click();
    EXPECT_EQ(model.sheetRequests().editingCommand(), commands[0]);
    state().setSelection({id(commands[0]), id(commands[1])});
    EXPECT_FALSE(panel->editButton()->isEnabled());
    // Subgroups count as groups: Cisco, Cisco/Switching, Cisco/Switching/VLAN and Cisco2 make
    // four.
    EXPECT_EQ(panel->countText(), "5 in 4 groups");
}

TEST_F(CommandActionsTest, DuplicatesDeletesAndAddsToBars)
{
    choose(actions().menuRows({id(commands[2])}), "Duplicate");
    choose(actions().menuRows({id(commands[3])}), "Duplicate");
    ASSERT_EQ(library.commands().size(), 7);
    // Copies go to the end of the library, here indexes 5 and 6, with new IDs and the group of the
    // source. " copy" is added to the name, but a blank name stays as it is.
    EXPECT_EQ(library.commands()[5].name, "show ver copy");
    EXPECT_EQ(library.commands()[5].group, "Cisco/Switching");
    EXPECT_NE(library.commands()[5].id, commands[2].id);
    EXPECT_EQ(library.commands()[6].name, "  ");
    EXPECT_EQ(storedCommands().mid(5),
              QStringList({"show ver copy@Cisco/Switching", "  @Cisco/Switching/VLAN"}));

    // Delete key: commands at once, a group asks first and counts what goes with it.
    state().setSelection({id(commands[0]), "g:Cisco"});
    actions().deleteSelection();
    // Seven become six: only A goes. With a command selected, the group beside it is left alone
    // and nothing is asked.
    EXPECT_EQ(library.commands().size(), 6);
    EXPECT_TRUE(state().selection().isEmpty());
    state().setSelection({"g:Cisco/Switching"});
    actions().deleteSelection();
    ASSERT_EQ(state().deletingGroup(), "Cisco/Switching");
    // "show ver" and its copy lie in the group itself, the blank command and its copy in VLAN
    // below it. Accepting the alert takes these four of six, leaving B and l.
    EXPECT_EQ(actions().deletingGroupCount(), 4);
    EXPECT_EQ(CommandPanelState::deleteGroupMessage(4),
              "This deletes the group, its subgroups, and 4 commands. This can't be undone.");
    auto* alert = panel->window()->findChild<QMessageBox*>("deleteGroupAlert");
    ASSERT_NE(alert, nullptr);
    alert->findChild<QPushButton*>("acceptButton")->click();
    EXPECT_EQ(library.commands().size(), 2);
    EXPECT_EQ(storedCommands(), QStringList({"B@Cisco", "l@Cisco2"}));
    EXPECT_FALSE(state().deletingGroup());

    // A hidden bar comes back; New Button Bar… asks for the bar's name with the command.
    const QUuid bar = model.buttonBars().addBar("Lab", false);
    chooseIn(actions().menuRows({id(commands[1])}), "Add to Button Bar", "Lab");
    EXPECT_TRUE(model.buttonBars().isCommandOnBar(commands[1].id));
    EXPECT_TRUE(model.buttonBars().bars().first().visible);
    // The same ID shows that the hidden bar was reused, not replaced by a new one of that name.
    EXPECT_EQ(model.buttonBars().bars().first().id, bar);
    chooseIn(actions().menuRows({id(commands[1])}), "Add to Button Bar", "New Button Bar\u2026");
    ASSERT_TRUE(model.sheetRequests().namingBar());
    EXPECT_EQ(model.sheetRequests().namingBar()->addCommand, commands[1]);
    EXPECT_FALSE(model.sheetRequests().namingBar()->barID);
}

TEST_F(CommandActionsTest, GroupsAreMadeRenamedMovedAndExpanded)
{
    // A new subgroup of several levels: the parent and the new group open, the level between does not.
    choose(actions().menuRows({"g:Cisco2"}), "New Subgroup\u2026");
    EXPECT_EQ(state().groupDialogTitle(), "New Subgroup");
    // Spaces around each part are dropped and the slash separates levels, so under Cisco2 this
    // makes "Cisco2/Switching/VLAN".
    state().setGroupNameText(" Switching / VLAN ");
    actions().commitGroupDialog();
    EXPECT_TRUE(library.allCommandGroups().contains("Cisco2/Switching/VLAN"));
    EXPECT_EQ(state().expandedGroups(), QSet<QString>({"Cisco2", "Cisco2/Switching/VLAN"}));
    EXPECT_EQ(state().selection(), QSet<QString>({"g:Cisco2/Switching/VLAN"}));
    EXPECT_FALSE(state().groupDialog());
    EXPECT_TRUE(storedGroups().contains("Cisco2/Switching/VLAN"));

    // Move to Group ▸ New Group… moves the commands into the group it makes.
    chooseIn(actions().menuRows({id(commands[0]), id(commands[4])}), "Move to Group", "New Group\u2026");
    state().setGroupNameText("Lab");
    actions().commitGroupDialog();
    // A came from Cisco and l from Cisco2, so one move gathers commands from different groups.
    EXPECT_EQ(groupsOf("A"), QStringList({"Lab"}));
    EXPECT_EQ(groupsOf("l"), QStringList({"Lab"}));
    EXPECT_TRUE(storedCommands().contains("A@Lab"));
    // The submenu shows a path with arrows between its levels, while the library keeps it with
    // slashes.
    chooseIn(actions().menuRows({id(commands[0])}), "Move to Group", "Cisco \u25B8 Switching");
    EXPECT_EQ(groupsOf("A"), QStringList({"Cisco/Switching"}));

    // Renaming keeps the parent; a refused rename keeps the old group selected.
    state().setExpanded("Cisco/Switching", true);
    choose(actions().menuRows({"g:Cisco/Switching"}), "Rename\u2026");
    // The dialog offers just the last part of the path. What is typed replaces that part, so "A/B"
    // turns "Cisco/Switching" into "Cisco/A/B", and the VLAN subgroup, the open state and the
    // selection follow.
    EXPECT_EQ(state().groupNameText(), "Switching");
    state().setGroupNameText("A/B");
    actions().commitGroupDialog();
    EXPECT_EQ(groupsOf("show ver"), QStringList({"Cisco/A/B"}));
    EXPECT_EQ(groupsOf("  "), QStringList({"Cisco/A/B/VLAN"}));
    EXPECT_TRUE(state().expandedGroups().contains("Cisco/A/B"));
    EXPECT_EQ(state().selection(), QSet<QString>({"g:Cisco/A/B"}));
    state().openRenameDialog("Cisco/A");
    state().setGroupNameText("A/C");
    // "A/C" would put "Cisco/A" at "Cisco/A/C", inside itself, so the rename is refused and the
    // commands stay where they were.
    actions().commitGroupDialog();
    EXPECT_EQ(groupsOf("show ver"), QStringList({"Cisco/A/B"}));
    EXPECT_EQ(state().selection(), QSet<QString>({"g:Cisco/A"}));

    // Expand All Inside spares the group whose name only starts the same; Move to Top Level merges.
    model.defaults().set(commandrows::expandedGroupsKey, QString());
    // The open groups were cleared just above because Cisco2 has been open since the first step
    // and would upset the exact comparison that follows.
    choose(actions().menuRows({"g:Cisco"}), "Expand All Inside");
    EXPECT_EQ(state().expandedGroups(), QSet<QString>({"Cisco", "Cisco/A", "Cisco/A/B", "Cisco/A/B/VLAN"}));
    // A top-level "B" must exist first, so that moving "Cisco/A/B" up meets a group of the same
    // name and joins it.
    library.addCommandGroup("B");
    choose(actions().menuRows({"g:Cisco/A/B"}), "Move to Top Level");
    EXPECT_EQ(groupsOf("show ver"), QStringList({"B"}));
    EXPECT_TRUE(storedCommands().contains("show ver@B"));
    EXPECT_TRUE(storedGroups().contains("B"));
    EXPECT_FALSE(shownMenuTitles(actions().menuRows({"g:B"})).contains("Move to Top Level"));

    // A name of only slashes makes nothing.
    state().openNewGroupDialog(std::nullopt, {});
    state().setGroupNameText(" / ");
    const QStringList before = library.allCommandGroups();
    actions().commitGroupDialog();
    EXPECT_EQ(library.allCommandGroups(), before);
    // The dialog closes even though no group was made.
    EXPECT_FALSE(state().groupDialog());
}

TEST_F(CommandActionsTest, PanelMenusAndDialogs)
{
    panel->resize(320, 600);
    panel->show();
    // The window has to be on screen before the row positions used at the end of the test can be
    // relied on.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    EXPECT_EQ(shownMenuTitles(actions().addMenuRows()),
              QStringList({"New Command\u2026 (disabled)", "New Group\u2026"}));
    state().setSelection({"g:Cisco/Switching"});
    // The item names the last part of the selected group's path, not the whole path.
    EXPECT_EQ(shownMenuTitles(actions().addMenuRows()).last(), "New Subgroup in \u201CSwitching\u201D\u2026");
    EXPECT_FALSE(shownMenuTitles(actions().moreMenuRows()).contains("Keep Floating Window on Top"));
    model.defaults().set("commandPanelMode", "floating");
    // The rows are built anew on each call, so a changed panel mode shows at once.
    EXPECT_EQ(shownMenuTitles(actions().moreMenuRows()).first(), "Keep Floating Window on Top");
    choose(actions().moreMenuRows(), "Expand All Groups");
    EXPECT_EQ(state().expandedGroups().size(), 4);
    choose(actions().moreMenuRows(), "Collapse All Groups");
    EXPECT_TRUE(state().expandedGroups().isEmpty());

    // The dialog the Add menu opens, typed into and confirmed.
    choose(actions().addMenuRows(), "New Group\u2026");
    // The dialog belongs to the panel's window and is found by object name, so renaming that
    // object breaks this lookup.
    auto* dialog = panel->window()->findChild<QDialog*>("commandGroupDialog");
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QLineEdit*>("nameField")->setText("Juniper");
    dialog->findChild<QPushButton*>("acceptButton")->click();
    EXPECT_TRUE(library.allCommandGroups().contains("Juniper"));

    // The context menu opens on a row only.
    const QModelIndex row = panel->rows().indexForIdentifier("g:Cisco2");
    // All groups are collapsed by now, but Cisco2 is at the top level and so still has a visible
    // row to click on.
    ASSERT_TRUE(row.isValid());
    QMenu* menu = panel->openContextMenu(panel->treeView()->visualRect(row).center());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().first()->text(), "New Command Here\u2026");
    menu->close();
    // The few collapsed rows do not reach the bottom of the tall panel, so this point lies on
    // empty space and no menu comes back.
    EXPECT_EQ(panel->openContextMenu(QPoint(5, panel->treeView()->viewport()->height() - 2)), nullptr);
}

} // namespace
