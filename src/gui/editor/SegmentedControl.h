#pragma once

#include <QList>
#include <QVariant>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;

// A row of joined buttons of which one is chosen, each standing for a value. Choosing a segment
// reports its value; a value set from outside that no segment has leaves none chosen.
//
// Main thread; the buttons belong to the control.
class SegmentedControl : public QWidget
{
    Q_OBJECT
public:
    explicit SegmentedControl(QWidget* parent = nullptr);

    void addSegment(const QString& text, const QVariant& value);
    void setCurrentValue(const QVariant& value);
    QVariant currentValue() const;
    // The segment's button, for tests and tooltips; null past the end.
    QAbstractButton* segment(int index) const;
    int count() const { return int(m_values.size()); }

Q_SIGNALS:
    void activated(const QVariant& value);

private:
    QButtonGroup* m_group = nullptr;
    QList<QVariant> m_values;
};
