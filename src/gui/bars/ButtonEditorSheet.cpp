/*
 * Edits a private copy of the request, m_edit, and hands it to the bars on save. The fields write
 * into m_edit as the user changes them, and showState() then draws from m_edit what depends on it:
 * the linked or own-text page, the delay text, the ring on the swatches and whether Save is
 * enabled. Whether the button is linked is looked up in the command library each time, so a change
 * there can switch the page while the sheet is open.
 */
#include "gui/bars/ButtonEditorSheet.h"

#include "core/app/ButtonBars.h"
#include "core/app/CommandLibrary.h"
#include "core/app/SheetRequests.h"
#include "core/bars/BarRules.h"
#include "gui/bars/BarPalette.h"
#include "gui/editor/Stepper.h"
#include "gui/platform/ShownText.h"
#include "gui/platform/Symbols.h"
#include "gui/platform/TextLook.h"
#include "gui/window/SheetContents.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QIcon swatchIcon(const QColor& fill, bool current, const QColor& ring, qreal ratio)
{
    // At a ratio of 2 the pixmap has 40 by 40 real pixels, while the device pixel ratio lets the
    // drawing below keep to 20 by 20 units.
    QPixmap pixmap(QSize(20, 20) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(QRectF(0, 0, 20, 20));
    if (current) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(ring, 2));
        // The 2-wide pen straddles this outline, one unit to each side, so the ring covers 0 to 2
        // at the left edge and ends exactly at the pixmap's border.
        painter.drawEllipse(QRectF(1, 1, 18, 18));
    }
    return QIcon(pixmap);
}

} // namespace

// Fields get their first values before their change signals are connected, so building the sheet
// does not count as editing. The two fill calls come last because they touch widgets made all
// through the constructor.
ButtonEditorSheet::ButtonEditorSheet(const ButtonEdit& edit, ButtonBars& bars, CommandLibrary& commands,
                                     QWidget* parent)
    : QDialog(parent)
    , m_edit(edit)
    , m_bars(bars)
    , m_commands(commands)
{
    setObjectName(QStringLiteral("buttonEditorSheet"));
    setWindowTitle(m_edit.isNew ? tr("Add Button") : tr("Edit Button"));
    setFixedSize(480, 560);
    const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);

    auto* column = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_label = new QLineEdit(m_edit.button.label, this);
    m_label->setObjectName(QStringLiteral("buttonLabel"));
    m_label->setPlaceholderText(tr("Optional — the command is shown if empty"));
    connect(m_label, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_edit.button.label = text; });
    form->addRow(tr("Label"), m_label);
    m_bar = new QComboBox(this);
    m_bar->setObjectName(QStringLiteral("buttonBarPicker"));
    // activated comes from the user's choice alone. fillBars() clears and refills the box, which
    // moves its current index, and an index-changed signal would then overwrite m_edit.barID with
    // the first bar. A new choice also clears the message left by a failed save.
    connect(m_bar, &QComboBox::activated, this, [this](int index) {
        m_edit.barID = m_bar->itemData(index).toUuid();
        m_message->clear();
    });
    form->addRow(tr("Bar"), m_bar);
    column->addLayout(form);

    auto* sends = new QGroupBox(tr("What it sends"), this);
    auto* sendsColumn = new QVBoxLayout(sends);
    m_sends = new QStackedWidget(sends);

    auto* linked = new QWidget(m_sends);
    auto* linkedColumn = new QVBoxLayout(linked);
    linkedColumn->setContentsMargins(0, 0, 0, 0);
    auto* linkRow = new QHBoxLayout;
    auto* linkIcon = new QLabel(linked);
    linkIcon->setPixmap(symbolIcon(QStringLiteral("link")).pixmap(14, 14));
    m_linkLabel = new QLabel(linked);
    m_linkLabel->setTextFormat(Qt::PlainText);
    m_unlink = new QPushButton(tr("Unlink"), linked);
    m_unlink->setObjectName(QStringLiteral("unlinkButton"));
    m_unlink->setToolTip(tr("Make this button send its own copy of the text"));
    connect(m_unlink, &QPushButton::clicked, this, &ButtonEditorSheet::unlink);
    linkRow->addWidget(linkIcon);
    linkRow->addWidget(m_linkLabel, 1);
    linkRow->addWidget(m_unlink);
    linkedColumn->addLayout(linkRow);
    m_linkedText = new QLabel(linked);
    m_linkedText->setTextFormat(Qt::PlainText);
    m_linkedText->setFont(mono);
    m_linkedText->setForegroundRole(QPalette::PlaceholderText);
    m_linkedText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Shows about six lines and cuts off the rest: with a line spacing of 16 the limit is 6 * 16 +
    // 4 = 100 pixels.
    m_linkedText->setMaximumHeight(QFontMetrics(mono).lineSpacing() * 6 + 4);
    linkedColumn->addWidget(m_linkedText);
    auto* linkedHint
        = new QLabel(tr("Edit the command in the Commands panel to change what this button sends."), linked);
    linkedHint->setWordWrap(true);
    linkedHint->setFont(sizedFont(font(), 11));
    linkedHint->setForegroundRole(QPalette::PlaceholderText);
    linkedColumn->addWidget(linkedHint);
    linkedColumn->addStretch(1);
    m_sends->addWidget(linked);

    auto* own = new QWidget(m_sends);
    auto* ownColumn = new QVBoxLayout(own);
    ownColumn->setContentsMargins(0, 0, 0, 0);
    m_text = new QPlainTextEdit(m_edit.button.text, own);
    m_text->setObjectName(QStringLiteral("buttonText"));
    m_text->setFont(mono);
    m_text->setMinimumHeight(110);
    // showState() must run on each change because Save depends on the text. It never writes to the
    // editor, so this cannot loop.
    connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
        m_edit.button.text = m_text->toPlainText();
        showState();
    });
    ownColumn->addWidget(m_text, 1);
    m_enter = new QCheckBox(tr("Press Enter after the last line"), own);
    m_enter->setChecked(m_edit.button.appendEnter);
    connect(m_enter, &QCheckBox::toggled, this, [this](bool on) { m_edit.button.appendEnter = on; });
    ownColumn->addWidget(m_enter);
    auto* delayRow = new QHBoxLayout;
    m_delayLabel = new QLabel(own);
    m_delay = new Stepper(own, 0, 10000, 100);
    m_delay->setObjectName(QStringLiteral("lineDelay"));
    m_delay->showValue(m_edit.button.lineDelayMs);
    connect(m_delay, &QSpinBox::valueChanged, this, [this](int value) {
        m_edit.button.lineDelayMs = value;
        showState();
    });
    delayRow->addWidget(m_delayLabel);
    delayRow->addStretch(1);
    delayRow->addWidget(m_delay);
    ownColumn->addLayout(delayRow);
    m_sends->addWidget(own);
    sendsColumn->addWidget(m_sends, 1);

    m_useSaved = new QPushButton(tr("Use a Saved Command…"), sends);
    m_useSaved->setObjectName(QStringLiteral("useSavedCommand"));
    m_useSaved->setToolTip(tr("Link this button to a command from your library"));
    auto* savedMenu = new QMenu(m_useSaved);
    savedMenu->setObjectName(QStringLiteral("savedCommandMenu"));
    // The menu is filled each time it opens, so it offers the commands the library holds at that
    // moment.
    connect(savedMenu, &QMenu::aboutToShow, this, &ButtonEditorSheet::fillSavedCommands);
    m_useSaved->setMenu(savedMenu);
    sendsColumn->addWidget(m_useSaved, 0, Qt::AlignLeft);
    column->addWidget(sends, 1);

    auto* colours = new QGroupBox(tr("Color"), this);
    auto* swatchRow = new QHBoxLayout(colours);
    swatchRow->setSpacing(10);
    // Swatches are appended in the order of barColorNames(); showState() pairs the two lists by
    // index, so both must keep the same order and length.
    for (const QString& name : bars::barColorNames()) {
        auto* swatch = new QToolButton(colours);
        swatch->setObjectName(QStringLiteral("swatch-") + (name.isEmpty() ? QStringLiteral("plain") : name));
        swatch->setAutoRaise(true);
        swatch->setIconSize(QSize(20, 20));
        swatch->setFixedSize(24, 24);
        swatch->setToolTip(bars::colorLabel(name));
        connect(swatch, &QToolButton::clicked, this, [this, name] {
            m_edit.button.color = name;
            showState();
        });
        swatchRow->addWidget(swatch);
        m_swatches.append(swatch);
    }
    swatchRow->addStretch(1);
    column->addWidget(colours);

    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("buttonEditorMessage"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    QPalette warn = m_message->palette();
    warn.setColor(QPalette::WindowText, QColor(0xD0, 0x35, 0x2B));
    m_message->setPalette(warn);
    column->addWidget(m_message);

    auto* buttons = new QHBoxLayout;
    if (!m_edit.isNew) {
        m_remove = new QPushButton(tr("Remove"), this);
        m_remove->setObjectName(QStringLiteral("removeButton"));
        // Push buttons in a dialog are auto-default, so Enter would press Remove while it has the
        // focus. Turning that off here and for Cancel leaves Enter to Save.
        m_remove->setAutoDefault(false);
        connect(m_remove, &QPushButton::clicked, this, &ButtonEditorSheet::removeFromBars);
        buttons->addWidget(m_remove);
    }
    buttons->addStretch(1);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    m_save = new QPushButton(m_edit.isNew ? tr("Add") : tr("Save"), this);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setDefault(true);
    connect(m_save, &QPushButton::clicked, this, &ButtonEditorSheet::save);
    buttons->addWidget(m_save);
    column->addLayout(buttons);

    // The bars and the library can change while the sheet is open. The first refills the picker,
    // the second may change the linked text or end the link; neither touches the label, colour or
    // chosen bar id in m_edit.
    connect(&m_bars, &ButtonBars::barsChanged, this, &ButtonEditorSheet::fillBars);
    connect(&m_commands, &CommandLibrary::commandsChanged, this, &ButtonEditorSheet::showState);
    fillBars();
    showState();
}

void ButtonEditorSheet::registerSheet(SheetRequests& sheets, ButtonBars& bars, CommandLibrary& commands)
{
    SheetContents::of(sheets).add(
        SheetKind::buttonEditor, [&sheets, &bars, &commands](QWidget* window) -> QDialog* {
            // With no pending request there is nothing to edit, so the factory gives no sheet.
            // Otherwise the sheet copies the request, and later edits do not reach it.
            if (!sheets.editingButton())
                return nullptr;
            return new ButtonEditorSheet(*sheets.editingButton(), bars, commands, window);
        });
}

bool ButtonEditorSheet::isLinked() const
{
    // Goes by the lookup, not by commandID alone: an id that finds no command counts as not
    // linked.
    return bars::linkedCommand(m_edit.button, m_commands.commands()).has_value();
}

void ButtonEditorSheet::fillBars()
{
    // Refills only the picker. m_edit.barID is left as it was, so a choice survives a rename or
    // reorder of the bars; when findData() gives -1 the box shows nothing.
    m_bar->clear();
    for (const CommandBar& bar : m_bars.bars())
        m_bar->addItem(bar.name, bar.id);
    // A bar deleted meanwhile shows as no choice.
    m_bar->setCurrentIndex(m_bar->findData(m_edit.barID));
}

void ButtonEditorSheet::fillSavedCommands()
{
    QMenu* menu = m_useSaved->menu();
    menu->clear();
    for (const bars::CommandMenuGroup& group : bars::savedCommandMenu(m_commands)) {
        QMenu* sub = menu->addMenu(menuText(group.title));
        for (const CommandItem& command : group.commands)
            sub->addAction(menuText(command.title()), this, [this, command] { link(command); });
    }
    // A disabled entry keeps the menu from opening empty.
    if (menu->isEmpty())
        menu->addAction(tr("No saved commands"))->setEnabled(false);
}

void ButtonEditorSheet::link(const CommandItem& command)
{
    // Only the id is set. The button's own text stays in m_edit and in the hidden editor, and
    // comes back into use if the linked command can no longer be found.
    m_edit.button.commandID = command.id;
    showState();
}

void ButtonEditorSheet::unlink()
{
    // Copies the command's text into the button before the id goes, since the lookup needs the id.
    // Setting the editor also runs its change handler, which still sees the link; the showState()
    // at the end is what turns to the own-text page. If the command is not found, the button's
    // earlier own text stays.
    if (const auto linked = bars::linkedCommand(m_edit.button, m_commands.commands())) {
        m_edit.button.text = linked->text;
        m_text->setPlainText(linked->text);
    }
    m_edit.button.commandID.reset();
    showState();
}

void ButtonEditorSheet::showState()
{
    // Page 0 is the linked one and page 1 the own text, in the order the constructor added them.
    // The link labels keep their old text when there is no link, as their page is hidden then.
    const auto linked = bars::linkedCommand(m_edit.button, m_commands.commands());
    m_sends->setCurrentIndex(linked ? 0 : 1);
    if (linked) {
        m_linkLabel->setText(QStringLiteral("Linked to command “") + linked->title() + QStringLiteral("”"));
        m_linkedText->setText(linked->text);
    }
    m_delayLabel->setText(tr("Delay between lines: %1 ms").arg(m_edit.button.lineDelayMs));
    // Stands in for names without a palette colour: the window's text colour at 12% opacity, so it
    // follows the theme.
    const QColor plain = [this] {
        QColor c = palette().color(QPalette::WindowText);
        c.setAlphaF(0.12);
        return c;
    }();
    const QColor ring = palette().color(QPalette::WindowText);
    for (qsizetype i = 0; i < m_swatches.size(); ++i) {
        const QString& name = bars::barColorNames().at(i);
        m_swatches[i]->setIcon(swatchIcon(barPaletteColor(name).value_or(plain), name == m_edit.button.color,
                                          ring, devicePixelRatioF()));
    }
    // A command id is enough by itself, even with empty own text. Without one the text must hold
    // more than blanks: "  \n" trims to nothing and keeps Save off.
    m_save->setEnabled(m_edit.button.commandID || !m_edit.button.text.trimmed().isEmpty());
}

void ButtonEditorSheet::save()
{
    // save() is public and can be called without the button, so it checks the same condition
    // itself.
    if (!m_save->isEnabled())
        return;
    // A false result means nothing was stored, so the sheet must not close; the edits stay in
    // m_edit for another try. The bar is made visible only after the button is on it.
    if (!m_bars.putButton(m_edit.button, m_edit.barID)) {
        m_message->setText(tr("That bar no longer exists. Choose another bar."));
        return;
    }
    m_bars.setBarVisible(m_edit.barID, true);
    accept();
}

void ButtonEditorSheet::removeFromBars()
{
    // Works by the button's id alone, so the bar chosen in the picker and unsaved edits play no
    // part.
    m_bars.removeButton(m_edit.button.id);
    accept();
}
