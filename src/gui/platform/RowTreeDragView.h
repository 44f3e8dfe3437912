#pragma once

#include <QPoint>
#include <QString>
#include <QTreeView>

#include <optional>

class QMimeData;
class ReorderDropState;
class RowTreeModel;

// A tree of RowTreeModel rows that drag out as text and take text drops: a container row (a folder,
// a group) takes rows into it and is outlined while a drag hovers it, an item row takes rows before
// or after it (marked in the ReorderDropState under the identifiers of the view's item prefix), and
// the rest of the list takes them to the top level. Each list says what a drag carries, what a
// point lands on and what a drop does.
//
// Main thread. The rows and the drop state must outlive the view.
class RowTreeDragView : public QTreeView
{
    Q_OBJECT
public:
    enum class DropKind {
        none,
        container,
        item,
        list
    };
    struct DropTarget
    {
        DropKind kind = DropKind::none;
        QModelIndex index;
        bool after = false;
    };

    // What a drop at a point of the viewport lands on.
    virtual DropTarget dropTarget(const QPoint& position) const = 0;
    // What a drag from the row carries; null for a row that is not dragged.
    virtual QMimeData* dragData(const QModelIndex& pressed) const = 0;
    // The container row a drag hovers, else empty.
    QString containerTarget() const { return m_containerTarget; }

protected:
    // `itemPrefix` starts the identifiers of this list's item rows; a drag offers `dragActions`,
    // `defaultAction` first.
    RowTreeDragView(RowTreeModel& rows, ReorderDropState& dropState, const QString& itemPrefix,
                    Qt::DropActions dragActions, Qt::DropAction defaultAction, QWidget* parent);

    // Whether the target takes what is dragged; the text itself was checked already.
    virtual bool accepts(const DropTarget& target, const QMimeData* mime) const;
    // A drop the target takes, already accepted: the rows change on a later turn of the event loop.
    virtual void drop(const DropTarget& target, const QMimeData* mime) = 0;

    ReorderDropState& dropState() const { return m_dropState; }

    void mousePressEvent(QMouseEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    // Plain text, or our own item type.
    static bool carriesText(const QMimeData* mime);

private:
    bool isItemMark(const std::optional<QString>& target) const;
    void clearDropMarks();

    RowTreeModel& m_rows;
    ReorderDropState& m_dropState;
    QString m_itemPrefix;
    Qt::DropActions m_dragActions;
    Qt::DropAction m_defaultAction;
    QPoint m_pressPosition;
    QString m_containerTarget;
};
