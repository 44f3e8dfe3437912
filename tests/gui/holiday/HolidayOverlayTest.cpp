#include "ManualWaitScheduler.h"

#include "core/holiday/HolidayShow.h"
#include "core/platform/Defaults.h"
#include "core/session/TerminalTyping.h"
#include "gui/holiday/HolidayOverlay.h"
#include "gui/holiday/HolidaySettingsSection.h"

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The holiday model on its own settings and a manual clock, at noon on a day of the test's choice.
struct Holidays
{
    explicit Holidays(const QDate& day, const QString& mode = {})
    {
        clock.advance(clock.now().msecsTo(QDateTime(day, QTime(12, 0))));
        if (!mode.isEmpty())
            defaults.set(HolidayShow::modeKey, mode);
        show = std::make_unique<HolidayShow>(HolidayShow::Services {defaults, clock, typing});
    }

    QTemporaryDir folder;
    Defaults defaults {folder.filePath("defaults.json")};
    ManualWaitScheduler clock;
    TerminalTyping typing {clock};
    std::unique_ptr<HolidayShow> show;
};

// A window whose content holds a button in its top-left corner (under the ornaments) and a field.
struct DecoratedWindow
{
    explicit DecoratedWindow(HolidayShow& show)
    {
        window.resize(800, 500);
        content = new QWidget(&window);
        content->setGeometry(0, 0, 800, 500);
        button = new QPushButton(QStringLiteral("Under"), content);
        button->setGeometry(0, 0, 120, 30);
        field = new QLineEdit(content);
        field->setGeometry(200, 200, 200, 30);
        HolidayOverlay::attach(window, *content, show);
        window.show();
        window.activateWindow();
        active = QTest::qWaitForWindowActive(&window);
    }

    HolidayOverlay* overlay() const { return HolidayOverlay::of(window); }

    QWidget window;
    QWidget* content = nullptr;
    QPushButton* button = nullptr;
    QLineEdit* field = nullptr;
    bool active = false;
};

} // namespace

TEST(HolidayOverlay, ClicksAndFocusGoToTheWidgetsUnderIt)
{
    Holidays holidays({2026, 10, 30}, QStringLiteral("full"));
    DecoratedWindow w(*holidays.show);
    ASSERT_TRUE(w.active);
    HolidayOverlay* overlay = w.overlay();
    ASSERT_TRUE(overlay);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->geometry(), w.content->geometry());
    // The button lies under the ornaments, during a show too.
    const QPoint onButton(w.button->geometry().center().x(), 3);
    ASSERT_TRUE(overlay->decorationRegion().contains(onButton));
    holidays.show->preview();
    ASSERT_TRUE(overlay->isPlaying());
    EXPECT_EQ(w.window.childAt(onButton), w.button);

    QSignalSpy clicked(w.button, &QPushButton::clicked);
    QTest::mouseClick(w.window.windowHandle(), Qt::LeftButton, {}, onButton);
    EXPECT_EQ(clicked.count(), 1);
    QTest::mouseClick(w.window.windowHandle(), Qt::LeftButton, {}, w.field->geometry().center());
    EXPECT_EQ(QApplication::focusWidget(), w.field);
    for (int step = 0; step < 6; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_NE(QApplication::focusWidget(), overlay) << step;
    }
    overlay->setFocus();
    EXPECT_NE(QApplication::focusWidget(), overlay);
}

TEST(HolidayOverlay, ExistsOnlyWhileTheModeIsOn)
{
    Holidays holidays({2026, 12, 20});
    DecoratedWindow w(*holidays.show);
    EXPECT_FALSE(w.overlay());
    EXPECT_TRUE(w.window.findChildren<HolidayOverlay*>().isEmpty());

    holidays.show->setMode(QStringLiteral("decor"));
    ASSERT_TRUE(w.overlay());
    EXPECT_TRUE(w.overlay()->isVisible());
    holidays.show->setMode(QStringLiteral("off"));
    EXPECT_TRUE(w.window.findChildren<HolidayOverlay*>().isEmpty());

    // Out of season in Automatic the overlay stays but draws nothing; a fixed pick draws.
    Holidays summer({2026, 6, 1}, QStringLiteral("decor"));
    DecoratedWindow quiet(*summer.show);
    ASSERT_TRUE(quiet.overlay());
    EXPECT_FALSE(quiet.overlay()->isVisible());
    summer.show->setPick(QStringLiteral("easter"));
    EXPECT_TRUE(quiet.overlay()->isVisible());
    summer.show->setPick(QStringLiteral("nowhere"));
    EXPECT_FALSE(quiet.overlay()->isVisible());
}

TEST(HolidayOverlay, DecorationsOnlyNeverStartAShow)
{
    for (const QString& mode : {QStringLiteral("decor"), QStringLiteral("sparkles")}) {
        Holidays holidays({2026, 10, 30}, mode);
        DecoratedWindow w(*holidays.show);
        ASSERT_TRUE(w.overlay());
        for (int minute = 0; minute < 5; ++minute) {
            holidays.clock.advance(60'000);
            EXPECT_FALSE(w.overlay()->isPlaying()) << mode.toStdString();
        }
        // Asked for, it plays, until the show ends.
        holidays.show->preview();
        EXPECT_TRUE(w.overlay()->isPlaying());
        holidays.clock.advance(HolidayShow::showLengthMs);
        EXPECT_FALSE(w.overlay()->isPlaying());
    }
}

TEST(HolidayOverlay, PlaysOnlyWhileTheApplicationIsActive)
{
    Holidays holidays({2026, 12, 20}, QStringLiteral("full"));
    DecoratedWindow w(*holidays.show);
    ASSERT_TRUE(w.active);
    holidays.clock.advance(HolidayShow::showIntervalMs);
    ASSERT_TRUE(holidays.show->isShowing());
    EXPECT_TRUE(w.overlay()->isPlaying());

    // Another window of ours in front (the settings, say): the show goes on, and a preview plays.
    QWidget other;
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_TRUE(w.overlay()->isPlaying());
    holidays.clock.advance(HolidayShow::showLengthMs);
    EXPECT_FALSE(w.overlay()->isPlaying());
    holidays.show->preview();
    EXPECT_TRUE(w.overlay()->isPlaying());

    // Another program in front (as the platform reports it): no frames, and the next show does not
    // play here.
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(w.overlay()->isPlaying());
    holidays.clock.advance(HolidayShow::showIntervalMs);
    ASSERT_TRUE(holidays.show->isShowing());
    EXPECT_FALSE(w.overlay()->isPlaying());
    holidays.clock.advance(HolidayShow::showLengthMs);
    // Without a show nothing moves: no frame timer, and a still overlay.
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_FALSE(w.overlay()->isPlaying());
    QCoreApplication::processEvents();
    const int paints = w.overlay()->paints();
    holidays.clock.advance(150);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.overlay()->paints(), paints);
}

TEST(HolidaySettingsSection, StatusAndEnabling)
{
    struct Case
    {
        QDate day;
        QString mode;
        QString pick;
        QString status;
        bool pickEnabled;
        bool playEnabled;
    };
    const Case cases[] = {
        {{2026, 6, 1}, "off", "auto", "Next: Independence Day in 33 days", false, false},
        {{2026, 6, 1}, "decor", "auto", "Next: Independence Day in 33 days", true, false},
        {{2026, 7, 1}, "full", "auto", "Showing Independence Day", true, true},
        {{2026, 7, 1}, "off", "auto", "Showing Independence Day", false, false},
        {{2026, 6, 1},
         "decor",
         "christmas",
         "Showing Christmas until you set this back to Automatic.",
         true,
         true},
        {{2026, 6, 1},
         "off",
         "christmas",
         "Showing Christmas until you set this back to Automatic.",
         false,
         false},
        {{2026, 6, 1}, "full", "diwali", "Showing diwali until you set this back to Automatic.", true, true},
        {{2026, 6, 1}, "sparkles", "auto", "Next: Independence Day in 33 days", true, false},
    };
    for (const Case& c : cases) {
        Holidays holidays(c.day, c.mode);
        holidays.show->setPick(c.pick);
        HolidaySettingsSection section(*holidays.show);
        section.show();
        const std::string row = (c.mode + " " + c.pick + " " + c.day.toString(Qt::ISODate)).toStdString();
        EXPECT_EQ(section.statusLabel()->text(), c.status) << row;
        EXPECT_EQ(section.holidayPicker()->isEnabled(), c.pickEnabled) << row;
        EXPECT_EQ(section.playButton()->isEnabled(), c.playEnabled) << row;
        // Stored texts the pickers do not offer show no selection.
        const bool knownMode = c.mode != "sparkles";
        EXPECT_EQ(section.modePicker()->currentIndex() >= 0, knownMode) << row;
        EXPECT_EQ(section.holidayPicker()->currentIndex() >= 0, c.pick != "diwali") << row;
    }
}

TEST(HolidaySettingsSection, PickersStoreAndPlayPreviews)
{
    Holidays holidays({2026, 6, 1});
    HolidaySettingsSection section(*holidays.show);
    section.show();
    QComboBox* mode = section.modePicker();
    QComboBox* pick = section.holidayPicker();
    EXPECT_EQ(mode->currentText(), "Off");
    EXPECT_EQ(pick->currentText(), "Automatic (about a week before each holiday)");
    QStringList items;
    for (int i = 0; i < pick->count(); ++i)
        items << pick->itemText(i);
    EXPECT_EQ(items,
              (QStringList {"Automatic (about a week before each holiday)", "", "Show New Year now",
                            "Show St. Patrick\u2019s Day now", "Show Easter now", "Show Independence Day now",
                            "Show Halloween now", "Show Thanksgiving now", "Show Christmas now"}));

    mode->setCurrentIndex(mode->findData("decor"));
    Q_EMIT mode->activated(mode->currentIndex());
    EXPECT_EQ(holidays.defaults.string(HolidayShow::modeKey), "decor");
    EXPECT_TRUE(pick->isEnabled());
    EXPECT_FALSE(section.playButton()->isEnabled());
    pick->setCurrentIndex(pick->findData("halloween"));
    Q_EMIT pick->activated(pick->currentIndex());
    EXPECT_EQ(holidays.defaults.string(HolidayShow::pickKey), "halloween");
    EXPECT_EQ(section.statusLabel()->text(), "Showing Halloween until you set this back to Automatic.");
    ASSERT_TRUE(section.playButton()->isEnabled());

    QSignalSpy previews(holidays.show.get(), &HolidayShow::holidayPreview);
    QTest::mouseClick(section.playButton(), Qt::LeftButton);
    EXPECT_EQ(previews.count(), 1);
    EXPECT_TRUE(holidays.show->isShowing());

    // Back to Automatic: the calendar's line read when the section showed, not again.
    holidays.clock.advance(qint64(30) * 24 * 3600 * 1000);
    pick->setCurrentIndex(0);
    Q_EMIT pick->activated(0);
    EXPECT_EQ(section.statusLabel()->text(), "Next: Independence Day in 33 days");
    section.hide();
    section.show();
    EXPECT_EQ(section.statusLabel()->text(), "Showing Independence Day");
    EXPECT_TRUE(section.playButton()->isEnabled());
}
