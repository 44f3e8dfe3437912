/*
 * Runs the round's life shared by the games: ready, playing, over, with time handed on in slices
 * and sounds queued until the caller takes them.
 */
#include "core/games/Game.h"

#include <algorithm>
#include <utility>

Game::~Game() = default;

void Game::start()
{
    m_score = 0;
    m_sounds.clear();
    m_phase = Phase::playing;
    // The round the start screen showed is the one played.
    if (!std::exchange(m_prepared, false))
        reset();
}

void Game::prepare()
{
    m_score = 0;
    m_sounds.clear();
    m_phase = Phase::ready;
    reset();
    m_prepared = true;
}

void Game::step(qint64 ms)
{
    // 20 ms run as slices of 8, 8 and 4. The phase is tested before each one, so finish() inside
    // advance() drops the rest.
    while (ms > 0 && m_phase == Phase::playing) {
        const qint64 slice = std::min(ms, sliceMs);
        advance(double(slice) / 1000.0);
        ms -= slice;
    }
}

void Game::press(GameKey) { }

void Game::release(GameKey) { }

void Game::pointTo(QPointF) { }

void Game::click(QPointF) { }

QList<GameSound> Game::takeSounds()
{
    return std::exchange(m_sounds, {});
}

void Game::finish()
{
    if (m_phase != Phase::playing)
        return;
    m_phase = Phase::over;
    play(GameSound::over);
}

double Game::uniform(double low, double high)
{
    return low + m_random.generateDouble() * (high - low);
}
