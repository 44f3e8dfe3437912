#pragma once

#include "core/model/CommandItem.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

class CommandTreeModel;
class Defaults;

// What one Commands panel holds besides its rows: the selection (row identifiers of commands and
// groups, also of rows not listed at the moment) and what menus and buttons derive from it, and the
// expansion of groups, which every panel shares through the settings.
//
// One per panel, on the main thread; the settings and the panel's rows must outlive it. Nothing
// here is stored: a panel shown again starts with nothing selected.
class CommandPanelState : public QObject
{
    Q_OBJECT
public:
    CommandPanelState(Defaults& defaults, const CommandTreeModel& rows, QObject* parent = nullptr);
    ~CommandPanelState() override;

    const QSet<QString>& selection() const { return m_selection; }
    void setSelection(const QSet<QString>& selection);

    // The selected commands in library order; stale and malformed identifiers are ignored.
    QList<CommandItem> selectedCommands() const;
    // A selected group's path (any one when several are selected).
    std::optional<QString> selectedGroup() const;
    // Where "New Command…" puts its command.
    QString targetGroup() const;

    QSet<QString> expandedGroups() const;
    void setExpanded(const QString& path, bool expanded);

Q_SIGNALS:
    void selectionChanged();

private:
    Defaults& m_defaults;
    const CommandTreeModel& m_rows;
    QSet<QString> m_selection;
};
