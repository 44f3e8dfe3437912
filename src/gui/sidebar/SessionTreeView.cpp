#include "gui/sidebar/SessionTreeView.h"

#include "core/sidebar/SessionTreeModel.h"
#include "core/sidebar/SidebarRows.h"
#include "core/sidebar/SidebarState.h"
#include "gui/platform/ReorderDrop.h"

#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace {

bool carriesText(const QMimeData* mime)
{
    return mime && (mime->hasText() || mime->hasFormat(QString::fromLatin1(ReorderDrop::itemType)));
}

} // namespace

SessionTreeView::SessionTreeView(SidebarState& state, SessionTreeModel& rows, QWidget* parent)
    : QTreeView(parent)
    , m_state(state)
    , m_rows(rows)
{
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDropIndicatorShown(false);
    connect(&ReorderDropState::shared(), &ReorderDropState::changed, viewport(),
            qOverload<>(&QWidget::update));
}

SessionTreeView::DropTarget SessionTreeView::dropTarget(const QPoint& position) const
{
    if (m_rows.isFiltering())
        return {};
    const QModelIndex index = indexAt(position);
    if (!index.isValid())
        return {DropKind::list, {}, false};
    const auto kind = m_rows.kind(index);
    if (kind == SessionTreeModel::RowKind::folder)
        return {DropKind::folder, index, false};
    if (kind == SessionTreeModel::RowKind::session && (m_rows.flags(index) & Qt::ItemIsDropEnabled)) {
        const QRect rect = visualRect(index);
        const bool after = ReorderDrop::isAfter(ReorderDrop::Axis::vertical,
                                                QPointF(position - rect.topLeft()), QSizeF(rect.size()));
        return {DropKind::session, index, after};
    }
    // Rows that take nothing themselves (groups, Favorites, Recent, web pages) leave it to the list.
    return {DropKind::list, {}, false};
}

void SessionTreeView::mousePressEvent(QMouseEvent* event)
{
    m_pressPosition = event->position().toPoint();
    QTreeView::mousePressEvent(event);
}

void SessionTreeView::startDrag(Qt::DropActions)
{
    QModelIndex pressed = indexAt(m_pressPosition);
    if (!pressed.isValid())
        pressed = currentIndex();
    if (!pressed.isValid())
        return;
    const QStringList payload = m_state.dragPayload(m_rows.identifier(pressed));
    if (payload.isEmpty())
        return;
    auto* mime = new QMimeData;
    mime->setText(sidebar::dragText(payload));
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    // The row as the pointer picked it up.
    const QRect rect = visualRect(pressed);
    if (!rect.isEmpty()) {
        QPixmap picture = viewport()->grab(rect);
        drag->setPixmap(picture);
        drag->setHotSpot(m_pressPosition - rect.topLeft());
    }
    drag->exec(Qt::MoveAction);
    clearDropMarks();
}

void SessionTreeView::clearDropMarks()
{
    ReorderDropState& shared = ReorderDropState::shared();
    if (shared.target() && shared.target()->startsWith(QLatin1String("s:")))
        shared.setTarget(std::nullopt);
    if (!m_folderTarget.isEmpty()) {
        m_folderTarget.clear();
        viewport()->update();
    }
}

void SessionTreeView::dragEnterEvent(QDragEnterEvent* event)
{
    dragMoveEvent(event);
}

void SessionTreeView::dragMoveEvent(QDragMoveEvent* event)
{
    const QPoint position = event->position().toPoint();
    const DropTarget target = dropTarget(position);
    if (!carriesText(event->mimeData()) || target.kind == DropKind::none) {
        clearDropMarks();
        event->ignore();
        return;
    }
    const int margin = autoScrollMargin();
    if (position.y() < margin || position.y() > viewport()->height() - margin)
        startAutoScroll();
    ReorderDropState& shared = ReorderDropState::shared();
    const QString folder = target.kind == DropKind::folder ? m_rows.identifier(target.index) : QString();
    if (folder != m_folderTarget) {
        m_folderTarget = folder;
        viewport()->update();
    }
    if (target.kind == DropKind::session) {
        shared.setTarget(m_rows.identifier(target.index));
        shared.setAfter(target.after);
    } else if (shared.target() && shared.target()->startsWith(QLatin1String("s:"))) {
        shared.setTarget(std::nullopt);
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void SessionTreeView::dragLeaveEvent(QDragLeaveEvent* event)
{
    stopAutoScroll();
    clearDropMarks();
    event->accept();
}

void SessionTreeView::dropEvent(QDropEvent* event)
{
    stopAutoScroll();
    clearDropMarks();
    const DropTarget target = dropTarget(event->position().toPoint());
    if (!carriesText(event->mimeData()) || target.kind == DropKind::none) {
        event->ignore();
        return;
    }
    const QStringList strings = sidebar::droppedStrings(ReorderDrop::droppedText(event->mimeData()));
    const QString rowID = target.index.isValid() ? m_rows.identifier(target.index) : QString();
    const QString folder = target.kind == DropKind::folder
        ? target.index.data(SessionTreeModel::FolderPathRole).toString()
        : QString();
    const QUuid sessionID = target.index.data(SessionTreeModel::SessionIDRole).toUuid();
    event->setDropAction(Qt::MoveAction);
    event->accept();
    // Values, not indexes: the handlers run once the event is done, and change the rows.
    QTimer::singleShot(0, this, [this, kind = target.kind, after = target.after, strings, folder, sessionID] {
        switch (kind) {
        case DropKind::folder:
            m_state.dropOnFolder(strings, folder);
            break;
        case DropKind::session: {
            const QList<Session> found = m_state.selectedSessions({sidebar::sessionRowID(sessionID)});
            if (!found.isEmpty())
                m_state.dropOnSession(strings, found.first(), after);
            break;
        }
        case DropKind::list:
            m_state.dropOnList(strings);
            break;
        case DropKind::none:
            break;
        }
    });
}

void SessionTreeView::paintEvent(QPaintEvent* event)
{
    QTreeView::paintEvent(event);
    const ReorderDropState& shared = ReorderDropState::shared();
    const QModelIndex sessionRow
        = shared.target() ? m_rows.indexForIdentifier(*shared.target()) : QModelIndex();
    const QModelIndex folderRow
        = m_folderTarget.isEmpty() ? QModelIndex() : m_rows.indexForIdentifier(m_folderTarget);
    if (!sessionRow.isValid() && !folderRow.isValid())
        return;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = palette().color(QPalette::Highlight);
    QColor tint = accent;
    tint.setAlphaF(0.12f);
    if (sessionRow.isValid()) {
        // The insertion line on the edge the drop lands on.
        const QRectF row = visualRect(sessionRow);
        painter.fillRect(row, tint);
        const QRectF line = shared.after() ? QRectF(row.left(), row.bottom() - 2, row.width(), 3)
                                           : QRectF(row.left(), row.top(), row.width(), 3);
        QPainterPath path;
        path.addRoundedRect(line, 1.5, 1.5);
        painter.fillPath(path, accent);
    }
    if (folderRow.isValid()) {
        const QRectF row = QRectF(visualRect(folderRow)).adjusted(1, 1, -1, -1);
        QPainterPath shape;
        shape.addRoundedRect(row, 6, 6);
        painter.fillPath(shape, tint);
        painter.setPen(QPen(accent, 1.5));
        painter.drawPath(shape);
    }
}
