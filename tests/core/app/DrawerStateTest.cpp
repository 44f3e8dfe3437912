#include "core/app/DrawerState.h"

#include "ManualWaitScheduler.h"

#include <gtest/gtest.h>

namespace {

class DrawerStateTest : public ::testing::Test
{
protected:
    ManualWaitScheduler clock;
    DrawerState drawer {{&clock}};
};

TEST_F(DrawerStateTest, CrossingTheRailQuicklyOpensNothing)
{
    drawer.railEntered();
    clock.advance(200);
    drawer.railLeft();
    clock.advance(2000);
    EXPECT_FALSE(drawer.expanded());
    EXPECT_FALSE(drawer.hasPending());

    // Resting on it opens the drawer a quarter of a second later.
    drawer.railEntered();
    clock.advance(249);
    EXPECT_FALSE(drawer.expanded());
    clock.advance(1);
    EXPECT_TRUE(drawer.expanded());
}

TEST_F(DrawerStateTest, TheDrawerStaysWhileThePointerIsOverRailOrDrawer)
{
    drawer.railEntered();
    clock.advance(300);
    ASSERT_TRUE(drawer.expanded());
    // Rail → drawer within the close delay: entering the drawer cancels the close.
    drawer.railLeft();
    clock.advance(400);
    drawer.panelEntered();
    clock.advance(5000);
    EXPECT_TRUE(drawer.expanded());
    // Leaving and coming back within 0.6 s keeps it open.
    drawer.panelLeft();
    clock.advance(500);
    drawer.panelEntered();
    clock.advance(5000);
    EXPECT_TRUE(drawer.expanded());
    // A close that comes due while the pointer is over the rail does nothing.
    drawer.schedule(false, 100);
    drawer.panelLeft();
    drawer.railEntered();
    drawer.schedule(false, 100);
    clock.advance(1000);
    EXPECT_TRUE(drawer.expanded());
    // Leaving both closes it 0.6 s later.
    drawer.railLeft();
    clock.advance(599);
    EXPECT_TRUE(drawer.expanded());
    clock.advance(1);
    EXPECT_FALSE(drawer.expanded());
}

TEST_F(DrawerStateTest, AClickTogglesAtOnce)
{
    drawer.railEntered();
    ASSERT_TRUE(drawer.hasPending());
    drawer.railClicked();
    EXPECT_TRUE(drawer.expanded());
    EXPECT_FALSE(drawer.hasPending());
    drawer.railClicked();
    EXPECT_FALSE(drawer.expanded());
    clock.advance(1000);
    EXPECT_FALSE(drawer.expanded()) << "the cancelled open never runs";
}

TEST(DrawerState, APendingChangeEndsWithTheState)
{
    ManualWaitScheduler clock;
    {
        DrawerState drawer({&clock});
        drawer.railEntered();
        EXPECT_EQ(clock.pending(), 1u);
    }
    EXPECT_EQ(clock.pending(), 0u);
    clock.advance(1000);
}

} // namespace
