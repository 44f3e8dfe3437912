#pragma once

#include <QStyledItemDelegate>

// How the rows of the Commands panel look: a group with its folder symbol, name and command count;
// a command with its kind mark, title (monospaced when it comes from the content), placeholder
// badge, group (search results), line count and bar pin; the search results' header. Tooltips on
// the count, the badge and the pin. Reads CommandTreeModel's roles only. Main thread.
class CommandRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};
