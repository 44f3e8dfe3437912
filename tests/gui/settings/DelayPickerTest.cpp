/*
 * Tests a delay control that pairs a combo box of preset milliseconds with a spin box for other
 * values. Each case builds an Owned, whose stored number follows the control's valueChanged
 * signal, then picks an entry or types into the field and compares the stored number with what is
 * on screen. The starting value goes in through the constructor and the control is shown straight
 * away, because the visibility checks depend on that.
 */
#include "gui/platform/DelayPicker.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QList<int> linePresets {50, 100, 250, 500, 1000, 2000};

// A picker whose owner keeps the value the way a setting does.
struct Owned
{
    int stored;
    DelayPicker picker;
    explicit Owned(int value)
        : stored(value)
        , picker(QStringLiteral("Delay between lines"), linePresets, QStringLiteral("None"), value)
    {
        // The lambda holds this, so an Owned must stay at the address where it was built.
        QObject::connect(&picker, &DelayPicker::valueChanged, &picker, [this](int ms) { stored = ms; });
        picker.show();
    }
    // Closed and shown again, as when its pane is made anew.
    void reopen()
    {
        picker.hide();
        picker.show();
    }
    void choose(const QString& text)
    {
        const int index = picker.picker()->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        picker.picker()->setCurrentIndex(index);
        // QComboBox sends activated for a user's choice and not for setCurrentIndex, so the signal
        // is sent by hand here.
        Q_EMIT picker.picker()->activated(index);
    }
    void type(const QString& text)
    {
        QLineEdit* line = picker.field()->findChild<QLineEdit*>();
        // Selecting first makes the typed keys replace the old digits instead of joining them.
        line->selectAll();
        QTest::keyClicks(line, text);
    }
    QString shown() const { return picker.picker()->currentText(); }
    bool fieldShown() const { return picker.field()->isVisible(); }
};

TEST(DelayPicker, EntriesAndWhatAStoredValueShows)
{
    Owned none(0);
    QStringList entries;
    for (int i = 0; i < none.picker.picker()->count(); ++i)
        entries << none.picker.picker()->itemText(i);
    EXPECT_EQ(entries,
              (QStringList {"None", "50 ms", "100 ms", "250 ms", "500 ms", "1000 ms", "2000 ms", "Custom…"}));
    EXPECT_EQ(none.shown(), "None");
    EXPECT_FALSE(none.fieldShown());

    Owned preset(250);
    EXPECT_EQ(preset.shown(), "250 ms");
    EXPECT_FALSE(preset.fieldShown());

    Owned custom(75);
    EXPECT_EQ(custom.shown(), "Custom…");
    EXPECT_TRUE(custom.fieldShown());
    EXPECT_EQ(custom.picker.field()->value(), 75);
    EXPECT_EQ(custom.picker.field()->width(), DelayPicker::fieldWidth);
}

TEST(DelayPicker, CustomOpensOnTheValueAndTypedValuesAreStoredAtOnce)
{
    Owned t(500);
    QSignalSpy changed(&t.picker, &DelayPicker::valueChanged);
    t.choose("Custom…");
    EXPECT_TRUE(t.fieldShown());
    EXPECT_EQ(t.picker.field()->text(), "500");
    EXPECT_EQ(t.stored, 500);
    EXPECT_EQ(changed.count(), 0) << "choosing Custom… stores nothing";

    // A preset typed into the field keeps Custom… until the control is shown anew.
    t.type("100");
    // No Enter is pressed and the focus is not moved, so the number has to be stored while typing.
    EXPECT_EQ(t.stored, 100);
    EXPECT_EQ(t.shown(), "Custom…");
    t.reopen();
    EXPECT_EQ(t.shown(), "100 ms");
    EXPECT_FALSE(t.fieldShown());

    // Large values without grouping; a preset chosen afterwards hides the field.
    t.choose("Custom…");
    t.type("12500");
    EXPECT_EQ(t.stored, 12500);
    EXPECT_EQ(t.picker.field()->text(), "12500");
    t.choose("250 ms");
    EXPECT_EQ(t.stored, 250);
    EXPECT_FALSE(t.fieldShown());
    t.choose("None");
    EXPECT_EQ(t.stored, 0);
}

TEST(DelayPicker, TheFieldTakesNoNegativeDelay)
{
    Owned t(75);
    t.type("-5");
    // Only the sign is checked, not which number remains after the refused key.
    EXPECT_GE(t.stored, 0);
    EXPECT_FALSE(t.picker.field()->text().contains('-'));
    EXPECT_NE(t.stored, -5);

    // A negative delay stored before shows as Custom… with 0, what senders use.
    Owned old(-5);
    EXPECT_EQ(old.shown(), "Custom…");
    EXPECT_EQ(old.picker.field()->value(), 0);
}

} // namespace
