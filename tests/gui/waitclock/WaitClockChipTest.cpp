#include "WaitClockFixture.h"

#include "TestAppModel.h"

#include "core/app/AppModel.h"
#include "gui/tabs/StatusBar.h"
#include "gui/waitclock/WaitClockChip.h"

#include <QFontMetrics>
#include <QTest>

namespace {

using Mode = WaitClockChip::Mode;

class WaitClockChipTest : public WaitClockFixture
{
protected:
    QWidget bar;
    std::unique_ptr<WaitClock> clock;
    WaitClockChip* chip = nullptr;

    void SetUp() override
    {
        WaitClockFixture::SetUp();
        clock = makeClock(session);
        chip = new WaitClockChip(*clock, *defaults, &bar);
        bar.resize(600, 24);
        bar.show();
    }
    void TearDown() override { delete chip; }
};

TEST_F(WaitClockChipTest, ShowsTheRunningWaitFromTheThresholdThenDone)
{
    EXPECT_EQ(chip->mode(), Mode::empty);
    EXPECT_FALSE(chip->isTicking());
    clock->start("show tech-support");
    EXPECT_TRUE(chip->isTicking());
    time->advance(1900);
    EXPECT_EQ(chip->mode(), Mode::empty) << "under the threshold";
    time->advance(150);
    EXPECT_EQ(chip->mode(), Mode::waiting);
    EXPECT_EQ(chip->timeText(), "0:02");
    EXPECT_EQ(chip->commandText(), "show tech-support");
    ASSERT_TRUE(QTest::qWaitFor([&] { return chip->isVisible(); }, 2000)) << "the next redraw shows it";
    EXPECT_EQ(chip->toolTip(),
              "Time since you pressed Enter. Stops when the prompt comes back. Turn off in "
              "View ▸ Show Wait Clock.");

    time->advance(4950);
    prompt(*clock);
    EXPECT_EQ(chip->mode(), Mode::done);
    EXPECT_EQ(chip->timeText(), "Done in 0:07");
    EXPECT_TRUE(chip->commandText().isEmpty());
    EXPECT_FALSE(chip->isTicking()) << "no redraws without a running wait";
    EXPECT_TRUE(chip->toolTip().isEmpty());
    EXPECT_TRUE(chip->isVisible());

    // Kept for 4 seconds, then it fades out.
    time->advance(WaitClock::finishedShowMs);
    EXPECT_EQ(chip->mode(), Mode::empty);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !chip->isVisible(); }, 2000));
}

TEST_F(WaitClockChipTest, ShowsNothingUnderTheThresholdHiddenOrOff)
{
    // A 1.9 s wait at the 2 s threshold never shows and leaves no done state.
    clock->start("show clock");
    time->advance(1400);
    prompt(*clock);
    EXPECT_EQ(chip->mode(), Mode::empty);
    EXPECT_FALSE(chip->isVisible());
    EXPECT_FALSE(chip->isTicking());

    // Hidden for the session: the wait runs on, the chip shows nothing of it, now or done.
    WaitClock::setHidden(session, true, *defaults);
    clock->start("reload");
    time->advance(5000);
    EXPECT_TRUE(clock->isRunning());
    EXPECT_EQ(chip->mode(), Mode::empty);
    EXPECT_FALSE(chip->isTicking());
    prompt(*clock);
    EXPECT_EQ(chip->mode(), Mode::empty);
    WaitClock::setHidden(session, false, *defaults);
    EXPECT_EQ(chip->mode(), Mode::done);

    // The clock turned off (as closing the big clock does) empties the chip at once.
    defaults->set("waitClockOn", false);
    EXPECT_EQ(chip->mode(), Mode::empty);
    EXPECT_TRUE(chip->timeText().isEmpty());
}

TEST_F(WaitClockChipTest, CutsALongCommandAndShowsNoneForEnterAlone)
{
    clock->start(QString(80, QLatin1Char('w')));
    time->advance(3000);
    const QString shown = chip->commandText();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(chip->fontMetrics().horizontalAdvance(shown), WaitClockChip::commandWidth);

    clock->start(QString());
    time->advance(3000);
    EXPECT_EQ(chip->mode(), Mode::waiting);
    EXPECT_EQ(chip->timeText(), "0:03");
    EXPECT_TRUE(chip->commandText().isEmpty());
}

// The status bar makes the chip for terminal tabs only, as the application registers it.
TEST(WaitClockChipInStatusBar, OnlyTerminalTabsHaveTheChip)
{
    TestAppModel app;
    StatusBar::setChipFactory(StatusBar::Chip::waitClock, [&app](TerminalSession& tab, QWidget* parent) {
        return new WaitClockChip(tab.waitClock(), app.defaults, parent);
    });
    StatusBar bar(app.defaults, app.model->sessionLibrary(), app.model->tabsAndWindows(),
                  app.model->sheetRequests());
    const struct
    {
        const char* label;
        ConnProtocol proto;
        bool chip;
    } cases[] = {{"telnet", ConnProtocol::telnet, true},
                 {"ssh", ConnProtocol::ssh, true},
                 {"sftp", ConnProtocol::sftp, false},
                 {"web", ConnProtocol::web, false}};
    for (const auto& [label, proto, chip] : cases) {
        Session session(app.defaults);
        session.proto = proto;
        session.host = QStringLiteral("sw1.example");
        session.webAddresses = {QStringLiteral("https://sw1.example/")};
        auto tab = TerminalSession::create(session, quietTabServices(app.defaults));
        bar.setTab(tab.get());
        EXPECT_EQ(bar.findChild<WaitClockChip*>() != nullptr, chip) << label;
        bar.setTab(nullptr);
    }
    StatusBar::setChipFactory(StatusBar::Chip::waitClock, {});
}

} // namespace
