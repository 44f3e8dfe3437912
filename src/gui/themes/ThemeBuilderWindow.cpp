/*
 * Builds the theme editor window and keeps it in step with the theme being edited. Controls do not
 * change each other: a user action goes to ThemeBuilderState, and the signals of the theme and
 * scheme stores lead back to refresh, which writes the current values into the controls. The list
 * on the left is separate and is made again by rebuildList when the saved themes change. Showing
 * the window opens an editing session in the state, and closing it without applying cancels that
 * session; m_closing keeps the two ways of closing apart.
 */
#include "gui/themes/ThemeBuilderWindow.h"

#include "core/platform/Defaults.h"
#include "core/themes/CustomThemeStore.h"
#include "core/themes/ThemeStore.h"
#include "gui/platform/Symbols.h"
#include "gui/platform/TextLook.h"
#include "gui/themes/ColorWell.h"
#include "gui/themes/ThemeBuilderPreview.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int listWidth = 190;
constexpr int hexFieldWidth = 84;

// A miniature of a theme's "panels" colours: its background with an accent square at the bottom right.
QIcon themeSwatch(const CustomTheme& theme, const QColor& outline)
{
    const auto panels = theme.ownColors(QStringLiteral("panels"));
    // A theme without panel colours of its own gets this fixed pair, so its icon still shows a
    // background and an accent.
    const QColor background = parseCSSColor(panels ? panels->background : QStringLiteral("#1e1e1e"));
    const QColor accent = parseCSSColor(panels ? panels->accent : QStringLiteral("#34c759"));
    // Twice the pixels with a device pixel ratio of 2: the drawing below still works in 22 by 16
    // units but stays sharp on dense screens.
    QPixmap pixmap(22 * 2, 16 * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0.5, 0.5, 21, 15), 4, 4);
    p.setClipPath(shape);
    p.fillPath(shape, background);
    p.fillRect(QRectF(22 - 8, 16 - 8, 8, 8), accent);
    // The clip follows the same path as the outline and would cut off the outer half of the line.
    p.setClipping(false);
    QColor line = outline;
    line.setAlphaF(0.4f);
    p.setPen(QPen(line, 1));
    p.drawPath(shape);
    return QIcon(pixmap);
}

QLabel* header(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(sizedFont(label->font(), 13, QFont::Bold));
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

// The state receives the addresses of the store and the defaults, and the window keeps using the
// schemes, so all three must outlive it.
ThemeBuilderWindow::ThemeBuilderWindow(CustomThemeStore& store, ThemeStore& schemes, Defaults& defaults,
                                       std::function<void(AppAppearance)> applyLook, QWidget* parent)
    : QWidget(parent)
    , m_defaults(defaults)
    , m_schemes(schemes)
    , m_state(std::make_unique<ThemeBuilderState>(
          ThemeBuilderState::Services {&defaults, &store, std::move(applyLook)}))
{
    setObjectName(QStringLiteral("theme-builder"));
    setWindowTitle(tr("Theme Builder"));
    setMinimumSize(minimumWindowSize);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 18, 18, 18);
    row->setSpacing(16);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("themeList"));
    m_list->setFixedWidth(listWidth);
    m_list->setIconSize(QSize(22, 16));
    m_list->setFrameShape(QFrame::NoFrame);
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const QVariant theme = item->data(Qt::UserRole);
        // Section headings carry no theme data, so a click on one does nothing.
        if (!theme.isValid())
            return;
        // The row holds the theme as JSON text; text that does not decode is ignored and the
        // edited theme stays as it was.
        if (const auto decoded = CustomTheme::fromJsonText(theme.toByteArray()))
            m_state->loadTheme(*decoded);
    });
    row->addWidget(m_list);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    row->addWidget(divider);
    row->addWidget(buildEditor(), 1);

    connect(&store, &CustomThemeStore::themeChanged, this, &ThemeBuilderWindow::refresh);
    connect(&store, &CustomThemeStore::resolvedChanged, this, &ThemeBuilderWindow::refresh);
    connect(&store, &CustomThemeStore::savedChanged, this, &ThemeBuilderWindow::rebuildList);
    connect(&m_schemes, &ThemeStore::customChanged, this, &ThemeBuilderWindow::refresh);
    connect(m_state.get(), &ThemeBuilderState::messageChanged, this,
            [this] { m_message->setText(m_state->message()); });
    // The flag is set before close so that closeEvent sees a close the state itself asked for and
    // does not cancel it.
    connect(m_state.get(), &ThemeBuilderState::closeRequested, this, [this] {
        m_closing = true;
        close();
    });
    // Both calls need the widgets made above: refresh writes to every control that buildEditor
    // stores in a member.
    rebuildList();
    refresh();
}

ThemeBuilderWindow::~ThemeBuilderWindow() = default;

// Creates the right-hand side and stores the controls that refresh fills later; the wells, fields
// and combo box get no values here. The caller has to lay out the returned widget.
QWidget* ThemeBuilderWindow::buildEditor()
{
    auto* editor = new QWidget(this);
    auto* column = new QVBoxLayout(editor);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* nameRow = new QHBoxLayout;
    m_name = new QLineEdit(editor);
    m_name->setPlaceholderText(tr("Theme name"));
    m_name->setFixedWidth(240);
    // textEdited comes only from typing, not from setText, so refresh can write the name without
    // sending it back to the state.
    connect(m_name, &QLineEdit::textEdited, m_state.get(), &ThemeBuilderState::setName);
    m_terminal = new QComboBox(editor);
    m_terminal->setFixedWidth(320);
    // activated is sent only for a choice by the user. The first entry carries an empty string,
    // which becomes "no scheme" here.
    connect(m_terminal, &QComboBox::activated, this, [this](int index) {
        const QString scheme = m_terminal->itemData(index).toString();
        m_state->setTerminal(scheme.isEmpty() ? std::nullopt : std::optional(scheme));
    });
    nameRow->addWidget(m_name);
    nameRow->addSpacing(12);
    nameRow->addWidget(new QLabel(tr("Terminal colors"), editor));
    nameRow->addWidget(m_terminal);
    nameRow->addStretch(1);
    column->addLayout(nameRow);

    m_preview = new ThemeBuilderPreview(m_defaults, m_schemes, editor);
    column->addWidget(m_preview);
    m_warnings = new QVBoxLayout;
    m_warnings->setSpacing(2);
    column->addLayout(m_warnings);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(10);
    const QStringList headings {tr("Each part"), tr("Background"), tr("Text"), tr("Accent")};
    for (int c = 0; c < headings.size(); ++c) {
        auto* label = new QLabel(headings[c], editor);
        label->setFont(sizedFont(label->font(), 13, QFont::Bold));
        label->setForegroundRole(QPalette::PlaceholderText);
        grid->addWidget(label, 0, c);
    }
    using Field = ThemeBuilderState::Field;
    const auto& parts = ThemeBuilderState::parts();
    for (int i = 0; i < parts.size(); ++i) {
        const QString id = parts[i].id;
        // Each part takes two grid rows, its controls and the line under them, below the headings
        // in row 0. Part 0 uses rows 1 and 2, part 3 uses rows 7 and 8.
        const int gridRow = 1 + 2 * i;
        auto* title = new QWidget(editor);
        auto* titleColumn = new QVBoxLayout(title);
        titleColumn->setContentsMargins(0, 0, 0, 0);
        titleColumn->setSpacing(1);
        auto* name = new QLabel(parts[i].name, title);
        name->setFont(sizedFont(name->font(), 13, QFont::Bold));
        auto* help = new QLabel(parts[i].help, title);
        help->setFont(sizedFont(help->font(), 10));
        help->setForegroundRole(QPalette::PlaceholderText);
        titleColumn->addWidget(name);
        titleColumn->addWidget(help);
        grid->addWidget(title, gridRow, 0);
        // Stored under the part's position in parts(), the same index refresh uses to find the row
        // again.
        PartRow& partRow = m_rows[i];
        for (int f = 0; f < 3; ++f) {
            auto* cell = new QWidget(editor);
            auto* cellRow = new QHBoxLayout(cell);
            cellRow->setContentsMargins(0, 0, 0, 0);
            cellRow->setSpacing(6);
            auto* well = new ColorWell(cell);
            auto* field = new QLineEdit(cell);
            field->setFixedWidth(hexFieldWidth);
            field->setFont(monospacedFont(field->font(), 13));
            // The loop index is cast straight to Field, so the enumerators have to follow the
            // column order background, text, accent. refresh lists its values in that order too.
            const Field which = Field(f);
            // The id and field are captured by value because the handlers run long after this loop
            // has ended.
            connect(well, &ColorWell::colorPicked, this,
                    [this, id, which](const QColor& colour) { m_state->setColor(id, which, colour); });
            connect(field, &QLineEdit::textEdited, this,
                    [this, id, which](const QString& typed) { m_state->setColorText(id, which, typed); });
            cellRow->addWidget(well);
            cellRow->addWidget(field);
            grid->addWidget(cell, gridRow, 1 + f);
            partRow.wells[f] = well;
            partRow.fields[f] = field;
        }
        // The first part is the one the others can follow, so it has no such switch; its sameLabel
        // and same are not set here, and refresh tests for that.
        if (i > 0) {
            partRow.sameLabel = new QLabel(tr("Same as panels"), editor);
            partRow.sameLabel->setForegroundRole(QPalette::PlaceholderText);
            // Lies over the same three columns as the colour cells. refresh shows either the label
            // or the cells, never both.
            grid->addWidget(partRow.sameLabel, gridRow, 1, 1, 3);
            partRow.same = new QCheckBox(tr("Same as panels"), editor);
            // clicked is sent for the user's clicks but not by setChecked, so refresh can set the
            // tick without changing the theme.
            connect(partRow.same, &QCheckBox::clicked, this,
                    [this, id](bool ticked) { m_state->setSameAsPanels(id, ticked); });
            grid->addWidget(partRow.same, gridRow, 4);
        }
        auto* line = new QFrame(editor);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Plain);
        line->setForegroundRole(QPalette::Mid);
        // With its width hint ignored, the line stretches across the columns without making them
        // wider.
        line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        grid->addWidget(line, gridRow + 1, 0, 1, 5);
    }
    // Column 5 is empty and takes the spare width, so the columns with controls stay together on
    // the left.
    grid->setColumnStretch(5, 1);
    column->addLayout(grid);
    column->addStretch(1);

    auto* buttons = new QHBoxLayout;
    auto* reset = new QPushButton(tr("Reset All"), editor);
    auto* import = new QPushButton(tr("Import…"), editor);
    auto* exportButton = new QPushButton(tr("Export…"), editor);
    auto* save = new QPushButton(tr("Save as My Theme"), editor);
    connect(reset, &QPushButton::clicked, m_state.get(), &ThemeBuilderState::resetAll);
    connect(import, &QPushButton::clicked, m_state.get(), &ThemeBuilderState::importFile);
    connect(exportButton, &QPushButton::clicked, m_state.get(), &ThemeBuilderState::exportFile);
    connect(save, &QPushButton::clicked, m_state.get(), &ThemeBuilderState::saveAsMyTheme);
    m_message = new QLabel(editor);
    // Plain text, so that characters such as "<" in a message are shown and not read as markup.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setFont(sizedFont(m_message->font(), 10));
    m_message->setForegroundRole(QPalette::PlaceholderText);
    m_cancel = new QPushButton(tr("Cancel"), editor);
    m_apply = new QPushButton(tr("Apply"), editor);
    m_apply->setDefault(true);
    connect(m_cancel, &QPushButton::clicked, m_state.get(), &ThemeBuilderState::cancel);
    connect(m_apply, &QPushButton::clicked, m_state.get(), &ThemeBuilderState::apply);
    // The casts give the braced list a single element type; the pointers differ in type, and the
    // loop could not deduce one without them.
    for (QWidget* w :
         {static_cast<QWidget*>(reset), static_cast<QWidget*>(import), static_cast<QWidget*>(exportButton),
          static_cast<QWidget*>(save), static_cast<QWidget*>(m_message)})
        buttons->addWidget(w);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_apply);
    column->addLayout(buttons);
    return editor;
}

// Starts from an empty list each time: presets first, then the saved themes, each group under its
// heading. The swatch outlines take their colour from the palette at this moment.
void ThemeBuilderWindow::rebuildList()
{
    CustomThemeStore& store = m_state->store();
    m_list->clear();
    const QColor outline = palette().color(QPalette::PlaceholderText);
    auto addHeader = [this](const QString& text) {
        auto* item = new QListWidgetItem(m_list);
        // Without flags the heading can be neither selected nor reached with the keyboard.
        item->setFlags(Qt::NoItemFlags);
        m_list->setItemWidget(item, header(text, m_list));
        item->setSizeHint(QSize(listWidth - 10, 24));
    };
    auto addTheme = [this, &outline](const CustomTheme& theme) {
        auto* item = new QListWidgetItem(themeSwatch(theme, outline), theme.name, m_list);
        // The row carries the complete theme, so a click can load it without looking it up in the
        // store.
        item->setData(Qt::UserRole, theme.toJsonText());
        return item;
    };
    addHeader(tr("All together"));
    for (const CustomTheme& theme : store.presets())
        addTheme(theme);
    // With nothing saved, the "My themes" heading is left out as well.
    if (store.saved().isEmpty())
        return;
    addHeader(tr("My themes"));
    for (const CustomTheme& theme : store.saved()) {
        QListWidgetItem* item = addTheme(theme);
        // The delete cross at the row's end; the row itself still loads the theme.
        auto* holder = new QWidget(m_list);
        auto* holderRow = new QHBoxLayout(holder);
        holderRow->setContentsMargins(0, 0, 4, 0);
        holderRow->addStretch(1);
        auto* remove = new QToolButton(holder);
        remove->setAutoRaise(true);
        remove->setIcon(symbolIcon(QStringLiteral("xmark")));
        remove->setToolTip(tr("Delete this theme"));
        // The handler needs its own copy of the name: it may run after the theme in the store and
        // this row are gone.
        const QString name = theme.name;
        connect(remove, &QToolButton::clicked, this, [this, name] {
            // The list is rebuilt by the change; not from within the button's own click.
            QMetaObject::invokeMethod(
                this, [this, name] { m_state->deleteSaved(name); }, Qt::QueuedConnection);
        });
        holderRow->addWidget(remove);
        m_list->setItemWidget(item, holder);
    }
}

// Copies the state of the stores into the controls. It runs after every change, also one made by a
// control in this window, so it leaves alone what is already right and uses setters that do not
// trigger the handlers for user input.
void ThemeBuilderWindow::refresh()
{
    CustomThemeStore& store = m_state->store();
    const CustomTheme& theme = store.theme();
    // While the user types, the text already matches the theme. Setting it again would move the
    // cursor to the end of the field.
    if (m_name->text() != theme.name)
        m_name->setText(theme.name);

    {
        const QSignalBlocker block(m_terminal);
        QStringList names;
        for (const Theme& t : Theme::builtIns())
            names.append(t.name);
        for (const Theme& t : m_schemes.custom())
            names.append(t.name);
        // The list is made again only when the schemes changed, not at every edit of a colour.
        bool same = m_terminal->count() == names.size() + 1;
        for (int i = 0; same && i < names.size(); ++i)
            same = m_terminal->itemData(i + 1).toString() == names.at(i);
        if (!same) {
            m_terminal->clear();
            m_terminal->addItem(tr("Keep each session’s"), QString());
            for (const QString& name : std::as_const(names))
                m_terminal->addItem(name, name);
        }
        // A scheme no one has shows no entry.
        m_terminal->setCurrentIndex(m_terminal->findData(theme.terminal.value_or(QString())));
    }

    m_preview->setResolved(store.resolved());
    m_preview->setTerminal(theme.terminal);

    const QStringList warnings = store.warnings();
    // The labels are replaced only when the texts differ, so editing a colour does not recreate
    // them each time.
    if (warnings != m_warningsShown) {
        m_warningsShown = warnings;
        // takeAt hands over the layout item but does not delete the widget in it, so both are
        // deleted here. The loop ends when takeAt returns null for an empty layout.
        while (QLayoutItem* item = m_warnings->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const QString& warning : warnings) {
            auto* label = new QLabel(QStringLiteral("⚠ ") + warning, this);
            label->setTextFormat(Qt::PlainText);
            label->setFont(sizedFont(label->font(), 10));
            label->setStyleSheet(QStringLiteral("color: #ff9500;"));
            m_warnings->addWidget(label);
        }
    }

    const auto& parts = ThemeBuilderState::parts();
    for (int i = 0; i < parts.size(); ++i) {
        const QString& id = parts[i].id;
        PartRow& row = m_rows[i];
        // The first part always shows its colours; the others only when the theme gives them
        // colours of their own.
        const bool shown = i == 0 || m_state->hasOwnColors(id);
        const ThemeColors colors = m_state->effectiveColors(id);
        const std::array<QString, 3> values {colors.background, colors.text, colors.accent};
        for (int f = 0; f < 3; ++f) {
            // The parent is the cell that holds both the well and its hex field, so the two appear
            // and disappear together.
            row.wells[f]->parentWidget()->setVisible(shown);
            // setColor does not emit colorPicked, so the new value is not reported back to the
            // state as a choice.
            row.wells[f]->setColor(parseCSSColor(values[f]));
            // A field being typed in keeps what the user typed until it is a colour.
            QLineEdit* field = row.fields[f];
            if (!field->hasFocus() && field->text() != values[f])
                field->setText(values[f]);
        }
        // Null for the first part, which has neither the label nor the check box.
        if (row.same) {
            row.sameLabel->setVisible(!shown);
            row.same->setChecked(!shown);
        }
    }
}

// Reads the labels in the order they are shown. The texts include the warning sign and space that
// refresh puts in front.
QStringList ThemeBuilderWindow::shownWarnings() const
{
    QStringList out;
    for (int i = 0; i < m_warnings->count(); ++i)
        if (auto* label = qobject_cast<QLabel*>(m_warnings->itemAt(i)->widget()))
            out.append(label->text());
    return out;
}

void ThemeBuilderWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored; they must not start a new session. Neither must a show while one is open.
    if (!m_state->isOpen() && !event->spontaneous()) {
        // Left over from the last close. If it stayed set, closing the reopened window would skip
        // the cancel.
        m_closing = false;
        m_state->open();
    }
}

void ThemeBuilderWindow::closeEvent(QCloseEvent* event)
{
    // The close button is Cancel: the custom look never stays on an unapplied theme.
    if (!m_closing && m_state->isOpen()) {
        // Set before cancel, so that a close requested during that call finds the flag up and does
        // not cancel a second time.
        m_closing = true;
        m_state->cancel();
    }
    QWidget::closeEvent(event);
}

void ThemeBuilderWindow::keyPressEvent(QKeyEvent* event)
{
    // Goes straight to the state, as the Cancel button does; the window closes when the state
    // emits closeRequested.
    if (event->key() == Qt::Key_Escape) {
        m_state->cancel();
        return;
    }
    // A plain QWidget does not press its default button on Return as a QDialog would, so applying
    // is handled here.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && event->modifiers() == Qt::NoModifier) {
        m_state->apply();
        return;
    }
    QWidget::keyPressEvent(event);
}
