/*
 * A dialog that edits a private copy of a preset and gives it away on Save alone. Each field
 * writes the user's change into m_preset as it happens, so save() doesn't collect values from the
 * widgets; it fills in a missing name, calls the callback and closes. Choosing a message also
 * shows or hides the row for the user's own text.
 */
#include "gui/breaktime/PresetEditor.h"

#include "core/breaktime/AwayMessage.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Spaces and tabs at both ends, line breaks kept: a name of line breaks is not blank.
bool isBlank(const QString& text)
{
    // An empty string never enters the loop and counts as blank, as does a space followed by a
    // tab. The excluded characters are the ones that break a line, so a lone line feed returns
    // false.
    for (const QChar c : text)
        if (!(c.isSpace() && c != QLatin1Char('\n') && c != QLatin1Char('\r') && c != QChar(0x2028)
              && c != QChar(0x2029) && c != QChar(0x85) && c != QLatin1Char('\v') && c != QLatin1Char('\f')))
            return false;
    return true;
}

} // namespace

// Initial values are set before the signals are connected, and the signals used (textEdited,
// activated) fire for user input but not for changes made by code. Filling the form therefore
// can't alter m_preset.
PresetEditor::PresetEditor(const BreakPreset& preset, const QString& title,
                           std::function<void(const BreakPreset&)> onSave, QWidget* parent)
    : QDialog(parent)
    , m_preset(preset)
    , m_onSave(std::move(onSave))
{
    setObjectName(QStringLiteral("presetEditor"));
    // Instances must be created with new, and a holder needs a QPointer, since the object goes
    // away after closing.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(title);
    setFixedWidth(sheetWidth);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("presetEditorTitle"));
    heading->setTextFormat(Qt::PlainText);
    QFont headline = heading->font();
    headline.setBold(true);
    headline.setPointSizeF(headline.pointSizeF() * 1.15);
    heading->setFont(headline);
    column->addWidget(heading);

    m_form = new QFormLayout;
    m_form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    column->addLayout(m_form);

    m_name = new QLineEdit(m_preset.name, this);
    m_name->setObjectName(QStringLiteral("presetName"));
    m_name->setPlaceholderText(tr("Shown in View ▸ Break Time"));
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) { m_preset.name = text; });
    m_form->addRow(tr("Name"), m_name);

    m_message = new QComboBox(this);
    m_message->setObjectName(QStringLiteral("presetMessage"));
    // The item shows a title and carries the stored text as its data; the preset keeps the data,
    // so titles can be reworded without touching saved presets.
    for (const AwayMessage kind : allCases<AwayMessage>())
        m_message->addItem(awayMessageTitle(kind), toText(kind));
    // A stored message with no matching item makes findData return -1, which leaves the picker
    // empty; m_preset keeps the old value until the user picks something.
    m_message->setCurrentIndex(m_message->findData(m_preset.message));
    connect(m_message, &QComboBox::activated, this, [this](int index) {
        m_preset.message = m_message->itemData(index).toString();
        showCustomRow();
    });
    m_form->addRow(tr("Message"), m_message);

    m_custom = new QLineEdit(m_preset.custom, this);
    m_custom->setObjectName(QStringLiteral("presetCustom"));
    m_custom->setPlaceholderText(tr("e.g. Upgrading core-sw1 — back at 3"));
    connect(m_custom, &QLineEdit::textEdited, this, [this](const QString& text) { m_preset.custom = text; });
    m_form->addRow(tr("Your message"), m_custom);

    m_minutes = new QComboBox(this);
    m_minutes->setObjectName(QStringLiteral("presetMinutes"));
    for (const qint64 minutes : minuteChoices)
        m_minutes->addItem(minutes == 0 ? tr("Don’t show a time") : tr("%1 minutes").arg(minutes), minutes);
    // Matches on the number, not the label: 15 selects index 3. A stored 20 gives -1 and an empty
    // picker, and Save passes on 20 unless a choice is made.
    m_minutes->setCurrentIndex(m_minutes->findData(m_preset.minutes));
    connect(m_minutes, &QComboBox::activated, this,
            [this](int index) { m_preset.minutes = m_minutes->itemData(index).toLongLong(); });
    m_form->addRow(tr("Back in"), m_minutes);

    m_background = new QComboBox(this);
    m_background->setObjectName(QStringLiteral("presetBackground"));
    for (const auto& [key, backgroundTitle] : BreakPreset::backgrounds())
        m_background->addItem(backgroundTitle, key);
    m_background->setCurrentIndex(m_background->findData(m_preset.background));
    connect(m_background, &QComboBox::activated, this,
            [this](int index) { m_preset.background = m_background->itemData(index).toString(); });
    m_form->addRow(tr("Background"), m_background);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("presetCancel"));
    // Leaves Save as the button that Return presses.
    m_cancel->setAutoDefault(false);
    m_save = new QPushButton(tr("Save"), this);
    m_save->setObjectName(QStringLiteral("presetSave"));
    m_save->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    column->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &PresetEditor::save);

    // The starting message decides whether the custom row is visible, so this runs once the form
    // is complete.
    showCustomRow();
}

bool PresetEditor::customShown() const
{
    return m_form->isRowVisible(m_custom);
}

void PresetEditor::showCustomRow()
{
    // Hiding the row doesn't clear m_preset.custom, so switching to another message and back
    // brings the typed text back.
    m_form->setRowVisible(m_custom, m_preset.message == QLatin1String("custom"));
    // Lets the sheet's height follow the added or removed row; the width is fixed.
    adjustSize();
}

void PresetEditor::save()
{
    // Only a wholly blank name is replaced; spaces around other text are kept as typed.
    if (isBlank(m_preset.name))
        m_preset.name = QStringLiteral("Break");
    // Called before accept(), while the dialog is still open, because closing it sets off its
    // deletion. An empty callback is allowed and just closes the sheet.
    if (m_onSave)
        m_onSave(m_preset);
    accept();
}
