/*
 * Runs a theme builder session against a real settings store and checks what each way out leaves
 * behind. Opening records the current theme and look, then switches the look to "custom".
 * Cancelling puts both back, while applying keeps the edited theme and writes it to the settings.
 * The edits go through the builder into the theme store, so most checks read the store or the
 * settings rather than the builder. The colour and saved-theme tests never open a session, as
 * edits reach the store without one.
 */
#include "core/themes/ThemeBuilderState.h"

#include "core/platform/Defaults.h"
#include "core/themes/CustomThemeStore.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Member order matters: the settings path comes from the directory, and the store and builder hold
// pointers to members declared above them, so they are destroyed first.
struct BuilderFixture : ::testing::Test
{
    QTemporaryDir dir;
    Defaults defaults {dir.filePath("settings.json")};
    QList<AppAppearance> looks;
    std::unique_ptr<CustomThemeStore> store;
    std::unique_ptr<ThemeBuilderState> state;

    BuilderFixture()
    {
        CustomThemeStore::Services services;
        services.defaults = &defaults;
        store = std::make_unique<CustomThemeStore>(services);
        // The callback records each look the builder asks to show, letting tests check it apart
        // from the stored "appearance" value.
        state = std::make_unique<ThemeBuilderState>(ThemeBuilderState::Services {
            &defaults, store.get(), [this](AppAppearance look) { looks.append(look); }});
    }

    static CustomTheme named(const QString& name)
    {
        CustomTheme theme;
        theme.name = name;
        return theme;
    }
};

TEST_F(BuilderFixture, OpeningPicksTheLooksPresetAndShowsTheCustomLook)
{
    defaults.set("appearance", "light");
    // Taken before open(), which replaces the store's theme with the preset for "light".
    const CustomTheme first = store->theme();
    state->open();
    EXPECT_EQ(store->theme().name, "Vornhelm Light");
    EXPECT_EQ(state->before(), (ThemeBuilderState::Before {"light", first}));
    EXPECT_EQ(defaults.string("appearance"), "custom");
    EXPECT_EQ(looks.last(), AppAppearance::custom);

    // "dark" has no preset; an open builder already in the custom look records only what is there.
    for (const char* look : {"dark", "custom"}) {
        // Ends the session left by the previous step. It has to come before the two setters,
        // because cancelling writes back the old theme and look and would undo them.
        state->cancel();
        store->setTheme(named("Mine"));
        defaults.set("appearance", look);
        state->open();
        EXPECT_EQ(store->theme().name, "Mine") << look;
        EXPECT_EQ(state->before()->appearance, look);
        EXPECT_EQ(defaults.string("appearance"), "custom");
    }
}

TEST_F(BuilderFixture, CancelPutsBackTheThemeAndTheLook)
{
    const CustomTheme t = named("T");
    store->setTheme(t);
    defaults.set("appearance", "midnight");
    state->open();
    EXPECT_EQ(store->theme().name, "Midnight Blue");
    state->setColorText("panels", ThemeBuilderState::Field::accent, "ff0000");
    EXPECT_EQ(defaults.string("appearance"), "custom");
    QSignalSpy closing(state.get(), &ThemeBuilderState::closeRequested);
    // Drops the looks reported since the fixture was built, so the list compared below holds only
    // what cancel() reports.
    looks.clear();
    state->cancel();
    EXPECT_EQ(store->theme(), t);
    EXPECT_EQ(defaults.string("appearance"), "midnight");
    EXPECT_EQ(looks, QList<AppAppearance> {AppAppearance::midnight});
    EXPECT_EQ(closing.count(), 1);
    // Editing after closing no longer switches the look.
    store->setTheme(named("later"));
    EXPECT_EQ(defaults.string("appearance"), "midnight");

    // A look that names nothing is written back as it was, and dark is shown.
    defaults.set("appearance", "Sepia");
    state->open();
    looks.clear();
    state->cancel();
    EXPECT_EQ(defaults.string("appearance"), "Sepia");
    EXPECT_EQ(looks, QList<AppAppearance> {AppAppearance::dark});
}

TEST_F(BuilderFixture, ApplyKeepsTheThemeAndItsTerminalScheme)
{
    state->open();
    defaults.set("defaultTheme", "Paper");
    // With no terminal scheme in the theme, apply() leaves the "defaultTheme" set above alone.
    state->setTerminal(std::nullopt);
    state->apply();
    EXPECT_EQ(defaults.string("defaultTheme"), "Paper");
    EXPECT_FALSE(state->before());
    ASSERT_TRUE(defaults.data("customTheme"));
    EXPECT_EQ(CustomTheme::fromJsonText(*defaults.data("customTheme")), store->theme());

    // The scheme name is written as given, even when it is one that nobody has.
    for (const char* scheme : {"Dracula", "Nobody Has This"}) {
        state->open();
        state->setTerminal(QString(scheme));
        state->apply();
        EXPECT_EQ(defaults.string("defaultTheme"), scheme);
        EXPECT_EQ(defaults.string("appearance"), "custom");
    }
}

TEST_F(BuilderFixture, ColourFieldsAcceptOnlySixHexDigits)
{
    // Blanks and tabs around the digits are dropped, a leading "#" is optional and the result is
    // lower case with "#". A trailing newline is refused, and so is "+12345", which has six
    // characters but only five digits.
    const struct
    {
        QString typed;
        std::optional<QString> kept;
    } cases[] = {
        {" 34C759 ", "#34c759"},    {"\t#ABCDEF", "#abcdef"},   {"#12345", std::nullopt},
        {"#1234567", std::nullopt}, {"+12345", std::nullopt},   {"12345G", std::nullopt},
        {"", std::nullopt},         {"34c759\n", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ThemeBuilderState::hexFieldValue(c.typed), c.kept) << c.typed.toStdString();

    store->setTheme(named("x"));
    EXPECT_FALSE(state->setColorText("compose", ThemeBuilderState::Field::text, "G00000"));
    EXPECT_EQ(store->theme(), named("x"));
}

TEST_F(BuilderFixture, EditsFillInTheEffectiveColours)
{
    store->setTheme(named("x"));
    state->setColorText("panels", ThemeBuilderState::Field::background, "#101010");
    // Only the background was typed; text and accent are filled in with the colours in effect, so
    // the entry is complete.
    EXPECT_EQ(store->theme().ownColors("panels"), (ThemeColors {"#101010", "#ececec", "#34c759"}));

    // Unticking without a "panels" entry leaves the part without colours; with one, a copy.
    CustomTheme bare = named("y");
    store->setTheme(bare);
    state->setSameAsPanels("compose", false);
    EXPECT_FALSE(state->hasOwnColors("compose"));
    EXPECT_FALSE(store->theme().parts.contains("compose"));
    // A green of 0.5 becomes 80 in hex, giving "#ff8000".
    state->setColor("panels", ThemeBuilderState::Field::accent, QColor::fromRgbF(1, 0.5f, 0));
    state->setSameAsPanels("compose", false);
    EXPECT_EQ(store->theme().ownColors("compose"), (ThemeColors {"#1e1e1e", "#ececec", "#ff8000"}));
    state->setSameAsPanels("compose", true);
    // Ticking the box again keeps the part's entry but drops its colours, so the accent in effect
    // is the one from "panels".
    EXPECT_TRUE(store->theme().parts.contains("compose"));
    EXPECT_FALSE(state->hasOwnColors("compose"));
    EXPECT_EQ(state->effectiveColors("compose").accent, "#ff8000");
}

TEST_F(BuilderFixture, SavedThemesKeepOneEntryPerName)
{
    store->setTheme(named("Lab"));
    state->saveAsMyTheme();
    store->setTheme(named("Other"));
    state->saveAsMyTheme();
    CustomTheme lab = named("Lab");
    lab.terminal = "Forest";
    store->setTheme(lab);
    state->saveAsMyTheme();
    EXPECT_EQ(state->message(), "Saved “Lab”.");
    ASSERT_EQ(store->saved().size(), 2);
    // Saving "Lab" again replaces the older entry and puts the new one last, so "Other" moves to
    // the front.
    EXPECT_EQ(store->saved()[0].name, "Other");
    EXPECT_EQ(store->saved()[1].terminal, "Forest");

    state->loadTheme(store->saved()[1]);
    state->deleteSaved("Lab");
    EXPECT_EQ(store->saved().size(), 1);
    // Deleting a saved theme leaves the one being edited as it is, even under the same name.
    EXPECT_EQ(store->theme(), lab);
}

} // namespace
