#include "gui/commands/CommandRowDelegate.h"

#include "core/commands/CommandRows.h"
#include "core/commands/CommandTreeModel.h"
#include "gui/commands/TemplateBadge.h"
#include "gui/platform/CountCapsule.h"
#include "gui/platform/ReorderDrop.h"
#include "gui/platform/ShownText.h"
#include "gui/platform/Symbols.h"
#include "gui/platform/TextLook.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace {

using Kind = CommandTreeModel::RowKind;
using commandrows::CommandKind;

constexpr int gap = 6;
constexpr int rowHeight = 22;

QColor secondary(const QPalette& palette)
{
    return palette.color(QPalette::PlaceholderText);
}

// A symbol drawn in one colour, whatever colours its icon has.
void paintSymbol(QPainter* painter, const QString& symbol, const QRect& box, int size, const QColor& colour)
{
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    QPixmap pixmap = symbolIcon(symbol).pixmap(QSize(size, size), ratio);
    if (pixmap.isNull())
        return;
    {
        QPainter tint(&pixmap);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(pixmap.rect(), colour);
    }
    const QRect target(box.left() + (box.width() - size) / 2, box.center().y() - size / 2, size, size);
    painter->drawPixmap(target, pixmap);
}

// Where the parts of a row go; the same for painting and for tooltips.
struct RowLayout
{
    QRect symbol;
    QRect title;
    QString titleText;
    QFont titleFont;
    QRect badge;
    QRect group;
    QString groupText;
    QFont groupFont;
    CountCapsule count;
    QRect countRect;
    QRect pin;
};

RowLayout layoutRow(const QStyleOptionViewItem& option, const QModelIndex& index)
{
    RowLayout l;
    const QRect r = option.rect.adjusted(2, 0, -6, 0);
    const int mid = r.center().y();
    const Kind kind = Kind(index.data(CommandTreeModel::KindRole).toInt());
    int right = r.right();

    if (kind == Kind::group) {
        l.symbol = QRect(r.left(), mid - 8, 16, 16);
        l.count = {QString::number(index.data(CommandTreeModel::CountRole).toInt()),
                   CountCapsule::capsuleFont(option.font, 10), 6};
        l.countRect = l.count.rect(right, mid);
        l.titleFont = sizedFont(option.font, 12.5, QFont::DemiBold);
        const int left = l.symbol.right() + 1 + 7;
        l.title = QRect(left, r.top(), std::max(0, l.countRect.left() - 4 - left), r.height());
        l.titleText
            = QFontMetrics(l.titleFont).elidedText(index.data().toString(), Qt::ElideRight, l.title.width());
        return l;
    }

    l.symbol = QRect(r.left(), r.top(), 12, r.height());
    if (index.data(CommandTreeModel::OnBarRole).toBool()) {
        l.pin = QRect(right - 10, mid - 5, 11, 11);
        right = l.pin.left() - gap;
    }
    const int lines = index.data(CommandTreeModel::LineCountRole).toInt();
    if (lines >= 2) {
        l.count = {QString::number(lines), CountCapsule::capsuleFont(option.font, 9.5), 4};
        l.countRect = l.count.rect(right, mid);
        right = l.countRect.left() - gap;
    }
    if (index.data(CommandTreeModel::ShowGroupRole).toBool()) {
        l.groupFont = sizedFont(option.font, 10);
        const QFontMetrics metrics(l.groupFont);
        const QString leaf = index.data(CommandTreeModel::GroupLeafRole).toString();
        // The group gives up to a third of the row before the title does.
        const int width = std::min(metrics.horizontalAdvance(leaf), r.width() / 3);
        l.groupText = metrics.elidedText(leaf, Qt::ElideRight, width);
        l.group = QRect(right - width, r.top(), width, r.height());
        right = l.group.left() - 4;
    }
    const bool badge = !index.data(CommandTreeModel::BlankNamesRole).toStringList().isEmpty();
    const QSize chip = badge ? TemplateBadge::chipSize(option.font) : QSize();
    l.titleFont = index.data(CommandTreeModel::BlankNameRole).toBool() ? monospacedFont(option.font, 12)
                                                                       : sizedFont(option.font, 12.5);
    const int left = l.symbol.right() + 1 + gap;
    const int room = std::max(0, right - left - (badge ? chip.width() + gap : 0));
    const QFontMetrics metrics(l.titleFont);
    l.titleText = metrics.elidedText(index.data().toString(), Qt::ElideRight, room);
    l.title = QRect(left, r.top(), std::min(room, metrics.horizontalAdvance(l.titleText)), r.height());
    if (badge)
        l.badge = QRect(QPoint(l.title.right() + 1 + gap, mid - chip.height() / 2), chip);
    return l;
}

} // namespace

QSize CommandRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return {QStyledItemDelegate::sizeHint(option, index).width(), rowHeight};
}

void CommandRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const Kind kind = Kind(index.data(CommandTreeModel::KindRole).toInt());
    // The selection and hover background as the style draws it, without the text.
    opt.text.clear();
    opt.icon = QIcon();
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    // The insertion mark spans the whole list, the indentation included.
    const bool marked = kind == Kind::command && m_dropState && m_dropState->target()
        && *m_dropState->target() == index.data(CommandTreeModel::IdentifierRole).toString();
    const QColor accent = opt.palette.color(QPalette::Highlight);
    const QRectF markRow(0, opt.rect.top(), widget ? widget->width() : opt.rect.right() + 1,
                         opt.rect.height());
    if (marked) {
        QColor tint = accent;
        tint.setAlphaF(0.12f);
        painter->fillRect(markRow, tint);
    }

    const bool selected = opt.state & QStyle::State_Selected;
    QPalette palette = opt.palette;
    if (selected) {
        palette.setColor(QPalette::Text, palette.color(QPalette::HighlightedText));
        palette.setColor(QPalette::PlaceholderText, palette.color(QPalette::HighlightedText));
    }
    painter->save();
    if (kind == Kind::matchesSection) {
        painter->setFont(sizedFont(opt.font, 11, QFont::DemiBold));
        painter->setPen(secondary(palette));
        painter->drawText(opt.rect.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
                          index.data().toString());
        painter->restore();
        return;
    }
    const RowLayout l = layoutRow(opt, index);
    if (kind == Kind::group) {
        QColor accent = opt.palette.color(QPalette::Highlight);
        accent.setAlphaF(0.85);
        paintSymbol(painter, QStringLiteral("folder.fill"), l.symbol, 14,
                    selected ? palette.color(QPalette::Text) : accent);
    } else {
        const auto commandKind = CommandKind(index.data(CommandTreeModel::CommandKindRole).toInt());
        paintSymbol(painter, commandrows::kindSymbol(commandKind), l.symbol, 10, tertiaryColor(palette));
    }
    painter->setFont(l.titleFont);
    painter->setPen(palette.color(QPalette::Text));
    painter->drawText(l.title, Qt::AlignVCenter | Qt::AlignLeft, l.titleText);
    if (!l.badge.isNull())
        TemplateBadge::paintChip(painter, l.badge, opt.font, palette);
    if (!l.group.isNull()) {
        painter->setFont(l.groupFont);
        painter->setPen(tertiaryColor(palette));
        painter->drawText(l.group, Qt::AlignVCenter | Qt::AlignRight, l.groupText);
    }
    if (!l.countRect.isNull())
        l.count.paint(painter, l.countRect, palette);
    if (!l.pin.isNull())
        paintSymbol(painter, QStringLiteral("pin.fill"), l.pin, 10, secondary(palette));
    if (marked) {
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF line = m_dropState->after()
            ? QRectF(markRow.left(), markRow.bottom() - 3, markRow.width(), 3)
            : QRectF(markRow.left(), markRow.top(), markRow.width(), 3);
        QPainterPath path;
        path.addRoundedRect(line, 1.5, 1.5);
        painter->fillPath(path, accent);
    }
    painter->restore();
}

bool CommandRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                   const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const RowLayout l = layoutRow(option, index);
    const Kind kind = Kind(index.data(CommandTreeModel::KindRole).toInt());
    QString help;
    if (kind == Kind::group && l.countRect.contains(event->pos()))
        help = commandrows::groupCountHelp(index.data(CommandTreeModel::CountRole).toInt());
    else if (l.badge.contains(event->pos()))
        help = commandrows::templateBadgeHelp(index.data(CommandTreeModel::BlankNamesRole).toStringList());
    else if (l.pin.contains(event->pos()))
        help = QStringLiteral("On a button bar");
    if (help.isEmpty()) {
        QToolTip::hideText();
        return true;
    }
    // Plain text: names come from the user.
    QToolTip::showText(event->globalPos(), plainToolTip(help), view->viewport());
    return true;
}
