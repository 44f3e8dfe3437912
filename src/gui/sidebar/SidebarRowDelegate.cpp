#include "gui/sidebar/SidebarRowDelegate.h"

#include "core/platform/FontPoints.h"
#include "core/sidebar/SessionTreeModel.h"
#include "gui/platform/Symbols.h"

#include <QApplication>
#include <QPainter>

namespace {

using Kind = SessionTreeModel::RowKind;

Kind kindOf(const QModelIndex& index)
{
    return Kind(index.data(SessionTreeModel::KindRole).toInt());
}

// The count badge of a folder row: the number on a faint capsule at the trailing edge.
QRect countBadge(const QStyleOptionViewItem& option, const QString& text, const QFont& font)
{
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(text) + 12;
    const int height = metrics.height() + 2;
    const QRect& r = option.rect;
    return QRect(r.right() - width - 4, r.center().y() - height / 2, width, height);
}

QFont badgeFont(const QFont& base)
{
    QFont font = base;
    font.setPointSizeF(qtPointSize(10));
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

void SidebarRowDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    switch (kindOf(index)) {
    case Kind::favoritesSection:
    case Kind::recentSection:
    case Kind::matchesSection: {
        const bool favorites = kindOf(index) == Kind::favoritesSection;
        option->font.setPointSizeF(qtPointSize(13));
        option->font.setWeight(QFont::DemiBold);
        if (kindOf(index) != Kind::matchesSection)
            option->icon = symbolIcon(favorites ? QStringLiteral("star.fill") : QStringLiteral("clock"));
        const QColor colour
            = favorites ? QColor(Qt::darkYellow) : option->palette.color(QPalette::PlaceholderText);
        option->palette.setColor(QPalette::Text, colour);
        option->palette.setColor(QPalette::HighlightedText, colour);
        break;
    }
    case Kind::folder:
        option->font.setPointSizeF(qtPointSize(12.5));
        option->font.setWeight(QFont::DemiBold);
        option->icon = symbolIcon(QStringLiteral("folder.fill"));
        break;
    case Kind::webPage:
        option->font.setPointSizeF(qtPointSize(12));
        option->icon = symbolIcon(QStringLiteral("globe"));
        option->palette.setColor(QPalette::Text, option->palette.color(QPalette::PlaceholderText));
        break;
    case Kind::session:
        option->font.setPointSizeF(qtPointSize(13));
        option->font.setWeight(QFont::Medium);
        // Filter results also name the folder.
        if (kindOf(index.parent()) == Kind::matchesSection) {
            QString folder = index.data(SessionTreeModel::FolderPathRole).toString();
            folder.replace(QLatin1Char('/'), QStringLiteral(" \u25B8 "));
            option->text += QStringLiteral("  \u00B7  ") + folder;
        }
        break;
    }
    // Without an icon theme the symbols are missing: leave no gap for them.
    if (!option->icon.isNull())
        option->features |= QStyleOptionViewItem::HasDecoration;
}

void SidebarRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    if (kindOf(index) != Kind::folder) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QString count = QString::number(index.data(SessionTreeModel::CountRole).toInt());
    const QFont font = badgeFont(option.font);
    const QRect badge = countBadge(option, count, font);
    // The name gives way to the badge.
    QStyleOptionViewItem named = option;
    named.rect.setRight(badge.left() - 4);
    QStyledItemDelegate::paint(painter, named, index);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QColor fill = option.palette.color(QPalette::WindowText);
    fill.setAlphaF(0.08);
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawRoundedRect(badge, badge.height() / 2.0, badge.height() / 2.0);
    painter->setFont(font);
    painter->setPen(option.palette.color(QPalette::PlaceholderText));
    painter->drawText(badge, Qt::AlignCenter, count);
    painter->restore();
}
