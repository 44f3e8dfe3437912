#include "gui/commands/CommandTreeView.h"

#include "core/app/CommandLibrary.h"
#include "core/commands/CommandPanelState.h"
#include "core/commands/CommandTreeModel.h"
#include "gui/platform/ReorderDrop.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QTimer>

#include <algorithm>

CommandTreeView::CommandTreeView(CommandPanelState& state, CommandTreeModel& rows, CommandLibrary& library,
                                 ReorderDropState& dropState, QWidget* parent)
    : RowTreeDragView(rows, dropState, QStringLiteral("c:"), Qt::MoveAction | Qt::CopyAction, Qt::MoveAction,
                      parent)
    , m_state(state)
    , m_rows(rows)
    , m_library(library)
{ }

CommandTreeView::DropTarget CommandTreeView::dropTarget(const QPoint& position) const
{
    if (m_rows.isSearching())
        return {};
    const QModelIndex index = indexAt(position);
    if (!index.isValid())
        return {DropKind::list, {}, false};
    switch (m_rows.kind(index)) {
    case CommandTreeModel::RowKind::group:
        return {DropKind::container, index, false};
    case CommandTreeModel::RowKind::command: {
        const QRect rect = visualRect(index);
        // The row's drop area runs across the whole list, so only the height counts.
        const bool after = ReorderDrop::isAfter(ReorderDrop::Axis::vertical,
                                                QPointF(position - rect.topLeft()), QSizeF(rect.size()));
        return {DropKind::item, index, after};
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

// A command row takes commands only: with none among the items the drop is refused.
bool CommandTreeView::accepts(const DropTarget& target, const QMimeData* mime) const
{
    if (target.kind != DropKind::item)
        return true;
    const QStringList items = CommandPanelState::droppedItems(ReorderDrop::droppedText(mime));
    return std::any_of(items.begin(), items.end(),
                       [](const QString& item) { return item.startsWith(QLatin1String("c:")); });
}

void CommandTreeView::dragEnterEvent(QDragEnterEvent* event)
{
    RowTreeDragView::dragEnterEvent(event);
    // The list stays the drag's target while text is dragged: a row that refuses it now (a group
    // over a command row) must not keep the rows further on from seeing the drag.
    if (carriesText(event->mimeData()) && !event->isAccepted()) {
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
    }
}

void CommandTreeView::drop(const DropTarget& target, const QMimeData* mime)
{
    const QStringList items = CommandPanelState::droppedItems(ReorderDrop::droppedText(mime));
    const QString path = target.kind == DropKind::container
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
        case DropKind::container:
            m_state.dropOnGroup(items, path, moves);
            break;
        case DropKind::item:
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
