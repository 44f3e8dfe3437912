#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTreeView>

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
class SessionTreeView : public QTreeView
{
    Q_OBJECT
public:
    enum class DropKind {
        none,
        folder,
        session,
        list
    };
    struct DropTarget
    {
        DropKind kind = DropKind::none;
        QModelIndex index;
        bool after = false;
    };

    SessionTreeView(SidebarState& state, SessionTreeModel& rows, QWidget* parent = nullptr);

    // What a drop at a point of the viewport lands on.
    DropTarget dropTarget(const QPoint& position) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void clearDropMarks();

    SidebarState& m_state;
    SessionTreeModel& m_rows;
    QPoint m_pressPosition;
    // The folder row a drag hovers.
    QString m_folderTarget;
};
