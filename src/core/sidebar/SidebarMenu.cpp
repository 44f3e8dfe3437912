/*
 * Builds the context menu for the selected sidebar rows as a list of plain entries, and carries
 * out the entry that was picked. items() sorts the selected row identifiers into sessions, web
 * pages and folders and joins the blocks that fit them. An entry carries its action together with
 * the sessions, folder path or address it acts on, so run() works from the entry and not from the
 * selection of that moment. Features that live elsewhere are reached through hooks in one
 * process-wide SidebarMenuServices; entries that depend on an unset hook are left out, and the
 * hook is tested again when the action runs.
 */
#include "core/sidebar/SidebarMenu.h"

#include "core/app/SessionLibrary.h"
#include "core/app/SheetRequests.h"
#include "core/app/TabsAndWindows.h"
#include "core/model/SessionPaths.h"
#include "core/platform/Defaults.h"
#include "core/session/SSHArguments.h"
#include "core/sidebar/SidebarRows.h"
#include "core/sidebar/SidebarState.h"

namespace {

using Action = SidebarMenuItem::Action;

// Fills in title and action only. The target fields keep their defaults, so it is used directly
// just for the "Move to Folder" parents, which act on nothing themselves.
SidebarMenuItem item(const QString& title, Action action)
{
    SidebarMenuItem entry;
    entry.title = title;
    entry.action = action;
    return entry;
}

// Stores whole sessions rather than identifiers: run() later hands on the sessions as they were
// when the menu was built.
SidebarMenuItem onSessions(const QString& title, Action action, const QList<Session>& sessions)
{
    SidebarMenuItem entry = item(title, action);
    entry.sessions = sessions;
    return entry;
}

// The path kept here is the full folder path, whatever the title says; run() passes it on
// unchanged.
SidebarMenuItem onFolder(const QString& title, Action action, const QString& path)
{
    SidebarMenuItem entry = item(title, action);
    entry.folder = path;
    return entry;
}

// Up/down monitoring needs a host to test. A serial or local session is refused even when its host
// field is filled in.
bool watchable(const Session& session)
{
    return !session.host.isEmpty() && session.proto != ConnProtocol::serial
        && session.proto != ConnProtocol::local;
}

// Keeps the order of the sessions, and duplicates too; callers that need a set convert the result.
QList<QUuid> idsOf(const QList<Session>& sessions)
{
    QList<QUuid> ids;
    for (const Session& session : sessions)
        ids.append(session.id);
    return ids;
}

// The window name that both watch actions give to openWindow(), kept in one place so that they
// open the same window.
const QString monitoringWindow = QStringLiteral("monitoring");

} // namespace

SidebarMenu::SidebarMenu(SidebarState& state, Defaults& defaults, SessionLibrary& library,
                         TabsAndWindows& tabs, SheetRequests& sheets)
    : m_state(state)
    , m_defaults(defaults)
    , m_library(library)
    , m_tabs(tabs)
    , m_sheets(sheets)
{ }

// A function-local static: created at the first call and shared by every menu. The reference is
// writable, so hooks assigned through it count from the next menu built or entry run.
SidebarMenuServices& SidebarMenu::services()
{
    static SidebarMenuServices registered;
    return registered;
}

// Without a watchedIDs hook every session counts as not watched, so the menu offers "Watch
// Up/Down" and toggleWatch() switches watching on.
bool SidebarMenu::isWatched(const QUuid& id) const
{
    return services().watchedIDs && services().watchedIDs().contains(id);
}

// The number of selected sessions decides first. One session gives its own block, two or more the
// shared block, and folders or web pages selected beside them add nothing. Without sessions,
// exactly one page and exactly one folder each give a block; two folders alone give an empty menu.
QList<SidebarMenuItem> SidebarMenu::items(const QSet<QString>& ids) const
{
    const QList<Session> sessions = m_state.selectedSessions(ids);
    const QList<sidebar::WebPage> pages = sidebar::selectedWebPages(m_library.sessions(), ids);
    // Folder rows are told by their "f:" prefix, and the two characters are cut off to get the
    // path: "f:Work/Web" becomes "Work/Web".
    QStringList folders;
    for (const QString& id : ids)
        if (id.startsWith(QLatin1String("f:")))
            folders.append(id.sliced(2));

    QList<SidebarMenuItem> menu;
    if (sessions.isEmpty() && pages.size() == 1)
        menu += webPageBlock(pages.first().session, pages.first().url);
    QList<SidebarMenuItem> second;
    if (sessions.isEmpty() && folders.size() == 1)
        second = folderBlock(folders.first());
    else if (sessions.size() == 1)
        second = sessionBlock(sessions.first());
    else if (sessions.size() >= 2)
        second = sessionsBlock(sessions);
    // The separator belongs between two blocks only, as when one page and one folder are selected
    // together; otherwise the menu would start or end with it.
    if (!menu.isEmpty() && !second.isEmpty())
        menu.append(SidebarMenuItem::separator());
    return menu + second;
}

// Each action entry gets both the session and the address, because the actions differ in what they
// need: removal uses both, opening in a browser or copying only the address.
QList<SidebarMenuItem> SidebarMenu::webPageBlock(const Session& session, const QUrl& url) const
{
    QList<SidebarMenuItem> menu;
    auto onPage = [&](const QString& title, Action action) {
        SidebarMenuItem entry = onSessions(title, action, {session});
        entry.url = url;
        return entry;
    };
    menu.append(onPage(QStringLiteral("Open Web Page"), Action::openWebPage));
    menu.append(onPage(QStringLiteral("Open in Browser"), Action::openInBrowser));
    if (services().copyText)
        menu.append(onPage(QStringLiteral("Copy Address"), Action::copyAddress));
    menu.append(SidebarMenuItem::separator());
    menu.append(onPage(QStringLiteral("Remove from Web Pages"), Action::removeWebPage));
    return menu;
}

QList<SidebarMenuItem> SidebarMenu::folderBlock(const QString& path) const
{
    const SidebarMenuServices& registered = services();
    QList<SidebarMenuItem> menu {
        onFolder(QStringLiteral("New Session Here\u2026"), Action::newSessionHere, path),
        onFolder(QStringLiteral("New Subfolder\u2026"), Action::newSubfolder, path),
        onFolder(QStringLiteral("Rename\u2026"), Action::renameFolder, path),
        SidebarMenuItem::separator(),
        onFolder(QStringLiteral("Connect All in Folder"), Action::connectAllInFolder, path),
    };
    if (registered.runOnMany)
        menu.append(onFolder(QStringLiteral("Run on Many\u2026"), Action::runOnMany, path));
    if (registered.setWatched)
        menu.append(onFolder(QStringLiteral("Watch All Up/Down"), Action::watchAllInFolder, path));
    if (registered.copyInventory)
        menu.append(onFolder(QStringLiteral("Copy as Ansible Inventory"), Action::copyInventory, path));
    menu.append(onFolder(QStringLiteral("Sort Sessions by Name"), Action::sortByName, path));
    menu.append(onFolder(QStringLiteral("Expand All Inside"), Action::expandAllInside, path));
    // Offered from the second level down: "Work/Web" has two components and can move up, while
    // "Work" is at the top already.
    if (folderPathComponents(path).size() >= 2)
        menu.append(onFolder(QStringLiteral("Move to Top Level"), Action::moveToTopLevel, path));
    menu.append(SidebarMenuItem::separator());
    SidebarMenuItem remove = onFolder(QStringLiteral("Delete Folder\u2026"), Action::deleteFolder, path);
    remove.destructive = true;
    menu.append(remove);
    return menu;
}

QList<SidebarMenuItem> SidebarMenu::sessionBlock(const Session& s) const
{
    const SidebarMenuServices& registered = services();
    QList<SidebarMenuItem> menu;
    // Only the title follows the protocol. The action is Action::open in each case, and run()
    // passes the session to openSession() without looking at the protocol.
    QString openTitle = QStringLiteral("Connect");
    if (s.proto == ConnProtocol::web)
        openTitle = QStringLiteral("Open Web Page");
    else if (s.proto == ConnProtocol::rdp)
        openTitle = QStringLiteral("Open Remote Desktop");
    else if (s.proto == ConnProtocol::vnc)
        openTitle = QStringLiteral("Open VNC Viewer");
    menu.append(onSessions(openTitle, Action::open, {s}));
    if (s.proto == ConnProtocol::ssh)
        menu.append(onSessions(QStringLiteral("Open SFTP"), Action::openSFTP, {s}));

    // The session's web pages, as the tab menu offers them (present or left out by the view).
    menu.append(onSessions(QString(), Action::webPages, {s}));

    const bool favorite = m_library.favoriteIDs().contains(s.id);
    menu.append(
        onSessions(favorite ? QStringLiteral("Remove from Favorites") : QStringLiteral("Add to Favorites"),
                   Action::toggleFavorites, {s}));
    // A session that is both a favorite and recent gets no "Remove from Recent"; the entry appears
    // once it is no longer a favorite.
    if (!favorite && m_library.recentIDs().contains(s.id))
        menu.append(onSessions(QStringLiteral("Remove from Recent"), Action::removeRecent, {s}));
    menu.append(onSessions(QStringLiteral("Edit\u2026"), Action::edit, {s}));
    menu.append(onSessions(QStringLiteral("Rename\u2026"), Action::rename, {s}));
    menu.append(onSessions(QStringLiteral("Duplicate"), Action::duplicate, {s}));
    // Two conditions: somebody must have registered setWatched, and the session must be of a kind
    // that can be watched.
    if (registered.setWatched && watchable(s))
        menu.append(onSessions(isWatched(s.id) ? QStringLiteral("Stop Watching Up/Down")
                                               : QStringLiteral("Watch Up/Down"),
                               Action::toggleWatch, {s}));
    if (!isExternalApp(s.proto))
        menu.append(onSessions(QStringLiteral("Share Log\u2026"), Action::shareLog, {s}));
    if (s.proto == ConnProtocol::ssh && registered.copyText)
        menu.append(onSessions(QStringLiteral("Copy ssh Command"), Action::copySSHCommand, {s}));
    // The parent entry has Action::none, for which run() does nothing; the work is done by the
    // entries of its submenu.
    SidebarMenuItem move = item(QStringLiteral("Move to Folder"), Action::none);
    move.submenu = moveToFolderMenu({s.id});
    menu.append(move);
    menu.append(SidebarMenuItem::separator());
    SidebarMenuItem remove = onSessions(QStringLiteral("Delete"), Action::deleteSession, {s});
    remove.destructive = true;
    menu.append(remove);
    return menu;
}

// Expects at least two sessions, as items() ensures. An empty list would pass the all_of test
// below and read "Remove from Favorites".
QList<SidebarMenuItem> SidebarMenu::sessionsBlock(const QList<Session>& sessions) const
{
    const QString n = QString::number(sessions.size());
    const QList<QUuid>& favorites = m_library.favoriteIDs();
    // Removal is offered only when every selected session is a favorite. With two favorites among
    // three sessions the title is "Add to Favorites".
    const bool allFavorites = std::all_of(sessions.cbegin(), sessions.cend(), [&favorites](const Session& s) {
        return favorites.contains(s.id);
    });
    const QList<QUuid> ids = idsOf(sessions);
    QList<SidebarMenuItem> menu {
        onSessions(QStringLiteral("Connect ") + n + QStringLiteral(" Sessions"), Action::connectSessions,
                   sessions),
        onSessions(allFavorites ? QStringLiteral("Remove from Favorites")
                                : QStringLiteral("Add to Favorites"),
                   Action::toggleFavorites, sessions),
    };
    SidebarMenuItem move = item(QStringLiteral("Move to Folder"), Action::none);
    move.submenu = moveToFolderMenu(QSet<QUuid>(ids.cbegin(), ids.cend()));
    menu.append(move);
    menu.append(SidebarMenuItem::separator());
    SidebarMenuItem remove = onSessions(QStringLiteral("Delete ") + n + QStringLiteral(" Sessions"),
                                        Action::deleteSessions, sessions);
    remove.destructive = true;
    menu.append(remove);
    return menu;
}

// Looks the sessions up in the library again, so the entries hold them in library order, and
// identifiers the library doesn't know drop out.
QList<SidebarMenuItem> SidebarMenu::moveToFolderMenu(const QSet<QUuid>& ids) const
{
    QList<Session> sessions;
    for (const Session& session : m_library.sessions())
        if (ids.contains(session.id))
            sessions.append(session);
    QList<SidebarMenuItem> menu {
        onSessions(QStringLiteral("New Folder\u2026"), Action::moveToNewFolder, sessions),
        SidebarMenuItem::separator()};
    for (const QString& folder : m_library.allSessionFolders()) {
        // The title shows the folder in its display form, while entry.folder keeps the real path.
        // moveSessionsToFolder() needs the latter, so the title must not be used as the target.
        SidebarMenuItem entry = onSessions(sidebar::shownFolderPath(folder), Action::moveToFolder, sessions);
        entry.folder = folder;
        menu.append(entry);
    }
    return menu;
}

// Carries out one entry. The hooks are tested again here, since a hook may have been cleared after
// the menu was built.
void SidebarMenu::run(const SidebarMenuItem& entry)
{
    const SidebarMenuServices& registered = services();
    // Points into the entry, so it is valid only as long as the entry is. It is null when the
    // entry has no sessions, and the single-session actions then do nothing.
    const Session* s = entry.sessions.isEmpty() ? nullptr : &entry.sessions.first();
    const QList<QUuid> ids = idsOf(entry.sessions);
    // There is no default case: a new action without a case of its own falls through to the end
    // and does nothing.
    switch (entry.action) {
    case Action::none:
        return;
    case Action::openWebPage:
        if (s)
            m_tabs.openWebAddress(*s, entry.url);
        return;
    case Action::openInBrowser:
        openInBrowser(entry.url);
        return;
    case Action::copyAddress:
        if (registered.copyText)
            registered.copyText(entry.url.toString());
        return;
    case Action::removeWebPage:
        if (s)
            m_library.removeWebAddress(entry.url, s->id);
        return;
    case Action::newSessionHere:
        newSessionInFolder(entry.folder);
        return;
    case Action::newSubfolder:
        m_state.beginNewFolder(entry.folder);
        return;
    case Action::renameFolder:
        m_state.beginFolderRename(entry.folder);
        return;
    case Action::connectAllInFolder:
        m_state.connectAllInFolder(entry.folder);
        return;
    case Action::runOnMany:
        runOnManyInFolder(entry.folder);
        return;
    case Action::watchAllInFolder:
        watchAllInFolder(entry.folder);
        return;
    case Action::copyInventory:
        copyFolderInventory(entry.folder);
        return;
    case Action::sortByName:
        m_library.sortSessionFolder(entry.folder);
        return;
    case Action::expandAllInside:
        expandAllInside(entry.folder);
        return;
    case Action::moveToTopLevel:
        moveFolderToTopLevel(entry.folder);
        return;
    case Action::deleteFolder:
        m_state.beginFolderDelete(entry.folder);
        return;
    case Action::open:
        if (s)
            m_tabs.openSession(*s);
        return;
    case Action::openSFTP:
    case Action::webPages:
        // The view's own.
        return;
    case Action::toggleFavorites:
        // The title is not passed on, so whether the sessions are added or removed is decided by
        // the library from the identifiers alone.
        m_library.toggleFavorites(ids);
        return;
    case Action::removeRecent:
        if (s)
            m_library.removeRecent(s->id);
        return;
    case Action::edit:
        if (s)
            m_sheets.setEditingSession(*s);
        return;
    case Action::rename:
        if (s)
            m_state.beginSessionRename(*s);
        return;
    case Action::duplicate:
        if (s)
            m_library.duplicateSession(*s);
        return;
    case Action::toggleWatch:
        if (s)
            toggleWatch(*s);
        return;
    case Action::shareLog:
        if (s)
            m_tabs.requestShareLog(s->name, std::nullopt);
        return;
    case Action::copySSHCommand:
        if (s && registered.copyText)
            registered.copyText(sshCommandText(*s, registered.algorithms));
        return;
    case Action::deleteSession:
        if (s)
            m_library.deleteSession(*s);
        return;
    case Action::connectSessions:
        m_state.connectSessions(entry.sessions);
        return;
    case Action::deleteSessions:
        m_library.deleteSessions(QSet<QUuid>(ids.cbegin(), ids.cend()));
        // The selection still names the rows just deleted, so it is emptied after the deletion.
        m_state.setSelection({});
        return;
    case Action::moveToNewFolder:
        m_state.beginMoveToNewFolder(QSet<QUuid>(ids.cbegin(), ids.cend()));
        return;
    case Action::moveToFolder:
        m_library.moveSessionsToFolder(QSet<QUuid>(ids.cbegin(), ids.cend()), entry.folder);
        return;
    }
}

// Only prepares a session from the defaults with its folder set and hands it to the edit sheet;
// nothing is added to the library here.
void SidebarMenu::newSessionInFolder(const QString& path)
{
    Session session(m_defaults);
    session.folder = path;
    m_sheets.setEditingSession(session);
}

// The identifiers are gathered into a set, so the hook gets each session once. A folder without
// sessions still calls the hook, with an empty set.
void SidebarMenu::runOnManyInFolder(const QString& path)
{
    if (!services().runOnMany)
        return;
    QSet<QUuid> ids;
    for (const Session& session : sidebar::sessionsUnder(m_library.sessions(), path))
        ids.insert(session.id);
    services().runOnMany(ids);
}

// setWatched is required and startMonitoring optional. Monitoring is started before the
// identifiers are handed over, and the window is opened last. Sessions that watchable() refuses
// are skipped without notice.
void SidebarMenu::watchAllInFolder(const QString& path)
{
    const SidebarMenuServices& registered = services();
    if (!registered.setWatched)
        return;
    if (registered.startMonitoring)
        registered.startMonitoring();
    QList<QUuid> ids;
    for (const Session& session : sidebar::sessionsUnder(m_library.sessions(), path))
        if (watchable(session))
            ids.append(session.id);
    registered.setWatched(ids, true);
    m_sheets.openWindow(monitoringWindow);
}

void SidebarMenu::copyFolderInventory(const QString& path)
{
    if (services().copyInventory)
        services().copyInventory(sidebar::sessionsUnder(m_library.sessions(), path));
}

// Gathers the folder itself and everything below it, then stores the expansion in one call.
void SidebarMenu::expandAllInside(const QString& path)
{
    QStringList inside;
    // The slash keeps siblings with a common beginning apart: for "Work", the test accepts
    // "Work/Web" but not "Workshop".
    const QString below = path + QLatin1Char('/');
    for (const QString& folder : m_library.allSessionFolders())
        if (folder == path || folder.startsWith(below))
            inside.append(folder);
    sidebar::setFoldersExpanded(m_defaults, inside, true);
}

// A folder's place is part of its path, so moving it is a rename to its last component: "Work/Web"
// becomes "Web".
void SidebarMenu::moveFolderToTopLevel(const QString& path)
{
    m_library.renameSessionFolder(path, folderLeafName(path));
}

void SidebarMenu::toggleWatch(const Session& session)
{
    const SidebarMenuServices& registered = services();
    if (!registered.setWatched)
        return;
    // Read before setWatched() changes the state, because it decides both the new value and
    // whether the window opens; read afterwards, it would give the new state.
    const bool was = isWatched(session.id);
    if (registered.startMonitoring)
        registered.startMonitoring();
    registered.setWatched({session.id}, !was);
    // The monitoring window opens only when watching begins, not when it stops.
    if (!was)
        m_sheets.openWindow(monitoringWindow);
}

// Passes on http and https addresses only. An address without a scheme is refused like any other;
// if no alert hook is set, the refusal shows nothing.
void SidebarMenu::openInBrowser(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    const TabsAndWindows::OpenHooks& hooks = m_tabs.openHooks();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        // Another scheme could start any program the desktop ties to it.
        if (hooks.alert)
            hooks.alert(
                QStringLiteral("Open in Browser"),
                QStringLiteral("\u201C") + url.toString()
                    + QStringLiteral("\u201D is not an http or https address. Only those open in a browser."),
                [] {});
        return;
    }
    if (hooks.openURL)
        hooks.openURL(url);
}
