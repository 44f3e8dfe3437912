/*
 * Keeps one millisecond value in step with a combo box and a number field. User input goes through
 * store(), which emits valueChanged() only for a real change, while setValue() takes the owner's
 * value silently. Both controls are then redrawn from m_value and m_custom by refresh(). Typing is
 * the exception: it stores without a refresh.
 */
#include "gui/platform/DelayPicker.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSpinBox>

#include <limits>

DelayPicker::DelayPicker(const QString& title, QList<int> presets, const QString& zeroLabel, int value,
                         QWidget* parent)
    : QWidget(parent)
    , m_title(title)
    , m_presets(std::move(presets))
    , m_value(value)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);

    m_picker = new QComboBox(this);
    m_picker->setObjectName(QStringLiteral("delayPicker"));
    m_picker->setAccessibleName(title);
    m_picker->addItem(zeroLabel, 0);
    for (int ms : std::as_const(m_presets))
        m_picker->addItem(presetText(ms), ms);
    m_picker->addItem(tr("Custom…"), customTag);
    row->addWidget(m_picker);

    m_field = new QSpinBox(this);
    m_field->setObjectName(QStringLiteral("delayField"));
    m_field->setAccessibleName(title);
    m_field->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_field->setGroupSeparatorShown(false);
    m_field->setRange(0, std::numeric_limits<int>::max());
    m_field->setFixedWidth(fieldWidth);
    row->addWidget(m_field);

    m_unit = new QLabel(QStringLiteral("ms"), this);
    QPalette secondary = m_unit->palette();
    secondary.setColor(QPalette::WindowText, secondary.color(QPalette::PlaceholderText));
    m_unit->setPalette(secondary);
    row->addWidget(m_unit);
    row->addStretch(1);

    // Unlike currentIndexChanged, activated fires only for a choice by the user, so filling the
    // list and refresh() never look like one.
    connect(m_picker, &QComboBox::activated, this, &DelayPicker::entryChosen);
    connect(m_field, &QSpinBox::valueChanged, this, &DelayPicker::fieldEdited);

    // 0 has its own entry, so it never counts as custom. With presets 100 and 250, a value of 300
    // opens the field and 250 does not.
    m_custom = m_value != 0 && !m_presets.contains(m_value);
    refresh();
}

QString DelayPicker::presetText(int ms)
{
    return QString::number(ms) + QStringLiteral(" ms");
}

void DelayPicker::setValue(int value)
{
    if (value == m_value)
        return;
    // m_custom is left alone, so an open field stays open even when the new value equals a preset.
    m_value = value;
    refresh();
}

void DelayPicker::showEvent(QShowEvent* event)
{
    // Shown anew (not a window coming back from being minimised): a stored value that no entry
    // names opens with its field.
    if (!event->spontaneous()) {
        m_custom = m_value != 0 && !m_presets.contains(m_value);
        refresh();
    }
    QWidget::showEvent(event);
}

void DelayPicker::entryChosen(int index)
{
    const int chosen = m_picker->itemData(index).toInt();
    if (chosen == customTag) {
        // The field opens on the current value; nothing is stored.
        m_custom = true;
        refresh();
        return;
    }
    // Cleared before store(), because listeners of valueChanged() run inside that call and may ask
    // isCustom().
    m_custom = false;
    store(chosen);
    refresh();
}

// Typing 250 stores 2, 25 and 250 in turn. The field stays open even if 250 is a preset, since
// m_custom is not worked out again until the next show.
void DelayPicker::fieldEdited(int value)
{
    if (m_custom)
        store(value);
}

void DelayPicker::store(int value)
{
    // Picking the current entry again emits nothing, and an owner that answers valueChanged() with
    // setValue() of the same number starts no loop.
    if (value == m_value)
        return;
    m_value = value;
    Q_EMIT valueChanged(value);
}

void DelayPicker::refresh()
{
    // Without the blockers, setting the field here would come back through fieldEdited() and could
    // store a value nobody typed.
    const QSignalBlocker pickerQuiet(m_picker);
    const QSignalBlocker fieldQuiet(m_field);
    m_picker->setCurrentIndex(m_picker->findData(m_custom ? customTag : m_value));
    m_field->setVisible(m_custom);
    m_unit->setVisible(m_custom);
    // A negative value stored before is shown as 0, which is what senders use.
    if (m_field->value() != m_value)
        m_field->setValue(std::max(m_value, 0));
}
