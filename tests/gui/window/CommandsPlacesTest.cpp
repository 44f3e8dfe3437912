/*
 * Tests where the Commands panel sits in the window and how wide it is: docked, as a rail with a
 * drawer, or as one side of the combined panel. The settings drive everything: a test writes a
 * layout, a mode or a side, and the open window must follow at once. Widths go the other way, from
 * a drag on a panel's edge into the settings. Each test has its own settings file and model, so no
 * width carries over.
 */
#include "core/app/AppModel.h"
#include "core/app/DrawerState.h"
#include "core/commands/CommandTreeModel.h"
#include "core/model/CommandItem.h"
#include "core/model/PanelLayout.h"
#include "core/model/WindowIDs.h"
#include "core/platform/Defaults.h"
#include "gui/commands/CommandManagerView.h"
#include "gui/window/CommandRail.h"
#include "gui/window/ContentView.h"
#include "gui/window/PanelResizeHandle.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(PanelWidth, DragsAreHeldInTheirRange)
{
    // Worked out from the width the drag began with, never from the last step.
    struct Case
    {
        double start, delta, lower, upper, expected;
    };
    // The sum is held between lower and upper: 260 + 100 gives 360, 260 - 100 = 160 is raised to
    // 200, and 580 + 600 = 1180 is cut to 1100. The row 300 - 60 = 240 lands exactly on the lower
    // limit.
    const Case cases[] = {
        {260, 100, 200, 520, 360}, {260, -100, 200, 520, 200}, {260, 1000, 200, 520, 520},
        {260, 0, 200, 520, 260},   {300, -60, 240, 640, 240},  {580, 600, 440, 1100, 1100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(draggedSize(c.start, c.delta, c.lower, c.upper), c.expected) << c.start << " " << c.delta;
}

// Members are built in this order because defaults needs dir; the model is made in SetUp and
// destroyed before both.
class CommandsPlacesTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    Defaults defaults {dir.filePath("settings.json")};
    std::unique_ptr<AppModel> model;

    void SetUp() override
    {
        model = std::make_unique<AppModel>(defaults, dir.filePath("data"), dir.filePath("former.json"));
        // The starting layout for the tests; those about other layouts set their own afterwards.
        defaults.set("panelLayout", "split");
        model->sheetRequests().setShowCommandManager(true);
    }

    // A drag of `dx` points on the handle, in steps, as the pointer would make it.
    static void drag(PanelResizeHandle* handle, double dx)
    {
        // The local point is the same in all events and only the global one moves, as for a handle
        // that travels with the pointer.
        const QPointF local(3, 100);
        const QPointF start = handle->mapToGlobal(local);
        auto send = [&](QEvent::Type type, double x, Qt::MouseButtons buttons) {
            QMouseEvent event(type, local, start + QPointF(x, 0), Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(handle, &event);
        };
        send(QEvent::MouseButtonPress, 0, Qt::LeftButton);
        // Each step gives the distance from the press, not from the step before: a drag of -400
        // sends -100, -200, -300 and -400. A handle that added these up would arrive at -1000.
        for (int step = 1; step <= 4; ++step)
            send(QEvent::MouseMove, dx * step / 4, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, dx, Qt::NoButton);
    }
    // Looks at direct children only, so a handle deeper inside the place is not taken for its own.
    // It gives null when there is none.
    static PanelResizeHandle* handleIn(QWidget* place)
    {
        const auto handles = place->findChildren<PanelResizeHandle*>(Qt::FindDirectChildrenOnly);
        return handles.isEmpty() ? nullptr : handles.first();
    }
};

TEST_F(CommandsPlacesTest, EachPanelEdgeResizesItsOwnWidthWithinItsRange)
{
    struct Case
    {
        const char* layout;
        const char* place;
        const char* key;
        double dx;
        double expected;
    };
    // A place on the right grows when the pointer moves left, one on the left when it moves right.
    // For Commands -50 adds to the default 300 and gives 350; for pairLeft 100 on 580 gives 680.
    // The larger moves end at the limits.
    const Case cases[] = {
        {"swapped", "rightPlace", "sessionsPanelWidth", -400, 520},
        {"swapped", "rightPlace", "sessionsPanelWidth", 100, 200},
        {"combinedRight", "rightPlace", "commandsWidth", -50, 350},
        {"pairRight", "rightPlace", "combinedWidth", 300, 440},
        {"pairLeft", "leftPlace", "combinedWidth", 100, 680},
        {"pairLeft", "leftPlace", "combinedWidth", 900, 1100},
    };
    defaults.set("commandPanelMode", "docked");
    ContentView view(mainWindowID, *model);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + " " + std::to_string(c.dx));
        // Removes the stored widths so that each row starts from the defaults and not from the
        // previous drag.
        for (const char* key : {"sessionsPanelWidth", "commandsWidth", "combinedWidth"})
            defaults.remove(key);
        defaults.set("panelLayout", c.layout);
        // Found anew for each row, after the layout is set, since the place in question differs
        // between the rows.
        PanelResizeHandle* handle = handleIn(view.findChild<QWidget*>(c.place));
        ASSERT_NE(handle, nullptr);
        ASSERT_TRUE(handle->isVisibleTo(&view));
        drag(handle, c.dx);
        EXPECT_EQ(defaults.doubleValue(c.key), c.expected);
        // The setting and the widget are checked apart, as either could change without the other.
        EXPECT_EQ(view.findChild<QWidget*>(c.place)->width(), int(c.expected));
    }
    // A press that does not move changes nothing.
    defaults.set("combinedWidth", 900.0);
    // The layout is still pairLeft from the last row. The pointer moves by less than half a point,
    // and the stored width must stay at 900 instead of becoming 900.4.
    drag(handleIn(view.findChild<QWidget*>("leftPlace")), 0.4);
    EXPECT_EQ(defaults.doubleValue("combinedWidth"), 900);
}

// Follows one window through the modes: collapsible shows the rail, a click opens the drawer, and
// docked or floating closes it. The width dragged in the drawer is the one the docked panel then
// uses.
TEST_F(CommandsPlacesTest, CollapsedCommandsAreARailWithADrawer)
{
    defaults.set("commandPanelMode", "collapsible");
    ContentView view(mainWindowID, *model);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto* rail = view.findChild<CommandRail*>();
    ASSERT_NE(rail, nullptr);
    EXPECT_EQ(view.findChild<QWidget*>("commandsPlace")->width(), CommandRail::railWidth);
    EXPECT_EQ(view.findChild<CommandManagerView*>("commandsPanel"), nullptr);
    // The handle exists but is hidden, because the rail has a fixed width.
    EXPECT_FALSE(handleIn(view.findChild<QWidget*>("commandsPlace"))->isVisibleTo(&view));

    // The rail's count follows the library.
    const QString before = rail->countText();
    EXPECT_EQ(before.toInt(), model->commandLibrary().commands().size());
    CommandItem added;
    added.name = "uptime";
    model->commandLibrary().saveCommand(added);
    EXPECT_EQ(rail->countText().toInt(), before.toInt() + 1);

    // A click opens the drawer over the terminal's trailing edge, at the Commands width.
    QTest::mouseClick(rail, Qt::LeftButton);
    ASSERT_TRUE(view.drawerShown());
    QWidget* drawer = view.drawerPanel();
    const QWidget* frame = view.findChild<QWidget*>("terminalFrame");
    EXPECT_EQ(drawer->width(), 300);
    // It slides in from the edge.
    EXPECT_TRUE(QTest::qWaitFor([&] { return drawer->geometry().right() == frame->geometry().right(); }));
    EXPECT_NE(drawer->findChild<CommandManagerView*>(), nullptr);

    // Its edge resizes it; the docked panel and the combined panel on the right share the width.
    drag(handleIn(drawer), -80);
    EXPECT_EQ(defaults.doubleValue("commandsWidth"), 380);
    EXPECT_EQ(drawer->width(), 380);
    defaults.set("commandPanelMode", "docked");
    EXPECT_FALSE(view.drawerShown()) << "a mode change closes the drawer";
    EXPECT_FALSE(view.drawer().expanded());
    EXPECT_EQ(view.findChild<QWidget*>("commandsPlace")->width(), 380);
    defaults.set("panelLayout", "combinedRight");
    EXPECT_EQ(view.findChild<QWidget*>("rightPlace")->width(), 380);

    // Back in split and collapsible, an open drawer closes when the mode changes.
    defaults.set("panelLayout", "split");
    defaults.set("commandPanelMode", "collapsible");
    // Opens the drawer through its state and without a click, which must have the same effect in
    // the window.
    view.drawer().setExpanded(true);
    EXPECT_TRUE(view.drawerShown());
    defaults.set("commandPanelMode", "floating");
    EXPECT_FALSE(view.drawerShown());
    EXPECT_EQ(view.findChild<CommandRail*>(), nullptr);
}

// The combined panel shows Sessions at first: its Commands side is made when first chosen (by the
// switch, the setting or Commands ▸ Show), once, and shows the library then.
TEST_F(CommandsPlacesTest, CombinedPanelMakesItsCommandsSideWhenFirstChosen)
{
    CommandItem version;
    version.name = "version";
    version.group = "Cisco";
    version.text = "show version";
    // Replaces the whole library with one command, so its group is certain to be there when the
    // panel is made.
    model->commandLibrary().setCommands({version});
    defaults.set("panelLayout", "combinedLeft");
    defaults.set("panelSideTab", "sessions");
    ContentView view(mainWindowID, *model);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(view.findChild<CommandManagerView*>(), nullptr);

    defaults.set("panelSideTab", "commands");
    auto* panel = view.findChild<CommandManagerView*>("commandsPanel");
    ASSERT_NE(panel, nullptr);
    QTRY_VERIFY(panel->isVisible());
    // A group's row is found by "g:" and its name. Finding it shows that a panel made late still
    // has the library's present content.
    EXPECT_TRUE(panel->rows().indexForIdentifier("g:Cisco").isValid());
    defaults.set("panelSideTab", "sessions");
    EXPECT_FALSE(panel->isVisible());
    defaults.set("panelSideTab", "commands");
    // Switching back and forth hides and shows the same panel. A second one, or another pointer,
    // would mean that it was made again.
    EXPECT_EQ(view.findChildren<CommandManagerView*>().size(), 1);
    EXPECT_EQ(view.findChild<CommandManagerView*>(), panel);

    // A window that opens on Commands has it at once.
    ContentView second(mainWindowID, *model);
    EXPECT_NE(second.findChild<CommandManagerView*>("commandsPanel"), nullptr);
}

} // namespace
