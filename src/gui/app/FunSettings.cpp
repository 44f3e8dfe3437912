/*
 * Builds a scrolling form from the slots that features have filled. The constructor walks
 * sections() in order, asks SettingsPanes for each slot's widget and puts it in a titled box;
 * section() later finds such a widget by the slot name stored on it.
 */
#include "gui/app/FunSettings.h"

#include "gui/app/SettingsForm.h"
#include "gui/app/SettingsPanes.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QVBoxLayout>

const QList<std::pair<QString, QString>>& FunSettings::sections()
{
    static const QList<std::pair<QString, QString>> ordered {
        {SettingsPanes::breakTimeSection, QStringLiteral("Break Time")},
        {SettingsPanes::holidaySection, QStringLiteral("Holiday Themes")},
    };
    return ordered;
}

FunSettings::FunSettings(const SettingsPanes& panes, QWidget* parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("funSettings"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(this);
    m_form = new QVBoxLayout(content);
    for (const auto& [slot, header] : sections()) {
        QWidget* made = panes.makeSection(slot);
        if (!made)
            continue;
        // section() searches for this property, so a widget without it would be shown but could
        // not be looked up.
        made->setProperty("settingsSlot", slot);
        QFormLayout* rows = settingsform::addSection(m_form, header);
        settingsform::sectionBox(rows)->setObjectName(slot + QStringLiteral("Section"));
        rows->addRow(made);
    }
    m_form->addStretch(1);
    // QScrollArea needs the content's layout in place before this call.
    setWidget(content);
}

QSize FunSettings::sizeHint() const
{
    return {QScrollArea::sizeHint().width(), paneHeight};
}

QWidget* FunSettings::section(const QString& slot) const
{
    for (QWidget* child : widget()->findChildren<QWidget*>())
        if (child->property("settingsSlot").toString() == slot)
            return child;
    return nullptr;
}
