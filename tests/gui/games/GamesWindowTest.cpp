/*
 * Drives the games window with simulated keys and clicks and a clock moved by hand, checking
 * focus, rounds, scores, sound and the window frame. Showing a GamesWindow makes a GamesView whose
 * arcade runs the current game; closing it destroys both, and what must last goes through the
 * shared Defaults. Tests therefore open, act, close, settle and open again. Qt's posted events
 * arrive through settle() and game time through time->advance(), so a check made without the right
 * one sees the earlier state.
 */
#include "ManualWaitScheduler.h"

#include "core/games/CableSnake.h"
#include "core/games/GameArcade.h"
#include "core/games/GameScores.h"
#include "core/platform/Defaults.h"
#include "gui/games/GameBoard.h"
#include "gui/games/GameCard.h"
#include "gui/games/GamesView.h"
#include "gui/games/GamesWindow.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// processEvents() alone does not carry out deleteLater() when no event loop is running, so the
// deferred deletes are sent explicitly. The second pass handles whatever those deletions posted.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// games is declared last because it is built from defaults and time, and so it is destroyed before
// them.
class GamesWindowTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    Defaults defaults {dir.filePath("settings.json")};
    std::shared_ptr<ManualWaitScheduler> time = std::make_shared<ManualWaitScheduler>();
    GamesWindow games {defaults, time};

    // Can be called again after a close to get the next window. The window is made active because
    // keyboard focus, and with it focusWidget(), belongs to the active window. Returns null if
    // show() produced no view.
    GamesView* open()
    {
        games.show();
        GamesView* view = games.window();
        if (view) {
            QApplication::setActiveWindow(view);
            settle();
        }
        return view;
    }

    // Closes the window and runs its deferred deletes while the settings and the clock still
    // exist.
    void TearDown() override
    {
        if (games.window())
            games.window()->close();
        settle();
    }
};

TEST_F(GamesWindowTest, OpensOnceWithItsCardsAndTheFocusOnTheGames)
{
    GamesView* view = open();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->windowTitle(), "Vornhelm Games");
    EXPECT_EQ(view->size(), QSize(900, 620));
    EXPECT_EQ(view->minimumSize(), QSize(640, 460));
    EXPECT_EQ(view->palette().color(QPalette::Window), QColor::fromRgbF(0.06, 0.08, 0.13));
    for (const char* id : {"packets", "snake", "firewall", "pong"}) {
        auto* card = view->findChild<GameCard*>(QStringLiteral("game-%1").arg(id));
        ASSERT_TRUE(card) << id;
        EXPECT_TRUE(card->isVisible()) << id;
    }
    EXPECT_EQ(QApplication::focusWidget(), view->card("packets"));

    // Arrow keys walk the cards; Return opens one, with the keys going to its board at once.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), view->card("snake"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(view->arcade().current());
    EXPECT_EQ(view->arcade().current()->id(), "snake");
    EXPECT_EQ(QApplication::focusWidget(), view->board());
    QTest::keyClick(view->board(), Qt::Key_Space);
    EXPECT_EQ(view->arcade().current()->phase(), Game::Phase::playing);
    time->advance(1000);
    // A copy, to compare with after the second show(). The cast relies on the id check above
    // having found "snake".
    const QList<QPoint> body = static_cast<CableSnake*>(view->arcade().current())->body();

    // Shown again: the same window and the same round, nothing rebuilt or read again.
    defaults.set(GameScores::key, QStringLiteral("{\"best\":{\"snake\":99}}"));
    games.show();
    EXPECT_EQ(games.window(), view);
    EXPECT_EQ(static_cast<CableSnake*>(view->arcade().current())->body(), body);
    // A best of 99 was stored while the window was open. Seeing 0 shows that the arcade keeps the
    // scores it read at the start.
    EXPECT_EQ(view->arcade().best("snake"), 0);

    // Escape goes back to the cards, the focus on the game just left.
    QTest::keyClick(view->board(), Qt::Key_Escape);
    EXPECT_FALSE(view->arcade().current());
    EXPECT_EQ(QApplication::focusWidget(), view->card("snake"));
}

TEST_F(GamesWindowTest, ClosingEndsTheGamesAndTheNextWindowReadsTheLatestScores)
{
    GamesView* view = open();
    // Turns null when the arcade is destroyed, so its end can be checked below without touching
    // freed memory.
    QPointer<GameArcade> arcade(&view->arcade());
    view->card("snake")->click();
    QTest::keyClick(view->board(), Qt::Key_Space);
    auto* snake = static_cast<CableSnake*>(arcade->current());
    // Puts the port in the cell to the right of the body's first cell, so that 200 ms of clock
    // time take the snake onto it for a score of one.
    snake->placePort(snake->body().first() + QPoint(1, 0));
    time->advance(200);
    // Moves the port to the corner, out of the way, so the snake runs on to the end of the round
    // with its score still at one.
    snake->placePort({0, 0});
    time->advance(10000);
    ASSERT_EQ(snake->phase(), Game::Phase::over);
    EXPECT_EQ(arcade->best("snake"), 1);

    // Starts another round, so that the window closes while the frame timer is running.
    QTest::keyClick(view->board(), Qt::Key_Space);
    ASSERT_TRUE(arcade->frameRunning());
    view->close();
    settle();
    EXPECT_FALSE(arcade);
    EXPECT_FALSE(games.window());
    // No wait may be left in the clock, as it could fire after the arcade is gone.
    EXPECT_EQ(time->pending(), 0u);

    GamesView* next = open();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->arcade().best("snake"), 1);
    EXPECT_FALSE(next->arcade().current());
}

TEST_F(GamesWindowTest, SwitchingAwayStopsTheFrameTimer)
{
    GamesView* view = open();
    view->card("pong")->click();
    QTest::keyClick(view->board(), Qt::Key_Space);
    ASSERT_TRUE(view->arcade().frameRunning());

    // A second top-level window takes the activation away, as switching to another window would.
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    settle();
    EXPECT_FALSE(view->arcade().frameRunning());
    EXPECT_TRUE(view->arcade().paused());
    EXPECT_EQ(time->pending(), 0u);

    // Back in the window, Space goes on.
    QApplication::setActiveWindow(view);
    settle();
    // Getting the window back does not resume the round by itself; it stays paused until Space is
    // pressed.
    EXPECT_FALSE(view->arcade().frameRunning());
    QTest::keyClick(view->board(), Qt::Key_Space);
    EXPECT_TRUE(view->arcade().frameRunning());
}

TEST_F(GamesWindowTest, SoundStaysOffUntilTurnedOnAndIsRemembered)
{
    GamesView* view = open();
    EXPECT_FALSE(view->arcade().soundOn());
    EXPECT_FALSE(view->soundButton()->isChecked());
    EXPECT_EQ(view->soundButton()->text(), "Sound Off");
    // Opening the window stores nothing under this key.
    EXPECT_FALSE(defaults.contains(GameScores::key));

    view->soundButton()->click();
    EXPECT_TRUE(view->arcade().soundOn());
    EXPECT_EQ(view->soundButton()->text(), "Sound On");
    view->close();
    settle();

    GamesView* next = open();
    EXPECT_TRUE(next->arcade().soundOn());
    EXPECT_TRUE(next->soundButton()->isChecked());
}

TEST_F(GamesWindowTest, TheFrameIsKeptForTheNextWindow)
{
    GamesView* view = open();
    view->setGeometry(QRect(130, 90, 720, 500));
    // Read back instead of reusing the rectangle above, since the window system may adjust what
    // was asked for.
    const QRect frame = view->geometry();
    view->close();
    settle();
    EXPECT_TRUE(defaults.data(GamesWindow::frameKey));

    GamesView* next = open();
    EXPECT_EQ(next->geometry(), frame);

    // The application ending with the window open keeps its frame too.
    defaults.remove(GamesWindow::frameKey);
    {
        // Leaving this block destroys the GamesWindow with its view still open, so the frame must
        // be saved without a close(). The key was removed first, so the earlier frame cannot
        // satisfy the check.
        GamesWindow ending(defaults, time);
        ending.show();
        ending.window()->setGeometry(QRect(70, 50, 810, 570));
    }
    GamesWindow after(defaults, time);
    after.show();
    EXPECT_EQ(after.window()->geometry(), QRect(70, 50, 810, 570));
}

TEST_F(GamesWindowTest, KeysStayInTheWindow)
{
    // A shortcut of the whole application (as a session's window might hold) never fires here.
    QWidget elsewhere;
    int fired = 0;
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Space), &elsewhere);
    // With this context a shortcut fires whichever window of the application is active, unless the
    // focused widget claims the key first. That is why both a card and the board are tried below.
    shortcut->setContext(Qt::ApplicationShortcut);
    QObject::connect(shortcut, &QShortcut::activated, &elsewhere, [&] { ++fired; });
    auto* arrows = new QShortcut(QKeySequence(Qt::Key_Left), &elsewhere);
    arrows->setContext(Qt::ApplicationShortcut);
    QObject::connect(arrows, &QShortcut::activated, &elsewhere, [&] { ++fired; });
    elsewhere.show();

    GamesView* view = open();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    view->card("firewall")->click();
    QTest::keyClick(view->board(), Qt::Key_Space);
    QTest::keyClick(view->board(), Qt::Key_Left);
    QTest::keyClick(view->board(), Qt::Key_A);
    EXPECT_EQ(fired, 0);
    // A count of zero alone could mean the keys were lost; the running round shows that Space
    // reached the board.
    EXPECT_EQ(view->arcade().current()->phase(), Game::Phase::playing);
}

} // namespace
