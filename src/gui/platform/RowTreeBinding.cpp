/*
 * Passes expansion and selection between a tree view and its model, in both directions. Two guards
 * stop echoes: m_applying marks work the binding is doing itself, and m_modelChanging counts row
 * changes begun but not finished. While either is set, selection signals from the view are ignored
 * and applySelection returns at once. The selection is put back on the view after a row change
 * ends, so rows that come back or move are selected again from the owner's set.
 */
#include "gui/platform/RowTreeBinding.h"

#include "core/model/RowTreeModel.h"

#include <QItemSelectionModel>
#include <QTreeView>

RowTreeBinding::RowTreeBinding(QTreeView* view, RowTreeModel* rows, Selection selection,
                               SetSelection setSelection, QObject* parent)
    : QObject(parent)
    , m_view(view)
    , m_rows(rows)
    , m_selection(std::move(selection))
    , m_setSelection(std::move(setSelection))
{
    // Connected before the view's selection model is: these run first, so that rows the model
    // moves or removes are not taken for a change of the user's selection.
    auto begin = [this] { ++m_modelChanging; };
    // The count drops first, because applySelection does nothing while it is above zero. With
    // nested changes only the last one to end restores the selection.
    auto end = [this] {
        --m_modelChanging;
        applySelection();
    };
    connect(m_rows, &QAbstractItemModel::rowsAboutToBeRemoved, this, begin);
    connect(m_rows, &QAbstractItemModel::rowsRemoved, this, end);
    connect(m_rows, &QAbstractItemModel::rowsAboutToBeMoved, this, begin);
    connect(m_rows, &QAbstractItemModel::rowsMoved, this, end);
    connect(m_rows, &QAbstractItemModel::rowsAboutToBeInserted, this, begin);
    connect(m_rows, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& parent, int first, int last) {
                --m_modelChanging;
                rowsArrived(parent, first, last);
            });
    m_view->setModel(m_rows);
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &RowTreeBinding::viewSelectionChanged);
    connect(m_rows, &RowTreeModel::expansionChanged, this, [this] { applyExpansion({}); });
    connect(m_view, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        if (!m_applying)
            m_rows->setExpanded(index, true);
    });
    connect(m_view, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        if (m_applying)
            return;
        // The model has the last word: the request to close is stored first, then isExpanded tells
        // whether it was taken.
        m_rows->setExpanded(index, false);
        // Rows that cannot be closed (result sections) open again.
        if (m_rows->isExpanded(index)) {
            // Without the flag, expand() would come back through the expanded handler and write to
            // the model again.
            m_applying = true;
            m_view->expand(index);
            m_applying = false;
        }
    });
    applyExpansion({});
}

void RowTreeBinding::rowsArrived(const QModelIndex& parent, int first, int last)
{
    m_applying = true;
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = m_rows->index(row, 0, parent);
        if (m_rows->rowCount(index) > 0) {
            m_view->setExpanded(index, m_rows->isExpanded(index));
            applyExpansion(index);
        }
    }
    // Cleared before applySelection, which returns early while the flag is set.
    m_applying = false;
    applySelection();
}

void RowTreeBinding::applyExpansion(const QModelIndex& parent)
{
    // Only the call that raised the flag lowers it. A recursive call, or one from rowsArrived,
    // finds it set and leaves it set for its caller.
    const bool outer = !m_applying;
    m_applying = true;
    for (int row = 0; row < m_rows->rowCount(parent); ++row) {
        const QModelIndex index = m_rows->index(row, 0, parent);
        if (m_rows->rowCount(index) == 0)
            continue;
        m_view->setExpanded(index, m_rows->isExpanded(index));
        applyExpansion(index);
    }
    if (outer)
        m_applying = false;
}

void RowTreeBinding::viewSelectionChanged()
{
    if (m_applying || m_modelChanging > 0)
        return;
    // Starts with the owner's identifiers that have no row now, then adds the selected rows. If
    // the owner holds {a, x}, x is not listed and the user picks b instead of a, the result is {x,
    // b}.
    QSet<QString> selection;
    for (const QString& id : m_selection()) {
        if (!m_rows->indexForIdentifier(id).isValid())
            selection.insert(id);
    }
    for (const QModelIndex& index : m_view->selectionModel()->selectedIndexes())
        selection.insert(m_rows->identifier(index));
    // An owner that answers the change by calling applySelection gets an immediate return.
    m_applying = true;
    m_setSelection(selection);
    m_applying = false;
}

void RowTreeBinding::applySelection()
{
    if (m_applying || m_modelChanging > 0)
        return;
    QItemSelection wanted;
    for (const QString& id : m_selection()) {
        const QModelIndex index = m_rows->indexForIdentifier(id);
        if (index.isValid())
            wanted.select(index, index);
    }
    QItemSelectionModel* selection = m_view->selectionModel();
    QSet<QModelIndex> now;
    for (const QModelIndex& index : selection->selectedIndexes())
        now.insert(index);
    QSet<QModelIndex> goal;
    for (const QModelIndex& index : wanted.indexes())
        goal.insert(index);
    // An unchanged selection is left alone, so nothing is cleared and selected anew.
    if (now == goal)
        return;
    m_applying = true;
    selection->select(wanted, QItemSelectionModel::ClearAndSelect);
    m_applying = false;
}
