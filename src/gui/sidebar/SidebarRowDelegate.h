#pragma once

#include <QStyledItemDelegate>

// How the rows of the session sidebar look: group headers with their symbol and colour, folders
// with their symbol and session count, web pages in the secondary colour. Reads SessionTreeModel's
// roles only. Main thread.
class SidebarRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
