/*
 * Checks how custom theme colours turn into an application's chrome and into widget palettes. The
 * first test gives AppChrome::forPart a hand-made map of PartColors, so it needs no store. The
 * second follows the longer path: a CustomTheme goes into a CustomThemeStore, and two ThemeParts
 * carry its colours to live widgets. The "appearance" setting switches the parts on and off, so
 * the order of the defaults.set and setTheme calls is itself under test.
 */
#include "gui/themes/ThemePart.h"
#include "core/platform/Defaults.h"
#include "core/themes/AppAppearance.h"
#include "core/themes/CustomThemeStore.h"
#include "gui/themes/AppChrome.h"

#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Fixes every colour but the background, so two parts differ only there and the other chrome
// fields can be checked against these constants.
PartColors part(const char* background, bool dark = true)
{
    PartColors colors;
    colors.dark = dark;
    colors.background = QColor(background);
    colors.panel = QColor("#222222");
    colors.text = QColor("#eeeeee");
    colors.muted = QColor("#999999");
    colors.hover = QColor("#333333");
    colors.line = QColor("#444444");
    colors.accent = QColor("#34c759");
    return colors;
}

TEST(CustomChrome, PartsFallBackToPanelsThenToTheAdaptiveSet)
{
    // "buttonbar" has no entry here and must take #101010 from "panels", while "compose" keeps its
    // own #0b1f3a.
    const QMap<QString, PartColors> resolved {{"panels", part("#101010")}, {"compose", part("#0b1f3a")}};
    EXPECT_EQ(AppChrome::forPart("buttonbar", AppAppearance::custom, resolved).chromeColor,
              QColor("#101010"));
    const AppChrome compose = AppChrome::forPart("compose", AppAppearance::custom, resolved);
    EXPECT_EQ(compose.chromeColor, QColor("#0b1f3a"));
    // The panel colour from part() arrives as terminalColor, muted as secondaryTextColor and line
    // as dividerColor.
    EXPECT_EQ(compose.terminalColor, QColor("#222222"));
    EXPECT_EQ(compose.secondaryTextColor, QColor("#999999"));
    EXPECT_EQ(compose.dividerColor, QColor("#444444"));
    EXPECT_EQ(compose.accentColor, QColor("#34c759"));
    // Nothing resolved: the adaptive set, for every part, without going round in circles.
    for (const char* id : {"panels", "sessions", "buttonbar"})
        EXPECT_EQ(AppChrome::forPart(id, AppAppearance::custom, {}), AppChrome::adaptive()) << id;
    // The look outranks the map: "compose" is still resolved, yet oled gives its own fixed set.
    EXPECT_EQ(AppChrome::forPart("compose", AppAppearance::oled, resolved), AppChrome::oled());

    QTemporaryDir dir;
    Defaults defaults(dir.filePath("settings.json"));
    defaults.set("appearance", "Dark");
    EXPECT_EQ(currentAppAppearance(defaults), AppAppearance::dark);
    EXPECT_EQ(AppChrome::forPart("compose", defaults), AppChrome::adaptive());
    EXPECT_EQ(appAppearanceTint(AppAppearance::custom, QColor("#58a6ff")), QColor("#58a6ff"));
    // Without a theme colour the custom look has no tint to fall back on, so the result is empty.
    EXPECT_EQ(appAppearanceTint(AppAppearance::custom), std::nullopt);
}

TEST(CustomChrome, ThemePartPaintsOnlyInTheCustomLook)
{
    QTemporaryDir dir;
    Defaults defaults(dir.filePath("settings.json"));
    CustomThemeStore::Services services;
    services.defaults = &defaults;
    CustomThemeStore store(services);
    CustomTheme theme;
    theme.parts.insert("panels", ThemeColors {"#0b1f3a", "#e6edf3", "#58a6ff"});
    theme.parts.insert("compose", ThemeColors {"#f7f3e8", "#1f3a5f", "#2b6cb0"});
    store.setTheme(theme);
    ASSERT_TRUE(store.resolved().contains("compose"));

    QWidget plain, filled;
    // Taken before any ThemePart exists; the end of the test compares against it to show that the
    // palette comes back unchanged.
    const QPalette before = plain.palette();
    // Declared after the widgets, the store and the defaults they are given, so the parts are
    // destroyed first. The third argument separates the two: false leaves the background alone,
    // true fills it.
    ThemePart plainPart(&plain, "compose", false, defaults, &store);
    ThemePart filledPart(&filled, "sessions", true, defaults, &store);
    // The store already resolves "compose", but the appearance is not custom yet, so neither
    // widget may change.
    EXPECT_EQ(plain.palette(), before);
    EXPECT_FALSE(filled.autoFillBackground());

    // No event loop runs between this call and the checks, so the parts must repaint within the
    // set call itself.
    defaults.set("appearance", "custom");
    // Compose is light: a light palette in its colours, its background left alone.
    EXPECT_EQ(plain.palette().color(QPalette::WindowText), QColor("#1f3a5f"));
    EXPECT_NE(plain.palette().color(QPalette::Window), QColor("#f7f3e8"));
    EXPECT_FALSE(plain.autoFillBackground());
    // Sessions follows panels, and is filled.
    EXPECT_EQ(filled.palette().color(QPalette::Window), QColor("#0b1f3a"));
    EXPECT_EQ(filled.palette().color(QPalette::Base), QColor("#0b1f3a"));
    EXPECT_TRUE(filled.autoFillBackground());

    // A new theme repaints; another look gives the palette back.
    theme.parts.insert("sessions", ThemeColors {"#13261b", "#dce8d2", "#8bd17c"});
    // "sessions" now has an entry of its own, which takes over from the panels colour: #0b1f3a
    // becomes #13261b.
    store.setTheme(theme);
    EXPECT_EQ(filled.palette().color(QPalette::Window), QColor("#13261b"));
    defaults.set("appearance", "oled");
    EXPECT_EQ(plain.palette(), before);
    EXPECT_FALSE(filled.autoFillBackground());
}

} // namespace
