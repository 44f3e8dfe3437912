/*
 * Builds the rows of a tab's context menu and draws them into a QMenu. rows() reads the tab's
 * kind, session, status and custom title when it is called, and those answers fix which rows are
 * shown, enabled or left out. The actions run later, when a row is chosen, and get the tab at that
 * moment or work on the models. make() calls rows() and hands the list to renderMenuRows(). The
 * wait-clock items come from one process-wide function, set through setWaitClockItems() and looked
 * up when their row is filled.
 */
#include "gui/tabs/TabMenu.h"

#include "core/app/SessionLibrary.h"
#include "core/app/TabsAndWindows.h"
#include "core/model/SessionPaths.h"
#include "core/model/WebAddresses.h"
#include "core/session/TerminalSession.h"
#include "gui/tabs/TabActions.h"
#include "gui/themes/FontMenu.h"
#include "gui/themes/ThemeMenu.h"
#include "gui/web/WebPageMenu.h"

#include <QMenu>
#include <QPointer>

namespace {

// The static lives inside the function, so it is built on first use and can be set from anywhere
// without depending on initialisation order. It starts as an empty std::function, so test it
// before calling it.
TabMenu::WaitClockItems& waitClockItems()
{
    static TabMenu::WaitClockItems fill;
    return fill;
}

// Any other scheme, such as file, gives false, and then Open in Browser does nothing.
bool isWebPage(const QUrl& address)
{
    const QString scheme = address.scheme().toLower();
    return scheme == QLatin1String("https") || scheme == QLatin1String("http");
}

// The web tab's page: its session's first address (the page model will report the current one).
std::optional<QUrl> pageAddress(const TerminalSession& tab)
{
    const QList<QUrl> urls = webURLs(tab.session());
    // first() needs a non-empty list, so a session without addresses ends here with no page.
    if (urls.isEmpty())
        return std::nullopt;
    return urls.first();
}

} // namespace

void TabMenu::setWaitClockItems(WaitClockItems fill)
{
    waitClockItems() = std::move(fill);
}

QList<MenuRow> TabMenu::rows(const Models& models, TerminalSession& tab, std::function<void()> rename,
                             QWidget* parent)
{
    // What the rows' lambdas keep must outlast this call. They capture the weak tab pointer or the
    // addresses of the models themselves, not `models` or `tab`, which are references that belong
    // to the caller.
    QPointer<TerminalSession> weak(&tab);
    Defaults* defaults = &models.defaults;
    SessionLibrary* library = &models.library;
    TabsAndWindows* tabs = &models.tabs;
    SheetRequests* sheets = &models.sheets;
    // The capture of `tab` by reference is sound because this helper is called only while rows()
    // runs. An action passed to it should use the TerminalSession it is given, not capture `tab`.
    const auto row
        = [&tab](const char* name, const QString& title, std::function<void(TerminalSession&)> act) {
              return TabActions::tabRow(tab, name, title, std::move(act));
          };
    const Session& session = tab.session();
    const bool terminal = tab.isTerminalTab();
    const bool web = tab.isWeb() || tab.webPage();

    // Rows with `shown` false are still in the list, while the rows inside the `if (terminal)` and
    // `if (web)` blocks are absent for other tabs. Code that looks a row up by name has to allow
    // for both.
    QList<MenuRow> rows;
    rows << row("reconnectItem", QObject::tr("Reconnect"), [](TerminalSession& t) { t.connect(); });
    MenuRow disconnect
        = row("disconnectItem", QObject::tr("Disconnect"), [](TerminalSession& t) { t.disconnect(); });
    // Any status but connected leaves the row disabled.
    disconnect.enabled = tab.status().kind == TerminalSession::Status::Kind::connected;
    rows << disconnect << MenuRow::separator();
    // Filled in by hand, not through row(), because the action is the caller's own and takes no
    // tab.
    MenuRow renameRow;
    renameRow.name = QStringLiteral("renameTabItem");
    renameRow.title = QObject::tr("Rename Tab…");
    renameRow.action = std::move(rename);
    rows << renameRow;
    MenuRow sessionName
        = row("useSessionNameItem", QObject::tr("Use Session Name"), &TabActions::useSessionName);
    // Without a name of its own the tab already shows the session's, so there is nothing to go
    // back to.
    sessionName.shown = tab.customTitle().has_value();
    rows << sessionName;

    // Takes the same flag as the wait-clock row below, so that a tab that is no terminal does not
    // get a separator for items it lacks.
    rows << MenuRow::separator(terminal);
    MenuRow waitClock;
    waitClock.kind = MenuRow::Kind::inPlace;
    waitClock.name = QStringLiteral("waitClockItems");
    waitClock.shown = terminal;
    // Both tests are needed at fill time: the tab may have gone since the rows were built, and
    // calling an empty std::function throws.
    waitClock.fill = [weak](QMenu& menu) {
        if (weak && waitClockItems())
            waitClockItems()(menu, *weak);
    };
    rows << waitClock << MenuRow::separator();

    MenuRow clone = row("cloneSessionItem", QObject::tr("Clone Session"),
                        [tabs](TerminalSession& t) { TabActions::cloneSession(t, *tabs); });
    clone.help = QObject::tr("Open another connection to this session in a new tab");
    rows << clone;
    rows << row("cloneInNewWindowItem", QObject::tr("Clone in New Window"),
                [tabs, sheets](TerminalSession& t) { TabActions::cloneInNewWindow(t, *tabs, *sheets); });
    rows << row("sendToNewWindowItem", QObject::tr("Send to New Window"),
                [tabs, sheets](TerminalSession& t) { TabActions::sendToNewWindow(t, *tabs, *sheets); });
    rows << MenuRow::separator();

    rows << row("editSessionItem", TabActions::editSessionTitle(tab, models.tabs),
                [tabs, library, sheets](TerminalSession& t) {
                    TabActions::editOrSaveSession(t, *tabs, *library, *sheets);
                });
    MenuRow sftp = row("openSFTPItem", QObject::tr("Open SFTP"),
                       [tabs](TerminalSession& t) { TabActions::openSFTP(t, *tabs); });
    sftp.help = QObject::tr("Browse and transfer files on this server");
    sftp.shown = session.proto == ConnProtocol::ssh;
    rows << sftp;
    if (terminal)
        rows << WebPageMenu::rows(models.tabs, session, tab.windowID());

    if (web) {
        // Read once, as the menu opens.
        const std::optional<Session> source = models.tabs.sourceSession(tab);
        const std::optional<QUrl> page = pageAddress(tab);
        // Starts true when the source session or the page is missing. That disables the row below
        // and also skips the loop, which dereferences both.
        bool listed = !source || !page;
        if (!listed) {
            // Compares keys, not the addresses as written, so two spellings with the same
            // webAddressKey() count as one page.
            const QString key = webAddressKey(*page);
            for (const QUrl& address : webURLs(*source))
                listed = listed || webAddressKey(address) == key;
        }
        MenuRow address;
        address.name = QStringLiteral("webAddressItem");
        // The missing source is tested first because both other titles read source->name.
        if (!source)
            address.title = QObject::tr("Add to Session's Web Pages");
        else if (listed)
            address.title = QObject::tr("Already in “%1” Web Pages").arg(source->name);
        else
            address.title = QObject::tr("Add to “%1” Web Pages").arg(source->name);
        address.enabled = !listed;
        address.help = source
            ? QObject::tr("Save this page's address (with its port) to the session, so Open "
                          "Web Page lists it")
            : QObject::tr("This page isn't from a saved session");
        // Copies the id and address into the action, since `source` and `page` end with this call.
        // Without both, the action stays empty and the row is disabled anyway.
        if (source && page) {
            const QUuid sourceID = source->id;
            const QUrl url = *page;
            address.action = [library, url, sourceID] { library->addWebAddress(url, sourceID); };
        }
        rows << address;
        // Unlike the row above, this one reads the address again when chosen, so it follows the
        // session as it is then.
        MenuRow browser
            = row("openInBrowserItem", QObject::tr("Open in Browser"), [tabs](TerminalSession& t) {
                  // Only web pages go to the browser.
                  const std::optional<QUrl> url = pageAddress(t);
                  // openURL is a hook that may be unset, so it is tested along with the address
                  // before the call.
                  if (url && isWebPage(*url) && tabs->openHooks().openURL)
                      tabs->openHooks().openURL(*url);
              });
        rows << browser;
    }

    if (terminal) {
        rows << MenuRow::separator();
        MenuRow theme;
        theme.kind = MenuRow::Kind::submenu;
        theme.name = QStringLiteral("themeMenuItem");
        theme.title = QObject::tr("Terminal Color Scheme");
        // Runs when the submenu is wanted, not now. A tab that has gone by then gives null instead
        // of a menu; otherwise the new menu has the parent menu as its QObject parent, which
        // deletes it.
        theme.submenu = [weak, tabs, sheets](QMenu& parentMenu) -> QMenu* {
            return weak ? new ThemeMenu(*tabs, *sheets, *weak, &parentMenu) : nullptr;
        };
        // Copies the theme row to keep its submenu kind, then replaces name, title and maker. A
        // field set on `theme` above this line reaches the font row too.
        MenuRow font = theme;
        font.name = QStringLiteral("fontMenuItem");
        font.title = QObject::tr("Font");
        font.submenu = [weak, defaults, tabs, sheets](QMenu& parentMenu) -> QMenu* {
            return weak ? new FontMenu(*defaults, *tabs, *sheets, *weak, &parentMenu) : nullptr;
        };
        rows << theme << font << MenuRow::separator();
        rows << TabActions::loggingRows(tab, models.tabs, models.sheets, parent, false);
        rows << row("clearScrollbackItem", QObject::tr("Clear Scrollback"), &TabActions::clearScrollback);
    }

    MenuRow sendBreak = row("sendBreakItem", QObject::tr("Send Break"), &TabActions::sendBreak);
    // Decided by protocol, not by tab kind, so this stands outside the terminal block.
    sendBreak.shown = session.proto == ConnProtocol::serial || session.proto == ConnProtocol::telnet;
    rows << sendBreak << MenuRow::separator();
    rows << row("closeTabItem", QObject::tr("Close Tab"), [tabs](TerminalSession& t) { tabs->closeTab(t); });
    return rows;
}

QMenu* TabMenu::make(const Models& models, TerminalSession& tab, std::function<void()> rename,
                     QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("tabMenu"));
    // `rename` is moved on into the rename row, so it must not be used after this line.
    renderMenuRows(*menu, rows(models, tab, std::move(rename), parent));
    return menu;
}
