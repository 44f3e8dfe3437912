/*
 * Builds the settings page for colour schemes: a list on the left, and a preview, action buttons,
 * a colour editor and the keyword highlighting box on the right. Clicks and edits go to
 * SchemeSettingsState; its changed signal, like those of the theme store and the tabs, leads back
 * to refresh(), which fills the widgets from the state. HighlightSettings runs the same circle
 * directly on Defaults. Since both refresh methods write into widgets that also report edits, the
 * text fields and the list are heard only through signals of user input, and the check box is
 * blocked while it is set.
 */
#include "gui/themes/ColorSchemeSettings.h"

#include "core/app/TabsAndWindows.h"
#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"
#include "core/session/TerminalSession.h"
#include "core/themes/KeywordHighlighter.h"
#include "core/themes/ThemeStore.h"
#include "gui/platform/Symbols.h"
#include "gui/platform/TextLook.h"
#include "gui/themes/ColorWell.h"
#include "gui/themes/TerminalPreview.h"
#include "gui/themes/ThemeSwatch.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int listWidth = 230;
constexpr int swatchSize = 18;
const QString& onKey = settingKeys::highlightKeywords.name;

const std::array<const char*, 8> ansiColorNames {"Black", "Red",     "Green", "Yellow",
                                                 "Blue",  "Magenta", "Cyan",  "White"};

// The colour is given as a palette role, not a value, so the caption stays muted when the desktop
// turns light or dark.
QLabel* captionLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(sizedFont(label->font(), 10));
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setWordWrap(true);
    return label;
}

// One scheme row: swatch, name, and the "Default" badge of the scheme new sessions use.
class SchemeRow : public QWidget
{
public:
    SchemeRow(const Theme& theme, QWidget* parent)
        : QWidget(parent)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 3, 12, 3);
        row->setSpacing(8);
        m_swatch = new ThemeSwatch(theme, swatchSize, this);
        m_name = new QLabel(theme.name, this);
        m_badge = new QLabel(QObject::tr("Default"), this);
        m_badge->setFont(sizedFont(font(), 9.5, QFont::DemiBold));
        m_badge->setToolTip(QObject::tr("New sessions use this scheme"));
        m_badge->setContentsMargins(5, 1, 5, 1);
        row->addWidget(m_swatch);
        row->addWidget(m_name);
        row->addStretch(1);
        row->addSpacing(4);
        row->addWidget(m_badge);
        // Clicks go to the list.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // Hides QWidget::update(), so a plain repaint of a row has to be asked for by that full name.
    // ColorSchemeSettings::refresh() calls this for the scheme rows, which lets colours, selection
    // and badge change without building the list anew.
    void update(const Theme& theme, bool selected, bool isDefault)
    {
        m_swatch->setTheme(theme);
        QFont font = m_name->font();
        font.setWeight(selected ? QFont::DemiBold : QFont::Normal);
        m_name->setFont(font);
        m_badge->setVisible(isDefault);
        // The accent is written into the style sheet as a fixed value, so it is read from the
        // palette again at each update. HexArgb puts the alpha first: 0.25 gives #40 followed by
        // the six colour digits.
        QColor accent = palette().color(QPalette::Highlight);
        accent.setAlphaF(0.25f);
        m_badge->setStyleSheet(
            QStringLiteral("background: %1; border-radius: 6px;").arg(accent.name(QColor::HexArgb)));
    }

    // Asks isHidden() because isVisible() would also be false while the page itself isn't on
    // screen.
    bool badged() const { return !m_badge->isHidden(); }

private:
    ThemeSwatch* m_swatch = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_badge = nullptr;
};

// A header has nothing under Qt::UserRole; by that empty name refresh() and the click handler tell
// it from a scheme. Without flags it can't be selected either.
QListWidgetItem* addHeader(QListWidget* list, const QString& text)
{
    auto* item = new QListWidgetItem(text, list);
    item->setFlags(Qt::NoItemFlags);
    QFont font = list->font();
    font.setBold(true);
    item->setFont(sizedFont(font, 11, QFont::Bold));
    return item;
}

} // namespace

// Each edit is written to Defaults as it happens, with no button to confirm it. The changed signal
// then brings the value back to refresh(), so the box also follows changes made elsewhere.
HighlightSettings::HighlightSettings(Defaults& defaults, QWidget* parent)
    : QGroupBox(tr("Highlight keywords"), parent)
    , m_defaults(defaults)
{
    setObjectName(QStringLiteral("highlightSettings"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(8);
    m_on = new QCheckBox(tr("Highlight keywords in device output"), this);
    column->addWidget(m_on);
    column->addWidget(captionLabel(tr("Problems in red (down, err-disabled, error, %LINK-3-…), warnings in "
                                      "yellow, good news in green (up, "
                                      "connected). Screen only — logs keep the plain text."),
                                   this));
    // The three fields share a container so that refresh() can hide them together with their
    // labels.
    m_lists = new QWidget(this);
    auto* form = new QFormLayout(m_lists);
    form->setContentsMargins(0, 0, 0, 0);
    auto addList = [this, form](const QString& label, const QString& placeholder, const QString& key) {
        auto* field = new QLineEdit(m_lists);
        field->setPlaceholderText(placeholder);
        form->addRow(label, field);
        // textEdited is sent for typing but not for setText(), so refresh() can fill a field
        // without the value being written back. The key is captured by value, as the parameter is
        // gone by the time the signal comes.
        connect(field, &QLineEdit::textEdited, this,
                [this, key](const QString& text) { m_defaults.set(key, text); });
        return field;
    };
    m_red = addList(tr("Also red"), tr("e.g. core-sw1, Gi1/0/24"), settingKeys::highlightRed.name);
    m_yellow = addList(tr("Also yellow"), tr("comma-separated words"), settingKeys::highlightYellow.name);
    m_green = addList(tr("Also green"), tr("comma-separated words"), settingKeys::highlightGreen.name);
    column->addWidget(m_lists);
    connect(m_on, &QCheckBox::toggled, this, [this](bool on) { m_defaults.set(onKey, on); });
    // The prefix may let in a key that isn't shown here; that costs little, since refresh() leaves
    // fields with equal text alone.
    connect(&m_defaults, &Defaults::changed, this, [this](const QString& key) {
        if (key == onKey || key.startsWith(QLatin1String("highlight")))
            refresh();
    });
    refresh();
}

void HighlightSettings::refresh()
{
    const bool on = keywordHighlightingEnabled(m_defaults);
    {
        // setChecked() sends toggled as well; unblocked, it would store the value that has just
        // been read.
        const QSignalBlocker block(m_on);
        m_on->setChecked(on);
    }
    // Hiding the fields leaves the stored words as they are, so they show again once the box is
    // ticked.
    m_lists->setVisible(on);
    const std::array<std::pair<QLineEdit*, QString>, 3> fields {
        {{m_red, settingKeys::highlightRed.name},
         {m_yellow, settingKeys::highlightYellow.name},
         {m_green, settingKeys::highlightGreen.name}}};
    for (const auto& [field, key] : fields) {
        const QString text = m_defaults.string(key).value_or(QString());
        // setText() puts the cursor at the end, even when the text is the same. Typing comes back
        // here through Defaults::changed, so without this test a letter added in the middle of a
        // word would throw the cursor to the end.
        if (field->text() != text)
            field->setText(text);
    }
}

// Connects the state to the tabs through callbacks that look up the active window and its selected
// tab at each call, so they follow a switch of tab or window. They hold tabs by reference, and the
// services point to defaults and themes, so all three must outlive the state. It runs in the
// constructor's initialiser list, before any widget of the page exists, and works from its
// arguments alone.
SchemeSettingsState::Services ColorSchemeSettings::stateServices(Defaults& defaults, ThemeStore& themes,
                                                                 TabsAndWindows& tabs,
                                                                 std::shared_ptr<WaitScheduler> clock)
{
    SchemeSettingsState::Services services;
    services.defaults = &defaults;
    services.store = &themes;
    services.clock = std::move(clock);
    services.hasCurrentTab = [&tabs] { return tabs.selectedTab(tabs.activeWindowID()) != nullptr; };
    services.hasTabs = [&tabs] { return !tabs.tabs().isEmpty(); };
    services.setCurrentTabTheme = [&tabs](const QString& scheme) {
        // With no selected tab in the active window this does nothing.
        if (const auto tab = tabs.selectedTab(tabs.activeWindowID()))
            tabs.setTabTheme(scheme, *tab);
    };
    services.setAllTabsTheme = [&tabs](const QString& scheme) {
        // A copy: giving a tab its scheme may change the list.
        const auto all = tabs.tabs();
        for (const auto& tab : all)
            tabs.setTabTheme(scheme, *tab);
    };
    return services;
}

// The order matters at both ends. The state has to exist first, because the preview takes its
// theme from it and the buttons are connected to it while they are built. refresh() has to come
// last, because it uses widgets of the list, the button row and the editor without a check for
// null.
ColorSchemeSettings::ColorSchemeSettings(Defaults& defaults, ThemeStore& themes, TabsAndWindows& tabs,
                                         std::shared_ptr<WaitScheduler> clock, QWidget* parent)
    : QWidget(parent)
    , m_defaults(defaults)
    , m_themes(themes)
    , m_tabs(tabs)
    , m_state(std::make_unique<SchemeSettingsState>(stateServices(defaults, themes, tabs, std::move(clock))))
{
    setObjectName(QStringLiteral("colorSchemeSettings"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildList());
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    row->addWidget(divider);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With the bar always there, the column keeps its width when the editor appears and the
    // content grows taller.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* right = new QWidget(scroll);
    auto* column = new QVBoxLayout(right);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(16);
    m_preview = new TerminalPreview(m_state->shownTheme(), right);
    column->addWidget(m_preview);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    m_useForNew = new QPushButton(tr("Use for New Sessions"), right);
    m_useForNew->setToolTip(tr("Sessions you create from now on start with this scheme"));
    m_defaultLabel = new QLabel(right);
    // The check mark is drawn as high as a line of the label beside it.
    const int iconSide = m_defaultLabel->fontMetrics().height();
    m_defaultLabel->setText(tr("Default for new sessions"));
    m_defaultLabel->setForegroundRole(QPalette::PlaceholderText);
    m_defaultIcon = new QLabel(right);
    m_defaultIcon->setPixmap(symbolIcon(QStringLiteral("checkmark.circle.fill")).pixmap(iconSide, iconSide));
    connect(m_useForNew, &QPushButton::clicked, m_state.get(), &SchemeSettingsState::useForNewSessions);
    m_applyCurrent = new QPushButton(tr("Apply to Current Tab"), right);
    m_applyCurrent->setToolTip(
        tr("The tab you're working in switches when you click a scheme; this button does it again after you "
           "switch tabs"));
    connect(m_applyCurrent, &QPushButton::clicked, m_state.get(), &SchemeSettingsState::applyToCurrentTab);
    m_applyAll = new QPushButton(tr("Apply to All Tabs"), right);
    m_applyAll->setToolTip(tr("Use this scheme in every open tab"));
    connect(m_applyAll, &QPushButton::clicked, m_state.get(), &SchemeSettingsState::applyToAllTabs);
    m_duplicate = new QPushButton(tr("Duplicate to Customize"), right);
    m_duplicate->setToolTip(tr("Built-in schemes can't be changed — make an editable copy"));
    connect(m_duplicate, &QPushButton::clicked, m_state.get(), &SchemeSettingsState::duplicateScheme);
    // The button and the icon with its label take turns in this place: refresh() shows the button
    // for a scheme that isn't the default, and the other two for the one that is.
    actions->addWidget(m_useForNew);
    actions->addWidget(m_defaultIcon);
    actions->addWidget(m_defaultLabel);
    actions->addWidget(m_applyCurrent);
    actions->addWidget(m_applyAll);
    actions->addStretch(1);
    // A row of its own: the pane is too narrow for all four at the desktop's control sizes.
    auto* duplicateRow = new QHBoxLayout;
    duplicateRow->addStretch(1);
    duplicateRow->addWidget(m_duplicate);
    for (QPushButton* button : {m_useForNew, m_applyCurrent, m_applyAll, m_duplicate})
        button->setFont(sizedFont(button->font(), 11));
    auto* actionBlock = new QVBoxLayout;
    actionBlock->setSpacing(6);
    actionBlock->addLayout(actions);
    actionBlock->addLayout(duplicateRow);
    column->addLayout(actionBlock);

    m_editor = buildEditor();
    column->addWidget(m_editor);
    m_highlight = new HighlightSettings(m_defaults, right);
    column->addWidget(m_highlight);
    column->addStretch(1);
    scroll->setWidget(right);
    row->addWidget(scroll, 1);

    connect(m_state.get(), &SchemeSettingsState::changed, this, &ColorSchemeSettings::refresh);
    connect(&m_themes, &ThemeStore::customChanged, this, &ColorSchemeSettings::refresh);
    // The tab signals are needed for the Apply buttons: refresh() enables them from the state,
    // which learns about tabs only by asking through its callbacks.
    connect(&m_tabs, &TabsAndWindows::tabsChanged, this, &ColorSchemeSettings::refresh);
    connect(&m_tabs, &TabsAndWindows::selectedTabIDsChanged, this, &ColorSchemeSettings::refresh);
    connect(&m_tabs, &TabsAndWindows::activeWindowIDChanged, this, &ColorSchemeSettings::refresh);
    refresh();
}

// Only the width comes from the layout. The height is fixed, so the hint doesn't grow with the
// right side, which scrolls instead.
QSize ColorSchemeSettings::sizeHint() const
{
    return {QWidget::sizeHint().width(), paneHeight};
}

QWidget* ColorSchemeSettings::buildList()
{
    auto* left = new QWidget(this);
    left->setFixedWidth(listWidth);
    auto* column = new QVBoxLayout(left);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_list = new QListWidget(left);
    m_list->setObjectName(QStringLiteral("schemeList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // itemClicked comes from the mouse, so the setCurrentItem() in refresh() doesn't choose a
    // scheme by itself. An empty name means a header or the hint; refresh() then puts the
    // highlight back on the selected scheme.
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const QString name = item->data(Qt::UserRole).toString();
        if (!name.isEmpty())
            m_state->chooseScheme(name);
        else
            refresh();
    });
    column->addWidget(m_list, 1);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 8, 8, 8);
    bar->setSpacing(6);
    m_add = new QToolButton(left);
    m_add->setIcon(symbolIcon(QStringLiteral("plus")));
    m_add->setAutoRaise(true);
    m_add->setToolTip(tr("New scheme — a copy of the selected one that you can edit"));
    // Does the same as m_duplicate, but stays in view for custom schemes too, where refresh()
    // hides the other button.
    connect(m_add, &QToolButton::clicked, m_state.get(), &SchemeSettingsState::duplicateScheme);
    m_remove = new QToolButton(left);
    m_remove->setIcon(symbolIcon(QStringLiteral("minus")));
    m_remove->setAutoRaise(true);
    // Removal goes through the question first, not straight to the state.
    connect(m_remove, &QToolButton::clicked, this, &ColorSchemeSettings::confirmDelete);
    bar->addWidget(m_add);
    bar->addWidget(m_remove);
    bar->addStretch(1);
    column->addLayout(bar);
    return left;
}

// The editor is built once and serves whichever scheme is selected: refresh() fills it from the
// state's draft and hides it for built-in schemes. The wells and value labels are kept in arrays
// under the index that refresh() uses, so both methods have to count alike.
QWidget* ColorSchemeSettings::buildEditor()
{
    auto* editor = new QWidget(this);
    editor->setObjectName(QStringLiteral("schemeEditor"));
    auto* column = new QVBoxLayout(editor);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto* nameRow = new QHBoxLayout;
    auto* nameLabel = new QLabel(tr("Name"), editor);
    nameLabel->setFixedWidth(80);
    m_name = new QLineEdit(editor);
    m_name->setPlaceholderText(tr("Scheme name"));
    m_rename = new QPushButton(tr("Rename"), editor);
    // Typing updates the state's name text, and only Return or the button renames the scheme. As
    // with the highlight fields, textEdited stays silent when refresh() sets the text.
    connect(m_name, &QLineEdit::textEdited, m_state.get(), &SchemeSettingsState::setNameText);
    connect(m_name, &QLineEdit::returnPressed, m_state.get(), &SchemeSettingsState::renameScheme);
    connect(m_rename, &QPushButton::clicked, m_state.get(), &SchemeSettingsState::renameScheme);
    nameRow->addWidget(nameLabel);
    nameRow->addWidget(m_name, 1);
    nameRow->addWidget(m_rename);
    column->addLayout(nameRow);
    m_nameError = new QLabel(editor);
    m_nameError->setFont(sizedFont(m_nameError->font(), 10));
    m_nameError->setStyleSheet(QStringLiteral("color: #ff3b30;"));
    // Plain text shows characters such as < in a message as they are, not as markup.
    m_nameError->setTextFormat(Qt::PlainText);
    column->addWidget(m_nameError);

    auto* mainBox = new QGroupBox(tr("Main colors"), editor);
    auto* grid = new QGridLayout(mainBox);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(8);
    using MC = SchemeSettingsState::MainColor;
    // The wells are stored by enum value, but refresh() goes through the draft's colours by
    // position. The two agree only while MainColor counts from 0 to 3 in this order: foreground,
    // background, cursor, selection.
    const std::array<std::pair<MC, QString>, 4> mains {{{MC::foreground, tr("Text")},
                                                        {MC::background, tr("Background")},
                                                        {MC::cursor, tr("Cursor")},
                                                        {MC::selection, tr("Selection")}}};
    for (int i = 0; i < 4; ++i) {
        const auto [which, label] = mains[i];
        auto* cell = new QHBoxLayout;
        cell->setSpacing(8);
        auto* well = new ColorWell(mainBox);
        well->setToolTip(label);
        // The lambda holds its own copy of the enum value, so each well keeps reporting its own
        // colour after the loop has moved on.
        connect(well, &ColorWell::colorPicked, this,
                [this, which](const QColor& color) { m_state->setMainColor(which, color); });
        auto* value = new QLabel(mainBox);
        value->setFont(monospacedFont(value->font(), 10.5));
        value->setForegroundRole(QPalette::PlaceholderText);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        cell->addWidget(well);
        cell->addWidget(new QLabel(label, mainBox));
        cell->addWidget(value);
        cell->addStretch(1);
        // Two cells to a row: i = 1 (Background) lands in row 0, column 1, and i = 2 (Cursor) in
        // row 1, column 0.
        grid->addLayout(cell, i / 2, i % 2);
        m_mainWells[int(which)] = well;
        m_mainValues[int(which)] = value;
    }
    column->addWidget(mainBox);

    auto* ansiBox = new QGroupBox(tr("ANSI colors (used by ls, vim, prompts, and device output)"), editor);
    auto* ansiColumn = new QVBoxLayout(ansiBox);
    ansiColumn->setContentsMargins(6, 6, 6, 6);
    ansiColumn->setSpacing(8);
    for (int bright = 0; bright < 2; ++bright) {
        const QString rowName = bright ? tr("Bright") : tr("Normal");
        auto* ansiRow = new QHBoxLayout;
        ansiRow->setSpacing(10);
        auto* label = new QLabel(rowName, ansiBox);
        label->setFont(sizedFont(label->font(), 10));
        label->setFixedWidth(48);
        ansiRow->addWidget(label);
        for (int i = 0; i < 8; ++i) {
            // Normal colours take 0 to 7 and bright ones 8 to 15; bright Red, for example, is 1 *
            // 8 + 1 = 9. The draft's ansi list is read by the same index.
            const int index = bright * 8 + i;
            const QString colorName = tr(ansiColorNames[i]);
            auto* cell = new QVBoxLayout;
            cell->setSpacing(2);
            auto* well = new ColorWell(ansiBox);
            well->setFixedSize(30, 20);
            well->setToolTip(rowName + QLatin1Char(' ') + colorName.toLower());
            connect(well, &ColorWell::colorPicked, this,
                    [this, index](const QColor& color) { m_state->setAnsiColor(index, color); });
            auto* name = new QLabel(colorName, ansiBox);
            name->setFont(sizedFont(name->font(), 8.5));
            name->setForegroundRole(QPalette::PlaceholderText);
            name->setAlignment(Qt::AlignHCenter);
            cell->addWidget(well, 0, Qt::AlignHCenter);
            cell->addWidget(name);
            ansiRow->addLayout(cell);
            m_ansiWells[index] = well;
        }
        ansiRow->addStretch(1);
        ansiColumn->addLayout(ansiRow);
    }
    column->addWidget(ansiBox);
    return editor;
}

// Builds the list anew only when the names or their order differ from the last time. A mere change
// of colours keeps the rows, and with them the scroll position; refresh() then passes the new
// themes to the existing rows. After a rebuild nothing is selected, so the caller has to set the
// current item again.
void ColorSchemeSettings::rebuildRows()
{
    const QList<Theme>& builtIns = Theme::builtIns();
    const QList<Theme>& custom = m_themes.custom();
    QStringList names;
    for (const Theme& t : builtIns)
        names.append(t.name);
    // The empty entry marks the border between the groups, so a name that moves from one to the
    // other counts as a change. It also makes the list differ from an empty m_rowNames, so the
    // headers are built even if there were no schemes.
    names.append(QString());
    for (const Theme& t : custom)
        names.append(t.name);
    if (names == m_rowNames)
        return;
    m_rowNames = names;
    const QSignalBlocker block(m_list);
    // The row widgets go with their items, so no SchemeRow pointer may be kept across this call.
    m_list->clear();
    auto addRow = [this](const Theme& theme) {
        auto* item = new QListWidgetItem(m_list);
        item->setData(Qt::UserRole, theme.name);
        auto* row = new SchemeRow(theme, m_list);
        // The item has no text to measure and doesn't take its size from the row widget, so the
        // size is given: 230 - 20 = 210 wide and 18 + 10 = 28 high.
        item->setSizeHint(QSize(listWidth - 20, swatchSize + 10));
        m_list->setItemWidget(item, row);
    };
    addHeader(m_list, tr("Built-in"));
    for (const Theme& t : builtIns)
        addRow(t);
    addHeader(m_list, tr("My Schemes"));
    // Like the headers, the hint carries no scheme name and can't be selected.
    if (custom.isEmpty()) {
        auto* hint = new QListWidgetItem(tr("Duplicate a scheme to make your own"), m_list);
        hint->setFlags(Qt::NoItemFlags);
        hint->setFont(sizedFont(m_list->font(), 10));
    }
    for (const Theme& t : custom)
        addRow(t);
}

// Brings the whole page in line with the state; every signal connected in the constructor for a
// change ends here. The rows come first, since the loop below relies on the list matching the
// current schemes. It may run at any time, also while the user types, so it must not disturb a
// field that is already right.
void ColorSchemeSettings::refresh()
{
    rebuildRows();
    const SchemeSettingsState& s = *m_state;
    const QList<Theme>& custom = m_themes.custom();
    QListWidgetItem* selectedItem = nullptr;
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem* item = m_list->item(i);
        const QString name = item->data(Qt::UserRole).toString();
        if (name.isEmpty())
            continue;
        // The cast holds because rebuildRows() sets no other kind of widget on an item.
        // Theme::named() is asked each time, so a row shows the scheme's present colours.
        if (auto* row = static_cast<SchemeRow*>(m_list->itemWidget(item)))
            row->update(Theme::named(name, custom), name == s.selected(), name == s.defaultName());
        // Should two rows carry the same name, the first one becomes the current item.
        if (name == s.selected() && !selectedItem)
            selectedItem = item;
    }
    {
        // clearSelection() takes away the highlight but leaves the current item, which is why
        // showEvent() asks isSelected() too.
        const QSignalBlocker block(m_list);
        if (selectedItem)
            m_list->setCurrentItem(selectedItem);
        else
            m_list->clearSelection();
    }

    const bool builtIn = s.shownIsBuiltIn();
    m_remove->setEnabled(!builtIn);
    m_remove->setToolTip(builtIn ? tr("Built-in schemes can't be deleted") : tr("Delete this scheme"));
    m_preview->setTheme(s.shownTheme());
    const bool isDefault = s.selected() == s.defaultName();
    m_useForNew->setVisible(!isDefault);
    m_defaultLabel->setVisible(isDefault);
    m_defaultIcon->setVisible(isDefault);
    m_applyCurrent->setEnabled(s.canApplyToCurrentTab());
    m_applyAll->setEnabled(s.canApplyToAllTabs());
    // Offered exactly when the editor below is hidden, as the way from a built-in scheme to one
    // that can be edited.
    m_duplicate->setVisible(builtIn);

    m_editor->setVisible(!builtIn);
    // The same guard as in HighlightSettings::refresh(): an equal text is left alone, so the
    // cursor stays where the user is typing.
    if (m_name->text() != s.nameText())
        m_name->setText(s.nameText());
    m_rename->setEnabled(s.canRename());
    m_nameError->setVisible(s.nameError().has_value());
    m_nameError->setText(s.nameError().value_or(QString()));
    const Theme& d = s.draft();
    const std::array<quint32, 4> mains {d.foreground, d.background, d.cursor, d.selection};
    for (int i = 0; i < 4; ++i) {
        m_mainWells[i]->setColor(colorFromRGB(mains[i]));
        // Padded to six digits, so a colour with little red keeps its leading zeros: 0x1b2c
        // becomes #001B2C.
        m_mainValues[i]->setText(QStringLiteral("#%1").arg(mains[i], 6, 16, QLatin1Char('0')).toUpper());
    }
    // value(i) gives a default for a missing entry, so a draft with fewer than 16 colours doesn't
    // cause a read past the end.
    for (int i = 0; i < 16; ++i)
        m_ansiWells[i]->setColor(colorFromRGB(d.ansi.value(i)));
}

// Reads the name from the row that shows the badge, not from the state, so it tells what the list
// really displays. Empty if no row has one.
QString ColorSchemeSettings::badgedScheme() const
{
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem* item = m_list->item(i);
        if (auto* row = static_cast<SchemeRow*>(m_list->itemWidget(item)); row && row->badged())
            return item->data(Qt::UserRole).toString();
    }
    return {};
}

// Returns the open question, or null for a built-in scheme, which can't be deleted. A second call
// while the box is open returns the same box, so there is never more than one.
QMessageBox* ColorSchemeSettings::confirmDelete()
{
    if (m_state->shownIsBuiltIn())
        return nullptr;
    if (m_confirm)
        return m_confirm;
    // The alert's title is its bold text, as elsewhere; the window title repeats it.
    const QString title = tr("Delete “%1”?").arg(m_state->selected());
    m_confirm = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::NoButton, this);
    m_confirm->setInformativeText(tr("Sessions using it switch to Vornhelm OLED."));
    // The box deletes itself on closing, so m_confirm must not hold the old pointer after that;
    // the check above would hand it out again.
    m_confirm->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* remove = m_confirm->addButton(tr("Delete"), QMessageBox::DestructiveRole);
    // As the only button with the reject role, this is also the one that Escape presses.
    m_confirm->addButton(tr("Cancel"), QMessageBox::RejectRole);
    connect(remove, &QPushButton::clicked, m_state.get(), &SchemeSettingsState::deleteSelectedScheme);
    // open() makes the box modal to its window and returns at once. The deletion follows from the
    // Delete button's signal, not from a result here, and acts on the scheme selected at that
    // moment.
    m_confirm->open();
    return m_confirm;
}

// Selects the present scheme once more each time the page is shown, through selectScheme() and not
// the chooseScheme() of a click. Only then is the list scrolled, so that the row centred is the
// one that ends up current.
void ColorSchemeSettings::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_state->selectScheme(m_state->selected());
    // The current item alone isn't enough: it can remain after refresh() has cleared the
    // selection, and then there is no row to bring into view.
    if (QListWidgetItem* item = m_list->currentItem(); item && item->isSelected())
        m_list->scrollToItem(item, QAbstractItemView::PositionAtCenter);
}
