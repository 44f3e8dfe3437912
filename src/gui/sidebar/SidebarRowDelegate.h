#pragma once

#include <QStyledItemDelegate>

// How the rows of the session sidebar look: group headers with their symbol and colour, folders
// with their symbol and session count, web pages in the secondary colour, and session rows in their
// compact (one line) or full (name over address) form with the protocol badge, the watch symbol, the
// status dot and the highlight of this window's active session. Tooltips show the rows' texts as
// plain text, and the dot, the watch symbol and the count say what they mean. Reads
// SessionTreeModel's roles only. Main thread.
class SidebarRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool isCompact() const { return m_compact; }
    // The view lays its rows out again after a change.
    void setCompact(bool compact) { m_compact = compact; }

    // Where the parts of a session row lie within the row's rectangle.
    struct SessionLayout
    {
        QRectF badge;
        QRectF text;
        QRectF watch;
        QRectF dot;
    };
    SessionLayout sessionLayout(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The help of the part of a row under `position` (view coordinates).
    QString helpAt(const QStyleOptionViewItem& option, const QModelIndex& index,
                   const QPoint& position) const;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    void paintSession(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

    bool m_compact = true;
};
