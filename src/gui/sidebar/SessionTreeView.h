#pragma once

#include "gui/platform/RowTreeDragView.h"

class SessionTreeModel;
class SidebarState;

// The tree of the session sidebar with its drag and drop: folder and session rows (and the filter
// results) are dragged as plain text, one row identifier a line; a folder row takes sessions and
// folders, a session row of the folder tree takes sessions before or after it (the shared
// ReorderDropState marks which), and the rest of the folder tree takes folders to the top level.
// While a filter is typed, nothing is dropped.
//
// Main thread. The state and rows must outlive the view; drops are handed to the state on the
// next turn of the event loop, as they rebuild rows.
class SessionTreeView : public RowTreeDragView
{
    Q_OBJECT
public:
    SessionTreeView(SidebarState& state, SessionTreeModel& rows, QWidget* parent = nullptr);

    // Folder rows are the containers, session rows the items.
    DropTarget dropTarget(const QPoint& position) const override;
    QMimeData* dragData(const QModelIndex& pressed) const override;

protected:
    void drop(const DropTarget& target, const QMimeData* mime) override;
    void paintEvent(QPaintEvent* event) override;

private:
    SidebarState& m_state;
    SessionTreeModel& m_rows;
};
