/*
 * Checks the forms the Compose panel can take, namely collapsed bar, docked pane and floating
 * window, and the moves between them. Terminal areas take the Compose state from a class-wide
 * setting that the fixture installs before a test and clears after it. Tests change the
 * composeMode setting or the state's expanded flag, or click a widget, and then look at which
 * place in the area is hidden. FloatingFixture adds a window registry, through which the floating
 * window is created and found again.
 */
#include "gui/compose/ComposeForms.h"
#include "ComposeFixture.h"

#include "gui/app/AppDelegate.h"
#include "gui/compose/ComposeCollapsedBar.h"
#include "gui/compose/ComposeFloatingBar.h"
#include "gui/compose/ComposePane.h"
#include "gui/compose/ComposeResizeHandle.h"
#include "gui/compose/FloatingComposeWindow.h"
#include "gui/tabs/TerminalArea.h"
#include "gui/terminal/TabTerminal.h"
#include "gui/terminal/TerminalContainerView.h"
#include "gui/terminal/VornTerminalView.h"
#include "gui/window/WindowRegistry.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

const QUuid secondWindow = QUuid::fromString(QStringLiteral("{5d1f8c2e-7a41-4b0e-9d3c-2f6a8e1b7c90}"));

// A move reports no button of its own and carries the held ones in `buttons`, as Qt does for real
// drags; press and release name the left button.
void sendMouse(QWidget* widget, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// The bases are built in this order and destroyed in reverse, so the state exists when the
// constructor hands it over, and the destructor withdraws it before it is deleted.
struct ComposeFormsTest
    : ::testing::Test
    , ComposeFixture
{
    ComposeFormsTest() { TerminalArea::setComposeState(state.get()); }
    ~ComposeFormsTest() override { TerminalArea::setComposeState(nullptr); }

    std::unique_ptr<TerminalArea> makeArea(const QUuid& window)
    {
        auto area
            = std::make_unique<TerminalArea>(defaults, app.model->sessionLibrary(), tabs, sheets, window);
        area->resize(900, 700);
        area->show();
        return area;
    }
};

TEST_F(ComposeFormsTest, DragClampsAndStoresTheHeight)
{
    struct Case
    {
        double moveBy;
        std::optional<double> stored;
    };
    // The height starts at 200 and grows as the handle is dragged up: -50 gives 250. Long drags
    // stop at 110 and 700, and a move of 0.4 is too small to store anything.
    const Case cases[] = {
        {-50, 250},
        {1000, 110},
        {-1000, 700},
        {0.4, std::nullopt},
    };
    for (const Case& c : cases) {
        // Clears what the previous case stored, so each drag starts from the default height again.
        defaults.remove(QStringLiteral("composeHeight"));
        ComposeResizeHandle handle(defaults);
        handle.resize(400, ComposeResizeHandle::stripHeight);
        handle.show();
        sendMouse(&handle, QEvent::MouseButtonPress, {20, 3}, Qt::LeftButton);
        sendMouse(&handle, QEvent::MouseMove, {20, 3 + c.moveBy}, Qt::LeftButton);
        sendMouse(&handle, QEvent::MouseButtonRelease, {20, 3 + c.moveBy}, Qt::NoButton);
        if (c.stored) {
            EXPECT_EQ(defaults.doubleValue(QStringLiteral("composeHeight")), *c.stored) << c.moveBy;
        } else {
            EXPECT_FALSE(defaults.contains(QStringLiteral("composeHeight")));
        }
        // With nothing stored the height reads as 200, which is what the case without a stored
        // value expects.
        EXPECT_EQ(ComposeResizeHandle::storedHeight(defaults), c.stored.value_or(200));
    }
}

TEST_F(ComposeFormsTest, BarOpensThePanelInTheActiveWindowOnly)
{
    addTab(QStringLiteral("core-sw1"));
    addTab(QStringLiteral("core-sw2"), secondWindow);
    auto first = makeArea(mainWindowID);
    auto second = makeArea(secondWindow);
    // Set explicitly, because adding the second tab selected it in the other window, and expanding
    // affects the active window alone.
    tabs.setActiveWindowID(mainWindowID);
    state->setText(QStringLiteral("a\nb\nc"));
    auto* bar = first->findChild<ComposeCollapsedBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->draftText(), "3 lines drafted");
    QTest::mouseClick(bar, Qt::LeftButton);
    EXPECT_TRUE(state->expanded());
    // Opening also asks for the keyboard focus, which the pane is to take up.
    EXPECT_TRUE(state->pendingFocus());
    EXPECT_FALSE(first->place(TerminalArea::Place::composeDocked)->isHidden());
    // Both areas share one expanded state, yet the second keeps its collapsed bar and doesn't even
    // create a pane.
    EXPECT_TRUE(second->place(TerminalArea::Place::composeDocked)->isHidden());
    EXPECT_FALSE(second->place(TerminalArea::Place::composeCollapsed)->isHidden());
    ASSERT_NE(first->composePane(), nullptr);
    EXPECT_EQ(second->composePane(), nullptr);
    QTest::mouseClick(bar, Qt::LeftButton);
    EXPECT_FALSE(state->expanded());

    // A file-browser tab shows no Compose form.
    Session fileSession(defaults);
    // Built without addTab, which makes terminal tabs; an sftp tab put in the same window and
    // selected must hide all three places.
    fileSession.name = QStringLiteral("files");
    fileSession.proto = ConnProtocol::sftp;
    auto fileTab = TerminalSession::create(fileSession, quietTabServices(defaults));
    fileTab->setWindowID(mainWindowID);
    auto all = tabs.tabs();
    all.append(fileTab);
    tabs.setTabs(all);
    tabs.selectTab(fileTab->id(), mainWindowID);
    for (auto place : {TerminalArea::Place::composeDocked, TerminalArea::Place::composeCollapsed,
                       TerminalArea::Place::composeFloating})
        EXPECT_TRUE(first->place(place)->isHidden());
}

TEST_F(ComposeFormsTest, ClickIntoTheTerminalCollapses)
{
    auto tab = addTab(QStringLiteral("core-sw1"));
    auto area = makeArea(mainWindowID);
    ComposeForms forms(*state, defaults, sheets);
    forms.installCollapseMonitor();
    // The second call checks that installing again is harmless to the presses tested below.
    forms.installCollapseMonitor();
    EXPECT_TRUE(forms.collapseMonitorInstalled());
    state->setExpanded(true);
    ComposePane* pane = area->composePane();
    ASSERT_NE(pane, nullptr);

    // A press on a button of the panel leaves it open.
    QTest::mouseClick(pane->sendButton(), Qt::LeftButton);
    EXPECT_TRUE(state->expanded());

    // A press in the terminal closes it, and the terminal still gets the press.
    VornTerminalView* view = TabTerminal::of(*tab, defaults, tabs, sheets).view();
    // Mouse input for the terminal goes to its viewport, so the presses are sent there and not to
    // the view around it.
    QWidget* target = view->viewport();
    QTest::mousePress(target, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseRelease(target, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_FALSE(state->expanded());
    // Focus can be on the view or its viewport. A null focus widget is accepted too, since a
    // platform may not activate test windows.
    EXPECT_TRUE(view->hasFocus() || target->hasFocus() || QApplication::focusWidget() == nullptr);

    // Docked never collapses.
    defaults.set(QStringLiteral("composeMode"), QStringLiteral("docked"));
    state->setExpanded(true);
    QTest::mousePress(target, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_TRUE(state->expanded());
}

struct FloatingFixture : ComposeFormsTest
{
    WindowRegistry registry {*app.model};
    ComposeForms forms {*state, defaults, sheets};

    FloatingFixture()
    {
        // Registered in the constructor, so that the window can be made as soon as a test sets the
        // mode to "floating". The members it captures are already built by then.
        registry.registerToolWindow(QStringLiteral("compose"), [this]() -> QWidget* {
            return new FloatingComposeWindow(*state, defaults, tabs, sheets);
        });
        addTab(QStringLiteral("core-sw1"));
    }

    // Null when no Compose window is open, so tests use it both to reach the window and to prove
    // it is gone.
    QWidget* window() const { return registry.toolWindow(QStringLiteral("compose")); }
};

TEST_F(FloatingFixture, FloatingOpensTheWindowAndDockHereClosesIt)
{
    auto area = makeArea(mainWindowID);
    defaults.set(QStringLiteral("composeMode"), QStringLiteral("floating"));
    ASSERT_NE(window(), nullptr);
    EXPECT_EQ(window()->size(), QSize(720, 320));
    EXPECT_EQ(window()->windowTitle(), "Compose");
    EXPECT_TRUE(window()->windowFlags() & Qt::WindowStaysOnTopHint);
    // While the text is in its own window, the area shows a bar in place of the pane, and that bar
    // holds the button used below to dock again.
    EXPECT_FALSE(area->place(TerminalArea::Place::composeFloating)->isHidden());

    defaults.set(QStringLiteral("floatingComposeOnTop"), false);
    EXPECT_FALSE(window()->windowFlags() & Qt::WindowStaysOnTopHint);

    auto* bar = area->findChild<ComposeFloatingBar*>();
    ASSERT_NE(bar, nullptr);
    bar->dockButton()->click();
    // Lets pending events run, so the window has finished closing before the registry is asked for
    // it.
    QCoreApplication::processEvents();
    // The window closes here as well, but the mode must end as "docked"; closing must not
    // overwrite it with "collapsible" as a close by hand does.
    EXPECT_EQ(defaults.string(QStringLiteral("composeMode")).value_or(QString()), "docked");
    EXPECT_EQ(window(), nullptr);
    EXPECT_FALSE(area->place(TerminalArea::Place::composeDocked)->isHidden());

    // Closed by hand while floating: back to the thin bar.
    defaults.set(QStringLiteral("composeMode"), QStringLiteral("floating"));
    ASSERT_NE(window(), nullptr);
    window()->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(defaults.string(QStringLiteral("composeMode")).value_or(QString()), "collapsible");
}

TEST_F(FloatingFixture, QuittingKeepsTheFloatingForm)
{
    defaults.set(QStringLiteral("composeMode"), QStringLiteral("floating"));
    ASSERT_NE(window(), nullptr);
    AppDelegate delegate({});
    // Marks the application as quitting before the window closes. Without this step the same close
    // would store "collapsible", and the floating form would be lost at the next start.
    delegate.applicationShouldTerminate();
    window()->close();
    EXPECT_EQ(defaults.string(QStringLiteral("composeMode")).value_or(QString()), "floating");
}

} // namespace
