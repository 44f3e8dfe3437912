#pragma once

#include "core/breaktime/BreakPreset.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QFormLayout;
class QLineEdit;
class QPushButton;

// The sheet in which one break preset is added or edited: name, message (and the user's own text
// while "Your Own Message" is chosen), the return time and the background. Save hands the working
// copy to `onSave` (a blank name becomes "Break") and closes; Cancel, Escape or closing the sheet
// any other way drops it. A minutes value the picker does not offer shows no choice and is kept.
//
// Main thread. Window-modal over its parent, opened with open(); deletes itself when closed.
class PresetEditor : public QDialog
{
    Q_OBJECT
public:
    static constexpr int sheetWidth = 460;
    // The "Back in" choices in minutes; 0 shows no time.
    static inline const QList<qint64> minuteChoices {0, 5, 10, 15, 30, 60};

    PresetEditor(const BreakPreset& preset, const QString& title,
                 std::function<void(const BreakPreset&)> onSave, QWidget* parent = nullptr);

    // The working copy as the sheet shows it.
    const BreakPreset& preset() const { return m_preset; }

    QLineEdit* nameField() const { return m_name; }
    QComboBox* messagePicker() const { return m_message; }
    QLineEdit* customField() const { return m_custom; }
    // Whether the "Your message" row is shown.
    bool customShown() const;
    QComboBox* minutesPicker() const { return m_minutes; }
    QComboBox* backgroundPicker() const { return m_background; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }

    void save();

private:
    void showCustomRow();

    BreakPreset m_preset;
    std::function<void(const BreakPreset&)> m_onSave;
    QFormLayout* m_form = nullptr;
    QLineEdit* m_name = nullptr;
    QComboBox* m_message = nullptr;
    QLineEdit* m_custom = nullptr;
    QComboBox* m_minutes = nullptr;
    QComboBox* m_background = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;
};
