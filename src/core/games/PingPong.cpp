/*
 * Plays one slice at a time: both paddles move first, then either the serve wait runs down or the
 * ball moves. A moving ball is bounced off the walls, then tested against the paddle it is heading
 * for, and last against the left and right ends. A point puts the ball back in the centre through
 * newServe(), and the winning score ends the match.
 */
#include "core/games/PingPong.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
// The paddle sides that meet the ball: 24 + 12 = 36 on the left, 800 - 36 = 764 on the right.
constexpr double leftFace = PingPong::paddleInset + PingPong::paddleSize.width();
constexpr double rightFace
    = PingPong::fieldSize.width() - PingPong::paddleInset - PingPong::paddleSize.width();
constexpr double halfPaddle = PingPong::paddleSize.height() / 2;
constexpr double halfBall = PingPong::ballSize / 2;

double clampPaddle(double y)
{
    return std::clamp(y, halfPaddle, PingPong::fieldSize.height() - halfPaddle);
}
} // namespace

void PingPong::reset()
{
    m_playerY = m_computerY = fieldSize.height() / 2;
    m_playerPoints = m_computerPoints = 0;
    m_up = m_down = false;
    newServe(1);
}

void PingPong::newServe(int towards)
{
    m_ball = {fieldSize.width() / 2, fieldSize.height() / 2};
    // With no sideways speed, moveComputer() heads for the middle during the wait.
    m_velocity = {};
    m_serveTowards = towards;
    m_untilServe = serveWait;
}

void PingPong::setBall(QPointF position, QPointF velocity)
{
    m_ball = position;
    m_velocity = velocity;
    // Ends a pending serve, which would otherwise hold the ball and then overwrite this velocity.
    m_untilServe = 0;
}

void PingPong::press(GameKey key)
{
    if (key == GameKey::up)
        m_up = true;
    else if (key == GameKey::down)
        m_down = true;
}

void PingPong::release(GameKey key)
{
    if (key == GameKey::up)
        m_up = false;
    else if (key == GameKey::down)
        m_down = false;
}

void PingPong::pointTo(QPointF position)
{
    if (phase() == Phase::playing)
        m_playerY = clampPaddle(position.y());
}

void PingPong::returnBall(double paddleY, int direction)
{
    // Up to 60° off the horizontal at the paddle's ends.
    const double offset = std::clamp((m_ball.y() - paddleY) / (halfPaddle + halfBall), -1.0, 1.0);
    // A touch is possible up to 45 + 6 = 51 units from the paddle's centre. A ball 25.5 below it
    // gives an offset of 0.5, so it leaves 30° downwards.
    const double angle = offset * std::numbers::pi / 3;
    // A serve at 340 comes back at 360.4, and so on up to 900.
    const double speed = std::min(std::hypot(m_velocity.x(), m_velocity.y()) * 1.06, fastestBall);
    m_velocity = {direction * speed * std::cos(angle), speed * std::sin(angle)};
    // At most 36 units off centre, inside the 51 that still touch the ball.
    m_computerAim = uniform(-halfPaddle * 0.8, halfPaddle * 0.8);
}

void PingPong::moveComputer(double seconds)
{
    // It follows the ball coming its way and drifts back to the middle otherwise; it gets quicker as
    // the player wins points.
    const double target = m_velocity.x() > 0 ? m_ball.y() + m_computerAim : fieldSize.height() / 2;
    // 280 units per second at no points, 370 at six.
    const double reach = (280 + 15 * m_playerPoints) * seconds;
    m_computerY = clampPaddle(m_computerY + std::clamp(target - m_computerY, -reach, reach));
}

void PingPong::advance(double seconds)
{
    const double move = (m_down ? 1 : 0) - (m_up ? 1 : 0);
    m_playerY = clampPaddle(m_playerY + move * paddleSpeed * seconds);
    moveComputer(seconds);

    if (m_untilServe > 0) {
        m_untilServe -= seconds;
        if (m_untilServe <= 0) {
            const double angle = uniform(-0.5, 0.5);
            m_velocity = {m_serveTowards * serveSpeed * std::cos(angle), serveSpeed * std::sin(angle)};
            m_computerAim = uniform(-halfPaddle * 0.8, halfPaddle * 0.8);
        }
        return;
    }

    // Kept for the crossing tests below: a ball already past a paddle's face cannot be returned
    // from behind.
    const QPointF before = m_ball;
    m_ball += m_velocity * seconds;
    if (m_ball.y() < halfBall) {
        // Mirrors the overshoot: a centre at 4 goes to 12 - 4 = 8.
        m_ball.ry() = 2 * halfBall - m_ball.y();
        m_velocity.ry() = std::abs(m_velocity.y());
    } else if (m_ball.y() > fieldSize.height() - halfBall) {
        m_ball.ry() = 2 * (fieldSize.height() - halfBall) - m_ball.y();
        m_velocity.ry() = -std::abs(m_velocity.y());
    }

    // A paddle returns the ball when the ball's face crosses the paddle's face with the two overlapping.
    if (m_velocity.x() < 0 && before.x() - halfBall >= leftFace && m_ball.x() - halfBall < leftFace
        && std::abs(m_ball.y() - m_playerY) <= halfPaddle + halfBall) {
        // Put back on the face, so the ball starts its return from in front of the paddle.
        m_ball.rx() = leftFace + halfBall;
        returnBall(m_playerY, 1);
        addScore(returnScore);
        play(GameSound::hit);
    } else if (m_velocity.x() > 0 && before.x() + halfBall <= rightFace && m_ball.x() + halfBall > rightFace
               && std::abs(m_ball.y() - m_computerY) <= halfPaddle + halfBall) {
        m_ball.rx() = rightFace - halfBall;
        returnBall(m_computerY, -1);
        play(GameSound::hit);
    }

    if (m_ball.x() + halfBall < 0) {
        ++m_computerPoints;
        play(GameSound::miss);
        // The next serve goes towards the side that lost the point.
        newServe(-1);
    } else if (m_ball.x() - halfBall > fieldSize.width()) {
        ++m_playerPoints;
        addScore(pointScore);
        play(GameSound::point);
        newServe(1);
    }
    if (m_playerPoints >= winningPoints || m_computerPoints >= winningPoints)
        finish();
}
