/*
 * Tests the Break Time submenu as it appears in the app's view menu. Fetched rows are values, so
 * they are fetched again after a change to the switch, the overlay state, the preset order or the
 * running break. Two helpers search the nested rows by name and turn a list of rows into names.
 */
#include "BreakTimeFixture.h"
#include "TestAppModel.h"

#include "core/breaktime/BreakTimeMenu.h"
#include "gui/app/AppCommands.h"
#include "gui/platform/KeyShortcuts.h"
#include "gui/platform/MenuRows.h"

#include <gtest/gtest.h>

namespace {

// Searches depth first and calls a submenu's children function on the way; a missing name gives a
// default row, whose empty name tells the recursion to go on.
MenuRow findRow(const QList<MenuRow>& rows, const QString& name)
{
    for (const MenuRow& row : rows) {
        if (row.name == name)
            return row;
        if (row.children)
            if (MenuRow inner = findRow(row.children(), name); !inner.name.isEmpty())
                return inner;
    }
    return {};
}

QStringList names(const QList<MenuRow>& rows)
{
    QStringList list;
    for (const MenuRow& row : rows)
        list << (row.kind == MenuRow::Kind::separator ? QStringLiteral("-") : row.name);
    return list;
}

TEST(BreakTimeMenuTest, SubmenuFollowsTheSwitchThePresetsAndTheBreak)
{
    TestAppModel app;
    BreakPresetStore store(app.defaults);
    ManualWaitScheduler clock;
    BreakTime breakTime({app.defaults, store, clock, {}});
    MenuFeatures& features = MenuFeatures::of(app.model->sheetRequests());
    provideBreakTimeMenu(features, breakTime, store);
    AppCommands commands(*app.model, {});

    MenuRow menu = findRow(commands.viewRows(nullptr), "breakTimeMenu");
    EXPECT_FALSE(menu.enabled) << "off";
    EXPECT_FALSE(findRow(commands.viewRows(nullptr), "gamesItem").enabled);

    app.defaults.set(BreakTime::onKey, true);
    menu = findRow(commands.viewRows(nullptr), "breakTimeMenu");
    ASSERT_TRUE(menu.enabled);
    QList<MenuRow> items = menu.children();
    EXPECT_EQ(items.first().title, "Do Not Disturb");
    EXPECT_EQ(items.first().shortcuts, keySequences(KeyShortcut::breakTime));
    EXPECT_TRUE(items[1].shortcuts.isEmpty());
    EXPECT_FALSE(items.first().enabled) << "no overlay would show the break yet";
    // The eight default presets fill rows 0 to 7, so what is left starts at row 8.
    EXPECT_EQ(names(items).mid(8), (QStringList {"-", "editBreakPresetsItem"}));

    breakTime.setOverlayReady(true);
    QList<BreakPreset> presets = store.presets();
    // Moves the third preset to the front: the shortcut belongs to the first place and not to a
    // preset, so the new first row must carry it.
    presets.move(2, 0);
    store.setPresets(presets);
    items = findRow(commands.viewRows(nullptr), "breakTimeMenu").children();
    EXPECT_EQ(items.first().title, "Be Right Back · 10 min");
    EXPECT_EQ(items.first().shortcuts, keySequences(KeyShortcut::breakTime));
    ASSERT_TRUE(items.first().enabled);
    items.first().action();
    EXPECT_EQ(breakTime.playing(), "starfield");

    items = findRow(commands.viewRows(nullptr), "breakTimeMenu").children();
    // While a break plays, the end item and a separator come before the presets, which pushes the
    // first preset to row 2.
    EXPECT_EQ(names(items).mid(0, 3), (QStringList {"endBreakTimeItem", "-", "breakPresetItem1"}));
    items.first().action();
    EXPECT_FALSE(breakTime.isPlaying());
}

} // namespace
