/*
 * Runs drag and drop for a tree of rows, leaving what a drag carries, what a point hits and what a
 * drop does to the subclass. A press is remembered, startDrag builds the drag from it, and each
 * move asks dropTarget and accepts before it updates the marks. Item marks live in the shared drop
 * state, while the container mark is this view's own and is painted here. The drag handlers do not
 * call QTreeView's, so the model's own drop rules are not consulted.
 */
#include "gui/platform/RowTreeDragView.h"

#include "core/model/RowTreeModel.h"
#include "gui/platform/ReorderDrop.h"

#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

RowTreeDragView::RowTreeDragView(RowTreeModel& rows, ReorderDropState& dropState, const QString& itemPrefix,
                                 Qt::DropActions dragActions, Qt::DropAction defaultAction, QWidget* parent)
    : QTreeView(parent)
    , m_rows(rows)
    , m_dropState(dropState)
    , m_itemPrefix(itemPrefix)
    , m_dragActions(dragActions)
    , m_defaultAction(defaultAction)
{
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    // Qt's own indicator stays off, since the marks come from the drop state and paintEvent.
    setDropIndicatorShown(false);
    connect(&m_dropState, &ReorderDropState::changed, viewport(), qOverload<>(&QWidget::update));
}

bool RowTreeDragView::carriesText(const QMimeData* mime)
{
    return mime && (mime->hasText() || mime->hasFormat(QString::fromLatin1(ReorderDrop::itemType)));
}

bool RowTreeDragView::accepts(const DropTarget&, const QMimeData*) const
{
    return true;
}

bool RowTreeDragView::isItemMark(const std::optional<QString>& target) const
{
    // The prefix tells this list's marks from others held in the same drop state; no target at all
    // counts as no mark.
    return target && target->startsWith(m_itemPrefix);
}

void RowTreeDragView::mousePressEvent(QMouseEvent* event)
{
    // Kept because startDrag runs only after the pointer has moved, perhaps onto another row.
    m_pressPosition = event->position().toPoint();
    QTreeView::mousePressEvent(event);
}

void RowTreeDragView::startDrag(Qt::DropActions)
{
    QModelIndex pressed = indexAt(m_pressPosition);
    if (!pressed.isValid())
        pressed = currentIndex();
    QMimeData* mime = dragData(pressed);
    if (!mime)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    // The row as the pointer picked it up.
    const QRect rect = visualRect(pressed);
    if (!rect.isEmpty()) {
        drag->setPixmap(viewport()->grab(rect));
        // Keeps the picture under the pointer where it was grabbed: a press at (30, 50) on a row
        // starting at (0, 40) gives the hot spot (30, 10).
        drag->setHotSpot(m_pressPosition - rect.topLeft());
    }
    // exec returns when the drag is over, however it ended, so marks still showing can be removed
    // then.
    drag->exec(m_dragActions, m_defaultAction);
    clearDropMarks();
}

void RowTreeDragView::clearDropMarks()
{
    // A mark outside this list's prefix is left standing, as this view did not set it.
    if (isItemMark(m_dropState.target()))
        m_dropState.setTarget(std::nullopt);
    if (!m_containerTarget.isEmpty()) {
        m_containerTarget.clear();
        viewport()->update();
    }
}

void RowTreeDragView::dragEnterEvent(QDragEnterEvent* event)
{
    dragMoveEvent(event);
}

void RowTreeDragView::dragMoveEvent(QDragMoveEvent* event)
{
    const QPoint position = event->position().toPoint();
    const DropTarget target = dropTarget(position);
    if (!carriesText(event->mimeData()) || target.kind == DropKind::none
        || !accepts(target, event->mimeData())) {
        // A refused position also removes the marks of the last accepted one.
        clearDropMarks();
        event->ignore();
        return;
    }
    const int margin = autoScrollMargin();
    // Scrolling starts near the top or bottom edge: with a margin of 16 and a viewport 400 high,
    // at y below 16 or above 384.
    if (position.y() < margin || position.y() > viewport()->height() - margin)
        startAutoScroll();
    const QString container
        = target.kind == DropKind::container ? m_rows.identifier(target.index) : QString();
    // Moves within the same container row cause no repaint.
    if (container != m_containerTarget) {
        m_containerTarget = container;
        viewport()->update();
    }
    if (target.kind == DropKind::item) {
        m_dropState.setTarget(m_rows.identifier(target.index));
        m_dropState.setAfter(target.after);
    } else if (isItemMark(m_dropState.target())) {
        m_dropState.setTarget(std::nullopt);
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void RowTreeDragView::dragLeaveEvent(QDragLeaveEvent* event)
{
    stopAutoScroll();
    clearDropMarks();
    event->accept();
}

void RowTreeDragView::dropEvent(QDropEvent* event)
{
    stopAutoScroll();
    clearDropMarks();
    // The target is worked out afresh from the drop point, so clearing the marks first loses
    // nothing that is needed here.
    const DropTarget target = dropTarget(event->position().toPoint());
    if (!carriesText(event->mimeData()) || target.kind == DropKind::none
        || !accepts(target, event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    drop(target, event->mimeData());
}

void RowTreeDragView::paintEvent(QPaintEvent* event)
{
    QTreeView::paintEvent(event);
    // The identifier is looked up at each paint, so the outline follows a row that moves and
    // vanishes with a row that is gone.
    const QModelIndex containerRow
        = m_containerTarget.isEmpty() ? QModelIndex() : m_rows.indexForIdentifier(m_containerTarget);
    if (!containerRow.isValid())
        return;
    // A row that would take the drop into it: a faint outline.
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = palette().color(QPalette::Highlight);
    QColor tint = accent;
    tint.setAlphaF(0.12f);
    // The inset of 1 leaves room for the outer half of the 1.5 wide pen, which is 0.75.
    const QRectF row = QRectF(visualRect(containerRow)).adjusted(1, 1, -1, -1);
    QPainterPath shape;
    shape.addRoundedRect(row, 6, 6);
    painter.fillPath(shape, tint);
    painter.setPen(QPen(accent, 1.5));
    painter.drawPath(shape);
}
