/*
 * Draws a terminal colour scheme as a small rounded square. The drawing is a static routine scaled
 * by the side length, so it needs no widget; the widget calls it with its own theme and size.
 */
#include "gui/themes/ThemeSwatch.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

QColor toColor(uint32_t rgb)
{
    // Drops whatever the top byte holds and makes the colour opaque: 0x12345678 becomes
    // 0xff345678.
    return QColor::fromRgb(QRgb(0xff000000u | (rgb & 0xffffffu)));
}

} // namespace

ThemeSwatch::ThemeSwatch(const Theme& theme, double size, QWidget* parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_size(size)
{
    setFixedSize(sizeHint());
    setToolTip(m_theme.name);
}

void ThemeSwatch::setTheme(const Theme& theme)
{
    if (m_theme == theme)
        return;
    m_theme = theme;
    setToolTip(m_theme.name);
    update();
}

QSize ThemeSwatch::sizeHint() const
{
    // A fractional side is rounded up, so 12.5 gives a 13 by 13 widget that holds the whole
    // drawing.
    const int side = int(std::ceil(m_size));
    return {side, side};
}

void ThemeSwatch::paint(QPainter& painter, const Theme& theme, const QPointF& topLeft, double s)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square(topLeft, QSizeF(s, s));
    QPainterPath shape;
    shape.addRoundedRect(square, 0.22 * s, 0.22 * s);
    painter.fillPath(shape, toColor(theme.background));

    // Bottom left, inset 0.15 s: a text-coloured bar and a cursor block, 1 point apart.
    const double inset = 0.15 * s;
    // For a side of 12 the inset is 1.8 and the block 2.16: the bar runs from 1.8 to 6 and the
    // cursor from 7 to 9.16.
    const double block = 0.18 * s;
    const double bottom = square.bottom() - inset;
    const double centre = bottom - block / 2;
    const QRectF bar(square.left() + inset, centre - block / 2, 0.35 * s, block);
    const QRectF cursor(bar.right() + 1, centre - block / 2, block, block);
    painter.fillRect(bar, toColor(theme.foreground));
    painter.fillRect(cursor, toColor(theme.cursor));

    // A faint border along the inside of the same shape.
    QPainterPath border;
    // Half the pen's width, so the stroke's outer edge meets the square's edge instead of crossing
    // it.
    border.addRoundedRect(square.adjusted(0.25, 0.25, -0.25, -0.25), 0.22 * s, 0.22 * s);
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.25f), 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(border);
    painter.restore();
}

void ThemeSwatch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, m_theme, QPointF(0, 0), m_size);
}
