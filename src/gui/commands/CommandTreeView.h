#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTreeView>

class CommandLibrary;
class CommandPanelState;
class CommandTreeModel;
class QMimeData;
class ReorderDropState;

// The list of the Commands panel with its drag and drop. Command and group rows, of the tree and of
// the search results, are dragged as plain text, one row id a line ("c:UUID", "g:path"). Only the
// tree takes drops: a command row takes commands before or after it (the shared ReorderDropState
// marks which, the row delegate draws it), a group row takes commands and groups, and the rest of
// the list takes groups back to the top level.
//
// Main thread. The state, rows, library and drop state must outlive the view; drops are handed to
// the state on the next turn of the event loop, as they rebuild the rows.
class CommandTreeView : public QTreeView
{
    Q_OBJECT
public:
    enum class DropKind {
        none,
        group,
        command,
        list
    };
    struct DropTarget
    {
        DropKind kind = DropKind::none;
        QModelIndex index;
        bool after = false;
    };

    CommandTreeView(CommandPanelState& state, CommandTreeModel& rows, CommandLibrary& library,
                    ReorderDropState& dropState, QWidget* parent = nullptr);

    // What a drop at a point of the viewport lands on.
    DropTarget dropTarget(const QPoint& position) const;
    // What a drag from the row carries; null for a row that is not dragged.
    QMimeData* dragData(const QModelIndex& pressed) const;
    // The group row a drag hovers, else empty.
    QString groupTarget() const { return m_groupTarget; }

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
    void drop(DropTarget target, const QStringList& items);

    CommandPanelState& m_state;
    CommandTreeModel& m_rows;
    CommandLibrary& m_library;
    ReorderDropState& m_dropState;
    QPoint m_pressPosition;
    QString m_groupTarget;
};
