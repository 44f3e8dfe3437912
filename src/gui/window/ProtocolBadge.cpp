/*
 * Draws a rounded square with a gradient fill, a thin light border and a centred white symbol. The
 * static paint() does all the drawing from its arguments, and paintEvent() merely passes it the
 * widget's own values, so rows without a widget get the same picture. Two static lookups map a
 * protocol to its symbol name and its colour. The widget keeps no state beyond what the
 * constructor receives.
 */
#include "gui/window/ProtocolBadge.h"

#include "gui/platform/Symbols.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

ProtocolBadge::ProtocolBadge(const QString& symbol, const QColor& color, double size, QWidget* parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_color(color)
    , m_size(size)
{
    // A fractional size is rounded up so that the drawing is not cut off: 17.5 gives a widget of
    // 18 by 18, while paintEvent() still draws a square of 17.5.
    const int side = int(std::ceil(size));
    setFixedSize(side, side);
}

QString ProtocolBadge::symbolName(ConnProtocol proto)
{
    switch (proto) {
    case ConnProtocol::ssh:
        return QStringLiteral("lock.fill");
    case ConnProtocol::sftp:
        return QStringLiteral("folder.fill");
    case ConnProtocol::ftp:
        return QStringLiteral("folder.fill.badge.gearshape");
    case ConnProtocol::telnet:
        return QStringLiteral("network");
    case ConnProtocol::raw:
        return QStringLiteral("arrow.left.arrow.right");
    case ConnProtocol::serial:
        return QStringLiteral("cable.connector");
    case ConnProtocol::local:
        return QStringLiteral("terminal.fill");
    case ConnProtocol::rdp:
        return QStringLiteral("display");
    case ConnProtocol::vnc:
        return QStringLiteral("rectangle.on.rectangle");
    case ConnProtocol::web:
        return QStringLiteral("globe");
    }
    // Reached only by a value outside the cases above, which then looks like a local session. With
    // no default label, a compiler can warn when a new protocol lacks a case here.
    return QStringLiteral("terminal.fill");
}

QColor ProtocolBadge::tint(ConnProtocol proto)
{
    const auto rgb
        = [](double r, double g, double b) { return QColor::fromRgbF(float(r), float(g), float(b)); };
    switch (proto) {
    case ConnProtocol::ssh:
        return rgb(0.16, 0.68, 0.40);
    case ConnProtocol::sftp:
        return rgb(0.05, 0.58, 0.62);
    case ConnProtocol::ftp:
        return rgb(0.20, 0.50, 0.70);
    case ConnProtocol::telnet:
        return rgb(0.93, 0.55, 0.13);
    case ConnProtocol::raw:
        return rgb(0.80, 0.45, 0.20);
    case ConnProtocol::serial:
        return rgb(0.55, 0.36, 0.85);
    case ConnProtocol::local:
        return rgb(0.38, 0.41, 0.46);
    case ConnProtocol::rdp:
        return rgb(0.13, 0.48, 0.92);
    case ConnProtocol::vnc:
        return rgb(0.10, 0.62, 0.75);
    case ConnProtocol::web:
        return rgb(0.86, 0.47, 0.10);
    }
    // The same grey as for a local session, to match the fallback in symbolName().
    return rgb(0.38, 0.41, 0.46);
}

QSize ProtocolBadge::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return {side, side};
}

void ProtocolBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(0, 0, m_size, m_size), m_symbol, m_color, devicePixelRatioF());
}

void ProtocolBadge::paint(QPainter& painter, const QRectF& square, const QString& symbol, const QColor& color,
                          qreal devicePixelRatio)
{
    // The painter may belong to a list row, so the render hint and pen set below are undone by
    // restore() at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double size = square.width();
    const double radius = 0.26 * size;
    QPainterPath shape;
    shape.addRoundedRect(square, radius, radius);

    QColor top = color;
    top.setAlphaF(0.95f);
    QLinearGradient fill(square.topLeft(), square.bottomLeft());
    fill.setColorAt(0, top);
    fill.setColorAt(1, color);
    painter.fillPath(shape, fill);

    // The border lies inside the edge: half a line in from it.
    const double inset = 0.25;
    // With a pen 0.5 wide, a path 0.25 inside the edge covers the band from 0 to 0.5, all within
    // the square. The radius shrinks by the same 0.25 so that the corners stay concentric with the
    // fill.
    QPainterPath border;
    border.addRoundedRect(square.adjusted(inset, inset, -inset, -inset), radius - inset, radius - inset);
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.18f), 0.5));
    painter.drawPath(border);

    const double side = 0.5 * size;
    // For a square of side 20 the symbol is 10 wide and starts 5 in from the left and the top.
    const QRectF symbolRect(square.left() + (size - side) / 2, square.top() + (size - side) / 2, side, side);
    const QPixmap pixmap = symbolPixmap(symbol, side, Qt::white, devicePixelRatio);
    // QPixmap::size() counts device pixels, so the source rectangle covers the whole pixmap and is
    // scaled into symbolRect whatever the pixel ratio.
    painter.drawPixmap(symbolRect, pixmap, QRectF(QPointF(0, 0), QSizeF(pixmap.size())));
    painter.restore();
}
