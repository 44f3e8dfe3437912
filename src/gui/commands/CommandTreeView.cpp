#include "gui/commands/CommandTreeView.h"

#include "core/app/CommandLibrary.h"
#include "core/commands/CommandPanelState.h"
#include "core/commands/CommandTreeModel.h"
#include "gui/platform/ReorderDrop.h"

#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>

namespace {

bool carriesText(const QMimeData* mime)
{
    return mime && (mime->hasText() || mime->hasFormat(QString::fromLatin1(ReorderDrop::itemType)));
}

// A command row takes commands only: with none among the items the drop is refused.
bool bringsCommands(const QMimeData* mime)
{
    const QStringList items = CommandPanelState::droppedItems(ReorderDrop::droppedText(mime));
    return std::any_of(items.begin(), items.end(),
                       [](const QString& item) { return item.startsWith(QLatin1String("c:")); });
}

bool isCommandMark(const std::optional<QString>& target)
{
    return target && target->startsWith(QLatin1String("c:"));
}

} // namespace

CommandTreeView::CommandTreeView(CommandPanelState& state, CommandTreeModel& rows, CommandLibrary& library,
                                 ReorderDropState& dropState, QWidget* parent)
    : QTreeView(parent)
    , m_state(state)
    , m_rows(rows)
    , m_library(library)
    , m_dropState(dropState)
{
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDropIndicatorShown(false);
    connect(&m_dropState, &ReorderDropState::changed, viewport(), qOverload<>(&QWidget::update));
}

CommandTreeView::DropTarget CommandTreeView::dropTarget(const QPoint& position) const
{
    if (m_rows.isSearching())
        return {};
    const QModelIndex index = indexAt(position);
    if (!index.isValid())
        return {DropKind::list, {}, false};
    switch (m_rows.kind(index)) {
    case CommandTreeModel::RowKind::group:
        return {DropKind::group, index, false};
    case CommandTreeModel::RowKind::command: {
        const QRect rect = visualRect(index);
        // The row's drop area runs across the whole list, so only the height counts.
        const bool after = ReorderDrop::isAfter(ReorderDrop::Axis::vertical,
                                                QPointF(position - rect.topLeft()), QSizeF(rect.size()));
        return {DropKind::command, index, after};
    }
    case CommandTreeModel::RowKind::matchesSection:
        break;
    }
    return {};
}

QMimeData* CommandTreeView::dragData(const QModelIndex& pressed) const
{
    if (!pressed.isValid() || !(m_rows.flags(pressed) & Qt::ItemIsDragEnabled))
        return nullptr;
    const QStringList payload = m_state.dragPayload(m_rows.identifier(pressed));
    if (payload.isEmpty())
        return nullptr;
    auto* mime = new QMimeData;
    mime->setText(payload.join(QLatin1Char('\n')));
    return mime;
}

void CommandTreeView::mousePressEvent(QMouseEvent* event)
{
    m_pressPosition = event->position().toPoint();
    QTreeView::mousePressEvent(event);
}

void CommandTreeView::startDrag(Qt::DropActions)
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
        drag->setHotSpot(m_pressPosition - rect.topLeft());
    }
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    clearDropMarks();
}

void CommandTreeView::clearDropMarks()
{
    if (isCommandMark(m_dropState.target()))
        m_dropState.setTarget(std::nullopt);
    if (!m_groupTarget.isEmpty()) {
        m_groupTarget.clear();
        viewport()->update();
    }
}

void CommandTreeView::dragEnterEvent(QDragEnterEvent* event)
{
    dragMoveEvent(event);
    // The list stays the drag's target while text is dragged: a row that refuses it now (a group
    // over a command row) must not keep the rows further on from seeing the drag.
    if (carriesText(event->mimeData()) && !event->isAccepted()) {
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
    }
}

void CommandTreeView::dragMoveEvent(QDragMoveEvent* event)
{
    const QPoint position = event->position().toPoint();
    const DropTarget target = dropTarget(position);
    if (!carriesText(event->mimeData()) || target.kind == DropKind::none
        || (target.kind == DropKind::command && !bringsCommands(event->mimeData()))) {
        clearDropMarks();
        event->ignore();
        return;
    }
    const int margin = autoScrollMargin();
    if (position.y() < margin || position.y() > viewport()->height() - margin)
        startAutoScroll();
    const QString group = target.kind == DropKind::group ? m_rows.identifier(target.index) : QString();
    if (group != m_groupTarget) {
        m_groupTarget = group;
        viewport()->update();
    }
    if (target.kind == DropKind::command) {
        m_dropState.setTarget(m_rows.identifier(target.index));
        m_dropState.setAfter(target.after);
    } else if (isCommandMark(m_dropState.target())) {
        m_dropState.setTarget(std::nullopt);
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void CommandTreeView::dragLeaveEvent(QDragLeaveEvent* event)
{
    stopAutoScroll();
    clearDropMarks();
    event->accept();
}

void CommandTreeView::dropEvent(QDropEvent* event)
{
    stopAutoScroll();
    clearDropMarks();
    const DropTarget target = dropTarget(event->position().toPoint());
    if (!carriesText(event->mimeData()) || target.kind == DropKind::none
        || (target.kind == DropKind::command && !bringsCommands(event->mimeData()))) {
        event->ignore();
        return;
    }
    const QStringList items = CommandPanelState::droppedItems(ReorderDrop::droppedText(event->mimeData()));
    event->setDropAction(Qt::MoveAction);
    event->accept();
    drop(target, items);
}

void CommandTreeView::drop(DropTarget target, const QStringList& items)
{
    const QString path = target.kind == DropKind::group
        ? target.index.data(CommandTreeModel::GroupPathRole).toString()
        : QString();
    const QUuid commandID = target.index.data(CommandTreeModel::CommandIDRole).toUuid();
    // Values, not indexes: the handlers run once the event is done, and change the rows.
    QTimer::singleShot(0, this, [this, kind = target.kind, after = target.after, items, path, commandID] {
        const QStringList groups = m_library.allCommandGroups();
        const CommandPanelState::CommandMoves moves {
            groups,
            [this](const QSet<QUuid>& ids, const CommandItem& on, bool later) {
                m_library.moveCommands(ids, on, later);
            },
            [this](const QSet<QUuid>& ids, const QString& to) { m_library.moveCommandsToGroup(ids, to); },
            [this](const QString& from, const QString& to) { m_library.renameCommandGroup(from, to); }};
        switch (kind) {
        case DropKind::group:
            m_state.dropOnGroup(items, path, moves);
            break;
        case DropKind::command:
            for (const CommandItem& command : m_library.commands()) {
                if (command.id == commandID) {
                    m_state.dropOnCommand(items, command, after, moves);
                    break;
                }
            }
            break;
        case DropKind::list:
            m_state.dropOnTopLevel(items, moves);
            break;
        case DropKind::none:
            break;
        }
    });
}

void CommandTreeView::paintEvent(QPaintEvent* event)
{
    QTreeView::paintEvent(event);
    const QModelIndex groupRow
        = m_groupTarget.isEmpty() ? QModelIndex() : m_rows.indexForIdentifier(m_groupTarget);
    if (!groupRow.isValid())
        return;
    // A group that would take the drop: a faint outline, as the session list marks a folder.
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = palette().color(QPalette::Highlight);
    QColor tint = accent;
    tint.setAlphaF(0.12f);
    const QRectF row = QRectF(visualRect(groupRow)).adjusted(1, 1, -1, -1);
    QPainterPath shape;
    shape.addRoundedRect(row, 6, 6);
    painter.fillPath(shape, tint);
    painter.setPen(QPen(accent, 1.5));
    painter.drawPath(shape);
}
