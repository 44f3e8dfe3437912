#pragma once

#include "core/games/Game.h"

#include <QHash>
#include <QWidget>

class Defaults;
class GameArcade;
class GameBoard;
class GameCard;
class QPushButton;
class QStackedWidget;
class WaitScheduler;

// The games window's content and window: a card per game (object names "game-packets",
// "game-snake", "game-firewall", "game-pong"), the board of the game chosen, and a bar with the way
// back to the cards and the sound switch.
//
// Main thread. It owns the arcade, which owns the games: closing deletes the window and with it the
// games and their frame timer, after keeping the window's frame. Its activation is the arcade's, so
// games pause when the user switches away. Every key pressed here stays here: shortcuts of other
// windows never see it and nothing reaches a session.
class GamesView : public QWidget
{
    Q_OBJECT
public:
    GamesView(Defaults& defaults, WaitScheduler& clock, QWidget* parent = nullptr);
    ~GamesView() override;

    GameArcade& arcade() const { return *m_arcade; }
    GameCard* card(const QString& id) const { return m_cards.value(id); }
    GameBoard* board() const { return m_board; }
    QPushButton* soundButton() const { return m_sound; }
    QPushButton* backButton() const { return m_back; }
    // The chosen game's board, or the first card (or the last game's) while the cards show.
    void focusGame();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void showState();
    void playSound(GameSound sound);

    Defaults& m_defaults;
    GameArcade* m_arcade = nullptr;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_cardPage = nullptr;
    GameBoard* m_board = nullptr;
    QHash<QString, GameCard*> m_cards;
    QPushButton* m_back = nullptr;
    QPushButton* m_sound = nullptr;
    QString m_lastGame;
    // Made the first time each sound plays, so nothing of the sound system loads while sound is off.
    QHash<GameSound, QObject*> m_effects;
};
