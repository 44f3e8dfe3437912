#pragma once

#include "core/games/Game.h"

// Ping Pong against the computer: the player's paddle on the left (↑ ↓ or the pointer), the
// computer's on the right. The ball bounces off the top and bottom and off the paddles, a little faster
// at each return and steeper the nearer the paddle's end it meets. Each return scores 1, each point won
// 10; the match ends when either side has seven points.
class PingPong final : public Game
{
public:
    static constexpr QSizeF fieldSize {800, 500};
    static constexpr double paddleInset = 24;
    static constexpr QSizeF paddleSize {12, 90};
    static constexpr double paddleSpeed = 460;
    static constexpr double ballSize = 12;
    static constexpr double serveSpeed = 340;
    static constexpr double fastestBall = 900;
    static constexpr double serveWait = 0.9;
    static constexpr int winningPoints = 7;
    static constexpr int returnScore = 1;
    static constexpr int pointScore = 10;

    QString id() const override { return QStringLiteral("pong"); }
    QString title() const override { return QStringLiteral("Ping Pong"); }
    QString blurb() const override { return QStringLiteral("First to seven against the computer."); }
    QString controls() const override { return QStringLiteral("↑ ↓ or the mouse move your paddle"); }
    QSizeF field() const override { return fieldSize; }

    // Centres.
    double playerY() const { return m_playerY; }
    double computerY() const { return m_computerY; }
    QPointF ball() const { return m_ball; }
    QPointF ballVelocity() const { return m_velocity; }
    int playerPoints() const { return m_playerPoints; }
    int computerPoints() const { return m_computerPoints; }
    // The ball waits at the centre before a serve.
    bool serving() const { return m_untilServe > 0; }

    // Puts the ball in play at `position` with `velocity` (units per second).
    void setBall(QPointF position, QPointF velocity);

    void press(GameKey key) override;
    void release(GameKey key) override;
    void pointTo(QPointF position) override;

protected:
    void reset() override;
    void advance(double seconds) override;

private:
    void newServe(int towards);
    void moveComputer(double seconds);
    // Sends the ball back from a paddle at `paddleY`, towards `direction` (+1 right, −1 left).
    void returnBall(double paddleY, int direction);

    double m_playerY = fieldSize.height() / 2;
    double m_computerY = fieldSize.height() / 2;
    QPointF m_ball;
    QPointF m_velocity;
    double m_untilServe = 0;
    int m_serveTowards = 1;
    // Where the computer aims on its paddle, so that it is not perfect.
    double m_computerAim = 0;
    int m_playerPoints = 0;
    int m_computerPoints = 0;
    bool m_up = false;
    bool m_down = false;
};
