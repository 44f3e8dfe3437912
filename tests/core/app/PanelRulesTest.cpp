/*
 * Checks how stored settings and the command manager switch together decide where the commands
 * panel appears. The rules listen to both the settings and the sheet requests, and answer a change
 * at once with further settings or with requests to open or close the commands window. The fixture
 * records those requests as text in the order they come. Tests make one change, look at the
 * outcome and clear the record before the next.
 */
#include "core/app/PanelRules.h"
#include "core/app/SheetRequests.h"
#include "core/platform/Defaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class PanelRulesTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    Defaults defaults {dir.filePath("settings.json")};
    SheetRequests sheets;
    // Works on the two members above, so it has to be declared after them; it is also destroyed
    // before them.
    PanelRules rules {defaults, sheets};
    // Window requests in order: "open commands", "close commands"…
    QStringList windows;

    void SetUp() override
    {
        sheets.registerWindow("commands");
        // The rules already exist at this point, so requests made while they were built are not in
        // the record.
        QObject::connect(&sheets, &SheetRequests::windowRequested, &sheets,
                         [this](const QString& id) { windows.append("open " + id); });
        QObject::connect(&sheets, &SheetRequests::windowDismissRequested, &sheets,
                         [this](const QString& id) { windows.append("close " + id); });
    }
    // The placeholder tells a mode that was never stored from one stored as an empty string.
    QString mode() const { return defaults.string("commandPanelMode").value_or("(none)"); }
};

TEST_F(PanelRulesTest, ModesReadAsCollapsibleUnlessNamed)
{
    // Names match by exact case, so "Floating" is unknown. The empty QVariant is the case without
    // a value.
    const QList<std::pair<QVariant, CommandPanelMode>> cases {
        {QVariant(), CommandPanelMode::collapsible}, {"docked", CommandPanelMode::docked},
        {"floating", CommandPanelMode::floating},    {"Floating", CommandPanelMode::collapsible},
        {"pinned", CommandPanelMode::collapsible},   {"", CommandPanelMode::collapsible},
    };
    for (const auto& [stored, expected] : cases) {
        defaults.set("commandPanelMode", stored);
        EXPECT_EQ(PanelRules::commandPanelMode(defaults), expected) << stored.toString().toStdString();
    }
    defaults.set("commandPanelMode", "floating");
    // A floating panel has a window of its own, so the main window does not show it.
    EXPECT_FALSE(rules.commandsShownInWindow());
    defaults.set("commandPanelMode", "docked");
    EXPECT_TRUE(rules.commandsShownInWindow());
    // The switch wins over the mode: a docked panel is hidden too.
    sheets.setShowCommandManager(false);
    EXPECT_FALSE(rules.commandsShownInWindow());
}

TEST_F(PanelRulesTest, TheCommandsWindowFollowsTheModeAndTheSwitch)
{
    defaults.set("commandPanelMode", "floating");
    EXPECT_EQ(windows.first(), "open commands");
    windows.clear();
    sheets.setShowCommandManager(false);
    EXPECT_EQ(windows, QStringList({"close commands"}));
    windows.clear();
    sheets.setShowCommandManager(true);
    EXPECT_EQ(windows, QStringList({"open commands"}));
    windows.clear();
    defaults.set("commandPanelMode", "docked");
    // Looks for the request instead of comparing the whole list, so a repeated close would pass as
    // well.
    EXPECT_TRUE(windows.contains("close commands"));
    windows.clear();
    // A mode naming nothing acts as collapsible: no window.
    defaults.set("commandPanelMode", "sideways");
    EXPECT_TRUE(windows.contains("close commands"));
    EXPECT_FALSE(windows.contains("open commands"));
}

TEST_F(PanelRulesTest, LayoutChangesDockTheDrawerAndShowCommands)
{
    sheets.setShowCommandManager(false);
    // With no mode stored the panel counts as collapsible. This one change docks it, turns the
    // switch back on and selects its tab.
    defaults.set("panelLayout", "combinedRight");
    EXPECT_EQ(mode(), "docked");
    EXPECT_TRUE(sheets.showCommandManager());
    EXPECT_EQ(defaults.string("panelSideTab"), "commands");
    // Back to split keeps the docked panel.
    defaults.set("panelLayout", "split");
    EXPECT_EQ(mode(), "docked");
    // In a combined layout the switch moves the panel's tab.
    defaults.set("panelLayout", "combinedLeft");
    sheets.setShowCommandManager(false);
    EXPECT_EQ(defaults.string("panelSideTab"), "sessions");
    sheets.setShowCommandManager(true);
    EXPECT_EQ(defaults.string("panelSideTab"), "commands");
    // A floating panel stays floating in another layout; an unknown mode counts as collapsible.
    defaults.set("panelLayout", "split");
    defaults.set("commandPanelMode", "floating");
    defaults.set("panelLayout", "swapped");
    EXPECT_EQ(mode(), "floating");
    defaults.set("panelLayout", "split");
    defaults.set("commandPanelMode", "sideways");
    defaults.set("panelLayout", "pairLeft");
    EXPECT_EQ(mode(), "docked");
    // The split layout itself changes nothing.
    defaults.set("commandPanelMode", "collapsible");
    // A layout name that matches nothing counts as split, so the collapsible mode survives, unlike
    // the step to "pairLeft" above.
    defaults.set("panelLayout", "nonsense");
    EXPECT_EQ(mode(), "collapsible");
}

TEST_F(PanelRulesTest, APinnedPanelFromBeforeOpensDocked)
{
    defaults.set("commandsPinned", true);
    rules.windowAppeared();
    EXPECT_EQ(mode(), "docked");
    // A stored mode is never overruled, and the pinned setting is only read.
    defaults.set("commandPanelMode", "floating");
    windows.clear();
    // The mode does not change here, yet the window is asked for again: a floating panel has to
    // open whenever the main window appears.
    rules.windowAppeared();
    EXPECT_EQ(mode(), "floating");
    EXPECT_EQ(windows, QStringList({"open commands"}));
    EXPECT_TRUE(defaults.boolean("commandsPinned"));

    // With neither the mode nor the pinned setting stored, the window's appearance must not write
    // a default mode.
    QTemporaryDir other;
    Defaults fresh(other.filePath("settings.json"));
    SheetRequests requests;
    PanelRules unpinned(fresh, requests);
    unpinned.windowAppeared();
    EXPECT_FALSE(fresh.contains("commandPanelMode"));
}

} // namespace
