/*
 * Shows the sent entries in a searchable list and turns selections, menu choices and buttons into
 * calls on the Compose state. The state's history feeds ComposeHistoryModel, ComposeHistoryFilter
 * narrows it, and the list shows the filter's rows; deletions change the state, not the model, and
 * the rows follow. Selections travel as entry ids, because row numbers shift when entries arrive
 * or a search runs, and entriesOf() turns ids back into entries. refresh() works out counts, pages
 * and enabled buttons from scratch, while restyle() sets the colours and ends in refresh().
 */
#include "gui/compose/ComposeHistoryView.h"

#include "core/app/SheetRequests.h"
#include "core/app/TabsAndWindows.h"
#include "core/compose/ComposeState.h"
#include "core/model/CommandItem.h"
#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"
#include "gui/compose/ComposeHistoryModel.h"
#include "gui/compose/HistoryRow.h"
#include "gui/platform/Symbols.h"
#include "gui/platform/TextLook.h"
#include "gui/themes/AppChrome.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A row painted in one colour.
class Bar : public QWidget
{
public:
    using QWidget::QWidget;
    // Assigning it does not repaint; restyle(), which sets it, asks for the update.
    QColor fill;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), fill); }
};

// Starts from the widget's present palette so that the roles not named here stay as they are.
void setTextColour(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    palette.setColor(QPalette::PlaceholderText, colour);
    widget->setPalette(palette);
}

// Walks the list backwards to give the order of sending: entries C, B, A come out as A, B, C, each
// starting on a new line. No line break is added after the last text, and an empty list gives an
// empty string.
QString joinedOldestFirst(const QList<ComposeHistoryEntry>& newestFirst)
{
    QStringList texts;
    for (auto it = newestFirst.crbegin(); it != newestFirst.crend(); ++it)
        texts << it->text;
    return texts.join(u'\n');
}

} // namespace

// The four references are kept, so their objects must outlive the view. The first restyle() has to
// stay at the end: it uses the bars, labels, list and delegate unchecked, and its refresh() uses
// the buttons.
ComposeHistoryView::ComposeHistoryView(ComposeState& state, Defaults& defaults, TabsAndWindows& tabs,
                                       SheetRequests& sheets, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_defaults(defaults)
    , m_tabs(tabs)
    , m_sheets(sheets)
    , m_chrome(AppChrome::forPart(QStringLiteral("compose"), defaults))
{
    // Its colours are the custom look's too.
    AppChrome::follow(this);
    setObjectName(QStringLiteral("composeHistory"));
    m_model = new ComposeHistoryModel(state, this);
    // The list sits on this filter, so its row numbers are filter rows and must be resolved
    // through m_filter, not m_model.
    m_filter = new ComposeHistoryFilter(*m_model, this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QFont small = sizedFont(font(), 11);

    auto* top = new Bar(this);
    m_top = top;
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(10, 5, 10, 5);
    topRow->setSpacing(8);
    m_search = new QLineEdit(top);
    m_search->setObjectName(QStringLiteral("composeHistorySearch"));
    m_search->setPlaceholderText(tr("Search history"));
    m_search->setFrame(false);
    m_search->setClearButtonEnabled(true);
    m_search->setFixedHeight(22);
    m_search->setMinimumWidth(220);
    m_search->setFont(small);
    m_search->addAction(symbolIcon(QStringLiteral("magnifyingglass")), QLineEdit::LeadingPosition);
    // setSearch() returns while the new search may still be reading on a pool thread. This
    // refresh() shows the state so far; later ones follow as rows arrive and when the search ends.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_filter->setSearch(text);
        refresh();
    });
    m_count = new QLabel(top);
    m_count->setObjectName(QStringLiteral("composeHistoryCount"));
    m_count->setFont(small);
    m_clear = new QPushButton(tr("Clear History"), top);
    m_clear->setObjectName(QStringLiteral("composeClearHistory"));
    m_clear->setToolTip(tr("Delete all history entries"));
    m_clear->setFont(small);
    connect(m_clear, &QPushButton::clicked, this, &ComposeHistoryView::askClearAll);
    topRow->addWidget(m_search);
    topRow->addStretch(1);
    topRow->addWidget(m_count);
    topRow->addWidget(m_clear);
    column->addWidget(top);

    m_middle = new QStackedWidget(this);
    m_list = new QListView(m_middle);
    m_list->setObjectName(QStringLiteral("composeHistoryList"));
    m_list->setModel(m_filter);
    m_rows = new HistoryRow(m_list);
    m_list->setItemDelegate(m_rows);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    // The list takes one item's size for all rows, so the delegate must not vary the height from
    // entry to entry.
    m_list->setUniformItemSizes(true);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // Leaves the background to the terminal colour that paintEvent() fills in behind the list.
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    connect(m_list, &QListView::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = m_list->indexAt(at);
        // A click below the last row gives an invalid index, and contextMenu() can return null;
        // neither shows a menu.
        if (QMenu* menu = index.isValid() ? contextMenu(index.row()) : nullptr)
            menu->popup(m_list->viewport()->mapToGlobal(at));
    });
    connect(m_list, &QListView::doubleClicked, this, [this] { sendAgain(selectedIDs()); });
    auto* remove = new QAction(tr("Delete"), m_list);
    remove->setShortcuts({QKeySequence::Delete, QKeySequence(Qt::Key_Backspace)});
    // Keeps the shortcuts to the list's own focus: Backspace typed in the search field edits the
    // search and deletes no entry.
    remove->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The local action named remove hides the method, hence the explicit this.
    connect(remove, &QAction::triggered, this, [this] { this->remove(selectedIDs()); });
    m_list->addAction(remove);
    // The selection model comes into being with setModel(), so this must follow it. Setting
    // another model on the list later would bring a new selection model without this connection.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ComposeHistoryView::refresh);
    // Added first, so the list is page 0 and the empty state below is page 1; refresh() and
    // showsEmptyState() rely on these numbers.
    m_middle->addWidget(m_list);

    auto* empty = new QWidget(m_middle);
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setSpacing(6);
    emptyColumn->addStretch(1);
    m_emptyIcon = new QLabel(empty);
    m_emptyTitle = new QLabel(empty);
    m_emptyTitle->setObjectName(QStringLiteral("composeHistoryEmpty"));
    m_emptyTitle->setFont(sizedFont(font(), 12, QFont::Medium));
    m_emptyText = new QLabel(tr("Lines and blocks you send from Compose appear here."), empty);
    m_emptyText->setFont(small);
    for (QLabel* label : {m_emptyIcon, m_emptyTitle, m_emptyText}) {
        label->setAlignment(Qt::AlignCenter);
        emptyColumn->addWidget(label);
    }
    emptyColumn->addStretch(1);
    m_middle->addWidget(empty);
    column->addWidget(m_middle, 1);

    auto* bottom = new Bar(this);
    m_bottom = bottom;
    auto* bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(10, 5, 10, 5);
    bottomRow->setSpacing(8);
    m_sendAgain = new QPushButton(symbolIcon(QStringLiteral("arrow.clockwise")), tr("Send Again"), bottom);
    m_sendAgain->setObjectName(QStringLiteral("composeSendAgain"));
    connect(m_sendAgain, &QPushButton::clicked, this, [this] { sendAgain(selectedIDs()); });
    m_load
        = new QPushButton(symbolIcon(QStringLiteral("square.and.pencil")), tr("Load into Compose"), bottom);
    m_load->setObjectName(QStringLiteral("composeLoad"));
    m_load->setToolTip(tr("Put this entry in the Compose editor to change it before sending"));
    connect(m_load, &QPushButton::clicked, this, [this] {
        // The button is enabled for one selected row, but the count is taken again here from the
        // history, since entriesOf() drops ids that are no longer in it.
        const auto chosen = entriesOf(selectedIDs());
        if (chosen.size() == 1)
            m_state.load(chosen.first(), false);
    });
    m_hint = new QLabel(tr("Double-click to send again"), bottom);
    for (QWidget* part :
         {static_cast<QWidget*>(m_sendAgain), static_cast<QWidget*>(m_load), static_cast<QWidget*>(m_hint)})
        part->setFont(small);
    bottomRow->addWidget(m_sendAgain);
    bottomRow->addWidget(m_load);
    bottomRow->addStretch(1);
    bottomRow->addWidget(m_hint);
    column->addWidget(bottom);

    connect(m_filter, &QAbstractItemModel::rowsInserted, this, &ComposeHistoryView::refresh);
    connect(m_filter, &QAbstractItemModel::rowsRemoved, this, &ComposeHistoryView::refresh);
    connect(m_filter, &QAbstractItemModel::modelReset, this, &ComposeHistoryView::refresh);
    connect(m_filter, &QAbstractItemModel::layoutChanged, this, &ComposeHistoryView::refresh);
    // A search without matches inserts no rows, so this signal is what moves the view from the
    // list page to "No matches".
    connect(m_filter, &ComposeHistoryFilter::searchFinished, this, &ComposeHistoryView::refresh);
    // The state of Send Again and its tool tip depend on the current targets, so changes to tabs,
    // their selection, the active window or sending to all tabs lead to refresh() as well.
    connect(&m_tabs, &TabsAndWindows::tabsChanged, this, &ComposeHistoryView::refresh);
    connect(&m_tabs, &TabsAndWindows::selectedTabIDsChanged, this, &ComposeHistoryView::refresh);
    connect(&m_tabs, &TabsAndWindows::activeWindowIDChanged, this, &ComposeHistoryView::refresh);
    connect(&m_tabs, &TabsAndWindows::sendToAllTabsChanged, this, &ComposeHistoryView::refresh);
    connect(&m_defaults, &Defaults::changed, this, [this](const QString& key) {
        if (key == settingKeys::appearance.name)
            restyle();
    });
    restyle();
}

bool ComposeHistoryView::showsEmptyState() const
{
    return m_middle->currentIndex() == 1;
}

// Rows that the search filters out also leave the selection, so the ids are those of entries still
// in the list.
QSet<QUuid> ComposeHistoryView::selectedIDs() const
{
    QSet<QUuid> ids;
    for (const QModelIndex& index : m_list->selectionModel()->selectedIndexes())
        ids.insert(index.data(ComposeHistoryModel::entryIDRole).toUuid());
    return ids;
}

QList<ComposeHistoryEntry> ComposeHistoryView::entriesOf(const QSet<QUuid>& ids) const
{
    QList<ComposeHistoryEntry> out;
    // Walks the history and not the set, because a QSet has no order: the result is newest first.
    // Ids missing from the history are skipped, so the result can be shorter than the set, or
    // empty.
    for (const ComposeHistoryEntry& entry : m_state.history())
        if (ids.contains(entry.id))
            out.append(entry);
    return out;
}

void ComposeHistoryView::refresh()
{
    const qsizetype all = m_state.history().size();
    const int shown = m_filter->rowCount();
    // Counts the rows that pass the filter, whereas Clear History looks at the whole history. With
    // 200 entries and 3 matches the label says 3, and the button stays enabled even when nothing
    // matches.
    m_count->setText(tr("%1 sent").arg(shown));
    m_clear->setEnabled(all > 0);
    // While a search still runs, zero rows prove nothing, so the list page stays and "No matches"
    // does not flash up between keystrokes. Zero rows with the search finished give page 1.
    m_middle->setCurrentIndex(shown > 0 || m_filter->isSearching() ? 0 : 1);
    m_emptyTitle->setText(all == 0 ? tr("Nothing sent yet") : tr("No matches"));
    const QSet<QUuid> selected = selectedIDs();
    const bool canSend = !m_state.targets().isEmpty();
    m_sendAgain->setEnabled(!selected.isEmpty() && canSend);
    m_sendAgain->setToolTip(tr("Send the selected entries again to %1").arg(m_state.targetText()));
    // Several entries are loaded through the context menu, where loadAll() joins them into one
    // text.
    m_load->setEnabled(selected.size() == 1);
}

void ComposeHistoryView::restyle()
{
    // Stored before anything else because paintEvent() paints from this copy and changeEvent()
    // compares against it.
    m_chrome = AppChrome::forPart(QStringLiteral("compose"), m_defaults);
    // The constructor made both widgets as Bar, so the casts hold; any replacement must be a Bar
    // too.
    static_cast<Bar*>(m_top)->fill = m_chrome.chromeColor;
    static_cast<Bar*>(m_bottom)->fill = m_chrome.chromeColor;
    QPalette search = m_search->palette();
    search.setColor(QPalette::Base, m_chrome.hoverColor);
    search.setColor(QPalette::Text, m_chrome.textColor);
    search.setColor(QPalette::PlaceholderText, m_chrome.secondaryTextColor);
    m_search->setPalette(search);
    for (QWidget* part : {static_cast<QWidget*>(m_count), static_cast<QWidget*>(m_hint),
                          static_cast<QWidget*>(m_emptyTitle), static_cast<QWidget*>(m_emptyText)})
        setTextColour(part, m_chrome.secondaryTextColor);
    m_emptyIcon->setPixmap(
        symbolPixmap(QStringLiteral("clock"), 22, m_chrome.secondaryTextColor, devicePixelRatioF()));
    m_rows->chrome = m_chrome;
    // Changing the delegate's field tells the list nothing, so its viewport has to be repainted
    // explicitly.
    m_list->viewport()->update();
    refresh();
    update();
}

// Builds the menu for one filter row and returns it without showing it; the caller pops it up. The
// result is null when the row does not exist or its entry has left the history. A shown menu
// deletes itself on closing, so the pointer must not be kept beyond that.
QMenu* ComposeHistoryView::contextMenu(int row)
{
    const QModelIndex clicked = m_filter->index(row, 0);
    if (!clicked.isValid())
        return nullptr;
    // The whole selection when the clicked row is part of it, else the clicked row alone.
    QSet<QUuid> ids {clicked.data(ComposeHistoryModel::entryIDRole).toUuid()};
    if (m_list->selectionModel()->isSelected(clicked))
        ids = selectedIDs();
    const QList<ComposeHistoryEntry> chosen = entriesOf(ids);
    if (chosen.isEmpty())
        return nullptr;
    // An earlier menu that still exists goes first, so menus do not pile up as children of the
    // view. Deleting null does nothing.
    delete m_menu.data();
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    m_menu = menu;
    if (chosen.size() == 1) {
        // Actions that capture this copy work on the entry as it was when the menu opened, even if
        // the history changes meanwhile. Those that capture ids look the entries up again when
        // chosen and skip the ones that are gone.
        const ComposeHistoryEntry entry = chosen.first();
        menu->addAction(tr("Send Again"), this, [this, entry] { m_state.sendAgain(entry); })
            ->setEnabled(!m_state.targets().isEmpty());
        menu->addAction(tr("Load into Compose"), this, [this, entry] { m_state.load(entry, false); });
        menu->addAction(tr("Add to End of Compose"), this, [this, entry] { m_state.load(entry, true); });
        menu->addSeparator();
        menu->addAction(tr("Copy"), this, [this, ids] { copyAll(ids); });
        menu->addAction(tr("Save as Command…"), this, [this, entry] { saveAsCommand(entry); })
            ->setEnabled(m_sheets.hasSheet(SheetKind::commandEditor));
        menu->addSeparator();
        menu->addAction(tr("Delete"), this, [this, ids] { remove(ids); });
    } else {
        // Counts the entries found, not the ids asked for, so the labels match what the history
        // held when the menu was built.
        const int n = int(chosen.size());
        menu->addAction(tr("Load %1 into Compose").arg(n), this, [this, ids] { loadAll(ids); });
        menu->addAction(tr("Copy %1").arg(n), this, [this, ids] { copyAll(ids); });
        menu->addSeparator();
        menu->addAction(tr("Delete %1").arg(n), this, [this, ids] { remove(ids); });
    }
    return menu;
}

void ComposeHistoryView::sendAgain(const QSet<QUuid>& ids)
{
    // Oldest first; each send to several tabs waits for its own confirmation, in this order.
    const QList<ComposeHistoryEntry> chosen = entriesOf(ids);
    // The list is a separate copy, so entries that these sends add to the history do not disturb
    // the loop.
    for (auto it = chosen.crbegin(); it != chosen.crend(); ++it)
        m_state.sendAgain(*it);
}

void ComposeHistoryView::loadAll(const QSet<QUuid>& ids)
{
    // Through the editor as one edit: Ctrl+Z brings the draft back.
    ComposeHistoryEntry joined;
    // Only the text is filled in; the other fields keep their defaults, since the joined text
    // stands for several sends and matches no single entry.
    joined.text = joinedOldestFirst(entriesOf(ids));
    m_state.load(joined, false);
}

void ComposeHistoryView::copyAll(const QSet<QUuid>& ids)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(joinedOldestFirst(entriesOf(ids)));
}

QString ComposeHistoryView::commandName(const QString& text)
{
    // Leading empty lines are skipped, so a text of two line breaks followed by "show version" is
    // named "show version". A line of spaces is not empty and would be taken as it is.
    const QStringList pieces = text.split(u'\n', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return tr("From history");
    // At most 40 user-perceived characters.
    const QString& first = pieces.first();
    // Cutting by code units could split a surrogate pair or part a letter from its combining
    // accent; grapheme boundaries keep them together.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, first);
    qsizetype end = 0;
    // end stays on the last boundary reached. A line of 60 plain letters stops at 40, and one of
    // 12 stops when end reaches 12, so it is taken whole.
    for (int count = 0; count < 40 && end < first.size(); ++count) {
        const qsizetype next = graphemes.toNextBoundary();
        if (next < 0)
            break;
        end = next;
    }
    return first.left(end);
}

void ComposeHistoryView::saveAsCommand(const ComposeHistoryEntry& entry)
{
    // Only a proposal: the command joins the library when the editor saves it.
    CommandItem command;
    command.name = commandName(entry.text);
    command.group = QStringLiteral("Saved from Compose");
    command.text = entry.text;
    // These fields are set outright, so the proposal does not depend on the defaults of
    // CommandItem.
    command.appendEnter = true;
    command.lineDelayMs = 0;
    command.charDelayMs = 0;
    command.inButtonBar = false;
    command.useSteps = false;
    m_sheets.setEditingCommand(command);
}

void ComposeHistoryView::remove(const QSet<QUuid>& ids)
{
    // Without this, pressing Delete with nothing selected would set the same history again.
    if (ids.isEmpty())
        return;
    // Edits a copy and hands it over whole. When historyChanged arrives,
    // ComposeHistoryModel::follow() turns the difference into row removals, so the rows that stay
    // are not rebuilt.
    QList<ComposeHistoryEntry> kept = m_state.history();
    kept.removeIf([&ids](const ComposeHistoryEntry& entry) { return ids.contains(entry.id); });
    m_state.setHistory(std::move(kept));
    // Also drops a selection that had no part in the deletion, as after deleting an unselected row
    // from its context menu.
    m_list->clearSelection();
}

// Opens the question and returns at once; the answer comes later through the finished signal. The
// alert deletes itself on closing, so the returned pointer is good only until then.
QMessageBox* ComposeHistoryView::askClearAll()
{
    auto* alert = new QMessageBox(window());
    alert->setObjectName(QStringLiteral("composeClearHistoryAlert"));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->setIcon(QMessageBox::Warning);
    alert->setText(tr("Clear all history?"));
    alert->setInformativeText(tr("This removes all %1 entries.").arg(m_state.history().size()));
    QPushButton* clear = alert->addButton(tr("Clear History"), QMessageBox::DestructiveRole);
    alert->addButton(QMessageBox::Cancel);
    // Enter pressed straight away cancels, so clearing takes a deliberate choice.
    alert->setDefaultButton(QMessageBox::Cancel);
    // Compares the clicked button and not the result code, so Cancel and Escape both leave the
    // history alone. With the view as context, an answer after the view is gone does nothing.
    connect(alert, &QMessageBox::finished, this, [this, alert, clear] {
        if (alert->clickedButton() != clear)
            return;
        // Clears whatever the history holds at the time of the answer, which can be more than the
        // number shown if something was sent while the alert was open.
        m_state.setHistory({});
        m_list->clearSelection();
    });
    alert->open();
    return alert;
}

void ComposeHistoryView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A palette event does not always mean new Compose colours; comparing with the stored chrome
    // spares a full restyle() and refresh() when nothing differs.
    if (event->type() == QEvent::PaletteChange
        && AppChrome::forPart(QStringLiteral("compose"), m_defaults) != m_chrome)
        restyle();
}

void ComposeHistoryView::paintEvent(QPaintEvent*)
{
    // Uses the stored chrome, so a colour change shows here only once restyle() has run.
    QPainter(this).fillRect(rect(), m_chrome.terminalColor);
}
