#include "ComposeFixture.h"
#include "InstalledCustomLook.h"

#include "core/themes/CustomThemeStore.h"
#include "gui/app/AppStyle.h"
#include "gui/compose/ComposeCollapsedBar.h"
#include "gui/tabs/TerminalArea.h"
#include "gui/themes/AppChrome.h"

#include <QApplication>
#include <QPalette>

#include <gtest/gtest.h>

namespace {

// Counts the paints of the widget it watches.
struct PaintCounter : QObject
{
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

struct CustomColorsEditTest
    : ::testing::Test
    , ComposeFixture
{
    QPalette palette = QApplication::palette();
    InstalledCustomLook look {defaults};
    CustomTheme theme;

    CustomColorsEditTest() { TerminalArea::setComposeState(state.get()); }
    ~CustomColorsEditTest() override
    {
        TerminalArea::setComposeState(nullptr);
        QApplication::setPalette(palette);
    }

    // What the Theme Builder does at each edit: the store's theme, then the look again.
    void edit(const char* panelsBackground)
    {
        theme.parts.insert(QStringLiteral("panels"),
                           ThemeColors {QLatin1String(panelsBackground), "#e6edf3", "#58a6ff"});
        look.store.setTheme(theme);
        applyAppAppearance(AppAppearance::custom);
        QApplication::processEvents();
    }
};

// While a custom theme is edited, the palette stays the same: the views painting with the custom
// colours from the store hear of the change, and nothing else repaints.
TEST_F(CustomColorsEditTest, AnEditReachesTheViewsPaintingWithTheColoursAndRepaintsNothingElse)
{
    addTab(QStringLiteral("core-sw1"));
    auto area
        = std::make_unique<TerminalArea>(defaults, app.model->sessionLibrary(), tabs, sheets, mainWindowID);
    area->resize(900, 700);
    area->show();
    QWidget bystander;
    bystander.resize(200, 100);
    bystander.show();
    defaults.set(QStringLiteral("appearance"), QStringLiteral("custom"));
    applyAppAppearance(AppAppearance::dark);
    edit("#0b1f3a");
    EXPECT_EQ(area->chrome().chromeColor, QColor("#0b1f3a"));
    auto* bar = area->findChild<ComposeCollapsedBar*>();
    ASSERT_NE(bar, nullptr);

    PaintCounter counter;
    bystander.installEventFilter(&counter);
    edit("#13261b");
    EXPECT_EQ(area->chrome().chromeColor, QColor("#13261b"));
    // Compose has no colours of its own: it follows panels.
    const QImage image = bar->grab().toImage();
    const int dpr = int(image.devicePixelRatio());
    EXPECT_EQ(image.pixelColor(4 * dpr, image.height() / 2).rgb(), QColor("#13261b").rgb());
    EXPECT_EQ(counter.paints, 0);

    // A new look, not an edit: every widget hears of it.
    applyAppAppearance(AppAppearance::dark);
    edit("#13261c");
    QApplication::processEvents();
    EXPECT_GT(counter.paints, 0);
}

} // namespace
