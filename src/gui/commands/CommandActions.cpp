/*
 * Turns a selection of commands or a group into menu rows, and carries out what those rows and the
 * panel's buttons ask for. Menus are plain MenuRow lists whose actions call back into this class
 * or straight into the services. Changes to commands and groups go to the library, sending goes
 * through the tabs, and selection, expansion and pending dialogs live in the panel state. Naming
 * or deleting a group takes two steps: a menu action opens the question in the panel state, and
 * commitGroupDialog or confirmDeleteGroup later applies the answer to the library.
 */
#include "gui/commands/CommandActions.h"

#include "core/app/ButtonBars.h"
#include "core/app/CommandLibrary.h"
#include "core/app/SheetRequests.h"
#include "core/app/TabsAndWindows.h"
#include "core/commands/CommandPanelState.h"
#include "core/commands/CommandRows.h"
#include "core/model/SessionPaths.h"
#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"

#include <QMenu>

namespace {

const QString& onTopKey = settingKeys::floatingCommandsOnTop.name;

MenuRow actionRow(const QString& name, const QString& title, std::function<void()> action,
                  bool enabled = true)
{
    MenuRow row;
    row.name = name;
    row.title = title;
    row.enabled = enabled;
    row.action = std::move(action);
    return row;
}

// The QMenu is created when the submenu function is called, not here, so the rows are moved into
// the closure to stay alive until then. The new menu is a child of the parent menu, which deletes
// it.
MenuRow submenuRow(const QString& name, const QString& title, QList<MenuRow> rows)
{
    MenuRow row;
    row.kind = MenuRow::Kind::submenu;
    row.name = name;
    row.title = title;
    row.submenu = [rows = std::move(rows)](QMenu& parent) {
        auto* sub = new QMenu(&parent);
        renderMenuRows(*sub, rows);
        return sub;
    };
    return row;
}

// The library's bulk calls take ids, not commands; a set also folds duplicates into one.
QSet<QUuid> idsOf(const QList<CommandItem>& commands)
{
    QSet<QUuid> ids;
    for (const CommandItem& command : commands)
        ids.insert(command.id);
    return ids;
}

} // namespace

// All six services are kept as references and must outlive this object. Menu actions capture this
// as well, so it must outlive any rows it has handed out.
CommandActions::CommandActions(CommandPanelState& state, Defaults& defaults, CommandLibrary& library,
                               ButtonBars& bars, TabsAndWindows& tabs, SheetRequests& sheets)
    : m_state(state)
    , m_defaults(defaults)
    , m_library(library)
    , m_bars(bars)
    , m_tabs(tabs)
    , m_sheets(sheets)
{ }

// The ids mix commands and groups; menuChoice decides which menu fits. The group case dereferences
// selectedGroup and the command case takes first() unchecked, so menuChoice must report these only
// when the same ids really yield a group or a command.
QList<MenuRow> CommandActions::menuRows(const QSet<QString>& ids)
{
    const QList<CommandItem> commands = commandrows::selectedCommands(m_library.commands(), ids);
    switch (commandrows::menuChoice(m_library.commands(), ids)) {
    case commandrows::MenuChoice::none:
        return {};
    case commandrows::MenuChoice::group:
        return groupMenu(*commandrows::selectedGroup(ids));
    case commandrows::MenuChoice::command:
        return commandMenu(commands.first());
    case commandrows::MenuChoice::commands:
        return commandsMenu(commands);
    }
    return {};
}

// The actions hold their own copy of the command, so they don't depend on the caller's reference
// while the menu is open. They also act on the command as it was when the menu was built.
QList<MenuRow> CommandActions::commandMenu(const CommandItem& command)
{
    MenuRow remove = actionRow(QStringLiteral("deleteCommand"), QStringLiteral("Delete"),
                               [this, command] { deleteCommands({command}); });
    // The flag to runCommand is what separates the two send rows: false for Send, true for Send to
    // All Tabs.
    return {
        actionRow(QStringLiteral("sendCommand"), QStringLiteral("Send"),
                  [this, command] { m_tabs.runCommand(command, false); }),
        actionRow(QStringLiteral("sendToAllTabs"), QStringLiteral("Send to All Tabs"),
                  [this, command] { m_tabs.runCommand(command, true); }),
        MenuRow::separator(),
        actionRow(
            QStringLiteral("editCommand"), QStringLiteral("Edit\u2026"), [this, command] { edit(command); },
            canOpenEditor()),
        actionRow(QStringLiteral("duplicateCommand"), QStringLiteral("Duplicate"),
                  [this, command] { duplicate(command); }),
        addToBarMenu(command),
        moveToGroupMenu({command}),
        MenuRow::separator(),
        remove,
    };
}

// Edit, Duplicate and Add to Button Bar are left out, as each of them takes one command. The
// commands are sent one after another in the order of the list.
QList<MenuRow> CommandActions::commandsMenu(const QList<CommandItem>& commands)
{
    const auto count = commands.size();
    return {
        actionRow(QStringLiteral("sendCommands"), QStringLiteral("Send %1 Commands").arg(count),
                  [this, commands] {
                      for (const CommandItem& command : commands)
                          m_tabs.runCommand(command);
                  }),
        moveToGroupMenu(commands),
        MenuRow::separator(),
        actionRow(QStringLiteral("deleteCommands"), QStringLiteral("Delete %1 Commands").arg(count),
                  [this, commands] { deleteCommands(commands); }),
    };
}

MenuRow CommandActions::addToBarMenu(const CommandItem& command)
{
    QList<MenuRow> rows;
    for (const CommandBar& bar : m_bars.bars()) {
        // The bar's id is copied into the action because the loop variable is gone by the time the
        // row is chosen. Showing the bar afterwards makes the added button visible even if the bar
        // was hidden.
        rows.append(actionRow(QString(), bar.name, [this, command, id = bar.id] {
            m_bars.addCommandToBar(command, id);
            m_bars.setBarVisible(id, true);
        }));
    }
    rows.append(MenuRow::separator());
    rows.append(
        actionRow(QStringLiteral("newButtonBar"), QStringLiteral("New Button Bar\u2026"), [this, command] {
            // Nothing is added to a bar here. The id is made up front and travels with the command
            // in the naming request, so whoever completes the naming has both.
            BarNaming naming;
            naming.id = QUuid::createUuid();
            naming.addCommand = command;
            m_sheets.setNamingBar(naming);
        }));
    return submenuRow(QStringLiteral("addToButtonBar"), QStringLiteral("Add to Button Bar"), rows);
}

MenuRow CommandActions::moveToGroupMenu(const QList<CommandItem>& commands)
{
    // This row doesn't move anything yet. The ids wait in the panel state until commitGroupDialog
    // has created the group and moves them into it.
    QList<MenuRow> rows {
        actionRow(QStringLiteral("moveToNewGroup"), QStringLiteral("New Group\u2026"),
                  [this, ids = idsOf(commands)] { m_state.openNewGroupDialog(std::nullopt, ids); }),
        MenuRow::separator(),
    };
    for (const QString& path : m_library.allCommandGroups()) {
        // The title is for display; the action uses the full path, which identifies the group.
        rows.append(actionRow(QString(), commandrows::groupMenuTitle(path),
                              [this, commands, path] { moveToGroup(commands, path); }));
    }
    return submenuRow(QStringLiteral("moveToGroup"), QStringLiteral("Move to Group"), rows);
}

// New Command Here depends on the editor sheet being available; the other rows work on the library
// or the panel state and stay enabled.
QList<MenuRow> CommandActions::groupMenu(const QString& path)
{
    QList<MenuRow> rows {
        actionRow(
            QStringLiteral("newCommandHere"), QStringLiteral("New Command Here\u2026"),
            [this, path] { m_sheets.setEditingCommand(commandrows::newCommand(path)); }, canOpenEditor()),
        actionRow(QStringLiteral("newSubgroup"), QStringLiteral("New Subgroup\u2026"),
                  [this, path] { m_state.openNewGroupDialog(path, {}); }),
        actionRow(QStringLiteral("renameGroup"), QStringLiteral("Rename\u2026"),
                  [this, path] { m_state.openRenameDialog(path); }),
        MenuRow::separator(),
        actionRow(QStringLiteral("sortGroup"), QStringLiteral("Sort Commands by Name"),
                  [this, path] { m_library.sortCommandGroup(path); }),
        actionRow(QStringLiteral("expandAllInside"), QStringLiteral("Expand All Inside"),
                  [this, path] { m_state.expandAllInside(path, m_library.allCommandGroups()); }),
        actionRow(QStringLiteral("collapseGroup"), QStringLiteral("Collapse"),
                  [this, path] { m_state.setExpanded(path, false); }),
    };
    // A group with one path component is already at the top. For a deeper one the move is a rename
    // to its last component: a group Edge inside Core is renamed to plain Edge.
    if (folderPathComponents(path).size() >= 2) {
        rows.append(actionRow(QStringLiteral("moveToTopLevel"), QStringLiteral("Move to Top Level"),
                              [this, path] { m_library.renameCommandGroup(path, folderLeafName(path)); }));
    }
    rows.append(MenuRow::separator());
    // Only raises the question; the group is deleted in confirmDeleteGroup.
    rows.append(actionRow(QStringLiteral("deleteGroup"), QStringLiteral("Delete Group\u2026"),
                          [this, path] { m_state.askDeleteGroup(path); }));
    return rows;
}

QList<MenuRow> CommandActions::addMenuRows()
{
    QList<MenuRow> rows {
        actionRow(
            QStringLiteral("newCommand"), QStringLiteral("New Command\u2026"), [this] { newCommand(); },
            canOpenEditor()),
        actionRow(QStringLiteral("newGroup"), QStringLiteral("New Group\u2026"),
                  [this] { m_state.openNewGroupDialog(std::nullopt, {}); }),
    };
    // The group is copied into the action, so the new subgroup goes where the title says even if
    // the selection changes while the menu is open.
    if (const auto group = m_state.selectedGroup()) {
        rows.append(
            actionRow(QStringLiteral("newSubgroupOfSelection"),
                      QStringLiteral("New Subgroup in \u201C%1\u201D\u2026").arg(folderLeafName(*group)),
                      [this, path = *group] { m_state.openNewGroupDialog(path, {}); }));
    }
    return rows;
}

QList<MenuRow> CommandActions::moreMenuRows()
{
    QList<MenuRow> rows;
    // Staying on top makes sense just for a separate window, so the row is left out in other panel
    // modes.
    if (m_defaults.string(settingKeys::commandPanelMode.name) == QLatin1String("floating")) {
        // On unless turned off.
        const bool on = setting(m_defaults, settingKeys::floatingCommandsOnTop);
        // The action stores the opposite of the value the tick was drawn from, so choosing the row
        // does what the tick suggested.
        MenuRow onTop = actionRow(QStringLiteral("keepOnTop"), QStringLiteral("Keep Floating Window on Top"),
                                  [this, on] { m_defaults.set(onTopKey, !on); });
        onTop.checkable = true;
        onTop.checked = on;
        rows.append(onTop);
        rows.append(MenuRow::separator());
    }
    rows.append(actionRow(QStringLiteral("expandAllGroups"), QStringLiteral("Expand All Groups"), [this] {
        // The expanded groups are stored as one string with a path per line: groups A and B become
        // "A\nB". Collapse All stores an empty string in the same key.
        m_defaults.set(commandrows::expandedGroupsKey, m_library.allCommandGroups().join(QLatin1Char('\n')));
    }));
    rows.append(actionRow(QStringLiteral("collapseAllGroups"), QStringLiteral("Collapse All Groups"),
                          [this] { m_defaults.set(commandrows::expandedGroupsKey, QString()); }));
    rows.append(MenuRow::separator());
    // The handler is a callable that may be unset; the row then still appears but is disabled. It
    // is copied into the row, so setting it later affects menus built after that.
    rows.append(actionRow(QStringLiteral("importCommands"), QStringLiteral("Import Commands\u2026"),
                          importCommands, bool(importCommands)));
    rows.append(actionRow(QStringLiteral("exportCommands"), QStringLiteral("Export Commands\u2026"),
                          exportCommands, bool(exportCommands)));
    return rows;
}

// A lone group toggles between open and closed; anything else sends the selected commands. Group
// ids carry a "g:" prefix, so "g:Routers" gives the path "Routers" after two characters are
// dropped.
void CommandActions::activate(const QSet<QString>& ids)
{
    if (ids.size() == 1 && ids.begin()->startsWith(u"g:")) {
        const QString path = ids.begin()->mid(2);
        m_state.setExpanded(path, !m_state.expandedGroups().contains(path));
        return;
    }
    for (const CommandItem& command : commandrows::selectedCommands(m_library.commands(), ids))
        m_tabs.runCommand(command);
}

// Selected commands are deleted at once and take precedence; a group is considered only when no
// command is selected, and it has to be confirmed first.
void CommandActions::deleteSelection()
{
    const QList<CommandItem> commands = m_state.selectedCommands();
    if (!commands.isEmpty())
        deleteCommands(commands);
    else if (const auto group = m_state.selectedGroup())
        m_state.askDeleteGroup(group);
}

void CommandActions::duplicate(const CommandItem& command)
{
    m_library.saveCommand(commandrows::duplicated(command));
}

void CommandActions::deleteCommands(const QList<CommandItem>& commands)
{
    m_library.deleteCommands(idsOf(commands));
    // The selection may still name the commands just deleted, so it is emptied.
    m_state.setSelection({});
}

void CommandActions::moveToGroup(const QList<CommandItem>& commands, const QString& path)
{
    m_library.moveCommandsToGroup(idsOf(commands), path);
}

// Sending needs both something to send and a selected tab in the active window to receive it.
bool CommandActions::canSend() const
{
    return !m_state.selectedCommands().isEmpty() && m_tabs.selectedTab(m_tabs.activeWindowID()) != nullptr;
}

// The editor takes one command at a time, so a multiple selection can't be edited; editSelection
// applies the same limit.
bool CommandActions::canEdit() const
{
    return m_state.selectedCommands().size() == 1 && canOpenEditor();
}

void CommandActions::sendSelection()
{
    for (const CommandItem& command : m_state.selectedCommands())
        m_tabs.runCommand(command);
}

void CommandActions::editSelection()
{
    const QList<CommandItem> commands = m_state.selectedCommands();
    if (commands.size() == 1)
        edit(commands.first());
}

// Shared by the menu rows and canEdit, so they agree on when editing is offered.
bool CommandActions::canOpenEditor() const
{
    return m_sheets.hasSheet(SheetKind::commandEditor);
}

void CommandActions::newCommand()
{
    m_sheets.setEditingCommand(commandrows::newCommand(m_state.targetGroup()));
}

void CommandActions::edit(const CommandItem& command)
{
    m_sheets.setEditingCommand(command);
}

// Applies the new-group or rename dialog. Without an open dialog nothing happens; with one that
// yields no usable result, the dialog is closed and the library stays as it was.
void CommandActions::commitGroupDialog()
{
    const auto dialog = m_state.groupDialog();
    const auto commit = m_state.groupCommit();
    if (!dialog)
        return;
    if (!commit) {
        m_state.closeGroupDialog();
        return;
    }
    // On a rename, dialog->path is the group's present path and commit->path the one it gets.
    if (dialog->rename) {
        m_library.renameCommandGroup(dialog->path.value_or(QString()), commit->path);
    } else {
        // The group is created first, so the waiting commands have somewhere to go. The set is
        // non-empty when the dialog came from Move to Group, and empty for a plain new group or
        // subgroup.
        m_library.addCommandGroup(commit->path);
        if (!m_state.movingIntoNewGroup().isEmpty())
            m_library.moveCommandsToGroup(m_state.movingIntoNewGroup(), commit->path);
    }
    // Comes after the library changes, so the panel state finishes with a path the library has
    // already been given.
    m_state.finishGroupCommit(*commit);
}

// The path is taken from the pending question, not from the selection, so the group deleted is the
// one that was asked about.
void CommandActions::confirmDeleteGroup()
{
    if (const auto path = m_state.deletingGroup()) {
        m_library.deleteCommandGroup(*path);
        m_state.setSelection({});
    }
    // Clears the question in either case, so a second confirmation finds no group and deletes
    // nothing.
    m_state.askDeleteGroup(std::nullopt);
}

// Gives the number of commands for the group awaiting confirmation, or 0 when no question is open.
int CommandActions::deletingGroupCount() const
{
    const auto path = m_state.deletingGroup();
    return path ? m_library.commandCount(*path) : 0;
}
