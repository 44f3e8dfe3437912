/*
 * Shows the sheets of a store beside the chosen one, which is either a column of clickable lines
 * or an editor. The state is small: m_selected holds an id, m_editing the mode, and the sheet
 * itself is fetched from the store when needed. select(), setEditing() and the store's change
 * signal lead to rebuildList() and showDetail(), which draw the window from that state. Edits live
 * in the two edit fields until saveEditing() writes them to the store. Lines go out through
 * putInCompose() or sendLine().
 */
#include "gui/bars/CheatSheetsWindow.h"

#include "core/app/TabsAndWindows.h"
#include "core/bars/CheatRules.h"
#include "core/bars/CheatStore.h"
#include "core/compose/ComposeState.h"
#include "gui/bars/CheatLine.h"
#include "gui/platform/ShownText.h"
#include "gui/platform/Symbols.h"
#include "gui/platform/TextLook.h"

#include <QFileDialog>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Sheet rows carry their id under this role. Section headings have no such data, which is how the
// selection handler tells them apart.
constexpr int idRole = Qt::UserRole + 1;

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

QLabel* captionHint(const QString& text, QWidget* parent)
{
    auto* hint = new QLabel(text, parent);
    hint->setWordWrap(true);
    hint->setFont(sizedFont(hint->font(), 10));
    hint->setForegroundRole(QPalette::PlaceholderText);
    hint->setContentsMargins(8, 8, 8, 8);
    return hint;
}

QToolButton* barButton(const QString& symbol, const QString& tip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(symbolIcon(symbol));
    button->setToolTip(tip);
    return button;
}

} // namespace

CheatSheetsWindow::CheatSheetsWindow(CheatStore& store, ComposeState& compose, TabsAndWindows& tabs,
                                     Hooks hooks, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_compose(compose)
    , m_tabs(tabs)
    , m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("cheatSheetsWindow"));
    setWindowTitle(tr("Cheat Sheets"));
    setMinimumSize(640, 420);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Horizontal, this);
    // Keeps either pane from being dragged shut.
    split->setChildrenCollapsible(false);
    outer->addWidget(split);

    // The list of sheets.
    auto* left = new QWidget(split);
    left->setMinimumWidth(200);
    left->setMaximumWidth(320);
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(0);
    m_search = new QLineEdit(left);
    m_search->setObjectName(QStringLiteral("cheatSearch"));
    m_search->setPlaceholderText(tr("Search sheets and commands"));
    m_search->setClearButtonEnabled(true);
    auto* searchBox = new QWidget(left);
    auto* searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(8, 8, 8, 8);
    searchRow->addWidget(m_search);
    leftColumn->addWidget(searchBox);
    m_list = new QTreeWidget(left);
    m_list->setObjectName(QStringLiteral("cheatList"));
    m_list->setHeaderHidden(true);
    m_list->setRootIsDecorated(false);
    m_list->setIndentation(8);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    leftColumn->addWidget(m_list, 1);
    auto* tools = new QWidget(left);
    auto* toolRow = new QHBoxLayout(tools);
    toolRow->setContentsMargins(8, 8, 8, 8);
    toolRow->setSpacing(6);
    QToolButton* plus = barButton(QStringLiteral("plus"), tr("New cheat sheet"), tools);
    plus->setObjectName(QStringLiteral("newSheetButton"));
    connect(plus, &QToolButton::clicked, this, &CheatSheetsWindow::newSheet);
    QToolButton* import
        = barButton(QStringLiteral("square.and.arrow.down"), tr("Import a .txt or .md file"), tools);
    import->setObjectName(QStringLiteral("importSheetButton"));
    connect(import, &QToolButton::clicked, this, &CheatSheetsWindow::importFiles);
    m_minus = barButton(QStringLiteral("minus"), tr("Delete this sheet"), tools);
    m_minus->setObjectName(QStringLiteral("deleteSheetButton"));
    connect(m_minus, &QToolButton::clicked, this, &CheatSheetsWindow::confirmDelete);
    QToolButton* more = barButton(QStringLiteral("ellipsis.circle"), QString(), tools);
    more->setObjectName(QStringLiteral("cheatMoreButton"));
    more->setPopupMode(QToolButton::InstantPopup);
    more->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    auto* moreMenu = new QMenu(more);
    // Goes straight to the store; the list follows through sheetsChanged.
    moreMenu->addAction(tr("Restore Starter Sheets"), &m_store, &CheatStore::restoreStarterSheets);
    more->setMenu(moreMenu);
    toolRow->addWidget(plus);
    toolRow->addWidget(import);
    toolRow->addWidget(m_minus);
    toolRow->addStretch(1);
    toolRow->addWidget(more);
    leftColumn->addWidget(tools);

    // The chosen sheet.
    m_detail = new QStackedWidget(split);
    m_detail->setMinimumWidth(380);
    m_pickHint = new QLabel(tr("Pick a cheat sheet, or click + to make your own."), m_detail);
    m_pickHint->setObjectName(QStringLiteral("pickHint"));
    m_pickHint->setAlignment(Qt::AlignCenter);
    m_pickHint->setForegroundRole(QPalette::PlaceholderText);
    // The hint is page 0, and the sheet page added further down becomes page 1, which showDetail()
    // picks by number. Keep that order.
    m_detail->addWidget(m_pickHint);

    auto* page = new QWidget(m_detail);
    auto* pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(0, 0, 0, 0);
    pageColumn->setSpacing(0);
    // Header and body are separate stacks with matching pages, 0 to view and 1 to edit.
    // showDetail() sets both to the same index, so pages must be added in the same order to each.
    m_header = new QStackedWidget(page);
    auto* viewHeader = new QWidget(m_header);
    auto* viewRow = new QHBoxLayout(viewHeader);
    viewRow->setContentsMargins(12, 12, 12, 12);
    m_title = new QLabel(viewHeader);
    m_title->setObjectName(QStringLiteral("sheetTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(sizedFont(font(), 13, QFont::DemiBold));
    m_edit = new QPushButton(tr("Edit"), viewHeader);
    connect(m_edit, &QPushButton::clicked, this, &CheatSheetsWindow::startEditing);
    viewRow->addWidget(m_title, 1);
    viewRow->addWidget(m_edit);
    m_header->addWidget(viewHeader);
    auto* editHeader = new QWidget(m_header);
    auto* editRow = new QHBoxLayout(editHeader);
    editRow->setContentsMargins(12, 12, 12, 12);
    m_name = new QLineEdit(editHeader);
    m_name->setObjectName(QStringLiteral("sheetName"));
    m_name->setPlaceholderText(tr("Name"));
    m_name->setFont(sizedFont(font(), 13, QFont::DemiBold));
    // This window is a plain widget, not a dialog, so Enter in the name field needs its own
    // connection to save.
    connect(m_name, &QLineEdit::returnPressed, this, &CheatSheetsWindow::saveEditing);
    m_cancel = new QPushButton(tr("Cancel"), editHeader);
    connect(m_cancel, &QPushButton::clicked, this, &CheatSheetsWindow::cancelEditing);
    m_save = new QPushButton(tr("Save"), editHeader);
    m_save->setDefault(true);
    connect(m_save, &QPushButton::clicked, this, &CheatSheetsWindow::saveEditing);
    editRow->addWidget(m_name, 1);
    editRow->addSpacing(12);
    editRow->addWidget(m_cancel);
    editRow->addWidget(m_save);
    m_header->addWidget(editHeader);
    // Holds the header to the height it asks for and leaves the rest to the body.
    m_header->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    pageColumn->addWidget(m_header);
    pageColumn->addWidget(divider(page));

    m_body = new QStackedWidget(page);
    auto* viewer = new QWidget(m_body);
    auto* viewerColumn = new QVBoxLayout(viewer);
    viewerColumn->setContentsMargins(0, 0, 0, 0);
    viewerColumn->setSpacing(0);
    auto* scroll = new QScrollArea(viewer);
    scroll->setObjectName(QStringLiteral("sheetLines"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The line box takes the viewport's width, so with no horizontal bar long commands are cut
    // rather than scrolled. The vertical bar stays on, so the lines keep their width when a short
    // sheet replaces a long one.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_lineBox = new QWidget(scroll);
    m_lineLayout = new QVBoxLayout(m_lineBox);
    m_lineLayout->setContentsMargins(10, 10, 10, 10);
    m_lineLayout->setSpacing(1);
    scroll->setWidget(m_lineBox);
    viewerColumn->addWidget(scroll, 1);
    viewerColumn->addWidget(divider(viewer));
    viewerColumn->addWidget(captionHint(
        tr("Click a line to put it in Compose · double-click to send it to the tab you're working in"),
        viewer));
    m_body->addWidget(viewer);
    auto* editor = new QWidget(m_body);
    auto* editorColumn = new QVBoxLayout(editor);
    editorColumn->setContentsMargins(0, 0, 0, 0);
    editorColumn->setSpacing(0);
    m_text = new QPlainTextEdit(editor);
    m_text->setObjectName(QStringLiteral("sheetText"));
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_text->setFrameShape(QFrame::NoFrame);
    auto* textBox = new QWidget(editor);
    auto* textRow = new QVBoxLayout(textBox);
    textRow->setContentsMargins(6, 6, 6, 6);
    textRow->addWidget(m_text);
    editorColumn->addWidget(textBox, 1);
    editorColumn->addWidget(
        captionHint(tr("One command per line. Lines starting with # are headings."), editor));
    m_body->addWidget(editor);
    pageColumn->addWidget(m_body, 1);
    m_detail->addWidget(page);

    split->addWidget(left);
    split->addWidget(m_detail);
    // Only the right pane has a stretch factor, so extra width goes to the sheet and the list
    // keeps its own.
    split->setStretchFactor(1, 1);
    split->setSizes({230, 530});

    connect(m_search, &QLineEdit::textChanged, this, &CheatSheetsWindow::rebuildList);
    // Rebuilding the list moves its current item, and taking that for the user's choice would
    // change the selection in the middle of the rebuild; m_filling blocks it. A null item and the
    // section headings choose nothing either.
    connect(m_list, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (m_filling || !item || !item->data(0, idRole).isValid())
            return;
        select(item->data(0, idRole).toUuid());
    });
    // The list goes first, then the sheet: a rename shows in both, and a sheet that was removed
    // makes way for the hint.
    connect(&m_store, &CheatStore::sheetsChanged, this, [this] {
        rebuildList();
        showDetail();
    });
    // Nothing is selected yet, so this shows the hint; the first sheet is chosen in showEvent().
    rebuildList();
    showDetail();
}

std::optional<CheatSheet> CheatSheetsWindow::selectedSheet() const
{
    if (!m_selected)
        return std::nullopt;
    // Searches by id on each call, because m_selected may name a sheet that has left the store.
    // The result is a copy: saveEditing() can change it freely, and the store learns of it only
    // through addOrUpdate().
    for (const CheatSheet& sheet : m_store.sheets()) {
        if (sheet.id == *m_selected)
            return sheet;
    }
    return std::nullopt;
}

QList<CheatSheet> CheatSheetsWindow::filteredSheets() const
{
    // The search narrows the list alone. A chosen sheet that does not match stays open on the
    // right.
    return cheat::filtered(m_store.sheets(), m_search->text());
}

void CheatSheetsWindow::select(const std::optional<QUuid>& id)
{
    // Choosing the same sheet again changes nothing, so an edit in progress survives it.
    if (id == m_selected)
        return;
    m_selected = id;
    // Another sheet drops the edit in progress.
    m_editing = false;
    rebuildList();
    showDetail();
}

void CheatSheetsWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Runs on the first show only. Later shows leave the selection as it is, and one made before
    // the first show is kept too.
    if (std::exchange(m_shownOnce, true))
        return;
    if (!m_selected && !m_store.sheets().isEmpty())
        select(m_store.sheets().first().id);
}

void CheatSheetsWindow::rebuildList()
{
    // Must stay set until the current row is restored, since both clear() and setCurrentItem() can
    // report a new current item.
    m_filling = true;
    m_list->clear();
    const QList<CheatSheet> shown = filteredSheets();
    QTreeWidgetItem* current = nullptr;
    // Two passes put the user's sheets above the starter ones. A heading is made when its first
    // match turns up, so a search that finds two starter sheets and nothing else shows "Starter"
    // alone, with no empty "My Sheets" above it.
    for (const bool starter : {false, true}) {
        QTreeWidgetItem* section = nullptr;
        for (const CheatSheet& sheet : shown) {
            if (sheet.starter != starter)
                continue;
            if (!section) {
                section = new QTreeWidgetItem(m_list, {starter ? tr("Starter") : tr("My Sheets")});
                // Enabled but not selectable, so a heading does not look like a sheet that can be
                // chosen.
                section->setFlags(Qt::ItemIsEnabled);
                section->setFont(0, sizedFont(m_list->font(), 11, QFont::DemiBold));
                section->setForeground(0, m_list->palette().color(QPalette::PlaceholderText));
            }
            auto* row = new QTreeWidgetItem(section, {sheet.name});
            row->setData(0, idRole, sheet.id);
            if (sheet.id == m_selected)
                current = row;
        }
        if (section)
            section->setExpanded(true);
    }
    // With no row for the selected sheet, perhaps because the search hides it, this is null and
    // the list shows no selection. m_selected itself is not changed.
    m_list->setCurrentItem(current);
    if (!current)
        m_list->clearSelection();
    m_filling = false;
    // Depends on the selected sheet, not on a highlighted row: Delete stays on for a sheet that
    // the search hides.
    m_minus->setEnabled(selectedSheet().has_value());
}

void CheatSheetsWindow::setEditing(bool on)
{
    m_editing = on;
    showDetail();
}

void CheatSheetsWindow::showDetail()
{
    const auto sheet = selectedSheet();
    m_minus->setEnabled(sheet.has_value());
    if (!sheet) {
        // Ends the edit when its sheet is gone, so the next sheet chosen does not open in the
        // editor.
        m_editing = false;
        m_detail->setCurrentWidget(m_pickHint);
        return;
    }
    m_detail->setCurrentIndex(1);
    m_header->setCurrentIndex(m_editing ? 1 : 0);
    m_body->setCurrentIndex(m_editing ? 1 : 0);
    m_title->setText(sheet->name);
    // While editing, the fields are not refilled, so a change in the store cannot overwrite what
    // the user has typed. The hidden lines are left stale and are rebuilt when the edit ends.
    if (m_editing)
        return;

    // Taking an item out of a layout frees neither it nor its widget, so both are deleted. The
    // stretch from the last run comes out here as well; it has no widget, and deleting null does
    // nothing.
    while (QLayoutItem* item = m_lineLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // These pointers belong to the lines just deleted and must not be kept.
    m_lines.clear();
    m_rows.clear();
    CheatLine::Actions actions;
    actions.compose = [this](const QString& line) { putInCompose(line); };
    actions.send = [this](const QString& line) { sendLine(line); };
    // Passing false keeps the menu's entry to one tab whatever the switch says.
    actions.sendToCurrent = [this](const QString& line) { sendLine(line, false); };
    // m_rows records one string for each row in order, m_lines the command rows alone. A heading
    // "Ports", a command "show ip", a gap and a command "exit" give m_rows "# Ports", "show ip",
    // "gap", "exit" and two entries in m_lines.
    for (const cheat::Line& line : cheat::lines(sheet->text)) {
        switch (line.kind) {
        case cheat::Line::Kind::gap: {
            auto* gap = new QWidget(m_lineBox);
            gap->setFixedHeight(8);
            m_lineLayout->addWidget(gap);
            m_rows.append(QStringLiteral("gap"));
            break;
        }
        case cheat::Line::Kind::heading: {
            auto* heading = new QLabel(line.text, m_lineBox);
            heading->setTextFormat(Qt::PlainText);
            heading->setFont(sizedFont(font(), 12, QFont::DemiBold));
            heading->setForegroundRole(QPalette::PlaceholderText);
            heading->setContentsMargins(0, 6, 0, 2);
            m_lineLayout->addWidget(heading);
            m_rows.append(QStringLiteral("# ") + line.text);
            break;
        }
        case cheat::Line::Kind::command: {
            auto* row = new CheatLine(line.text, actions, m_compose.clock(), m_lineBox);
            m_lineLayout->addWidget(row);
            m_lines.append(row);
            m_rows.append(line.text);
            break;
        }
        }
    }
    // Takes up the spare height, so a short sheet stays at the top.
    m_lineLayout->addStretch(1);
}

void CheatSheetsWindow::putInCompose(const QString& line)
{
    // Turns to the compose tab before the text goes in, so the user sees where it lands. The text
    // is set on the state as well as in the editor, because there may be no editor; it replaces
    // the draft rather than adding to it. The hook is optional and runs last.
    m_compose.setTab(ComposeState::PaneTab::compose);
    // Through the editor, so that Undo brings the draft back.
    if (const auto editor = m_compose.editor())
        editor->replaceAllText(line);
    m_compose.setText(line);
    m_compose.setExpanded(true);
    m_compose.requestFocus();
    if (m_hooks.showCompose)
        m_hooks.showCompose();
}

void CheatSheetsWindow::sendLine(const QString& line, std::optional<bool> toAll)
{
    m_tabs.sendText(line, true, 0, 0, toAll, true);
}

void CheatSheetsWindow::newSheet()
{
    const CheatSheet sheet = cheat::newSheet();
    // Stored before it is selected, since select() finds sheets through the store. Cancelling the
    // edit that follows therefore leaves the new sheet in the list.
    m_store.addOrUpdate(sheet);
    select(sheet.id);
    // showDetail() never fills the edit fields, so this must happen here. The focus waits until
    // the edit page is showing, and the name is selected so that typing replaces it.
    m_name->setText(sheet.name);
    m_text->setPlainText(sheet.text);
    setEditing(true);
    m_name->setFocus();
    m_name->selectAll();
}

void CheatSheetsWindow::importFiles()
{
    // The hook, when set, replaces the file dialog. A cancelled dialog gives an empty list, and
    // the loop does nothing.
    const QStringList files = m_hooks.chooseFiles
        ? m_hooks.chooseFiles(this)
        : QFileDialog::getOpenFileNames(this, tr("Import Cheat Sheets"), QString(),
                                        tr("Text and Markdown files (*.txt *.md);;All files (*)"));
    for (const QString& path : files) {
        // A file that gives no sheet is skipped and the others still go in. Each import is
        // selected in turn, so the last good one ends up open.
        const auto sheet = cheat::importFile(path);
        if (!sheet)
            continue;
        m_store.addOrUpdate(*sheet);
        select(sheet->id);
    }
}

QMessageBox* CheatSheetsWindow::confirmDelete()
{
    const auto sheet = selectedSheet();
    auto* alert = new QMessageBox(this);
    alert->setObjectName(QStringLiteral("deleteSheetAlert"));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setIcon(QMessageBox::Warning);
    // Shows a name that contains markup as it was typed.
    alert->setTextFormat(Qt::PlainText);
    alert->setText(QStringLiteral("Delete “") + (sheet ? sheet->name : QString()) + QStringLiteral("”?"));
    QPushButton* remove = alert->addButton(tr("Delete"), QMessageBox::DestructiveRole);
    alert->addButton(QMessageBox::Cancel);
    // Enter cancels; deleting takes a deliberate choice.
    alert->setDefaultButton(QMessageBox::Cancel);
    connect(alert, &QMessageBox::buttonClicked, this, [this, remove](QAbstractButton* clicked) {
        if (clicked == remove)
            deleteSelected();
    });
    alert->setWindowModality(Qt::WindowModal);
    // open() returns at once, so the deletion happens later, in the handler above, and the alert
    // deletes itself when closed.
    alert->open();
    return alert;
}

void CheatSheetsWindow::deleteSelected()
{
    if (m_selected)
        m_store.remove(*m_selected);
    // Moves on to the first sheet left: with A and B, deleting A opens B, and deleting B then
    // selects nothing and shows the hint. Until this line m_selected still holds the removed id,
    // which selectedSheet() answers with nullopt.
    select(m_store.sheets().isEmpty() ? std::nullopt : std::optional<QUuid>(m_store.sheets().first().id));
}

void CheatSheetsWindow::startEditing()
{
    const auto sheet = selectedSheet();
    if (!sheet)
        return;
    // Starts from the stored sheet each time, so text from a cancelled edit does not come back.
    m_name->setText(sheet->name);
    m_text->setPlainText(sheet->text);
    setEditing(true);
}

void CheatSheetsWindow::cancelEditing()
{
    // The store was not touched, so there is nothing to undo; showDetail() rebuilds the lines from
    // the stored text.
    setEditing(false);
}

void CheatSheetsWindow::saveEditing()
{
    auto sheet = selectedSheet();
    // Enter in the name field comes here as well, so a call outside an edit is ignored.
    if (!m_editing || !sheet)
        return;
    const QString name = m_name->text();
    // Blanks are trimmed for the test only: " Cisco " is kept as typed, while "   " becomes
    // "Untitled".
    sheet->name = name.trimmed().isEmpty() ? QStringLiteral("Untitled") : name;
    sheet->text = m_text->toPlainText();
    // Cleared before the store is updated, because sheetsChanged calls showDetail(), which would
    // otherwise still show the editor.
    m_editing = false;
    m_store.addOrUpdate(*sheet);
    showDetail();
}
