/*
 * Moves the paddle, drops new packets and settles each one as caught or fallen, in that order
 * within a slice. The count of caught packets drives the difficulty: fall speed, time between
 * drops and the first malformed ones. Losing the last life calls finish(), which also ends the
 * packet loop.
 */
#include "core/games/PacketCatcher.h"

#include <algorithm>
#include <cmath>

// m_spawning is left alone, so switching it off holds across rounds.
void PacketCatcher::reset()
{
    m_packets.clear();
    m_paddleX = fieldSize.width() / 2;
    m_lives = startLives;
    m_caught = 0;
    m_untilNext = 0.6;
    m_left = m_right = false;
}

double PacketCatcher::fallSpeed() const
{
    // Reaches its limit at 40 catches: 150 + 7 × 40 = 430. A packet keeps the speed it was dropped
    // with.
    return std::min(150.0 + 7.0 * m_caught, 430.0);
}

void PacketCatcher::drop(double x, bool malformed)
{
    const double half = packetSize.width() / 2;
    m_packets.append({QPointF(std::clamp(x, half, fieldSize.width() - half), -packetSize.height() / 2),
                      fallSpeed(), malformed});
}

void PacketCatcher::press(GameKey key)
{
    if (key == GameKey::left)
        m_left = true;
    else if (key == GameKey::right)
        m_right = true;
}

void PacketCatcher::release(GameKey key)
{
    if (key == GameKey::left)
        m_left = false;
    else if (key == GameKey::right)
        m_right = false;
}

void PacketCatcher::pointTo(QPointF position)
{
    if (phase() == Phase::playing)
        m_paddleX = std::clamp(position.x(), paddleWidth / 2, fieldSize.width() - paddleWidth / 2);
}

void PacketCatcher::loseLife()
{
    play(GameSound::miss);
    if (--m_lives <= 0)
        finish();
}

void PacketCatcher::advance(double seconds)
{
    const double move = (m_right ? 1 : 0) - (m_left ? 1 : 0);
    m_paddleX = std::clamp(m_paddleX + move * paddleSpeed * seconds, paddleWidth / 2,
                           fieldSize.width() - paddleWidth / 2);

    if (m_spawning) {
        m_untilNext -= seconds;
        if (m_untilNext <= 0) {
            // Malformed packets join once the player has the hang of it.
            drop(uniform(packetSize.width(), fieldSize.width() - packetSize.width()),
                 m_caught >= 5 && below(6) == 0);
            // Added to the remainder, so a late drop does not delay the following ones. The wait
            // shrinks from 1.1 s to 0.45 s, reached at 22 catches.
            m_untilNext += std::max(1.1 - 0.03 * m_caught, 0.45);
        }
    }

    const double halfHeight = packetSize.height() / 2;
    // Centres up to 60 + 14 = 74 units apart still touch.
    const double reach = (paddleWidth + packetSize.width()) / 2;
    // Removing a packet moves the next one to index i, so only a packet that stays advances i.
    for (qsizetype i = 0; i < m_packets.size() && phase() == Phase::playing;) {
        Packet& packet = m_packets[i];
        const double bottomBefore = packet.position.y() + halfHeight;
        packet.position.ry() += packet.speed * seconds;
        const double bottom = packet.position.y() + halfHeight;
        // Caught when its bottom crosses the paddle's top above it.
        if (bottomBefore <= paddleTop && bottom >= paddleTop
            && std::abs(packet.position.x() - m_paddleX) <= reach) {
            // Copied first, because `packet` refers into the list and is invalid after removeAt().
            const bool malformed = packet.malformed;
            m_packets.removeAt(i);
            if (malformed) {
                loseLife();
            } else {
                ++m_caught;
                addScore(1);
                play(GameSound::point);
            }
            continue;
        }
        if (packet.position.y() - halfHeight > fieldSize.height()) {
            const bool malformed = packet.malformed;
            m_packets.removeAt(i);
            if (!malformed)
                loseLife();
            continue;
        }
        ++i;
    }
}
