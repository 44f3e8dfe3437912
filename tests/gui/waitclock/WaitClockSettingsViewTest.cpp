#include "WaitClockFixture.h"

#include "gui/waitclock/BigWaitClock.h"
#include "gui/waitclock/WaitClockOverlay.h"
#include "gui/waitclock/WaitClockSettingsView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

class WaitClockSettingsViewTest : public WaitClockFixture
{
protected:
    std::unique_ptr<WaitClockSettingsView> view;

    void SetUp() override
    {
        // The settings as a new user has them.
        view = std::make_unique<WaitClockSettingsView>(*defaults);
    }

    // Which of the controls below the switch take input, in their order.
    QList<bool> enabled() const
    {
        QList<bool> states;
        for (QWidget* control : std::initializer_list<QWidget*> {
                 view->showAfter(), view->bigSize(), view->position(), view->resetButton(),
                 view->notifySwitch(), view->soundSwitch(), view->patternField()})
            states << control->isEnabled();
        return states;
    }
};

TEST_F(WaitClockSettingsViewTest, SwitchAndBigClockSizeEnableTheRest)
{
    EXPECT_TRUE(view->onSwitch()->isEnabled());
    EXPECT_FALSE(view->onSwitch()->isChecked());
    EXPECT_EQ(enabled(), QList<bool>(7, false));
    EXPECT_EQ(view->showAfter()->currentText(), "2 seconds");
    EXPECT_EQ(view->bigSize()->currentText(), "Medium");
    EXPECT_EQ(view->position()->currentText(), "Top right");
    EXPECT_TRUE(view->notifySwitch()->isChecked());
    EXPECT_FALSE(view->soundSwitch()->isChecked());
    EXPECT_EQ(view->patternField()->placeholderText(), "e.g. ^RP/0/.*#$");

    const struct
    {
        bool on;
        QString size;
        QList<bool> enabled;
    } cases[] = {
        {true, "medium", {true, true, true, true, true, true, true}},
        {true, "off", {true, true, false, false, true, true, true}},
        {false, "large", {false, false, false, false, false, false, false}},
        {false, "off", {false, false, false, false, false, false, false}},
    };
    for (const auto& c : cases) {
        defaults->set("waitClockBigSize", c.size);
        if (view->onSwitch()->isChecked() != c.on)
            view->onSwitch()->click();
        EXPECT_EQ(defaults->boolean("waitClockOn"), c.on);
        EXPECT_EQ(enabled(), c.enabled) << c.on << " " << c.size.toStdString();
    }
    // Disabled controls keep and show their values.
    EXPECT_EQ(view->bigSize()->currentText(), "Off");
    EXPECT_EQ(defaults->string("waitClockBigSize"), "off");
}

TEST_F(WaitClockSettingsViewTest, ShowAfterOffersFiveChoicesAndKeepsAnOutsideValue)
{
    view->onSwitch()->click();
    QComboBox* showAfter = view->showAfter();
    QStringList offered;
    for (int i = 0; i < showAfter->count(); ++i)
        offered << showAfter->itemText(i);
    EXPECT_EQ(offered, QStringList({"2 seconds", "5 seconds", "10 seconds", "30 seconds", "60 seconds"}));
    showAfter->setCurrentIndex(3);
    Q_EMIT showAfter->activated(3);
    EXPECT_EQ(defaults->doubleValue("waitClockMinSeconds"), 30);

    // Written from outside: it applies as the threshold, the picker shows no choice and keeps it.
    defaults->set("waitClockMinSeconds", 7.0);
    EXPECT_EQ(showAfter->currentIndex(), -1);
    EXPECT_EQ(showAfter->count(), 5);
    EXPECT_EQ(WaitClock::threshold(*defaults), 7);
    view->soundSwitch()->click();
    EXPECT_EQ(defaults->doubleValue("waitClockMinSeconds"), 7);
}

TEST_F(WaitClockSettingsViewTest, CornerButtonPatternAndClosingTheBigClock)
{
    view->onSwitch()->click();
    defaults->set("waitClockOffsetX", -2000.0);
    defaults->set("waitClockOffsetY", 120.0);
    view->resetButton()->click();
    EXPECT_EQ(defaults->object("waitClockOffsetX"), QVariant(0.0));
    EXPECT_EQ(defaults->object("waitClockOffsetY"), QVariant(0.0));

    // Stored as typed, also when it is no regular expression.
    view->patternField()->setFocus();
    QTest::keyClicks(view->patternField(), "^RP/0/(");
    EXPECT_EQ(defaults->string("waitClockPattern"), "^RP/0/(");
    view->patternField()->selectAll();
    QTest::keyClick(view->patternField(), Qt::Key_Backspace);
    EXPECT_EQ(defaults->string("waitClockPattern"), "");

    // The big clock closed over a terminal turns the switch off here at once.
    const auto clock = makeClock(session);
    QWidget area;
    area.resize(800, 500);
    auto* terminal = new QWidget(&area);
    terminal->resize(800, 500);
    WaitClockOverlay overlay(*clock, session, *defaults, &area);
    overlay.follow(terminal);
    clock->start("reload");
    time->advance(3000);
    overlay.refresh();
    ASSERT_TRUE(overlay.isClockShown());
    overlay.clock()->onClose();
    EXPECT_FALSE(view->onSwitch()->isChecked());
    EXPECT_FALSE(view->showAfter()->isEnabled());
}

} // namespace
