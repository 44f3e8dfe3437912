#include "gui/commands/CommandEditor.h"

#include "core/app/CommandLibrary.h"
#include "core/app/SheetRequests.h"
#include "core/commands/CommandEditing.h"
#include "gui/commands/InsertBlank.h"
#include "gui/commands/StepsEditor.h"
#include "gui/platform/DelayPicker.h"
#include "gui/platform/TextLook.h"
#include "gui/window/SheetContents.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString menuArrow = QStringLiteral(" \u25B8 ");

QLabel* sectionHeader(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

} // namespace

CommandEditor::CommandEditor(const CommandItem& command, CommandLibrary& library, QWidget* parent)
    : QDialog(parent)
    , m_command(command)
    , m_library(library)
{
    setObjectName(QStringLiteral("commandEditor"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 0);
    column->setSpacing(0);

    auto* form = new QFormLayout;
    form->setSpacing(8);
    m_name = new QLineEdit(m_command.name, this);
    m_name->setObjectName(QStringLiteral("commandNameField"));
    m_name->setPlaceholderText(QStringLiteral("Optional \u2014 the command is shown if empty"));
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_command.name = text;
        refresh();
    });
    form->addRow(QStringLiteral("Name"), m_name);

    auto* groupRow = new QHBoxLayout;
    groupRow->setSpacing(4);
    m_group = new QLineEdit(m_command.group, this);
    m_group->setObjectName(QStringLiteral("commandGroupField"));
    m_group->setPlaceholderText(QStringLiteral("Cisco/Switching"));
    connect(m_group, &QLineEdit::textChanged, this, [this](const QString& text) { m_command.group = text; });
    m_groupMenu = new QToolButton(this);
    m_groupMenu->setObjectName(QStringLiteral("commandGroupMenu"));
    m_groupMenu->setText(QStringLiteral("\u25BE"));
    m_groupMenu->setAutoRaise(true);
    m_groupMenu->setFixedWidth(24);
    m_groupMenu->setToolTip(QStringLiteral("Choose an existing group"));
    m_groupMenu->setPopupMode(QToolButton::InstantPopup);
    m_groupMenu->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    auto* groups = new QMenu(m_groupMenu);
    groups->setObjectName(QStringLiteral("commandGroupChoices"));
    connect(groups, &QMenu::aboutToShow, this, &CommandEditor::fillGroupMenu);
    m_groupMenu->setMenu(groups);
    groupRow->addWidget(m_group, 1);
    groupRow->addWidget(m_groupMenu);
    form->addRow(QStringLiteral("Group"), groupRow);

    // "Sends": two segments, text or steps.
    auto* segments = new QFrame(this);
    segments->setObjectName(QStringLiteral("sendsPicker"));
    segments->setStyleSheet(
        QStringLiteral("#sendsPicker { background: rgba(127,127,127,30); border-radius: 6px; }"
                       "#sendsPicker QPushButton { border: none; border-radius: 5px; padding: 3px 10px; }"
                       "#sendsPicker QPushButton:checked { background: palette(highlight);"
                       " color: palette(highlighted-text); }"));
    segments->setToolTip(QStringLiteral(
        "Text sends lines right away. Steps wait for a prompt like # or $ before typing each line."));
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(2, 2, 2, 2);
    segmentRow->setSpacing(2);
    auto* modes = new QButtonGroup(this);
    m_textMode = new QPushButton(QStringLiteral("Text"), segments);
    m_textMode->setObjectName(QStringLiteral("textModeButton"));
    m_stepsMode = new QPushButton(QStringLiteral("Steps (wait for prompts)"), segments);
    m_stepsMode->setObjectName(QStringLiteral("stepsModeButton"));
    for (QPushButton* button : {m_textMode, m_stepsMode}) {
        button->setCheckable(true);
        button->setAutoDefault(false);
        modes->addButton(button);
        segmentRow->addWidget(button);
    }
    connect(m_stepsMode, &QPushButton::toggled, this, &CommandEditor::setUseSteps);
    auto* sendsRow = new QHBoxLayout;
    sendsRow->addWidget(segments);
    sendsRow->addStretch(1);
    form->addRow(QStringLiteral("Sends"), sendsRow);
    column->addLayout(form);
    column->addSpacing(12);

    m_pages = new QStackedWidget(this);

    // Text mode.
    auto* textPage = new QWidget(m_pages);
    auto* textColumn = new QVBoxLayout(textPage);
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(6);
    textColumn->addWidget(sectionHeader(QStringLiteral("Text to send (one command per line)"), textPage));
    m_text = new QPlainTextEdit(textPage);
    m_text->setObjectName(QStringLiteral("commandTextEditor"));
    m_text->setFont(monospacedFont(font(), 13));
    m_text->setMinimumHeight(140);
    m_text->setPlainText(m_command.text);
    m_text->setTabChangesFocus(true);
    connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
        m_command.text = m_text->toPlainText();
        refresh();
    });
    textColumn->addWidget(m_text, 1);
    auto* tipRow = new QHBoxLayout;
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    auto* tip = new QLabel(textPage);
    tip->setObjectName(QStringLiteral("blankTip"));
    tip->setTextFormat(Qt::RichText);
    tip->setWordWrap(true);
    tip->setFont(sizedFont(font(), 10));
    tip->setText(
        QStringLiteral("<span style=\"color:%1\">Tip: put a word in { } to fill it in each time you run it "
                       "\u2014 for example <span style=\"font-family:monospace\">interface {port}</span>."
                       "</span>")
            .arg(secondary.name()));
    m_insertBlank = new QPushButton(QStringLiteral("Insert blank { }"), textPage);
    m_insertBlank->setObjectName(QStringLiteral("insertBlankButton"));
    m_insertBlank->setToolTip(QStringLiteral("Add { } at the cursor (or around the selected word)"));
    m_insertBlank->setFont(sizedFont(font(), 11));
    // The editor keeps the focus, so the blank goes where its cursor is.
    m_insertBlank->setFocusPolicy(Qt::NoFocus);
    m_insertBlank->setAutoDefault(false);
    connect(m_insertBlank, &QPushButton::clicked, this, [this] {
        const QString before = m_command.text;
        QString text = before;
        insertBlankAtCursor(text);
        // Nothing editable had the focus: the blank was appended to the text.
        if (text != before)
            m_text->setPlainText(text);
    });
    tipRow->addWidget(tip, 1);
    tipRow->addWidget(m_insertBlank, 0, Qt::AlignTop);
    textColumn->addLayout(tipRow);
    auto* textForm = new QFormLayout;
    m_enter = new QCheckBox(QStringLiteral("Press Enter after the last line"), textPage);
    m_enter->setObjectName(QStringLiteral("enterSwitch"));
    m_enter->setChecked(m_command.appendEnter);
    connect(m_enter, &QCheckBox::toggled, this, [this](bool on) { m_command.appendEnter = on; });
    textForm->addRow(m_enter);
    const QString defaultLabel = QStringLiteral("Default (Settings)");
    m_lineDelay = new DelayPicker(QStringLiteral("Delay between lines"), {50, 100, 250, 500, 1000, 2000},
                                  defaultLabel, m_command.lineDelayMs, textPage);
    m_lineDelay->setObjectName(QStringLiteral("lineDelayPicker"));
    connect(m_lineDelay, &DelayPicker::valueChanged, this, [this](int ms) { m_command.lineDelayMs = ms; });
    textForm->addRow(m_lineDelay->title(), m_lineDelay);
    m_charDelay = new DelayPicker(QStringLiteral("Delay between characters"), {5, 10, 20, 50, 100},
                                  defaultLabel, m_command.charDelayMs, textPage);
    m_charDelay->setObjectName(QStringLiteral("charDelayPicker"));
    connect(m_charDelay, &DelayPicker::valueChanged, this, [this](int ms) { m_command.charDelayMs = ms; });
    textForm->addRow(m_charDelay->title(), m_charDelay);
    textColumn->addLayout(textForm);
    m_pages->addWidget(textPage);

    // Steps mode.
    auto* stepsPage = new QWidget(m_pages);
    auto* stepsColumn = new QVBoxLayout(stepsPage);
    stepsColumn->setContentsMargins(0, 0, 0, 0);
    stepsColumn->setSpacing(6);
    stepsColumn->addWidget(
        sectionHeader(QStringLiteral("Steps \u2014 each waits for text on screen, then types"), stepsPage));
    auto* scroller = new QScrollArea(stepsPage);
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    m_steps = new StepsEditor(m_command.steps, scroller);
    connect(m_steps, &StepsEditor::stepsChanged, this, [this] {
        m_command.steps = m_steps->steps();
        refresh();
    });
    scroller->setWidget(m_steps);
    stepsColumn->addWidget(scroller, 1);
    m_pages->addWidget(stepsPage);
    column->addWidget(m_pages, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 12, 0, 16);
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_save = new QPushButton(QStringLiteral("Save"), this);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setDefault(true);
    connect(m_save, &QPushButton::clicked, this, &CommandEditor::save);
    buttons->addWidget(cancel);
    buttons->addWidget(m_save);
    column->addLayout(buttons);

    (m_command.useSteps ? m_stepsMode : m_textMode)->setChecked(true);
    setUseSteps(m_command.useSteps);
}

void CommandEditor::registerSheet(SheetRequests& sheets, CommandLibrary& library)
{
    SheetContents::of(sheets).add(SheetKind::commandEditor, [&sheets, &library](QWidget* window) -> QDialog* {
        if (!sheets.editingCommand())
            return nullptr;
        return new CommandEditor(*sheets.editingCommand(), library, window);
    });
}

void CommandEditor::setUseSteps(bool useSteps)
{
    m_command.useSteps = useSteps;
    if (m_stepsMode->isChecked() != useSteps)
        (useSteps ? m_stepsMode : m_textMode)->setChecked(true);
    m_pages->setCurrentIndex(useSteps ? 1 : 0);
    // The sheet takes the size of its mode.
    const QSize size = useSteps ? stepsSize : textSize;
    setMinimumSize(size);
    resize(size);
    refresh();
}

void CommandEditor::refresh()
{
    m_save->setEnabled(commandediting::canSave(m_command));
}

QStringList CommandEditor::groupMenuTitles() const
{
    QStringList titles;
    for (const QString& path : m_library.allCommandGroups())
        titles << QString(path).replace(QLatin1Char('/'), menuArrow);
    return titles;
}

void CommandEditor::fillGroupMenu()
{
    QMenu* menu = m_groupMenu->menu();
    menu->clear();
    for (const QString& path : m_library.allCommandGroups()) {
        // "&" would be taken for a mnemonic.
        const QString title = QString(path)
                                  .replace(QLatin1Char('/'), menuArrow)
                                  .replace(QLatin1Char('&'), QStringLiteral("&&"));
        connect(menu->addAction(title), &QAction::triggered, this, [this, path] { chooseGroup(path); });
    }
}

void CommandEditor::chooseGroup(const QString& path)
{
    m_group->setText(path);
}

void CommandEditor::save()
{
    if (!commandediting::canSave(m_command))
        return;
    const std::optional<CommandItem> saved = commandediting::preparedForSave(m_command);
    if (!saved) {
        if (m_alert)
            return;
        auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Empty { }"),
                                      QStringLiteral("Empty { }"), QMessageBox::Ok, this);
        alert->setObjectName(QStringLiteral("emptyBlankAlert"));
        alert->setTextFormat(Qt::PlainText);
        alert->setInformativeText(
            QStringLiteral("Put a name inside the { }, like {port} or {vlan}. Vornhelm asks "
                           "for it each time you run the command."));
        alert->setWindowModality(Qt::WindowModal);
        alert->setAttribute(Qt::WA_DeleteOnClose);
        m_alert = alert;
        alert->open();
        return;
    }
    m_command = *saved;
    m_library.saveCommand(m_command);
    accept();
}

QMessageBox* CommandEditor::emptyBlankAlert() const
{
    return m_alert;
}
