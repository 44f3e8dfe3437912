/*
 * A spin box whose range stretches to hold a stored value outside its limits, while `m_minimum`
 * and `m_maximum` keep the limits that presses obey. The range is widened before a value is set,
 * because QSpinBox would clamp it.
 */
#include "gui/editor/Stepper.h"

#include <QSignalBlocker>

#include <algorithm>

Stepper::Stepper(QWidget* parent, int minimum, int maximum, int step)
    : QSpinBox(parent)
    , m_minimum(minimum)
    , m_maximum(maximum)
{
    setRange(minimum, maximum);
    setSingleStep(step);
}

void Stepper::widenTo(int value)
{
    // Starts from the fixed limits each time, so the range shrinks back: with 8 to 36, showing 50
    // gives 8 to 50, and showing 20 afterwards gives 8 to 36.
    setRange(std::min(m_minimum, value), std::max(m_maximum, value));
}

void Stepper::showValue(int value)
{
    const QSignalBlocker block(this);
    widenTo(value);
    setValue(value);
}

void Stepper::stepBy(int steps)
{
    // Past a limit, a press further out does nothing; one back lands within the limits.
    if ((steps > 0 && value() >= m_maximum) || (steps < 0 && value() <= m_minimum))
        return;
    const int next = std::clamp(value() + steps * singleStep(), m_minimum, m_maximum);
    if (next == value())
        return;
    widenTo(next);
    setValue(next);
    selectAll();
}

QAbstractSpinBox::StepEnabled Stepper::stepEnabled() const
{
    StepEnabled enabled = StepNone;
    if (value() < m_maximum)
        enabled |= StepUpEnabled;
    if (value() > m_minimum)
        enabled |= StepDownEnabled;
    return enabled;
}
