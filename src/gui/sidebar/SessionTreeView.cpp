/*
 * Decides where a drag over the session tree would land, packs dragged rows as text and passes a
 * finished drop to the sidebar state. A point becomes a folder, session or list target; drop()
 * reads plain values from that target and acts on them in a later pass of the event loop. Painting
 * is separate: it takes the mark from the shared drop state and draws it over the finished tree.
 */
#include "gui/sidebar/SessionTreeView.h"

#include "core/sidebar/SessionTreeModel.h"
#include "core/sidebar/SidebarRows.h"
#include "core/sidebar/SidebarState.h"
#include "gui/platform/ReorderDrop.h"

#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

SessionTreeView::SessionTreeView(SidebarState& state, SessionTreeModel& rows, QWidget* parent)
    : RowTreeDragView(rows, ReorderDropState::shared(), QStringLiteral("s:"), Qt::MoveAction,
                      Qt::IgnoreAction, parent)
    , m_state(state)
    , m_rows(rows)
{ }

SessionTreeView::DropTarget SessionTreeView::dropTarget(const QPoint& position) const
{
    // Filter results stand in for the folder tree, so while filtering every point yields the
    // default target, before any row is looked at.
    if (m_rows.isFiltering())
        return {};
    const QModelIndex index = indexAt(position);
    if (!index.isValid())
        return {DropKind::list, {}, false};
    const auto kind = m_rows.kind(index);
    if (kind == SessionTreeModel::RowKind::folder)
        return {DropKind::container, index, false};
    if (kind == SessionTreeModel::RowKind::session && (m_rows.flags(index) & Qt::ItemIsDropEnabled)) {
        const QRect rect = visualRect(index);
        const bool after = ReorderDrop::isAfter(ReorderDrop::Axis::vertical,
                                                QPointF(position - rect.topLeft()), QSizeF(rect.size()));
        return {DropKind::item, index, after};
    }
    // Rows that take nothing themselves (groups, Favorites, Recent, web pages) leave it to the list.
    return {DropKind::list, {}, false};
}

QMimeData* SessionTreeView::dragData(const QModelIndex& pressed) const
{
    if (!pressed.isValid())
        return nullptr;
    const QStringList payload = m_state.dragPayload(m_rows.identifier(pressed));
    // A row with nothing to drag gives null, not a mime object with an empty text.
    if (payload.isEmpty())
        return nullptr;
    auto* mime = new QMimeData;
    mime->setText(sidebar::dragText(payload));
    return mime;
}

void SessionTreeView::drop(const DropTarget& target, const QMimeData* mime)
{
    const QStringList strings = sidebar::droppedStrings(ReorderDrop::droppedText(mime));
    const QString folder = target.kind == DropKind::container
        ? target.index.data(SessionTreeModel::FolderPathRole).toString()
        : QString();
    // An invalid index yields an empty variant, so a list target gets a null ID, which its case
    // never reads.
    const QUuid sessionID = target.index.data(SessionTreeModel::SessionIDRole).toUuid();
    // Values, not indexes: the handlers run once the event is done, and change the rows.
    QTimer::singleShot(0, this, [this, kind = target.kind, after = target.after, strings, folder, sessionID] {
        switch (kind) {
        case DropKind::container:
            m_state.dropOnFolder(strings, folder);
            break;
        case DropKind::item: {
            // The session is looked up again by its ID, as it may be gone by the time this runs;
            // the list is then empty and the drop does nothing.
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
    RowTreeDragView::paintEvent(event);
    const ReorderDropState& marks = dropState();
    // The mark is an identifier, not an index. With no mark, or one that gives no valid index
    // here, only the plain tree is painted.
    const QModelIndex sessionRow
        = marks.target() ? m_rows.indexForIdentifier(*marks.target()) : QModelIndex();
    if (!sessionRow.isValid())
        return;
    // The insertion line on the edge the drop lands on.
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = palette().color(QPalette::Highlight);
    QColor tint = accent;
    tint.setAlphaF(0.12f);
    const QRectF row = visualRect(sessionRow);
    painter.fillRect(row, tint);
    // For a row from y 0 to 24 the line covers 0 to 3 before it, or 22 to 25 after it, one unit
    // past the lower edge.
    const QRectF line = marks.after() ? QRectF(row.left(), row.bottom() - 2, row.width(), 3)
                                      : QRectF(row.left(), row.top(), row.width(), 3);
    QPainterPath path;
    path.addRoundedRect(line, 1.5, 1.5);
    painter.fillPath(path, accent);
}
