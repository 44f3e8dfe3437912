#include "gui/waitclock/WaitClockSettingsView.h"

#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"
#include "core/waitclock/WaitClockSettingsSection.h"
#include "gui/editor/EditorStyle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

namespace {

QComboBox* picker(const QString& name, const QList<std::pair<QVariant, QString>>& entries, QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    for (const auto& [value, title] : entries)
        combo->addItem(title, value);
    return combo;
}

// The entry whose value is `value`; none (no selection) for a value the picker does not offer.
void select(QComboBox* combo, const QVariant& value)
{
    const QSignalBlocker quiet(combo);
    int found = -1;
    for (int i = 0; i < combo->count() && found < 0; ++i)
        if (combo->itemData(i) == value)
            found = i;
    combo->setCurrentIndex(found);
}

} // namespace

WaitClockSettingsView::WaitClockSettingsView(Defaults& defaults, QWidget* parent)
    : QWidget(parent)
    , m_defaults(defaults)
    , m_section(new WaitClockSettingsSection(defaults, this))
{
    setObjectName(QStringLiteral("waitClockSettings"));
    auto* form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // The switch, and under it what it does.
    auto* switchStack = new QWidget(this);
    auto* lines = new QVBoxLayout(switchStack);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    m_on = new QCheckBox(tr("Show the wait clock"), switchStack);
    m_on->setObjectName(QStringLiteral("waitClockOn"));
    lines->addWidget(m_on);
    QLabel* explain
        = editorNote(switchStack,
                     tr("After you press Enter, a small clock on the tab and in the status bar counts until "
                        "the device prompt comes back. Also in View ▸ Show Wait Clock."));
    explain->setContentsMargins(m_on->style()->pixelMetric(QStyle::PM_IndicatorWidth)
                                    + m_on->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing),
                                0, 0, 0);
    lines->addWidget(explain);
    form->addRow(switchStack);

    QList<std::pair<QVariant, QString>> seconds;
    for (int choice : showAfterChoices)
        seconds.append({double(choice), tr("%1 seconds").arg(choice)});
    m_showAfter = picker(settingKeys::waitClockMinSeconds.name, seconds, this);
    form->addRow(tr("Show after"), m_showAfter);

    m_bigSize = picker(settingKeys::waitClockBigSize.name,
                       {{QStringLiteral("off"), tr("Off")},
                        {QStringLiteral("small"), tr("Small")},
                        {QStringLiteral("medium"), tr("Medium")},
                        {QStringLiteral("large"), tr("Large")}},
                       this);
    form->addRow(tr("Big clock on the terminal"), m_bigSize);

    m_position = picker(
        settingKeys::waitClockBigPosition.name,
        {{QStringLiteral("top"), tr("Top right")}, {QStringLiteral("bottom"), tr("Bottom right")}}, this);
    form->addRow(tr("Position"), m_position);

    m_reset = new QPushButton(tr("Put the Clock Back in the Corner"), this);
    m_reset->setObjectName(QStringLiteral("resetClockPlace"));
    m_reset->setAutoDefault(false);
    auto* resetRow = new QHBoxLayout;
    resetRow->addWidget(m_reset);
    resetRow->addStretch(1);
    form->addRow(resetRow);
    form->addRow(editorNote(this, tr("Drag the big clock to move it; it stays where you put it.")));

    m_notify = new QCheckBox(
        tr("Notify me when a wait ends and Vornhelm isn't in front (or it's another tab)"), this);
    m_notify->setObjectName(QStringLiteral("waitClockNotify"));
    form->addRow(m_notify);
    m_sound = new QCheckBox(tr("Play a sound when a wait ends"), this);
    m_sound->setObjectName(QStringLiteral("waitClockSound"));
    form->addRow(m_sound);

    m_pattern = new QLineEdit(this);
    m_pattern->setObjectName(QStringLiteral("waitClockPattern"));
    m_pattern->setPlaceholderText(QStringLiteral("e.g. ^RP/0/.*#$"));
    form->addRow(tr("Custom prompt (regular expression, optional)"), m_pattern);
    form->addRow(editorNote(
        this,
        tr("The clock counts up from Enter and stops at a line ending in # > $ % ] : ? or --More--. "
           "It can't know how long a device will take; when a command ran before on the same "
           "session, a ring shows the usual time. Add a pattern for devices with unusual prompts.")));

    connect(m_on, &QCheckBox::toggled, m_section, &WaitClockSettingsSection::setOn);
    connect(m_showAfter, &QComboBox::activated, this,
            [this](int index) { m_section->setMinSeconds(m_showAfter->itemData(index).toDouble()); });
    connect(m_bigSize, &QComboBox::activated, this,
            [this](int index) { m_section->setBigSize(m_bigSize->itemData(index).toString()); });
    connect(m_position, &QComboBox::activated, this,
            [this](int index) { m_section->setBigPosition(m_position->itemData(index).toString()); });
    connect(m_reset, &QPushButton::clicked, this, [this] {
        m_defaults.set(settingKeys::waitClockOffsetX.name, 0.0);
        m_defaults.set(settingKeys::waitClockOffsetY.name, 0.0);
    });
    connect(m_notify, &QCheckBox::toggled, m_section, &WaitClockSettingsSection::setNotify);
    connect(m_sound, &QCheckBox::toggled, m_section, &WaitClockSettingsSection::setSound);
    // Stored as typed, checked only where it is used.
    connect(m_pattern, &QLineEdit::textEdited, m_section, &WaitClockSettingsSection::setPattern);
    connect(m_section, &WaitClockSettingsSection::changed, this, &WaitClockSettingsView::refresh);
    refresh();
}

void WaitClockSettingsView::refresh()
{
    const bool on = m_section->on();
    {
        const QSignalBlocker quiet(m_on);
        m_on->setChecked(on);
    }
    select(m_showAfter, m_section->minSeconds());
    select(m_bigSize, m_section->bigSize());
    select(m_position, m_section->bigPosition());
    {
        const QSignalBlocker quiet(m_notify);
        m_notify->setChecked(m_section->notify());
    }
    {
        const QSignalBlocker quiet(m_sound);
        m_sound->setChecked(m_section->sound());
    }
    // Only a change from elsewhere rewrites the field, so typing keeps its cursor.
    if (m_pattern->text() != m_section->pattern())
        m_pattern->setText(m_section->pattern());

    const bool bigClock = on && m_section->bigSize() != QLatin1String("off");
    for (QWidget* control :
         std::initializer_list<QWidget*> {m_showAfter, m_bigSize, m_notify, m_sound, m_pattern})
        control->setEnabled(on);
    m_position->setEnabled(bigClock);
    m_reset->setEnabled(bigClock);
}
