/*
 * Exercises the floating form of the commands panel by writing settings and pressing buttons, then
 * reading back which tool window exists and what commandPanelMode holds. The fixture registers the
 * window once and afterwards looks it up by the name "commands", so no test builds it directly.
 * Two inputs decide the outcome: the stored mode and the terminating flag, which the registered
 * callback reads. A window that is closed goes away only with the deferred deletes, so the tests
 * flush before they check that it is gone.
 */
#include "gui/window/FloatingCommandsWindow.h"
#include "core/app/PanelRules.h"
#include "gui/commands/CommandManagerView.h"
#include "gui/window/WindowRegistry.h"

#include "TestAppModel.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class FloatingCommandsWindowTest : public ::testing::Test
{
protected:
    TestAppModel app;
    AppModel& model = *app.model;
    Defaults& defaults = model.defaults();
    SheetRequests& sheets = model.sheetRequests();
    // The callback passed in SetUp captures this and returns the current value, so a test can flip
    // the flag after the window is registered.
    bool terminating = false;
    PanelRules rules {defaults, sheets};
    WindowRegistry windows {model};

    void SetUp() override
    {
        FloatingCommandsWindow::registerWindow(windows, model, [this] { return terminating; });
    }
    FloatingCommandsWindow* floating() const
    {
        return qobject_cast<FloatingCommandsWindow*>(windows.toolWindow("commands"));
    }
    // Closed windows are deleted a turn later.
    static void flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    QString mode() const { return defaults.string("commandPanelMode").value_or("(none)"); }
};

TEST_F(FloatingCommandsWindowTest, FloatMovesThePanelToItsOwnWindowAndClosingGivesItBack)
{
    CommandManagerView docked(defaults, model.commandLibrary(), model.buttonBars(), model.tabsAndWindows(),
                              sheets);
    auto* floatButton = docked.findChild<QToolButton*>("mode-floating");
    ASSERT_NE(floatButton, nullptr);
    ASSERT_TRUE(floatButton->isEnabled());
    floatButton->click();
    EXPECT_EQ(mode(), "floating");
    // QPointer turns null when the window is deleted, which lets the check after flush() prove the
    // deletion without touching freed memory.
    QPointer<FloatingCommandsWindow> window = floating();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Commands");
    EXPECT_GE(window->width(), 260);
    EXPECT_GE(window->height(), 320);
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window->findChild<QToolButton*>("mode-floating")->isChecked());

    // Keep on Top follows the setting at once, and the window stays on screen.
    defaults.set("floatingCommandsOnTop", false);
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window->isVisible());
    defaults.set("floatingCommandsOnTop", true);
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    // Closed by the user: the panel goes back to the main windows.
    window->close();
    flush();
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(mode(), "collapsible");
    // The docked view's button must follow the setting back, although the change came from closing
    // the other window.
    EXPECT_FALSE(docked.findChild<QToolButton*>("mode-floating")->isChecked());
}

TEST_F(FloatingCommandsWindowTest, QuittingOrHidingThePanelKeepsItFloating)
{
    defaults.set("commandPanelMode", "floating");
    ASSERT_NE(floating(), nullptr);
    // Hiding the panel closes the window; showing it again brings the window back.
    sheets.setShowCommandManager(false);
    flush();
    EXPECT_EQ(floating(), nullptr);
    EXPECT_EQ(mode(), "floating");
    sheets.setShowCommandManager(true);
    ASSERT_NE(floating(), nullptr);

    // The same close wrote "collapsible" in the test above; with the flag set it must leave the
    // mode alone.
    terminating = true;
    floating()->close();
    flush();
    EXPECT_EQ(mode(), "floating");

    // Another mode closes the window without touching the mode again.
    terminating = false;
    // The mode is still "floating" here, so this call has to bring the window back before the next
    // step can close it.
    rules.windowAppeared();
    ASSERT_NE(floating(), nullptr);
    defaults.set("commandPanelMode", "docked");
    flush();
    EXPECT_EQ(floating(), nullptr);
    EXPECT_EQ(mode(), "docked");
}

} // namespace
