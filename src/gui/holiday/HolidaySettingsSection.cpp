/*
 * Builds the settings form for the holiday themes: a mode, a choice of holiday, a status line and
 * a button that plays the show. The show object holds the values; a choice by the user is written
 * to it, and its change signal brings every control up to date through refresh. The calendar's
 * status is kept as a copy, taken when the section is made and each time it is shown, and has to
 * be set before refresh reads it.
 */
#include "gui/holiday/HolidaySettingsSection.h"

#include "core/holiday/HolidayCalendar.h"
#include "core/holiday/HolidaySettings.h"
#include "core/holiday/HolidayShow.h"
#include "gui/editor/EditorStyle.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

// The entry holding `value`; no selection for a stored text the picker does not offer.
void select(QComboBox* combo, const QString& value)
{
    // Silences the combo while the code sets it, so a refresh is not announced as a change.
    // findData gives -1 for an unknown value, and that index clears the selection.
    const QSignalBlocker quiet(combo);
    combo->setCurrentIndex(combo->findData(value));
}

} // namespace

// Pairs of id and title in the calendar's order: the id becomes the stored value, the title the
// text in the picker.
QList<std::pair<QString, QString>> HolidaySettingsSection::holidays()
{
    QList<std::pair<QString, QString>> rows;
    for (const Holiday& holiday : HolidayCalendar::holidays())
        rows.append({holiday.id, holiday.title});
    return rows;
}

HolidaySettingsSection::HolidaySettingsSection(HolidayShow& show, QWidget* parent)
    : QWidget(parent)
    , m_show(show)
{
    setObjectName(QStringLiteral("holidaySettings"));
    auto* form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    m_mode = new QComboBox(this);
    // The combos are named after the settings they edit, so a renamed key renames the widget as
    // well.
    m_mode->setObjectName(HolidayShow::modeKey);
    // The second argument is the value handed to the show and looked up by `select`; the
    // translated text is only for display.
    m_mode->addItem(tr("Off"), QStringLiteral("off"));
    m_mode->addItem(tr("Decorations only"), QStringLiteral("decor"));
    m_mode->addItem(tr("Full animations"), QStringLiteral("full"));
    form->addRow(tr("Holiday themes"), m_mode);
    // What the mode does, under it across the section.
    form->addRow(
        editorNote(this,
                   tr("Decorations around the edges of the window \u2014 never over your text, and clicks go "
                      "right through. Full animations adds a short show about once a minute (bats, snow, "
                      "fireworks\u2026), never while you\u2019re typing. Separate from Break Time.")));

    m_pick = new QComboBox(this);
    m_pick->setObjectName(HolidayShow::pickKey);
    m_pick->addItem(tr("Automatic (about a week before each holiday)"), QStringLiteral("auto"));
    // The line takes index 1, so the holidays start at index 2. Nothing may rely on the row
    // number; entries are found by their data.
    m_pick->insertSeparator(1);
    for (const auto& [id, title] : holidays())
        m_pick->addItem(tr("Show %1 now").arg(title), id);
    form->addRow(tr("Which holiday"), m_pick);

    auto* row = new QWidget(this);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    // The note starts empty and is filled by refresh. It takes the spare width of the row, which
    // keeps the button at the right at its own size.
    m_status = editorNote(row, QString());
    m_status->setObjectName(QStringLiteral("holidayStatus"));
    m_play = new QPushButton(tr("Play the Animation Now"), row);
    m_play->setObjectName(QStringLiteral("holidayPlay"));
    line->addWidget(m_status, 1);
    line->addWidget(m_play);
    form->addRow(row);

    // `activated` is sent only for a choice by the user, not when refresh sets the index, so the
    // two cannot call each other in a circle. Picking the current entry again writes nothing.
    connect(m_mode, &QComboBox::activated, this, [this](int index) {
        const QString value = m_mode->itemData(index).toString();
        if (value != m_show.mode())
            m_show.setMode(value);
    });
    connect(m_pick, &QComboBox::activated, this, [this](int index) {
        const QString value = m_pick->itemData(index).toString();
        // An entry without data, such as the separator, gives an empty text and is ignored.
        if (!value.isEmpty() && value != m_show.pick())
            m_show.setPick(value);
    });
    connect(m_play, &QPushButton::clicked, &m_show, &HolidayShow::preview);
    connect(&m_show, &HolidayShow::changed, this, &HolidaySettingsSection::refresh);
    // The signals are connected by now, but nothing has filled the controls yet; this first
    // refresh does.
    m_calendarStatus = m_show.status();
    refresh();
}

void HolidaySettingsSection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Taken again at each showing, since the day may have changed while the section was hidden.
    m_calendarStatus = m_show.status();
    refresh();
}

// Reads mode and pick afresh and sets all the controls from them, so it can be called at any time
// and in any state. HolidaySettings decides what is enabled and how the status reads; no such rule
// is kept here.
void HolidaySettingsSection::refresh()
{
    const QString mode = m_show.mode();
    const QString pick = m_show.pick();
    select(m_mode, mode);
    select(m_pick, pick);
    m_pick->setEnabled(HolidaySettings::pickEnabled(mode));
    m_status->setText(HolidaySettings::statusLine(pick, m_calendarStatus));
    m_play->setEnabled(HolidaySettings::playEnabled(mode, pick, m_calendarStatus));
}
