/*
 * Checks which rows a tab's menu offers and what their actions do, using real tabs in a test
 * model. The fixture builds sessions and tabs; most tests then fetch the menu rows, pick one by
 * its name, run its action and look at the tab, the library, the requested sheet, the windows or
 * the bytes sent. Rows describe the moment they were built, so a changed state has to be read from
 * newly fetched rows. Connections go through a planner returning a silent or recording transport,
 * or over loopback to a socat process.
 */
#include "gui/tabs/TabMenu.h"
#include "RecordingTransport.h"
#include "SocatProcess.h"
#include "TestAppModel.h"
#include "core/model/WindowIDs.h"
#include "core/terminal/TerminalScreen.h"
#include "gui/tabs/TabActions.h"
#include "gui/tabs/TabBar.h"
#include "gui/tabs/TabItem.h"
#include "gui/web/WebPageMenu.h"
#include "gui/window/ContentView.h"
#include "gui/window/WindowRegistry.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Members are initialised in the order they are declared: app comes first because the references
// bind into its model, and models comes last because it is built from them. Reordering them would
// use objects that don't exist yet. GoogleTest makes a new fixture for each test, so tabs and
// library entries don't carry over from one test to the next.
struct TabMenuTest : ::testing::Test
{
    TestAppModel app;
    TabsAndWindows& tabs = app.model->tabsAndWindows();
    SessionLibrary& library = app.model->sessionLibrary();
    SheetRequests& sheets = app.model->sheetRequests();
    TabMenu::Models models {app.defaults, library, tabs, sheets};

    // Some tests start real logging, so the log folder is set below the test's own directory
    // before any tab is created.
    void SetUp() override { app.defaults.set("logFolderPath", app.dir.filePath("logs")); }

    // Makes the session without deciding whether it is saved: a test that needs it saved puts it
    // in the library itself with setSessions.
    Session session(const QString& name, ConnProtocol proto,
                    const QString& host = QStringLiteral("r1.example"))
    {
        Session s = app.make(name);
        s.proto = proto;
        s.host = host;
        return s;
    }

    // A tab of the session in `window`, selected there and not connected (status "connecting").
    std::shared_ptr<TerminalSession> addTab(const Session& s, const QUuid& window = mainWindowID,
                                            TabServices services = {})
    {
        // The services come by value, so the two fields set here change only this copy and a
        // planner given by the caller is kept.
        services.defaults = &app.defaults;
        // The callback is dropped without being called, so a tab that asks for a password gets no
        // answer.
        services.passwordLookup = [](const QUuid&, QObject*, std::function<void(std::optional<QString>)>) {};
        auto tab = TerminalSession::create(s, services);
        tab->setWindowID(window);
        // setTabs takes the whole list, so the new tab is appended to a copy of the current one;
        // passing the new tab alone would lose the others.
        auto all = tabs.tabs();
        all.append(tab);
        tabs.setTabs(all);
        tabs.selectTab(tab->id(), window);
        return tab;
    }

    // Builds the list anew on each call, so it reflects the tab's state at that moment. The
    // callback handed over does nothing.
    QList<MenuRow> rows(TerminalSession& tab)
    {
        return TabMenu::rows(
            models, tab, [] {}, nullptr);
    }
    // One string for the whole menu lets a single comparison check order, titles, separators
    // (written as -) and the disabled mark together.
    QString titles(TerminalSession& tab) { return shownMenuTitles(rows(tab)).join(u'|'); }
    // Searches hidden rows too, which lets tests check that shown is false. An unknown name gives
    // a default-constructed row instead of a failure, so a renamed row may show up as an odd
    // result further on.
    MenuRow row(TerminalSession& tab, const QString& name)
    {
        for (const MenuRow& each : rows(tab))
            if (each.name == name)
                return each;
        return {};
    }
};

TEST_F(TabMenuTest, RowsFollowKindProtocolSavedStatusNameAndLog)
{
    // The loop reaches connecting by leaving the new tab alone, connected by calling connect, and
    // disconnected by connecting and then reporting the transport closed.
    enum class State {
        connecting,
        connected,
        disconnected
    };
    struct Case
    {
        ConnProtocol proto;
        bool saved;
        State state;
        bool customName;
        bool logged;
        QString expected;
    };
    // The pieces before the tail end with | so they can be joined directly. This one has an
    // enabled Disconnect, so cases that aren't connected spell out their own beginning.
    const QString head = "Reconnect|Disconnect|-|Rename Tab…|";
    const QString middle = "-|Clone Session|Clone in New Window|Send to New Window|-|";
    const QString looks = "-|Terminal Color Scheme|Font|-|";
    const QString output = "Share Log… (disabled)|Save Output As…|Copy All Output|Clear Scrollback|";
    const QString tail = "-|Close Tab";
    // For example, the saved, disconnected telnet case has Disconnect disabled, no Use Session
    // Name as there is no custom name, Edit Session Settings… because it is saved, no Open SFTP,
    // no Show Log in File Manager as nothing was logged, and Send Break before the tail.
    const QList<Case> cases {
        // The order of a connected SSH tab of a saved session.
        {ConnProtocol::ssh, true, State::connected, false, false,
         head + "-|[waitClockItems]|" + middle + "Edit Session Settings…|Open SFTP|Open Web Page|" + looks
             + "Start Logging|Log Session As…|" + output + tail},
        {ConnProtocol::ssh, false, State::connecting, true, true,
         "Reconnect|Disconnect (disabled)|-|Rename Tab…|Use Session Name|-|[waitClockItems]|" + middle
             + "Save to Session List…|Open SFTP|Open Web Page|" + looks
             + "Start Logging|Log Session As…|Show Log in File Manager|" + output + tail},
        {ConnProtocol::telnet, true, State::disconnected, false, false,
         "Reconnect|Disconnect (disabled)|-|Rename Tab…|-|[waitClockItems]|" + middle
             + "Edit Session Settings…|Open Web Page|" + looks + "Start Logging|Log Session As…|" + output
             + "Send Break|" + tail},
        {ConnProtocol::serial, false, State::connected, false, true,
         head + "-|[waitClockItems]|" + middle + "Save to Session List…|" + looks
             + "Start Logging|Log Session As…|Show Log in File Manager|" + output + "Send Break|" + tail},
        {ConnProtocol::raw, true, State::connected, true, false,
         head + "Use Session Name|-|[waitClockItems]|" + middle + "Edit Session Settings…|Open Web Page|"
             + looks + "Start Logging|Log Session As…|" + output + tail},
        {ConnProtocol::local, false, State::connected, false, false,
         head + "-|[waitClockItems]|" + middle + "Save to Session List…|" + looks
             + "Start Logging|Log Session As…|" + output + tail},
        // File and web tabs: no wait clock, web-page menu, looks or logging.
        {ConnProtocol::sftp, true, State::connecting, false, false,
         "Reconnect|Disconnect (disabled)|-|Rename Tab…|" + middle + "Edit Session Settings…|" + tail},
        {ConnProtocol::web, false, State::disconnected, true, false,
         "Reconnect|Disconnect (disabled)|-|Rename Tab…|Use Session Name|" + middle
             + "Save to Session List…|Add to Session's Web Pages (disabled)|Open in Browser|" + tail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(QStringLiteral("%1 saved=%2 state=%3 custom=%4 logged=%5")
                                    .arg(toText(c.proto))
                                    .arg(c.saved)
                                    .arg(int(c.state))
                                    .arg(c.customName)
                                    .arg(c.logged)));
        Session s = session(QStringLiteral("core-sw1"), c.proto);
        if (c.proto == ConnProtocol::web)
            s.webAddresses = {QStringLiteral("https://10.0.0.9")};
        // Replaces the library's content, so an unsaved case starts with an empty list even when
        // the case before it was saved.
        library.setSessions(c.saved ? QList<Session> {s} : QList<Session> {});
        TabServices services;
        // The plan carries a silent transport and counts as connected at once, so connect needs
        // neither a network nor a wait.
        services.planner = [](const Session&) {
            TabConnectPlan plan;
            plan.transport = makeTransport<SilentTransport>();
            plan.connectedAtOnce = true;
            return plan;
        };
        auto tab = addTab(s, mainWindowID, services);
        if (c.state != State::connecting)
            tab->connect();
        if (c.state == State::disconnected)
            tab->transportClosed(QStringLiteral("Connection closed"));
        if (c.customName)
            tab->setCustomTitle(QStringLiteral("my name"));
        // The log is started and stopped again: the toggle row then reads Start Logging, while
        // Show Log in File Manager appears because a log exists.
        if (c.logged) {
            tab->logs().startLogging();
            ASSERT_TRUE(tab->logs().isLogging());
            tab->logs().stopLogging(true);
        }
        // Compared as std::string so that a mismatch is printed as readable text.
        EXPECT_EQ(titles(*tab).toStdString(), c.expected.toStdString());
        tabs.closeTab(*tab);
    }
}

// Runs the same toggle row three times, fetching it anew each time because its title and effect
// depend on whether a log is running.
TEST_F(TabMenuTest, LoggingRowFollowsTheLogAndUseSessionNameDropsTheCustomName)
{
    auto tab = addTab(session(QStringLiteral("core-sw1"), ConnProtocol::local));
    tab->setCustomTitle(QStringLiteral("lab"));
    row(*tab, "useSessionNameItem").action();
    // Without the custom title the tab falls back to its session's name, and the row that removes
    // it has nothing left to do and hides.
    EXPECT_EQ(tab->title(), "core-sw1");
    EXPECT_FALSE(row(*tab, "useSessionNameItem").shown);

    row(*tab, "toggleLoggingItem").action();
    ASSERT_TRUE(tab->logs().isLogging());
    EXPECT_EQ(row(*tab, "toggleLoggingItem").title, "Stop Logging");
    const QString first = tab->logs().logPath();
    row(*tab, "toggleLoggingItem").action();
    EXPECT_FALSE(tab->logs().isLogging());
    EXPECT_TRUE(row(*tab, "showLogItem").shown);
    row(*tab, "toggleLoggingItem").action();
    EXPECT_TRUE(tab->logs().isLogging());
    tab->logs().stopLogging(true);
}

// In the telnet protocol a break is the byte pair FF F3 (IAC BRK). Raw TCP has no such command, so
// the same call must leave no such bytes there.
TEST_F(TabMenuTest, SendBreakReachesATelnetPeerAndNothingGoesOverRawTCP)
{
    for (const ConnProtocol proto : {ConnProtocol::telnet, ConnProtocol::raw}) {
        SCOPED_TRACE(qPrintable(toText(proto)));
        const QString received = app.dir.filePath(toText(proto) + ".bin");
        const quint16 port = SocatProcess::freePort();
        SocatProcess socat;
        // With -u socat copies one way only, from the socket to the file, so the file holds just
        // what the tab sent. The last argument is the text socat reports once it listens;
        // connecting earlier could be refused.
        ASSERT_TRUE(socat.start({QStringLiteral("-u"),
                                 QStringLiteral("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr").arg(port),
                                 QStringLiteral("OPEN:%1,creat,append").arg(received)},
                                "listening on"));
        Session s = session(QStringLiteral("peer"), proto, QStringLiteral("127.0.0.1"));
        s.port = port;
        auto tab = addTab(s);
        tab->connect();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return socat.diagnostics().contains("accepting connection"); }, 5000));
        // Reads the file from the start on each poll and gives an empty array while it can't be
        // opened, so polling may begin before socat has created it.
        const auto readAll = [&] {
            QFile file(received);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        // What the tab sent on connecting is in the file once a byte typed after it is.
        tab->sendUserInput("a");
        ASSERT_TRUE(QTest::qWaitFor([&] { return readAll().contains('a'); }, 5000));
        // Rules out that the bytes sent on connecting already contain the pair, so a later match
        // must come from sendBreak.
        ASSERT_FALSE(readAll().contains("\xff\xf3"));
        // Called directly rather than through the row, because the row is hidden for raw TCP and
        // the call itself is under test there.
        TabActions::sendBreak(*tab);
        // TCP keeps the byte order, so once x is in the file any break sent before it is there
        // too. Without this marker, a missing break could just mean it hadn't arrived yet.
        tab->sendUserInput("x");
        ASSERT_TRUE(QTest::qWaitFor([&] { return readAll().contains('x'); }, 5000));
        EXPECT_EQ(readAll().contains("\xff\xf3"), proto == ConnProtocol::telnet);
        EXPECT_EQ(row(*tab, "sendBreakItem").shown, proto == ConnProtocol::telnet);
        tabs.closeTab(*tab);
    }
}

TEST_F(TabMenuTest, ClearScrollbackEmptiesTheScrollbackAndSendsNothing)
{
    // Declared before the tab because the transport writes through a pointer to it and must not
    // outlive it.
    QByteArray sent;
    TabServices services;
    services.planner = [&sent](const Session&) {
        TabConnectPlan plan;
        plan.transport = makeTransport<RecordingTransport>(&sent);
        plan.connectedAtOnce = true;
        return plan;
    };
    auto tab = addTab(session(QStringLiteral("core-sw1"), ConnProtocol::ssh), mainWindowID, services);
    tab->connect();
    QByteArray lines;
    // 200 lines are more than the screen holds, so the oldest move into the scrollback; the
    // assertion below confirms that before anything is cleared.
    for (int i = 0; i < 200; ++i)
        lines += "line " + QByteArray::number(i) + "\r\n";
    tab->receive(lines + "prompt#");
    ASSERT_GT(tab->screen().scrollbackCount(), 0);
    // Forgets whatever was sent while connecting and receiving, so the last check covers the menu
    // action alone.
    sent.clear();
    row(*tab, "clearScrollbackItem").action();
    EXPECT_EQ(tab->screen().scrollbackCount(), 0);
    EXPECT_FALSE(tab->outputText().contains("line 0\n"));
    // The prompt is the last line received and still on the visible screen, which clearing the
    // scrollback must leave intact.
    EXPECT_TRUE(tab->outputText().contains("prompt#"));
    EXPECT_TRUE(sent.isEmpty());
}

// The file tab shares the SSH session's id but has its own protocol and title. Updates from the
// library must therefore change its host without turning it back into a terminal tab.
TEST_F(TabMenuTest, OpenSFTPKeepsAFileTabThroughSavesAndRenames)
{
    const Session core = session(QStringLiteral("core-sw1"), ConnProtocol::ssh);
    library.setSessions({core});
    tabs.openSession(core, mainWindowID);
    auto ssh = tabs.selectedTab(mainWindowID);
    ASSERT_TRUE(ssh);
    row(*ssh, "openSFTPItem").action();

    const auto inWindow = tabs.tabsInWindow(mainWindowID);
    ASSERT_EQ(inWindow.size(), 2);
    const auto files = inWindow.last();
    EXPECT_EQ(files->session().proto, ConnProtocol::sftp);
    EXPECT_EQ(files->title(), "core-sw1 (SFTP)");
    EXPECT_EQ(files->session().id, core.id);
    EXPECT_TRUE(files->isFileTransfer());
    EXPECT_EQ(library.sessions(), QList<Session> {core});
    // Editing the file tab edits the saved SSH session.
    EXPECT_EQ(row(*files, "editSessionItem").title, "Edit Session Settings…");

    Session edited = core;
    edited.host = QStringLiteral("10.0.0.2");
    library.saveSession(edited);
    EXPECT_EQ(files->session().proto, ConnProtocol::sftp);
    EXPECT_TRUE(files->isFileTransfer());
    EXPECT_EQ(files->title(), "core-sw1 (SFTP)");
    EXPECT_EQ(files->session().host, "10.0.0.2");
    EXPECT_EQ(ssh->session().proto, ConnProtocol::ssh);

    // A rename reaches the SSH tab's title only; the file tab keeps the one it was opened with.
    library.renameSession(core.id, QStringLiteral("core-sw9"));
    EXPECT_EQ(ssh->title(), "core-sw9");
    EXPECT_EQ(files->title(), "core-sw1 (SFTP)");
}

TEST_F(TabMenuTest, EditSessionOpensTheSavedSessionAndSaveOpensACopy)
{
    Session saved = session(QStringLiteral("core-sw1"), ConnProtocol::ssh);
    saved.folder = QStringLiteral("Lab");
    library.setSessions({saved});
    auto tab = addTab(saved);
    row(*tab, "editSessionItem").action();
    ASSERT_TRUE(sheets.editingSession());
    EXPECT_EQ(*sheets.editingSession(), saved);
    // Clears the first request so the checks on the second tab can't pass on a leftover value.
    sheets.setEditingSession(std::nullopt);

    // Not in the library, so the row offers to save it. The sheet gets a session with the same id,
    // and its empty folder is filled in as Sessions.
    Session quick = session(QStringLiteral("10.0.0.7"), ConnProtocol::telnet);
    quick.folder.clear();
    auto unsaved = addTab(quick);
    EXPECT_EQ(row(*unsaved, "editSessionItem").title, "Save to Session List…");
    row(*unsaved, "editSessionItem").action();
    ASSERT_TRUE(sheets.editingSession());
    EXPECT_EQ(sheets.editingSession()->id, quick.id);
    EXPECT_EQ(sheets.editingSession()->folder, "Sessions");
}

TEST_F(TabMenuTest, CloneAndSendToNewWindowOpenWindowsOnlyWithATab)
{
    WindowRegistry windows(*app.model);
    windows.open(mainWindowID);
    const Session core = session(QStringLiteral("core-sw1"), ConnProtocol::ssh);
    tabs.openSession(core, mainWindowID);
    auto ssh = tabs.selectedTab(mainWindowID);

    row(*ssh, "cloneSessionItem").action();
    EXPECT_EQ(tabs.tabsInWindow(mainWindowID).size(), 2);
    // Selects the original explicitly, so the next step doesn't depend on which tab is selected
    // after cloning.
    tabs.selectTab(ssh->id(), mainWindowID);

    row(*ssh, "cloneInNewWindowItem").action();
    // The main window plus the one opened for the clone; the newest comes last in the list.
    ASSERT_EQ(windows.openWindowIDs().size(), 2);
    const QUuid cloneWindow = windows.openWindowIDs().last();
    const auto clone = tabs.selectedTab(cloneWindow);
    ASSERT_TRUE(clone);
    // A clone is a separate tab with its own id but an equal session.
    EXPECT_NE(clone->id(), ssh->id());
    EXPECT_EQ(clone->session(), ssh->session());
    EXPECT_EQ(tabs.tabsInWindow(cloneWindow).size(), 1);

    // A web page whose origin is open already is brought forward: no new, empty window.
    Session portal = session(QStringLiteral("portal"), ConnProtocol::web, QString());
    portal.webAddresses = {QStringLiteral("https://10.0.0.9")};
    tabs.openSession(portal, mainWindowID);
    auto web = tabs.selectedTab(mainWindowID);
    ASSERT_TRUE(web && web->isWeb());
    // Taken after the portal tab is open, so any further tab made by the call below would change
    // the count.
    const qsizetype tabCount = tabs.tabs().size();
    TabActions::cloneInNewWindow(*web, tabs, sheets);
    EXPECT_EQ(windows.openWindowIDs().size(), 2);
    EXPECT_EQ(tabs.tabs().size(), tabCount);

    // The only tab of a window goes to a new window; the old one keeps none.
    row(*clone, "sendToNewWindowItem").action();
    EXPECT_TRUE(tabs.tabsInWindow(cloneWindow).isEmpty());
    // The same tab object reports a new window ID, which shows it was moved and not closed and
    // opened again.
    const QUuid moved = clone->windowID();
    EXPECT_NE(moved, cloneWindow);
    EXPECT_TRUE(windows.window(moved));
    EXPECT_EQ(tabs.selectedTab(moved), clone);
}

TEST_F(TabMenuTest, WebAddressItemComparesAddressesByKey)
{
    Session device = session(QStringLiteral("core-sw1"), ConnProtocol::ssh, QStringLiteral("10.0.0.1"));
    device.webAddresses = {QStringLiteral("https://10.0.0.1"), QStringLiteral("http://10.0.0.1:8080/")};
    library.setSessions({device});
    struct Case
    {
        QString page;
        QString title;
        bool enabled;
    };
    // The case that adds an address comes last, so the ones before it are compared with just the
    // two original addresses.
    const QList<Case> cases {
        {"https://10.0.0.1:443/", "Already in “core-sw1” Web Pages", false},
        {"HTTP://10.0.0.1:8080", "Already in “core-sw1” Web Pages", false},
        {"https://10.0.0.1:8443", "Add to “core-sw1” Web Pages", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.page));
        // The page's session is derived from the device, which lets the row name core-sw1 as the
        // session to add to.
        const std::optional<Session> derived = SessionLibrary::webSessionFor(device, QUrl(c.page));
        ASSERT_TRUE(derived);
        auto tab = addTab(*derived);
        const MenuRow item = row(*tab, "webAddressItem");
        EXPECT_EQ(item.title, c.title);
        EXPECT_EQ(item.enabled, c.enabled);
        EXPECT_EQ(item.help,
                  "Save this page's address (with its port) to the session, so Open Web Page lists it");
        if (c.enabled) {
            item.action();
            // The two original addresses and the new one. The row is then fetched again, because
            // item still holds the enabled state from before the addition.
            EXPECT_EQ(library.sessions().first().webAddresses.size(), 3);
            EXPECT_FALSE(row(*tab, "webAddressItem").enabled);
        }
        row(*tab, "openInBrowserItem").action();
        // The expected text goes through QUrl too, because QUrl writes the scheme in lower case:
        // HTTP becomes http.
        EXPECT_EQ(app.opened.last(), "browser " + QUrl(c.page).toString());
        tabs.closeTab(*tab);
    }

    // This page has a session of its own that was neither saved nor derived from a saved one, so
    // there is no list to add it to.
    Session loose = session(QStringLiteral("portal"), ConnProtocol::web, QString());
    loose.webAddresses = {QStringLiteral("https://10.0.0.9")};
    auto tab = addTab(loose);
    const MenuRow item = row(*tab, "webAddressItem");
    EXPECT_EQ(item.title, "Add to Session's Web Pages");
    EXPECT_FALSE(item.enabled);
    EXPECT_EQ(item.help, "This page isn't from a saved session");
}

// The menu's form depends on the session: two addresses give a submenu, a single one gives a plain
// row, and web and serial sessions give no rows.
TEST_F(TabMenuTest, WebPageMenuOffersTheSessionsAddresses)
{
    Session two = session(QStringLiteral("core-sw1"), ConnProtocol::ssh, QStringLiteral("10.0.0.1"));
    two.webAddresses = {QStringLiteral("https://10.0.0.1"), QStringLiteral("https://10.0.0.1:8443")};
    const QList<MenuRow> submenu = WebPageMenu::rows(tabs, two, mainWindowID);
    ASSERT_EQ(submenu.size(), 1);
    EXPECT_EQ(submenu.first().kind, MenuRow::Kind::submenu);
    QMenu parent;
    QMenu* sub = submenu.first().submenu(parent);
    ASSERT_EQ(sub->actions().size(), 2);
    EXPECT_EQ(sub->actions().at(1)->text(), "https://10.0.0.1:8443");
    // Triggers the second entry as a click would; the recorded open shows that each entry keeps
    // its own address.
    sub->actions().at(1)->trigger();
    EXPECT_EQ(app.opened.last(), "tab 10.0.0.1:8443");

    // No address is set here, so the row offers https with the session's host.
    const Session one = session(QStringLiteral("edge"), ConnProtocol::ssh, QStringLiteral("10.0.0.2"));
    const QList<MenuRow> single = WebPageMenu::rows(tabs, one, mainWindowID);
    ASSERT_EQ(single.size(), 1);
    EXPECT_EQ(single.first().title, "Open Web Page");
    EXPECT_EQ(single.first().help, "Open https://10.0.0.2 in a Vornhelm tab");

    Session web = session(QStringLiteral("portal"), ConnProtocol::web, QString());
    web.webAddresses = {QStringLiteral("https://10.0.0.9")};
    // Empty although this session has an address: a web session is itself a page.
    EXPECT_TRUE(WebPageMenu::rows(tabs, web, mainWindowID).isEmpty());
    EXPECT_TRUE(WebPageMenu::rows(tabs, session("console", ConnProtocol::serial), mainWindowID).isEmpty());
}

} // namespace
