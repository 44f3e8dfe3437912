#include "WaitClockFixture.h"

#include "gui/waitclock/WaitClockChip.h"
#include "gui/waitclock/WaitHistoryMenu.h"
#include "gui/waitclock/WaitHistoryWindow.h"

#include <QAction>
#include <QMenu>

namespace {

using WaitHistoryMenuTest = WaitClockFixture;

QStringList titles(const QMenu& menu)
{
    QStringList texts;
    for (const QAction* action : menu.actions())
        texts << action->text();
    return texts;
}

QAction* item(const QMenu& menu, const QString& title)
{
    for (QAction* action : menu.actions())
        if (action->text() == title)
            return action;
    ADD_FAILURE() << "no item " << title.toStdString();
    return nullptr;
}

TEST_F(WaitHistoryMenuTest, RowsFollowTheSwitchAndTheSessionsHiding)
{
    const auto clock = makeClock(session);
    const struct
    {
        bool on;
        bool hidden;
        QString second;
    } cases[] = {
        {false, false, "Show Wait Clock"},
        {false, true, "Show Wait Clock"},
        {true, false, "Hide Wait Clock for This Session"},
        {true, true, "Show Wait Clock for This Session"},
    };
    for (const auto& c : cases) {
        defaults->set("waitClockOn", c.on);
        WaitClock::setHidden(session, c.hidden, *defaults);
        QMenu menu;
        WaitHistoryMenu::addItems(menu, *clock, "sw1", *defaults);
        EXPECT_EQ(titles(menu), QStringList({"Wait History…", c.second})) << c.on << c.hidden;
    }

    // "Show Wait Clock" turns the whole clock on.
    defaults->set("waitClockOn", false);
    QMenu menu;
    WaitHistoryMenu::addItems(menu, *clock, "sw1", *defaults);
    item(menu, "Show Wait Clock")->trigger();
    EXPECT_TRUE(defaults->boolean("waitClockOn"));
}

TEST_F(WaitHistoryMenuTest, HidingCoversEveryTabOfTheSessionAndLastsARestart)
{
    const auto first = makeClock(session);
    const auto second = makeClock(session);
    const auto other = makeClock(otherSession);
    QWidget bar;
    WaitClockChip firstChip(*first, *defaults, &bar);
    WaitClockChip secondChip(*second, *defaults, &bar);
    WaitClockChip otherChip(*other, *defaults, &bar);
    for (WaitClock* clock : {first.get(), second.get(), other.get()})
        clock->start("write memory");
    time->advance(3000);
    ASSERT_EQ(secondChip.mode(), WaitClockChip::Mode::waiting);

    QMenu menu;
    WaitHistoryMenu::addItems(menu, *first, "sw1", *defaults);
    item(menu, "Hide Wait Clock for This Session")->trigger();
    EXPECT_EQ(firstChip.mode(), WaitClockChip::Mode::empty);
    EXPECT_EQ(secondChip.mode(), WaitClockChip::Mode::empty);
    EXPECT_EQ(otherChip.mode(), WaitClockChip::Mode::waiting);
    EXPECT_TRUE(first->isRunning()) << "a hidden session is still timed";

    // The settings file read afresh, as at the next start.
    Defaults restarted(dir.filePath("settings.json"));
    EXPECT_TRUE(WaitClock::isHidden(session, restarted));
    EXPECT_FALSE(WaitClock::isHidden(otherSession, restarted));
    QMenu again;
    WaitClock reopened(restarted, history, time);
    reopened.setSessionID(session);
    WaitHistoryMenu::addItems(again, reopened, "sw1", restarted);
    item(again, "Show Wait Clock for This Session")->trigger();
    EXPECT_FALSE(WaitClock::isHidden(session, restarted));
}

TEST_F(WaitHistoryMenuTest, WaitHistoryOpensTheSessionsWindow)
{
    const auto clock = makeClock(session);
    QMenu menu;
    WaitHistoryMenu::addItems(menu, *clock, "core-sw1", *defaults);
    item(menu, "Wait History…")->trigger();
    WaitHistoryWindow* window = WaitHistoryWindow::openFor(session);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Wait History — core-sw1");
    WaitHistoryWindow::closeAll();
}

} // namespace
