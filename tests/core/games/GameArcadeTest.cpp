#include "ManualWaitScheduler.h"

#include "core/games/CableSnake.h"
#include "core/games/GameArcade.h"
#include "core/games/PingPong.h"
#include "core/platform/Defaults.h"

#include <QJsonDocument>
#include <QLineF>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

class GameArcadeTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    std::unique_ptr<Defaults> defaults = std::make_unique<Defaults>(dir.filePath("settings.json"));
    ManualWaitScheduler time;

    std::unique_ptr<GameArcade> makeArcade()
    {
        auto arcade = std::make_unique<GameArcade>(*defaults, time);
        arcade->setActive(true);
        return arcade;
    }

    // Plays one port into the cable, then runs it into the right-hand wall by frames of the clock.
    static void scoreOneAndCrash(GameArcade& arcade, ManualWaitScheduler& time)
    {
        arcade.choose("snake");
        arcade.press(GameKey::space);
        auto* snake = static_cast<CableSnake*>(arcade.current());
        ASSERT_EQ(snake->phase(), Game::Phase::playing);
        snake->placePort(snake->body().first() + QPoint(1, 0));
        time.advance(200);
        ASSERT_EQ(snake->score(), 1);
        snake->placePort({0, 0});
        time.advance(10000);
        ASSERT_EQ(snake->phase(), Game::Phase::over);
    }
};

TEST_F(GameArcadeTest, BestScoresSurviveGameOverAndReachTheNextArcade)
{
    auto arcade = makeArcade();
    EXPECT_EQ(arcade->games().size(), 4);
    EXPECT_EQ(arcade->best("snake"), 0);
    scoreOneAndCrash(*arcade, time);
    EXPECT_EQ(arcade->best("snake"), 1);
    EXPECT_FALSE(arcade->frameRunning());

    // A new round starts from nothing; the best stays.
    arcade->press(GameKey::space);
    EXPECT_EQ(arcade->current()->score(), 0);
    EXPECT_EQ(arcade->best("snake"), 1);
    arcade->leave();
    EXPECT_EQ(arcade->current(), nullptr);
    EXPECT_EQ(arcade->best("snake"), 1);

    // A lower score leaves the best alone; the next arcade (a new window, or after a restart) reads it.
    arcade.reset();
    defaults = std::make_unique<Defaults>(dir.filePath("settings.json"));
    auto next = makeArcade();
    EXPECT_EQ(next->best("snake"), 1);
    EXPECT_EQ(next->best("pong"), 0);
}

TEST_F(GameArcadeTest, TheStartScreenShowsTheRoundThatIsPlayed)
{
    auto arcade = makeArcade();
    arcade->choose("snake");
    auto* snake = static_cast<CableSnake*>(arcade->current());
    ASSERT_EQ(snake->phase(), Game::Phase::ready);
    ASSERT_EQ(snake->body().size(), CableSnake::startLength);
    const QList<QPoint> body = snake->body();
    const QPoint port = snake->port();
    arcade->press(GameKey::space);
    EXPECT_EQ(snake->phase(), Game::Phase::playing);
    EXPECT_EQ(snake->body(), body);
    EXPECT_EQ(snake->port(), port);

    // Played again from game over, it is a new round.
    time.advance(10000);
    ASSERT_EQ(snake->phase(), Game::Phase::over);
    arcade->press(GameKey::space);
    EXPECT_EQ(snake->body().size(), CableSnake::startLength);
    EXPECT_EQ(snake->score(), 0);
}

TEST_F(GameArcadeTest, SavesTheWholeObjectAndKeepsKeysItDoesNotKnow)
{
    defaults->set(GameScores::key, QStringLiteral("{\"best\":{\"pong\":30},\"layout\":\"wide\"}"));
    auto arcade = makeArcade();
    EXPECT_EQ(arcade->best("pong"), 30);
    EXPECT_FALSE(arcade->soundOn());
    arcade->setSoundOn(true);
    scoreOneAndCrash(*arcade, time);

    const QJsonObject stored = QJsonDocument::fromJson(defaults->string(GameScores::key)->toUtf8()).object();
    EXPECT_EQ(stored,
              QJsonObject(
                  {{"best", QJsonObject {{"pong", 30}, {"snake", 1}}}, {"layout", "wide"}, {"sound", true}}));

    // Scores that are not an object count as none, and are replaced by the next save.
    defaults->set(GameScores::key, QStringLiteral("[3]"));
    auto fromArray = makeArcade();
    EXPECT_EQ(fromArray->best("pong"), 0);
    fromArray->setSoundOn(true);
    EXPECT_EQ(defaults->string(GameScores::key), "{\"sound\":true}");
}

TEST_F(GameArcadeTest, FramesRunOnlyWhileActiveAndInPlay)
{
    auto arcade = makeArcade();
    arcade->choose("pong");
    EXPECT_FALSE(arcade->frameRunning());
    arcade->press(GameKey::space);
    EXPECT_TRUE(arcade->frameRunning());
    QSignalSpy frames(arcade.get(), &GameArcade::framed);
    time.advance(1000);
    EXPECT_GE(frames.size(), 55);
    auto* pong = static_cast<PingPong*>(arcade->current());
    EXPECT_FALSE(pong->serving());

    // Switching away pauses: no frame, and the ball stays where it was.
    arcade->setActive(false);
    EXPECT_TRUE(arcade->paused());
    EXPECT_FALSE(arcade->frameRunning());
    EXPECT_EQ(time.pending(), 0u);
    const QPointF ball = pong->ball();
    time.advance(5000);
    EXPECT_EQ(pong->ball(), ball);

    // Back in the window the round waits for Space; the first frame after it does not jump.
    arcade->setActive(true);
    EXPECT_TRUE(arcade->paused());
    EXPECT_FALSE(arcade->frameRunning());
    arcade->press(GameKey::up);
    EXPECT_FALSE(arcade->frameRunning());
    arcade->press(GameKey::space);
    EXPECT_FALSE(arcade->paused());
    EXPECT_TRUE(arcade->frameRunning());
    time.advance(GameArcade::frameMs);
    EXPECT_LT(QLineF(pong->ball(), ball).length(),
              PingPong::fastestBall * GameArcade::longestFrameMs / 1000.0);

    // Ending the arcade cancels its frame.
    arcade.reset();
    EXPECT_EQ(time.pending(), 0u);
}

TEST_F(GameArcadeTest, SoundsOnlyWhileSoundIsOn)
{
    auto arcade = makeArcade();
    QSignalSpy sounds(arcade.get(), &GameArcade::sound);
    scoreOneAndCrash(*arcade, time);
    EXPECT_EQ(sounds.size(), 0);

    arcade->setSoundOn(true);
    scoreOneAndCrash(*arcade, time);
    ASSERT_EQ(sounds.size(), 2);
    EXPECT_EQ(sounds[0][0].value<GameSound>(), GameSound::point);
    EXPECT_EQ(sounds[1][0].value<GameSound>(), GameSound::over);
}

} // namespace
