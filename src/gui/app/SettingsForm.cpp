/*
 * Builds the rows of the settings panes and binds their controls to keys in Defaults. Binding runs
 * both ways: a user's change is written at once, and the changed signal of Defaults brings outside
 * changes back into the control. Signals are blocked during that second step so that a value just
 * read is not written again. Sections hand out their form layout, and the helpers find the owning
 * box through the layout's parent widget.
 */
#include "gui/app/SettingsForm.h"

#include "core/platform/Defaults.h"
#include "gui/editor/EditorStyle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

namespace settingsform {

QFormLayout* addSection(QVBoxLayout* form, const QString& header)
{
    // Made without a parent; adding it to the layout gives it one as soon as that layout belongs
    // to a widget.
    auto* box = new QGroupBox(header);
    auto* rows = new QFormLayout(box);
    rows->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    rows->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    form->addWidget(box);
    return rows;
}

QGroupBox* sectionBox(QFormLayout* section)
{
    // Works because addSection installs the layout directly on the group box. For a layout on
    // another kind of widget the cast gives null.
    return qobject_cast<QGroupBox*>(section->parentWidget());
}

QLabel* addCaption(QFormLayout* section, const QString& text)
{
    QLabel* caption = editorNote(section->parentWidget(), text);
    section->addRow(caption);
    return caption;
}

QCheckBox* addToggle(QFormLayout* section, Defaults& defaults, const SettingKey<bool>& setting,
                     const QString& title, const QString& caption, int indent)
{
    QWidget* owner = section->parentWidget();
    auto* toggle = new QCheckBox(title, owner);
    const QString key = setting.name;
    toggle->setObjectName(key);
    // The leading :: is needed, since the parameter named setting hides the function of that name.
    const auto read = [&defaults, setting] { return ::setting(defaults, setting); };
    // Set before the write connection exists, so merely showing a pane never stores a default
    // under an absent key.
    toggle->setChecked(read());
    QObject::connect(toggle, &QCheckBox::toggled, &defaults,
                     [&defaults, key](bool on) { defaults.set(key, on); });
    QObject::connect(&defaults, &Defaults::changed, toggle, [toggle, key, read](const QString& changed) {
        if (changed != key)
            return;
        // Without the blocker, toggled would write the key again. It also means that other
        // listeners of toggled do not hear about outside changes.
        const QSignalBlocker quiet(toggle);
        toggle->setChecked(read());
    });
    if (caption.isEmpty() && indent == 0) {
        section->addRow(toggle);
        return toggle;
    }
    // Two lines: the title, and under it the caption, 2 pixels apart.
    auto* stack = new QWidget(owner);
    auto* lines = new QVBoxLayout(stack);
    lines->setContentsMargins(indent, 0, 0, 0);
    lines->setSpacing(2);
    toggle->setParent(stack);
    lines->addWidget(toggle);
    section->addRow(stack);
    if (caption.isEmpty())
        return toggle;
    QLabel* note = editorNote(stack, caption);
    // Indents the caption to start under the title and not under the box: a 16 pixel indicator
    // with 6 pixels of spacing gives 22.
    note->setContentsMargins(toggle->style()->pixelMetric(QStyle::PM_IndicatorWidth)
                                 + toggle->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing),
                             0, 0, 0);
    lines->addWidget(note);
    return toggle;
}

QComboBox* addPicker(QFormLayout* section, Defaults& defaults, const SettingKey<QString>& setting,
                     const QString& title, const QList<std::pair<QString, QString>>& entries,
                     std::function<void(const QString&)> picked)
{
    auto* picker = new QComboBox(section->parentWidget());
    const QString key = setting.name;
    picker->setObjectName(key);
    for (const auto& [value, text] : entries)
        picker->addItem(text, value);
    const auto show = [picker, &defaults, setting] {
        const QSignalBlocker quiet(picker);
        // findData gives -1 for a stored text without an entry, which clears the selection and
        // leaves the key alone.
        picker->setCurrentIndex(picker->findData(::setting(defaults, setting)));
    };
    show();
    QObject::connect(picker, &QComboBox::activated, &defaults,
                     [picker, &defaults, key, picked = std::move(picked)](int index) {
                         const QString value = picker->itemData(index).toString();
                         // Compares with the stored text, not with the setting and its default.
                         // Picking the value already stored neither writes nor calls picked.
                         if (defaults.string(key) == value)
                             return;
                         // Written before the callback, so picked can already read the new value
                         // from the defaults.
                         defaults.set(key, value);
                         if (picked)
                             picked(value);
                     });
    QObject::connect(&defaults, &Defaults::changed, picker, [show, key](const QString& changed) {
        if (changed == key)
            show();
    });
    section->addRow(title, picker);
    return picker;
}

} // namespace settingsform
