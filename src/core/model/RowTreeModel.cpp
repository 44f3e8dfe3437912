/*
 * Keeps a live tree of rows and edits it in place to match a freshly built target tree, telling
 * views about each step. A sync pairs children by identifier, level by level: it removes, inserts
 * and moves rows, then syncRow updates the payload and goes down into the kept row. Model indexes
 * carry raw node pointers and each node stores its own row number, so every structural change has
 * to renumber before its end call. An identifier map, kept in step by the removals and inserts,
 * serves the lookups.
 */
#include "core/model/RowTreeModel.h"

#include <QSet>

RowTreeModel::Node* RowTreeModel::Node::add(std::unique_ptr<Node> child)
{
    // The parent pointer and row number are set here because indexOf and parent() rely on them
    // instead of searching the children.
    child->parent = this;
    child->row = int(children.size());
    children.push_back(std::move(child));
    return children.back().get();
}

RowTreeModel::RowTreeModel(QObject* parent)
    : QAbstractItemModel(parent)
    , m_root(std::make_unique<Root>())
{ }

RowTreeModel::~RowTreeModel() = default;

void RowTreeModel::syncTo(Node* target)
{
    // Only the children of target matter; the payload of the root itself is not compared. The
    // invalid index stands for the root.
    sync(m_root.get(), target, {});
}

void RowTreeModel::syncChildren(Node* live, Node* target)
{
    // Likewise, the payload of live is left as it is, even if target carries a different one.
    sync(live, target, indexOf(live));
}

void RowTreeModel::renumber(Node* parent, size_t from)
{
    for (size_t i = from; i < parent->children.size(); ++i)
        parent->children[i]->row = int(i);
}

namespace {

template<typename F>
void forEachNode(RowTreeModel::Node* node, const F& f)
{
    f(node);
    for (const auto& child : node->children)
        forEachNode(child.get(), f);
}

} // namespace

// Makes the children of `live` those of `target`, matched by identifier: removals first, then moves
// and inserts in target order, then changed data; recursing into every kept row. `target` is
// consumed (inserted rows are taken over from it).
void RowTreeModel::sync(Node* live, Node* target, const QModelIndex& liveIndex)
{
    // Leaves end the recursion here, before any sets are built.
    if (live->children.empty() && target->children.empty())
        return;
    auto& rows = live->children;
    auto& goal = target->children;
    // The common case of a keystroke or an edit: the same rows in the same order.
    bool same = rows.size() == goal.size();
    for (size_t i = 0; same && i < rows.size(); ++i)
        same = rows[i]->id == goal[i]->id;
    if (same) {
        for (size_t i = 0; i < rows.size(); ++i)
            syncRow(rows[i].get(), goal[i].get(), liveIndex, int(i));
        return;
    }
    // Duplicate identifiers among siblings would collapse in these sets and break the pairing
    // below, so they must be unique.
    QSet<QString> wanted;
    wanted.reserve(qsizetype(goal.size()));
    for (const auto& child : goal)
        wanted.insert(child->id);

    // Runs from the back, so that a removal does not shift the rows still to be checked.
    // Neighbouring unwanted rows go as one range: with rows 2 and 3 unwanted, views get a single
    // removal of 2 to 3.
    for (qsizetype last = qsizetype(rows.size()) - 1; last >= 0;) {
        if (wanted.contains(rows[last]->id)) {
            --last;
            continue;
        }
        qsizetype first = last;
        while (first > 0 && !wanted.contains(rows[first - 1]->id))
            --first;
        beginRemoveRows(liveIndex, int(first), int(last));
        for (qsizetype i = first; i <= last; ++i)
            forEachNode(rows[i].get(), [this](Node* n) {
                // A row that moved to a parent synced earlier is already listed under its new node.
                if (m_byID.value(n->id) == n)
                    m_byID.remove(n->id);
            });
        rows.erase(rows.begin() + first, rows.begin() + last + 1);
        renumber(live, size_t(first));
        endRemoveRows();
        last = first - 1;
    }

    // Every row left is wanted, though perhaps in the wrong place. From here on, live A C D with
    // goal C A E D moves C to 0, finds A in place, inserts E at 2 and finds D in place.
    QSet<QString> present;
    present.reserve(qsizetype(rows.size()));
    for (const auto& child : rows)
        present.insert(child->id);

    // Before each step, rows 0 to i - 1 already match the goal.
    for (size_t i = 0; i < goal.size(); ++i) {
        const QString id = goal[i]->id;
        if (!present.contains(id)) {
            size_t end = i + 1;
            while (end < goal.size() && !present.contains(goal[end]->id))
                ++end;
            beginInsertRows(liveIndex, int(i), int(end - 1));
            if (m_byID.isEmpty())
                m_byID.reserve(qsizetype(end - i) * 2);
            for (size_t k = i; k < end; ++k) {
                goal[k]->parent = live;
                forEachNode(goal[k].get(), [this](Node* n) { m_byID.insert(n->id, n); });
                present.insert(goal[k]->id);
            }
            rows.insert(rows.begin() + qsizetype(i), std::make_move_iterator(goal.begin() + qsizetype(i)),
                        std::make_move_iterator(goal.begin() + qsizetype(end)));
            renumber(live, i);
            endInsertRows();
            // The goal entries of this run are now null, so the loop must jump past them.
            i = end - 1;
            continue;
        }
        if (rows[i]->id != id) {
            // The row exists and lies further on, since the rows before i are already matched;
            // this is why the search has no end check.
            size_t from = i + 1;
            while (rows[from]->id != id)
                ++from;
            // Rows only ever move up, so the destination i is the final position and needs none of
            // the adjustment that Qt asks for when moving down within one parent.
            beginMoveRows(liveIndex, int(from), int(from), liveIndex, int(i));
            std::unique_ptr<Node> moving = std::move(rows[from]);
            rows.erase(rows.begin() + qsizetype(from));
            rows.insert(rows.begin() + qsizetype(i), std::move(moving));
            renumber(live, i);
            endMoveRows();
        }
        syncRow(rows[i].get(), goal[i].get(), liveIndex, int(i));
    }
}

void RowTreeModel::syncRow(Node* kept, Node* goal, const QModelIndex& parentIndex, int row)
{
    if (goal->keep)
        return;
    const bool same = kept->samePayload(*goal);
    if (same && kept->children.empty() && goal->children.empty())
        return;
    // Built only now, after any move, so that the row number is the current one.
    const QModelIndex keptIndex = index(row, 0, parentIndex);
    if (!same) {
        kept->takePayload(*goal);
        Q_EMIT dataChanged(keptIndex, keptIndex);
    }
    sync(kept, goal, keptIndex);
}

QModelIndex RowTreeModel::indexOf(const Node* node) const
{
    // An unknown identifier arrives here as null and the root has no index of its own, so both
    // give an invalid index.
    if (!node || node == m_root.get())
        return {};
    return createIndex(node->row, 0, const_cast<Node*>(node));
}

RowTreeModel::Node* RowTreeModel::nodeOf(const QModelIndex& index) const
{
    // Mapping the invalid index to the root lets index() and rowCount() treat top-level rows like
    // any others.
    if (!index.isValid())
        return m_root.get();
    return static_cast<Node*>(index.internalPointer());
}

QString RowTreeModel::identifier(const QModelIndex& index) const
{
    return index.isValid() ? nodeOf(index)->id : QString();
}

QModelIndex RowTreeModel::indexForIdentifier(const QString& id) const
{
    return indexOf(m_byID.value(id));
}

QModelIndex RowTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0 || (parent.isValid() && parent.column() != 0))
        return {};
    const Node* node = nodeOf(parent);
    if (size_t(row) >= node->children.size())
        return {};
    return createIndex(row, column, node->children[size_t(row)].get());
}

QModelIndex RowTreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    return indexOf(nodeOf(child)->parent);
}

int RowTreeModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return int(nodeOf(parent)->children.size());
}

int RowTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}
