#include "core/games/CableSnake.h"
#include "core/games/FirewallDefender.h"
#include "core/games/PacketCatcher.h"
#include "core/games/PingPong.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Steps a cable until it has moved one cell (or the round ended).
void moveOnce(CableSnake& snake)
{
    const QList<QPoint> before = snake.body();
    for (int ms = 0; ms < 1000 && snake.body() == before && snake.phase() == Game::Phase::playing; ++ms)
        snake.step(1);
}

TEST(CableSnakeTest, GrowsOnPortsAndEndsOnAWall)
{
    CableSnake snake;
    snake.seed(7);
    snake.start();
    ASSERT_EQ(snake.body().size(), CableSnake::startLength);
    const QPoint head = snake.body().first();

    snake.placePort(head + QPoint(1, 0));
    const double slow = snake.tick();
    moveOnce(snake);
    EXPECT_EQ(snake.body().first(), head + QPoint(1, 0));
    EXPECT_EQ(snake.body().size(), CableSnake::startLength + 1);
    EXPECT_EQ(snake.score(), 1);
    EXPECT_LT(snake.tick(), slow);
    EXPECT_FALSE(snake.body().contains(snake.port()));

    // Without a port in the way it keeps its length, then runs into the top wall.
    snake.placePort({0, CableSnake::rows - 1});
    snake.press(GameKey::up);
    int moves = 0;
    while (snake.phase() == Game::Phase::playing && moves < 100) {
        moveOnce(snake);
        ++moves;
    }
    EXPECT_EQ(snake.phase(), Game::Phase::over);
    EXPECT_EQ(moves, head.y() + 1);
    EXPECT_EQ(snake.body().first().y(), 0);
    EXPECT_EQ(snake.body().size(), CableSnake::startLength + 1);
    EXPECT_EQ(snake.score(), 1);

    // A finished round stands still.
    const QList<QPoint> body = snake.body();
    snake.step(5000);
    EXPECT_EQ(snake.body(), body);
}

TEST(CableSnakeTest, EndsOnItselfAndIgnoresTurnsBack)
{
    CableSnake snake;
    snake.start();
    // Grow to five cells.
    for (int i = 0; i < 2; ++i) {
        snake.placePort(snake.body().first() + QPoint(1, 0));
        moveOnce(snake);
    }
    ASSERT_EQ(snake.body().size(), 5);
    snake.placePort({0, 0});

    // Straight back is no turn.
    snake.press(GameKey::left);
    moveOnce(snake);
    EXPECT_EQ(snake.heading(), QPoint(1, 0));
    EXPECT_EQ(snake.phase(), Game::Phase::playing);

    // Down, left, up: the head runs into the cable.
    for (GameKey key : {GameKey::down, GameKey::left, GameKey::up}) {
        snake.press(key);
        moveOnce(snake);
    }
    EXPECT_EQ(snake.phase(), Game::Phase::over);

    // Moving into the cell the tail leaves is allowed: a four-cell cable can circle.
    snake.start();
    snake.placePort(snake.body().first() + QPoint(1, 0));
    moveOnce(snake);
    snake.placePort({0, 0});
    for (GameKey key : {GameKey::down, GameKey::left, GameKey::up, GameKey::right, GameKey::down}) {
        snake.press(key);
        moveOnce(snake);
    }
    EXPECT_EQ(snake.phase(), Game::Phase::playing);
}

TEST(PingPongTest, BallBouncesReturnsAndScores)
{
    PingPong pong;
    pong.seed(3);
    pong.start();
    EXPECT_TRUE(pong.serving());
    pong.step(1000);
    EXPECT_FALSE(pong.serving());
    EXPECT_GT(pong.ballVelocity().x(), 0);

    // Off the top wall.
    pong.setBall({400, 20}, {50, -300});
    pong.step(100);
    EXPECT_GT(pong.ballVelocity().y(), 0);
    EXPECT_GE(pong.ball().y(), PingPong::ballSize / 2);

    // The player's paddle sends it back, faster and steeper off the paddle's end.
    pong.pointTo({0, 250});
    pong.setBall({200, 280}, {-400, 0});
    pong.step(500);
    EXPECT_GT(pong.ballVelocity().x(), 0);
    EXPECT_GT(pong.ballVelocity().y(), 0);
    EXPECT_GT(std::hypot(pong.ballVelocity().x(), pong.ballVelocity().y()), 400);
    EXPECT_EQ(pong.score(), PingPong::returnScore);

    // Past the computer, far from its paddle: a point for the player and a new serve.
    pong.setBall({700, 20}, {900, 0});
    pong.step(300);
    EXPECT_EQ(pong.playerPoints(), 1);
    EXPECT_EQ(pong.score(), PingPong::returnScore + PingPong::pointScore);
    EXPECT_TRUE(pong.serving());
    EXPECT_EQ(pong.ball(), QPointF(400, 250));

    // Past the player: the computer's points, up to the end of the match.
    pong.pointTo({0, 60});
    for (int point = 1; point <= PingPong::winningPoints; ++point) {
        ASSERT_EQ(pong.phase(), Game::Phase::playing);
        pong.setBall({200, 450}, {-600, 0});
        pong.step(500);
        EXPECT_EQ(pong.computerPoints(), point);
    }
    EXPECT_EQ(pong.phase(), Game::Phase::over);
    EXPECT_EQ(pong.score(), PingPong::returnScore + PingPong::pointScore);
}

// Steps until no packet is left on the field.
void land(PacketCatcher& game)
{
    for (int i = 0; i < 1000 && !game.packets().isEmpty(); ++i)
        game.step(16);
}

TEST(PacketCatcherTest, CaughtPacketsCountAndMissedOnesCostLives)
{
    PacketCatcher game;
    game.start();
    game.setSpawning(false);
    EXPECT_EQ(game.lives(), PacketCatcher::startLives);

    game.pointTo({400, 0});
    game.drop(430);
    land(game);
    EXPECT_EQ(game.score(), 1);
    EXPECT_EQ(game.lives(), 3);
    EXPECT_EQ(game.takeSounds(), QList<GameSound>({GameSound::point}));

    // Missed by a hair: the packet's edge just clears the paddle's.
    game.drop(400 + (PacketCatcher::paddleWidth + PacketCatcher::packetSize.width()) / 2 + 1);
    land(game);
    EXPECT_EQ(game.score(), 1);
    EXPECT_EQ(game.lives(), 2);

    // A malformed packet is to be let through: falling costs nothing, catching costs a life.
    game.drop(100, true);
    land(game);
    EXPECT_EQ(game.lives(), 2);
    game.drop(400, true);
    land(game);
    EXPECT_EQ(game.lives(), 1);
    EXPECT_EQ(game.score(), 1);

    // The arrow keys move the paddle, within the field.
    game.press(GameKey::left);
    game.step(2000);
    EXPECT_EQ(game.paddleX(), PacketCatcher::paddleWidth / 2);
    game.release(GameKey::left);

    game.drop(700);
    land(game);
    EXPECT_EQ(game.lives(), 0);
    EXPECT_EQ(game.phase(), Game::Phase::over);
    EXPECT_EQ(game.score(), 1);
}

TEST(PacketCatcherTest, PacketsKeepComingFaster)
{
    PacketCatcher game;
    game.seed(11);
    game.start();
    game.step(1000);
    ASSERT_FALSE(game.packets().isEmpty());
    const double firstSpeed = game.packets().first().speed;

    // A paddle that follows the lowest packet catches them all.
    for (int frame = 0; frame < 60 * 40 && game.phase() == Game::Phase::playing; ++frame) {
        const auto lowest = std::max_element(
            game.packets().cbegin(), game.packets().cend(), [](const auto& a, const auto& b) {
                return (a.malformed ? -1000 : a.position.y()) < (b.malformed ? -1000 : b.position.y());
            });
        if (lowest != game.packets().cend() && !lowest->malformed)
            game.pointTo(lowest->position);
        game.step(16);
    }
    EXPECT_GT(game.score(), 20);
    ASSERT_FALSE(game.packets().isEmpty());
    EXPECT_GT(game.packets().last().speed, firstSpeed);
}

TEST(FirewallDefenderTest, HitsClearAWaveAndABreachEndsTheRound)
{
    FirewallDefender game;
    game.seed(5);
    game.start();
    ASSERT_EQ(game.wave(), 1);
    ASSERT_EQ(game.waveLeft(), FirewallDefender::waveSize(1));

    // Aim at the lowest attack and keep firing.
    game.press(GameKey::space);
    int frames = 0;
    while (game.wave() == 1 && !game.betweenWaves() && game.phase() == Game::Phase::playing
           && frames < 60 * 60) {
        const auto& attacks = game.attacks();
        const auto lowest
            = std::max_element(attacks.cbegin(), attacks.cend(),
                               [](const auto& a, const auto& b) { return a.position.y() < b.position.y(); });
        if (lowest != attacks.cend())
            game.pointTo(lowest->position);
        game.step(16);
        ++frames;
    }
    game.release(GameKey::space);
    ASSERT_EQ(game.phase(), Game::Phase::playing);
    EXPECT_TRUE(game.betweenWaves());
    EXPECT_EQ(game.waveLeft(), 0);
    EXPECT_EQ(game.score(), FirewallDefender::waveSize(1) * FirewallDefender::hitPoints + 25);

    // The next wave is larger; left alone, its first attack reaches the servers.
    game.step(qint64(FirewallDefender::wavePause * 1000) + 20);
    EXPECT_EQ(game.wave(), 2);
    EXPECT_EQ(game.waveLeft(), FirewallDefender::waveSize(2));
    const int score = game.score();
    for (int i = 0; i < 60 * 30 && game.phase() == Game::Phase::playing; ++i)
        game.step(16);
    EXPECT_EQ(game.phase(), Game::Phase::over);
    EXPECT_EQ(game.score(), score);
    EXPECT_TRUE(game.takeSounds().contains(GameSound::over));
}

} // namespace
