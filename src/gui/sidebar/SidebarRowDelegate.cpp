/*
 * Draws the rows of the session sidebar and answers tooltip requests over them. The row's kind,
 * read from the model, picks the path: sessions are painted by hand, folders get the standard
 * drawing plus a count capsule, and the other kinds the standard drawing alone. initStyleOption()
 * sets fonts, icons and colours for all these paths. The geometry helpers serve both painting and
 * helpAt(), so a mark and its help stay in step. The compact setting is the only state kept here.
 */
#include "gui/sidebar/SidebarRowDelegate.h"

#include "core/model/SessionOptions.h"
#include "core/platform/FontPoints.h"
#include "core/session/TerminalSession.h"
#include "core/sidebar/SessionTreeModel.h"
#include "core/sidebar/SidebarRows.h"
#include "gui/platform/CountCapsule.h"
#include "gui/platform/ShownText.h"
#include "gui/platform/Symbols.h"
#include "gui/platform/TextLook.h"
#include "gui/waitclock/WaitClockDot.h"
#include "gui/window/ProtocolBadge.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace {

using Kind = SessionTreeModel::RowKind;

// The role holds the kind as an integer. A missing value reads as 0 and passes for whichever kind
// has that number, so the index should be a real row.
Kind kindOf(const QModelIndex& index)
{
    return Kind(index.data(SessionTreeModel::KindRole).toInt());
}

// True for rows directly under the matches group, where the tree itself does not show which folder
// a session is in. The parent is checked first because kindOf() would turn an invalid index into a
// kind too.
bool showsFolder(const QModelIndex& index)
{
    return index.parent().isValid() && kindOf(index.parent()) == Kind::matchesSection;
}

// Rows of the compact and the full form: the badge with its margins and the list's own padding.
constexpr int compactRowHeight = 24;
// The badge sizes in sessionLayout() fit these heights: 18 in a row of 24 leaves 3 above and
// below, 26 in a row of 36 leaves 5.
constexpr int fullRowHeight = 36;
constexpr double dotSize = 7;
constexpr double watchSize = 12;

QColor dotColor(bool live)
{
    return live ? StatusDot::color(TerminalSession::Status::Kind::connected)
                : QColor::fromRgbF(1.0f, 0.58f, 0.0f);
}

CountCapsule countCapsule(const QStyleOptionViewItem& option, const QModelIndex& index)
{
    return {QString::number(index.data(SessionTreeModel::CountRole).toInt()),
            CountCapsule::capsuleFont(option.font, 10)};
}

// paint() and helpAt() both pass on the option they were given, not one changed by
// initStyleOption(), so the capsule's font and with it the area come out the same.
QRect countRect(const CountCapsule& capsule, const QStyleOptionViewItem& option)
{
    return capsule.rect(option.rect.right() - 4, option.rect.center().y());
}

} // namespace

// Runs for the base class's painting and size hint as well as for paintSession(), so a font set
// here also counts towards the row height.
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
        // The selected colour gets the same value, so a group header keeps its colour when it is
        // selected.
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
        option->font
            = sizedFont(option->font, 13,
                        index.data(SessionTreeModel::ActiveRole).toBool() ? QFont::DemiBold : QFont::Medium);
        break;
    }
    // Without an icon theme the symbols are missing: leave no gap for them.
    if (!option->icon.isNull())
        option->features |= QStyleOptionViewItem::HasDecoration;
}

QSize SidebarRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // The height of the form is a floor: a font that makes the base hint taller still gets its
    // room.
    size.setHeight(std::max(size.height(), m_compact ? compactRowHeight : fullRowHeight));
    return size;
}

// Places the marks from the right edge inwards, then gives the text what is left between them and
// the badge. A mark that does not apply stays a null rectangle, which paintSession() and helpAt()
// test for. For a compact, inactive row from x 0 to 200 that is live and watched, the badge takes
// 4 to 22, the dot 189 to 196, the watch symbol 171 to 183 and the text 29 to 165.
SidebarRowDelegate::SessionLayout SidebarRowDelegate::sessionLayout(const QStyleOptionViewItem& option,
                                                                    const QModelIndex& index) const
{
    const QRectF row = option.rect;
    const double margin = 4 + (index.data(SessionTreeModel::ActiveRole).toBool() ? 4 : 0);
    const double badge = m_compact ? 18 : 26;
    const double centre = row.center().y();
    SessionLayout layout;
    layout.badge = QRectF(row.left() + margin, centre - badge / 2, badge, badge);
    double right = row.right() - margin;
    if (index.data(SessionTreeModel::LiveRole).toBool()
        || index.data(SessionTreeModel::OpenNotConnectedRole).toBool()) {
        layout.dot = QRectF(right - dotSize, centre - dotSize / 2, dotSize, dotSize);
        right = layout.dot.left() - 6;
    }
    if (index.data(SessionTreeModel::WatchedRole).toBool()) {
        layout.watch = QRectF(right - watchSize, centre - watchSize / 2, watchSize, watchSize);
        right = layout.watch.left() - 6;
    }
    const double left = layout.badge.right() + (m_compact ? 7 : 10);
    // In a row too narrow for its marks the width stops at zero instead of turning negative.
    layout.text = QRectF(left, row.top(), std::max(0.0, right - left), row.height());
    return layout;
}

void SidebarRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    switch (kindOf(index)) {
    case Kind::session:
        paintSession(painter, option, index);
        return;
    case Kind::folder: {
        const CountCapsule badge = countCapsule(option, index);
        const QRect area = countRect(badge, option);
        // The name gives way to the badge.
        QStyleOptionViewItem named = option;
        named.rect.setRight(area.left() - 4);
        QStyledItemDelegate::paint(painter, named, index);
        badge.paint(painter, area, option.palette);
        return;
    }
    default:
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
}

// Builds the row in layers: the style's background, the tint and bar of the active session, the
// badge, the text and last the marks. Each layer covers the ones before it, so the tint has to
// come before the text.
void SidebarRowDelegate::paintSession(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // The selection and hover background, without the style's text and icon.
    QStyleOptionViewItem background = opt;
    background.text.clear();
    background.icon = QIcon();
    background.features &= ~QStyleOptionViewItem::HasDecoration;
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool active = index.data(SessionTreeModel::ActiveRole).toBool();
    const QColor accent = opt.palette.color(QPalette::Highlight);
    if (active) {
        const QRectF area = QRectF(opt.rect).adjusted(0, 1, 0, -1);
        QColor tint = accent;
        tint.setAlphaF(0.22f);
        QPainterPath shape;
        shape.addRoundedRect(area, 6, 6);
        painter->fillPath(shape, tint);
        QPainterPath bar;
        bar.addRoundedRect(QRectF(area.left(), area.top(), 3, area.height()), 2, 2);
        painter->fillPath(bar, accent);
    }

    const SessionLayout layout = sessionLayout(opt, index);
    const auto proto = ConnProtocol(index.data(SessionTreeModel::ProtocolRole).toInt());
    const qreal ratio = widget ? widget->devicePixelRatioF() : 1.0;
    ProtocolBadge::paint(*painter, layout.badge, ProtocolBadge::symbolName(proto), ProtocolBadge::tint(proto),
                         ratio);

    // On a selected row both colours become the highlighted text colour, so the second line and
    // the watch symbol are not drawn muted on the selection.
    const bool selected = opt.state & QStyle::State_Selected;
    const QColor text = opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    const QColor secondary = selected ? text : opt.palette.color(QPalette::PlaceholderText);
    const QString name = index.data(Qt::DisplayRole).toString();
    const QString folder = sidebar::shownFolderPath(index.data(SessionTreeModel::FolderPathRole).toString());
    const QString address = index.data(SessionTreeModel::DetailRole).toString();
    const bool withFolder = showsFolder(index);
    const int width = int(layout.text.width());
    painter->setPen(text);
    if (m_compact) {
        const QString line = withFolder ? name + QStringLiteral("  \u00B7  ") + folder : name;
        painter->setFont(opt.font);
        painter->drawText(layout.text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          QFontMetrics(opt.font).elidedText(line, Qt::ElideRight, width));
    } else {
        const QFont second = monospacedFont(opt.font, 11);
        const QFontMetrics nameMetrics(opt.font), secondMetrics(second);
        const double height = nameMetrics.height() + 1 + secondMetrics.height();
        QRectF top = layout.text;
        // setTop() keeps the bottom edge and so alters the height, which is why setHeight()
        // follows it. With a name line of 16 and a second line of 14 the block is 31 high; in a
        // row from y 0 to 36 the name starts at 2.5 and the second line at 19.5.
        top.setTop(layout.text.center().y() - height / 2);
        top.setHeight(nameMetrics.height());
        painter->setFont(opt.font);
        painter->drawText(top, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          nameMetrics.elidedText(name, Qt::ElideRight, width));
        const QString line = withFolder ? folder + QStringLiteral(" \u00B7 ") + address : address;
        QRectF bottom = top.translated(0, top.height() + 1);
        bottom.setHeight(secondMetrics.height());
        painter->setFont(second);
        painter->setPen(secondary);
        // Eliding in the middle keeps both ends readable: the start of the folder path and the end
        // of the address.
        painter->drawText(bottom, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          secondMetrics.elidedText(line, Qt::ElideMiddle, width));
    }

    if (!layout.watch.isNull()) {
        const QPixmap symbol = symbolPixmap(QStringLiteral("waveform.path.ecg"), watchSize, secondary, ratio);
        // QPixmap::size() counts device pixels, so the source rectangle takes in the whole pixmap
        // and the target scales it to watchSize at any pixel ratio.
        painter->drawPixmap(layout.watch, symbol, QRectF(QPointF(0, 0), QSizeF(symbol.size())));
    }
    if (!layout.dot.isNull()) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(dotColor(index.data(SessionTreeModel::LiveRole).toBool()));
        painter->drawEllipse(layout.dot);
    }
    painter->restore();
}

// Tries the small marks first; a point on none of them gets the model's own tooltip for the row,
// which may be empty.
QString SidebarRowDelegate::helpAt(const QStyleOptionViewItem& option, const QModelIndex& index,
                                   const QPoint& position) const
{
    switch (kindOf(index)) {
    case Kind::session: {
        const SessionLayout layout = sessionLayout(option, index);
        // A little slack around the small marks.
        if (!layout.dot.isNull() && layout.dot.adjusted(-3, -6, 3, 6).contains(position))
            return index.data(SessionTreeModel::LiveRole).toBool() ? QStringLiteral("Connected")
                                                                   : QStringLiteral("Open, not connected");
        // The slack reaches 3 to the left of the dot and 2 to the right of this symbol. With 6
        // between the two marks, their areas do not meet.
        if (!layout.watch.isNull() && layout.watch.adjusted(-2, -4, 2, 4).contains(position))
            return QStringLiteral("Watching up/down \u2014 right-click to stop");
        break;
    }
    case Kind::folder:
        if (countRect(countCapsule(option, index), option).contains(position))
            return sidebar::folderCountHelp(index.data(SessionTreeModel::CountRole).toInt());
        break;
    default:
        break;
    }
    return index.data(Qt::ToolTipRole).toString();
}

bool SidebarRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                   const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (!event || !view || event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString help = helpAt(option, index, event->pos());
    if (help.isEmpty()) {
        // Takes down a tip still showing from another row, which would otherwise seem to belong to
        // this one.
        QToolTip::hideText();
        return false;
    }
    // Names, addresses and notes are data: never read as markup.
    QToolTip::showText(event->globalPos(), plainToolTip(help), view->viewport(), option.rect);
    return true;
}
