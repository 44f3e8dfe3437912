/*
 * Checks the command panel in three parts: its tree of groups and commands with search and
 * selection, the preview that opens when the mouse rests on a row, and its place in the main
 * window. Changes in the library and the button bars flow into the rows, while clicks in the tree
 * flow back into the panel's state and the stored settings. Rows are looked up by identifier, with
 * "g:" before a group's path and an id derived from the command otherwise. The small template
 * badge is tested by itself.
 */
#include "gui/commands/CommandManagerView.h"
#include "core/commands/CommandPanelState.h"
#include "core/commands/CommandRows.h"
#include "core/commands/CommandTreeModel.h"
#include "core/model/WindowIDs.h"
#include "gui/commands/CommandPreview.h"
#include "gui/commands/CommandTreeView.h"
#include "gui/commands/TemplateBadge.h"
#include "gui/platform/ShownText.h"
#include "gui/window/CombinedPanel.h"
#include "gui/window/CommandRail.h"
#include "gui/window/ContentView.h"

#include "CheckedModel.h"
#include "CommandItems.h"
#include "QtPrinters.h"
#include "TestAppModel.h"

#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

// The panel is declared last so that it is destroyed first, while the model, library and settings
// it was given still exist.
class CommandManagerViewTest : public ::testing::Test
{
protected:
    TestAppModel app;
    AppModel& model = *app.model;
    CommandLibrary& library = model.commandLibrary();
    QList<CommandItem> commands;
    std::unique_ptr<CommandManagerView> panel;

    void SetUp() override
    {
        // Tests pick these by index, so their order matters: 1 holds the {port} blank, 3 is not on
        // a bar at first, and 4 is the steps command appended below. The first two write the same
        // group with and without spaces around the slash.
        commands = {command("show vlan", "Cisco / Switching", "show vlan brief"),
                    command("trunk", "Cisco/Switching", "conf t\ninterface {port}\n"),
                    command("version", "Cisco", "show version"), command("ip", "Linux", "ip a")};
        CommandItem steps = command("login", "Linux", "");
        steps.useSteps = true;
        CommandStep first;
        first.wait = QStringLiteral("login: | Username:");
        first.send = QStringLiteral("admin");
        CommandStep second;
        // An empty send leaves just the Enter, which the preview shows as a return sign.
        second.send.clear();
        steps.steps = {first, second};
        commands.append(steps);
        library.setCommands(commands);
        library.setSavedGroupPaths({});
        // One group path per line. It is stored before the panel is built so that the groups start
        // open; a row inside a closed group has no rectangle to click on.
        model.defaults().set("expandedCommandGroups", "Cisco\nCisco/Switching\nLinux");
        panel = std::make_unique<CommandManagerView>(model.defaults(), library, model.buttonBars(),
                                                     model.tabsAndWindows(), model.sheetRequests());
        panel->resize(320, 600);
        panel->show();
        // Row rectangles and mouse events need a shown window. A fatal failure in SetUp keeps the
        // test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    }

    // Looked up on each call and not kept, because a search or a library change can rebuild the
    // rows and leave an old index stale.
    QModelIndex row(const CommandItem& c) const
    {
        return panel->rows().indexForIdentifier(commandrows::commandRowID(c.id));
    }
    // visualRect() is in viewport coordinates, so mouse events aimed at this point must go to the
    // viewport and not to the tree.
    QPoint centre(const QModelIndex& index) const { return panel->treeView()->visualRect(index).center(); }
    void moveTo(const QModelIndex& index) { QTest::mouseMove(panel->treeView()->viewport(), centre(index)); }
};

TEST_F(CommandManagerViewTest, FollowsTheLibraryAndSearches)
{
    // Attached before the first change, so that it watches the edits, the collapsing and the
    // search below; its messages are read at the very end.
    CheckedModel checked(&panel->rows());
    QTreeView* tree = panel->treeView();
    EXPECT_TRUE(tree->isExpanded(panel->rows().indexForIdentifier("g:Cisco/Switching")));
    EXPECT_TRUE(tree->isExpanded(panel->rows().indexForIdentifier("g:Linux")));
    // The count includes subgroups: "version" in Cisco itself plus the two commands in
    // Cisco/Switching make 3.
    EXPECT_EQ(panel->rows().indexForIdentifier("g:Cisco").data(CommandTreeModel::CountRole).toInt(), 3);

    // Saved commands, groups and bar buttons reach the rows.
    CommandItem edited = commands[2];
    // The copy keeps its id, so the save renames the existing row, and row() still finds it.
    edited.name = QStringLiteral("show ver");
    library.saveCommand(edited);
    EXPECT_EQ(row(edited).data().toString(), "show ver");
    library.addCommandGroup("Juniper");
    EXPECT_TRUE(panel->rows().indexForIdentifier("g:Juniper").isValid());
    EXPECT_FALSE(row(commands[3]).data(CommandTreeModel::OnBarRole).toBool());
    model.buttonBars().addCommandToBar(commands[3], model.buttonBars().addBar("Bar", true));
    EXPECT_TRUE(row(commands[3]).data(CommandTreeModel::OnBarRole).toBool());

    // Collapsing a group in the view stores it; so does double-clicking a lone group.
    tree->collapse(panel->rows().indexForIdentifier("g:Linux"));
    EXPECT_EQ(model.defaults().string("expandedCommandGroups"), "Cisco\nCisco/Switching");
    const QPoint cisco = tree->visualRect(panel->rows().indexForIdentifier("g:Cisco")).center();
    // The plain click first makes Cisco the sole selected row, which the double click then acts
    // on.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, cisco);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, cisco);
    // Closing Cisco removes just its own line. Cisco/Switching keeps its entry although its parent
    // now hides it.
    EXPECT_EQ(model.defaults().string("expandedCommandGroups"), "Cisco/Switching");
    EXPECT_FALSE(tree->isExpanded(panel->rows().indexForIdentifier("g:Cisco")));

    // Search, and the clear button while there is text.
    QToolButton* clear = panel->findChild<QToolButton*>("clearSearchButton");
    ASSERT_NE(clear, nullptr);
    EXPECT_FALSE(clear->isVisible());
    // Spaces around the search text and its case are ignored, so " VLAN " finds "show vlan" and
    // nothing else in the fixture.
    QTest::keyClicks(panel->searchField(), " VLAN ");
    EXPECT_TRUE(clear->isVisible());
    EXPECT_TRUE(panel->rows().isSearching());
    // While searching, the first top-level row is a header that carries the number of matches and
    // has the results below it.
    const QModelIndex header = panel->rows().index(0, 0);
    EXPECT_EQ(header.data().toString(), "1 match");
    EXPECT_TRUE(tree->isExpanded(header));
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(panel->searchField()->text(), "");
    EXPECT_FALSE(panel->rows().isSearching());
    EXPECT_EQ(CheckedModel::messages(), QStringList());
}

TEST_F(CommandManagerViewTest, SelectionSurvivesTheSearch)
{
    QWidget* viewport = panel->treeView()->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, centre(row(commands[0])));
    // With Control held, the group joins the selected command instead of replacing it.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier,
                      centre(panel->rows().indexForIdentifier("g:Linux")));
    EXPECT_EQ(panel->state().selection(),
              (QSet<QString> {commandrows::commandRowID(commands[0].id), "g:Linux"}));
    // The selected command is in Cisco/Switching, but the selected group decides the target.
    EXPECT_EQ(panel->state().targetGroup(), "Linux");

    // The results show no groups; the selected group stays selected while it is not listed.
    panel->searchField()->setText("vlan");
    // The panel's state remembers identifiers apart from the tree's own selection. It still counts
    // 2 while the tree can show just one of them, and that is what lets the group be selected
    // again once the search is cleared.
    EXPECT_EQ(panel->state().selection().size(), 2);
    EXPECT_TRUE(panel->treeView()->selectionModel()->isSelected(row(commands[0])));
    panel->searchField()->clear();
    EXPECT_TRUE(panel->treeView()->selectionModel()->isSelected(panel->rows().indexForIdentifier("g:Linux")));
}

TEST_F(CommandManagerViewTest, PreviewOpensAfterRestAndClosesOnLeaving)
{
    QTimer& timer = panel->previewTimer();
    CommandPreview* preview = panel->preview();
    // The real delay is checked first, because the test changes the interval further down.
    EXPECT_EQ(timer.interval(), 450);

    // Resting on a row opens its preview, beside the row's leading edge and without the focus.
    moveTo(row(commands[4]));
    EXPECT_TRUE(timer.isActive());
    EXPECT_FALSE(preview->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(preview->isVisible(), 5000);
    EXPECT_EQ(preview->titleText(), "login");
    EXPECT_EQ(preview->groupText(), "Linux");
    // Each step becomes a numbered line with its wait, an arrow and what it sends; the second step
    // has no wait, so its line holds the Enter sign alone.
    EXPECT_EQ(preview->bodyText(), QStringLiteral("1. wait login: | Username: \u2192 admin\n2. \u23CE"));
    EXPECT_EQ(preview->factTexts(), QStringList {QStringLiteral("2 steps \u00B7 waits for prompts")});
    const QPoint rowLeft = panel->treeView()->viewport()->mapToGlobal(QPoint(0, 0));
    // Either side will do, as long as the preview does not lie across the tree's left edge.
    EXPECT_TRUE(preview->geometry().right() < rowLeft.x() || preview->geometry().left() > rowLeft.x());
    // The preview must not become the active window, or typing would no longer reach the panel.
    EXPECT_FALSE(preview->isActiveWindow());
    EXPECT_TRUE(preview->testAttribute(Qt::WA_ShowWithoutActivating));

    // Another row: closed at once, the wait starts over (a long wait makes the crossing fast).
    timer.setInterval(60000);
    moveTo(row(commands[1]));
    EXPECT_FALSE(preview->isVisible());
    EXPECT_TRUE(timer.isActive());
    moveTo(row(commands[0]));
    EXPECT_TRUE(timer.isActive());
    EXPECT_GT(timer.remainingTime(), 50000);
    // Groups have no preview.
    moveTo(panel->rows().indexForIdentifier("g:Cisco"));
    EXPECT_FALSE(timer.isActive());

    // Leaving cancels; coming back waits the whole delay again.
    moveTo(row(commands[1]));
    // sendEvent() delivers at once and does not take ownership, so the same event object can be
    // sent a second time below. It goes to the viewport, which is where the mouse moves go too.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(panel->treeView()->viewport(), &leave);
    EXPECT_FALSE(timer.isActive());
    timer.setInterval(450);
    // The pointer already stood at the centre of this row, and a move to the same point might
    // bring no event. Ten pixels to the side is still the same row.
    QTest::mouseMove(panel->treeView()->viewport(), centre(row(commands[1])) + QPoint(10, 0));
    EXPECT_TRUE(timer.isActive());
    QTRY_VERIFY_WITH_TIMEOUT(preview->isVisible(), 5000);
    EXPECT_EQ(preview->groupText(), QStringLiteral("Cisco \u25B8 Switching"));
    EXPECT_EQ(preview->bodyText(), "conf t\ninterface {port}\n");
    EXPECT_EQ(preview->factTexts(), QStringList {"Presses Enter"});
    QCoreApplication::sendEvent(panel->treeView()->viewport(), &leave);
    EXPECT_FALSE(preview->isVisible());
}

// {host} and {username} are not asked for, so they are missing from the tooltip, and a text with
// just these two hides the badge and empties its tooltip.
TEST(TemplateBadgeTest, NamesTheBlanksOrTakesNoRoom)
{
    TemplateBadge badge;
    badge.setText("interface {port}\nswitchport access vlan {vlan} {host}");
    EXPECT_FALSE(badge.isHidden());
    EXPECT_EQ(badge.toolTip(), plainToolTip("Asks for port, vlan when you run it"));
    badge.setText("show {username} {host}");
    EXPECT_TRUE(badge.isHidden());
    EXPECT_EQ(badge.toolTip(), "");
}

// A new user starts with the combined panel: its Commands side shows the panel; the split layout
// shows it docked in its own place beside the terminal, or collapsed to the rail.
TEST(CommandsPlaceTest, WindowsShowTheCommandsPanel)
{
    // Declared before the window, so the model outlives the widgets built on it.
    TestAppModel app;
    app.model->commandLibrary().setCommands({command("ver", "Cisco", "show version")});
    ContentView window(mainWindowID, *app.model);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* combined = window.findChild<CombinedPanel*>();
    ASSERT_NE(combined, nullptr);
    combined->choose("commands");
    auto* panel = combined->findChild<CommandManagerView*>("commandsPanel");
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->rows().indexForIdentifier("g:Cisco").isValid());

    // The open window follows the changed setting without being rebuilt by the test.
    app.defaults.set("panelLayout", "split");
    EXPECT_NE(window.findChild<QWidget*>("commandsPlace")->findChild<CommandRail*>(), nullptr)
        << "collapsible, the default: the rail";
    app.defaults.set("commandPanelMode", "docked");
    // Looked up again inside the docked place, since the earlier pointer was to the panel inside
    // the combined one.
    panel = window.findChild<QWidget*>("commandsPlace")->findChild<CommandManagerView*>("commandsPanel");
    ASSERT_NE(panel, nullptr);
    // Widgets put in a shown layout show on the next turn of the event loop.
    QTRY_VERIFY(panel->isVisible());
}

} // namespace
