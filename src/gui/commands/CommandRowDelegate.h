#pragma once

#include <QStyledItemDelegate>

class ReorderDropState;

// How the rows of the Commands panel look: a group with its folder symbol, name and command count;
// a command with its kind mark, title (monospaced when it comes from the content), placeholder
// badge, group (search results), line count and bar pin; the search results' header. Tooltips on
// the count, the badge and the pin. Reads CommandTreeModel's roles only, and the shared drop state
// for the insertion mark of a command row under a drag (tint and line across the whole list width).
// Main thread.
class CommandRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The drop state whose target row shows the insertion mark; none draws no mark. It must outlive
    // the delegate.
    void setDropState(const ReorderDropState* state) { m_dropState = state; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    const ReorderDropState* m_dropState = nullptr;
};
