/*
 * Carries out the commands offered for a terminal tab: cloning, moving, saving, SFTP and logging.
 * Each function gets the tab and the models it works on as arguments, and the only thing left
 * behind is the watch that cloneInNewWindow() may set up. New tabs are asked of TabsAndWindows,
 * while windows and the session editor are asked of SheetRequests. loggingRows() describes menu
 * rows as data and binds them to these functions through tabRow(); addLoggingItems() turns the
 * rows into a menu.
 */
#include "gui/tabs/TabActions.h"

#include "core/app/SessionLibrary.h"
#include "core/app/SheetRequests.h"
#include "core/app/TabsAndWindows.h"
#include "core/session/TerminalSession.h"
#include "core/terminal/TerminalScreen.h"
#include "gui/platform/FileManager.h"
#include "gui/terminal/TabLogDialogs.h"
#include "gui/window/WindowRegistry.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>

namespace {

bool hasTabIn(const TabsAndWindows& tabs, const QUuid& window)
{
    return !tabs.tabsInWindow(window).isEmpty();
}

} // namespace

void TabActions::cloneSession(const TerminalSession& tab, TabsAndWindows& tabs)
{
    tabs.openSession(tab.session(), tab.windowID());
}

QUuid TabActions::cloneInNewWindow(const TerminalSession& tab, TabsAndWindows& tabs, SheetRequests& sheets)
{
    // The id is chosen before any window exists. The tab is opened under it first, and the window
    // is requested only once it has a tab, so no empty window appears. The caller gets the id back
    // in either case.
    const QUuid window = QUuid::createUuid();
    const Session session = tab.session();
    tabs.openSession(session, window);
    if (hasTabIn(tabs, window)) {
        sheets.openWindow(WindowRegistry::identifier, window);
        return window;
    }
    // A network profile is applied first; the tab comes later, or never for a hand-off.
    const bool makesNoTab = session.proto == ConnProtocol::rdp || session.proto == ConnProtocol::vnc
        || (session.proto == ConnProtocol::web && session.webInBrowser);
    if (!session.networkProfile || makesNoTab)
        return window;
    // The handler must disconnect itself, but its handle exists only after connect() returns; the
    // shared pointer lets the lambda hold it before it is filled. With the sheets as context, the
    // connection also ends when they are destroyed.
    auto watch = std::make_shared<QMetaObject::Connection>();
    SheetRequests* requests = &sheets;
    TabsAndWindows* model = &tabs;
    *watch = QObject::connect(&tabs, &TabsAndWindows::tabsChanged, &sheets, [watch, model, requests, window] {
        // The signal also comes for changes to other tabs, so the watch waits until this window id
        // has one.
        if (!hasTabIn(*model, window))
            return;
        // Disconnected before the window is requested, so a further tabsChanged cannot request it
        // twice.
        QObject::disconnect(*watch);
        requests->openWindow(WindowRegistry::identifier, window);
    });
    return window;
}

QUuid TabActions::sendToNewWindow(TerminalSession& tab, TabsAndWindows& tabs, SheetRequests& sheets)
{
    const QUuid window = tabs.moveTabToNewWindow(tab);
    sheets.openWindow(WindowRegistry::identifier, window);
    return window;
}

// Uses the same test as editOrSaveSession(), so the title matches what the click does.
QString TabActions::editSessionTitle(const TerminalSession& tab, const TabsAndWindows& tabs)
{
    return tabs.isSavedSession(tab) ? QObject::tr("Edit Session Settings…")
                                    : QObject::tr("Save to Session List…");
}

void TabActions::editOrSaveSession(const TerminalSession& tab, TabsAndWindows& tabs,
                                   const SessionLibrary& library, SheetRequests& sheets)
{
    if (!tabs.isSavedSession(tab)) {
        tabs.saveTabAsSession(tab);
        return;
    }
    // The editor gets the library's entry with the same id, not the tab's own session. If none
    // matches, nothing opens.
    for (const Session& saved : library.sessions()) {
        if (saved.id == tab.session().id) {
            sheets.setEditingSession(saved);
            return;
        }
    }
}

void TabActions::openSFTP(const TerminalSession& tab, TabsAndWindows& tabs)
{
    openSFTP(tab.session(), tabs, tab.windowID());
}

void TabActions::openSFTP(const Session& session, TabsAndWindows& tabs, const std::optional<QUuid>& window)
{
    // Works on a copy, so the caller's session keeps its protocol and name: "web1" opens as "web1
    // (SFTP)".
    Session copy = session;
    copy.proto = ConnProtocol::sftp;
    copy.name += QStringLiteral(" (SFTP)");
    tabs.openSession(copy, window);
}

void TabActions::useSessionName(TerminalSession& tab)
{
    tab.setCustomTitle(std::nullopt);
}

void TabActions::sendBreak(TerminalSession& tab)
{
    // A tab may have no transport; the command then does nothing.
    if (Transport* transport = tab.transport())
        transport->sendBreak();
}

void TabActions::clearScrollback(TerminalSession& tab)
{
    // ESC [3J is the xterm sequence that erases the saved lines and leaves the visible ones. It is
    // fed to the tab's screen, not sent to the other end.
    tab.screen().feed(QByteArrayLiteral("\x1b[3J"));
}

void TabActions::toggleLogging(TerminalSession& tab)
{
    tab.logs().toggleLogging();
}

// The leading :: picks the free function of the same name; without it this member would call
// itself. saveOutputAs() does the same.
void TabActions::logSessionAs(TerminalSession& tab, QWidget* parent)
{
    ::logSessionAs(tab, parent);
}

void TabActions::showLogInFileManager(const TerminalSession& tab)
{
    if (!tab.logs().logPath().isEmpty())
        revealInFileManager({tab.logs().logPath()});
}

void TabActions::shareLog(const TerminalSession& tab, TabsAndWindows& tabs)
{
    const QString log = tab.logs().logPath();
    // An empty path is passed on as no value, so the receiver need not test for an empty string.
    tabs.requestShareLog(tab.session().name, log.isEmpty() ? std::nullopt : std::optional<QString>(log));
}

void TabActions::saveOutputAs(TerminalSession& tab, QWidget* parent)
{
    ::saveOutputAs(tab, parent);
}

void TabActions::copyAllOutput(const TerminalSession& tab)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(tab.outputText());
}

MenuRow TabActions::tabRow(TerminalSession& tab, const char* name, const QString& title,
                           std::function<void(TerminalSession&)> act)
{
    // A row can outlive its tab, for example in an open menu. The weak pointer does not keep the
    // tab alive, and the action does nothing once it is gone.
    QPointer<TerminalSession> weak(&tab);
    MenuRow made;
    made.name = QString::fromLatin1(name);
    made.title = title;
    made.action = [weak, act = std::move(act)] {
        if (weak)
            act(*weak);
    };
    return made;
}

QList<MenuRow> TabActions::loggingRows(TerminalSession& tab, TabsAndWindows& tabs,
                                       const SheetRequests& sheets, QWidget* parent, bool dividedOutput)
{
    // The parent is held weakly too, so a dialog started after its destruction gets a null parent.
    // The tabs model is a plain pointer and must outlive the rows.
    QPointer<QWidget> over(parent);
    TabsAndWindows* windows = &tabs;
    const auto row
        = [&tab](const char* name, const QString& title, std::function<void(TerminalSession&)> act) {
              return tabRow(tab, name, title, std::move(act));
          };
    QList<MenuRow> rows;
    rows << row("toggleLoggingItem",
                tab.logs().isLogging() ? QObject::tr("Stop Logging") : QObject::tr("Start Logging"),
                &toggleLogging);
    rows << row("logSessionAsItem", QObject::tr("Log Session As…"),
                [over](TerminalSession& t) { logSessionAs(t, over); });
    MenuRow show = row("showLogItem", QObject::tr("Show Log in File Manager"), &showLogInFileManager);
    // Titles, visibility and enabled states are fixed when the rows are made, so build them afresh
    // for each menu. Without a log path the show row is left out, while sharing depends only on
    // its sheet.
    show.shown = !tab.logs().logPath().isEmpty();
    rows << show;
    MenuRow share = row("shareLogItem", QObject::tr("Share Log…"),
                        [windows](TerminalSession& t) { shareLog(t, *windows); });
    share.enabled = sheets.hasSheet(SheetKind::shareLog);
    rows << share;
    rows << MenuRow::separator(dividedOutput);
    rows << row("saveOutputItem", QObject::tr("Save Output As…"),
                [over](TerminalSession& t) { saveOutputAs(t, over); });
    rows << row("copyAllOutputItem", QObject::tr("Copy All Output"), &copyAllOutput);
    return rows;
}

void TabActions::addLoggingItems(QMenu& menu, TerminalSession& tab, TabsAndWindows& tabs,
                                 const SheetRequests& sheets, QWidget* parent)
{
    renderMenuRows(menu, loggingRows(tab, tabs, sheets, parent, true));
}
