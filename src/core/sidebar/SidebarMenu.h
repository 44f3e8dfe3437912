#pragma once

#include "core/model/Session.h"
#include "core/session/SSHArguments.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>

class Defaults;
class SessionLibrary;
class SheetRequests;
class SidebarState;
class TabsAndWindows;

// One entry of the session list's context menu: an action with the values it acts on, captured when
// the menu was built, a submenu, or a divider.
struct SidebarMenuItem
{
    enum class Action {
        none,
        // A web-page row.
        openWebPage,
        openInBrowser,
        copyAddress,
        removeWebPage,
        // A folder row.
        newSessionHere,
        newSubfolder,
        renameFolder,
        connectAllInFolder,
        runOnMany,
        watchAllInFolder,
        copyInventory,
        sortByName,
        expandAllInside,
        moveToTopLevel,
        deleteFolder,
        // One session.
        open,
        // Drawn and run by the view: the tab menu's Open SFTP and its web-page entry.
        openSFTP,
        webPages,
        toggleFavorites,
        removeRecent,
        edit,
        rename,
        duplicate,
        toggleWatch,
        shareLog,
        copySSHCommand,
        deleteSession,
        // Several sessions.
        connectSessions,
        deleteSessions,
        // The Move to Folder submenu.
        moveToNewFolder,
        moveToFolder
    };

    QString title;
    Action action = Action::none;
    bool divider = false;
    bool destructive = false;
    QString help;
    QList<SidebarMenuItem> submenu;
    QList<Session> sessions;
    QString folder;
    QUrl url;

    static SidebarMenuItem separator()
    {
        SidebarMenuItem item;
        item.divider = true;
        return item;
    }
    bool operator==(const SidebarMenuItem&) const = default;
};

// The services the menu's items reach beyond the sidebar and the application model. Features
// register theirs at start-up (the application object, monitoring, run on many, the inventory
// export); an item whose service nobody registered is left out, never shown disabled.
struct SidebarMenuServices
{
    // Up/down monitoring: the watched sessions; starting the checks; watching (true) or not.
    std::function<QList<QUuid>()> watchedIDs;
    std::function<void()> startMonitoring;
    std::function<void(const QList<QUuid>&, bool)> setWatched;
    // Run on Many with these sessions ticked; it opens its window.
    std::function<void(const QSet<QUuid>&)> runOnMany;
    // An Ansible inventory of these sessions onto the clipboard (or an alert when there is none).
    std::function<void(const QList<Session>&)> copyInventory;
    // Plain text onto the clipboard, replacing what it held.
    std::function<void(const QString&)> copyText;
    // The installed client's algorithms, for the copied ssh command of a session that chooses
    // algorithms; the client's own defaults when none is registered.
    SSHAlgorithmSource algorithms;
};

// The context menu of the session list (headless): for the identifiers of the rows it is opened
// on, the blocks of items (a web page; a folder, one session or several sessions) and what each
// item does. The view renders the items and runs the chosen one.
//
// Main thread. The models must outlive it. Items act on the values captured when the menu was
// built; sessions deleted meanwhile are skipped by the model operations.
class SidebarMenu
{
public:
    SidebarMenu(SidebarState& state, Defaults& defaults, SessionLibrary& library, TabsAndWindows& tabs,
                SheetRequests& sheets);

    // The process-wide registry of services.
    static SidebarMenuServices& services();

    QList<SidebarMenuItem> items(const QSet<QString>& ids) const;
    QList<SidebarMenuItem> moveToFolderMenu(const QSet<QUuid>& ids) const;
    void run(const SidebarMenuItem& item);

    // The operations behind the items.
    void newSessionInFolder(const QString& path);
    void runOnManyInFolder(const QString& path);
    void watchAllInFolder(const QString& path);
    void copyFolderInventory(const QString& path);
    void expandAllInside(const QString& path);
    void moveFolderToTopLevel(const QString& path);
    void toggleWatch(const Session& session);
    // Only http and https go to the browser; any other scheme gets an alert naming the address.
    void openInBrowser(const QUrl& url);

private:
    QList<SidebarMenuItem> webPageBlock(const Session& session, const QUrl& url) const;
    QList<SidebarMenuItem> folderBlock(const QString& path) const;
    QList<SidebarMenuItem> sessionBlock(const Session& session) const;
    QList<SidebarMenuItem> sessionsBlock(const QList<Session>& sessions) const;
    bool isWatched(const QUuid& id) const;

    SidebarState& m_state;
    Defaults& m_defaults;
    SessionLibrary& m_library;
    TabsAndWindows& m_tabs;
    SheetRequests& m_sheets;
};
