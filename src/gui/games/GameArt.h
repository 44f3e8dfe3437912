#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class Game;
class QPainter;

// How the games look: their colours and the drawing of each game's field, in the game's own units
// (the caller scales the painter), and the small still picture on each card.
namespace GameArt {

QColor accent(const QString& gameID);
QColor fieldColour();
QColor boardColour();
QColor lineColour();
QColor textColour();
QColor quietColour();

// The field of `game` as it is now, in field units; `seconds` runs on for blinking lights.
void paintField(QPainter& painter, const Game& game, double seconds);
// A still scene of the game fitted into `area` (in the painter's units).
void paintPreview(QPainter& painter, const QString& gameID, const QRectF& area);

} // namespace GameArt
