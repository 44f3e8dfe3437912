#pragma once

#include "gui/platform/RowTreeDragView.h"

#include <QStringList>

class CommandLibrary;
class CommandPanelState;
class CommandTreeModel;
class ReorderDropState;

// The list of the Commands panel with its drag and drop. Command and group rows, of the tree and of
// the search results, are dragged as plain text, one row id a line ("c:UUID", "g:path"). Only the
// tree takes drops: a command row takes commands before or after it (the shared ReorderDropState
// marks which, the row delegate draws it), a group row takes commands and groups, and the rest of
// the list takes groups back to the top level.
//
// Main thread. The state, rows, library and drop state must outlive the view; drops are handed to
// the state on the next turn of the event loop, as they rebuild the rows.
class CommandTreeView : public RowTreeDragView
{
    Q_OBJECT
public:
    CommandTreeView(CommandPanelState& state, CommandTreeModel& rows, CommandLibrary& library,
                    ReorderDropState& dropState, QWidget* parent = nullptr);

    // Group rows are the containers, command rows the items.
    DropTarget dropTarget(const QPoint& position) const override;
    QMimeData* dragData(const QModelIndex& pressed) const override;

protected:
    bool accepts(const DropTarget& target, const QMimeData* mime) const override;
    void drop(const DropTarget& target, const QMimeData* mime) override;
    void dragEnterEvent(QDragEnterEvent* event) override;

private:
    CommandPanelState& m_state;
    CommandTreeModel& m_rows;
    CommandLibrary& m_library;
};
