#pragma once

#include <QColor>
#include <QPointF>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QString>

class QPainter;

// The drawings of the holiday decorations: the ornaments along the edges of a main window and the
// sprites of its short show. Everything is drawn with QPainter in code; nothing is loaded.
namespace HolidayArt {

// Where the ornaments go: bands along the top, bottom and sides of the window's content, each
// within the room the window leaves between its edge and any text: above the tab strip and the
// sidebar's switcher, below the status bar's labels, beside the session list and the terminal.
struct Bands
{
    int top = 8;
    int bottom = 5;
    int side = 6;
};

// The bands' rectangles within an area of that size.
QRegion bandRegion(const QSize& size, const Bands& bands = {});
// Draws the ornaments of a holiday (an id of the calendar) inside the bands; an unknown id draws
// nothing.
void paintDecorations(QPainter& painter, const QString& holidayID, const QSize& size,
                      const Bands& bands = {});

// Sprites of the show, centred on `at`, about `size` across.
void drawBat(QPainter& painter, const QPointF& at, double size, double flap);
void drawButterfly(QPainter& painter, const QPointF& at, double size, double flap, const QColor& colour);
void drawSnowflake(QPainter& painter, const QPointF& at, double size, double angle);
void drawLeaf(QPainter& painter, const QPointF& at, double size, double angle, const QColor& colour);
void drawShamrock(QPainter& painter, const QPointF& at, double size, double angle);
void drawStar(QPainter& painter, const QPointF& at, double size, const QColor& colour, double angle = 0);
void drawPumpkin(QPainter& painter, const QPointF& at, double size);
void drawEgg(QPainter& painter, const QPointF& at, double size, const QColor& colour, const QColor& stripe);

} // namespace HolidayArt
