/*
 * Paints one history entry as a single row from left to right: time, first line of the text, a
 * badge for further lines, and the target at the right edge. Widths are settled from the outside
 * in: the time column is fixed, the target is measured next, and the text is elided to what
 * remains after the badge. The static helpers build the date and badge strings from their
 * arguments, while paint supplies the present moment through the replaceable clock.
 */
#include "gui/compose/HistoryRow.h"

#include "gui/compose/ComposeHistoryModel.h"
#include "gui/platform/TextLook.h"

#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

HistoryRow::HistoryRow(QObject* parent)
    : QStyledItemDelegate(parent)
{ }

QString HistoryRow::dateText(const QDateTime& date, const QDateTime& now, const QLocale& locale)
{
    const QDateTime local = date.toLocalTime();
    if (local.date() == now.toLocalTime().date()) {
        // The standard time with seconds, without the time zone of the long form.
        QString format = locale.timeFormat(QLocale::LongFormat);
        // A "t" in a Qt time format stands for the time zone; "HH:mm:ss t" becomes "HH:mm:ss" once
        // the space left behind is trimmed.
        format.remove(u't');
        return locale.toString(local.time(), format.trimmed());
    }
    // Month, day and hour:minute, in the locale's own order of day and month.
    QString hourMinute = locale.timeFormat(QLocale::ShortFormat);
    // Takes out the seconds with the separator before them, and any time zone: "h:mm:ss AP t" ends
    // as "h:mm AP".
    hourMinute.remove(QRegularExpression(QStringLiteral("[:.]?s+|t")));
    const QString time = locale.toString(local.time(), hourMinute.trimmed());
    const QString month = locale.monthName(local.date().month(), QLocale::ShortFormat);
    const QString numeric = locale.dateFormat(QLocale::ShortFormat);
    // Only the order of the two letters counts: "dd.MM.yy" puts the day first, "M/d/yy" the month.
    const bool dayFirst = numeric.indexOf(u'd') < numeric.indexOf(u'M');
    const QString day = QString::number(local.date().day());
    return (dayFirst ? day + u' ' + month : month + u' ' + day) + u' ' + time;
}

QString HistoryRow::moreLinesText(const QString& text)
{
    // Counts line feeds, not lines with text, so one line that ends in a line feed already gives
    // "+1 lines".
    const qsizetype more = text.count(u'\n');
    return more == 0 ? QString() : tr("+%1 lines").arg(more);
}

QSize HistoryRow::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    const QFont text = monospacedFont(option.font, 12);
    return {200, QFontMetrics(text).height() + 6};
}

void HistoryRow::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The row number is one of the filtered list, so it has to be mapped to the source before the
    // entry is looked up. Under a model of another type nothing is drawn.
    const auto* model = qobject_cast<const ComposeHistoryFilter*>(index.model());
    if (!model)
        return;
    const auto& source = static_cast<const ComposeHistoryModel&>(*model->sourceModel());
    const ComposeHistoryEntry& entry = source.entry(model->mapToSource(index).row());

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect box = option.rect;
    if (option.state & QStyle::State_Selected)
        painter->fillRect(box, option.palette.color(QPalette::Highlight));
    const bool selected = option.state & QStyle::State_Selected;
    const QColor secondary
        = selected ? option.palette.color(QPalette::HighlightedText) : chrome.secondaryTextColor;
    const QColor primary = selected ? option.palette.color(QPalette::HighlightedText) : chrome.textColor;

    int x = box.left() + 10;
    const int right = box.right() - 10;
    painter->setFont(monospacedFont(option.font, 10.5));
    painter->setPen(secondary);
    painter->drawText(QRect(x, box.top(), 92, box.height()), Qt::AlignVCenter | Qt::AlignLeft,
                      dateText(entry.date, now(), QLocale()));
    x += 92 + 8;

    // The target at the trailing end first: the first line takes the room that is left.
    painter->setFont(sizedFont(option.font, 10.5));
    // The target gets at most a third of the room after the time. In a row 400 wide starting at 0,
    // right is 389 and x is 110, so the limit is 93 and the text keeps a room of 180.
    const int targetWidth
        = std::min(painter->fontMetrics().horizontalAdvance(entry.target) + 2, (right - x) / 3);
    painter->drawText(QRect(right - targetWidth, box.top(), targetWidth, box.height()),
                      Qt::AlignVCenter | Qt::AlignRight,
                      painter->fontMetrics().elidedText(entry.target, Qt::ElideRight, targetWidth));
    int room = right - targetWidth - 6 - x;

    const QString more = moreLinesText(entry.text);
    QFont badgeFont = sizedFont(option.font, 9.5, QFont::DemiBold);
    const int badgeWidth = more.isEmpty() ? 0 : QFontMetrics(badgeFont).horizontalAdvance(more) + 10;
    painter->setFont(monospacedFont(option.font, 12));
    painter->setPen(primary);
    const QString first = entry.text.section(u'\n', 0, 0);
    // The badge and its gap of 8 come off before eliding: a badge 50 wide leaves 122 of 180. The
    // lower bound of 0 covers rows too narrow for both.
    const QString shown = painter->fontMetrics().elidedText(
        first, Qt::ElideRight, std::max(0, room - (badgeWidth ? badgeWidth + 8 : 0)));
    painter->drawText(QRect(x, box.top(), room, box.height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
    // Measured on the elided text, so the badge sits right behind the visible words and not at a
    // fixed column.
    x += painter->fontMetrics().horizontalAdvance(shown) + 8;
    if (!more.isEmpty()) {
        const QRectF capsule(x, box.center().y() - 7, badgeWidth, 14);
        QPainterPath path;
        path.addRoundedRect(capsule, 7, 7);
        painter->fillPath(path, chrome.hoverColor);
        painter->setFont(badgeFont);
        painter->setPen(secondary);
        painter->drawText(capsule, Qt::AlignCenter, more);
    }
    painter->restore();
}
