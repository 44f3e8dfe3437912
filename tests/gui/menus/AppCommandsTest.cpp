/*
 * Exercises the application menus through two routes. Some tests ask AppCommands for its rows and
 * call their actions directly; others install a menu bar in a ContentView and trigger its QActions
 * or send it key events. The fixture gives each test its own model, and the tests then read the
 * effects back from the tabs, library, settings, sheet requests, clipboard or files. Tests that
 * send keys first open a window, install the bar and wait until that window is active, because Qt
 * matches window shortcuts only there.
 */
#include "gui/app/AppCommands.h"
#include "SocatProcess.h"
#include "TestAppModel.h"
#include "core/app/MenuFeatures.h"
#include "core/model/SessionPaths.h"
#include "core/platform/AppVersion.h"
#include "core/sidebar/SidebarState.h"
#include "gui/platform/KeyShortcuts.h"
#include "gui/window/ContentView.h"
#include "gui/window/SheetContents.h"
#include "gui/window/WindowRegistry.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Declaration order matters: the references are initialised from app.model, so app comes first.
// Members are destroyed in reverse, so commands goes before the model it was built on.
struct AppCommandsTest : ::testing::Test
{
    TestAppModel app;
    TabsAndWindows& tabs = app.model->tabsAndWindows();
    SessionLibrary& library = app.model->sessionLibrary();
    SheetRequests& sheets = app.model->sheetRequests();
    // Texts handed to the alert hook, in order; the title is dropped. An empty list shows that a
    // result was reported some other way.
    QStringList alerts;
    std::unique_ptr<AppCommands> commands;

    void SetUp() override
    {
        // Keeps the log folder under the test's own directory; a test that needs another path sets
        // the key again.
        app.defaults.set("logFolderPath", app.dir.filePath("logs"));
        // A row that opens a sheet may stay disabled until a builder for its kind is registered,
        // as the commandEditor check further down shows. Empty dialogs are enough here, since the
        // tests look at requests and row states and not at sheet contents.
        for (SheetKind kind : {SheetKind::sessionEditor, SheetKind::quickConnect, SheetKind::shareLog})
            SheetContents::of(sheets).add(kind, [](QWidget* window) { return new QDialog(window); });
        // The hook captures this, which is valid because the fixture owns commands and so outlives
        // it.
        AppCommands::Hooks hooks;
        hooks.alert = [this](const QString&, const QString& text) { alerts << text; };
        commands = std::make_unique<AppCommands>(*app.model, hooks);
    }

    // Windows and sheets closed by a test go while the model they show still lives.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Builds the session only; whether it counts as saved is up to the caller, which puts it in
    // the library or leaves it out.
    Session session(const QString& name, ConnProtocol proto)
    {
        Session s = app.make(name);
        s.proto = proto;
        s.host = QStringLiteral("127.0.0.1");
        if (proto == ConnProtocol::web)
            s.webAddresses = {QStringLiteral("https://10.0.0.9")};
        return s;
    }

    // The numeric value appears in the trace of a failing case: 0 is connecting, 1 connected, 2
    // disconnected.
    enum class State {
        connecting,
        connected,
        disconnected
    };

    // A selected tab of the session in the main window, in that state; a silent transport under it.
    std::shared_ptr<TerminalSession> openTab(const Session& s, State state)
    {
        // The tab is built by hand and connect() is not called, so it stays in its initial state,
        // which the cases treat as connecting. This skips openSession, so the window and the
        // selection have to be set here too.
        if (state == State::connecting) {
            TabServices services;
            services.defaults = &app.defaults;
            auto tab = TerminalSession::create(s, services);
            tab->setWindowID(mainWindowID);
            // setTabs takes the whole list, so the existing tabs are passed along with the new
            // one; passing the new tab alone would drop the others.
            tabs.setTabs(tabs.tabs() + QList<std::shared_ptr<TerminalSession>> {tab});
            tabs.selectTab(tab->id(), mainWindowID);
            return tab;
        }
        // openSession selects the tab it opens, so the new tab is read back as the window's
        // selection. The result may be null, which is why the next step tests it and the table
        // test asserts it.
        tabs.openSession(s, mainWindowID);
        auto tab = tabs.selectedTab(mainWindowID);
        // Reports a closed transport straight to the tab, which reaches the disconnected state
        // without a real connection having to drop.
        if (tab && state == State::disconnected)
            tab->transportClosed(QStringLiteral("Connection closed"));
        return tab;
    }

    // The names of the enabled rows.
    static QStringList enabled(const QList<MenuRow>& rows)
    {
        // Only rows of kind action count, and submenus are not entered. Menu order is kept, so
        // comparing the joined names also checks the order of the rows.
        QStringList names;
        for (const MenuRow& row : rows)
            if (row.kind == MenuRow::Kind::action && row.enabled)
                names << row.name;
        return names;
    }

    static QAction* action(QMenuBar* bar, const QString& name)
    {
        // findChildren searches recursively, so items in submenus are found as well. The result is
        // null when no action has the name.
        for (QAction* each : bar->findChildren<QAction*>())
            if (each->objectName() == name)
                return each;
        return nullptr;
    }
};

// Walks a table of protocol, saved flag and connection state, and compares the complete list of
// enabled rows. A row that is missing, extra or out of order fails its case.
TEST_F(AppCommandsTest, SessionMenuStatesFollowTheSelectedTab)
{
    // The two lists differ only in disconnectItem, which is enabled just while the tab is
    // connected.
    const QString onAnyTab
        = "reconnectItem cloneSessionItem cloneInNewWindowItem sendToNewWindowItem closeTabItem";
    const QString connected = "reconnectItem disconnectItem cloneSessionItem cloneInNewWindowItem "
                              "sendToNewWindowItem closeTabItem";
    const QString logging = "toggleLoggingItem logSessionAsItem shareLogItem";
    const QString rest = "biggerTextItem smallerTextItem defaultTextSizeItem clearScrollbackItem findItem";
    // The saved flag picks one of two rows: editSessionItem for a session in the library,
    // saveTabItem for one that is not.
    struct Case
    {
        ConnProtocol proto;
        bool saved;
        State state;
        QString expected;
    };
    // For example, an unsaved Telnet tab that is connected expects the connected list, then
    // saveTabItem, the three logging rows, sendBreakItem and the text rows; once disconnected it
    // loses disconnectItem and sendBreakItem. SFTP and web tabs have neither logging nor text
    // rows.
    const QList<Case> cases {
        {ConnProtocol::ssh, true, State::connecting, onAnyTab + " editSessionItem " + logging + " " + rest},
        {ConnProtocol::ssh, true, State::connected, connected + " editSessionItem " + logging + " " + rest},
        {ConnProtocol::ssh, true, State::disconnected, onAnyTab + " editSessionItem " + logging + " " + rest},
        // A Quick Connect: not saved; Telnet has a break while its connection is up.
        {ConnProtocol::telnet, false, State::connecting, onAnyTab + " saveTabItem " + logging + " " + rest},
        {ConnProtocol::telnet, false, State::connected,
         connected + " saveTabItem " + logging + " sendBreakItem " + rest},
        {ConnProtocol::telnet, false, State::disconnected, onAnyTab + " saveTabItem " + logging + " " + rest},
        {ConnProtocol::sftp, true, State::connecting, onAnyTab + " editSessionItem"},
        {ConnProtocol::sftp, true, State::disconnected, onAnyTab + " editSessionItem"},
        {ConnProtocol::web, false, State::connecting, onAnyTab + " saveTabItem"},
        {ConnProtocol::web, false, State::disconnected, onAnyTab + " saveTabItem"},
    };
    EXPECT_TRUE(enabled(commands->sessionRows()).isEmpty());
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(toText(c.proto) + QStringLiteral(" state %1").arg(int(c.state))));
        const Session s = session("r1", c.proto);
        // Done before the rows are read, because the library's contents decide between the edit
        // and the save row.
        library.setSessions(c.saved ? QList<Session> {s} : QList<Session> {});
        auto tab = openTab(s, c.state);
        ASSERT_TRUE(tab);
        EXPECT_EQ(enabled(commands->sessionRows()).join(' ').toStdString(), c.expected.toStdString());
        // Leaves no tab behind, so the next case starts clean and the check after the loop sees a
        // window without tabs.
        tabs.closeTab(*tab);
    }
    EXPECT_TRUE(enabled(commands->sessionRows()).isEmpty());
    // Without a tab the logging rows read as their disabled items.
    const QStringList titles = shownMenuTitles(commands->sessionRows());
    EXPECT_TRUE(titles.contains("Start Logging (disabled)"));
    EXPECT_TRUE(titles.contains("Show Log in File Manager (disabled)"));
}

// Covers two commands on one connected tab: cloning into a new window, where each use must make
// another window, and going back to the default text size.
TEST_F(AppCommandsTest, CloneInNewWindowTwiceAndDefaultTextSize)
{
    WindowRegistry windows(*app.model);
    ContentView* main = windows.open(mainWindowID);
    commands->install(*main);
    auto tab = openTab(session("core-sw1", ConnProtocol::ssh), State::connected);
    QMenuBar* bar = main->menuBar();
    action(bar, "cloneInNewWindowItem")->trigger();
    action(bar, "cloneInNewWindowItem")->trigger();
    const QList<QUuid> ids = windows.openWindowIDs();
    // The main window plus one for each trigger. The main window comes first in the list, so
    // mid(1) below leaves just the clones' windows.
    ASSERT_EQ(ids.size(), 3);
    for (const QUuid& id : ids.mid(1)) {
        const auto clones = tabs.tabsInWindow(id);
        ASSERT_EQ(clones.size(), 1);
        // A clone is a tab object of its own; the original is not moved into the new window.
        EXPECT_NE(clones.first(), tab);
        EXPECT_EQ(tabs.selectedTab(id), clones.first());
    }

    // The clones' windows came after this one, so the main window and its tab are made current
    // again before a command that acts on the selected tab.
    tabs.setActiveWindowID(mainWindowID);
    tabs.selectTab(tab->id(), mainWindowID);
    // Each pair is the stored setting and the size expected on the tab: a stored 6 is not used and
    // gives 14, while a stored 8 is applied as it is.
    for (const auto& [stored, applied] : {std::pair {6.0, 14.0}, std::pair {8.0, 8.0}}) {
        app.defaults.set("defaultFontSize", stored);
        // Starts each round from size 20, which neither pair expects, so the check passes only if
        // the command really changed the size.
        tabs.setTabFont(*tab, std::nullopt, 20);
        commands->refresh();
        action(bar, "defaultTextSizeItem")->trigger();
        EXPECT_EQ(tab->session().fontSize, applied);
    }
}

// Uses a real TCP peer that writes what it receives to a file, because the point is that clearing
// the scrollback puts no bytes on the wire. The output itself is fed to the tab by hand.
TEST_F(AppCommandsTest, ClearScrollbackSendsNothingAndCopyAllOutputCopiesTheOutput)
{
    const QString received = app.dir.filePath("received.bin");
    const quint16 port = SocatProcess::freePort();
    SocatProcess socat;
    // With -u, socat copies one way only, from the listening socket to the file. Waiting for its
    // "listening on" message keeps the tab from connecting before the port is open.
    ASSERT_TRUE(
        socat.start({QStringLiteral("-u"), QStringLiteral("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr").arg(port),
                     QStringLiteral("OPEN:%1,creat,append").arg(received)},
                    "listening on"));
    Session s = session("peer", ConnProtocol::raw);
    s.port = port;
    TabServices services;
    services.defaults = &app.defaults;
    auto tab = TerminalSession::create(s, services);
    tab->setWindowID(mainWindowID);
    tabs.setTabs({tab});
    tabs.selectTab(tab->id(), mainWindowID);
    tab->connect();
    // Waits for the peer's side of the connection, so that anything the tab sent afterwards would
    // reach the file.
    ASSERT_TRUE(QTest::qWaitFor([&] { return socat.diagnostics().contains("accepting connection"); }, 5000));

    const auto fill = [&] {
        QByteArray lines;
        for (int i = 0; i < 120; ++i)
            lines += "line " + QByteArray::number(i) + "\r\n";
        tab->receive(lines + "sw1#");
    };
    // Looks at top-level rows only and returns an empty row when the name is absent. The rows are
    // asked for again at each use, so their state is current.
    const auto row = [&](const QList<MenuRow>& rows, const QString& name) {
        for (const MenuRow& each : rows)
            if (each.name == name)
                return each;
        return MenuRow {};
    };
    fill();
    row(commands->fileRows(nullptr), "copyAllOutputItem").action();
    EXPECT_EQ(QApplication::clipboard()->text(), tab->outputText());

    row(commands->sessionRows(), "clearScrollbackItem").action();
    EXPECT_FALSE(tab->outputText().contains("line 0\n"));
    EXPECT_TRUE(tab->outputText().contains("sw1#"));

    // Disconnected, it clears the same way.
    tab->disconnect();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return tab->status().kind == TerminalSession::Status::Kind::disconnected; }, 5000));
    fill();
    row(commands->sessionRows(), "clearScrollbackItem").action();
    EXPECT_FALSE(tab->outputText().contains("line 0\n"));
    // The peer ends once the connection has closed, with all it received in the file.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !socat.isRunning(); }, 5000));
    // The file counts as empty in two ways: it was never created, or it was created and nothing
    // was written to it.
    QFile file(received);
    EXPECT_TRUE(!file.exists() || (file.open(QIODevice::ReadOnly) && file.readAll().isEmpty()));
}

// The import result has two outlets: the sidebar of the active window when there is one, otherwise
// an alert. Both are checked, along with the import running just once however many sidebars exist.
TEST_F(AppCommandsTest, ImportHostsRunsOnceInASidebarOrTellsTheResultInAnAlert)
{
    QDir home(QDir::homePath());
    ASSERT_TRUE(home.mkpath(".ssh"));
    QFile config(home.filePath(".ssh/config"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("Host lab-r1\n  HostName 10.0.0.1\n  User admin\n");
    // Closing flushes the buffered text, so the import reads the complete entry.
    config.close();
    // Builds the File rows anew on each call, so the import row reflects the sidebars and library
    // of that moment.
    const auto row = [&](const QString& name) {
        for (const MenuRow& each : commands->fileRows(nullptr))
            if (each.name == name)
                return each;
        return MenuRow {};
    };
    {
        // Two windows with a sidebar each: one import, one message, in the active window's.
        const QUuid other = QUuid::createUuid();
        // Both sidebars live only in this block. When it ends they are destroyed, and the imports
        // after it have no sidebar to report to.
        SidebarState first(app.defaults, library, tabs, sheets, other, app.clock);
        SidebarState active(app.defaults, library, tabs, sheets, mainWindowID, app.clock);
        row("importSSHConfigItem").action();
        // One host, although two sidebars were there to respond to the command.
        EXPECT_EQ(library.sessions().size(), 1);
        EXPECT_FALSE(first.importMessage());
        EXPECT_EQ(active.importMessage(), "Imported 1 host from ~/.ssh/config.");
        EXPECT_TRUE(alerts.isEmpty());
    }
    // Empties the library so the same host counts as new again. The first import then adds it and
    // the second finds nothing new, which gives the two alerts expected below, in that order.
    library.setSessions({});
    row("importSSHConfigItem").action();
    row("importSSHConfigItem").action();
    QFile::remove(config.fileName());
    EXPECT_EQ(alerts,
              (QStringList {"Imported 1 host from ~/.ssh/config.", "No new hosts found in ~/.ssh/config."}));
    EXPECT_EQ(library.sessions().size(), 1);
}

TEST_F(AppCommandsTest, KeysAreUniqueLeaveTheTerminalItsKeysAndFireFromAUSKeyboard)
{
    // The table: unique, never a key the program in the terminal needs, never a desktop chord.
    QSet<QKeyCombination> seen;
    // Chords that Linux desktops commonly take for themselves, such as Ctrl+Alt+T for a terminal
    // or Ctrl+Alt+L for locking the screen.
    const QList<QKeyCombination> desktop {Qt::CTRL | Qt::ALT | Qt::Key_T, Qt::CTRL | Qt::ALT | Qt::Key_L,
                                          Qt::CTRL | Qt::ALT | Qt::Key_Delete,
                                          Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_R};
    for (KeyShortcut shortcut : allKeyShortcuts()) {
        for (const QKeySequence& sequence : keySequences(shortcut)) {
            SCOPED_TRACE(sequence.toString().toStdString());
            // Each sequence must be a single chord, because the checks look only at its first
            // combination.
            ASSERT_EQ(sequence.count(), 1);
            const QKeyCombination keys = sequence[0];
            EXPECT_FALSE(seen.contains(keys));
            seen.insert(keys);
            const Qt::KeyboardModifiers mods = keys.keyboardModifiers();
            const int key = keys.key();
            const bool letterOrDigit
                = (key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9);
            const bool bracketOrSlash = key == Qt::Key_BracketLeft || key == Qt::Key_BracketRight
                || key == Qt::Key_Backslash || key == Qt::Key_Slash;
            if (mods.testFlag(Qt::ControlModifier) && !mods.testFlag(Qt::ShiftModifier)) {
                EXPECT_FALSE(letterOrDigit || bracketOrSlash);
            }
            // Terminal programs read Alt with a key as Meta, so a menu key may use Alt only
            // together with Ctrl.
            if (mods.testFlag(Qt::AltModifier)) {
                EXPECT_TRUE(mods.testFlag(Qt::ControlModifier));
            }
            EXPECT_FALSE(desktop.contains(keys));
        }
    }

    // Every menu key fires its item from the key events a US keyboard sends.
    for (const char* id : {"network-adapters", "compare-configs", "monitoring", "settings"})
        sheets.registerWindow(QString::fromLatin1(id));
    for (SheetKind kind : {SheetKind::import})
        SheetContents::of(sheets).add(kind, [](QWidget* window) { return new QDialog(window); });
    WindowRegistry windows(*app.model);
    ContentView* main = windows.open(mainWindowID);
    QMenuBar* bar = commands->install(*main);
    // A connected Telnet tab, because that is the state in the table above where sendBreakItem is
    // enabled too.
    auto telnet = openTab(session("sw", ConnProtocol::telnet), State::connected);
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    commands->refresh();
    // Commands that would open or close windows or tabs, or change the window's state, and so
    // disturb the loop below. Two of them, closing the tab and closing the window, are tried at
    // the end instead.
    const QSet<QString> openingWindows {"newWindowItem",        "closeWindowItem",     "closeTabItem",
                                        "cloneInNewWindowItem", "sendToNewWindowItem", "newLocalShellItem",
                                        "fullScreenItem"};
    // Counts the sequences tried, so the test can't pass by skipping nearly every item.
    int checked = 0;
    for (QAction* each : bar->findChildren<QAction*>()) {
        if (each->shortcuts().isEmpty() || openingWindows.contains(each->objectName()))
            continue;
        if (each->objectName() == "nextTabItem") {
            for (QWidget* w : QApplication::allWidgets())
                for (QAction* a : w->actions())
                    if (a->shortcuts().contains(each->shortcut()))
                        fprintf(stderr, "DBG %s in %s %s\n", qPrintable(a->objectName()),
                                w->metaObject()->className(), qPrintable(w->objectName()));
        }
        // A nameless item is one of a menu drawn again meanwhile (a clone adds to the tab list).
        if (!each->isEnabled() || !each->isVisible() || each->objectName().isEmpty())
            continue;
        for (const QKeySequence& sequence : each->shortcuts()) {
            SCOPED_TRACE((each->objectName() + " " + sequence.toString()).toStdString());
            // Exactly one trigger is wanted. A key shared by two active items is ambiguous to Qt,
            // which then triggers neither, and the count would be 0.
            QSignalSpy fired(each, &QAction::triggered);
            QTest::keyClick(bar, sequence[0].key(), sequence[0].keyboardModifiers());
            EXPECT_EQ(fired.count(), 1);
            ++checked;
            // The command may have opened a modal dialog, which would block the next key. Closing
            // one can uncover another, so the loop asks again until none is left.
            for (QWidget* popup = QApplication::activeModalWidget(); popup;
                 popup = QApplication::activeModalWidget())
                popup->close();
            // Puts back the starting point, since the command just fired may have moved the focus
            // or changed the selected tab.
            main->activateWindow();
            tabs.selectTab(telnet->id(), mainWindowID);
            commands->refresh();
        }
    }

    // The File, Edit, Session, Commands and Window keys with their US forms, less those that open
    // windows or need focus.
    EXPECT_GE(checked, 30);

    // Ctrl+Shift+W closes the tab, Ctrl+Shift+Q the window.
    QTest::keyClick(bar, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(tabs.tab(telnet->id()));
    QTest::keyClick(bar, Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier);
    // The window may not be gone when the key event returns, so the check allows it up to two
    // seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return windows.openWindowIDs().isEmpty(); }, 2000));
}

// Records the addresses handed to the desktop, by scheme.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
    // Qt calls the handler by its name, so record has to stay a slot taking a QUrl. While the
    // handlers are set, addresses with these schemes come here and no browser or file manager
    // opens.
    UrlRecorder()
    {
        for (const char* scheme : {"file", "https", "http"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "record");
    }
    // The handlers are global and refer to this object, so they must be removed before it goes.
    ~UrlRecorder() override
    {
        for (const char* scheme : {"file", "https", "http"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
public Q_SLOTS:
    void record(const QUrl& url) { urls << url; }
};

// A row of the rows by name, looking into submenus; an empty row when there is none.
MenuRow findRow(const QList<MenuRow>& rows, const QString& name)
{
    // Depth first, in menu order: a row's own name is compared before its submenu is built, and
    // the first match wins.
    for (const MenuRow& row : rows) {
        if (row.name == name)
            return row;
        if (row.children) {
            // An empty name is the sign for "not found", so the search goes on with the next row.
            if (MenuRow inner = findRow(row.children(), name); !inner.name.isEmpty())
                return inner;
        }
    }
    return {};
}

TEST_F(AppCommandsTest, WindowMenuListsTheTabsWithTheirKeys)
{
    WindowRegistry windows(*app.model);
    ContentView* main = windows.open(mainWindowID);
    QMenuBar* bar = commands->install(*main);
    // Shown rows after Next and Previous: (title, checked, key).
    const auto listed = [&] {
        // Each entry is the title, a star if checked, and the first key, as in "sw12*
        // Ctrl+Shift+9". The prefix test leaves out Next, Previous and the other Window rows.
        QStringList out;
        for (const MenuRow& row : commands->windowRows()) {
            if (row.name.startsWith("tabItem"))
                out << row.title + (row.checked ? "*" : "") + " " + row.shortcuts.value(0).toString();
        }
        return out;
    };
    QList<std::shared_ptr<TerminalSession>> opened;
    for (int i = 1; i <= 12; ++i) {
        opened << openTab(session(QStringLiteral("sw%1").arg(i), ConnProtocol::ssh), State::connected);
        opened.last()->setTitle(QStringLiteral("sw%1").arg(i));
    }
    // Twelve tabs: the first eight and the last, whose key is the ninth.
    opened[2]->setTitle(QString());
    tabs.selectTab(opened[11]->id(), mainWindowID);
    // The third title was emptied, so its row falls back to the tab's position, "Tab 3". Tabs 9 to
    // 11 are not listed.
    EXPECT_EQ(listed(),
              (QStringList {"sw1 Ctrl+Shift+1", "sw2 Ctrl+Shift+2", "Tab 3 Ctrl+Shift+3", "sw4 Ctrl+Shift+4",
                            "sw5 Ctrl+Shift+5", "sw6 Ctrl+Shift+6", "sw7 Ctrl+Shift+7", "sw8 Ctrl+Shift+8",
                            "sw12* Ctrl+Shift+9"}));
    // Selects the first tab so that the key press below has to change the selection to pass.
    tabs.selectTab(opened[0]->id(), mainWindowID);
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    QTest::keyClick(bar, Qt::Key_9, Qt::ControlModifier | Qt::ShiftModifier);
    // Key 9 means the last tab, index 11 here, and not the ninth.
    EXPECT_EQ(tabs.selectedTab(mainWindowID), opened[11]);
    // Choosing the checked item keeps it selected.
    commands->refresh();
    // Triggering a checkable action flips its check mark, but the tab it stands for must remain
    // selected.
    action(bar, "tabItem9")->trigger();
    EXPECT_EQ(tabs.selectedTab(mainWindowID), opened[11]);
    QTest::keyClick(bar, Qt::Key_3, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(tabs.selectedTab(mainWindowID), opened[2]);
    QTest::keyClick(bar, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(tabs.selectedTab(mainWindowID), opened[3]) << "Next Tab";

    // Nine tabs: all of them.
    for (int i = 9; i < 12; ++i)
        tabs.closeTab(*opened[i]);
    // With tabs 10 to 12 closed, the ninth tab is also the last one, so sw9 now holds key 9.
    EXPECT_EQ(listed().size(), 9);
    EXPECT_EQ(listed().last(), "sw9 Ctrl+Shift+9");
    QTest::keyClick(bar, Qt::Key_9, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(tabs.selectedTab(mainWindowID), opened[8]);
    QTest::keyClick(bar, Qt::Key_At, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(tabs.selectedTab(mainWindowID), opened[1]) << "Shift+2 as a US keyboard reports it";
}

TEST_F(AppCommandsTest, NextAndPreviousTabWrapAndStartFromTheFirst)
{
    // The actions are fetched once, before there is a tab, and used throughout. They must
    // therefore look up the tabs when called and not when the rows are built.
    const auto next = findRow(commands->windowRows(), "nextTabItem").action;
    const auto previous = findRow(commands->windowRows(), "previousTabItem").action;
    next();
    previous();
    EXPECT_FALSE(tabs.selectedTab(mainWindowID)) << "no tabs: nothing happens";

    auto only = openTab(session("one", ConnProtocol::ssh), State::connected);
    tabs.selectTab(std::nullopt, mainWindowID);
    next();
    EXPECT_EQ(tabs.selectedTab(mainWindowID), only) << "alone, Next picks the first";
    auto second = openTab(session("two", ConnProtocol::ssh), State::connected);
    auto third = openTab(session("three", ConnProtocol::ssh), State::connected);
    // openTab selects what it opens, so the third tab is current at this point.
    next();
    EXPECT_EQ(tabs.selectedTab(mainWindowID), only) << "from the last, Next wraps to the first";
    previous();
    EXPECT_EQ(tabs.selectedTab(mainWindowID), third) << "from the first, Previous wraps to the last";
    // No selection counts as standing on the first tab, index 0. With three tabs Next goes to
    // index 1 and Previous wraps to index 2; with the single tab earlier, Next wrapped back to
    // index 0.
    tabs.selectTab(std::nullopt, mainWindowID);
    next();
    EXPECT_EQ(tabs.selectedTab(mainWindowID), second) << "none selected: Next picks the second";
    tabs.selectTab(std::nullopt, mainWindowID);
    previous();
    EXPECT_EQ(tabs.selectedTab(mainWindowID), third) << "none selected: Previous picks the last";
}

TEST_F(AppCommandsTest, ButtonBarsHaveNineKeysAndShowAllWritesOnce)
{
    ButtonBars& bars = app.model->buttonBars();
    // Starts from no bars, so the numbers in the titles match the positions.
    bars.setBars({});
    // Even-numbered bars are visible and odd ones hidden, which gives the stars in the expected
    // list.
    for (int i = 1; i <= 11; ++i)
        bars.addBar(QStringLiteral("Bar %1").arg(i), i % 2 == 0);
    const QList<MenuRow> rows = findRow(commands->commandsRows(), "buttonBarsMenu").children();
    QStringList keys;
    for (const MenuRow& row : rows) {
        if (row.name.startsWith("barItem"))
            keys << row.title + (row.checked ? "*" : "") + " " + row.shortcuts.value(0).toString();
    }
    // Bars 10 and 11 are listed without a key, so their entries end in the separating space.
    EXPECT_EQ(keys,
              (QStringList {"Bar 1 Ctrl+Alt+Shift+1", "Bar 2* Ctrl+Alt+Shift+2", "Bar 3 Ctrl+Alt+Shift+3",
                            "Bar 4* Ctrl+Alt+Shift+4", "Bar 5 Ctrl+Alt+Shift+5", "Bar 6* Ctrl+Alt+Shift+6",
                            "Bar 7 Ctrl+Alt+Shift+7", "Bar 8* Ctrl+Alt+Shift+8", "Bar 9 Ctrl+Alt+Shift+9",
                            "Bar 10* ", "Bar 11 "}));

    // Six bars are hidden at this point, yet one signal is expected: the command must change them
    // in a single assignment and not bar by bar.
    QSignalSpy assigned(&bars, &ButtonBars::barsChanged);
    findRow(rows, "showAllBarsItem").action();
    EXPECT_EQ(assigned.count(), 1);
    for (const CommandBar& bar : bars.bars())
        EXPECT_TRUE(bar.visible);
    QFile file(app.dir.filePath("data/button-bars.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A plain text search, which relies on the file being written as compact JSON with no space
    // after the colon.
    EXPECT_FALSE(file.readAll().contains("\"visible\":false"));
    // Hides Bar 3 again, which the key test at the end depends on.
    findRow(rows, "barItem3").action();
    EXPECT_FALSE(bars.bars()[2].visible);

    // The keys work while the menu is closed, and follow a bar added later.
    WindowRegistry windows(*app.model);
    ContentView* main = windows.open(mainWindowID);
    QMenuBar* bar = commands->install(*main);
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    QTest::keyClick(bar, Qt::Key_1, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_FALSE(bars.bars()[0].visible);
    // Bar 3 moves from index 2 to index 1, so key 2 now belongs to it. It was hidden above, and
    // pressing the key shows it.
    bars.deleteBar(bars.bars()[0].id);
    QTest::keyClick(bar, Qt::Key_2, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_TRUE(bars.bars()[1].visible) << "the third bar, now second, was hidden";
}

TEST_F(AppCommandsTest, PickersAndTogglesReadAndWriteTheirKeys)
{
    WindowRegistry windows(*app.model);
    ContentView* main = windows.open(mainWindowID);
    // Removes any stored layout, so the first check sees the default.
    app.defaults.remove("panelLayout");
    QMenuBar* bar = commands->install(*main);
    // Reads the check marks without calling refresh(), so the menu has to follow a changed setting
    // by itself.
    const auto checkedIn = [&](const QString& menuName) {
        QStringList titles;
        QAction* menuAction = action(bar, menuName);
        for (QAction* each : menuAction->menu()->actions())
            if (each->isChecked())
                titles << each->text();
        return titles;
    };
    EXPECT_EQ(checkedIn("composeAreaMenu"), QStringList {"Collapse When Not in Use"}) << "the default";
    EXPECT_EQ(checkedIn("panelLayoutMenu"), QStringList {"Sessions Left, Commands Right"});
    app.defaults.set("composeMode", "docked");
    app.defaults.set("commandPanelMode", "docked");
    EXPECT_EQ(checkedIn("composeAreaMenu"), QStringList {"Docked Under Terminal"});
    EXPECT_EQ(checkedIn("commandPanelMenu"), QStringList {"Docked in Window"});
    // A stored value that matches no choice, even an empty one, leaves the whole menu unchecked.
    // Only a missing key reads as the default.
    app.defaults.set("composeMode", "sideways");
    app.defaults.set("panelLayout", "");
    EXPECT_TRUE(checkedIn("composeAreaMenu").isEmpty());
    EXPECT_TRUE(checkedIn("panelLayoutMenu").isEmpty());

    // The item name is the menu's name, a colon and the value it writes, here pairRight.
    action(bar, "panelLayoutMenu:pairRight")->trigger();
    EXPECT_EQ(app.defaults.string("panelLayout"), "pairRight");
    EXPECT_EQ(checkedIn("panelLayoutMenu"), QStringList {"Both on the Right (side by side)"});
    action(bar, "panelLayoutMenu:pairRight")->trigger();
    EXPECT_EQ(checkedIn("panelLayoutMenu"), QStringList {"Both on the Right (side by side)"})
        << "choosing the checked choice keeps it";

    EXPECT_FALSE(action(bar, "showWaitClockItem")->isChecked());
    action(bar, "showWaitClockItem")->trigger();
    // The setting's key is waitClockOn, unlike the item's name; the next check makes sure no key
    // is written under a name taken from the item.
    EXPECT_TRUE(app.defaults.boolean("waitClockOn"));
    EXPECT_FALSE(app.defaults.contains("showWaitClock"));
    EXPECT_TRUE(action(bar, "showWaitClockItem")->isChecked());
    EXPECT_TRUE(action(bar, "showShareLogButtonItem")->isChecked()) << "on by default";
    action(bar, "showShareLogButtonItem")->trigger();
    // An explicit false has to be stored, since a missing key reads as on.
    EXPECT_EQ(app.defaults.object("showShareLogButton"), QVariant(false));

    // Break Time and Games wait for their feature and for breakTimeOn; the first preset has the key.
    EXPECT_FALSE(action(bar, "breakTimeMenu")->isEnabled());
    QStringList started;
    // Captured by reference below, so the test can later change what the feature reports.
    bool playing = false;
    MenuFeatures::BreakTime breakTime;
    breakTime.presetNames = [] { return QStringList {"Lunch", "Coffee"}; };
    breakTime.playing = [&] { return playing; };
    breakTime.start = [&](int i) { started << QString::number(i); };
    breakTime.stop = [&] { started << "stop"; };
    MenuFeatures::of(sheets).provideBreakTime(breakTime);
    MenuFeatures::of(sheets).provide(MenuFeature::games, [&] { started << "games"; });
    // Providing the feature is not enough; breakTimeOn must be set as well before either item is
    // enabled.
    EXPECT_FALSE(action(bar, "breakTimeMenu")->isEnabled());
    EXPECT_FALSE(action(bar, "gamesItem")->isEnabled());
    app.defaults.set("breakTimeOn", true);
    EXPECT_TRUE(action(bar, "breakTimeMenu")->isEnabled());
    EXPECT_TRUE(action(bar, "gamesItem")->isEnabled());
    EXPECT_EQ(action(bar, "breakPresetItem1")->shortcut(), keySequence(KeyShortcut::breakTime));
    EXPECT_TRUE(action(bar, "breakPresetItem2")->shortcut().isEmpty());
    // Items are numbered from 1 and presets from 0, so the second item calls start(1), which is
    // recorded as "1".
    action(bar, "breakPresetItem2")->trigger();
    playing = true;
    // The menu can't notice the local flag changing, so the feature announces it; after that the
    // item that ends the break can be used.
    MenuFeatures::of(sheets).breakTimeChanged();
    action(bar, "endBreakTimeItem")->trigger();
    EXPECT_EQ(started, (QStringList {"1", "stop"}));
}

TEST_F(AppCommandsTest, NewCommandAndNewButtonBarOpenTheirSheets)
{
    EXPECT_FALSE(findRow(commands->commandsRows(), "newCommandItem").enabled) << "no command editor yet";
    SheetContents::of(sheets).add(SheetKind::commandEditor,
                                  [](QWidget* window) { return new QDialog(window); });
    SheetContents::of(sheets).add(SheetKind::barNaming, [](QWidget* window) { return new QDialog(window); });
    // Taken before the command runs, to show that the new command is only a draft held in the
    // sheet requests.
    const qsizetype commandCount = app.model->commandLibrary().commands().size();
    const MenuRow newCommand = findRow(commands->commandsRows(), "newCommandItem");
    ASSERT_TRUE(newCommand.enabled);
    newCommand.action();
    ASSERT_TRUE(sheets.editingCommand());
    const CommandItem& made = *sheets.editingCommand();
    EXPECT_EQ(made.group, "General");
    EXPECT_TRUE(made.name.isEmpty() && made.text.isEmpty());
    EXPECT_TRUE(made.appendEnter);
    EXPECT_EQ(made.lineDelayMs, 0);
    EXPECT_EQ(made.charDelayMs, 0);
    EXPECT_FALSE(made.inButtonBar || made.useSteps);
    EXPECT_EQ(app.model->commandLibrary().commands().size(), commandCount)
        << "nothing saved before the editor saves";
    // Ends the editing request, so that the naming sheet is the only one asked for in the next
    // part.
    sheets.setEditingCommand(std::nullopt);

    WindowRegistry windows(*app.model);
    ContentView* first = windows.open(mainWindowID);
    const QUuid otherID = QUuid::createUuid();
    ContentView* other = windows.open(otherID);
    commands->install(*first);
    QMenuBar* bar = commands->install(*other);
    // The sheet belongs in the active window, so the second window is made active and the check at
    // the end expects its ID.
    tabs.setActiveWindowID(otherID);
    action(bar, "newButtonBarItem")->trigger();
    ASSERT_TRUE(sheets.namingBar());
    // A request without a bar ID and with an empty name is for a new bar.
    EXPECT_FALSE(sheets.namingBar()->barID);
    EXPECT_TRUE(sheets.namingBar()->name.isEmpty());
    // The sheet comes up some time after the request is made, so the test waits for it.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return SheetContents::of(sheets).shownIn(SheetKind::barNaming) == otherID; }));
}

TEST_F(AppCommandsTest, HelpOpensTheWebsiteAndTheLogFolder)
{
    // Created before the first action, so both addresses are recorded and nothing is opened on the
    // desktop.
    UrlRecorder desktop;
    // A nested path that is not created here, so the Help row has to make the folder before
    // opening it.
    const QString folder = app.dir.filePath("logs/deeper");
    app.defaults.set("logFolderPath", folder);
    ASSERT_EQ(logFolderURL(app.defaults), folder);
    findRow(commands->helpRows(), "openLogFolderItem").action();
    EXPECT_TRUE(QFileInfo(folder).isDir());
    findRow(commands->helpRows(), "websiteItem").action();
    EXPECT_EQ(desktop.urls, (QList<QUrl> {QUrl::fromLocalFile(folder), productWebsiteURL()}));
    EXPECT_FALSE(findRow(commands->helpRows(), "shareAppItem").enabled) << "nothing to share it with";

    // Every main window shows the eight menus.
    WindowRegistry windows(*app.model);
    QMenuBar* bar = commands->install(*windows.open(mainWindowID));
    QStringList titles;
    // Removes the ampersand that marks the mnemonic letter, leaving the plain title.
    for (QAction* menu : bar->actions())
        titles << menu->text().remove('&');
    EXPECT_EQ(titles,
              (QStringList {"File", "Edit", "View", "Session", "Compose", "Commands", "Window", "Help"}));
}

} // namespace

#include "AppCommandsTest.moc"
