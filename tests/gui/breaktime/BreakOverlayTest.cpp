/*
 * Tests the pictures, the sign and the overlay that show a break inside a window. A break started
 * on the break object appears through the overlay installed in each window's content, and the
 * active window's overlay is the one that shows it. Time comes from a manual clock, so countdowns
 * and frame timers move when a test advances it. The tests also cover the status line text and how
 * Escape, handled by the key guard, ends a break and hides its overlay.
 */
#include "ManualWaitScheduler.h"
#include "TestAppModel.h"

#include "core/breaktime/BreakPresetStore.h"
#include "core/breaktime/BreakStatusLine.h"
#include "core/breaktime/BreakTime.h"
#include "core/model/WindowIDs.h"
#include "core/session/TabLogs.h"
#include "gui/breaktime/AwaySign.h"
#include "gui/breaktime/BreakArtView.h"
#include "gui/breaktime/BreakKeyGuard.h"
#include "gui/breaktime/BreakTimeOverlay.h"
#include "gui/window/ContentView.h"
#include "gui/window/WindowRegistry.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Builds a preset from the fields these tests vary; zero minutes means no return time, so the
// sign's return line stays empty.
BreakPreset preset(const QString& message, const QString& background, qint64 minutes = 0)
{
    BreakPreset p;
    p.name = QStringLiteral("Test");
    p.message = message;
    p.background = background;
    p.minutes = minutes;
    return p;
}

TEST(BreakArtViewTest, EveryArtDrawsItsOwnMovingPicture)
{
    ManualWaitScheduler clock;
    const QDateTime start = clock.now();
    BreakArtView plain(clock);
    plain.resize(820, 470);
    plain.play(QStringLiteral("disco"), start);
    EXPECT_TRUE(plain.key().isEmpty()) << "only the seven art keys are drawn";
    EXPECT_FALSE(plain.frameTimerRunning());
    // An unknown key draws no art, so this picture is the baseline that each real art must differ
    // from.
    const QImage dark = plain.grab().toImage();

    QList<QImage> firsts;
    for (const QString& key : BreakPreset::artBackgrounds()) {
        BreakArtView art(clock);
        art.resize(820, 470);
        // The clock has moved a second for each art before this one, so passing the current time
        // starts each art at zero and makes the first frames comparable.
        art.play(key, clock.now());
        EXPECT_TRUE(art.frameTimerRunning()) << qPrintable(key);
        const QImage first = art.grab().toImage();
        clock.advance(1000);
        const QImage later = art.grab().toImage();
        EXPECT_NE(first, dark) << qPrintable(key);
        EXPECT_NE(first, later) << qPrintable(key) << " stands still";
        for (const QImage& other : std::as_const(firsts))
            EXPECT_NE(first, other) << qPrintable(key);
        firsts.append(first);
    }
}

TEST(BreakArtViewTest, RestartsOnlyForANewBreakAndPausesWithoutRestarting)
{
    ManualWaitScheduler clock;
    BreakArtView art(clock);
    art.resize(400, 300);
    const QDateTime start = clock.now();
    art.play("aurora", start);
    clock.advance(2000);
    // Same key and same start time, so this counts as the running break: the picture keeps its
    // 2000 ms and the restart count stays at 1.
    art.play("aurora", start);
    EXPECT_EQ(art.restarts(), 1);
    EXPECT_EQ(art.elapsedMs(), 2000);

    art.setPaused(true);
    EXPECT_FALSE(art.frameTimerRunning());
    // A pause must leave no timer waiting in the scheduler, not just ignore the ticks.
    EXPECT_EQ(clock.pending(), 0u);
    clock.advance(5000);
    EXPECT_EQ(art.elapsedMs(), 2000) << "stands still while paused";
    art.setPaused(false);
    EXPECT_TRUE(art.frameTimerRunning());
    clock.advance(1000);
    // 2000 ms before the pause plus 1000 ms after it; the 5000 ms spent paused are left out.
    EXPECT_EQ(art.elapsedMs(), 3000);
    EXPECT_EQ(art.restarts(), 1);

    art.play("aurora", clock.now());
    EXPECT_EQ(art.restarts(), 2) << "a new break with the same key starts again";
    EXPECT_EQ(art.elapsedMs(), 0);
}

class BreakOverlayTest : public ::testing::Test
{
protected:
    TestAppModel app;
    TabsAndWindows& tabs = app.model->tabsAndWindows();
    BreakPresetStore store {app.defaults};
    ManualWaitScheduler clock;
    BreakTime breakTime {{app.defaults, store, clock, {}}};
    WindowRegistry windows {*app.model};

    void SetUp() override { app.defaults.set(BreakTime::onKey, true); }
    // Widgets released with deleteLater wait for an event loop, which a test does not run by
    // itself, so their deletion is forced here before the members go.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    BreakTimeOverlay* overlayOf(ContentView* window)
    {
        return BreakTimeOverlay::install(*window, {breakTime, tabs, clock});
    }
};

TEST_F(BreakOverlayTest, StatusLineCountsConnectedTerminalTabsAndLogging)
{
    Session terminal = app.make("sw1");
    tabs.openSession(terminal, mainWindowID);
    Session files = app.make("files");
    files.proto = ConnProtocol::sftp;
    tabs.openSession(files, mainWindowID);
    // This terminal tab is given no connected status here, and the expected count of 1 leaves it
    // out.
    auto connecting = TerminalSession::create(app.make("sw2"), quietTabServices(app.defaults));
    tabs.setTabs(tabs.tabs() + QList<std::shared_ptr<TerminalSession>> {connecting});
    ASSERT_EQ(tabs.tabs().size(), 3);
    // The file tab's own model would say it is connected.
    tabs.tabs()[1]->setStatus(TerminalSession::Status::connected());
    ASSERT_FALSE(tabs.tabs()[1]->isTerminalTab());
    const QDateTime since = clock.now();
    const QString away
        = " · away since " + QLocale().toString(since.toLocalTime().time(), QLocale::ShortFormat);
    EXPECT_EQ(breakStatusLine(tabs.tabs(), since), "1 session connected · logging off" + away);

    const auto& tab = tabs.tabs().first();
    tab->logs().startLoggingTo(app.dir.filePath("sw1.log"), true);
    EXPECT_EQ(breakStatusLine(tabs.tabs(), since), "1 session connected · logging on" + away);
    tab->logs().stopLogging(true);
    EXPECT_EQ(breakStatusLine({}, since), "0 sessions connected · logging off" + away);
    EXPECT_EQ(breakStatusLine(tabs.tabs(), since), "1 session connected · logging off" + away);
}

TEST_F(BreakOverlayTest, ReturnLineCountsDownEachSecondAndTheSignScales)
{
    ContentView* window = windows.open(mainWindowID);
    window->resize(1200, 800);
    BreakTimeOverlay* overlay = overlayOf(window);
    breakTime.start(preset("brb", "none", 11));
    AwaySign* sign = overlay->sign();
    ASSERT_TRUE(sign);
    EXPECT_FALSE(overlay->artView()) << "plain dark has no art";
    // 11 minutes are 660 s; after 55 s there are 605 s left, shown as 10:05. One more second gives
    // 10:04, and another 605 s puts the clock 1 s past the return time, where the countdown gives
    // way to a fixed text.
    clock.advance(55'000);
    const QString at = QLocale().toString(breakTime.backAt()->toLocalTime().time(), QLocale::ShortFormat);
    EXPECT_EQ(sign->returnLine(), "Back at " + at + " · in 10:05");
    clock.advance(1000);
    EXPECT_EQ(sign->returnLine(), "Back at " + at + " · in 10:04");
    clock.advance(605'000);
    EXPECT_EQ(sign->returnLine(), "Back any minute");

    // Starting over a running break must keep the same sign, since the test goes on using its
    // pointer; 60 minutes show as 60:00 and are not split into hours.
    breakTime.start(preset("lunch", "none", 60));
    EXPECT_TRUE(sign->returnLine().endsWith(" · in 60:00"));
    breakTime.start(preset("dnd", "none", 0));
    EXPECT_TRUE(sign->returnLine().isEmpty());

    // 410 by 235 halves the sign, while the larger 1640 by 940 stays at 1.0, so extra room does
    // not enlarge it.
    EXPECT_DOUBLE_EQ(AwaySign::scaleFor({410, 235}), 0.5);
    EXPECT_DOUBLE_EQ(AwaySign::scaleFor({1640, 940}), 1.0);
    sign->place(QRect(0, 0, 410, 235));
    EXPECT_DOUBLE_EQ(sign->scale(), 0.5);
    EXPECT_LE(sign->width(), 410);

    // A long text shrinks to fit three lines, not below half size.
    BreakPreset wordy = preset("custom", "none");
    wordy.custom = QString("Upgrading the core switches of building two ").repeated(3);
    breakTime.start(wordy);
    EXPECT_LT(sign->signTextSize(), 42);
    EXPECT_GE(sign->signTextSize(), 21);

    QTest::mouseClick(sign->backButton(), Qt::LeftButton);
    EXPECT_FALSE(breakTime.isPlaying()) << "I’m Back ends the break";
    EXPECT_FALSE(overlay->isShowingBreak());
}

TEST_F(BreakOverlayTest, OnlyTheActiveWindowShowsTheBreak)
{
    ContentView* first = windows.open(mainWindowID);
    const QUuid otherID = QUuid::createUuid();
    ContentView* second = windows.open(otherID);
    EXPECT_FALSE(breakTime.isOverlayReady());
    BreakTimeOverlay* one = overlayOf(first);
    BreakTimeOverlay* two = overlayOf(second);
    EXPECT_TRUE(breakTime.isOverlayReady());
    tabs.setActiveWindowID(mainWindowID);
    // The message "hidden" gives art without a sign, which is why nothing is dimmed and the hint
    // is shown.
    breakTime.start(preset("hidden", "fishTank"));
    EXPECT_TRUE(one->isShowingBreak());
    EXPECT_FALSE(two->isShowingBreak());
    ASSERT_TRUE(one->artView());
    EXPECT_FALSE(one->sign());
    EXPECT_FALSE(one->artView()->isDimmed()) << "no sign, no dimming";

    // Without a sign the hint lets clicks through to the art.
    one->resize(900, 600);
    ASSERT_TRUE(one->hint()->isVisible());
    const QPoint onHint = one->hint()->geometry().center();
    EXPECT_EQ(one->childAt(onHint), one->artView());

    // Changing the active window moves the running break to the other overlay without a new start.
    tabs.setActiveWindowID(otherID);
    EXPECT_FALSE(one->isShowingBreak());
    EXPECT_TRUE(two->isShowingBreak());
    ASSERT_TRUE(two->artView());
    EXPECT_EQ(two->artView()->key(), "fishTank");

    breakTime.start(preset("brb", "codeRain"));
    ASSERT_TRUE(two->sign());
    EXPECT_TRUE(two->artView()->isDimmed());
    EXPECT_FALSE(two->hint()->isVisible());
}

TEST_F(BreakOverlayTest, ArtRestartsForANewBreakAndPausesWhileTheWindowIsInactive)
{
    ContentView* window = windows.open(mainWindowID);
    window->show();
    BreakTimeOverlay* overlay = overlayOf(window);
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    breakTime.start(preset("hidden", "starfield"));
    BreakArtView* art = overlay->artView();
    ASSERT_TRUE(art);
    EXPECT_TRUE(art->frameTimerRunning());
    // Time moves between the two starts, so the second break has its own start time and the same
    // art restarts.
    clock.advance(1500);
    breakTime.start(preset("brb", "starfield"));
    EXPECT_EQ(art->restarts(), 2);

    QApplication::setActiveWindow(nullptr);
    ASSERT_FALSE(window->isActiveWindow());
    EXPECT_FALSE(art->frameTimerRunning());
    // The picture must freeze while the window is inactive and go on from this value, so it is
    // kept for both checks.
    const qint64 elapsed = art->elapsedMs();
    clock.advance(3000);
    EXPECT_EQ(art->elapsedMs(), elapsed);
    QApplication::setActiveWindow(window);
    QCoreApplication::processEvents();
    EXPECT_TRUE(art->frameTimerRunning());
    EXPECT_EQ(art->restarts(), 2);
    EXPECT_EQ(art->elapsedMs(), elapsed);
}

TEST_F(BreakOverlayTest, EscapeOnAFocusedTerminalEndsTheBreakAndHidesTheOverlay)
{
    BreakKeyGuard guard(breakTime);
    tabs.openSession(app.make("sw1"), mainWindowID);
    ContentView* window = windows.open(mainWindowID);
    window->show();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    BreakTimeOverlay* overlay = overlayOf(window);
    // Lets queued focus changes settle, so that the focused widget is the terminal that Escape
    // will be sent to.
    QCoreApplication::processEvents();
    QWidget* focused = QApplication::focusWidget();
    ASSERT_TRUE(focused);
    ASSERT_TRUE(focused->inherits("TerminalView")) << focused->metaObject()->className();
    breakTime.start(preset("brb", "none", 10));
    ASSERT_TRUE(overlay->isShowingBreak());
    QTest::keyClick(focused, Qt::Key_Escape);
    EXPECT_FALSE(breakTime.isPlaying());
    EXPECT_FALSE(overlay->isShowingBreak());
    // The overlay stops showing the break at once but may hide later, so this runs the event loop
    // for up to two seconds; the manual clock does not move meanwhile.
    EXPECT_TRUE(QTest::qWaitFor([&] { return overlay->isHidden(); }, 2000));
    EXPECT_FALSE(overlay->sign()) << "the sign goes with the break";
}

} // namespace
