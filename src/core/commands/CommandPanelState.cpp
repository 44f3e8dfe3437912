#include "core/commands/CommandPanelState.h"

#include "core/commands/CommandRows.h"
#include "core/commands/CommandTreeModel.h"
#include "core/model/SessionPaths.h"
#include "core/platform/StoredSet.h"

#include <algorithm>

CommandPanelState::CommandPanelState(Defaults& defaults, const CommandTreeModel& rows, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_rows(rows)
{ }

CommandPanelState::~CommandPanelState() = default;

void CommandPanelState::setSelection(const QSet<QString>& selection)
{
    if (selection == m_selection)
        return;
    m_selection = selection;
    Q_EMIT selectionChanged();
}

QList<CommandItem> CommandPanelState::selectedCommands() const
{
    return commandrows::selectedCommands(m_rows.commands(), m_selection);
}

std::optional<QString> CommandPanelState::selectedGroup() const
{
    return commandrows::selectedGroup(m_selection);
}

QString CommandPanelState::targetGroup() const
{
    return commandrows::targetGroup(m_rows.commands(), m_selection);
}

QSet<QString> CommandPanelState::expandedGroups() const
{
    return commandrows::expandedGroups(m_defaults);
}

void CommandPanelState::setExpanded(const QString& path, bool expanded)
{
    commandrows::setGroupExpanded(m_defaults, path, expanded);
}

void CommandPanelState::expandAllInside(const QString& path, const QStringList& allGroups)
{
    QSet<QString> set = expandedGroups();
    set.insert(path);
    const QString inside = path + QLatin1Char('/');
    for (const QString& group : allGroups) {
        if (group == path || group.startsWith(inside))
            set.insert(group);
    }
    writeStoredSet(m_defaults, commandrows::expandedGroupsKey, set, QLatin1Char('\n'));
}

void CommandPanelState::openNewGroupDialog(const std::optional<QString>& parent, const QSet<QUuid>& moving)
{
    m_groupNameText.clear();
    m_movingIntoNewGroup = moving;
    m_groupDialog = GroupDialog {false, parent};
    Q_EMIT dialogsChanged();
}

void CommandPanelState::openRenameDialog(const QString& path)
{
    m_groupNameText = folderLeafName(path);
    m_groupDialog = GroupDialog {true, path};
    Q_EMIT dialogsChanged();
}

void CommandPanelState::closeGroupDialog()
{
    if (!m_groupDialog)
        return;
    m_groupDialog.reset();
    Q_EMIT dialogsChanged();
}

std::optional<CommandPanelState::GroupCommit> CommandPanelState::groupCommit() const
{
    const QString name = commandrows::normalisedGroupName(m_groupNameText);
    if (!m_groupDialog || name.isEmpty())
        return std::nullopt;
    if (m_groupDialog->rename) {
        const QString old = m_groupDialog->path.value_or(QString());
        const QString path = commandrows::renamedGroupPath(old, name);
        return GroupCommit {path, path != old && !path.startsWith(old + QLatin1Char('/'))};
    }
    if (m_groupDialog->path)
        return GroupCommit {*m_groupDialog->path + QLatin1Char('/') + name, false};
    return GroupCommit {name, false};
}

void CommandPanelState::finishGroupCommit(const GroupCommit& commit)
{
    if (!m_groupDialog)
        return;
    const GroupDialog dialog = *m_groupDialog;
    if (dialog.rename) {
        const QString old = dialog.path.value_or(QString());
        // A refused rename leaves the group where it was, and so its selection.
        if (commit.renamed && expandedGroups().contains(old))
            setExpanded(commit.path, true);
        setSelection({commandrows::groupRowID(commit.renamed ? commit.path : old)});
    } else {
        if (dialog.path)
            setExpanded(*dialog.path, true);
        setExpanded(commit.path, true);
        setSelection({commandrows::groupRowID(commit.path)});
    }
    m_movingIntoNewGroup.clear();
    closeGroupDialog();
}

QString CommandPanelState::groupDialogTitle() const
{
    if (!m_groupDialog)
        return {};
    if (m_groupDialog->rename)
        return QStringLiteral("Rename Group");
    return m_groupDialog->path ? QStringLiteral("New Subgroup") : QStringLiteral("New Group");
}

QString CommandPanelState::groupDialogMessage() const
{
    if (!m_groupDialog)
        return {};
    if (m_groupDialog->rename)
        return QStringLiteral("Renaming \u201C%1\u201D keeps its subgroups and commands.")
            .arg(folderLeafName(m_groupDialog->path.value_or(QString())));
    if (m_groupDialog->path)
        return QStringLiteral("Inside \u201C%1\u201D. Use / to create several levels at once.")
            .arg(commandrows::groupMenuTitle(*m_groupDialog->path));
    return QStringLiteral("Use / to nest, e.g. Cisco/Switching/VLAN.");
}

QString CommandPanelState::groupDialogButton() const
{
    return m_groupDialog && m_groupDialog->rename ? QStringLiteral("Rename") : QStringLiteral("Create");
}

void CommandPanelState::askDeleteGroup(const std::optional<QString>& path)
{
    if (path == m_deletingGroup)
        return;
    m_deletingGroup = path;
    Q_EMIT dialogsChanged();
}

QString CommandPanelState::deleteGroupTitle(const QString& path)
{
    return QStringLiteral("Delete group \u201C%1\u201D?").arg(folderLeafName(path));
}

QString CommandPanelState::deleteGroupMessage(int commandCount)
{
    return QStringLiteral("This deletes the group, its subgroups, and %1 commands. This can't be undone.")
        .arg(commandCount);
}

namespace {

const QString commandPrefix = QStringLiteral("c:");
const QString groupPrefix = QStringLiteral("g:");

// The dragged groups that lie in the library and not inside another dragged group, in item order:
// acting on both Cisco and Cisco/Switching would tear Switching out, or rename a path already gone.
QStringList draggedGroups(const QStringList& items, const QStringList& groups)
{
    QStringList dragged;
    for (const QString& item : items) {
        if (item.startsWith(groupPrefix) && groups.contains(item.mid(2)) && !dragged.contains(item.mid(2)))
            dragged << item.mid(2);
    }
    QStringList outermost;
    for (const QString& path : dragged) {
        const bool inside = std::any_of(dragged.begin(), dragged.end(), [&](const QString& other) {
            return path.startsWith(other + QLatin1Char('/'));
        });
        if (!inside)
            outermost << path;
    }
    return outermost;
}

} // namespace

QSet<QUuid> CommandPanelState::draggedCommands(const QStringList& items) const
{
    QSet<QUuid> ids;
    QSet<QUuid> known;
    for (const CommandItem& command : m_rows.commands())
        known.insert(command.id);
    for (const QString& item : items) {
        if (!item.startsWith(commandPrefix))
            continue;
        const QUuid id(QStringView(item).mid(2));
        if (id.isNull() || !known.contains(id))
            continue;
        if (m_selection.contains(item)) {
            for (const CommandItem& command : selectedCommands())
                ids.insert(command.id);
        } else {
            ids.insert(id);
        }
    }
    return ids;
}

bool CommandPanelState::dropOnCommand(const QStringList& items, const CommandItem& target, bool after,
                                      const CommandMoves& moves) const
{
    const QSet<QUuid> ids = draggedCommands(items);
    if (ids.isEmpty())
        return false;
    moves.moveCommands(ids, target, after);
    return true;
}

bool CommandPanelState::dropOnGroup(const QStringList& items, const QString& path, const CommandMoves& moves)
{
    for (const QString& dragged : draggedGroups(items, moves.groups)) {
        // Not onto itself, nor into its own subgroup.
        if (dragged == path || path.startsWith(dragged + QLatin1Char('/')))
            continue;
        moves.renameCommandGroup(dragged, path + QLatin1Char('/') + folderLeafName(dragged));
    }
    if (const QSet<QUuid> ids = draggedCommands(items); !ids.isEmpty())
        moves.moveCommandsToGroup(ids, path);
    setExpanded(path, true);
    return true;
}

bool CommandPanelState::dropOnTopLevel(const QStringList& items, const CommandMoves& moves) const
{
    for (const QString& dragged : draggedGroups(items, moves.groups))
        moves.renameCommandGroup(dragged, folderLeafName(dragged));
    return true;
}

QStringList CommandPanelState::dragPayload(const QString& rowID) const
{
    if (!rowID.startsWith(commandPrefix) && !rowID.startsWith(groupPrefix))
        return {};
    if (!m_selection.contains(rowID))
        return {rowID};
    QStringList groups;
    for (const QString& id : m_selection)
        if (id.startsWith(groupPrefix))
            groups.append(id);
    groups.sort();
    QStringList payload = groups;
    for (const CommandItem& command : selectedCommands())
        payload.append(commandrows::commandRowID(command.id));
    return payload;
}

QStringList CommandPanelState::droppedItems(const QString& text)
{
    QStringList items;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (!line.isEmpty())
            items.append(line.toString());
    }
    return items;
}

void CommandPanelState::setImportMessage(const std::optional<QString>& message)
{
    if (message == m_importMessage)
        return;
    m_importMessage = message;
    Q_EMIT dialogsChanged();
}

QString CommandPanelState::importResultText(const std::expected<int, QString>& result)
{
    if (!result)
        return QStringLiteral("Import failed: ") + result.error();
    return QStringLiteral("Imported %1 command%2.")
        .arg(*result)
        .arg(*result == 1 ? QString() : QStringLiteral("s"));
}

QString CommandPanelState::exportFailureText(const QString& reason)
{
    return QStringLiteral("Export failed: ") + reason;
}
