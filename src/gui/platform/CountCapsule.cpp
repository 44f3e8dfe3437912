/*
 * Measures and draws a short text on a pill-shaped background. The rectangle from rect() is meant
 * for paint(), and both use the same font member, so the text fits the shape.
 */
#include "gui/platform/CountCapsule.h"

#include "gui/platform/TextLook.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPalette>

QFont CountCapsule::capsuleFont(const QFont& base, double points)
{
    return sizedFont(base, points, QFont::DemiBold);
}

// A text 14 wide in a font 15 high gives 26 by 17; with right 200 it covers x 174 to 199.
QRect CountCapsule::rect(int right, int centreY) const
{
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(text) + 2 * inset;
    const int height = metrics.height() + 2;
    return QRect(right - width, centreY - height / 2, width, height);
}

void CountCapsule::paint(QPainter* painter, const QRect& rect, const QPalette& palette) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QColor fill = palette.color(QPalette::WindowText);
    fill.setAlphaF(0.08);
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    // A radius of half the height turns the short sides into half circles.
    painter->drawRoundedRect(rect, rect.height() / 2.0, rect.height() / 2.0);
    painter->setFont(font);
    painter->setPen(palette.color(QPalette::PlaceholderText));
    painter->drawText(rect, Qt::AlignCenter, text);
    painter->restore();
}
