#pragma once

#include <QList>
#include <QPointF>
#include <QRandomGenerator>
#include <QSizeF>
#include <QString>

// Keys the games listen to; everything else stays with the window.
enum class GameKey {
    left,
    right,
    up,
    down,
    space,
};

// What a game asks the window to sound (only while the player has sound on).
enum class GameSound {
    point,
    hit,
    miss,
    over,
};

// One game's rules without widgets: a field in its own units (y down), a score, and a round that is
// ready (the start screen), playing or over. Time moves only through `step`, so the frame timer of a
// window and a test drive it the same way; a long step is cut into short slices so that nothing fast
// passes through a paddle.
//
// Main thread. Randomness comes from a generator of the game's own, which tests seed.
class Game
{
public:
    enum class Phase {
        ready,
        playing,
        over,
    };
    // The longest slice of time handed to the rules at once.
    static constexpr qint64 sliceMs = 8;

    virtual ~Game();

    // "packets", "snake", "firewall", "pong".
    virtual QString id() const = 0;
    virtual QString title() const = 0;
    // A line for the game's card.
    virtual QString blurb() const = 0;
    // How to play, for the start screen.
    virtual QString controls() const = 0;
    virtual QSizeF field() const = 0;

    Phase phase() const { return m_phase; }
    int score() const { return m_score; }

    // A new round, playing at once: the prepared one when the start screen shows it.
    void start();
    // The first moment of a round, on the start screen, not yet playing.
    void prepare();
    // Advances a round in play by `ms` milliseconds; nothing otherwise.
    void step(qint64 ms);

    virtual void press(GameKey key);
    virtual void release(GameKey key);
    // The pointer over the field, in field units.
    virtual void pointTo(QPointF position);
    virtual void click(QPointF position);

    // The sounds asked for since the last call.
    QList<GameSound> takeSounds();
    void seed(quint32 value) { m_random.seed(value); }

protected:
    // Back to the first moment of a round (score and phase are reset by `start`).
    virtual void reset() = 0;
    virtual void advance(double seconds) = 0;

    void addScore(int points) { m_score += points; }
    // The round ends; its score stays.
    void finish();
    void play(GameSound sound) { m_sounds.append(sound); }
    // A number in [low, high).
    double uniform(double low, double high);
    int below(int bound) { return int(m_random.bounded(bound)); }

private:
    Phase m_phase = Phase::ready;
    int m_score = 0;
    bool m_prepared = false;
    QList<GameSound> m_sounds;
    QRandomGenerator m_random {QRandomGenerator::securelySeeded()};
};
