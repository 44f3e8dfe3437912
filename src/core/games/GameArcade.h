#pragma once

#include "core/games/Game.h"
#include "core/games/GameScores.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>

#include <memory>
#include <vector>

class Defaults;
class WaitScheduler;

// What a games window shows, without widgets: the four games, the one chosen (none: the cards), the
// best scores and the sound switch, and the frame timer that moves the game in play.
//
// Main thread. The scores are read once, when the arcade is made, and the whole score object is
// saved through GameScores whenever a best score or the sound switch changes; keys of the object
// that the arcade does not know are kept. The frame timer runs only while the window is active and a
// round is in play and not paused; switching away pauses the round, and Space (or a click) goes on.
// The pending frame is cancelled when the arcade ends.
class GameArcade : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 frameMs = 16;
    // A frame that comes late moves the game by at most this much, not by the whole delay.
    static constexpr qint64 longestFrameMs = 50;

    GameArcade(Defaults& defaults, WaitScheduler& clock, QObject* parent = nullptr);
    ~GameArcade() override;

    // In card order: packets, snake, firewall, pong.
    QList<Game*> games() const;
    Game* game(const QString& id) const;
    // The game on screen; null while the cards show.
    Game* current() const { return m_current; }

    // Shows a fresh start screen of a game not on screen yet (an unknown id does nothing).
    void choose(const QString& id);
    // Back to the cards; a round in play ends and its score counts.
    void leave();
    // A new round of the game on screen.
    void startRound();

    // Space starts a round from the start or game-over screen and goes on after a pause; in play
    // every key goes to the game.
    void press(GameKey key);
    void release(GameKey key);
    void pointTo(QPointF position);
    void click(QPointF position);

    // Zero for a game never played.
    int best(const QString& id) const;
    bool soundOn() const;
    void setSoundOn(bool on);
    // The score object as the arcade would save it.
    QJsonObject scores() const { return m_scores; }

    bool active() const { return m_active; }
    void setActive(bool active);
    bool paused() const { return m_paused; }
    bool frameRunning() const { return m_frame != 0; }

Q_SIGNALS:
    // The game on screen, its phase, the pause, a best score or the sound switch changed.
    void changed();
    // The game in play moved by one frame.
    void framed();
    // Only while sound is on.
    void sound(GameSound sound);

private:
    void frame();
    void updateFrameTimer();
    void afterStep(Game::Phase before);
    void recordBest();
    void save();

    GameScores m_store;
    WaitScheduler& m_clock;
    std::vector<std::unique_ptr<Game>> m_games;
    Game* m_current = nullptr;
    QJsonObject m_scores;
    bool m_active = false;
    bool m_paused = false;
    quint64 m_frame = 0;
    QDateTime m_lastFrame;
};
