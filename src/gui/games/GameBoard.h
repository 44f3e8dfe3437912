#pragma once

#include <QElapsedTimer>
#include <QWidget>

class Game;
class GameArcade;

// The board of the game chosen in the games window: a line of scores above the field, the field
// scaled to fit, and the start, pause and game-over screens over it. It takes the keys and the
// pointer for the game; Escape goes back to the cards.
class GameBoard : public QWidget
{
    Q_OBJECT
public:
    explicit GameBoard(GameArcade& arcade, QWidget* parent = nullptr);

    // Where the field of `game` is drawn, in widget pixels.
    QRectF fieldRect(const Game& game) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QPointF toField(QPointF position) const;
    void paintHeader(QPainter& painter, const Game& game, const QRectF& field);
    void paintScreen(QPainter& painter, const Game& game, const QRectF& field);

    GameArcade& m_arcade;
    // Runs the blinking lights; the games' time is the arcade's.
    QElapsedTimer m_lights;
};
