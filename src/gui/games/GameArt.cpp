/*
 * Paints the small games and their preview cards out of plain shapes and fixed colours.
 * paintField() picks the game by its C++ type and draws its live state; paintPreview() picks by id
 * and passes fixed positions to the same drawing helpers, so the two look alike. The helpers work
 * in the games' own units, which leaves scaling to the painter's transform. They expect a painter
 * without a pen, and those that set one remove it again, because later ellipses would otherwise
 * get an outline. Blinking lights depend on the seconds passed in and on nothing stored.
 */
#include "gui/games/GameArt.h"

#include "core/games/CableSnake.h"
#include "core/games/FirewallDefender.h"
#include "core/games/PacketCatcher.h"
#include "core/games/PingPong.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace GameArt {

// An id that matches none of the three gets the blue. The drawing code asks for "pong" and relies
// on exactly that, so a new game needs its own test above the last line.
QColor accent(const QString& gameID)
{
    if (gameID == QLatin1String("packets"))
        return {61, 220, 151};
    if (gameID == QLatin1String("snake"))
        return {245, 185, 66};
    if (gameID == QLatin1String("firewall"))
        return {255, 107, 91};
    return {90, 169, 255};
}

QColor fieldColour()
{
    return {22, 29, 47};
}

// Also the dark ink of the drawings: the marks on packets, the opening of the port and the bugs'
// eyes change with it.
QColor boardColour()
{
    return {11, 15, 26};
}

// Used for the snake's grid dots and the table's centre line, and in a lighter shade for the
// points.
QColor lineColour()
{
    return {48, 61, 90};
}

QColor textColour()
{
    return {230, 236, 245};
}

QColor quietColour()
{
    return {140, 152, 175};
}

namespace {

// Shared by malformed packets and by attacks that need one more hit.
const QColor danger(236, 72, 72);
// Shared by the nozzle and the shots, so that a shot matches the place it comes from.
const QColor signal(112, 214, 255);

// Fills through a path, so the painter's current pen and brush neither matter nor change.
void fillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& colour)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, colour);
}

// --- Packet Catcher

void drawSwitch(QPainter& painter, double centreX, double seconds)
{
    // Placed by its middle, and drawn 8 units taller than the paddle's height in the game.
    const QRectF body(centreX - PacketCatcher::paddleWidth / 2, PacketCatcher::paddleTop,
                      PacketCatcher::paddleWidth, PacketCatcher::paddleHeight + 8);
    fillRounded(painter, body, 4, QColor(200, 210, 226));
    // Pulls the bottom edge up until 4 units are left, which makes a coloured strip along the top.
    fillRounded(painter, body.adjusted(0, 0, 0, -body.height() + 4), 2, accent(QStringLiteral("packets")));
    // Port lights along the front.
    for (int i = 0; i < 8; ++i) {
        // Steps six times a second, and a light is dark in one step of five; i * 3 shifts the
        // lights against each other. At 0.3 seconds the first gives 1 and is lit, while the fourth
        // gives 10, divisible by 5, and is dark.
        const bool lit = int(seconds * 6 + i * 3) % 5 != 0;
        // The eighth light ends 111.5 units from the left edge, so a narrower paddle would need a
        // smaller step.
        painter.fillRect(QRectF(body.left() + 8 + i * 13.5, body.top() + 9, 9, 6),
                         lit ? QColor(40, 200, 120) : QColor(60, 70, 90));
    }
}

// Tells the two sorts apart by shape as well as colour: a cross for malformed packets, a single
// line for the others.
void drawPacket(QPainter& painter, QPointF centre, bool malformed)
{
    const QSizeF size = PacketCatcher::packetSize;
    const QRectF box(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(),
                     size.height());
    const QColor colour = malformed ? danger : accent(QStringLiteral("packets"));
    fillRounded(painter, box, 4, colour);
    // The header, and a mark that says what it carries.
    painter.fillRect(QRectF(box.left() + 3, box.top() + 3, box.width() - 6, 4), colour.darker(150));
    painter.setPen(QPen(boardColour(), 2, Qt::SolidLine, Qt::RoundCap));
    if (malformed) {
        // The cross runs from 1 above the centre to 7 below, so its middle sits 3 below, level
        // with the line of a good packet and clear of the header strip.
        painter.drawLine(QPointF(centre.x() - 4, centre.y() - 1), QPointF(centre.x() + 4, centre.y() + 7));
        painter.drawLine(QPointF(centre.x() + 4, centre.y() - 1), QPointF(centre.x() - 4, centre.y() + 7));
    } else {
        painter.drawLine(QPointF(box.left() + 6, centre.y() + 3), QPointF(box.right() - 6, centre.y() + 3));
    }
    painter.setPen(Qt::NoPen);
}

void paintPackets(QPainter& painter, const PacketCatcher& game, double seconds)
{
    for (const PacketCatcher::Packet& packet : game.packets())
        drawPacket(painter, packet.position, packet.malformed);
    // Drawn last, so the switch covers a packet that reaches it.
    drawSwitch(painter, game.paddleX(), seconds);
}

// --- Cable Snake

QRectF cellRect(QPoint cell, double inset = 0)
{
    // Turns grid coordinates into field units. The inset applies on all four sides, so an inset of
    // 3 moves the corner by 3 and takes 6 off the width and height.
    return QRectF(cell.x() * CableSnake::cell + inset, cell.y() * CableSnake::cell + inset,
                  CableSnake::cell - 2 * inset, CableSnake::cell - 2 * inset);
}

void drawPort(QPainter& painter, QPoint cell)
{
    const QRectF socket = cellRect(cell, 3);
    fillRounded(painter, socket, 3, QColor(205, 214, 230));
    painter.fillRect(socket.adjusted(4, 5, -4, -6), boardColour());
    // Four contacts, from 5.5 to 15.3 units into the socket. These are fixed numbers and not
    // shares of the cell, so check them when CableSnake::cell changes.
    for (int i = 0; i < 4; ++i)
        painter.fillRect(QRectF(socket.left() + 5.5 + i * 2.8, socket.top() + 5, 1.4, 3),
                         accent(QStringLiteral("snake")));
}

// Expects the head first and the tail last in the list. The cable is one path through the cells'
// centres, and the plug is drawn over its head end.
void drawCable(QPainter& painter, const QList<QPoint>& body, QPoint heading)
{
    if (body.isEmpty())
        return;
    const double half = CableSnake::cell / 2;
    QPainterPath path;
    path.moveTo(QPointF(body.last()) * CableSnake::cell + QPointF(half, half));
    // Starts at the cell before the tail. The index is signed, so a body of one cell begins at -1
    // and adds no segment, leaving the plug to be drawn.
    for (qsizetype i = body.size() - 2; i >= 0; --i)
        path.lineTo(QPointF(body[i]) * CableSnake::cell + QPointF(half, half));
    const QColor colour = accent(QStringLiteral("snake"));
    // Two strokes over the same path make an outline: 0.62 of a cell in the dark shade under 0.44
    // in the bright one leaves 0.09 of a cell showing on either side.
    painter.strokePath(
        path, QPen(colour.darker(170), CableSnake::cell * 0.62, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.strokePath(path,
                       QPen(colour, CableSnake::cell * 0.44, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The plug at the head, facing the way it goes.
    const QPointF centre = QPointF(body.first()) * CableSnake::cell + QPointF(half, half);
    painter.save();
    painter.translate(centre);
    // The plug is drawn pointing right and turned to fit. With y growing downwards, a heading of
    // (0, 1) gives 90 degrees, which QPainter turns clockwise, so the plug points down.
    painter.rotate(std::atan2(heading.y(), heading.x()) * 180 / M_PI);
    fillRounded(painter, QRectF(-half + 2, -half + 3, CableSnake::cell - 2, CableSnake::cell - 6), 3,
                QColor(225, 232, 242));
    painter.fillRect(QRectF(half - 5, -half + 6, 3, CableSnake::cell - 12), colour.darker(130));
    painter.restore();
}

void paintSnake(QPainter& painter, const CableSnake& game)
{
    painter.setPen(Qt::NoPen);
    for (int y = 0; y < CableSnake::rows; ++y)
        for (int x = 0; x < CableSnake::columns; ++x)
            painter.fillRect(QRectF((x + 0.5) * CableSnake::cell - 1, (y + 0.5) * CableSnake::cell - 1, 2, 2),
                             lineColour());
    // Comes before the cable, so that the head covers the port when they meet.
    drawPort(painter, game.port());
    drawCable(painter, game.body(), game.heading());
}

// --- Firewall Defender

void drawServers(QPainter& painter, double seconds)
{
    const double top = FirewallDefender::serverTop;
    const double width = FirewallDefender::fieldSize.width();
    painter.fillRect(QRectF(0, top, width, FirewallDefender::fieldSize.height() - top), QColor(30, 38, 60));
    const int racks = 8;
    // The racks share the field's width evenly, and the margin of 8 on both sides leaves 16
    // between neighbours.
    const double rackWidth = width / racks;
    for (int i = 0; i < racks; ++i) {
        const QRectF rack(i * rackWidth + 8, top + 8, rackWidth - 16, 28);
        fillRounded(painter, rack, 3, QColor(52, 64, 94));
        for (int led = 0; led < 4; ++led) {
            // Over the four lights, led * 3 leaves the remainders 0, 3, 2 and 1, so exactly one
            // light per rack is dark, and it moves one place to the right four times a second. At
            // 0.5 seconds it is the third light in the first rack and the second in the next.
            const bool lit = int(seconds * 4 + i * 7 + led * 3) % 4 != 0;
            painter.fillRect(QRectF(rack.left() + 8 + led * 9, rack.top() + 11, 5, 5),
                             lit ? QColor(40, 200, 120) : QColor(70, 84, 110));
        }
    }
}

void drawWall(QPainter& painter, double centreX)
{
    const QSizeF size = FirewallDefender::turretSize;
    const QRectF wall(centreX - size.width() / 2, FirewallDefender::turretTop, size.width(), size.height());
    const QColor brick = accent(QStringLiteral("firewall"));
    fillRounded(painter, wall, 3, brick.darker(160));
    // Bricks in two courses.
    for (int row = 0; row < 2; ++row) {
        const double y = wall.top() + 2 + row * (size.height() / 2);
        // Shifts the second course by half of the 16 unit step, so its joints fall in the middle
        // of the bricks above.
        const double offset = row ? 8 : 0;
        for (double x = wall.left() + 2 - offset; x < wall.right() - 2; x += 16) {
            QRectF b(x, y, 14, size.height() / 2 - 3);
            // The shifted course starts left of the wall and the last brick may pass its right
            // edge; the intersection cuts both to 2 units inside the wall.
            painter.fillRect(b.intersected(wall.adjusted(2, 0, -2, 0)), brick);
        }
    }
    // The nozzle the filters leave from.
    fillRounded(painter, QRectF(centreX - 4, wall.top() - 7, 8, 9), 2, signal);
}

void drawAttack(QPainter& painter, const FirewallDefender::Attack& attack)
{
    const QSizeF size = FirewallDefender::attackSize;
    const QPointF c = attack.position;
    QPainterPath bug;
    bug.addEllipse(c, size.width() / 2 - 3, size.height() / 2 - 2);
    // More than one hit left shows purple, so a tougher attack turns red when a single hit
    // remains.
    painter.fillPath(bug, attack.hitsLeft > 1 ? QColor(190, 80, 230) : danger);
    // Three legs a side start just inside the body's edge and end 2 units outside attackSize, so
    // the drawing is slightly wider than that size.
    painter.setPen(QPen(danger.lighter(130), 2, Qt::SolidLine, Qt::RoundCap));
    // Legs.
    for (int side : {-1, 1})
        for (int i = -1; i <= 1; ++i)
            painter.drawLine(c + QPointF(side * (size.width() / 2 - 4), i * 5),
                             c + QPointF(side * (size.width() / 2 + 2), i * 6 + 2));
    painter.setPen(Qt::NoPen);
    painter.setBrush(boardColour());
    painter.drawEllipse(c + QPointF(-5, -3), 2.5, 2.5);
    painter.drawEllipse(c + QPointF(5, -3), 2.5, 2.5);
    // Takes the eyes' brush away again, so shapes drawn afterwards are not filled with it.
    painter.setBrush(Qt::NoBrush);
}

void paintFirewall(QPainter& painter, const FirewallDefender& game, double seconds)
{
    // Drawn from back to front: servers, shots, attacks, then the wall, which therefore hides the
    // start of a shot at its nozzle.
    drawServers(painter, seconds);
    for (const QPointF& shot : game.shots()) {
        const QSizeF size = FirewallDefender::shotSize;
        fillRounded(
            painter,
            QRectF(shot.x() - size.width() / 2, shot.y() - size.height() / 2, size.width(), size.height()), 3,
            signal);
    }
    for (const FirewallDefender::Attack& attack : game.attacks())
        drawAttack(painter, attack);
    drawWall(painter, game.turretX());
}

// --- Ping Pong

void drawTable(QPainter& painter)
{
    const QSizeF field = PingPong::fieldSize;
    // Qt measures dashes in pen widths, so a thicker line also gets longer dashes and gaps.
    painter.setPen(QPen(lineColour(), 3, Qt::DashLine));
    painter.drawLine(QPointF(field.width() / 2, 10), QPointF(field.width() / 2, field.height() - 10));
    painter.setPen(Qt::NoPen);
}

void drawPaddle(QPainter& painter, double left, double centreY, const QColor& colour)
{
    // The position mixes two conventions: left is the paddle's edge, centreY its middle.
    const QSizeF size = PingPong::paddleSize;
    fillRounded(painter, QRectF(left, centreY - size.height() / 2, size.width(), size.height()), 5, colour);
}

void drawBall(QPainter& painter, QPointF centre)
{
    // A soft halo that fades to nothing at 1.6 times the ball's size, with the ball itself half
    // its size in radius: for a size of 10, a halo of 16 around a ball of 5. Both ellipses need
    // the painter to be without a pen.
    QRadialGradient glow(centre, PingPong::ballSize * 1.6);
    glow.setColorAt(0, QColor(255, 255, 255, 90));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    painter.setBrush(glow);
    painter.drawEllipse(centre, PingPong::ballSize * 1.6, PingPong::ballSize * 1.6);
    painter.setBrush(QColor(250, 250, 250));
    painter.drawEllipse(centre, PingPong::ballSize / 2, PingPong::ballSize / 2);
    painter.setBrush(Qt::NoBrush);
}

void drawPoints(QPainter& painter, int player, int computer)
{
    QFont font = painter.font();
    // Set in pixels and not points, so the digits follow the painter's scale like the rest of the
    // field and not the screen's resolution. The font stays set on the painter afterwards.
    font.setPixelSize(64);
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    painter.setPen(lineColour().lighter(130));
    const double w = PingPong::fieldSize.width();
    // The left number ends 40 units before the middle and the right one starts 40 after it, so
    // more digits grow away from the centre line.
    painter.drawText(QRectF(0, 20, w / 2 - 40, 80), Qt::AlignRight | Qt::AlignTop, QString::number(player));
    painter.drawText(QRectF(w / 2 + 40, 20, w / 2 - 40, 80), Qt::AlignLeft | Qt::AlignTop,
                     QString::number(computer));
    painter.setPen(Qt::NoPen);
}

void paintPong(QPainter& painter, const PingPong& game)
{
    drawTable(painter);
    drawPoints(painter, game.playerPoints(), game.computerPoints());
    drawPaddle(painter, PingPong::paddleInset, game.playerY(), accent(QStringLiteral("pong")));
    // drawPaddle() takes a left edge, so the paddle's own width comes off as well; the gap to the
    // right wall then equals the one on the left.
    drawPaddle(painter, PingPong::fieldSize.width() - PingPong::paddleInset - PingPong::paddleSize.width(),
               game.computerY(), QColor(200, 208, 222));
    drawBall(painter, game.ball());
}

// The part of the field a card shows: the busy middle of each still scene.
QRectF previewRegion(const QString& gameID)
{
    // These rectangles belong to the fixed positions in paintPreview(): moving something in a
    // scene may need its region moved too. Other ids get the ping pong region, as in accent().
    if (gameID == QLatin1String("packets"))
        return {80, 248, 640, 290};
    if (gameID == QLatin1String("snake"))
        return {140, 170, 506, 230};
    if (gameID == QLatin1String("firewall"))
        return {60, 252, 680, 310};
    return {0, 10, 800, 364};
}

} // namespace

// Draws in field units on the painter as given, so the caller sets the scale and the background
// beforehand. A game of some other type draws nothing.
void paintField(QPainter& painter, const Game& game, double seconds)
{
    painter.setPen(Qt::NoPen);
    if (const auto* packets = dynamic_cast<const PacketCatcher*>(&game))
        paintPackets(painter, *packets, seconds);
    else if (const auto* snake = dynamic_cast<const CableSnake*>(&game))
        paintSnake(painter, *snake);
    else if (const auto* firewall = dynamic_cast<const FirewallDefender*>(&game))
        paintFirewall(painter, *firewall, seconds);
    else if (const auto* pong = dynamic_cast<const PingPong*>(&game))
        paintPong(painter, *pong);
}

void paintPreview(QPainter& painter, const QString& gameID, const QRectF& area)
{
    // The still scene is drawn in the game's units, its busy middle scaled to cover the area.
    const QRectF region = previewRegion(gameID);
    // The larger ratio makes the region cover the area. A 640 by 290 region in a 320 by 200 area
    // has ratios of 0.5 and 0.69; 0.69 fills the height and makes the width about 441. The
    // overhang is not clipped here.
    const double scale = std::max(area.width() / region.width(), area.height() / region.height());
    painter.save();
    // Transforms apply to a point in reverse order: the region's centre moves to the origin, is
    // scaled there, and then lands on the area's centre.
    painter.translate(area.center());
    painter.scale(scale, scale);
    painter.translate(-region.center());
    painter.setPen(Qt::NoPen);
    if (gameID == QLatin1String("packets")) {
        drawPacket(painter, {200, 300}, false);
        drawPacket(painter, {330, 430}, false);
        drawPacket(painter, {530, 330}, true);
        drawPacket(painter, {430, 280}, false);
        drawPacket(painter, {620, 440}, false);
        // A fixed time keeps the lights still, so the card looks the same at each repaint.
        drawSwitch(painter, 380, 0.3);
    } else if (gameID == QLatin1String("snake")) {
        for (int y = 0; y < CableSnake::rows; ++y)
            for (int x = 0; x < CableSnake::columns; ++x)
                painter.fillRect(
                    QRectF((x + 0.5) * CableSnake::cell - 1, (y + 0.5) * CableSnake::cell - 1, 2, 2),
                    lineColour());
        // Built head first, as drawCable() expects: from (17, 8) left to (8, 8), down to (8, 14)
        // and right to (13, 14), 21 cells in all. The head points right, towards the port at (21,
        // 8).
        QList<QPoint> body;
        for (int x = 17; x >= 8; --x)
            body.append({x, 8});
        for (int y = 9; y <= 14; ++y)
            body.append({8, y});
        for (int x = 9; x <= 13; ++x)
            body.append({x, 14});
        drawPort(painter, {21, 8});
        drawCable(painter, body, {1, 0});
    } else if (gameID == QLatin1String("firewall")) {
        drawServers(painter, 0.5);
        // Read in pairs with the heights below, so both lists and the loop's 5 have to change
        // together. The fourth, at (620, 360), gets two hits and so the purple colour.
        const double lanes[] = {170, 300, 500, 620, 400};
        const double heights[] = {310, 380, 290, 360, 410};
        for (int i = 0; i < 5; ++i) {
            FirewallDefender::Attack attack;
            attack.position = {lanes[i], heights[i]};
            attack.hitsLeft = i == 3 ? 2 : 1;
            drawAttack(painter, attack);
        }
        // Two shots, 6 wide from x 397, so they are centred on 400 above the wall's nozzle.
        for (double y : {445.0, 470.0})
            fillRounded(painter, QRectF(397, y - 8, 6, 16), 3, signal);
        drawWall(painter, 400);
    } else {
        // Any other id shows ping pong, matching the fallback in previewRegion().
        drawTable(painter);
        drawPoints(painter, 3, 2);
        drawPaddle(painter, PingPong::paddleInset, 200, accent(QStringLiteral("pong")));
        drawPaddle(painter,
                   PingPong::fieldSize.width() - PingPong::paddleInset - PingPong::paddleSize.width(), 320,
                   QColor(200, 208, 222));
        drawBall(painter, {520, 280});
    }
    // Brings back the caller's transform, and also the font that drawPoints() changed.
    painter.restore();
}

} // namespace GameArt
