/*
 * Checks the main window from its pure rules up to live widgets. The first tests call free
 * functions for layout, panel widths and titles with plain values. The fixture tests then build a
 * view, a registry or a single panel on a real model, change a setting, a tab or a request, and
 * read the result from the widgets. Settings and model are the shared state: tests write to them
 * and expect existing widgets to follow, mostly without running the event loop. Where closing or
 * deletion may be delayed, settle() runs the queue first.
 */
#include "core/app/AppModel.h"
#include "core/model/PanelLayout.h"
#include "core/platform/Defaults.h"
#include "core/session/TerminalSession.h"
#include "gui/sidebar/SessionSidebar.h"
#include "gui/tabs/TerminalArea.h"
#include "gui/window/CombinedPanel.h"
#include "gui/window/ContentView.h"
#include "gui/window/NoticeBar.h"
#include "gui/window/SheetContents.h"
#include "gui/window/SideBySidePanel.h"
#include "gui/window/WindowRegistry.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Setting text is matched with regard to case: pairRight is recognised, but PairRight falls back
// to split just like empty or unknown text. A damaged setting therefore still gives a usable
// layout.
TEST(PanelLayout, ReadsUnknownAndEmptyTextAsSplit)
{
    EXPECT_EQ(panelLayoutFromSetting(u"pairRight"), PanelLayout::pairRight);
    EXPECT_EQ(panelLayoutFromSetting(u"PairRight"), PanelLayout::split);
    EXPECT_EQ(panelLayoutFromSetting(u""), PanelLayout::split);
    EXPECT_EQ(panelLayoutFromSetting(u"sideways"), PanelLayout::split);
    EXPECT_EQ(panelLayoutTitle(PanelLayout::combinedLeft), "Both on the Left (tabs)");
    EXPECT_TRUE(isCombined(PanelLayout::combinedRight));
    EXPECT_FALSE(isCombined(PanelLayout::pairLeft));
    EXPECT_TRUE(bothOnOneSide(PanelLayout::pairLeft));
    EXPECT_FALSE(bothOnOneSide(PanelLayout::swapped));
}

TEST(PanelLayout, PlacesEachPanelByLayout)
{
    using enum PanelContent;
    struct Case
    {
        PanelLayout layout;
        bool commands;
        PanelPlaces places;
    };
    // The bool in the places tells whether the sidebar column shows. A hidden column still names
    // sessions as its content, so swapped without commands lists sessions twice: once in the
    // hidden column and once in the right place. With commands on, swapped puts them in the
    // visible column and leaves sessions on the right.
    const Case cases[] = {
        {PanelLayout::split, true, {sessions, true, empty, empty, PanelContent::commands}},
        {PanelLayout::split, false, {sessions, true, empty, empty, empty}},
        {PanelLayout::swapped, true, {PanelContent::commands, true, empty, sessions, empty}},
        {PanelLayout::swapped, false, {sessions, false, empty, sessions, empty}},
        {PanelLayout::combinedLeft, true, {combined, true, empty, empty, empty}},
        {PanelLayout::combinedRight, true, {sessions, false, empty, combined, empty}},
        {PanelLayout::pairLeft, true, {sessions, false, sideBySide, empty, empty}},
        {PanelLayout::pairRight, false, {sessions, false, empty, sideBySide, empty}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(panelPlaces(c.layout, c.commands), c.places) << toText(c.layout).toStdString();
}

TEST(PanelLayout, TerminalReachesTheTrailingEdgeOnlyWithNothingRightOfIt)
{
    struct Case
    {
        PanelLayout layout;
        bool commands;
        bool edge;
    };
    // Split depends on the commands flag, since its commands panel is what stands to the right of
    // the terminal. Swapped and combinedRight give false even with commands off, because sessions
    // still occupy the right side.
    const Case cases[] = {
        {PanelLayout::split, true, false},          {PanelLayout::split, false, true},
        {PanelLayout::swapped, false, false},       {PanelLayout::combinedLeft, true, true},
        {PanelLayout::combinedRight, false, false}, {PanelLayout::pairLeft, true, true},
        {PanelLayout::pairRight, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(terminalReachesTrailingEdge(c.layout, c.commands), c.edge)
            << toText(c.layout).toStdString();
}

TEST(SideBySideWidths, SessionsColumnKeepsRoomForCommands)
{
    // The column gets the wanted width within two limits. It leaves 256 for the rest, 240 for
    // commands and 16 for the divider, so 500 wanted in 580 becomes 580 - 256 = 324. It is also at
    // least 180, and this limit wins in a narrow panel: of 300, 180 go to sessions and 16 to the
    // divider, which leaves commands 104.
    EXPECT_EQ(sidebyside::sessionsColumnWidth(580, 260), 260);
    EXPECT_EQ(sidebyside::sessionsColumnWidth(580, 500), 324);
    EXPECT_EQ(sidebyside::sessionsColumnWidth(580, 100), 180);
    EXPECT_EQ(sidebyside::sessionsColumnWidth(300, 260), 180) << "narrow panel: commands get 104";
}

TEST(SideBySideWidths, RoomRuleOnlyWidens)
{
    // The room needed is the sessions width plus 256: 400 + 256 = 656, more than the present 580.
    // For 900 the sum of 1156 is capped at 1100. For 200 the sum of 456 already fits, so no new
    // width is returned, and with the flag false there is none either.
    EXPECT_EQ(sidebyside::roomFor(400, 580, true), 656);
    EXPECT_EQ(sidebyside::roomFor(900, 580, true), 1100);
    EXPECT_EQ(sidebyside::roomFor(200, 580, true), std::nullopt);
    EXPECT_EQ(sidebyside::roomFor(400, 580, false), std::nullopt);
}

TEST(SideBySideWidths, DraggingMovesTheWholePanel)
{
    using R = sidebyside::DragResult;
    // The first number is the sessions width, the second the whole panel, and their difference
    // stays the same through a drag. Here it is 320: 260 + 100 = 360 and 360 + 320 = 680. Limits
    // apply to the sessions width first, and the panel moves only by what is left: -200 would give
    // 60, which is raised to 180, so the panel shrinks by 80 and not 200. At the upper end, 700 +
    // 200 stops at 760 and the panel grows by 60.
    EXPECT_EQ(sidebyside::drag(260, 580, 100, false), (R {360, 680}));
    EXPECT_EQ(sidebyside::drag(260, 580, -200, false), (R {180, 500}));
    EXPECT_EQ(sidebyside::drag(700, 1000, 200, false), (R {760, 1060}));
    EXPECT_EQ(sidebyside::drag(180, 440, -50, false), (R {180, 440}));
    EXPECT_EQ(sidebyside::drag(260, 580, -100, true), (R {360, 680})) << "swapped: left widens";
    EXPECT_EQ(sidebyside::drag(260, 580, 50, true), (R {210, 530}));
}

TEST(WindowTitle, FollowsTheSelectedTab)
{
    EXPECT_EQ(windowTitleFor(std::nullopt), (WindowTitle {"Vornhelm", "Terminal & Remote Sessions"}));
    // An empty middle field means that the tab has no title from its host, and the address takes
    // the second line. Once that field is set, as with vim, it replaces the address, while the
    // name stays first.
    EXPECT_EQ(windowTitleFor(TabTitleInfo {"core-1", "", "admin@10.0.0.1:22"}),
              (WindowTitle {"core-1", "admin@10.0.0.1:22"}));
    EXPECT_EQ(windowTitleFor(TabTitleInfo {"core-1", "vim", "admin@10.0.0.1:22"}),
              (WindowTitle {"core-1", "vim"}));
}

class WindowTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    Defaults defaults {dir.filePath("settings.json")};
    std::unique_ptr<AppModel> model;

    void SetUp() override
    {
        model = std::make_unique<AppModel>(defaults, dir.filePath("data"), dir.filePath("former.json"));
    }

    // A demo tab in the window, selected there; it is not connected.
    std::shared_ptr<TerminalSession> addTab(const QUuid& window, const QString& name)
    {
        Session session(defaults);
        session.name = name;
        session.proto = ConnProtocol::telnet;
        session.host = QStringLiteral("r1.example");
        session.port = 23;
        session.username = QStringLiteral("admin");
        TerminalSession::Services services;
        services.defaults = &defaults;
        // Only the settings are supplied as a service. The window is set before the tab joins the
        // model, so the tab already belongs to a window when it is listed.
        auto tab = TerminalSession::create(session, services);
        tab->setWindowID(window);
        auto tabs = model->tabsAndWindows().tabs();
        tabs.append(tab);
        // The list is changed as a copy and written back whole. Selection comes last, when the
        // model already holds the tab that the id refers to. Since each call selects its new tab,
        // the last one added to a window is the selected one.
        model->tabsAndWindows().setTabs(tabs);
        model->tabsAndWindows().selectTab(tab->id(), window);
        return tab;
    }

    static void settle()
    {
        QCoreApplication::processEvents();
        // Objects handed to deleteLater() outside a running event loop are not removed by
        // processEvents() alone, hence this second call.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_F(WindowTest, NoTabShowsTheProductTitle)
{
    ContentView view(mainWindowID, *model);
    EXPECT_EQ(view.titles(), (WindowTitle {"Vornhelm", "Terminal & Remote Sessions"}));
    EXPECT_TRUE(view.windowTitle().startsWith("Vornhelm"));
}

TEST_F(WindowTest, ToolbarAsksForQuickConnectAndANewSession)
{
    defaults.set("defaultFontSize", 16.0);
    // Both kinds need a factory before the actions are triggered. Without one the action is
    // disabled, and trigger() on a disabled action does nothing.
    for (SheetKind kind : {SheetKind::quickConnect, SheetKind::sessionEditor})
        SheetContents::of(model->sheetRequests()).add(kind, [](QWidget* window) {
            return new QDialog(window);
        });
    ContentView view(mainWindowID, *model);
    auto* quick = view.findChild<QAction*>("quickConnectAction");
    auto* add = view.findChild<QAction*>("newSessionAction");
    ASSERT_TRUE(quick && add);
    EXPECT_EQ(quick->text(), "Quick Connect");
    EXPECT_EQ(add->text(), "New Session");
    // Only the start is compared; the text after the bracket is left open.
    EXPECT_TRUE(quick->toolTip().startsWith("Quick Connect — connect to a host without saving it ("));

    quick->trigger();
    EXPECT_TRUE(model->sheetRequests().showQuickConnect());
    add->trigger();
    ASSERT_TRUE(model->sheetRequests().editingSession());
    // A new session with every default, the settings in force included.
    EXPECT_EQ(model->sheetRequests().editingSession()->fontSize, 16.0);
    // The action only places a request. The new session must not enter the library merely because
    // its editor was opened.
    EXPECT_FALSE(model->sessionLibrary().sessions().contains(*model->sheetRequests().editingSession()));
}

TEST_F(WindowTest, TabKeysSelectAndCloseInTheirOwnWindow)
{
    ContentView view(mainWindowID, *model);
    const QUuid other = QUuid::createUuid();
    auto a = addTab(mainWindowID, "a");
    auto b = addTab(mainWindowID, "b");
    auto c = addTab(mainWindowID, "c");
    auto elsewhere = addTab(other, "elsewhere");

    // Tab c was added last and is selected at this point, so choosing the first tab is a real
    // change.
    view.findChild<QAction*>("selectTab1Action")->trigger();
    EXPECT_EQ(model->tabsAndWindows().selectedTab(mainWindowID), a);
    // Nine is always the last tab of the window.
    view.findChild<QAction*>("selectTab9Action")->trigger();
    EXPECT_EQ(model->tabsAndWindows().selectedTab(mainWindowID), c);

    view.findChild<QAction*>("closeTabAction")->trigger();
    EXPECT_EQ(model->tabsAndWindows().tabsInWindow(mainWindowID).size(), 2);
    // Closing c, the last tab of three, moves the selection to its neighbour b. The other window
    // keeps its own selection.
    EXPECT_EQ(model->tabsAndWindows().selectedTab(mainWindowID), b);
    EXPECT_EQ(model->tabsAndWindows().selectedTab(other), elsewhere);
}

TEST_F(WindowTest, StoreAndKeyringNoticesShowInABarUntilDismissed)
{
    model->sheetRequests().clearStoreNotices(); // what this fixture's start-up had to say
    ContentView first(mainWindowID, *model);
    ContentView second(QUuid::createUuid(), *model);
    // isVisible() is true only for a widget whose window is shown, so this view has to be shown
    // for the bar checks to mean anything. The second view stays unshown, which is why its bar is
    // checked with isHidden() instead.
    first.show();
    auto* bar = first.findChild<NoticeBar*>();
    ASSERT_TRUE(bar);
    EXPECT_FALSE(bar->isVisible());

    SheetRequests& requests = model->sheetRequests();
    const QString unreadable
        = QStringLiteral("sessions.json could not be read; it was kept as sessions.json.unreadable-1 <b>");
    requests.addStoreNotice(unreadable);
    requests.addStoreNotice(QStringLiteral("Passwords cannot be saved: the keyring cannot be reached."));
    EXPECT_TRUE(bar->isVisible());
    // Notices appear in the order they were added, one per line. The <b> at the end must come back
    // unchanged.
    EXPECT_EQ(bar->text(), unreadable + "\nPasswords cannot be saved: the keyring cannot be reached.");
    // The window stays usable under it.
    EXPECT_TRUE(first.isEnabled());
    EXPECT_FALSE(QApplication::activeModalWidget());

    // Dismissed in one window, gone in every window, and not shown again in this run.
    bar->dismissButton()->click();
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(requests.storeNotices().isEmpty());
    EXPECT_TRUE(second.findChild<NoticeBar*>()->isHidden());
    // The same text as before its dismissal: adding it again must not bring the bar back.
    requests.addStoreNotice(unreadable);
    EXPECT_FALSE(bar->isVisible());
}

TEST_F(WindowTest, TitleFollowsTheSelectedTabOfItsOwnWindow)
{
    const QUuid other = QUuid::createUuid();
    ContentView view(mainWindowID, *model);
    auto first = addTab(mainWindowID, "core-1");
    // The port given in addTab(), 23, does not appear in the address line.
    EXPECT_EQ(view.titles(), (WindowTitle {"core-1", "admin@r1.example"}));
    addTab(other, "elsewhere");
    EXPECT_EQ(view.titles().title, "core-1") << "another window's tab changes nothing";

    // The host's title arrives with the next frame.
    first->receive("\x1b]2;vim notes\x07");
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.titles() == WindowTitle {"core-1", "vim notes"}; }, 2000));
    first->setCustomTitle(QStringLiteral("edge"));
    EXPECT_EQ(view.titles().title, "edge");

    auto second = addTab(mainWindowID, "core-2");
    EXPECT_EQ(view.titles().title, "core-2");
    // The change to the unselected tab is kept, though not shown: once core-2 closes and the
    // selection returns to this tab, the new title appears.
    first->setCustomTitle(QStringLiteral("ignored"));
    EXPECT_EQ(view.titles().title, "core-2") << "only the selected tab is followed";
    model->tabsAndWindows().closeTab(*second);
    EXPECT_EQ(view.titles().title, "ignored");
    model->tabsAndWindows().closeTab(*first);
    EXPECT_EQ(view.titles().title, "Vornhelm");
}

TEST_F(WindowTest, AccentFollowsTheStoredLook)
{
    defaults.set("appearance", "classic");
    ContentView view(mainWindowID, *model);
    ASSERT_TRUE(view.tint().has_value());
    EXPECT_EQ(view.palette().color(QPalette::Highlight), QColor::fromRgbF(0.1f, 0.44f, 0.84f));
    defaults.set("appearance", "midnight");
    EXPECT_EQ(view.tint(), QColor::fromRgbF(0.3f, 0.55f, 1.0f));
    // Appearance names are matched with regard to case, so Classic counts as unknown and gives no
    // tint. The palette then has to return to the application's highlight colour and not keep the
    // midnight one.
    for (const char* none : {"dark", "Classic", "system"}) {
        defaults.set("appearance", none);
        EXPECT_FALSE(view.tint().has_value()) << none;
    }
    EXPECT_EQ(view.palette().color(QPalette::Highlight), QApplication::palette().color(QPalette::Highlight));
}

TEST_F(WindowTest, TerminalAreaShowsOnlyThisWindowsSelectedTab)
{
    // The inner block destroys the view before the last checks. Its tabs must go with it, while
    // the tab of the other window stays, although no view was ever built for that one.
    const QUuid other = QUuid::createUuid();
    {
        ContentView view(mainWindowID, *model);
        auto* area = view.findChild<TerminalArea*>();
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(area->windowID(), mainWindowID);
        EXPECT_EQ(area->content(), TerminalArea::Content::none);
        addTab(other, "elsewhere");
        EXPECT_EQ(area->content(), TerminalArea::Content::none);
        auto tab = addTab(mainWindowID, "core-1");
        EXPECT_EQ(area->content(), TerminalArea::Content::terminal);
        EXPECT_TRUE(view.isAncestorOf(area->contentView()));
    }
    settle();
    EXPECT_TRUE(model->tabsAndWindows().tabsInWindow(mainWindowID).isEmpty())
        << "the window took its tabs along";
    EXPECT_EQ(model->tabsAndWindows().tabsInWindow(other).size(), 1);
}

TEST_F(WindowTest, LayoutSettingRebuildsThePlaces)
{
    defaults.set("panelLayout", "nonsense");
    ContentView view(mainWindowID, *model);
    EXPECT_EQ(view.layout(), PanelLayout::split);
    defaults.set("panelLayout", "pairRight");
    EXPECT_EQ(view.layout(), PanelLayout::pairRight);
    EXPECT_NE(view.findChild<SideBySidePanel*>(), nullptr);
    EXPECT_FALSE(view.sidebarShown());
    EXPECT_TRUE(view.terminalEdgeShown(Qt::LeftEdge))
        << "no sidebar column: the leading edge is the window's";
    EXPECT_FALSE(view.terminalEdgeShown(Qt::RightEdge));
    defaults.set("panelLayout", "combinedLeft");
    EXPECT_FALSE(view.terminalEdgeShown(Qt::LeftEdge));
    EXPECT_TRUE(view.terminalEdgeShown(Qt::RightEdge));
    // Checked without running the event loop: the old panel must have left the view by the time
    // the setting is written.
    EXPECT_EQ(view.findChild<SideBySidePanel*>(), nullptr);
    EXPECT_NE(view.findChild<CombinedPanel*>(), nullptr);
    EXPECT_TRUE(view.sidebarShown());
}

TEST_F(WindowTest, SessionSidebarKeepsItsStateAcrossLayouts)
{
    ContentView view(mainWindowID, *model);
    auto* sidebar = view.findChild<SessionSidebar*>();
    ASSERT_NE(sidebar, nullptr);
    EXPECT_TRUE(view.findChild<QWidget*>("sidebarColumn")->isAncestorOf(sidebar));
    sidebar->filterField()->setText("core");

    // With commands off, swapped has two places for sessions, the hidden column and the right
    // place, which gives the two sidebars counted below. The existing sidebar must move to the
    // visible place, or its filter text would seem lost to the user.
    model->sheetRequests().setShowCommandManager(false);
    defaults.set("panelLayout", "swapped");
    EXPECT_TRUE(view.findChild<QWidget*>("rightPlace")->isAncestorOf(sidebar))
        << "the kept one goes where it shows";
    EXPECT_EQ(view.findChildren<SessionSidebar*>().size(), 2) << "the hidden column has one of its own";
    for (const char* layout : {"combinedLeft", "pairRight", "split"}) {
        defaults.set("panelLayout", layout);
        EXPECT_TRUE(view.findChildren<SessionSidebar*>().contains(sidebar)) << layout;
        EXPECT_EQ(sidebar->filterField()->text(), "core") << layout;
    }
    // Back in split, only the sidebar column holds sessions, so the extra sidebar is gone and the
    // kept one remains.
    EXPECT_EQ(view.findChildren<SessionSidebar*>().size(), 1);
    defaults.set("panelLayout", "pairRight");
    EXPECT_TRUE(view.findChild<SideBySidePanel*>()->isAncestorOf(sidebar));
    defaults.set("panelLayout", "combinedRight");
    EXPECT_TRUE(view.findChild<CombinedPanel*>()->isAncestorOf(sidebar));
}

TEST_F(WindowTest, KeyWindowBecomesActiveAndOthersOpenBehindIt)
{
    const QUuid second = QUuid::createUuid();
    const QUuid third = QUuid::createUuid();
    addTab(mainWindowID, "router");
    WindowRegistry windows(*model);
    auto* main = windows.open(mainWindowID);
    EXPECT_TRUE(main->isActive());
    auto* other = windows.open(second);
    // Whether a new window becomes active depends on the tabs of the one active before it. The
    // main window has router, so the second opens behind it. The second has no tabs, so the third
    // takes over further down.
    EXPECT_FALSE(other->isActive()) << "opened behind a window with tabs";
    QApplication::setActiveWindow(other);
    QCoreApplication::processEvents();
    EXPECT_TRUE(other->isActive());
    EXPECT_FALSE(main->isActive());

    auto* last = windows.open(third);
    EXPECT_TRUE(last->isActive()) << "the active window has no tabs";
}

TEST_F(WindowTest, SecondWindowClosesWithItsLastTabAndTakesOnlyItsTabs)
{
    const QUuid second = QUuid::createUuid();
    auto mainTab = addTab(mainWindowID, "core-1");
    auto otherTab = addTab(second, "router");
    WindowRegistry windows(*model);
    windows.open(mainWindowID);
    windows.open(second);
    EXPECT_EQ(windows.window(second)->titles().title, "router");

    model->tabsAndWindows().closeTab(*otherTab);
    // Both windows lose their last tab, but only the second closes. The main one stays open and
    // falls back to the product title.
    model->tabsAndWindows().closeTab(*mainTab);
    settle();
    EXPECT_EQ(windows.window(second), nullptr);
    ASSERT_NE(windows.window(mainWindowID), nullptr) << "the main window stays";
    EXPECT_EQ(windows.window(mainWindowID)->titles().title, "Vornhelm");
}

TEST_F(WindowTest, ClosingAWindowClosesItsOwnTabs)
{
    const QUuid second = QUuid::createUuid();
    addTab(mainWindowID, "core-1");
    addTab(second, "a");
    addTab(second, "b");
    WindowRegistry windows(*model);
    windows.open(mainWindowID);
    windows.dismiss(windows.open(second)->windowID());
    settle();
    EXPECT_TRUE(model->tabsAndWindows().tabsInWindow(second).isEmpty());
    // The selection entry of the window must go as well, not just its tabs, so that no closed
    // window stays behind as a key.
    EXPECT_FALSE(model->tabsAndWindows().selectedTabIDs().contains(second));
    EXPECT_EQ(model->tabsAndWindows().tabsInWindow(mainWindowID).size(), 1);
}

TEST_F(WindowTest, CombinedSwitchLeavesFloatingForDocked)
{
    defaults.set("commandPanelMode", "floating");
    defaults.set("panelSideTab", "commands");
    CombinedPanel panel(model->defaults(), model->sheetRequests(), new QWidget, [] { return new QWidget; });
    // While commands float, the panel shows sessions even though the stored tab says commands.
    // Choosing commands sets the mode to docked, and going back to sessions neither undoes that
    // nor turns the command manager off.
    EXPECT_EQ(panel.selection(), "sessions");
    panel.choose("commands");
    EXPECT_EQ(defaults.string("commandPanelMode"), "docked");
    EXPECT_EQ(panel.selection(), "commands");
    model->sheetRequests().setShowCommandManager(true);
    panel.choose("sessions");
    EXPECT_TRUE(model->sheetRequests().showCommandManager());
    EXPECT_EQ(defaults.string("commandPanelMode"), "docked");
}

TEST_F(WindowTest, SideBySideShowingCommandsMakesRoom)
{
    model->sheetRequests().setShowCommandManager(false);
    defaults.set("combinedSessionsWidth", 400.0);
    defaults.set("combinedWidth", 580.0);
    SideBySidePanel panel(model->defaults(), model->sheetRequests(), new QWidget, new QWidget);
    // Commands must be off when the panel is built, so that this call is a change from hidden to
    // shown. Of 580, sessions take 400 and leave 180, less than the 256 needed for commands and
    // divider, so the stored width becomes 400 + 256 = 656.
    model->sheetRequests().setShowCommandManager(true);
    EXPECT_EQ(defaults.doubleValue("combinedWidth"), 656);
}

TEST_F(WindowTest, DividerDragResizesTheLivePanel)
{
    // A drag writes the widths on every step: the window must resize the panel it has, not
    // replace it (and the divider under the pointer) on the first step.
    defaults.set("panelLayout", "pairLeft");
    defaults.set("combinedSessionsWidth", 260.0);
    defaults.set("combinedWidth", 580.0);
    model->sheetRequests().setShowCommandManager(true);
    ContentView view(mainWindowID, *model);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QPointer<SideBySidePanel> panel = view.findChild<SideBySidePanel*>();
    ASSERT_TRUE(panel);
    // QPointer turns null if the divider is deleted, so the loop can stop at the step where this
    // happens instead of sending an event to a dead widget.
    QPointer<QWidget> divider = panel->findChild<QWidget*>("panelDivider");
    ASSERT_TRUE(divider);
    EXPECT_EQ(panel->width(), 580);

    const QPointF local(8, 200);
    // Taken once, before the drag. The divider moves along with the panel, so each event carries a
    // global position counted from this fixed point, and dx is the whole distance so far, not the
    // last step.
    const QPointF start = divider->mapToGlobal(local);
    auto send = [&](QEvent::Type type, double dx, Qt::MouseButtons buttons) {
        QMouseEvent event(type, local, start + QPointF(dx, 0), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(divider, &event);
    };
    send(QEvent::MouseButtonPress, 0, Qt::LeftButton);
    for (int dx = 10; dx <= 100; dx += 10) {
        send(QEvent::MouseMove, dx, Qt::LeftButton);
        ASSERT_TRUE(divider) << "the divider went away during the drag, at " << dx;
        // Lets layout work and posted events run between steps, as in a real drag, so that a
        // delayed replacement of the panel would show up here.
        QCoreApplication::processEvents();
    }
    send(QEvent::MouseButtonRelease, 100, Qt::NoButton);
    settle();
    // 260 + 100 = 360 for sessions and 580 + 100 = 680 for the panel, so commands and divider keep
    // their 320. Adding up the steps instead of using the whole distance would give far more.
    EXPECT_EQ(defaults.doubleValue("combinedSessionsWidth"), 360);
    EXPECT_EQ(defaults.doubleValue("combinedWidth"), 680);
    ASSERT_TRUE(panel);
    EXPECT_EQ(view.findChild<SideBySidePanel*>(), panel.data());
    EXPECT_EQ(panel->width(), 680);
    EXPECT_EQ(panel->sessionsColumnWidth(), 360);
}

} // namespace
