/*
 * Draws holiday ornaments and small sprites from vector shapes, sized by the numbers passed in.
 * For the ornaments, control enters at paintDecorations, which clips the painter to the bands and
 * picks a branch by holiday id; the branch hangs or lays something along the top, the bottom and
 * the sides. The layout helpers work out the positions and hand each point, with a running index,
 * to a lambda that picks colour or angle from that index. Nothing is remembered between calls:
 * variety comes from the index or from `scatter`, so the same id, size and bands give the same
 * picture.
 */
#include "gui/holiday/HolidayArt.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <array>

namespace HolidayArt {

namespace {

// A fixed scatter, the same at every repaint: the n-th value in [0, 1).
double scatter(int n)
{
    // Unsigned arithmetic wraps on overflow, which the mixing relies on; a signed product could
    // overflow with undefined results. Neighbouring n end up with unrelated values, so offsets
    // taken from consecutive indices do not form a visible slope.
    quint32 x = quint32(n) * 2654435761u + 0x9e3779b9u;
    x ^= x >> 15;
    x *= 0x2c1b3c6du;
    x ^= x >> 12;
    // The remainder runs from 0 to 9999, so the result moves in steps of 0.0001 and reaches 0.9999
    // at most, never 1.
    return double(x % 10000) / 10000.0;
}

// A line sagging between pegs along the top edge, `span` apart; calls `hang` with each point
// `perSpan` times per span.
template<typename Hang>
void sagging(QPainter& painter, const QSize& size, double span, double sag, const QPen& pen, int perSpan,
             Hang hang)
{
    // Rounding up makes the spans a little shorter than asked, so that a whole number of them
    // fills the width. At width 1000 and span 96, 10.4 becomes 11 spans of about 90.9 each. The
    // minimum of one keeps the division below valid at width 0.
    const int spans = qMax(1, int(std::ceil(size.width() / span)));
    const double step = double(size.width()) / spans;
    // Counts on across the spans instead of starting again at each peg, so a colour cycle taken
    // from it runs unbroken along the whole edge.
    int index = 0;
    for (int s = 0; s < spans; ++s) {
        const double x0 = s * step;
        const double x1 = x0 + step;
        QPainterPath rope;
        rope.moveTo(x0, 0.5);
        // A quadratic curve reaches only halfway to its control point, hence the doubled sag: with
        // sag 1.0 the control point lies at 2.5 and the rope's lowest point at 1.5, which is 1.0
        // below the pegs.
        rope.quadTo((x0 + x1) / 2, 0.5 + 2 * sag, x1, 0.5);
        // Set again for each span, because `hang` leaves its own pen and brush on the painter. The
        // rope is stroked before anything is hung, so the hangings cover it.
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(rope);
        // The half step centres the hangings in their share of the span: five per span sit at 0.1,
        // 0.3, 0.5, 0.7 and 0.9, and none falls on a peg.
        for (int i = 0; i < perSpan; ++i)
            hang(rope, (i + 0.5) / perSpan, index++);
    }
}

// Small triangular flags hanging from the top edge.
void bunting(QPainter& painter, const QSize& size, const Bands& bands, const QList<QColor>& colours)
{
    // Nine flags per span are 0.111 of the rope apart and each takes 0.07 of it, so on a span of
    // 90.9 a flag is about 6.4 wide with a gap of 3.7. `colours` must not be empty, as the index
    // is taken modulo its size.
    sagging(painter, size, 96, 1.0, QPen(QColor(120, 100, 80, 200), 0.8), 9,
            [&](const QPainterPath& rope, double t, int i) {
                const QPointF a = rope.pointAtPercent(qMax(0.0, t - 0.035));
                const QPointF b = rope.pointAtPercent(qMin(1.0, t + 0.035));
                QPainterPath pennant;
                pennant.moveTo(a);
                pennant.lineTo(b);
                // The upper corners follow the sagging rope, but all the tips end at one height,
                // half a pixel inside the band.
                pennant.lineTo((a.x() + b.x()) / 2, bands.top - 0.5);
                pennant.closeSubpath();
                painter.setPen(Qt::NoPen);
                painter.setBrush(colours[i % colours.size()]);
                painter.drawPath(pennant);
            });
}

// Coloured bulbs on a wire along the top edge, each with a soft glow.
void lights(QPainter& painter, const QSize& size, const Bands& bands, const QList<QColor>& colours)
{
    sagging(painter, size, 110, 0.8, QPen(QColor(40, 90, 45, 230), 1.0), 5,
            [&](const QPainterPath& wire, double t, int i) {
                const QPointF at = wire.pointAtPercent(t);
                const QColor colour = colours[i % colours.size()];
                const double r = bands.top * 0.28;
                // Placed from the band's lower edge, not from the wire, so the bulbs line up while
                // the wire sags above them. With a band of 8, r is 2.24, the centre lies at 5.26
                // and the bulb ends at 7.5.
                const QPointF bulb(at.x(), bands.top - r - 0.5);
                QRadialGradient glow(bulb, r * 2.6);
                QColor halo = colour;
                halo.setAlpha(110);
                glow.setColorAt(0, halo);
                glow.setColorAt(1, QColor(0, 0, 0, 0));
                painter.setPen(Qt::NoPen);
                // The glow goes first, then the holder, then the bulb, so that the bulb stays
                // crisp on top. The glow's radius of 2.6 r reaches past the band; the clip set in
                // paintDecorations cuts it there.
                painter.setBrush(glow);
                painter.drawEllipse(bulb, r * 2.6, r * 2.6);
                painter.setBrush(QColor(90, 90, 80));
                // A small holder from the wire down to the top of the bulb, running half a pixel
                // into it so that no gap shows between them.
                painter.drawRect(QRectF(at.x() - 1, at.y(), 2, bulb.y() - r - at.y() + 0.5));
                painter.setBrush(colour);
                painter.drawEllipse(bulb, r * 0.8, r);
            });
}

// A run of short dashes along the bottom edge.
void dashes(QPainter& painter, const QSize& size, const Bands& bands, const QList<QColor>& colours,
            double length)
{
    const double y = size.height() - bands.bottom / 2.0;
    painter.setBrush(Qt::NoBrush);
    int i = 0;
    // Each dash takes 1.6 lengths including its gap: a length of 10 starts dashes at 2, 18, 34 and
    // so on. `length` must be above zero, or x would not advance and the loop would not end.
    for (double x = 2; x < size.width(); x += length * 1.6, ++i) {
        painter.setPen(QPen(colours[i % colours.size()], bands.bottom * 0.5, Qt::SolidLine, Qt::RoundCap));
        // The last dash is cut to end 2 before the right edge, matching the 2 left free at the
        // start and leaving room for the round cap.
        painter.drawLine(QPointF(x, y), QPointF(qMin<double>(x + length, size.width() - 2), y));
    }
}

// Sprites spaced along the bottom band, centred in it.
template<typename Draw>
void alongBottom(const QSize& size, const Bands& bands, double spacing, Draw draw)
{
    // Rounds down, unlike the rope's spans, so sprites are spread slightly wider than `spacing`
    // and not squeezed together: width 1000 at 14 gives 71 sprites about 14.08 apart. An area
    // narrower than `spacing` still gets one, in its middle.
    const int count = qMax(1, int(size.width() / spacing));
    const double step = double(size.width()) / count;
    const double y = size.height() - bands.bottom / 2.0;
    for (int i = 0; i < count; ++i)
        draw(QPointF(step * (i + 0.5), y), i);
}

// Sprites spaced down both sides, between the top and bottom bands.
template<typename Draw>
void alongSides(const QSize& size, const Bands& bands, double spacing, Draw draw)
{
    // The margins keep sprites clear of the corners, where the top and bottom bands have their own
    // ornaments. If the area is so low that `from` is not above `to`, the loop draws nothing.
    const double from = bands.top + spacing / 2;
    const double to = size.height() - bands.bottom - spacing / 3;
    int i = 0;
    for (double y = from; y < to; y += spacing, ++i) {
        draw(QPointF(bands.side / 2.0, y), i);
        // The right side is staggered half a spacing lower than the left: at spacing 44 and a top
        // band of 8, the left has 30, 74, 118 and the right 52, 96, 140. It gets the index of the
        // next sprite on the left, so the two sides do not show the same colours in step.
        if (y + spacing / 2 < to)
            draw(QPointF(size.width() - bands.side / 2.0, y + spacing / 2), i + 1);
    }
}

// A bank of snow with an uneven top, built as one closed path: up the left edge, along the humps,
// then down to the bottom right corner.
void snowStrip(QPainter& painter, const QSize& size, const Bands& bands)
{
    const double top = size.height() - bands.bottom;
    QPainterPath bank;
    bank.moveTo(0, size.height());
    bank.lineTo(0, top + 2);
    const double step = 36;
    // Each hump starts where the last one ended, which keeps the top unbroken. Seeding by x, not
    // by width, keeps the humps in place when the window is widened. The last may run past the
    // right edge, where nothing shows.
    for (double x = 0; x < size.width(); x += step)
        bank.quadTo(x + step / 2, top + 1.5 * scatter(int(x)), x + step,
                    top + 1.5 + 1.5 * scatter(int(x) + 7));
    bank.lineTo(size.width(), size.height());
    bank.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(240, 246, 255, 235));
    painter.drawPath(bank);
}

// Leaves its pen and brush on the painter instead of saving and restoring; whatever is drawn next
// must set its own.
void dot(QPainter& painter, const QPointF& at, double radius, const QColor& colour)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(at, radius, radius);
}

} // namespace

// The union of four strips; the corners, where two strips overlap, count once. The overlay's mask
// and the clip in paintDecorations both come from here, so a change moves both together.
QRegion bandRegion(const QSize& size, const Bands& bands)
{
    QRegion region;
    region += QRect(0, 0, size.width(), bands.top);
    region += QRect(0, size.height() - bands.bottom, size.width(), bands.bottom);
    region += QRect(0, 0, bands.side, size.height());
    region += QRect(size.width() - bands.side, 0, bands.side, size.height());
    return region;
}

void drawBat(QPainter& painter, const QPointF& at, double size, double flap)
{
    const double w = size / 2;
    // `flap` is a phase in radians. Only the outer points of the wing take the lift, so the wing
    // beats while its root stays on the body. With size 40 and a flap of a quarter turn the lift
    // is 11.2, which puts the tip 13.2 above the centre, as y grows downwards.
    const double lift = std::sin(flap) * size * 0.28;
    QPainterPath bat;
    // One wing, from the top of the centre line out to the tip and back to the bottom of that
    // line. The path is left open, so the rim is not stroked down the middle of the bat; filling
    // closes it anyway.
    bat.moveTo(0, -size * 0.05);
    bat.cubicTo(w * 0.3, -size * 0.15 - lift, w * 0.7, -size * 0.2 - lift, w, -size * 0.05 - lift);
    bat.cubicTo(w * 0.85, size * 0.02 - lift / 2, w * 0.75, size * 0.12 - lift / 3, w * 0.6, size * 0.05);
    bat.cubicTo(w * 0.5, size * 0.15, w * 0.35, size * 0.1, w * 0.25, size * 0.15);
    bat.cubicTo(w * 0.15, size * 0.12, w * 0.1, size * 0.12, 0, size * 0.16);
    // The other wing is the same path mirrored in x, so both beat alike.
    QPainterPath other = bat * QTransform::fromScale(-1, 1);
    painter.save();
    painter.translate(at);
    // Dusky purple with a faint light rim, so that a bat shows on a black terminal too.
    painter.setPen(QPen(QColor(210, 180, 255, 110), qMax(0.8, size * 0.025)));
    painter.setBrush(QColor(62, 40, 88));
    painter.drawPath(bat);
    painter.drawPath(other.toReversed());
    // Drawn after the wings, so that the body hides the seam where they meet.
    painter.drawEllipse(QPointF(0, size * 0.03), size * 0.09, size * 0.13);
    // Ears and eyes.
    QPainterPath ears;
    ears.moveTo(-size * 0.07, -size * 0.06);
    ears.lineTo(-size * 0.05, -size * 0.16);
    ears.lineTo(-size * 0.01, -size * 0.08);
    ears.lineTo(size * 0.01, -size * 0.08);
    ears.lineTo(size * 0.05, -size * 0.16);
    ears.lineTo(size * 0.07, -size * 0.06);
    ears.closeSubpath();
    painter.drawPath(ears);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 190, 40));
    painter.drawEllipse(QPointF(-size * 0.035, 0), size * 0.018, size * 0.018);
    painter.drawEllipse(QPointF(size * 0.035, 0), size * 0.018, size * 0.018);
    painter.restore();
}

void drawButterfly(QPainter& painter, const QPointF& at, double size, double flap, const QColor& colour)
{
    // The width of the wings, from 0.35 to 1: they narrow but never close to a line. The absolute
    // value makes one beat last half a turn of `flap`. At size 40 a wing reaches 17.6 from the
    // centre when open and about 6.2 when narrowest.
    const double open = 0.35 + 0.65 * std::abs(std::cos(flap));
    painter.save();
    painter.translate(at);
    painter.setPen(Qt::NoPen);
    for (const double side : {-1.0, 1.0}) {
        // Saved per wing, because scaling multiplies: without the restore the second wing would be
        // scaled on top of the first. The negative side mirrors the wing.
        painter.save();
        painter.scale(side * open, 1);
        painter.setBrush(colour);
        painter.drawEllipse(QRectF(size * 0.02, -size * 0.42, size * 0.42, size * 0.42));
        painter.setBrush(colour.lighter(130));
        painter.drawEllipse(QRectF(size * 0.02, -size * 0.02, size * 0.3, size * 0.32));
        painter.setBrush(QColor(255, 255, 255, 160));
        painter.drawEllipse(QPointF(size * 0.25, -size * 0.22), size * 0.06, size * 0.06);
        painter.restore();
    }
    // Outside the wings' scaling, so the body keeps its width through the beat. It covers the
    // narrow gap left between the two wings.
    painter.setBrush(QColor(60, 40, 30));
    painter.drawRoundedRect(QRectF(-size * 0.035, -size * 0.35, size * 0.07, size * 0.62), size * 0.03,
                            size * 0.03);
    painter.restore();
}

void drawSnowflake(QPainter& painter, const QPointF& at, double size, double angle)
{
    painter.save();
    painter.translate(at);
    painter.rotate(angle);
    // The minimum width matters in the side bands: a flake of 5.4 would get a line of 0.43, too
    // faint to see, and is drawn with 1.0 instead.
    painter.setPen(QPen(QColor(235, 245, 255, 235), qMax(1.0, size * 0.08), Qt::SolidLine, Qt::RoundCap));
    const double r = size / 2;
    for (int arm = 0; arm < 6; ++arm) {
        painter.drawLine(QPointF(0, 0), QPointF(0, -r));
        painter.drawLine(QPointF(0, -r * 0.55), QPointF(-r * 0.25, -r * 0.75));
        painter.drawLine(QPointF(0, -r * 0.55), QPointF(r * 0.25, -r * 0.75));
        // Each arm is drawn pointing up and the painter is turned for the next. Six turns of 60
        // degrees come back to the start, so no restore is needed inside the loop.
        painter.rotate(60);
    }
    painter.restore();
}

void drawLeaf(QPainter& painter, const QPointF& at, double size, double angle, const QColor& colour)
{
    painter.save();
    painter.translate(at);
    painter.rotate(angle);
    const double r = size / 2;
    QPainterPath leaf;
    // At angle 0 the tip points up. The two curves mirror each other and meet at 0.8 r below the
    // centre.
    leaf.moveTo(0, -r);
    leaf.cubicTo(r * 0.9, -r * 0.6, r * 0.8, r * 0.4, 0, r * 0.8);
    leaf.cubicTo(-r * 0.8, r * 0.4, -r * 0.9, -r * 0.6, 0, -r);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPath(leaf);
    painter.setPen(QPen(colour.darker(150), qMax(0.8, size * 0.05)));
    // The vein runs on to r, past the blade's end at 0.8 r, and the part sticking out makes the
    // stalk.
    painter.drawLine(QPointF(0, -r * 0.8), QPointF(0, r));
    painter.restore();
}

void drawShamrock(QPainter& painter, const QPointF& at, double size, double angle)
{
    painter.save();
    painter.translate(at);
    painter.rotate(angle);
    const double r = size * 0.22;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(30, 150, 60));
    // Leaves point up, lower right and lower left, which leaves the gap straight below for the
    // stem. A leaf reaches 1.95 r from the centre: at size 20, r is 4.4 and the reach about 8.6.
    // The overlapping pieces are filled one by one in an opaque colour, so no seams or holes show.
    for (int leaf = 0; leaf < 3; ++leaf) {
        painter.save();
        painter.rotate(leaf * 120);
        // A heart of two circles and a point.
        painter.drawEllipse(QPointF(-r * 0.55, -r * 1.25), r * 0.7, r * 0.7);
        painter.drawEllipse(QPointF(r * 0.55, -r * 1.25), r * 0.7, r * 0.7);
        QPainterPath point;
        point.moveTo(-r * 1.2, -r * 1.05);
        point.lineTo(r * 1.2, -r * 1.05);
        point.lineTo(0, 0);
        point.closeSubpath();
        painter.drawPath(point);
        painter.restore();
    }
    painter.setPen(QPen(QColor(30, 120, 50), qMax(1.0, size * 0.07), Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(0, 0), QPointF(r * 0.5, r * 2));
    painter.restore();
}

// Works out its points around `at` directly, without moving the painter, so there is nothing to
// save; the pen and brush stay changed afterwards.
void drawStar(QPainter& painter, const QPointF& at, double size, const QColor& colour, double angle)
{
    QPainterPath star;
    const double outer = size / 2;
    const double inner = outer * 0.42;
    for (int p = 0; p < 10; ++p) {
        // Ten points 36 degrees apart, alternating between the outer and the inner radius. Taking
        // off 90 turns the first one upwards at angle 0. At size 20 the tips lie 10 from the
        // centre and the notches 4.2.
        const double a = qDegreesToRadians(angle - 90 + p * 36.0);
        const double r = p % 2 ? inner : outer;
        const QPointF point = at + QPointF(std::cos(a) * r, std::sin(a) * r);
        if (p == 0)
            star.moveTo(point);
        else
            star.lineTo(point);
    }
    star.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPath(star);
}

void drawPumpkin(QPainter& painter, const QPointF& at, double size)
{
    painter.save();
    painter.translate(at);
    const double w = size / 2;
    const double h = size * 0.4;
    painter.setPen(QPen(QColor(170, 70, 0), 1));
    painter.setBrush(QColor(245, 130, 20));
    // Three overlapping lobes, the middle one last so that its outline lies over the others and
    // reads as ribs. At size 20 they span -10 to 1, -1 to 10 and -4.5 to 4.5.
    painter.drawEllipse(QRectF(-w, -h, w * 1.1, h * 2));
    painter.drawEllipse(QRectF(-w * 0.1, -h, w * 1.1, h * 2));
    painter.drawEllipse(QRectF(-w * 0.45, -h * 1.02, w * 0.9, h * 2.04));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(60, 110, 30));
    painter.drawRect(QRectF(-w * 0.08, -h * 1.35, w * 0.16, h * 0.45));
    // The face glows.
    painter.setBrush(QColor(255, 220, 80));
    QPainterPath eyes;
    for (const double side : {-1.0, 1.0}) {
        eyes.moveTo(side * w * 0.38, -h * 0.1);
        eyes.lineTo(side * w * 0.12, -h * 0.1);
        eyes.lineTo(side * w * 0.25, -h * 0.45);
        eyes.closeSubpath();
    }
    painter.drawPath(eyes);
    QPainterPath mouth;
    // A crescent between two curves with the same ends: the lower dips to 0.525 h and the upper to
    // 0.325 h, so the grin is 0.2 h thick in the middle.
    mouth.moveTo(-w * 0.45, h * 0.2);
    mouth.quadTo(0, h * 0.85, w * 0.45, h * 0.2);
    mouth.quadTo(0, h * 0.45, -w * 0.45, h * 0.2);
    painter.drawPath(mouth);
    painter.restore();
}

void drawEgg(QPainter& painter, const QPointF& at, double size, const QColor& colour, const QColor& stripe)
{
    painter.save();
    painter.translate(at);
    const QRectF egg(-size * 0.36, -size / 2, size * 0.72, size);
    QPainterPath shape;
    shape.addEllipse(egg);
    painter.setPen(QPen(colour.darker(130), 0.8));
    painter.setBrush(colour);
    painter.drawPath(shape);
    // Set after the outline, half of whose width lies outside the shape and would be cut off. This
    // clip replaces the caller's until the restore below, so it also has to be undone before
    // anything else is drawn.
    painter.setClipPath(shape);
    painter.setPen(QPen(stripe, qMax(1.5, size * 0.12)));
    QPainterPath zigzag;
    // The stripe overshoots the egg on both sides, from beyond -0.4 to 0.44 of the size against a
    // half width of 0.36, so that its ends are hidden by the clip. Its corners alternate 0.06
    // above and below the middle.
    zigzag.moveTo(-size, 0);
    for (int i = 0; i < 8; ++i)
        zigzag.lineTo(-size * 0.4 + i * size * 0.12, i % 2 ? size * 0.06 : -size * 0.06);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(zigzag);
    painter.restore();
}

void paintDecorations(QPainter& painter, const QString& holidayID, const QSize& size, const Bands& bands)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Several drawings are larger than their band, such as the pumpkin at 1.3 times its height;
    // the clip keeps them off the content between the bands. The matching restore at the end also
    // undoes what the helpers leave set on the painter.
    painter.setClipRegion(bandRegion(size, bands));
    const double side = bands.side * 0.9;
    // Ids are compared as plain text. A holiday added to the calendar gets no ornaments until it
    // has a branch here.
    if (holidayID == QLatin1String("christmas")) {
        lights(painter, size, bands,
               {QColor(235, 50, 50), QColor(50, 200, 80), QColor(250, 205, 50), QColor(70, 140, 250)});
        snowStrip(painter, size, bands);
        alongSides(size, bands, 56,
                   [&](const QPointF& at, int i) { drawSnowflake(painter, at, side, i * 17); });
    } else if (holidayID == QLatin1String("halloween")) {
        const QList<QColor> colours {QColor(245, 130, 20), QColor(130, 60, 180), QColor(20, 16, 24)};
        bunting(painter, size, bands, colours);
        alongBottom(size, bands, 14, [&](const QPointF& at, int i) {
            // A pumpkin at 0, 6, 12 and so on, with five dots between. The dots use only the first
            // two colours; the third, nearly black, is kept for the flags.
            if (i % 6 == 0)
                drawPumpkin(painter, at, bands.bottom * 1.3);
            else
                dot(painter, at, bands.bottom * 0.22, colours[i % 2]);
        });
        alongSides(size, bands, 44,
                   [&](const QPointF& at, int i) { dot(painter, at, side * 0.32, colours[i % 2]); });
    } else if (holidayID == QLatin1String("newyear")) {
        const QList<QColor> colours {QColor(245, 200, 60), QColor(215, 220, 230), QColor(235, 95, 165),
                                     QColor(90, 170, 240)};
        sagging(painter, size, 70, 1.2, QPen(QColor(245, 200, 60), 1.3), 4,
                [&](const QPainterPath& rope, double t, int i) {
                    // Lowered from the rope by 0.45 of the band, so the star hangs under it: with
                    // a band of 8 it is 5.6 across and 3.6 below the line.
                    drawStar(painter, rope.pointAtPercent(t) + QPointF(0, bands.top * 0.45), bands.top * 0.7,
                             colours[i % colours.size()], i * 13);
                });
        alongBottom(size, bands, 9, [&](const QPointF& at, int i) {
            painter.save();
            // Confetti: each piece is shifted up or down by at most a fifth of the band, 1 pixel
            // with a band of 5. The tilt uses the value three places on, so it does not go hand in
            // hand with the shift. Half a turn covers every tilt, as a rectangle looks the same
            // upside down.
            painter.translate(at + QPointF(0, (scatter(i) - 0.5) * bands.bottom * 0.4));
            painter.rotate(scatter(i + 3) * 180);
            painter.setPen(Qt::NoPen);
            painter.setBrush(colours[i % colours.size()]);
            painter.drawRect(QRectF(-2, -0.9, 4, 1.8));
            painter.restore();
        });
        alongSides(size, bands, 46, [&](const QPointF& at, int i) {
            drawStar(painter, at, side, colours[i % colours.size()], i * 11);
        });
    } else if (holidayID == QLatin1String("stpatrick")) {
        const QList<QColor> colours {QColor(30, 160, 70), QColor(240, 240, 235), QColor(250, 150, 40)};
        bunting(painter, size, bands, colours);
        alongBottom(size, bands, 12, [&](const QPointF& at, int i) {
            if (i % 5 == 0)
                dot(painter, at, bands.bottom * 0.38, QColor(250, 200, 50));
            else
                drawShamrock(painter, at, bands.bottom * 1.1, i * 29);
        });
        alongSides(size, bands, 50,
                   [&](const QPointF& at, int i) { drawShamrock(painter, at, side, i * 23); });
    } else if (holidayID == QLatin1String("easter")) {
        const QList<QColor> pastel {QColor(250, 185, 210), QColor(175, 215, 250), QColor(250, 230, 140),
                                    QColor(185, 235, 185), QColor(210, 190, 245)};
        bunting(painter, size, bands, pastel);
        // Grass first, so that the eggs lie in front of it. There is a blade every 3 pixels, its
        // foot moved by up to 1.5, its tip leaning up to 1 either way and its height between 0.4
        // and 1 of the band.
        painter.setPen(QPen(QColor(110, 185, 80), 1.0));
        for (int i = 0; i < size.width() / 3; ++i) {
            const double x = i * 3 + 1.5 * scatter(i);
            painter.drawLine(QPointF(x, size.height()),
                             QPointF(x + 1 - 2 * scatter(i + 99),
                                     size.height() - bands.bottom * (0.4 + 0.6 * scatter(i + 7))));
        }
        alongBottom(size, bands, 60, [&](const QPointF& at, int i) {
            // The stripe takes the colour two places on, which in a list of five is never the
            // egg's own, and darkens it to stand out.
            drawEgg(painter, at, bands.bottom * 0.95, pastel[i % pastel.size()],
                    pastel[(i + 2) % pastel.size()].darker(125));
        });
        alongSides(size, bands, 42, [&](const QPointF& at, int i) {
            // A flower: five petals 72 degrees apart, then the yellow heart over the place where
            // they meet. With a side of 5.4 the petals reach about 2.5 from the centre, within the
            // half band of 3.
            for (int p = 0; p < 5; ++p) {
                const double a = qDegreesToRadians(p * 72.0);
                dot(painter, at + QPointF(std::cos(a), std::sin(a)) * side * 0.26, side * 0.2,
                    pastel[i % pastel.size()]);
            }
            dot(painter, at, side * 0.14, QColor(250, 210, 60));
        });
    } else if (holidayID == QLatin1String("july4")) {
        const QList<QColor> colours {QColor(205, 35, 50), QColor(245, 245, 245), QColor(35, 70, 165)};
        bunting(painter, size, bands, colours);
        dashes(painter, size, bands, colours, 10);
        alongSides(size, bands, 40, [&](const QPointF& at, int i) {
            drawStar(painter, at, side, colours[i % colours.size()]);
        });
    } else if (holidayID == QLatin1String("thanksgiving")) {
        const QList<QColor> autumn {QColor(205, 85, 25), QColor(235, 155, 35), QColor(160, 45, 30),
                                    QColor(180, 125, 45)};
        sagging(painter, size, 84, 0.8, QPen(QColor(120, 85, 45), 1.0), 7,
                [&](const QPainterPath& vine, double t, int i) {
                    // Leaves tilt between -50 and 50 degrees, so the tips stay roughly upwards
                    // along the vine; those on the sides turn freely, 37 degrees more each time.
                    drawLeaf(painter, vine.pointAtPercent(t) + QPointF(0, bands.top * 0.42), bands.top * 0.95,
                             -50 + 100 * scatter(i), autumn[i % autumn.size()]);
                });
        dashes(painter, size, bands, autumn, 7);
        alongSides(size, bands, 46, [&](const QPointF& at, int i) {
            drawLeaf(painter, at, side, i * 37, autumn[i % autumn.size()]);
        });
    }
    painter.restore();
}

} // namespace HolidayArt
