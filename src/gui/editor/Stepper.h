#pragma once

#include <QSpinBox>

// A stepper: each press moves the value by the step and keeps it within the limits. A stored value
// from elsewhere that lies off the step or outside the limits shows as it is and stays until the
// user presses; a press then moves it from there, into the limits.
//
// Main thread. `valueChanged` reports only what the user does: showValue is silent.
class Stepper : public QSpinBox
{
    Q_OBJECT
public:
    Stepper(QWidget* parent, int minimum, int maximum, int step);

    void showValue(int value);
    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override;

private:
    void widenTo(int value);

    int m_minimum;
    int m_maximum;
};
