/*
 * Tests the Break Time settings section: its preset rows, the sheet that adds or edits a preset,
 * and the buttons that start a break or open games. Clicks on the section change the preset store,
 * and the tests then read the store and the updated rows to see that they agree. Sheets are
 * deleted through the event queue, so deferred deletions are flushed by hand. The last test places
 * the section in the settings pane.
 */
#include "BreakTimeFixture.h"

#include "gui/app/FunSettings.h"
#include "gui/app/SettingsPanes.h"
#include "gui/breaktime/BreakTimeSettingsSection.h"
#include "gui/breaktime/PresetEditor.h"
#include "gui/platform/KeyShortcuts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class BreakTimeSettingsTest
    : public ::testing::Test
    , public BreakTimeFixture
{
protected:
    QWidget window;
    BreakTimeSettingsSection* section = nullptr;

    void SetUp() override
    {
        section = new BreakTimeSettingsSection({defaults, store, breakTime, features}, &window);
        window.show();
    }

    // Deletes what is still queued, such as a closed sheet, while the window and the store exist.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    QString key() const { return keySequence(KeyShortcut::breakTime).toString(QKeySequence::NativeText); }

    // Opens the sheet with `open`, lets `edit` work on it and saves.
    BreakPreset saved(const std::function<void()>& open, const std::function<void(PresetEditor&)>& edit = {})
    {
        open();
        PresetEditor* editor = section->editor();
        // The ASSERT macros return without a value and so cannot be used in a function with a
        // result; throwing makes the test fail instead.
        if (!editor)
            throw std::runtime_error("no sheet");
        if (edit)
            edit(*editor);
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        // The closed sheet is deleted later by an event; without this flush the section could
        // still report it as open.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(section->editor()) << "the sheet closes on Save";
        // The last preset is the one saved when the sheet adds one or edits the last row, which is
        // how the tests call this.
        return store.presets().last();
    }
};

TEST_F(BreakTimeSettingsTest, TheFirstRowCarriesTheKeyAndMovesFollowTheList)
{
    ASSERT_EQ(section->rowCount(), 8);
    EXPECT_EQ(section->row(0).name->text(), "Do Not Disturb   " + key());
    EXPECT_EQ(section->row(1).name->text(), "Change in Progress — Don’t Touch");
    EXPECT_EQ(section->row(2).summary->text(), "Be Right Back · back in 10 min · Starfield");

    QTest::mouseClick(section->row(1).up, Qt::LeftButton);
    EXPECT_EQ(store.presets().first().name, "Change in Progress — Don’t Touch");
    EXPECT_EQ(section->row(0).name->text(), "Change in Progress — Don’t Touch   " + key());
    EXPECT_EQ(section->row(1).name->text(), "Do Not Disturb");
    // A second store on the same settings reads back what was written, so the new order is held
    // there and not just in the first store.
    EXPECT_EQ(BreakPresetStore(defaults).presets(), store.presets()) << "saved";

    // Down on the last row and a direct move above the first must change nothing, since neither
    // has a neighbour to swap with.
    QTest::mouseClick(section->row(7).down, Qt::LeftButton);
    section->movePreset(0, -1);
    EXPECT_EQ(store.presets().first().name, "Change in Progress — Don’t Touch") << "nothing beyond the ends";
}

TEST_F(BreakTimeSettingsTest, UpDownAndDeleteAreEnabledWhereTheyCanAct)
{
    store.setPresets({preset("A"), preset("B"), preset("C")});
    ASSERT_EQ(section->rowCount(), 3);
    // Gives one digit each for up, down and delete, so "011" is a first row that cannot move up
    // but can move down or be deleted.
    const auto enabled = [&](qsizetype i) {
        const auto& row = section->row(i);
        return QString("%1%2%3")
            .arg(row.up->isEnabled())
            .arg(row.down->isEnabled())
            .arg(row.remove->isEnabled());
    };
    EXPECT_EQ(enabled(0), "011");
    EXPECT_EQ(enabled(1), "111");
    EXPECT_EQ(enabled(2), "101");

    QTest::mouseClick(section->row(1).remove, Qt::LeftButton);
    QTest::mouseClick(section->row(0).remove, Qt::LeftButton);
    ASSERT_EQ(store.presets().size(), 1);
    EXPECT_EQ(store.presets().first().name, "C");
    EXPECT_EQ(enabled(0), "000");
    // Calls the method directly, since the disabled button would not pass a click on; the method
    // itself must keep the last preset.
    section->deletePreset(0);
    EXPECT_EQ(store.presets().size(), 1) << "the last preset stays";
}

TEST_F(BreakTimeSettingsTest, AddAndEditSaveThroughTheSheet)
{
    const BreakPreset added = saved([&] { QTest::mouseClick(section->addButton(), Qt::LeftButton); });
    EXPECT_EQ(store.presets().size(), 9);
    EXPECT_EQ(added.name, "My Break");
    EXPECT_EQ(added.message, "dnd");
    EXPECT_EQ(added.minutes, 0);
    EXPECT_EQ(added.background, "none");
    EXPECT_TRUE(added.custom.isEmpty());
    EXPECT_EQ(added.signText(), "Do Not Disturb — Work in Progress");
    EXPECT_EQ(section->row(8).summary->text(), "Do Not Disturb — Work in Progress · plain dark");
    EXPECT_FALSE(BreakPreset::defaults().contains(added));

    // Names: blank becomes "Break", anything else is kept as typed.
    const auto named = [&](const QString& typed) {
        return saved([&] { section->editPreset(8); },
                     [&](PresetEditor& editor) {
                         editor.nameField()->clear();
                         QTest::keyClicks(editor.nameField(), typed);
                     })
            .name;
    };
    EXPECT_EQ(named("   "), "Break");
    EXPECT_EQ(named(" x "), " x ");
    EXPECT_EQ(store.presets().size(), 9) << "editing replaces";
    EXPECT_EQ(store.presets().last().id, added.id);

    // Cancel keeps the list.
    const QList<BreakPreset> before = store.presets();
    section->editPreset(0);
    QTest::keyClicks(section->editor()->nameField(), "zzz");
    QTest::mouseClick(section->editor()->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(store.presets(), before);
}

TEST_F(BreakTimeSettingsTest, TheOwnMessageFieldShowsOnlyForItAndKeepsItsText)
{
    section->editPreset(0);
    PresetEditor* editor = section->editor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->width(), PresetEditor::sheetWidth);
    EXPECT_TRUE(editor->isModal());
    EXPECT_FALSE(editor->customShown());
    const auto choose = [&](QComboBox* picker, const QVariant& value) {
        const int index = picker->findData(value);
        picker->setCurrentIndex(index);
        // Setting the index in code does not emit activated, which Qt keeps for choices by the
        // user, so it is sent by hand to act as a user's pick.
        Q_EMIT picker->activated(index);
    };
    choose(editor->messagePicker(), "custom");
    EXPECT_TRUE(editor->customShown());
    QTest::keyClicks(editor->customField(), "Upgrading core-sw1");
    choose(editor->messagePicker(), "lunch");
    EXPECT_FALSE(editor->customShown());
    // Switching to another message hides the own text but keeps it in the preset, so switching
    // back finds it again.
    EXPECT_EQ(editor->preset().custom, "Upgrading core-sw1");
    choose(editor->messagePicker(), "custom");
    EXPECT_EQ(editor->customField()->text(), "Upgrading core-sw1");
    EXPECT_EQ(editor->messagePicker()->count(), 6);
    EXPECT_EQ(editor->backgroundPicker()->count(), 9);
    EXPECT_EQ(editor->minutesPicker()->itemText(0), "Don’t show a time");
    EXPECT_EQ(editor->minutesPicker()->itemText(3), "15 minutes");
    editor->reject();

    // A time the picker does not offer shows no choice and survives a save.
    BreakPreset odd = preset("Odd", "brb", "clock", 45);
    store.setPresets(store.presets() + QList<BreakPreset> {odd});
    // With eight defaults the added preset sits in row 8; 45 minutes matches no choice, so the
    // picker's index is -1, and saving untouched must keep the 45.
    const BreakPreset kept
        = saved([&] { section->editPreset(8); },
                [](PresetEditor& sheet) { EXPECT_EQ(sheet.minutesPicker()->currentIndex(), -1); });
    EXPECT_EQ(kept, odd);
}

TEST_F(BreakTimeSettingsTest, TryAndPlayGamesWaitForTheSwitchAndTheirFeatures)
{
    defaults.set(BreakTime::onKey, false);
    EXPECT_FALSE(section->onSwitch()->isChecked());
    // With the overlay ready and games provided, the switch is the one thing still off, so it
    // alone keeps both buttons disabled.
    breakTime.setOverlayReady(true);
    int games = 0;
    features.provide(MenuFeature::games, [&] { ++games; });
    EXPECT_FALSE(section->row(0).tryButton->isEnabled());
    EXPECT_FALSE(section->gamesButton()->isEnabled());
    EXPECT_TRUE(section->row(0).edit->isEnabled());
    EXPECT_TRUE(section->addButton()->isEnabled());
    EXPECT_TRUE(section->restoreButton()->isEnabled());

    section->onSwitch()->click();
    EXPECT_TRUE(defaults.boolean(BreakTime::onKey));
    ASSERT_TRUE(section->row(3).tryButton->isEnabled());
    ASSERT_TRUE(section->gamesButton()->isEnabled());
    QTest::mouseClick(section->row(3).tryButton, Qt::LeftButton);
    EXPECT_EQ(breakTime.playing(), "aurora");
    QTest::mouseClick(section->gamesButton(), Qt::LeftButton);
    EXPECT_EQ(games, 1);

    // Trying a preset needs an overlay as well as the switch: when none is ready, the button goes
    // off again.
    breakTime.setOverlayReady(false);
    EXPECT_FALSE(section->row(0).tryButton->isEnabled()) << "no break starts unseen";
}

TEST_F(BreakTimeSettingsTest, RestoreAndThePaneSlots)
{
    store.setPresets({preset("Only")});
    QTest::mouseClick(section->restoreButton(), Qt::LeftButton);
    EXPECT_EQ(section->rowCount(), 8);
    // Restored presets get ids of their own, so they cannot be matched by id with a fresh list of
    // defaults.
    EXPECT_NE(store.presets().first().id, BreakPreset::defaults().first().id);

    // The pane shows Break Time above Holiday Themes, each from its slot.
    SettingsPanes panes;
    // Registered in the opposite order to the one expected on screen, so the pane's slots and not
    // the order of these calls decide the position.
    panes.registerSection(SettingsPanes::holidaySection, [] { return new QLabel("holidays"); });
    panes.registerSection(SettingsPanes::breakTimeSection, [&] {
        return new BreakTimeSettingsSection({defaults, store, breakTime, features});
    });
    FunSettings pane(panes);
    QWidget* breakBox = pane.findChild<QWidget*>("breakTimeSection");
    QWidget* holidayBox = pane.findChild<QWidget*>("holidaysSection");
    ASSERT_TRUE(breakBox && holidayBox);
    pane.resize(760, 1200);
    pane.show();
    EXPECT_LT(breakBox->y(), holidayBox->y());
    EXPECT_TRUE(qobject_cast<BreakTimeSettingsSection*>(pane.section(SettingsPanes::breakTimeSection)));
}

} // namespace
