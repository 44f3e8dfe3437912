#include "gui/app/AppCommands.h"
#include "SocatProcess.h"
#include "TestAppModel.h"
#include "core/sidebar/SidebarState.h"
#include "gui/platform/KeyShortcuts.h"
#include "gui/window/ContentView.h"
#include "gui/window/SheetContents.h"
#include "gui/window/WindowRegistry.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct AppCommandsTest : ::testing::Test
{
    TestAppModel app;
    TabsAndWindows& tabs = app.model->tabsAndWindows();
    SessionLibrary& library = app.model->sessionLibrary();
    SheetRequests& sheets = app.model->sheetRequests();
    QStringList alerts;
    std::unique_ptr<AppCommands> commands;

    void SetUp() override
    {
        app.defaults.set("logFolderPath", app.dir.filePath("logs"));
        for (SheetKind kind : {SheetKind::sessionEditor, SheetKind::quickConnect, SheetKind::shareLog})
            SheetContents::of(sheets).add(kind, [](QWidget* window) { return new QDialog(window); });
        AppCommands::Hooks hooks;
        hooks.alert = [this](const QString&, const QString& text) { alerts << text; };
        commands = std::make_unique<AppCommands>(*app.model, hooks);
    }

    // Windows and sheets closed by a test go while the model they show still lives.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    Session session(const QString& name, ConnProtocol proto)
    {
        Session s = app.make(name);
        s.proto = proto;
        s.host = QStringLiteral("127.0.0.1");
        if (proto == ConnProtocol::web)
            s.webAddresses = {QStringLiteral("https://10.0.0.9")};
        return s;
    }

    enum class State {
        connecting,
        connected,
        disconnected
    };

    // A selected tab of the session in the main window, in that state; a silent transport under it.
    std::shared_ptr<TerminalSession> openTab(const Session& s, State state)
    {
        if (state == State::connecting) {
            TabServices services;
            services.defaults = &app.defaults;
            auto tab = TerminalSession::create(s, services);
            tab->setWindowID(mainWindowID);
            tabs.setTabs(tabs.tabs() + QList<std::shared_ptr<TerminalSession>> {tab});
            tabs.selectTab(tab->id(), mainWindowID);
            return tab;
        }
        tabs.openSession(s, mainWindowID);
        auto tab = tabs.selectedTab(mainWindowID);
        if (tab && state == State::disconnected)
            tab->transportClosed(QStringLiteral("Connection closed"));
        return tab;
    }

    // The names of the enabled rows.
    static QStringList enabled(const QList<MenuRow>& rows)
    {
        QStringList names;
        for (const MenuRow& row : rows)
            if (row.kind == MenuRow::Kind::action && row.enabled)
                names << row.name;
        return names;
    }

    static QAction* action(QMenuBar* bar, const QString& name)
    {
        for (QAction* each : bar->findChildren<QAction*>())
            if (each->objectName() == name)
                return each;
        return nullptr;
    }
};

TEST_F(AppCommandsTest, SessionMenuStatesFollowTheSelectedTab)
{
    const QString onAnyTab
        = "reconnectItem cloneSessionItem cloneInNewWindowItem sendToNewWindowItem closeTabItem";
    const QString connected = "reconnectItem disconnectItem cloneSessionItem cloneInNewWindowItem "
                              "sendToNewWindowItem closeTabItem";
    const QString logging = "toggleLoggingItem logSessionAsItem shareLogItem";
    const QString rest = "biggerTextItem smallerTextItem defaultTextSizeItem clearScrollbackItem findItem";
    struct Case
    {
        ConnProtocol proto;
        bool saved;
        State state;
        QString expected;
    };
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
        library.setSessions(c.saved ? QList<Session> {s} : QList<Session> {});
        auto tab = openTab(s, c.state);
        ASSERT_TRUE(tab);
        EXPECT_EQ(enabled(commands->sessionRows()).join(' ').toStdString(), c.expected.toStdString());
        tabs.closeTab(*tab);
    }
    EXPECT_TRUE(enabled(commands->sessionRows()).isEmpty());
    // Without a tab the logging rows read as their disabled items.
    const QStringList titles = shownMenuTitles(commands->sessionRows());
    EXPECT_TRUE(titles.contains("Start Logging (disabled)"));
    EXPECT_TRUE(titles.contains("Show Log in File Manager (disabled)"));
}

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
    ASSERT_EQ(ids.size(), 3);
    for (const QUuid& id : ids.mid(1)) {
        const auto clones = tabs.tabsInWindow(id);
        ASSERT_EQ(clones.size(), 1);
        EXPECT_NE(clones.first(), tab);
        EXPECT_EQ(tabs.selectedTab(id), clones.first());
    }

    tabs.setActiveWindowID(mainWindowID);
    tabs.selectTab(tab->id(), mainWindowID);
    for (const auto& [stored, applied] : {std::pair {6.0, 14.0}, std::pair {8.0, 8.0}}) {
        app.defaults.set("defaultFontSize", stored);
        tabs.setTabFont(*tab, std::nullopt, 20);
        commands->refresh();
        action(bar, "defaultTextSizeItem")->trigger();
        EXPECT_EQ(tab->session().fontSize, applied);
    }
}

TEST_F(AppCommandsTest, ClearScrollbackSendsNothingAndCopyAllOutputCopiesTheOutput)
{
    const QString received = app.dir.filePath("received.bin");
    const quint16 port = SocatProcess::freePort();
    SocatProcess socat;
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return socat.diagnostics().contains("accepting connection"); }, 5000));

    const auto fill = [&] {
        QByteArray lines;
        for (int i = 0; i < 120; ++i)
            lines += "line " + QByteArray::number(i) + "\r\n";
        tab->receive(lines + "sw1#");
    };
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
    QTest::qWait(200);
    QFile file(received);
    EXPECT_TRUE(!file.exists() || (file.open(QIODevice::ReadOnly) && file.readAll().isEmpty()));
}

TEST_F(AppCommandsTest, ImportHostsRunsOnceInASidebarOrTellsTheResultInAnAlert)
{
    QDir home(QDir::homePath());
    ASSERT_TRUE(home.mkpath(".ssh"));
    QFile config(home.filePath(".ssh/config"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("Host lab-r1\n  HostName 10.0.0.1\n  User admin\n");
    config.close();
    const auto row = [&](const QString& name) {
        for (const MenuRow& each : commands->fileRows(nullptr))
            if (each.name == name)
                return each;
        return MenuRow {};
    };
    {
        // Two windows with a sidebar each: one import, one message, in the active window's.
        const QUuid other = QUuid::createUuid();
        SidebarState first(app.defaults, library, tabs, sheets, other);
        SidebarState active(app.defaults, library, tabs, sheets, mainWindowID);
        row("importSSHConfigItem").action();
        EXPECT_EQ(library.sessions().size(), 1);
        EXPECT_FALSE(first.importMessage());
        EXPECT_EQ(active.importMessage(), "Imported 1 host from ~/.ssh/config.");
        EXPECT_TRUE(alerts.isEmpty());
    }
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
    const QList<QKeyCombination> desktop {Qt::CTRL | Qt::ALT | Qt::Key_T, Qt::CTRL | Qt::ALT | Qt::Key_L,
                                          Qt::CTRL | Qt::ALT | Qt::Key_Delete,
                                          Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_R};
    for (KeyShortcut shortcut : allKeyShortcuts()) {
        for (const QKeySequence& sequence : keySequences(shortcut)) {
            SCOPED_TRACE(sequence.toString().toStdString());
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
    auto telnet = openTab(session("sw", ConnProtocol::telnet), State::connected);
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    commands->refresh();
    const QSet<QString> openingWindows {"newWindowItem",        "closeWindowItem",     "closeTabItem",
                                        "cloneInNewWindowItem", "sendToNewWindowItem", "newLocalShellItem"};
    int checked = 0;
    for (QAction* each : bar->findChildren<QAction*>()) {
        if (each->shortcuts().isEmpty() || openingWindows.contains(each->objectName()))
            continue;
        if (!each->isEnabled())
            continue;
        for (const QKeySequence& sequence : each->shortcuts()) {
            SCOPED_TRACE((each->objectName() + " " + sequence.toString()).toStdString());
            QSignalSpy fired(each, &QAction::triggered);
            QTest::keyClick(bar, sequence[0].key(), sequence[0].keyboardModifiers());
            EXPECT_EQ(fired.count(), 1);
            ++checked;
            for (QWidget* popup = QApplication::activeModalWidget(); popup;
                 popup = QApplication::activeModalWidget())
                popup->close();
            main->activateWindow();
            tabs.selectTab(telnet->id(), mainWindowID);
            commands->refresh();
        }
    }

    // The File, Edit and Session keys with their US forms, less those that open windows or need focus.
    EXPECT_GE(checked, 24);

    // Ctrl+Shift+W closes the tab, Ctrl+Shift+Q the window.
    QTest::keyClick(bar, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(tabs.tab(telnet->id()));
    QTest::keyClick(bar, Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return windows.openWindowIDs().isEmpty(); }, 2000));
}

} // namespace
