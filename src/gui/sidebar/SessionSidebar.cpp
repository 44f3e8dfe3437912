/*
 * Puts the session list together with its filter, buttons, menus and dialogs, and passes what the
 * user does on to SidebarState, SessionTreeModel and the sheet requests. The state decides and the
 * widgets follow: its signals lead to updateBars() and to the present functions, which open or
 * close a dialog according to whether the matching value is set. Selection runs both ways through
 * the row binding. Clicks, keys and menu rows end in calls on the state, the menu runner or the
 * tabs, so little is decided in the widgets themselves.
 */
#include "gui/sidebar/SessionSidebar.h"

#include "core/app/SessionLibrary.h"
#include "core/app/SheetRequests.h"
#include "core/app/TabsAndWindows.h"
#include "core/model/SessionPaths.h"
#include "core/model/WindowIDs.h"
#include "core/monitoring/MonitoringModel.h"
#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"
#include "core/sidebar/SessionTreeModel.h"
#include "core/sidebar/SidebarMenu.h"
#include "core/sidebar/SidebarRows.h"
#include "core/sidebar/SidebarState.h"
#include "gui/platform/PanelList.h"
#include "gui/platform/RequestDialogs.h"
#include "gui/platform/RowTreeBinding.h"
#include "gui/platform/ShownText.h"
#include "gui/platform/Symbols.h"
#include "gui/sidebar/SessionTreeView.h"
#include "gui/sidebar/SidebarRowDelegate.h"
#include "gui/tabs/TabActions.h"
#include "gui/web/WebPageMenu.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// A QPointer turns null by itself when the model is destroyed, so a sidebar made later does not
// meet a dangling pointer.
QPointer<MonitoringModel>& installedMonitoring()
{
    static QPointer<MonitoringModel> monitoring;
    return monitoring;
}

QString quotedLeaf(const QString& path)
{
    return QStringLiteral("\u201C") + folderLeafName(path) + QStringLiteral("\u201D");
}

} // namespace

// The shorter form stands for the main window: it passes that window's id and no scheduler of its
// own.
SessionSidebar::SessionSidebar(Defaults& defaults, SessionLibrary& library, TabsAndWindows& tabs,
                               SheetRequests& sheets, QWidget* parent)
    : SessionSidebar(defaults, library, tabs, sheets, mainWindowID, nullptr, parent)
{ }

// The order of construction matters here. The state and the rows come first because the tree, the
// binding and the menu are built on them; the delegate has to exist before applyCompact(), and the
// buttons and the count label before buildBars() and updateBars().
SessionSidebar::SessionSidebar(Defaults& defaults, SessionLibrary& library, TabsAndWindows& tabs,
                               SheetRequests& sheets, const QUuid& windowID,
                               std::shared_ptr<WaitScheduler> clock, QWidget* parent)
    : QWidget(parent)
    , m_defaults(defaults)
    , m_library(library)
    , m_sheets(sheets)
    , m_tabs(tabs)
    , m_state(new SidebarState(defaults, library, tabs, sheets, windowID, std::move(clock), this))
    , m_rows(new SessionTreeModel(defaults, library, this))
{
    setObjectName(QStringLiteral("sessionSidebar"));

    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("sessionFilter"));
    m_filter->setPlaceholderText(QStringLiteral("Filter sessions"));
    m_filter->setClearButtonEnabled(true);
    connect(m_filter, &QLineEdit::textChanged, m_rows, &SessionTreeModel::setSearch);

    m_tree = new SessionTreeView(*m_state, *m_rows, this);
    m_tree->setObjectName(QStringLiteral("sessionTree"));
    m_tree->setHeaderHidden(true);
    m_tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The view then takes one row's height for all of them, which is cheap for long lists but
    // means that a change of height needs a new layout, as applyCompact() does.
    m_tree->setUniformRowHeights(true);
    m_delegate = new SidebarRowDelegate(m_tree);
    m_tree->setItemDelegate(m_delegate);
    new PanelList(m_tree, defaults, QStringLiteral("sessions"));
    // Double-click is the primary action; folders open and close through it.
    m_tree->setExpandsOnDoubleClick(false);
    // Key presses on the tree reach eventFilter() before the tree handles them.
    m_tree->installEventFilter(this);

    // Carries the selection both ways: the first function reads it from the state, the second
    // stores what the user selected in the tree. Changes that start in the state come back through
    // applySelection(), connected below.
    m_binding = new RowTreeBinding(
        m_tree, m_rows, [this]() -> const QSet<QString>& { return m_state->selection(); },
        [this](const QSet<QString>& selection) {
            m_state->setSelection(selection);
            updateBars();
        },
        this);
    connect(m_tree, &QTreeView::doubleClicked, this, &SessionSidebar::activated);
    m_menu = new SidebarMenu(*m_state, defaults, library, tabs, sheets);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tree, &QWidget::customContextMenuRequested, this, &SessionSidebar::openContextMenu);
    connect(m_state, &SidebarState::selectionChanged, m_binding, &RowTreeBinding::applySelection);

    // The rows' dots and highlight follow the tabs; the watch marks follow monitoring.
    m_rows->trackTabs(tabs, windowID);
    if (MonitoringModel* monitoring = installedMonitoring()) {
        // The raw pointer in the capture is fine for the connection's lifetime: the connection
        // ends when either the monitoring model or this sidebar is destroyed.
        auto watched = [this, monitoring] {
            const QList<QUuid>& ids = monitoring->config().watched;
            m_rows->setWatchedIDs(QSet<QUuid>(ids.cbegin(), ids.cend()));
        };
        connect(monitoring, &MonitoringModel::configChanged, this, watched);
        // The signal reports later changes, so the marks that hold now are set by hand.
        watched();
    }
    connect(&m_defaults, &Defaults::changed, this, [this](const QString& key) {
        if (key == sidebar::compactSessionsKey)
            applyCompact();
    });
    applyCompact();

    // The empty state lies over the list.
    m_empty = new QWidget(this);
    m_empty->setObjectName(QStringLiteral("emptyState"));
    auto* emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->setSpacing(10);
    auto* none = new QLabel(QStringLiteral("No saved sessions"), m_empty);
    none->setAlignment(Qt::AlignCenter);
    none->setForegroundRole(QPalette::PlaceholderText);
    emptyLayout->addWidget(none);
    // The buttons are children of m_empty and so show and hide with it. The action is any callable
    // without arguments, and the sidebar as context ends the connection with it.
    auto emptyButton = [this, emptyLayout](const QString& text, auto action) {
        auto* button = new QPushButton(text, m_empty);
        connect(button, &QPushButton::clicked, this, action);
        emptyLayout->addWidget(button, 0, Qt::AlignHCenter);
    };
    emptyButton(QStringLiteral("New Session\u2026"), [this] { m_state->newSessionInTargetFolder(); });
    // Passes no folder, unlike the New Folder buttons of the bars, which pass the current target
    // folder.
    emptyButton(QStringLiteral("New Folder\u2026"), [this] { m_state->beginNewFolder(std::nullopt); });
    emptyButton(QStringLiteral("Import ~/.ssh/config"), [this] { m_state->importSSHConfig(); });
    emptyButton(QStringLiteral("Coming from another terminal? Import\u2026"),
                [this] { m_sheets.setShowImport(true); });
    connect(m_rows, &SessionTreeModel::emptyStateChanged, this, &SessionSidebar::updateEmptyState);

    auto* listArea = new QGridLayout;
    listArea->setContentsMargins(0, 0, 0, 0);
    listArea->addWidget(m_tree, 0, 0);
    // Shares the grid cell with the tree, so showing or hiding it does not move the list; centring
    // keeps it at its own size instead of stretching it over the cell.
    listArea->addWidget(m_empty, 0, 0, Qt::AlignCenter);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(10, 4, 10, 6);
    top->setSpacing(8);
    m_newSession = new QPushButton(symbolIcon(QStringLiteral("plus")), QStringLiteral("New Session"), this);
    m_newSession->setObjectName(QStringLiteral("newSessionButton"));
    m_newSession->setDefault(false);
    m_newFolder = new QToolButton(this);
    m_newFolder->setObjectName(QStringLiteral("newFolderButton"));
    top->addWidget(m_newSession, 1);
    top->addWidget(m_newFolder);
    layout->addLayout(top);
    auto* filterRow = new QHBoxLayout;
    filterRow->setContentsMargins(8, 0, 8, 4);
    filterRow->addWidget(m_filter);
    layout->addLayout(filterRow);
    layout->addLayout(listArea, 1);
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(8, 8, 8, 8);
    bottom->setSpacing(10);
    m_addMenu = new QToolButton(this);
    m_bottomNewFolder = new QToolButton(this);
    m_edit = new QToolButton(this);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("sessionCount"));
    m_count->setForegroundRole(QPalette::PlaceholderText);
    bottom->addWidget(m_addMenu);
    bottom->addWidget(m_bottomNewFolder);
    bottom->addWidget(m_edit);
    bottom->addStretch(1);
    bottom->addWidget(m_count);
    layout->addLayout(bottom);
    // Has to follow the creation of the buttons above, since it sets them up and connects them.
    buildBars();

    // These four signals fire both when a dialog is wanted and when it no longer is; the present
    // functions tell the two apart by looking at the state.
    connect(m_state, &SidebarState::renamingChanged, this, &SessionSidebar::presentRename);
    connect(m_state, &SidebarState::folderDialogChanged, this, &SessionSidebar::presentFolderDialog);
    connect(m_state, &SidebarState::deletingFolderChanged, this, &SessionSidebar::presentDeleteFolder);
    connect(m_state, &SidebarState::importMessageChanged, this, &SessionSidebar::presentImportMessage);
    connect(m_state, &SidebarState::selectionChanged, this, &SessionSidebar::updateBars);
    connect(&m_library, &SessionLibrary::sessionsChanged, this, &SessionSidebar::updateBars);

    // Nothing has been signalled yet, so the first look is computed by hand.
    updateEmptyState();
    updateBars();
    // A new widget is not visible yet; showEvent() and hideEvent() keep the state informed from
    // here on.
    m_state->setShown(false);
}

void SessionSidebar::showEvent(QShowEvent* event)
{
    m_state->setShown(true);
    QWidget::showEvent(event);
}

void SessionSidebar::hideEvent(QHideEvent* event)
{
    m_state->setShown(false);
    QWidget::hideEvent(event);
}

// The constructor reads this pointer once, so it has to be set before a sidebar is made. Sidebars
// that already exist do not notice a change, and with null a new one sets no watch marks.
void SessionSidebar::setMonitoringModel(MonitoringModel* monitoring)
{
    installedMonitoring() = monitoring;
}

QTreeView* SessionSidebar::treeView() const
{
    return m_tree;
}

// Translates the core's menu items into rows the GUI can render. Dividers become separators, a web
// pages item may grow into several rows, and submenus are translated by calling this again. SFTP
// is opened here through TabActions; the remaining actions go back to SidebarMenu::run().
QList<MenuRow> SessionSidebar::menuRows(const QList<SidebarMenuItem>& items)
{
    using Action = SidebarMenuItem::Action;
    QList<MenuRow> rows;
    for (const SidebarMenuItem& item : items) {
        if (item.divider) {
            rows.append(MenuRow::separator());
            continue;
        }
        if (item.action == Action::webPages) {
            // An item with this action must carry at least one session, because first() on an
            // empty list is not allowed. The same holds for openSFTP below.
            rows += WebPageMenu::rows(m_tabs, item.sessions.first(), std::nullopt);
            continue;
        }
        MenuRow row;
        // Folder names are data: an "&" in one stays an "&".
        row.title = menuText(item.title);
        row.help = item.help;
        if (!item.submenu.isEmpty()) {
            row.kind = MenuRow::Kind::submenu;
            // The nested rows are translated now and held by value, while the QMenu itself is made
            // when the submenu is rendered. Its parent menu owns it.
            row.submenu = [this, rows = menuRows(item.submenu)](QMenu& parent) {
                auto* sub = new QMenu(&parent);
                renderMenuRows(*sub, rows);
                return sub;
            };
        } else if (item.action == Action::openSFTP) {
            // Holds its own copy of the session and a pointer to the tabs, so it depends neither
            // on the item list nor on the sidebar.
            row.action = [tabs = &m_tabs, session = item.sessions.first()] {
                TabActions::openSFTP(session, *tabs, std::nullopt);
            };
        } else {
            // The item is copied, but the runner is the sidebar's own m_menu, which the destructor
            // deletes: such a row must not be run after the sidebar is gone.
            row.action = [menu = m_menu, item] { menu->run(item); };
        }
        rows.append(row);
    }
    return rows;
}

QList<MenuRow> SessionSidebar::contextMenuRows(const QSet<QString>& ids)
{
    return menuRows(m_menu->items(ids));
}

// Opens the menu without waiting for a choice and returns it, or null when the point hits no row
// or the row has no menu.
QMenu* SessionSidebar::openContextMenu(const QPoint& position)
{
    const QModelIndex index = m_tree->indexAt(position);
    if (!index.isValid())
        return nullptr;
    // A click inside the selection acts on all of it, a click outside on the clicked row alone.
    // With a and b selected, clicking b gives the menu for a and b, clicking c the menu for c. The
    // selection itself is not changed here.
    const QString clicked = m_rows->identifier(index);
    const QSet<QString> ids
        = m_state->selection().contains(clicked) ? m_state->selection() : QSet<QString> {clicked};
    const QList<MenuRow> rows = contextMenuRows(ids);
    if (rows.isEmpty())
        return nullptr;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("sessionListMenu"));
    // popup() returns at once, so the menu has to delete itself; the returned pointer is valid
    // until it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    renderMenuRows(*menu, rows);
    menu->popup(m_tree->viewport()->mapToGlobal(position));
    return menu;
}

void SessionSidebar::applyCompact()
{
    const bool compact = setting(m_defaults, settingKeys::compactSessions);
    // Skips the new layout when the setting already matches the delegate, as at startup with the
    // delegate's initial value.
    if (compact == m_delegate->isCompact() && m_tree->model())
        return;
    m_delegate->setCompact(compact);
    // Rows share one height: the list measures them again.
    m_tree->doItemsLayout();
}

// m_menu was made without a parent, so it is deleted by hand, and here the state it was built on
// still exists: m_state is a child and goes later, with the base class.
SessionSidebar::~SessionSidebar()
{
    // Dialogs are children of the window, not of the sidebar: they go with it.
    delete m_menu;
    // Deleting a null pointer does nothing, so dialogs that are not there need no test. An open
    // one has to go now, because its answers would lead to a state that is about to be destroyed.
    for (QWidget* dialog :
         {static_cast<QWidget*>(m_renameDialog.data()), static_cast<QWidget*>(m_folderDialog.data()),
          static_cast<QWidget*>(m_deleteAlert.data()), static_cast<QWidget*>(m_importAlert.data())})
        delete dialog;
}

// Meant to run once, from the constructor: a second run would connect the buttons twice, and one
// click would then act twice.
void SessionSidebar::buildBars()
{
    connect(m_newSession, &QPushButton::clicked, this, [this] { m_state->newSessionInTargetFolder(); });
    const QIcon folderIcon = symbolIcon(QStringLiteral("folder.badge.plus"));
    for (QToolButton* button : {m_newFolder, m_bottomNewFolder}) {
        button->setIcon(folderIcon);
        button->setText(QStringLiteral("New Folder"));
        button->setAutoRaise(button == m_bottomNewFolder);
        // The target folder is asked at the click, so the new folder goes by the selection of that
        // moment.
        connect(button, &QToolButton::clicked, this,
                [this] { m_state->beginNewFolder(m_state->targetFolder()); });
    }

    m_addMenu->setObjectName(QStringLiteral("addMenuButton"));
    m_addMenu->setIcon(symbolIcon(QStringLiteral("plus")));
    m_addMenu->setText(QStringLiteral("+"));
    m_addMenu->setAutoRaise(true);
    m_addMenu->setToolTip(
        QStringLiteral("New Session \u2014 click to add a session; hold for New Folder and import"));
    // A click adds a session; holding the button opens the menu.
    m_addMenu->setPopupMode(QToolButton::DelayedPopup);
    auto* menu = new QMenu(m_addMenu);
    // The entries depend on the target folder, which can change between two openings, so the menu
    // is filled anew each time. clear() also deletes the old actions, which belong to the menu.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        menu->addAction(QStringLiteral("New Session\u2026"), this,
                        [this] { m_state->newSessionInTargetFolder(); });
        menu->addAction(QStringLiteral("New Folder\u2026"), this,
                        [this] { m_state->beginNewFolder(std::nullopt); });
        if (auto target = m_state->targetFolder()) {
            // The action keeps its own copy of the path, so it creates the subfolder in the folder
            // its title names even if the selection changes in the meantime.
            const QString path = *target;
            menu->addAction(
                menuText(QStringLiteral("New Subfolder in ") + quotedLeaf(path) + QStringLiteral("\u2026")),
                this, [this, path] { m_state->beginNewFolder(path); });
        }
        menu->addSeparator();
        // A doubled "&" shows as one; a single one would mark a shortcut letter. The folder title
        // above goes through menuText() because its text is not known in advance.
        menu->addAction(QStringLiteral("Import Sessions && Commands\u2026"), this,
                        [this] { m_sheets.setShowImport(true); });
        menu->addAction(QStringLiteral("Import Hosts from ~/.ssh/config"), this,
                        [this] { m_state->importSSHConfig(); });
    });
    m_addMenu->setMenu(menu);
    connect(m_addMenu, &QToolButton::clicked, this, [this] { m_state->newSessionInTargetFolder(); });

    m_edit->setObjectName(QStringLiteral("editSessionButton"));
    m_edit->setIcon(symbolIcon(QStringLiteral("pencil")));
    m_edit->setText(QStringLiteral("Edit"));
    m_edit->setAutoRaise(true);
    m_edit->setToolTip(QStringLiteral("Edit the selected session's settings"));
    connect(m_edit, &QToolButton::clicked, this, [this] {
        const QList<Session> sessions = m_state->selectedSessions(m_state->selection());
        // updateBars() enables the button for exactly one selected session; the test keeps first()
        // from running on an empty list all the same.
        if (!sessions.isEmpty())
            m_sheets.setEditingSession(sessions.first());
    });
}

// Recomputes the tooltips, the Edit button and the count from the state and the library instead of
// tracking what changed, so it may be called at any time once the widgets exist. The selection and
// the session list both trigger it.
void SessionSidebar::updateBars()
{
    const std::optional<QString> target = m_state->targetFolder();
    m_newSession->setToolTip(target ? QStringLiteral("Add a saved connection in ") + quotedLeaf(*target)
                                    : QStringLiteral("Add a saved connection"));
    const QString folderHelp
        = target ? QStringLiteral("New Folder inside ") + quotedLeaf(*target) : QStringLiteral("New Folder");
    m_newFolder->setToolTip(folderHelp);
    m_bottomNewFolder->setToolTip(folderHelp);
    // Edit works on a single session: with none or with two selected the button is disabled.
    m_edit->setEnabled(m_state->selectedSessions(m_state->selection()).size() == 1);
    m_count->setText(sidebar::sessionCountText(m_library.sessions().size()));
}

void SessionSidebar::updateEmptyState()
{
    // The list stays in place underneath; the rows model alone decides whether the message covers
    // it.
    m_empty->setVisible(m_rows->isEmptyState());
}

// --- Rows, expansion and selection

void SessionSidebar::activated(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    // Group headers are told apart from sessions and folders by their missing selectable flag, so
    // a change to the flags in the rows model also changes what a double-click does.
    if (!(m_rows->flags(index) & Qt::ItemIsSelectable)) {
        // Group headers open and close.
        m_rows->setExpanded(index, !m_rows->isExpanded(index));
        return;
    }
    const QString id = m_rows->identifier(index);
    // Follows the rule of the context menu: a double-click on one of three selected rows opens all
    // three, one on an unselected row opens just that row.
    const QSet<QString> ids = m_state->selection().contains(id) ? m_state->selection() : QSet<QString> {id};
    m_state->openRows(ids);
}

// Handles Return and the delete keys for the tree and reports them as consumed, so the tree's own
// key handling does not act on them as well. Typing in the filter field is not affected, since the
// filter is installed on the tree alone.
bool SessionSidebar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_tree && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && key->modifiers() == Qt::NoModifier) {
            // The selection comes first. Without one the current row counts, for instance a group
            // header that was reached with the arrow keys, and activated() then opens or closes
            // it.
            if (!m_state->selection().isEmpty())
                m_state->openRows(m_state->selection());
            else if (m_tree->currentIndex().isValid())
                activated(m_tree->currentIndex());
            // The key is consumed even when there was nothing to open.
            return true;
        }
        // The platform's own delete shortcut and Backspace do the same here, whichever of the two
        // the keyboard offers.
        if (key->matches(QKeySequence::Delete) || key->key() == Qt::Key_Backspace) {
            m_state->deleteSelection();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// --- Dialogs

void SessionSidebar::presentRename()
{
    // Runs whenever the renaming value changes. The second argument says whether the dialog should
    // be there now; the lambdas supply its texts, take over the answer and handle a dismissal.
    presentTextDialog(
        m_renameDialog, m_state->renaming().has_value(),
        [this] {
            return TextDialogTexts {QStringLiteral("renameSessionDialog"),
                                    QStringLiteral("Rename Session"),
                                    QString(),
                                    QStringLiteral("Name"),
                                    m_state->renameText(),
                                    QStringLiteral("Rename")};
        },
        window(), this,
        [this](const QString& text) {
            // The text has to be stored first, because the commit takes no argument and works from
            // the state.
            m_state->setRenameText(text);
            m_state->commitSessionRename();
        },
        [this] { m_state->dismissSessionRename(); });
}

void SessionSidebar::presentFolderDialog()
{
    presentTextDialog(
        m_folderDialog, m_state->folderDialog().has_value(),
        [this] {
            // Reads the optional without a test, so the texts may be asked for only while a folder
            // dialog is wanted. One dialog serves both uses: renaming shows "Rename" on the
            // button, creating shows "Create".
            const bool rename = m_state->folderDialog()->kind == SidebarState::FolderDialog::Kind::rename;
            return TextDialogTexts {
                QStringLiteral("folderDialog"), m_state->folderDialogTitle(),
                m_state->folderDialogMessage(), QStringLiteral("Folder name"),
                m_state->folderNameText(),      rename ? QStringLiteral("Rename") : QStringLiteral("Create")};
        },
        window(), this,
        [this](const QString& text) {
            // As with renaming, the name goes into the state before the commit.
            m_state->setFolderNameText(text);
            m_state->commitFolderDialog();
        },
        [this] { m_state->dismissFolderDialog(); });
}

void SessionSidebar::presentDeleteFolder()
{
    // The same pattern without a text field: the state holds the folder in question, so confirming
    // passes nothing along.
    presentConfirmAlert(
        m_deleteAlert, m_state->deletingFolder().has_value(),
        [this] {
            return ConfirmTexts {QStringLiteral("deleteFolderAlert"), m_state->deleteFolderTitle(),
                                 m_state->deleteFolderMessage(), QStringLiteral("Delete Folder")};
        },
        window(), this, [this] { m_state->confirmFolderDelete(); },
        [this] { m_state->dismissFolderDelete(); });
}

void SessionSidebar::presentImportMessage()
{
    // Three cases follow: no message closes an open alert, a new message while the alert is open
    // replaces its text, and otherwise an alert is made.
    if (!m_state->importMessage()) {
        // Closing also fires the finished connection made below, so dismissImportMessage() is
        // called again with the message already gone.
        if (m_importAlert)
            m_importAlert->close();
        return;
    }
    if (m_importAlert) {
        m_importAlert->setText(*m_state->importMessage());
        return;
    }
    auto* alert = new QMessageBox(QMessageBox::Information, *m_state->importMessage(),
                                  *m_state->importMessage(), QMessageBox::NoButton, window());
    alert->setObjectName(QStringLiteral("importResultAlert"));
    // Plain text keeps markup-like characters in the message from being interpreted.
    alert->setTextFormat(Qt::PlainText);
    alert->setWindowModality(Qt::WindowModal);
    // The alert frees itself when it closes, and the next message then gets a new one.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // As the one button and with the reject role, it also stands for Escape and for closing the
    // window, so each way out reaches the finished handler.
    QPushButton* ok = alert->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    ok->setObjectName(QStringLiteral("acceptButton"));
    connect(alert, &QMessageBox::finished, this, [this] { m_state->dismissImportMessage(); });
    m_importAlert = alert;
    // open() does not wait for the answer; the state is cleared later, from the finished handler.
    alert->open();
}
