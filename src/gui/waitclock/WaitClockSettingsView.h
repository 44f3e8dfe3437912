#pragma once

#include <QWidget>

class Defaults;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class WaitClockSettingsSection;

// The controls of Settings ▸ General ▸ Wait Clock over the wait clock's settings section: the
// switch, "Show after", the big clock's size and position, putting the clock back in its corner,
// notices, sound and a custom prompt pattern. Every change is stored at once; there is no Apply.
// With the switch off everything below it is disabled (Position and the corner button also while
// the big clock is off); disabled controls keep and show their values.
//
// Main thread only. The view follows the settings whoever changes them (View ▸ Show Wait Clock,
// closing the big clock, another settings window).
class WaitClockSettingsView : public QWidget
{
    Q_OBJECT
public:
    // The "Show after" choices, in seconds.
    static inline const QList<int> showAfterChoices {2, 5, 10, 30, 60};

    explicit WaitClockSettingsView(Defaults& defaults, QWidget* parent = nullptr);

    QCheckBox* onSwitch() const { return m_on; }
    QComboBox* showAfter() const { return m_showAfter; }
    QComboBox* bigSize() const { return m_bigSize; }
    QComboBox* position() const { return m_position; }
    QPushButton* resetButton() const { return m_reset; }
    QCheckBox* notifySwitch() const { return m_notify; }
    QCheckBox* soundSwitch() const { return m_sound; }
    QLineEdit* patternField() const { return m_pattern; }

private:
    void refresh();

    Defaults& m_defaults;
    WaitClockSettingsSection* m_section = nullptr;
    QCheckBox* m_on = nullptr;
    QComboBox* m_showAfter = nullptr;
    QComboBox* m_bigSize = nullptr;
    QComboBox* m_position = nullptr;
    QPushButton* m_reset = nullptr;
    QCheckBox* m_notify = nullptr;
    QCheckBox* m_sound = nullptr;
    QLineEdit* m_pattern = nullptr;
};
