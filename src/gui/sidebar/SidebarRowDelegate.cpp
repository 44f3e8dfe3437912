#include "gui/sidebar/SidebarRowDelegate.h"

#include "core/platform/FontPoints.h"
#include "core/sidebar/SessionTreeModel.h"
#include "gui/platform/CountCapsule.h"
#include "gui/platform/Symbols.h"

#include <QApplication>
#include <QPainter>

namespace {

using Kind = SessionTreeModel::RowKind;

Kind kindOf(const QModelIndex& index)
{
    return Kind(index.data(SessionTreeModel::KindRole).toInt());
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
    const CountCapsule badge {QString::number(index.data(SessionTreeModel::CountRole).toInt()),
                              CountCapsule::capsuleFont(option.font, 10)};
    const QRect area = badge.rect(option.rect.right() - 4, option.rect.center().y());
    // The name gives way to the badge.
    QStyleOptionViewItem named = option;
    named.rect.setRight(area.left() - 4);
    QStyledItemDelegate::paint(painter, named, index);
    badge.paint(painter, area, option.palette);
}
