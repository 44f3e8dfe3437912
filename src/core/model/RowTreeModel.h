#pragma once

#include <QAbstractItemModel>
#include <QHash>
#include <QString>

#include <memory>
#include <vector>

// A one-column tree of rows, each with an identifier unique in the tree, that a subclass rebuilds
// as a whole and hands to syncTo(): the live rows are then changed into the new ones with precise
// removals, moves, inserts and data changes, matched by identifier, so that views keep their
// selection, expansion and scroll position. The session sidebar and the Commands panel are built
// this way.
//
// Main thread. A subclass derives its rows from Node, with its own fields and the two payload
// operations, and reads them back with static_cast.
class RowTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    struct Node
    {
        virtual ~Node() = default;
        // Whether the row shows the same as `other` (which has the same identifier and type).
        virtual bool samePayload(const Node& other) const = 0;
        virtual void takePayload(const Node& other) = 0;

        Node* add(std::unique_ptr<Node> child);

        QString id;
        // A stand-in for a live row that is known to be unchanged: only its place is compared.
        bool keep = false;
        Node* parent = nullptr;
        int row = 0;
        std::vector<std::unique_ptr<Node>> children;
    };

    explicit RowTreeModel(QObject* parent = nullptr);
    ~RowTreeModel() override;

    QString identifier(const QModelIndex& index) const;
    // The row with that identifier, or an invalid index.
    QModelIndex indexForIdentifier(const QString& id) const;

    // Whether a row with children shows them; the subclass keeps where that is stored.
    virtual bool isExpanded(const QModelIndex& index) const = 0;
    virtual void setExpanded(const QModelIndex& index, bool expanded) = 0;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;

Q_SIGNALS:
    // A stored expansion changed (in this or another view): views apply isExpanded() again.
    void expansionChanged();

protected:
    // Makes the rows those of `target` (its children are the top-level rows).
    void syncTo(Node* target);
    // The same for the children of one live row: a change known to stay inside a few rows does not
    // build the whole tree again.
    void syncChildren(Node* live, Node* target);
    const Node* root() const { return m_root.get(); }
    Node* nodeForIdentifier(const QString& id) const { return m_byID.value(id); }
    QModelIndex indexOf(const Node* node) const;
    Node* nodeOf(const QModelIndex& index) const;

private:
    void sync(Node* live, Node* target, const QModelIndex& liveIndex);
    void syncRow(Node* kept, Node* goal, const QModelIndex& parentIndex, int row);
    static void renumber(Node* parent, size_t from);

    // The live root never carries a payload of its own.
    struct Root : Node
    {
        bool samePayload(const Node&) const override { return true; }
        void takePayload(const Node&) override { }
    };
    std::unique_ptr<Node> m_root;
    QHash<QString, Node*> m_byID;
};
