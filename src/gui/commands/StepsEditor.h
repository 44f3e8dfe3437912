#pragma once

#include "core/model/CommandStep.h"

#include <QFrame>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// A number moved only by its two arrows, for a value its label already shows ("Give up after 15 s").
class ArrowStepper : public QWidget
{
    Q_OBJECT
public:
    ArrowStepper(int minimum, int maximum, int step, QWidget* parent = nullptr);
    int value() const { return m_value; }
    // Silent; a stored value outside the range shows as it is until the next press.
    void setValue(int value);
    void stepBy(int steps);
    QToolButton* upButton() const { return m_up; }
    QToolButton* downButton() const { return m_down; }

Q_SIGNALS:
    void valueChanged(int value);

private:
    void refresh();

    int m_minimum;
    int m_maximum;
    int m_step;
    int m_value = 0;
    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
};

// The options of one step in a popup under its button: how to match, when to give up, how long to
// pause before typing. Edits go to the row at once.
class StepOptions : public QFrame
{
    Q_OBJECT
public:
    explicit StepOptions(QWidget* parent);
    void setStep(const CommandStep& step);
    QComboBox* matchPicker() const { return m_match; }
    ArrowStepper* timeoutStepper() const { return m_timeout; }
    ArrowStepper* delayStepper() const { return m_delay; }
    QLabel* timeoutLabel() const { return m_timeoutLabel; }
    QLabel* delayLabel() const { return m_delayLabel; }

Q_SIGNALS:
    void edited(CommandStep::Match match, qint64 timeoutSeconds, qint64 delayMs);

private:
    void report();

    QComboBox* m_match = nullptr;
    ArrowStepper* m_timeout = nullptr;
    ArrowStepper* m_delay = nullptr;
    QLabel* m_timeoutLabel = nullptr;
    QLabel* m_delayLabel = nullptr;
};

// One step: its number, what it waits for, what it types, Enter, its options and the ⋯ menu with the
// moves that apply and Remove Step. The row edits a copy and reports every change.
class StepRow : public QWidget
{
    Q_OBJECT
public:
    explicit StepRow(const CommandStep& step, QWidget* parent = nullptr);

    const CommandStep& step() const { return m_step; }
    int number() const { return m_number; }
    // Where the row stands: its number and which moves its menu offers.
    void place(int number, int count);
    // The menu's item titles, as it would open now.
    QStringList menuTitles() const;

    QLabel* numberLabel() const { return m_numberLabel; }
    QLineEdit* waitField() const { return m_wait; }
    QLineEdit* sendField() const { return m_send; }
    QCheckBox* enterBox() const { return m_enter; }
    QToolButton* optionsButton() const { return m_optionsButton; }
    QToolButton* moreButton() const { return m_more; }
    // The options popup, made when first opened.
    StepOptions* options() const { return m_options; }
    void showOptions();

Q_SIGNALS:
    void edited(const CommandStep& step);
    // -1 up, +1 down.
    void moveRequested(int by);
    void removeRequested();

private:
    void fillMenu();

    CommandStep m_step;
    int m_number = 0;
    int m_count = 0;
    QLabel* m_numberLabel = nullptr;
    QLineEdit* m_wait = nullptr;
    QLineEdit* m_send = nullptr;
    QCheckBox* m_enter = nullptr;
    QToolButton* m_optionsButton = nullptr;
    QToolButton* m_more = nullptr;
    QMenu* m_menu = nullptr;
    QPointer<StepOptions> m_options;
};

// The steps of the command being edited: one row per step, "Add Step", and the hint on the blanks
// steps may use. Every edit changes the list at once and is reported; rows are kept by step id, so
// a row keeps its fields and popup while steps move. Main thread.
class StepsEditor : public QWidget
{
    Q_OBJECT
public:
    explicit StepsEditor(const QList<CommandStep>& steps, QWidget* parent = nullptr);

    const QList<CommandStep>& steps() const { return m_steps; }
    QList<StepRow*> rows() const;
    QPushButton* addButton() const { return m_add; }
    QLabel* hint() const { return m_hint; }

    void addStep();
    void moveStep(int index, int by);
    void removeStep(int index);

Q_SIGNALS:
    void stepsChanged();

private:
    void layOut();
    int indexOf(const QUuid& id) const;

    QList<CommandStep> m_steps;
    QHash<QUuid, StepRow*> m_rows;
    QVBoxLayout* m_rowColumn = nullptr;
    QPushButton* m_add = nullptr;
    QLabel* m_hint = nullptr;
};
