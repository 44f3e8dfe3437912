#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QSpinBox;

// A pause in milliseconds, picked from presets or typed: a combo box (the zero label for 0, each
// preset as "250 ms", "Custom…") and, while Custom… is chosen, a 70-pixel number field with "ms"
// beside it. The title is for the owner's form row (the control does not draw it).
//
// The owner holds the value (a setting, a field of the record being edited): it gives the value
// with setValue() and stores what valueChanged() reports. The field takes 0 and up, without digit
// grouping; every number typed is reported at once. Whether the field shows is worked out from the
// value each time the control is shown anew, so a stored custom value reopens with its field.
// Main thread.
class DelayPicker : public QWidget
{
    Q_OBJECT
public:
    static constexpr int customTag = -1;
    static constexpr int fieldWidth = 70;

    DelayPicker(const QString& title, QList<int> presets, const QString& zeroLabel, int value,
                QWidget* parent = nullptr);

    QString title() const { return m_title; }
    int value() const { return m_value; }
    // From the owner (the stored value changed): the picker follows; Custom… stays as it is.
    void setValue(int value);
    bool isCustom() const { return m_custom; }

    QComboBox* picker() const { return m_picker; }
    QSpinBox* field() const { return m_field; }

    // The text of a preset entry: "250 ms".
    static QString presetText(int ms);

Q_SIGNALS:
    // The user picked or typed a new value.
    void valueChanged(int value);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void entryChosen(int index);
    void fieldEdited(int value);
    void refresh();
    void store(int value);

    QString m_title;
    QList<int> m_presets;
    int m_value = 0;
    bool m_custom = false;
    QComboBox* m_picker = nullptr;
    QSpinBox* m_field = nullptr;
    QLabel* m_unit = nullptr;
};
