/*
 * Checks the theme builder's preview by grabbing its pixels, and its window by typing and clicking
 * in it. The window works on the shared theme store directly, so each edit takes effect before
 * anything is confirmed. Closing it puts back the theme and appearance found at the start, while
 * Apply keeps the edits and writes them to the settings. Both ways end the window, which deletes
 * itself.
 */
#include "gui/themes/ThemeBuilderWindow.h"
#include "core/platform/Defaults.h"
#include "core/themes/CustomThemeStore.h"
#include "core/themes/ThemeStore.h"
#include "gui/themes/ThemeBuilderPreview.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Whether any pixel of the row y between x0 and x1 has the colour.
bool rowHas(const QImage& image, int y, int x0, int x1, const QColor& colour)
{
    // x1 itself is not looked at. Comparing rgb() ignores alpha and the way a colour is stored,
    // which QColor's own comparison would include.
    for (int x = x0; x < x1; ++x)
        if (image.pixelColor(x, y).rgb() == colour.rgb())
            return true;
    return false;
}

struct BuilderWindowFixture : ::testing::Test
{
    QTemporaryDir dir;
    Defaults defaults {dir.filePath("settings.json")};
    // Collects the appearances the window reports through its callback, in order.
    QList<AppAppearance> looks;
    std::unique_ptr<CustomThemeStore> store;
    ThemeStore schemes {dir.filePath("data"), defaults};

    BuilderWindowFixture()
    {
        CustomThemeStore::Services services;
        services.defaults = &defaults;
        store = std::make_unique<CustomThemeStore>(services);
    }
};

TEST_F(BuilderWindowFixture, PreviewFallsBackToClearPartsAndTheDefaultScheme)
{
    ThemeBuilderPreview preview(defaults, schemes);
    // Parts without a resolved colour paint nothing, so the widget fills itself and the palette's
    // window colour shows through in the grab.
    preview.setAutoFillBackground(true);
    preview.resize(700, ThemeBuilderPreview::previewHeight);
    const QColor window = preview.palette().color(QPalette::Window);
    const QColor accent = preview.palette().color(QPalette::Highlight);

    // Nothing resolved: clear panels, chips in the window's accent; the terminal in defaultTheme's scheme.
    defaults.set("defaultTheme", "Paper");
    QImage image = preview.grab().toImage();
    const int dpr = int(image.devicePixelRatio());
    // Takes widget coordinates and scales them, as the grabbed image is in device pixels. It holds
    // `image` by reference, so each new grab below is read without making it again.
    auto at = [&](int x, int y) { return image.pixelColor(x * dpr, y * dpr).rgb(); };
    EXPECT_EQ(at(140, 200), window.rgb());
    EXPECT_EQ(at(700 - 20, 200), window.rgb());
    // A chip's exact place depends on text widths, so a stretch of the row is searched instead of
    // a single point.
    EXPECT_TRUE(rowHas(image, 13 * dpr, 300 * dpr, (700 - 150) * dpr, accent));
    EXPECT_EQ(at(700 - 170, 118), QColor(0xF7F3E8).rgb());

    // Dracula by name; a name no one has falls back to defaultTheme's scheme.
    preview.setTerminal(QString("Dracula"));
    image = preview.grab().toImage();
    EXPECT_EQ(at(700 - 170, 118), QColor(0x282A36).rgb());
    preview.setTerminal(QString("Nobody's"));
    image = preview.grab().toImage();
    EXPECT_EQ(at(700 - 170, 118), QColor(0xF7F3E8).rgb());

    // Resolved parts paint their backgrounds.
    preview.setResolved(store->resolved());
    image = preview.grab().toImage();
    // The same point showed the window colour before; now the sessions part covers it.
    EXPECT_EQ(at(140, 200), store->resolved()["sessions"].background.rgb());
}

TEST_F(BuilderWindowFixture, TheWindowEditsLiveAndClosingIsCancel)
{
    defaults.set("appearance", "midnight");
    // A copy from before the window opens, because opening alone already changes the stored theme
    // and appearance.
    const CustomTheme before = store->theme();
    auto* window = new ThemeBuilderWindow(*store, schemes, defaults,
                                          [this](AppAppearance look) { looks.append(look); });
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(store->theme().name, "Midnight Blue");
    EXPECT_EQ(window->nameField()->text(), "Midnight Blue");
    EXPECT_EQ(defaults.string("appearance"), "custom");

    // A hex field stores what it reads as a colour, and the other cells follow.
    QLineEdit* accent = window->hexField(4, ThemeBuilderState::Field::accent);
    ASSERT_TRUE(accent->isVisible());
    accent->setFocus();
    // Typing then replaces the old value instead of adding to it.
    accent->selectAll();
    QTest::keyClicks(accent, "ff000");
    // Five digits are no colour yet, so the store must not have taken them as red; the sixth
    // completes it. The "#" is added when stored, though it was not typed.
    EXPECT_NE(store->theme().ownColors("compose")->accent, "#ff000");
    QTest::keyClicks(accent, "0");
    EXPECT_EQ(store->theme().ownColors("compose")->accent, "#ff0000");
    EXPECT_EQ(window->terminalPicker()->currentText(), "Midnight Blue");

    // Ticking "Same as panels" hides the part's cells.
    window->sameAsPanels(4)->click();
    EXPECT_FALSE(accent->isVisible());
    EXPECT_FALSE(window->state().hasOwnColors("compose"));

    window->state().saveAsMyTheme();
    EXPECT_EQ(window->messageLabel()->text(), "Saved “Midnight Blue”.");
    const int rows = window->themeList()->count();
    EXPECT_GT(rows, store->presets().size() + 1);

    // Nothing was applied, so this undoes the edits. The window deletes itself afterwards, and
    // neither it nor its fields may be used below.
    window->close();
    EXPECT_EQ(store->theme(), before);
    EXPECT_EQ(defaults.string("appearance"), "midnight");
    EXPECT_EQ(looks.last(), AppAppearance::midnight);
}

TEST_F(BuilderWindowFixture, WarningsAndApply)
{
    // The callback may be empty; Apply has to work without it.
    auto* window = new ThemeBuilderWindow(*store, schemes, defaults, {});
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    CustomTheme theme;
    theme.name = "Pale";
    // Only the panels are given colours. Two of them are nearly white, which is enough to draw a
    // warning that names the part.
    theme.parts.insert("panels", ThemeColors {"#ffffff", "#f0f0f0", "#34c759"});
    window->state().loadTheme(theme);
    ASSERT_FALSE(window->shownWarnings().isEmpty());
    EXPECT_TRUE(window->shownWarnings().first().startsWith("⚠ Panels"));
    window->terminalPicker()->setCurrentIndex(window->terminalPicker()->findText("Dracula"));
    // setCurrentIndex does not emit activated(), which Qt keeps for choices made by the user, so
    // the test sends it by hand.
    Q_EMIT window->terminalPicker()->activated(window->terminalPicker()->currentIndex());
    EXPECT_EQ(store->theme().terminal, "Dracula");
    // Becomes null when the window is destroyed, so it can be asked about safely where the plain
    // pointer cannot.
    QPointer<ThemeBuilderWindow> alive(window);
    window->applyButton()->click();
    EXPECT_EQ(defaults.string("defaultTheme"), "Dracula");
    EXPECT_EQ(CustomTheme::fromJsonText(*defaults.data("customTheme"))->name, "Pale");
    QApplication::processEvents();
    // Without a running event loop processEvents leaves deferred deletes in the queue, so they are
    // sent explicitly before the last check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

} // namespace
