/*
 * Runs a shooter in waves. Keys set held flags that advance applies to the turret on each step,
 * while the pointer moves it directly. advance then launches attacks, moves shots and attacks,
 * settles hits, ends the round when an attack gets down to the server, and pays the bonus for a
 * cleared wave. m_toLaunch, the attack list and m_pause together decide whether a wave is running,
 * cleared or about to start.
 */
#include "core/games/FirewallDefender.h"

#include <algorithm>
#include <cmath>

void FirewallDefender::reset()
{
    m_attacks.clear();
    m_shots.clear();
    m_turretX = fieldSize.width() / 2;
    m_left = m_right = m_firing = false;
    m_untilReload = 0;
    m_pause = 0;
    startWave(1);
}

void FirewallDefender::startWave(int wave)
{
    m_wave = wave;
    m_toLaunch = waveSize(wave);
    m_launched = 0;
    m_untilLaunch = 0.5;
}

void FirewallDefender::launch()
{
    Attack attack;
    // An attack sways at most 30 to either side of its lane, so this margin keeps it inside the
    // field.
    const double margin = attackSize.width() + 30;
    attack.lane = uniform(margin, fieldSize.width() - margin);
    attack.position = {attack.lane, -attackSize.height() / 2};
    // Wave 1 gives speeds from 38 to 53, wave 3 from 56 to 71.
    attack.speed = 38 + 9 * (m_wave - 1) + uniform(0, 15);
    attack.sway = uniform(0, 30);
    attack.swayPhase = uniform(0, 6.28);
    // From the third wave on every fifth attack is a flood that takes two hits.
    attack.hitsLeft = m_wave >= 3 && m_launched % 5 == 4 ? 2 : 1;
    m_attacks.append(attack);
    ++m_launched;
    --m_toLaunch;
}

void FirewallDefender::fire()
{
    if (m_untilReload > 0 || m_shots.size() >= 4)
        return;
    m_shots.append({m_turretX, turretTop - shotSize.height() / 2});
    m_untilReload = reload;
}

void FirewallDefender::press(GameKey key)
{
    switch (key) {
    case GameKey::left:
        m_left = true;
        break;
    case GameKey::right:
        m_right = true;
        break;
    case GameKey::space:
        // The flag repeats the shot while the key is held; the direct call lets a tap shorter than
        // one step fire as well.
        m_firing = true;
        fire();
        break;
    default:
        break;
    }
}

void FirewallDefender::release(GameKey key)
{
    switch (key) {
    case GameKey::left:
        m_left = false;
        break;
    case GameKey::right:
        m_right = false;
        break;
    case GameKey::space:
        m_firing = false;
        break;
    default:
        break;
    }
}

void FirewallDefender::pointTo(QPointF position)
{
    if (phase() == Phase::playing)
        m_turretX
            = std::clamp(position.x(), turretSize.width() / 2, fieldSize.width() - turretSize.width() / 2);
}

void FirewallDefender::click(QPointF position)
{
    if (phase() != Phase::playing)
        return;
    // The turret moves first, so that the shot leaves from the clicked column.
    pointTo(position);
    fire();
}

void FirewallDefender::advance(double seconds)
{
    // Both keys held cancel out to 0.
    const double move = (m_right ? 1 : 0) - (m_left ? 1 : 0);
    m_turretX = std::clamp(m_turretX + move * turretSpeed * seconds, turretSize.width() / 2,
                           fieldSize.width() - turretSize.width() / 2);
    // Counted down before firing, so a held key shoots in the same step in which the reload ends.
    m_untilReload = std::max(0.0, m_untilReload - seconds);
    if (m_firing)
        fire();

    if (m_pause > 0) {
        m_pause -= seconds;
        if (m_pause <= 0)
            startWave(m_wave + 1);
    } else if (m_toLaunch > 0) {
        m_untilLaunch -= seconds;
        if (m_untilLaunch <= 0) {
            launch();
            // The gap is 1.2 s in wave 1, 1.0 s in wave 3 and 0.45 s from wave 9 on. Adding it
            // keeps the overshoot, so the pace does not depend on the step length.
            m_untilLaunch += std::max(1.2 - 0.1 * (m_wave - 1), 0.45);
        }
    }

    for (QPointF& shot : m_shots)
        shot.ry() -= shotSpeed * seconds;
    m_shots.removeIf([](const QPointF& shot) { return shot.y() + shotSize.height() / 2 < 0; });

    // Two boxes touch when their centres are no further apart than half the sum of their sizes, on
    // both axes.
    const double reachX = (attackSize.width() + shotSize.width()) / 2;
    const double reachY = (attackSize.height() + shotSize.height()) / 2;
    for (qsizetype i = 0; i < m_attacks.size();) {
        Attack& attack = m_attacks[i];
        attack.position.ry() += attack.speed * seconds;
        attack.swayPhase += 1.5 * seconds;
        attack.position.rx() = attack.lane + attack.sway * std::sin(attack.swayPhase);
        const auto hit = std::find_if(m_shots.begin(), m_shots.end(), [&](const QPointF& shot) {
            return std::abs(shot.x() - attack.position.x()) <= reachX
                && std::abs(shot.y() - attack.position.y()) <= reachY;
        });
        if (hit != m_shots.end()) {
            // The shot is used up even when the attack survives it, so one shot never counts
            // twice.
            m_shots.erase(hit);
            if (--attack.hitsLeft <= 0) {
                m_attacks.removeAt(i);
                addScore(hitPoints);
                play(GameSound::hit);
                // Removal moves the next attack into index i and leaves the reference dangling, so
                // the loop goes on without touching it or advancing i.
                continue;
            }
        }
        if (attack.position.y() + attackSize.height() / 2 >= serverTop) {
            play(GameSound::miss);
            finish();
            return;
        }
        ++i;
    }

    // The pause set here keeps the bonus from being paid again on the next step; when it runs out,
    // startWave refills m_toLaunch. Clearing wave 3 pays 75.
    if (m_pause <= 0 && m_toLaunch == 0 && m_attacks.isEmpty()) {
        addScore(25 * m_wave);
        play(GameSound::point);
        m_pause = wavePause;
    }
}
