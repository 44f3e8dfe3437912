#include "WaitClockFixture.h"

#include "core/waitclock/WaitHistoryModel.h"
#include "gui/waitclock/WaitHistoryWindow.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace {

class WaitHistoryWindowTest : public WaitClockFixture
{
protected:
    void TearDown() override { WaitHistoryWindow::closeAll(); }

    // The recent waits as listed: time taken, command.
    static QList<QStringList> recent(const WaitHistoryWindow& window)
    {
        QList<QStringList> rows;
        const QAbstractItemModel* model = window.recentView()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            rows << QStringList {model->index(row, WaitHistoryModel::timeTaken).data().toString(),
                                 model->index(row, WaitHistoryModel::command).data().toString()};
        return rows;
    }
};

TEST_F(WaitHistoryWindowTest, OneWindowPerSavedSessionRaisedAgain)
{
    const auto first = makeClock(session);
    const auto second = makeClock(session);
    const auto other = makeClock(otherSession);
    WaitHistoryWindow* window = WaitHistoryWindow::open(*first, "core-sw1", *defaults);
    EXPECT_EQ(window->windowTitle(), "Wait History — core-sw1");
    EXPECT_EQ(window->size(), WaitHistoryWindow::startSize);
    EXPECT_EQ(window->minimumSize(), WaitHistoryWindow::smallestSize);
    // The same session from another tab: the same window, its title unchanged.
    EXPECT_EQ(WaitHistoryWindow::open(*second, "core-sw1 (2)", *defaults), window);
    EXPECT_EQ(window->windowTitle(), "Wait History — core-sw1");

    WaitHistoryWindow* otherWindow = WaitHistoryWindow::open(*other, "edge-r1", *defaults);
    EXPECT_NE(otherWindow, window);
    EXPECT_EQ(otherWindow->windowTitle(), "Wait History — edge-r1");

    // Closed, it is gone; the next call makes a new one.
    QPointer<WaitHistoryWindow> closed(window);
    window->closeButton()->click();
    EXPECT_EQ(WaitHistoryWindow::openFor(session), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed.isNull(); }, 2000));
    WaitHistoryWindow* fresh = WaitHistoryWindow::open(*second, "core-sw1 (2)", *defaults);
    EXPECT_EQ(fresh->windowTitle(), "Wait History — core-sw1 (2)");
}

TEST_F(WaitHistoryWindowTest, EmptyHistoryNamesTheThreshold)
{
    const auto clock = makeClock(session);
    WaitHistoryWindow* window = WaitHistoryWindow::open(*clock, "sw1", *defaults);
    EXPECT_TRUE(window->emptyText()->isVisible());
    EXPECT_FALSE(window->recentView()->isVisible());
    EXPECT_EQ(window->emptyText()->text(),
              "No waits yet. Commands that take 2 seconds or longer are listed here.");
    EXPECT_FALSE(window->clearButton()->isEnabled());
    defaults->set("waitClockMinSeconds", 5.0);
    EXPECT_EQ(window->emptyText()->text(),
              "No waits yet. Commands that take 5 seconds or longer are listed here.");
    defaults->set("waitClockMinSeconds", 5.9);
    EXPECT_TRUE(window->emptyText()->text().contains(" 5 seconds")) << "the fraction is dropped";
}

TEST_F(WaitHistoryWindowTest, UsualTimesAndRecentWaits)
{
    const auto clock = makeClock(session);
    timeWait(*clock, "show run", 10);
    timeWait(*clock, "show version", 4);
    timeWait(*clock, "", 3);
    timeWait(*clock, "show run", 30);
    // Case and spacing differ: the same command, named by its newest run.
    timeWait(*clock, "SHOW   Run", 20);
    WaitHistoryWindow* window = WaitHistoryWindow::open(*clock, "sw1", *defaults);
    QAbstractItemModelTester tester(window->recentView()->model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);

    EXPECT_EQ(window->usualRows(),
              (QList<QStringList> {{"SHOW   Run", "usually 0:20", "3 runs"},
                                   {"show version", "usually 0:04", "1 run"}}));
    EXPECT_EQ(recent(*window),
              (QList<QStringList> {{"0:20", "SHOW   Run"},
                                   {"0:30", "show run"},
                                   {"0:03", "(Enter)"},
                                   {"0:04", "show version"},
                                   {"0:10", "show run"}}));
    const QString when = window->recentView()->model()->index(0, WaitHistoryModel::when).data().toString();
    EXPECT_TRUE(when.startsWith("Today ")) << when.toStdString();
    EXPECT_TRUE(window->clearButton()->isEnabled());
    EXPECT_FALSE(window->emptyText()->isVisible());

    // A wait recorded while the window is open shows at once, at the top.
    timeWait(*clock, "show vlan", 6);
    EXPECT_EQ(recent(*window).first(), (QStringList {"0:06", "show vlan"}));
    EXPECT_EQ(window->usualRows().first(), (QStringList {"show vlan", "usually 0:06", "1 run"}));
}

TEST_F(WaitHistoryWindowTest, ClearEmptiesThisSessionAndARunningWaitIsStillRecorded)
{
    const auto clock = makeClock(session);
    const auto other = makeClock(otherSession);
    timeWait(*clock, "show run", 10);
    timeWait(*other, "show run", 12);
    WaitHistoryWindow* window = WaitHistoryWindow::open(*clock, "sw1", *defaults);
    QAbstractItemModelTester tester(window->recentView()->model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);

    clock->start("copy run start");
    window->clearButton()->click();
    EXPECT_TRUE(recent(*window).isEmpty());
    EXPECT_TRUE(window->usualRows().isEmpty());
    EXPECT_TRUE(window->emptyText()->isVisible());
    EXPECT_FALSE(window->clearButton()->isEnabled());
    EXPECT_TRUE(history.history(session).isEmpty());
    EXPECT_EQ(history.history(otherSession).size(), 1) << "other sessions keep theirs";
    // The file holds the cleared history too.
    EXPECT_TRUE(WaitHistoryStore(dir.path()).history(session).isEmpty());

    time->advance(7500);
    prompt(*clock);
    EXPECT_EQ(recent(*window), (QList<QStringList> {{"0:08", "copy run start"}}));
    EXPECT_TRUE(window->clearButton()->isEnabled());
}

TEST_F(WaitHistoryWindowTest, KeepsFollowingTheSessionAfterItsTabClosed)
{
    auto first = makeClock(session);
    const auto second = makeClock(session);
    WaitHistoryWindow* window = WaitHistoryWindow::open(*first, "sw1", *defaults);
    first.reset();
    timeWait(*second, "show interfaces", 5);
    EXPECT_EQ(recent(*window), (QList<QStringList> {{"0:05", "show interfaces"}}));
    window->clearButton()->click();
    EXPECT_TRUE(recent(*window).isEmpty());
}

} // namespace
