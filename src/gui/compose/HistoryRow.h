#pragma once

#include "gui/themes/AppChrome.h"

#include <QDateTime>
#include <QStyledItemDelegate>

#include <functional>

struct ComposeHistoryEntry;

// One row of the Compose history: when (the time with seconds today, else month, day and time),
// the first line in monospace, "+K lines" for a block, and where it went. Main thread.
class HistoryRow : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit HistoryRow(QObject* parent = nullptr);

    AppChrome chrome;
    // The present moment, for "today" (a test sets its own).
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

    // The date as the row shows it, in the current locale.
    static QString dateText(const QDateTime& date, const QDateTime& now, const QLocale& locale);
    // "+2 lines" for three lines; empty for one.
    static QString moreLinesText(const QString& text);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
