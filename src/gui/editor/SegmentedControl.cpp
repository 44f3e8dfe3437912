/*
 * An exclusive button group does the choosing, and each button's id in it is the index of its
 * value in m_values. Segments are only ever appended, which keeps ids and values in step.
 */
#include "gui/editor/SegmentedControl.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>

SegmentedControl::SegmentedControl(QWidget* parent)
    : QWidget(parent)
    , m_group(new QButtonGroup(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch(1);
    m_group->setExclusive(true);
    // The platform styles draw a checked tool button much like an unchecked one.
    setStyleSheet(QStringLiteral("QToolButton:checked { background-color: palette(highlight); "
                                 "color: palette(highlighted-text); border: 1px solid palette(highlight); "
                                 "border-radius: 3px; padding: 2px 6px; }"));
    // idClicked comes from clicks only, so setCurrentValue() reports nothing.
    connect(m_group, &QButtonGroup::idClicked, this,
            [this](int id) { Q_EMIT activated(m_values.value(id)); });
}

void SegmentedControl::addSegment(const QString& text, const QVariant& value)
{
    auto* button = new QToolButton(this);
    button->setText(text);
    button->setCheckable(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_group->addButton(button, int(m_values.size()));
    m_values.append(value);
    auto* row = static_cast<QHBoxLayout*>(layout());
    // Goes in before the stretch, which stays last and keeps the buttons to the left. With two
    // segments the row counts three items, so the third segment is inserted at 2.
    row->insertWidget(row->count() - 1, button);
}

void SegmentedControl::setCurrentValue(const QVariant& value)
{
    // If two segments share a value, the first one is chosen.
    const qsizetype index = m_values.indexOf(value);
    if (index < 0) {
        // An exclusive group cannot be emptied by unchecking.
        m_group->setExclusive(false);
        if (QAbstractButton* checked = m_group->checkedButton())
            checked->setChecked(false);
        m_group->setExclusive(true);
        return;
    }
    m_group->button(int(index))->setChecked(true);
}

QVariant SegmentedControl::currentValue() const
{
    const int id = m_group->checkedId();
    // The id is -1 while no segment is checked.
    return id < 0 ? QVariant() : m_values.value(id);
}

QAbstractButton* SegmentedControl::segment(int index) const
{
    return m_group->button(index);
}
