/*
 * Tests that key presses, releases and shortcuts stop reaching widgets while a break plays and
 * come back when it ends. A line edit with an event filter shows what gets through, and a window
 * action bound to a shortcut counts its triggers. The guard sits on the fixture's break object, so
 * starting or stopping that object is what installs or removes its filter.
 */
#include "BreakTimeFixture.h"

#include "gui/breaktime/BreakKeyGuard.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Counts the key events that reach a widget.
class KeySpy : public QObject
{
public:
    QList<std::pair<QEvent::Type, int>> seen;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
            seen.append({event->type(), static_cast<QKeyEvent*>(event)->key()});
        // Returning false passes the event on to the field, so its text still changes while the
        // spy records.
        return false;
    }
};

class BreakKeyGuardTest
    : public ::testing::Test
    , public BreakTimeFixture
{
protected:
    QWidget window;
    QLineEdit* field = new QLineEdit(&window);
    QAction* closeTab = new QAction(&window);
    int closed = 0;
    KeySpy spy;
    // The fixture base is built before this member and destroyed after it, so the break object
    // outlives the guard.
    BreakKeyGuard guard {breakTime};

    void SetUp() override
    {
        auto* column = new QVBoxLayout(&window);
        column->addWidget(field);
        closeTab->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W));
        window.addAction(closeTab);
        QObject::connect(closeTab, &QAction::triggered, [this] { ++closed; });
        field->installEventFilter(&spy);
        window.show();
        QApplication::setActiveWindow(&window);
        field->setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
};

TEST_F(BreakKeyGuardTest, KeysModifiersAndShortcutsAreDroppedUntilEscape)
{
    QTest::keyClick(field, Qt::Key_A);
    QTest::keyClick(field, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(field->text(), "a");
    ASSERT_EQ(closed, 1) << "the shortcut works outside a break";

    breakTime.start(preset("Test"));
    ASSERT_TRUE(guard.isInstalled());
    // Drops what the keys typed before the break left in the spy, so the empty check below covers
    // the break alone.
    spy.seen.clear();
    QTest::keyClick(field, Qt::Key_B);
    QTest::keyClick(field, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyPress(field, Qt::Key_Shift);
    QTest::keyRelease(field, Qt::Key_Shift);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->text(), "a");
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(spy.seen.isEmpty());
    EXPECT_TRUE(breakTime.isPlaying());

    // Escape ends the break; its press is the last key dropped and its release gets through.
    QTest::keyPress(field, Qt::Key_Escape);
    EXPECT_FALSE(breakTime.isPlaying());
    EXPECT_FALSE(guard.isInstalled());
    QTest::keyRelease(field, Qt::Key_Escape);
    EXPECT_EQ(spy.seen, (QList<std::pair<QEvent::Type, int>> {{QEvent::KeyRelease, Qt::Key_Escape}}));
    QTest::keyClick(field, Qt::Key_C);
    EXPECT_EQ(field->text(), "ac");
}

TEST_F(BreakKeyGuardTest, TwoStartsInstallOneFilterThatOneStopRemoves)
{
    // The second start comes while the first break still plays; if each start added a filter, one
    // stop would leave one behind and the final Y would be lost.
    breakTime.start(preset("One"));
    breakTime.start(preset("Two", "lunch", "clock"));
    EXPECT_TRUE(guard.isInstalled());
    QTest::keyClick(field, Qt::Key_X);
    EXPECT_TRUE(field->text().isEmpty());
    breakTime.stop();
    EXPECT_FALSE(guard.isInstalled());
    QTest::keyClick(field, Qt::Key_Y);
    EXPECT_EQ(field->text(), "y") << "no second filter was left behind";
}

} // namespace
