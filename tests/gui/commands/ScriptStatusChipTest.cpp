/*
 * Drives scripted command runs on tabs with a recording transport and checks what the status chip
 * says and which of its parts are shown. Incoming text is fed in with receive(), which satisfies a
 * step's wait, while the runner's own timing is awaited with qWaitFor. The first test walks one
 * chip through running, done, stopped, timed out, failed and dismissed on a single tab. The second
 * puts chips in a real status bar through the chip factory and switches between two tabs.
 */
#include "gui/commands/ScriptStatusChip.h"

#include "RecordingTransport.h"
#include "TestAppModel.h"

#include "core/model/CommandItem.h"
#include "core/session/ScriptRunner.h"
#include "core/session/TabSteps.h"
#include "gui/tabs/StatusBar.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// An empty wait lets the step be sent without any prompt; the timeout is in seconds and defaults
// to 15, long enough not to expire in tests that feed the prompt themselves.
CommandStep step(const QString& wait, const QString& send, qint64 timeout = 15)
{
    CommandStep s;
    s.wait = wait;
    s.send = send;
    s.timeoutSeconds = timeout;
    return s;
}

struct ScriptStatusChipTest : ::testing::Test
{
    TestAppModel app;
    QByteArray sent;

    // The factory is set on the StatusBar class, not on one bar, so it outlives a test unless it
    // is put back to empty here.
    void TearDown() override { StatusBar::setChipFactory(StatusBar::Chip::steps, {}); }

    std::shared_ptr<TerminalSession> makeTab(const QString& name)
    {
        Session session(app.defaults);
        session.name = name;
        session.proto = ConnProtocol::telnet;
        TabServices services = quietTabServices(app.defaults);
        // Each connect gets a fresh transport, but all of them write to the one `sent` array of
        // the fixture. connectedAtOnce lets runs start right after connect(), with no wait for a
        // handshake.
        services.planner = [this](const Session&) {
            TabConnectPlan plan;
            plan.transport = makeTransport<RecordingTransport>(&sent);
            plan.connectedAtOnce = true;
            return plan;
        };
        auto tab = TerminalSession::create(session, services);
        tab->connect();
        return tab;
    }

    static CommandItem backup(QList<CommandStep> steps)
    {
        CommandItem command;
        command.name = QStringLiteral("Backup");
        command.useSteps = true;
        command.steps = std::move(steps);
        return command;
    }

    // What the chip shows: the text, and which of spinner, symbol, Stop and Dismiss are there.
    static QString face(const ScriptStatusChip& chip)
    {
        // isVisibleTo asks whether a part would show if the chip did, so the result doesn't depend
        // on the bar being on screen. The parts are appended in a fixed order, giving for example
        // "… done [symbol] [Dismiss]".
        QString shown = chip.text();
        for (auto [widget, name] : {std::pair {chip.spinner(), "spinner"},
                                    {chip.symbol(), "symbol"},
                                    {chip.stopButton(), "Stop"},
                                    {chip.dismissButton(), "Dismiss"}})
            if (widget->isVisibleTo(&chip))
                shown += QStringLiteral(" [%1]").arg(QLatin1String(name));
        return shown;
    }
};

} // namespace

TEST_F(ScriptStatusChipTest, ShowsEachOutcomeWithItsSymbolAndButton)
{
    auto tab = makeTab("edge");
    QWidget bar;
    // The bar owns the chip as its parent. The bar is declared after the tab, so both go before
    // the tab whose steps the chip refers to.
    ScriptStatusChip& chip = *new ScriptStatusChip(tab->steps(), &bar);
    bar.show();
    EXPECT_FALSE(chip.isVisible()) << "no run yet";

    // Running, then done: the prompt types step 1, the next two follow.
    tab->steps().runSteps(
        backup({step("#", "enable"), step("#", "terminal length 0"), step("#", "show run")}));
    EXPECT_EQ(face(chip), "Running \u201CBackup\u201D \u00B7 step 1 of 3 [spinner] [Stop]");
    // The "#" in this text meets the wait of step 1, so the index moves from 0 to 1 and the chip
    // reads step 2.
    tab->receive("router#");
    EXPECT_EQ(face(chip), "Running \u201CBackup\u201D \u00B7 step 2 of 3 [spinner] [Stop]");
    for (int i = 0; i < 2; ++i) {
        // The index is read before the prompt is fed, so each pass proves that one prompt moves
        // the run by exactly one step: 1 to 2, then 2 to 3.
        const int index = tab->steps().script()->index();
        // The prompt must not arrive before the runner is waiting for it; a deadline on the script
        // shows that the wait has begun.
        ASSERT_TRUE(QTest::qWaitFor([&] { return tab->steps().script()->hasDeadline(); }, 2000));
        tab->receive("\r\nrouter#");
        EXPECT_EQ(tab->steps().script()->index(), index + 1);
    }
    // Between the last typed step and the end the number stays at the count.
    EXPECT_EQ(face(chip), "Running \u201CBackup\u201D \u00B7 step 3 of 3 [spinner] [Stop]");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tab->steps().script()->isRunning(); }, 2000));
    EXPECT_EQ(face(chip), "\u201CBackup\u201D done [symbol] [Dismiss]");
    // Three typed steps leave the index at 3, and index + 1 would read "step 4 of 3"; the text is
    // held at the count instead.
    EXPECT_EQ(ScriptStatusChip::runningText("Backup", 3, 3), "Running \u201CBackup\u201D \u00B7 step 3 of 3");

    // Stopped by its Stop button; a new run takes the chip over.
    tab->steps().runSteps(backup({step("never#", "x")}));
    // "never#" doesn't occur in anything the tab receives, so the run stays at step 1 until Stop
    // is clicked.
    EXPECT_EQ(face(chip), "Running \u201CBackup\u201D \u00B7 step 1 of 1 [spinner] [Stop]");
    chip.stopButton()->click();
    EXPECT_EQ(face(chip), "\u201CBackup\u201D stopped [symbol] [Dismiss]");

    // Timed out: the runner's message, unchanged.
    tab->steps().runSteps(backup({step("", "enable"), step("#", "show ver", 1)}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tab->steps().script()->isRunning(); }, 5000));
    EXPECT_EQ(face(chip), "Step 2 waited 1 s for \u201C#\u201D [symbol] [Dismiss]");

    // Failed: the tab lost its connection.
    tab->transportClosed(QStringLiteral("Disconnected"));
    // Even a step with an empty wait can't be sent now, so the failure shows at once and no
    // waiting is needed.
    tab->steps().runSteps(backup({step("", "enable")}));
    EXPECT_EQ(face(chip), "Step 1 not sent: the tab is not connected [symbol] [Dismiss]");

    // Dismiss clears the tab's run and the chip goes.
    chip.dismissButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->steps().script() == nullptr; }, 2000));
    EXPECT_FALSE(chip.isVisible());
}

TEST_F(ScriptStatusChipTest, TheStatusBarShowsTheSelectedTabsRunAndDismissLeavesOthersRunning)
{
    // Has to be set before a tab with a run is given to the bar, since the bar gets its chip from
    // this factory.
    StatusBar::setChipFactory(StatusBar::Chip::steps, [](TerminalSession& tab, QWidget* parent) {
        return new ScriptStatusChip(tab.steps(), parent);
    });
    StatusBar bar(app.defaults, app.model->sessionLibrary(), app.model->tabsAndWindows(),
                  app.model->sheetRequests());
    bar.resize(1200, StatusBar::barHeight);
    bar.show();
    auto a = makeTab("a");
    auto b = makeTab("b");
    // Tab a passes its first step and then hangs at the second; tab b hangs at its first. The two
    // texts therefore differ in both name and number.
    a->steps().runSteps(backup({step("", "enable"), step("never#", "x")}));
    CommandItem other = backup({step("never#", "y")});
    other.name = QStringLiteral("Other");
    b->steps().runSteps(other);
    bar.setTab(a.get());
    // Looked up afresh on each call, because the bar can replace or remove the chip when the tab
    // changes or the run is dismissed.
    auto chip = [&] { return bar.findChild<ScriptStatusChip*>(); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return chip() && a->steps().script()->index() == 1; }, 2000));
    EXPECT_EQ(chip()->text(), "Running \u201CBackup\u201D \u00B7 step 2 of 2");
    bar.setTab(b.get());
    ASSERT_TRUE(chip());
    EXPECT_EQ(chip()->text(), "Running \u201COther\u201D \u00B7 step 1 of 1");

    bar.setTab(a.get());
    // Stopping first ends the run, which is the state in which the chip offers Dismiss.
    a->steps().script()->stop();
    chip()->dismissButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return chip() == nullptr; }, 2000));
    EXPECT_EQ(a->steps().script(), nullptr);
    ASSERT_NE(b->steps().script(), nullptr);
    EXPECT_TRUE(b->steps().script()->isRunning());
    // Tab a is still selected, so its slot must be hidden even though tab b has a run in progress.
    EXPECT_FALSE(bar.findChild<QWidget*>("stepsChipSlot")->isVisibleTo(&bar));
}
