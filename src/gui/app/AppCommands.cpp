/*
 * Builds the menu bar of each window and keeps its items in step with the models. Every menu has a
 * function that computes its rows from the present state, and `syncMenuRows` brings the QMenu in
 * line with them: at `install`, when the menu is about to open, and at each `refresh`. The
 * constructor connects the models' signals to `refresh`, while `followSelectedTab` moves a second
 * set of connections to whichever tab is selected. Titles, checks and enabled states are therefore
 * as old as the last refresh, so actions on a tab look up the selected tab again when they are
 * chosen.
 */
#include "gui/app/AppCommands.h"

#include "core/app/AppModel.h"
#include "core/app/MenuFeatures.h"
#include "core/model/CommandPanelMode.h"
#include "core/model/PanelLayout.h"
#include "core/model/SessionPaths.h"
#include "core/platform/AppVersion.h"
#include "core/platform/CountText.h"
#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"
#include "core/session/TerminalSession.h"
#include "core/sidebar/SidebarState.h"
#include "gui/app/AboutAcknowledgements.h"
#include "gui/platform/KeyShortcuts.h"
#include "gui/tabs/TabActions.h"
#include "gui/terminal/TabTerminal.h"
#include "gui/terminal/TerminalContainerView.h"
#include "gui/terminal/TerminalView.h"
#include "gui/terminal/VornTerminalView.h"
#include "gui/themes/FontMenu.h"
#include "gui/themes/ThemePart.h"
#include "gui/window/ContentView.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

// What is kept for one window. The widgets are held by QPointer because they belong to the window
// and can go before this entry does; `install` later drops entries whose menu bar is gone.
struct AppCommands::Bar
{
    QPointer<QMainWindow> window;
    QPointer<QMenuBar> bar;
    // Each menu with the rows it is drawn from.
    QList<std::pair<QPointer<QMenu>, std::function<QList<MenuRow>()>>> menus;
};

namespace {

// The base of the other helpers. `name` identifies the row and is not translated; `title` is what
// the user reads.
MenuRow item(const char* name, const QString& title, std::function<void()> action, bool enabled = true)
{
    MenuRow row;
    row.name = QString::fromLatin1(name);
    row.title = title;
    row.action = std::move(action);
    row.enabled = enabled;
    return row;
}

MenuRow item(const char* name, const QString& title, KeyShortcut key, std::function<void()> action,
             bool enabled = true)
{
    MenuRow row = item(name, title, std::move(action), enabled);
    row.shortcuts = keySequences(key);
    return row;
}

// `checked` is only the state at the time of drawing. The action is not told the new state, so it
// has to read the present one and flip it itself.
MenuRow toggle(const char* name, const QString& title, bool checked, std::function<void()> action,
               bool enabled = true)
{
    MenuRow row = item(name, title, std::move(action), enabled);
    row.checkable = true;
    row.checked = checked;
    return row;
}

// The children are passed as a function that is not called here, so a submenu's rows can be read
// from the models at the time they are drawn.
MenuRow submenu(const char* name, const QString& title, std::function<QList<MenuRow>()> children,
                bool enabled = true)
{
    MenuRow row;
    row.kind = MenuRow::Kind::submenu;
    row.name = QString::fromLatin1(name);
    row.title = title;
    row.enabled = enabled;
    row.children = std::move(children);
    return row;
}

// A picker over a text setting: one checkable item per choice, checked where the stored text (or
// the default when none is stored) is the choice's value; a value naming no choice checks none.
MenuRow picker(const char* name, const QString& title, Defaults& defaults, const SettingKey<QString>& shown,
               QList<std::pair<QString, QString>> choices)
{
    // The closures below keep this pointer, so the settings must outlive the menus; the key and
    // the choices are copied into them.
    Defaults* settings = &defaults;
    const QString menuName = QString::fromLatin1(name);
    const QString key = shown.name;
    return submenu(name, title, [settings, shown, key, choices, menuName] {
        const QString stored = setting(*settings, shown);
        QList<MenuRow> rows;
        for (const auto& [value, choiceTitle] : choices) {
            MenuRow row;
            // The menu's name is part of the row's name, because two pickers can offer the same
            // values: Compose Area and Command Panel both take theirs from `placementChoices`.
            row.name = menuName + QLatin1Char(':') + value;
            row.title = choiceTitle;
            row.checkable = true;
            row.checked = stored == value;
            row.group = menuName;
            // Only stores the value. The check marks move when the rows are built again, which the
            // connection to `Defaults::changed` brings about.
            row.action = [settings, key, value] { settings->set(key, value); };
            rows << row;
        }
        return rows;
    });
}

// The three panel placements; Compose's titles say where its docked form stands.
QList<std::pair<QString, QString>> placementChoices(bool compose)
{
    QList<std::pair<QString, QString>> choices;
    // The table gives both the order of the choices and the text that is stored for each; the
    // titles are only for show.
    for (const auto& [mode, text] : EnumTexts<CommandPanelMode>::items) {
        QString title;
        // There is no default branch: a mode added to the enumeration needs a case here, or its
        // choice appears with an empty title.
        switch (mode) {
        case CommandPanelMode::collapsible:
            title = AppCommands::tr("Collapse When Not in Use");
            break;
        case CommandPanelMode::docked:
            title = compose ? AppCommands::tr("Docked Under Terminal") : AppCommands::tr("Docked in Window");
            break;
        case CommandPanelMode::floating:
            title = AppCommands::tr("Floating Window");
            break;
        }
        choices.append({QString::fromLatin1(text), title});
    }
    return choices;
}

} // namespace

AppCommands::AppCommands(AppModel& model, Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_hooks(std::move(hooks))
{
    auto& tabs = m_model.tabsAndWindows();
    auto& sheets = m_model.sheetRequests();
    // These signals can change which tab is the selected one, so they go through
    // `followSelectedTab`, which ends in a refresh anyway. They share one signature, which is what
    // lets a single loop connect them.
    for (auto signal : {&TabsAndWindows::tabsChanged, &TabsAndWindows::selectedTabIDsChanged,
                        &TabsAndWindows::activeWindowIDChanged})
        connect(&tabs, signal, this, &AppCommands::followSelectedTab);
    connect(&sheets, &SheetRequests::sheetsChanged, this, &AppCommands::refresh);
    connect(&sheets, &SheetRequests::windowsChanged, this, &AppCommands::refresh);
    connect(&m_model.sessionLibrary(), &SessionLibrary::sessionsChanged, this, &AppCommands::refresh);
    // The import hook is optional; without it Undo Last Import stays disabled.
    if (m_hooks.imports)
        connect(m_hooks.imports, &ImportApplier::lastImportChanged, this, &AppCommands::refresh);
    connect(&sheets, &SheetRequests::showCommandManagerChanged, this, &AppCommands::refresh);
    connect(&sheets, &SheetRequests::showCommandWindowChanged, this, &AppCommands::refresh);
    connect(&tabs, &TabsAndWindows::sendToAllTabsChanged, this, &AppCommands::refresh);
    connect(&m_model.buttonBars(), &ButtonBars::barsChanged, this, &AppCommands::refresh);
    // Not limited to certain keys: checks, pickers and enabled states in several menus are read
    // from the settings.
    connect(&m_model.defaults(), &Defaults::changed, this, &AppCommands::refresh);
    connect(&MenuFeatures::of(sheets), &MenuFeatures::changed, this, &AppCommands::refresh);
    // Copy, Paste and Select All depend on the focused widget. The cast gives null when the
    // program runs on a plain QCoreApplication, which has no focus to follow.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        connect(app, &QApplication::focusChanged, this, &AppCommands::refresh);
}

AppCommands::~AppCommands() = default;

// The widget that dialogs opened from the menus are placed over. It prefers the content window
// that the model calls active and falls back to Qt's active window, which can be null.
QWidget* AppCommands::activeWindowWidget() const
{
    const QUuid active = m_model.tabsAndWindows().activeWindowID();
    for (const auto& bar : m_bars) {
        if (auto* view = qobject_cast<ContentView*>(bar->window.data()); view && view->windowID() == active)
            return view;
    }
    return QApplication::activeWindow();
}

// Null when the active window has no selected tab, so callers test it. The shared pointer keeps
// the session alive for as long as the caller holds it.
std::shared_ptr<TerminalSession> AppCommands::selectedTab() const
{
    const auto& tabs = m_model.tabsAndWindows();
    return tabs.selectedTab(tabs.activeWindowID());
}

void AppCommands::followSelectedTab()
{
    const auto tab = selectedTab();
    // The connections are changed only when the selected tab is another one; otherwise each change
    // to the list of tabs would connect the same tab once more.
    if (tab.get() != m_watched.data()) {
        // The former tab is let go first, or a tab in the background would go on redrawing the
        // menus.
        for (const auto& connection : std::as_const(m_tabWatch))
            disconnect(connection);
        m_tabWatch.clear();
        m_watched = tab.get();
        if (tab) {
            for (auto signal : {&TerminalSession::statusChanged, &TerminalSession::sessionChanged})
                m_tabWatch << connect(tab.get(), signal, this, &AppCommands::refresh);
            m_tabWatch << connect(&tab->logs(), &TabLogs::loggingChanged, this, &AppCommands::refresh);
        }
    }
    // Needed even when the selected tab is the same, because the Window menu lists the other tabs
    // too.
    refresh();
}

QMenuBar* AppCommands::install(QMainWindow& window)
{
    auto bar = std::make_shared<Bar>();
    bar->window = &window;
    bar->bar = new QMenuBar(&window);
    bar->bar->setObjectName(QStringLiteral("appMenuBar"));
    // Held as a widget: closing a window refreshes the menus from inside ~QWidget, when the object
    // is no longer a QMainWindow and a QPointer<QMainWindow> would cast it to one.
    QPointer<QWidget> weakWindow(&window);
    const auto addMenu = [&](const QString& title, const char* name, std::function<QList<MenuRow>()> rows) {
        QMenu* menu = bar->bar->addMenu(title);
        menu->setObjectName(QString::fromLatin1(name));
        // Filled at once rather than at the first opening: the items' keys have to work before a
        // menu was ever opened, and the search for menu keys further down needs the actions to
        // exist.
        syncMenuRows(*menu, rows());
        // `menu` and `rows` are copied into the connection, since the parameters of `addMenu` are
        // gone by the time the signal arrives.
        connect(menu, &QMenu::aboutToShow, this, [menu, rows] { syncMenuRows(*menu, rows()); });
        bar->menus.append({menu, rows});
    };
    addMenu(tr("&File"), "fileMenu", [this, weakWindow] { return fileRows(weakWindow); });
    addMenu(tr("&Edit"), "editMenu", [this] { return editRows(); });
    addMenu(tr("&View"), "viewMenu", [this, weakWindow] { return viewRows(weakWindow); });
    addMenu(tr("&Session"), "sessionMenu", [this] { return sessionRows(); });
    addMenu(tr("C&ompose"), "composeMenu", [this] { return composeRows(); });
    addMenu(tr("&Commands"), "commandsMenu", [this] { return commandsRows(); });
    addMenu(tr("&Window"), "windowMenu", [this] { return windowRows(); });
    addMenu(tr("&Help"), "helpMenu", [this] { return helpRows(); });
    window.setMenuBar(bar->bar);
    // In the custom look the menu bar has the colours of the toolbar under it.
    new ThemePart(bar->bar, QStringLiteral("panels"), true, m_model.defaults());

    // The window's own actions give their keys to the menu items that hold them now.
    // The tab list holds the tab keys even while it lists fewer tabs.
    QList<QKeySequence> menuKeys;
    // Has to come after the menus are filled, as it collects the keys from their actions.
    for (QAction* action : bar->bar->findChildren<QAction*>())
        menuKeys << action->shortcuts();
    for (int number = 1; number <= 9; ++number)
        menuKeys << keySequences(selectTabShortcut(number));
    // When two enabled actions in one window hold the same key, Qt treats it as ambiguous and
    // triggers neither, so each key must be left with one holder.
    for (QAction* own : window.findChildren<QAction*>()) {
        // The search goes through all descendants and so also finds the actions of the menu bar
        // and of menus, which have to keep their keys.
        if (own->parent() == bar->bar || qobject_cast<QMenu*>(own->parent()))
            continue;
        QList<QKeySequence> kept = own->shortcuts();
        // Only the clashing keys go: an action with two keys, one of them held by a menu, keeps
        // the other.
        kept.removeIf([&menuKeys](const QKeySequence& key) { return menuKeys.contains(key); });
        if (kept.size() != own->shortcuts().size())
            own->setShortcuts(kept);
    }

    // Entries of windows that are gone are dropped here. Until then they do no harm, since
    // `refresh` skips menus whose pointer has become null.
    m_bars.removeIf([](const auto& each) { return !each->bar; });
    m_bars.append(bar);
    // The constructor only connects signals, so this call is what starts the watch on a tab that
    // was already selected. It also redraws the menus, with the new bar included.
    followSelectedTab();
    return bar->bar;
}

// Redraws closed menus too, not just the one being opened: a disabled action does not answer to
// its shortcut, so a stale enabled state would leave a key dead, or live when it should not be.
void AppCommands::refresh()
{
    for (const auto& bar : std::as_const(m_bars)) {
        for (const auto& [menu, rows] : bar->menus) {
            // The rows function is called only while its menu exists; a destroyed menu is passed
            // over.
            if (menu)
                syncMenuRows(*menu, rows());
        }
    }
}

// `window` is null once the window has been destroyed, so the actions hold it through `over` and
// test it. The models are captured as raw pointers and must outlive the menus.
QList<MenuRow> AppCommands::fileRows(QWidget* window)
{
    auto& sheets = m_model.sheetRequests();
    auto& tabs = m_model.tabsAndWindows();
    Defaults& defaults = m_model.defaults();
    SheetRequests* requests = &sheets;
    TabsAndWindows* model = &tabs;
    Defaults* settings = &defaults;
    const auto tab = selectedTab();
    const bool terminal = tab && tab->isTerminalTab();
    // Makes the action for a window with the given id. The id is copied into the action, which
    // runs long after this function has returned.
    const auto openWindow
        = [requests](const QString& id) { return [requests, id] { requests->openWindow(id); }; };
    QPointer<QWidget> over(window);

    QList<MenuRow> rows;
    // The session is made when the item is chosen, not when the row is drawn, so it is built from
    // the settings of that moment.
    rows << item(
        "newSessionItem", tr("New Session…"), KeyShortcut::newSession,
        [requests, settings] { requests->setEditingSession(Session(*settings)); },
        sheets.hasSheet(SheetKind::sessionEditor));
    // Needs both the sheet and the hook. The hook itself is the action, and calling an empty
    // std::function throws.
    rows << item("serversItem", tr("FTP / TFTP Server…"), m_hooks.showServers,
                 sheets.hasSheet(SheetKind::servers) && m_hooks.showServers);
    rows << item("networkAdaptersItem", tr("Network Adapters…"), KeyShortcut::networkAdapters,
                 openWindow(QStringLiteral("network-adapters")),
                 sheets.canOpenWindow(QStringLiteral("network-adapters")));
    rows << item("compareConfigsItem", tr("Compare Configs…"), KeyShortcut::compareConfigs,
                 openWindow(QStringLiteral("compare-configs")),
                 sheets.canOpenWindow(QStringLiteral("compare-configs")));
    rows << item("monitoringItem", tr("Monitoring & Alarms…"), KeyShortcut::monitoring,
                 openWindow(QStringLiteral("monitoring")),
                 sheets.canOpenWindow(QStringLiteral("monitoring")));
    rows << item(
        "quickConnectItem", tr("Quick Connect…"), KeyShortcut::quickConnect,
        [requests] { requests->setShowQuickConnect(true); }, sheets.hasSheet(SheetKind::quickConnect));
    // Goes to the tabs directly, without the session editor: a session made from the current
    // settings, with only its name and protocol replaced.
    rows << item("newLocalShellItem", tr("New Local Shell Tab"), KeyShortcut::newLocalShellTab,
                 [model, settings] {
                     Session session(*settings);
                     session.name = QStringLiteral("Local Shell");
                     session.proto = ConnProtocol::local;
                     model->openSession(session);
                 });
    // A fresh id is made at each choice, so choosing the item twice asks for two different
    // windows.
    rows << item(
        "newWindowItem", tr("New Window"), KeyShortcut::newWindow,
        [requests] { requests->openWindow(QStringLiteral("terminal"), QUuid::createUuid()); },
        sheets.canOpenWindow(QStringLiteral("terminal")));
    rows << MenuRow::separator();
    rows << item(
        "saveOutputItem", tr("Save Output As…"), KeyShortcut::saveOutput,
        [this, over] {
            // Looked up again because another tab may have been selected since the row was drawn;
            // `terminal` only decides whether the item is enabled.
            if (const auto tab = selectedTab(); tab && tab->isTerminalTab())
                TabActions::saveOutputAs(*tab, over);
        },
        terminal);
    rows << item(
        "copyAllOutputItem", tr("Copy All Output"), KeyShortcut::copyAllOutput,
        [this] {
            if (const auto tab = selectedTab(); tab && tab->isTerminalTab())
                TabActions::copyAllOutput(*tab);
        },
        terminal);
    rows << MenuRow::separator();
    rows << item(
        "importItem", tr("Import Sessions & Commands…"), KeyShortcut::importData,
        [requests] { requests->setShowImport(true); }, sheets.hasSheet(SheetKind::import));
    rows << item(
        "exportItem", tr("Export / Back Up…"), [requests] { requests->setShowExport(true); },
        sheets.hasSheet(SheetKind::exportData));
    // The menu has nowhere to show the undo's message; the sheet shows it.
    QPointer<ImportApplier> imports = m_hooks.imports;
    // Enabled only while there is an applier and it has an import to undo. The action tests the
    // pointer again, as the applier can be destroyed while the item exists.
    rows << item(
        "undoImportItem", tr("Undo Last Import"),
        [imports] {
            if (imports)
                (void)imports->undoLastImport();
        },
        imports && imports->hasLastImport());
    rows << item("importSSHConfigItem", tr("Import Hosts from ~/.ssh/config"),
                 [this] { importHostsFromSSHConfig(); });
    rows << MenuRow::separator();
    rows << item("settingsItem", tr("Settings…"), KeyShortcut::settings,
                 openWindow(QStringLiteral("settings")), sheets.canOpenWindow(QStringLiteral("settings")));
    // Closes the top-level window that contains the widget. This sends an ordinary close event,
    // which the window can refuse.
    rows << item("closeWindowItem", tr("Close Window"), KeyShortcut::closeWindow, [over] {
        if (over)
            over->window()->close();
    });
    // Without a hook the windows are closed one by one, and one that refuses its close event keeps
    // the program running.
    rows << item("quitItem", tr("Quit"), [this] {
        if (m_hooks.quit)
            m_hooks.quit();
        else
            QApplication::closeAllWindows();
    });
    return rows;
}

namespace {

// The terminal that Copy, Paste and Select All act on: the focused one, else none.
TerminalView* focusedTerminal()
{
    // Walks up from the focused widget, because the focus may be on a child inside the terminal
    // view. With no focus at all the loop does not start and the result is null.
    for (QWidget* widget = QApplication::focusWidget(); widget; widget = widget->parentWidget()) {
        if (auto* view = qobject_cast<TerminalView*>(widget))
            return view;
    }
    return nullptr;
}

} // namespace

QList<MenuRow> AppCommands::editRows()
{
    // Decides the enabled state only. Each action below searches for the focused terminal again,
    // since the focus can have moved by then.
    const bool focused = focusedTerminal() != nullptr;
    QList<MenuRow> rows;
    rows << item(
        "copyItem", tr("Copy"), KeyShortcut::copy,
        [] {
            if (auto* view = focusedTerminal())
                view->copy();
        },
        focused);
    rows << item(
        "pasteItem", tr("Paste"), KeyShortcut::paste,
        [] {
            if (auto* view = focusedTerminal())
                view->paste();
        },
        focused);
    rows << item(
        "selectAllItem", tr("Select All"), KeyShortcut::selectAll,
        [] {
            if (auto* view = focusedTerminal())
                view->selectAll();
        },
        focused);
    return rows;
}

QList<MenuRow> AppCommands::sessionRows()
{
    auto& tabs = m_model.tabsAndWindows();
    auto& sheets = m_model.sheetRequests();
    TabsAndWindows* model = &tabs;
    SheetRequests* requests = &sheets;
    SessionLibrary* library = &m_model.sessionLibrary();
    Defaults* settings = &m_model.defaults();
    const auto tab = selectedTab();
    const bool terminal = tab && tab->isTerminalTab();
    // Splits the tabs between two items: a saved session can be edited, an unsaved one can be
    // added to the list, so Edit Session Settings and Save Tab are never enabled together. Both
    // also need the session editor.
    const bool saved = tab && tabs.isSavedSession(*tab);
    const bool editor = sheets.hasSheet(SheetKind::sessionEditor);
    // Each action takes the selected tab as it is when chosen.
    const auto onTab = [this](std::function<void(TerminalSession&)> act, bool terminalOnly = false) {
        return [this, act, terminalOnly] {
            // This local shared pointer keeps the session alive until `act` returns, which matters
            // for actions such as Close Tab that remove it from the model. `terminalOnly` makes
            // the action do nothing when the tab selected by now is not a terminal.
            const auto tab = selectedTab();
            if (tab && (!terminalOnly || tab->isTerminalTab()))
                act(*tab);
        };
    };

    QList<MenuRow> rows;
    rows << item("reconnectItem", tr("Reconnect"), KeyShortcut::reconnect,
                 onTab([](TerminalSession& t) { t.connect(); }), bool(tab));
    // Enabled only in the connected state, while Reconnect is offered for a selected tab in
    // whatever state it is.
    rows << item("disconnectItem", tr("Disconnect"), KeyShortcut::disconnect,
                 onTab([](TerminalSession& t) { t.disconnect(); }),
                 tab && tab->status().kind == TerminalSession::Status::Kind::connected);
    rows << item("cloneSessionItem", tr("Clone Session"), KeyShortcut::cloneSession,
                 onTab([model](TerminalSession& t) { TabActions::cloneSession(t, *model); }), bool(tab));
    rows << item(
        "cloneInNewWindowItem", tr("Clone in New Window"),
        onTab([model, requests](TerminalSession& t) { TabActions::cloneInNewWindow(t, *model, *requests); }),
        bool(tab));
    rows << item(
        "sendToNewWindowItem", tr("Send to New Window"),
        onTab([model, requests](TerminalSession& t) { TabActions::sendToNewWindow(t, *model, *requests); }),
        bool(tab));
    rows << item("closeTabItem", tr("Close Tab"), KeyShortcut::closeTab,
                 onTab([model](TerminalSession& t) { model->closeTab(t); }), bool(tab));
    rows << MenuRow::separator();
    // The action repeats the test for a saved session, because the tab selected now need not be
    // the one the row was drawn for. Save Tab below makes the opposite test for the same reason.
    rows << item("editSessionItem", tr("Edit Session Settings…"), KeyShortcut::editSessionSettings,
                 onTab([model, library, requests](TerminalSession& t) {
                     if (model->isSavedSession(t))
                         TabActions::editOrSaveSession(t, *model, *library, *requests);
                 }),
                 saved && editor);
    rows << item("saveTabItem", tr("Save Tab to Session List…"), KeyShortcut::saveTabToSessionList,
                 onTab([model](TerminalSession& t) {
                     if (!model->isSavedSession(t))
                         model->saveTabAsSession(t);
                 }),
                 tab && !saved && editor);
    // One item serves for both directions, its title following the state of the log. `terminal`
    // comes first in the test, which also guards against a null `tab`.
    rows << item("toggleLoggingItem",
                 terminal && tab->logs().isLogging() ? tr("Stop Logging") : tr("Start Logging"),
                 KeyShortcut::toggleLogging, onTab(&TabActions::toggleLogging, true), terminal);
    // The window for the dialog is looked up when the item is chosen, so the dialog opens over the
    // window that is active then.
    rows << item(
        "logSessionAsItem", tr("Log Session As…"), KeyShortcut::logSessionAs,
        onTab([this](TerminalSession& t) { TabActions::logSessionAs(t, activeWindowWidget()); }, true),
        terminal);
    // Depends on there being a log path, not on logging being switched on at the moment.
    rows << item("showLogItem", tr("Show Log in File Manager"),
                 onTab(&TabActions::showLogInFileManager, true),
                 terminal && !tab->logs().logPath().isEmpty());
    rows << item("shareLogItem", tr("Share Log…"),
                 onTab([model](TerminalSession& t) { TabActions::shareLog(t, *model); }, true),
                 terminal && sheets.hasSheet(SheetKind::shareLog));
    // Only Telnet and serial lines have a break; other transports would send nothing.
    const bool breaks = terminal && tab->transport()
        && (tab->session().proto == ConnProtocol::telnet || tab->session().proto == ConnProtocol::serial);
    // `breaks` also asks for a transport, so the item is disabled for a Telnet or serial tab that
    // has none.
    rows << item("sendBreakItem", tr("Send Break"), KeyShortcut::sendBreak,
                 onTab(&TabActions::sendBreak, true), breaks);
    rows << MenuRow::separator();
    // Steps from the size the tab has when the item is chosen: at 12, Bigger Text asks for 13 and
    // Smaller Text for 11.
    rows << item(
        "biggerTextItem", tr("Bigger Text"), KeyShortcut::biggerText,
        onTab([model](TerminalSession& t) { model->setTabFont(t, std::nullopt, t.session().fontSize + 1); },
              true),
        terminal);
    rows << item(
        "smallerTextItem", tr("Smaller Text"), KeyShortcut::smallerText,
        onTab([model](TerminalSession& t) { model->setTabFont(t, std::nullopt, t.session().fontSize - 1); },
              true),
        terminal);
    // The default size is read from the settings at the time of choosing, so a default changed
    // meanwhile is the one applied.
    rows << item("defaultTextSizeItem", tr("Default Text Size"), KeyShortcut::defaultTextSize,
                 onTab(
                     [model, settings](TerminalSession& t) {
                         model->setTabFont(t, std::nullopt, FontMenu::defaultSize(*settings));
                     },
                     true),
                 terminal);
    rows << MenuRow::separator();
    rows << item("clearScrollbackItem", tr("Clear Scrollback"), KeyShortcut::clearScrollback,
                 onTab(&TabActions::clearScrollback, true), terminal);
    // The find bar belongs to the tab's terminal view, which is reached through the tab and not
    // through the window that has the focus.
    rows << item("findItem", tr("Find…"), KeyShortcut::find,
                 onTab(
                     [model, requests, settings](TerminalSession& t) {
                         TabTerminal::of(t, *settings, *model, *requests).view()->showFindBar();
                     },
                     true),
                 terminal);
    return rows;
}

QList<MenuRow> AppCommands::viewRows(QWidget* window)
{
    Defaults& defaults = m_model.defaults();
    Defaults* settings = &defaults;
    SheetRequests* requests = &m_model.sheetRequests();
    const MenuFeatures& features = MenuFeatures::of(*requests);
    QList<std::pair<QString, QString>> layouts;
    // The menu shows the layouts in the order of this table, and the table's text is the value
    // stored for each.
    for (const auto& [layout, text] : EnumTexts<PanelLayout>::items)
        layouts.append({QString::fromLatin1(text), panelLayoutTitle(layout)});
    const bool breakTimeOn = defaults.boolean(settingKeys::breakTimeOn.name);
    const bool shareButton = setting(defaults, settingKeys::showShareLogButton);
    const bool waitClock = defaults.boolean(settingKeys::waitClockOn.name);
    QPointer<QWidget> over(window);

    QList<MenuRow> rows;
    rows << picker("panelLayoutMenu", tr("Panel Layout"), defaults, settingKeys::panelLayout, layouts);
    rows << item(
        "themeBuilderItem", tr("Theme Builder…"),
        [requests] { requests->openWindow(QStringLiteral("theme-builder")); },
        requests->canOpenWindow(QStringLiteral("theme-builder")));
    // Negates the value stored at the time of choosing, not `shareButton` as drawn, so a change
    // made elsewhere in between is still flipped correctly. Show Wait Clock works in the same way.
    rows << toggle("showShareLogButtonItem", tr("Show Share Log Button"), shareButton, [settings] {
        settings->set(settingKeys::showShareLogButton.name,
                      !setting(*settings, settingKeys::showShareLogButton));
    });
    rows << toggle("showWaitClockItem", tr("Show Wait Clock"), waitClock, [settings] {
        const QString& key = settingKeys::waitClockOn.name;
        settings->set(key, !settings->boolean(key));
    });
    rows << MenuRow::separator();
    // Null when no break time is registered. The functions below capture this pointer, so what it
    // points to has to stay alive as long as the menu can call them.
    const MenuFeatures::BreakTime* breakTime = features.breakTime();
    rows << submenu(
        "breakTimeMenu", tr("Break Time"),
        [requests, breakTime] {
            QList<MenuRow> presets;
            // Disabling the submenu does not take away its function, so the rows may still be
            // asked for without a break time.
            if (!breakTime)
                return presets;
            // `playing`, `canStart` and `start` may be left unset: without `playing` no break
            // counts as running, without `canStart` starting is allowed, and without `start` a
            // preset does nothing. `presetNames` is called without a test and must be set.
            if (breakTime->playing && breakTime->playing()) {
                presets << item("endBreakTimeItem", tr("End Break Time"), breakTime->stop);
                presets << MenuRow::separator();
            }
            const QStringList names = breakTime->presetNames();
            const bool canStart = !breakTime->canStart || breakTime->canStart();
            for (int i = 0; i < names.size(); ++i) {
                MenuRow preset = item(
                    "", names[i],
                    [breakTime, i] {
                        if (breakTime->start)
                            breakTime->start(i);
                    },
                    canStart);
                // Set afterwards because `item` takes a fixed name. Names count from 1 and `start`
                // from 0: the first preset is breakPresetItem1 and runs `start(0)`.
                preset.name = QStringLiteral("breakPresetItem%1").arg(i + 1);
                // The break time key belongs to the first preset alone; given to several rows it
                // would be ambiguous.
                if (i == 0)
                    preset.shortcuts = keySequences(KeyShortcut::breakTime);
                presets << preset;
            }
            presets << MenuRow::separator();
            presets << item(
                "editBreakPresetsItem", tr("Edit Presets…"),
                [requests] { requests->openWindow(QStringLiteral("settings"), QStringLiteral("fun")); },
                requests->canOpenWindow(QStringLiteral("settings")));
            return presets;
        },
        breakTimeOn && breakTime);
    // Needs the break time setting as well as the feature, so switching break time off disables
    // the games too.
    rows << item(
        "gamesItem", tr("Games…"), [requests] { MenuFeatures::of(*requests).run(MenuFeature::games); },
        breakTimeOn && features.has(MenuFeature::games));
    rows << MenuRow::separator();
    // Full screen is a state of the top-level window, so it is read there and not from the widget
    // itself. A window that is gone counts as not full screen.
    const bool full = over && over->window()->isFullScreen();
    MenuRow fullScreen = toggle("fullScreenItem", tr("Full Screen"), full, [over] {
        if (!over)
            return;
        QWidget* top = over->window();
        // Flips the full-screen bit and leaves the others alone, so a maximized window is
        // maximized again when it leaves full screen.
        top->setWindowState(top->windowState() ^ Qt::WindowFullScreen);
    });
    fullScreen.shortcuts = keySequences(KeyShortcut::fullScreen);
    rows << fullScreen;
    return rows;
}

QList<MenuRow> AppCommands::composeRows()
{
    SheetRequests* requests = &m_model.sheetRequests();
    const MenuFeatures& features = MenuFeatures::of(*requests);
    // Makes an action that runs a feature. The features are looked up again when it is chosen, and
    // `has` decides beforehand whether the item is enabled.
    const auto run = [requests](MenuFeature feature) {
        return [requests, feature] { MenuFeatures::of(*requests).run(feature); };
    };
    QList<MenuRow> rows;
    rows << item("openComposeItem", tr("Open Compose"), KeyShortcut::openCompose,
                 run(MenuFeature::openCompose), features.has(MenuFeature::openCompose));
    rows << picker("composeAreaMenu", tr("Compose Area"), m_model.defaults(), settingKeys::composeMode,
                   placementChoices(true));
    rows << MenuRow::separator();
    // The return sign is only part of the title; the row itself is given no shortcut.
    rows << item("sendComposeItem", tr("Send Compose Text  ↩"), run(MenuFeature::sendCompose),
                 features.has(MenuFeature::sendCompose));
    rows << item("fixComposeItem", tr("Fix Smart Quotes & Hidden Characters"), run(MenuFeature::fixCompose),
                 features.has(MenuFeature::fixCompose));
    return rows;
}

QList<MenuRow> AppCommands::commandsRows()
{
    SheetRequests* requests = &m_model.sheetRequests();
    TabsAndWindows* tabs = &m_model.tabsAndWindows();
    ButtonBars* bars = &m_model.buttonBars();
    const MenuFeatures& features = MenuFeatures::of(*requests);
    const auto openWindow
        = [requests](const QString& id) { return [requests, id] { requests->openWindow(id); }; };
    const bool manager = requests->showCommandManager();
    const bool commandWindow = requests->showCommandWindow();
    const bool toAll = tabs->sendToAllTabs();

    QList<MenuRow> rows;
    // `toggle` has no form that takes a key, so rows that need both a check mark and a key get
    // their shortcuts afterwards, here and further down.
    MenuRow managerRow = toggle("showCommandManagerItem", tr("Show Command Manager"), manager, [requests] {
        requests->setShowCommandManager(!requests->showCommandManager());
    });
    managerRow.shortcuts = keySequences(KeyShortcut::toggleCommandManager);
    rows << managerRow;
    rows << picker("commandPanelMenu", tr("Command Panel"), m_model.defaults(), settingKeys::commandPanelMode,
                   placementChoices(false));
    rows << submenu("buttonBarsMenu", tr("Button Bars"), [requests, bars] {
        QList<MenuRow> list;
        const QList<CommandBar> all = bars->bars();
        for (int i = 0; i < all.size(); ++i) {
            // The action keeps the bar's id and not its position, because bars can be added or
            // removed before it runs. If the bar is gone by then, `bar(id)` is empty and nothing
            // happens.
            const QUuid id = all[i].id;
            const bool visible = all[i].visible;
            MenuRow bar = toggle("", all[i].name, visible, [bars, id] {
                if (const auto current = bars->bar(id))
                    bars->setBarVisible(id, !current->visible);
            });
            bar.name = QStringLiteral("barItem%1").arg(i + 1);
            // Keys exist for the first nine bars; from the tenth on a bar is listed without one.
            if (i < 9)
                bar.shortcuts = keySequences(buttonBarShortcut(i + 1));
            list << bar;
        }
        list << MenuRow::separator();
        list << item(
            "newButtonBarItem", tr("New Button Bar…"), [requests] { requests->setNamingBar(BarNaming {}); },
            requests->hasSheet(SheetKind::barNaming));
        list << item("showAllBarsItem", tr("Show All Bars"), [bars] { bars->setAllBarsVisible(true); });
        list << item("hideAllBarsItem", tr("Hide All Bars"), [bars] { bars->setAllBarsVisible(false); });
        return list;
    });
    // The check mark follows the request to show the window, while the enabled state follows
    // whether the feature is present; the two are independent.
    MenuRow windowRow = toggle(
        "showCommandWindowItem", tr("Show Command Window"), commandWindow,
        [requests] { requests->setShowCommandWindow(!requests->showCommandWindow()); },
        features.has(MenuFeature::commandWindow));
    windowRow.shortcuts = keySequences(KeyShortcut::showCommandWindow);
    rows << windowRow;
    rows << item("cheatSheetsItem", tr("Cheat Sheets…"), KeyShortcut::cheatSheets,
                 openWindow(QStringLiteral("cheat-sheets")),
                 requests->canOpenWindow(QStringLiteral("cheat-sheets")));
    rows << item("runOnManyItem", tr("Run on Many…"), KeyShortcut::runOnMany,
                 openWindow(QStringLiteral("run-on-many")),
                 requests->canOpenWindow(QStringLiteral("run-on-many")));
    rows << item(
        "ansibleFailedHostsItem", tr("Ansible: Open Failed Hosts…"),
        [requests] { MenuFeatures::of(*requests).run(MenuFeature::ansibleFailedHosts); },
        features.has(MenuFeature::ansibleFailedHosts));
    // Flips the value held by the tabs at the time of choosing. The check mark follows through the
    // connection to `sendToAllTabsChanged`.
    MenuRow allRow = toggle("sendToAllTabsItem", tr("Send to All Tabs"), toAll,
                            [tabs] { tabs->setSendToAllTabs(!tabs->sendToAllTabs()); });
    allRow.shortcuts = keySequences(KeyShortcut::sendToAllTabs);
    rows << allRow;
    rows << MenuRow::separator();
    rows << item(
        "newCommandItem", tr("New Command…"), [requests] { requests->setEditingCommand(CommandItem {}); },
        requests->hasSheet(SheetKind::commandEditor));
    return rows;
}

QList<MenuRow> AppCommands::windowRows()
{
    TabsAndWindows* model = &m_model.tabsAndWindows();
    const auto list = model->tabsInWindow(model->activeWindowID());
    const auto selected = model->selectedTab(model->activeWindowID());

    QList<MenuRow> rows;
    rows << MenuRow::separator();
    rows << item("nextTabItem", tr("Next Tab"), KeyShortcut::nextTab,
                 [model] { model->selectAdjacentTab(1); });
    rows << item("previousTabItem", tr("Previous Tab"), KeyShortcut::previousTab,
                 [model] { model->selectAdjacentTab(-1); });
    // With ten tabs or more, the first eight and the last; the ninth key always selects the last.
    QList<qsizetype> listed;
    // Collects positions in the tab list, at most nine in all. Nine tabs give 0 to 8; twelve give
    // 0 to 7 here and then 11 from the line below.
    for (qsizetype i = 0; i < list.size() && i < (list.size() < 10 ? 9 : 8); ++i)
        listed << i;
    if (list.size() >= 10)
        listed << list.size() - 1;
    for (int i = 0; i < listed.size(); ++i) {
        // `i` counts the rows and `listed[i]` the tabs: with twelve tabs the ninth row shows the
        // tab at position 11, and its number 9 selects the last tab.
        const auto& tab = list[listed[i]];
        const QString title = tab->title().isEmpty() ? tr("Tab %1").arg(i + 1) : tab->title();
        // Keeps the number, not the tab, so the item selects whichever tab has that number when it
        // is chosen, just as the key does.
        MenuRow row = toggle("", title, tab == selected, [model, i] { model->selectTabNumber(i + 1); });
        row.name = QStringLiteral("tabItem%1").arg(i + 1);
        row.shortcuts = keySequences(selectTabShortcut(i + 1));
        rows << row;
    }
    return rows;
}

QList<MenuRow> AppCommands::helpRows()
{
    Defaults* settings = &m_model.defaults();
    QList<MenuRow> rows;
    rows << item("websiteItem", tr("Vornhelm Website"),
                 [] { QDesktopServices::openUrl(productWebsiteURL()); });
    // Without the hook the item is shown but disabled. The window to share from is looked up when
    // the item is chosen.
    rows << item(
        "shareAppItem", tr("Share Vornhelm…"),
        [this] {
            if (m_hooks.shareApp)
                m_hooks.shareApp(activeWindowWidget());
        },
        bool(m_hooks.shareApp));
    rows << item("openLogFolderItem", tr("Open Log Folder"), [settings] {
        // A folder that cannot be made is still asked for; the file manager says what is wrong.
        const QString folder = logFolderURL(*settings);
        // Makes missing parent folders too and succeeds when the folder already exists, so the
        // first use works before any log was written.
        QDir().mkpath(folder);
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    });
    rows << MenuRow::separator();
    rows << item("acknowledgementsItem", tr("Acknowledgements"), [] { showAcknowledgementsWindow(); });
    rows << MenuRow::separator();
    // The hook itself is the action, so the item has to be disabled while the hook is empty.
    rows << item("checkForUpdatesItem", tr("Check for Updates…"), m_hooks.checkForUpdates,
                 bool(m_hooks.checkForUpdates));
    return rows;
}

// Tries three ways to tell the user, in order: the sidebar, which handles the whole import itself;
// then the alert hook; then a message box.
void AppCommands::importHostsFromSSHConfig()
{
    // The sidebar on screen imports and tells the user; without one the import runs here.
    if (SidebarState::requestSSHConfigImport())
        return;
    const int count = m_model.sessionLibrary().importSSHConfig();
    // Zero has its own sentence, because the counted text would claim that something was imported.
    const QString text = count == 0 ? tr("No new hosts found in ~/.ssh/config.")
                                    : countText("Imported %n host(s) from ~/.ssh/config.", count);
    if (m_hooks.alert) {
        m_hooks.alert(tr("Import Hosts from ~/.ssh/config"), text);
        return;
    }
    // Blocks in its own event loop until it is closed, which is why the hook, when there is one,
    // returns before this.
    QMessageBox::information(activeWindowWidget(), tr("Import Hosts from ~/.ssh/config"), text);
}
