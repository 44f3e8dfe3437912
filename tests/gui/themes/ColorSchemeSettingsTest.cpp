/*
 * Drives the colour scheme settings through their state object and through the real pane, then
 * looks for the effects in the scheme stores, the saved settings, the session library and the open
 * tabs. A change of name goes from a store's signal to the app model, which moves the sessions
 * that used it. Choosing a row or editing a colour goes the other way, straight to the terminal
 * screens. Time comes from a hand-driven clock, so delayed writes happen when a test advances it
 * or ends the state.
 */
#include "ManualWaitScheduler.h"
#include "TestAppModel.h"

#include "core/app/SessionLibrary.h"
#include "core/app/TabsAndWindows.h"
#include "core/session/TerminalSession.h"
#include "core/terminal/TerminalScreen.h"
#include "core/themes/KeywordHighlighter.h"
#include "core/themes/SchemeSettingsState.h"
#include "core/themes/ThemeStore.h"
#include "gui/themes/ColorSchemeSettings.h"
#include "gui/themes/ColorWell.h"

#include <QCheckBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// A pane over a test model. Its state works on a store of its own in the model's data folder whose
// renames reach the model's sessions and tabs; the pane itself and the tabs work on the
// application's schemes (`schemes`, in a folder of their own).
struct SchemePaneFixture : ::testing::Test
{
    // Declaration order matters: both stores take app.defaults, and `schemes` also needs the path
    // of schemesDir. Members are destroyed in reverse, so the stores go before the settings and
    // folders they were built on.
    TestAppModel app;
    std::shared_ptr<ManualWaitScheduler> clock = std::make_shared<ManualWaitScheduler>();
    QTemporaryDir schemesDir;
    ThemeStore schemes {schemesDir.path(), app.defaults};
    std::unique_ptr<ThemeStore> store;

    SchemePaneFixture()
    {
        app.themes = &schemes;
        store = std::make_unique<ThemeStore>(app.dir.filePath("data"), app.defaults);
        // Without this connection a rename or delete would change only the store, and library
        // sessions would keep a name that no longer exists. The model is the context object, so
        // the connection ends with it.
        QObject::connect(store.get(), &ThemeStore::themeReassigned, app.model.get(),
                         &AppModel::reassignTheme);
    }

    std::unique_ptr<SchemeSettingsState> makeState(ThemeStore* on = nullptr)
    {
        auto services
            = ColorSchemeSettings::stateServices(app.defaults, schemes, app.model->tabsAndWindows(), clock);
        // The services come wired to `schemes`; only the store is swapped. With no argument the
        // state edits the fixture's `store`, whose signal is connected above.
        services.store = on ? on : store.get();
        return std::make_unique<SchemeSettingsState>(services);
    }

    std::shared_ptr<TerminalSession> openTab(const QString& name, const QString& scheme)
    {
        Session session;
        session.name = name;
        session.host = QStringLiteral("demo");
        session.themeName = scheme;
        // The same session goes into the library and then into a tab, so a test can check that a
        // recolour reaches both copies. Earlier sessions are kept, and the new one is last in both
        // lists.
        app.model->sessionLibrary().setSessions(app.model->sessionLibrary().sessions()
                                                + QList<Session> {session});
        app.model->tabsAndWindows().openSession(session);
        return app.model->tabsAndWindows().tabs().last();
    }

    QStringList names() const
    {
        QStringList out;
        for (const Theme& t : store->custom())
            out << t.name;
        return out;
    }
};

TEST_F(SchemePaneFixture, DuplicatesNameCopiesAfterTheirBaseAndSelectThem)
{
    // This tab uses a scheme that is never touched, which shows that selecting and duplicating
    // leave open tabs alone.
    auto tab = openTab("sw1", "Forest");
    auto state = makeState();
    state->selectScheme("Dracula");
    state->duplicateScheme();
    EXPECT_EQ(state->selected(), "Dracula Custom");
    state->selectScheme("Dracula");
    state->duplicateScheme();
    EXPECT_EQ(state->selected(), "Dracula Custom 2");
    // A copy of a built-in gets "Custom", then a number once that is taken. A copy of a custom
    // scheme gets "Copy" instead, so the name does not become "Dracula Custom Custom".
    state->selectScheme("Dracula Custom");
    state->duplicateScheme();
    EXPECT_EQ(state->selected(), "Dracula Custom Copy");
    EXPECT_EQ(names(), (QStringList {"Dracula Custom", "Dracula Custom 2", "Dracula Custom Copy"}));
    // `schemes` has no custom entries here, so this is the built-in Dracula. The copy of a copy
    // must still equal it in all but the name.
    Theme expected = Theme::named("Dracula", schemes.custom());
    expected.name = "Dracula Custom Copy";
    EXPECT_EQ(store->custom().last(), expected);
    EXPECT_EQ(state->draft(), expected);
    EXPECT_FALSE(state->shownIsBuiltIn());
    EXPECT_EQ(tab->session().themeName, "Forest");
    EXPECT_TRUE(QFile::exists(store->filePath()));
}

TEST_F(SchemePaneFixture, RenamesRefuseTakenNamesAndMoveTheDefault)
{
    auto state = makeState();
    state->selectScheme("Paper");
    state->duplicateScheme();
    state->useForNewSessions();
    EXPECT_EQ(app.defaults.string("defaultTheme"), "Paper Custom");

    // The blanks are trimmed before the comparison, so " Paper " collides with the built-in
    // "Paper". Built-in names count as taken although names() lists only custom ones.
    state->setNameText(" Paper ");
    state->renameScheme();
    EXPECT_EQ(state->nameError(), "A scheme named “Paper” already exists.");
    EXPECT_EQ(names(), QStringList {"Paper Custom"});

    // Unchanged with blanks, or empty: nothing, not even a message; a selection clears the message.
    state->selectScheme("Paper Custom");
    for (const QString& typed : {QStringLiteral("  Paper Custom\t"), QStringLiteral("   ")}) {
        // The first input trims to the scheme's own name, which must not count as taken by itself;
        // the second trims to nothing.
        state->setNameText(typed);
        state->renameScheme();
        EXPECT_FALSE(state->nameError().has_value());
        EXPECT_EQ(names(), QStringList {"Paper Custom"});
    }

    Session saved;
    saved.name = "core";
    saved.themeName = "Paper Custom";
    // The session is saved under the old name before the rename, so the last checks can see it
    // follow to "Office".
    app.model->sessionLibrary().setSessions({saved});
    state->setNameText("  Office  ");
    state->renameScheme();
    EXPECT_EQ(names(), QStringList {"Office"});
    EXPECT_EQ(state->selected(), "Office");
    EXPECT_EQ(state->defaultName(), "Office");
    EXPECT_EQ(app.defaults.string("defaultTheme"), "Office");
    EXPECT_EQ(app.model->sessionLibrary().sessions().first().themeName, "Office");
    EXPECT_FALSE(state->nameError().has_value());
}

TEST_F(SchemePaneFixture, DeletingMovesSessionsAndSelectsTheDefault)
{
    auto state = makeState();
    state->selectScheme("Plum");
    state->duplicateScheme();
    // "Forest Custom" is now the selected scheme and the first to be deleted, while the saved
    // session below uses "Plum Custom" and must survive that step unchanged.
    state->selectScheme("Forest");
    state->duplicateScheme();
    Session saved;
    saved.name = "core";
    saved.themeName = "Plum Custom";
    app.model->sessionLibrary().setSessions({saved});

    // Another scheme: the default is selected.
    state->deleteSelectedScheme();
    EXPECT_EQ(names(), QStringList {"Plum Custom"});
    EXPECT_EQ(state->selected(), "Vornhelm OLED");

    // The default itself: "Vornhelm OLED" takes its place, and its sessions move.
    state->selectScheme("Plum Custom");
    state->useForNewSessions();
    state->deleteSelectedScheme();
    EXPECT_TRUE(names().isEmpty());
    EXPECT_EQ(app.defaults.string("defaultTheme"), "Vornhelm OLED");
    EXPECT_EQ(state->defaultName(), "Vornhelm OLED");
    EXPECT_EQ(state->selected(), "Vornhelm OLED");
    // The session arrives here through themeReassigned and the model, not through the state
    // itself.
    EXPECT_EQ(app.model->sessionLibrary().sessions().first().themeName, "Vornhelm OLED");
}

TEST_F(SchemePaneFixture, BuiltInsHaveNoEditorAndAnUnknownDefaultMarksNoRow)
{
    // Set before the pane is built, since the pane starts with the default scheme selected, even
    // when no scheme has that name.
    app.defaults.set("defaultTheme", "Long Gone");
    ColorSchemeSettings pane(app.defaults, schemes, app.model->tabsAndWindows(), clock);
    // isVisible() is true only when all parents are shown as well, so the visibility checks below
    // need the pane really on screen.
    pane.resize(760, ColorSchemeSettings::paneHeight);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    EXPECT_EQ(pane.state().selected(), "Long Gone");
    EXPECT_TRUE(pane.schemeList()->selectedItems().isEmpty());
    EXPECT_EQ(pane.badgedScheme(), QString());
    // The selection keeps the unknown name, but there must be something to draw, so the first
    // built-in stands in for the preview.
    EXPECT_EQ(pane.state().shownTheme(), Theme::builtIns().first());
    EXPECT_FALSE(pane.editor()->isVisible());
    EXPECT_TRUE(pane.duplicateButton()->isVisible());
    // "Long Gone" is what new sessions use, so the label stands in for the button.
    EXPECT_FALSE(pane.useForNewButton()->isVisible());

    pane.state().selectScheme("Dracula");
    EXPECT_FALSE(pane.editor()->isVisible());
    EXPECT_FALSE(pane.removeButton()->isEnabled());
    EXPECT_EQ(pane.removeButton()->toolTip(), "Built-in schemes can't be deleted");
    // For a built-in there is no question to ask, so the result is null; callers have to check it
    // before use.
    EXPECT_EQ(pane.confirmDelete(), nullptr);
    EXPECT_TRUE(pane.useForNewButton()->isVisible());
    ASSERT_EQ(pane.schemeList()->selectedItems().size(), 1);
    EXPECT_EQ(pane.schemeList()->selectedItems().first()->data(Qt::UserRole).toString(), "Dracula");

    // The add button copies the selected scheme, which is why the new one is named after Dracula
    // and becomes editable at once.
    pane.addButton()->click();
    EXPECT_EQ(pane.state().selected(), "Dracula Custom");
    EXPECT_TRUE(pane.editor()->isVisible());
    EXPECT_FALSE(pane.duplicateButton()->isVisible());
    EXPECT_TRUE(pane.removeButton()->isEnabled());
    EXPECT_EQ(pane.removeButton()->toolTip(), "Delete this scheme");
    // The box is returned while still unanswered, so the test can read its text and nothing is
    // deleted.
    QMessageBox* confirm = pane.confirmDelete();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->text(), "Delete “Dracula Custom”?");
}

TEST_F(SchemePaneFixture, RowClicksRecolourTheCurrentTabAndItsSession)
{
    {
        // No tab: a click only selects, and both apply buttons are off.
        ColorSchemeSettings pane(app.defaults, schemes, app.model->tabsAndWindows(), clock);
        EXPECT_FALSE(pane.applyCurrentButton()->isEnabled());
        EXPECT_FALSE(pane.applyAllButton()->isEnabled());
        pane.state().chooseScheme("Forest");
        EXPECT_EQ(pane.state().selected(), "Forest");
    }
    // The first pane is gone by now; the second is built with tabs already open and must enable
    // its apply buttons from the start.
    auto first = openTab("sw1", "Paper");
    auto second = openTab("sw2", "Paper");
    ColorSchemeSettings pane(app.defaults, schemes, app.model->tabsAndWindows(), clock);
    EXPECT_TRUE(pane.applyCurrentButton()->isEnabled());
    EXPECT_TRUE(pane.applyAllButton()->isEnabled());
    const auto selected
        = app.model->tabsAndWindows().selectedTab(app.model->tabsAndWindows().activeWindowID());
    // The tab opened last is the current one. The checks below depend on that, so the test stops
    // here if it is not.
    ASSERT_EQ(selected, second);

    // chooseScheme is what a row click does: it selects and also recolours the current tab, where
    // selectScheme only selects.
    pane.state().chooseScheme("Dracula");
    EXPECT_EQ(second->session().themeName, "Dracula");
    EXPECT_EQ(second->screen().palette().background, 0x282A36u);
    EXPECT_EQ(first->session().themeName, "Paper");
    // This is a copy taken before "apply to all", so the library has to be read again after the
    // click.
    const auto sessions = app.model->sessionLibrary().sessions();
    EXPECT_EQ(sessions[0].themeName, "Paper");
    EXPECT_EQ(sessions[1].themeName, "Dracula");

    pane.applyAllButton()->click();
    EXPECT_EQ(first->session().themeName, "Dracula");
    EXPECT_EQ(app.model->sessionLibrary().sessions()[0].themeName, "Dracula");
}

TEST(SchemeColors, PickedColoursBecomeClampedRGB)
{
    // Half of 255 is 127.5 and comes out as 0x80, so channels are rounded rather than cut down to
    // 0x7F.
    EXPECT_EQ(rgbFromColor(QColor::fromRgbF(1, 0.5f, 0)), 0xFF8000u);
    // Extended range: channels beyond 0…1 clamp, never wrap.
    EXPECT_EQ(rgbFromColor(QColor::fromRgbF(1.4f, -0.3f, 0.5f)), 0xFF0080u);
    // An invalid colour gives black instead of failing, and a colour held as HSV is converted
    // first: hue 120 at full strength is pure green.
    EXPECT_EQ(rgbFromColor(QColor()), 0u);
    EXPECT_EQ(rgbFromColor(QColor::fromHsv(120, 255, 255)), 0x00FF00u);
    EXPECT_EQ(colorFromRGB(0x1E5C3A), QColor(0x1E, 0x5C, 0x3A));
}

TEST_F(SchemePaneFixture, ColourEditsRecolourAtOnceAndWriteAtMostEveryQuarterSecond)
{
    Theme mine = Theme::named("Forest", schemes.custom());
    mine.name = "Lab";
    // The scheme goes into `schemes`, not `store`, because the tabs take their colours from there.
    // The state below keeps the default services for the same reason.
    schemes.setCustom({mine});
    auto tab = openTab("sw1", "Lab");
    int writes = 0;
    auto services
        = ColorSchemeSettings::stateServices(app.defaults, schemes, app.model->tabsAndWindows(), clock);
    // Counts the writes but still performs them, so the file can be read back later. `writes` is
    // declared before the state because ending the state can call this once more.
    services.writeSchemes = [this, &writes] {
        ++writes;
        schemes.writeFile();
    };
    auto state = std::make_unique<SchemeSettingsState>(services);
    state->selectScheme("Lab");
    ASSERT_FALSE(state->shownIsBuiltIn());

    // 60 changes in a second, as a dragged colour well reports them.
    quint32 last = 0;
    // Each step sets a different colour, from 0x100000 to 0x10003B, so none can be skipped as
    // unchanged. The integer division makes a step 16 ms, 960 ms in all, and the screen must
    // follow every one without waiting for the file.
    for (int i = 0; i < 60; ++i) {
        last = 0x100000u + quint32(i);
        state->setMainColor(SchemeSettingsState::MainColor::background, colorFromRGB(last));
        EXPECT_EQ(tab->screen().palette().background, last);
        clock->advance(1000 / 60);
    }
    // One more interval lets the last pending write out; without it the file could still hold an
    // earlier colour.
    clock->advance(SchemeSettingsState::writeInterval);
    // The bounds leave some slack for how the intervals line up with the steps, yet are far below
    // the 60 edits.
    EXPECT_LE(writes, 5);
    EXPECT_GE(writes, 2);
    QFile file(schemes.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray stored = QJsonDocument::fromJson(file.readAll()).array();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0]["background"].toInteger(), qint64(last));

    // An ANSI cell and a pending write that the state's end flushes.
    state->setAnsiColor(9, colorFromRGB(0x123456));
    EXPECT_EQ(tab->screen().palette().ansi[9], 0x123456u);
    // Counted after the edit, so the one further write can only come from ending the state: 10 ms
    // is too short for the interval to run out.
    const int before = writes;
    clock->advance(10);
    state.reset();
    EXPECT_EQ(writes, before + 1);
    // No callback may stay queued, since it would run on a state that is gone.
    EXPECT_EQ(clock->pending(), 0u);
}

TEST_F(SchemePaneFixture, HighlightFieldsWriteTheirKeysAsTyped)
{
    HighlightSettings group(app.defaults);
    group.show();
    EXPECT_TRUE(group.redField()->isVisible());
    const QByteArray chunk = "link core-sw9 is up\r\n";
    EXPECT_FALSE(highlightKeywords(chunk, app.defaults).contains("\x1b[91mcore-sw9"));
    group.redField()->setFocus();
    // The keys arrive one by one and no Return follows, so the setting must be written while
    // typing. The text is stored whole, with its comma and blank; splitting it into keywords is
    // left to the highlighter.
    QTest::keyClicks(group.redField(), "core-sw9, Gi1/0/24");
    EXPECT_EQ(app.defaults.string("highlightRed"), "core-sw9, Gi1/0/24");
    // Only the matching word is wrapped. The closing sequence resets weight and foreground alone,
    // so a background set by the host would survive.
    EXPECT_TRUE(highlightKeywords(chunk, app.defaults).contains("\x1b[91mcore-sw9\x1b[22;39m"));

    group.onSwitch()->click();
    EXPECT_EQ(app.defaults.object("highlightKeywords"), QVariant(false));
    EXPECT_FALSE(group.redField()->isVisible());
    // Switched off, the bytes pass through unchanged even though the keywords are still stored.
    EXPECT_EQ(highlightKeywords(chunk, app.defaults), chunk);
    group.onSwitch()->click();
    EXPECT_TRUE(group.redField()->isVisible());
}

} // namespace
