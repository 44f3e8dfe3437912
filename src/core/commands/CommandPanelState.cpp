#include "core/commands/CommandPanelState.h"

#include "core/commands/CommandRows.h"
#include "core/commands/CommandTreeModel.h"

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
