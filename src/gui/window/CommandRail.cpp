/*
 * Paints a narrow strip from top to bottom and passes the pointer's moves and clicks on to the
 * drawer state. The widget keeps no copy of what it shows: the count and the chevron's direction
 * are read from the library and the drawer state at each paint, and their change signals just ask
 * for a repaint. Whether the drawer opens or closes is decided in DrawerState, not here.
 */
#include "gui/window/CommandRail.h"

#include "core/app/CommandLibrary.h"
#include "core/app/DrawerState.h"
#include "gui/platform/CountCapsule.h"
#include "gui/platform/Symbols.h"
#include "gui/platform/TextLook.h"
#include "gui/window/ProtocolBadge.h"

#include <QMouseEvent>
#include <QPainter>

namespace {
const QColor indigo(0x58, 0x56, 0xD6);
constexpr int badgeSize = 22;
constexpr int gap = 12;
constexpr int wordHeight = 90;
} // namespace

CommandRail::CommandRail(CommandLibrary& library, DrawerState& drawer, QWidget* parent)
    : QWidget(parent)
    , m_library(library)
    , m_drawer(drawer)
{
    setObjectName(QStringLiteral("commandRail"));
    setFixedWidth(railWidth);
    setToolTip(QStringLiteral("Commands \u2014 hover or click to open your saved commands"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    setCursor(Qt::PointingHandCursor);
    connect(&m_library, &CommandLibrary::commandsChanged, this, qOverload<>(&QWidget::update));
    connect(&m_drawer, &DrawerState::expandedChanged, this, qOverload<>(&QWidget::update));
}

QString CommandRail::countText() const
{
    return QString::number(m_library.commands().size());
}

QSize CommandRail::sizeHint() const
{
    // The parts from top to bottom with a gap around each: 12 + 22 + 12 + 90 + 12 + 20 + 12 + 16 +
    // 12 = 208. It has to be kept in step with the offsets in paintEvent().
    return {railWidth, gap + badgeSize + gap + wordHeight + gap + 20 + gap + 16 + gap};
}

void CommandRail::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colours = palette();
    // The divider along the leading edge.
    painter.fillRect(QRect(0, 0, 1, height()), colours.color(QPalette::Mid));

    // The top of the next part. With the constants above, the badge starts at 12, the word at 46
    // and the capsule at 148.
    int y = gap;
    ProtocolBadge::paint(painter, QRectF((width() - badgeSize) / 2.0, y, badgeSize, badgeSize),
                         QStringLiteral("command"), indigo, devicePixelRatioF());
    y += badgeSize + gap;

    QFont word = sizedFont(font(), 10, QFont::DemiBold);
    word.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    painter.save();
    // The origin moves to the middle of the word's place before the quarter turn, so the text
    // rectangle is centred on 0 and its 90-point length runs down the strip.
    painter.translate(width() / 2.0, y + wordHeight / 2.0);
    painter.rotate(90);
    painter.setFont(word);
    painter.setPen(colours.color(QPalette::PlaceholderText));
    painter.drawText(QRectF(-wordHeight / 2.0, -10, wordHeight, 20), Qt::AlignCenter,
                     QStringLiteral("COMMANDS"));
    painter.restore();
    y += wordHeight + gap;

    CountCapsule count {countText(), CountCapsule::capsuleFont(font(), 10), 5};
    QRect capsule = count.rect(0, 0);
    capsule.moveCenter(QPoint(width() / 2, y + capsule.height() / 2));
    count.paint(&painter, capsule, colours);

    const QString chevron
        = m_drawer.expanded() ? QStringLiteral("chevron.right") : QStringLiteral("chevron.left");
    const QColor tertiary = colours.color(QPalette::PlaceholderText).darker(130);
    const QPixmap mark = symbolPixmap(chevron, 10, tertiary, devicePixelRatioF());
    // Measured from the bottom edge, not from y, so the chevron stays at the foot however tall the
    // window makes the rail.
    painter.drawPixmap(QPointF((width() - 10) / 2.0, height() - gap - 10), mark);
}

void CommandRail::enterEvent(QEnterEvent* event)
{
    m_drawer.railEntered();
    QWidget::enterEvent(event);
}

void CommandRail::leaveEvent(QEvent* event)
{
    m_drawer.railLeft();
    QWidget::leaveEvent(event);
}

void CommandRail::mousePressEvent(QMouseEvent* event)
{
    // Other buttons go to QWidget, which ignores the press and so lets it travel on to the parent.
    if (event->button() == Qt::LeftButton) {
        m_drawer.railClicked();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}
