#pragma once

#include <QAbstractButton>

class Game;
class GameArcade;

// A game's card on the games window: its picture, name, line and best score. Clicking it (or Space or
// Return while it has the focus) opens the game; the arrows move the focus to the card beside it.
class GameCard : public QAbstractButton
{
    Q_OBJECT
public:
    GameCard(const GameArcade& arcade, const Game& game, QWidget* parent = nullptr);

    void setNeighbours(QWidget* left, QWidget* right, QWidget* up, QWidget* down);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    const GameArcade& m_arcade;
    const Game& m_game;
    QWidget* m_left = nullptr;
    QWidget* m_right = nullptr;
    QWidget* m_up = nullptr;
    QWidget* m_down = nullptr;
    bool m_hovered = false;
};
