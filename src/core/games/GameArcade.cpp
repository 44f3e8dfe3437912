/*
 * Routes keys, pointer and frame time to the one chosen game, and keeps the best scores and the
 * sound switch in m_scores, which save() writes out whole. While a round runs, frame() steps the
 * game by the clock time since the last frame, hands on its sounds through afterStep() and books
 * the next frame. Whatever changes the game, its phase, the pause or the window's activity calls
 * updateFrameTimer() afterwards, which books or cancels the single pending frame to match.
 */
#include "core/games/GameArcade.h"

#include "core/games/CableSnake.h"
#include "core/games/FirewallDefender.h"
#include "core/games/PacketCatcher.h"
#include "core/games/PingPong.h"
#include "core/waitclock/WaitScheduler.h"

#include <QJsonDocument>

#include <algorithm>

namespace {
const QString bestKey = QStringLiteral("best");
const QString soundKey = QStringLiteral("sound");
} // namespace

GameArcade::GameArcade(Defaults& defaults, WaitScheduler& clock, QObject* parent)
    : QObject(parent)
    , m_store(defaults)
    , m_clock(clock)
{
    m_games.push_back(std::make_unique<PacketCatcher>());
    m_games.push_back(std::make_unique<CableSnake>());
    m_games.push_back(std::make_unique<FirewallDefender>());
    m_games.push_back(std::make_unique<PingPong>());
    // Stored text that is not an object (an array passes the store's reading) holds no scores.
    m_scores = QJsonDocument::fromJson(m_store.read().toUtf8()).object();
}

GameArcade::~GameArcade()
{
    // The pending callback holds `this`, so it must not outlive the arcade.
    if (m_frame)
        m_clock.cancel(m_frame);
}

QList<Game*> GameArcade::games() const
{
    QList<Game*> list;
    for (const auto& game : m_games)
        list.append(game.get());
    return list;
}

Game* GameArcade::game(const QString& id) const
{
    for (const auto& game : m_games)
        if (game->id() == id)
            return game.get();
    return nullptr;
}

void GameArcade::choose(const QString& id)
{
    Game* chosen = game(id);
    if (!chosen)
        return;
    if (chosen == m_current)
        return;
    // Emits changed() with no game current, so a switch between games is announced twice: once for
    // the cards, once for the new game.
    leave();
    m_current = chosen;
    chosen->prepare();
    m_paused = false;
    updateFrameTimer();
    Q_EMIT changed();
}

void GameArcade::leave()
{
    if (!m_current)
        return;
    // Reads the score through m_current, so it has to run before the pointer is cleared.
    recordBest();
    m_current = nullptr;
    m_paused = false;
    updateFrameTimer();
    Q_EMIT changed();
}

void GameArcade::startRound()
{
    if (!m_current)
        return;
    // A round given up for a new one keeps its score too.
    recordBest();
    m_current->start();
    m_paused = false;
    updateFrameTimer();
    Q_EMIT changed();
}

void GameArcade::press(GameKey key)
{
    if (!m_current)
        return;
    if (m_current->phase() != Game::Phase::playing) {
        if (key == GameKey::space)
            startRound();
        return;
    }
    if (m_paused) {
        if (key == GameKey::space) {
            m_paused = false;
            updateFrameTimer();
            Q_EMIT changed();
        }
        return;
    }
    const Game::Phase before = m_current->phase();
    m_current->press(key);
    afterStep(before);
}

void GameArcade::release(GameKey key)
{
    if (m_current)
        m_current->release(key);
}

void GameArcade::pointTo(QPointF position)
{
    if (m_current && !m_paused)
        m_current->pointTo(position);
}

void GameArcade::click(QPointF position)
{
    if (!m_current)
        return;
    if (m_current->phase() != Game::Phase::playing || m_paused) {
        press(GameKey::space);
        return;
    }
    const Game::Phase before = m_current->phase();
    m_current->click(position);
    afterStep(before);
}

int GameArcade::best(const QString& id) const
{
    // A missing or wrongly typed entry falls through to 0 at each step.
    return m_scores.value(bestKey).toObject().value(id).toInt();
}

bool GameArcade::soundOn() const
{
    return m_scores.value(soundKey).toBool(false);
}

void GameArcade::setSoundOn(bool on)
{
    if (soundOn() == on)
        return;
    m_scores.insert(soundKey, on);
    save();
    Q_EMIT changed();
}

void GameArcade::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    bool pausedNow = false;
    if (!active && m_current && m_current->phase() == Game::Phase::playing && !m_paused) {
        m_paused = true;
        pausedNow = true;
        // Keys held while the window goes are never released to it.
        for (GameKey key : {GameKey::left, GameKey::right, GameKey::up, GameKey::down, GameKey::space})
            m_current->release(key);
    }
    updateFrameTimer();
    if (pausedNow)
        Q_EMIT changed();
}

void GameArcade::updateFrameTimer()
{
    const bool run = m_active && !m_paused && m_current && m_current->phase() == Game::Phase::playing;
    // A nonzero m_frame means a frame is pending. Repeated calls therefore book no second one and
    // leave m_lastFrame alone.
    if (run == (m_frame != 0))
        return;
    if (run) {
        // Time counts from here, so a pause is not played back on resuming.
        m_lastFrame = m_clock.now();
        m_frame = m_clock.schedule(frameMs, [this] { frame(); });
    } else {
        m_clock.cancel(m_frame);
        m_frame = 0;
    }
}

void GameArcade::frame()
{
    // This handle is spent. Left set, it would make updateFrameTimer() see a pending frame, and
    // the game would stop after one step.
    m_frame = 0;
    const QDateTime now = m_clock.now();
    // 16 ms pass as they are, 200 count as 50, and a clock set back gives 0.
    const qint64 elapsed = std::clamp<qint64>(m_lastFrame.msecsTo(now), 0, longestFrameMs);
    m_lastFrame = now;
    const Game::Phase before = m_current->phase();
    m_current->step(elapsed);
    afterStep(before);
    Q_EMIT framed();
    updateFrameTimer();
}

void GameArcade::afterStep(Game::Phase before)
{
    // Taken even with sound off, so that old sounds do not pile up and play when it is switched
    // on.
    const QList<GameSound> sounds = m_current->takeSounds();
    if (soundOn())
        for (GameSound played : sounds)
            Q_EMIT sound(played);
    if (before == Game::Phase::playing && m_current->phase() == Game::Phase::over) {
        recordBest();
        updateFrameTimer();
        Q_EMIT changed();
    }
}

void GameArcade::recordBest()
{
    // An equal score, or 0 in a game without a best, saves nothing.
    if (!m_current || m_current->score() <= best(m_current->id()))
        return;
    // This is a copy, so the changed object has to be put back.
    QJsonObject bests = m_scores.value(bestKey).toObject();
    bests.insert(m_current->id(), m_current->score());
    m_scores.insert(bestKey, bests);
    save();
    Q_EMIT changed();
}

void GameArcade::save()
{
    m_store.store(QString::fromUtf8(QJsonDocument(m_scores).toJson(QJsonDocument::Compact)));
}
