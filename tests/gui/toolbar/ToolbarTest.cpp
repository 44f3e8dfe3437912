/*
 * Exercises the main window's toolbar and what hangs on it: tool windows, the theme menu's
 * settings link, Find, the bar naming sheet, the protocol badge and the log button. Tests act on
 * either end, by triggering an action or by changing the model, and expect the other end to
 * follow. Tabs come from addTab, which puts them into the shared TabsAndWindows, and sheets and
 * tool windows are asked for through SheetRequests. Only local tabs run a real shell, so the tests
 * that wait for terminal output use those.
 */
#include "FakeFileManager.h"
#include "core/app/AppModel.h"
#include "core/platform/Defaults.h"
#include "core/session/PTYTransport.h"
#include "core/session/TerminalSession.h"
#include "gui/bars/BarNamingDialog.h"
#include "gui/platform/KeyShortcuts.h"
#include "gui/terminal/TabTerminal.h"
#include "gui/terminal/TerminalContainerView.h"
#include "gui/terminal/VornTerminalView.h"
#include "gui/themes/ThemeMenu.h"
#include "gui/window/ContentView.h"
#include "gui/window/LogMenu.h"
#include "gui/window/LogToolbarButton.h"
#include "gui/window/ProtocolBadge.h"
#include "gui/window/SheetPresenter.h"
#include "gui/window/WindowRegistry.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The member order matters: defaults takes its path from dir and model is built on defaults, so
// destruction runs the other way and the directory goes last.
class ToolbarTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    Defaults defaults {dir.filePath("settings.json")};
    std::unique_ptr<AppModel> model;

    void SetUp() override
    {
        // Set before the model is built, so logs land in the temporary directory; the log test
        // checks its path against this folder.
        defaults.set("logFolderPath", dir.filePath("logs"));
        model = std::make_unique<AppModel>(defaults, dir.filePath("data"), dir.filePath("former.json"));
    }

    TabsAndWindows& tabs() { return model->tabsAndWindows(); }
    SheetRequests& sheets() { return model->sheetRequests(); }

    // A tab in the window, selected there; /bin/sh in a pseudo-terminal for a local shell, a silent
    // tab that never connects for the others.
    std::shared_ptr<TerminalSession> addTab(const QUuid& window, ConnProtocol proto, const QString& name)
    {
        Session session(defaults);
        session.name = name;
        session.proto = proto;
        session.host = QStringLiteral("r1.example");
        TabServices services;
        services.defaults = &defaults;
        // Drops its callback without calling it, so no password ever arrives and no prompt can
        // hold up a test.
        services.passwordLookup = [](const QUuid&, QObject*, std::function<void(std::optional<QString>)>) {};
        if (proto == ConnProtocol::local) {
            services.planner = [](const Session&) {
                TabConnectPlan plan;
                plan.transport = makeTransport<PTYTransport>(QStringLiteral("/bin/sh"), QStringList {});
                plan.connectedAtOnce = true;
                return plan;
            };
        }
        auto tab = TerminalSession::create(session, services);
        // The window is assigned before the tab joins the list, so nothing that reacts to setTabs
        // sees this tab without it.
        tab->setWindowID(window);
        // setTabs takes the whole list, so the present tabs are read and extended; passing the new
        // tab alone would lose the earlier ones.
        auto all = tabs().tabs();
        all.append(tab);
        tabs().setTabs(all);
        tabs().selectTab(tab->id(), window);
        return tab;
    }

    // A file that can't be opened reads as an empty string, so the caller's contains() checks fail
    // instead of the test stopping here.
    static QString readFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
};

TEST_F(ToolbarTest, ToolsGroupInOrderWithTheirHelpTexts)
{
    ContentView view(mainWindowID, *model);
    auto* bar = view.findChild<QToolBar*>("navigationToolbar");
    ASSERT_NE(bar, nullptr);
    QStringList names;
    // A widget placed in the toolbar is wrapped in an action that may have no name, so the
    // widget's own name is used then. Separators have neither and drop out of the list.
    for (QAction* action : bar->actions()) {
        if (!action->objectName().isEmpty())
            names << action->objectName();
        else if (auto* widget = bar->widgetForAction(action); widget && !widget->objectName().isEmpty())
            names << widget->objectName();
    }
    EXPECT_EQ(names,
              (QStringList {"quickConnectAction", "newSessionAction", "findAction", "shareLogSlot",
                            "network-adapters", "cheat-sheets", "compare-configs", "monitoring",
                            "run-on-many", "theme-builder", "serversSlot", "logToolbarButton",
                            "sendToAllTabsAction", "commandManagerAction"}));
    auto* adapters = view.findChild<QAction*>("network-adapters");
    EXPECT_EQ(adapters->text(), "Network Adapters");
    // The shortcut comes from keySequence() instead of being spelled out, so the test still holds
    // when a key binding changes.
    EXPECT_EQ(adapters->toolTip(),
              "Network Adapters — set your Ethernet to DHCP or a static IP, saved profiles, ping ("
                  + keySequence(KeyShortcut::networkAdapters).toString(QKeySequence::NativeText) + ")");
    EXPECT_TRUE(view.findChild<QAction*>("findAction")
                    ->toolTip()
                    .endsWith("(" + keySequence(KeyShortcut::find).toString(QKeySequence::NativeText) + ")"));

    // Switching Send to All Tabs changes its symbol and its help text at once, both ways.
    auto* toAll = view.findChild<QAction*>("sendToAllTabsAction");
    EXPECT_FALSE(toAll->isChecked());
    EXPECT_TRUE(toAll->toolTip().startsWith("Send to All Tabs — when on"));
    // QIcon has no equality operator, so the cache keys are compared to tell whether the symbol
    // was replaced.
    const QIcon before = toAll->icon();
    toAll->trigger();
    EXPECT_TRUE(tabs().sendToAllTabs());
    EXPECT_TRUE(toAll->toolTip().startsWith("Send to All Tabs is ON — commands go to every connected tab ("));
    EXPECT_NE(toAll->icon().cacheKey(), before.cacheKey());
    // This time the change starts in the model, and the action has to follow it.
    tabs().setSendToAllTabs(false);
    EXPECT_FALSE(toAll->isChecked());

    auto* panel = view.findChild<QAction*>("commandManagerAction");
    EXPECT_TRUE(panel->isChecked());
    EXPECT_TRUE(panel->toolTip().startsWith("Hide the Commands panel"));
    // The panel starts out shown, so one trigger hides it, and the help text turns round to offer
    // the opposite.
    panel->trigger();
    EXPECT_FALSE(sheets().showCommandManager());
    EXPECT_TRUE(panel->toolTip().startsWith("Show the Commands panel"));
}

TEST_F(ToolbarTest, ToolWindowOpensOnceAndOnlyWhenRegistered)
{
    WindowRegistry windows(*model);
    ContentView* view = windows.open(mainWindowID);
    auto* monitoring = view->findChild<QAction*>("monitoring");
    EXPECT_FALSE(monitoring->isEnabled()) << "nobody registered the window";
    // A name without a known scene is refused, even with a working factory.
    EXPECT_FALSE(windows.registerToolWindow("no-such-scene", [] { return new QWidget; }));
    int made = 0;
    // The counter tells a window made anew from one that was brought back: it rises only when the
    // factory runs.
    ASSERT_TRUE(windows.registerToolWindow("monitoring", [&made] {
        ++made;
        return new QWidget;
    }));
    EXPECT_TRUE(sheets().canOpenWindow("monitoring"));
    // The view was opened before the registration, so its action must be enabled in place, without
    // reopening the window.
    EXPECT_TRUE(monitoring->isEnabled());

    monitoring->trigger();
    // The second request bypasses the toolbar, so both routes have to end at the same window.
    sheets().openWindow("monitoring");
    EXPECT_EQ(made, 1) << "a tool window opened twice is one";
    QWidget* window = windows.toolWindow("monitoring");
    ASSERT_NE(window, nullptr);
    // The factory returns a bare QWidget, so the title, the size and the stay-on-top flag must all
    // be supplied by the registry's side.
    EXPECT_EQ(window->windowTitle(), "Monitoring & Alarms");
    EXPECT_EQ(window->size(), QSize(1000, 640));
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window->isVisible());

    // QPointer turns null once its widget is destroyed, which makes the deletion visible without
    // touching freed memory.
    QPointer<QWidget> gone = window;
    sheets().dismissWindow("monitoring");
    // Deferred deletions are sent by hand, because processEvents does not deliver them when no
    // event loop is running.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(gone);
    sheets().openWindow("monitoring");
    EXPECT_EQ(made, 2) << "closed windows are made anew";
}

TEST_F(ToolbarTest, SettingsLinksOpenTheRegisteredSettingsWindow)
{
    WindowRegistry windows(*model);
    auto tab = addTab(mainWindowID, ConnProtocol::telnet, "sw1");
    // Built before "settings" is registered, so its link is disabled. A second menu is built after
    // the registration to see the enabled state.
    ThemeMenu before(tabs(), sheets(), *tab);
    EXPECT_FALSE(before.actions().last()->isEnabled());
    windows.registerToolWindow("settings", [] {
        auto* pane = new QWidget;
        pane->setMinimumHeight(300);
        return pane;
    });
    ThemeMenu menu(tabs(), sheets(), *tab);
    QAction* link = menu.actions().last();
    EXPECT_EQ(link->text(), "Edit Terminal Colors…");
    ASSERT_TRUE(link->isEnabled());
    link->trigger();
    QWidget* settings = windows.toolWindow("settings");
    ASSERT_NE(settings, nullptr);
    // The pane asks for a minimum height only, so the width of 760 comes from the way the settings
    // window is opened.
    EXPECT_EQ(settings->width(), 760);
    EXPECT_FALSE(settings->windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST_F(ToolbarTest, FindServesTheActiveWindowsTerminalTab)
{
    const QUuid second = QUuid::createUuid();
    WindowRegistry windows(*model);
    ContentView* main = windows.open(mainWindowID);
    windows.open(second);
    // Set explicitly, because the second window was opened last and the checks below depend on
    // which one is active.
    tabs().setActiveWindowID(mainWindowID);
    QAction* find = main->findChild<QAction*>("findAction");
    EXPECT_FALSE(find->isEnabled()) << "no tab";

    addTab(mainWindowID, ConnProtocol::sftp, "files");
    EXPECT_FALSE(find->isEnabled()) << "a file tab";
    addTab(mainWindowID, ConnProtocol::web, "web");
    EXPECT_FALSE(find->isEnabled()) << "a web tab";
    // Each addTab also selects the tab in its window, so the main window stays on the web tab
    // while the second one now has a terminal.
    auto other = addTab(second, ConnProtocol::telnet, "sw2");
    EXPECT_FALSE(find->isEnabled()) << "the other window's tab counts only while it is active";
    tabs().setActiveWindowID(second);
    ASSERT_TRUE(find->isEnabled()) << "the main window's toolbar serves the active window";

    find->trigger();
    // The action belongs to the main window's toolbar, but the find bar must appear in the second
    // window's terminal.
    auto* view = TabTerminal::of(*other, defaults, tabs(), sheets()).view();
    EXPECT_TRUE(view->isFindBarVisible());
}

TEST_F(ToolbarTest, BarNamingCreatesRenamesAndCancels)
{
    // Must come before the first naming request, since the view can only show kinds of sheet that
    // have been registered.
    BarNamingDialog::registerSheet(sheets(), model->buttonBars());
    ContentView view(mainWindowID, *model);
    // Clears whatever bars the model starts with, so that the counts, the indexes and the name
    // "Bar 2" below are exact.
    model->buttonBars().setBars({});
    // Looks the sheet up on each call, so no pointer to a dialog that has already closed is kept
    // across requests.
    const auto dialog
        = [&] { return qobject_cast<BarNamingDialog*>(view.sheets().sheet(SheetKind::barNaming)); };

    // A new bar with an empty name: "Bar N", N the number of bars before it plus one.
    model->buttonBars().addBar("Cisco", true);
    // A default request names no existing bar, which makes the dialog create one; the request with
    // the ID of "Cisco" further down makes it rename.
    sheets().setNamingBar(BarNaming {});
    ASSERT_TRUE(dialog());
    EXPECT_EQ(dialog()->windowTitle(), "New Button Bar");
    EXPECT_EQ(dialog()->commitButton()->text(), "Create");
    dialog()->commitButton()->click();
    // The request being gone is the sign that the dialog has finished, on commit as well as on
    // cancel.
    EXPECT_FALSE(sheets().namingBar());
    ASSERT_EQ(model->buttonBars().bars().size(), 2);
    EXPECT_EQ(model->buttonBars().bars()[1].name, "Bar 2");
    EXPECT_TRUE(model->buttonBars().bars()[1].visible);

    // Renaming: typing edits the request; a blank name keeps the bar's name.
    const QUuid cisco = model->buttonBars().bars()[0].id;
    sheets().setNamingBar(BarNaming {QUuid::createUuid(), cisco, "Cisco", std::nullopt});
    ASSERT_TRUE(dialog());
    EXPECT_EQ(dialog()->windowTitle(), "Rename Button Bar");
    EXPECT_EQ(dialog()->nameField()->text(), "Cisco");
    QTest::keyClicks(dialog()->nameField(), " IOS");
    EXPECT_EQ(sheets().namingBar()->name, "Cisco IOS");
    // By now the request holds "Cisco IOS". Three spaces replace it, and the commit must fall back
    // to the stored name "Cisco", not to the text typed earlier.
    dialog()->nameField()->clear();
    QTest::keyClicks(dialog()->nameField(), "   ");
    dialog()->commitButton()->click();
    EXPECT_EQ(model->buttonBars().bars()[0].name, "Cisco");
    EXPECT_FALSE(sheets().namingBar());

    // A bar made for a command gets it as its first button.
    CommandItem command;
    command.name = "Interfaces";
    command.text = "show ip interface brief";
    sheets().setNamingBar(BarNaming {QUuid::createUuid(), std::nullopt, "Daily checks", command});
    dialog()->commitButton()->click();
    ASSERT_EQ(model->buttonBars().bars().size(), 3);
    EXPECT_EQ(model->buttonBars().bars()[2].name, "Daily checks");
    ASSERT_EQ(model->buttonBars().bars()[2].buttons.size(), 1);
    // The button refers to the command by its ID, so the ID is what has to match.
    EXPECT_EQ(model->buttonBars().bars()[2].buttons[0].commandID, command.id);

    // Cancel clears the request and changes nothing.
    sheets().setNamingBar(BarNaming {QUuid::createUuid(), std::nullopt, "Unused", std::nullopt});
    dialog()->reject();
    EXPECT_FALSE(sheets().namingBar());
    EXPECT_EQ(model->buttonBars().bars().size(), 3);
}

TEST_F(ToolbarTest, BadgeTablesAndProportions)
{
    // The proportions follow from the size of 30: the corner radius is 30 × 0.26 = 7.8 and the
    // symbol is 30 × 0.5 = 15 points.
    ProtocolBadge badge(ProtocolBadge::symbolName(ConnProtocol::ssh), ProtocolBadge::tint(ConnProtocol::ssh),
                        30);
    EXPECT_DOUBLE_EQ(badge.cornerRadius(), 7.8);
    EXPECT_DOUBLE_EQ(badge.symbolPointSize(), 15);
    EXPECT_EQ(badge.size(), QSize(30, 30));
    EXPECT_EQ(badge.symbol(), "lock.fill");
    EXPECT_EQ(ProtocolBadge::symbolName(ConnProtocol::ftp), "folder.fill.badge.gearshape");
    EXPECT_EQ(ProtocolBadge::tint(ConnProtocol::web), QColor::fromRgbF(0.86f, 0.47f, 0.10f));
    EXPECT_EQ(ProtocolBadge::tint(ConnProtocol::serial), QColor::fromRgbF(0.55f, 0.36f, 0.85f));

    // Drawn: the colour at the centre's edge, a white symbol in the middle, clear corners.
    QImage picture(30, 30, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    // DrawChildren alone leaves out the widget's window background; with it the corners would be
    // painted and could not stay clear.
    badge.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(picture.pixelColor(0, 0).alpha(), 0);
    // Rows run from 0 to 29, so this point lies at the bottom centre, just inside the badge and
    // below the block searched for the symbol. The tolerance of 0.03 allows for rounding to 8-bit
    // colour.
    const QColor edge = picture.pixelColor(15, 28);
    EXPECT_NEAR(edge.redF(), 0.16, 0.03);
    EXPECT_NEAR(edge.greenF(), 0.68, 0.03);
    bool white = false;
    // Searches columns and rows 9 to 20 and stops at the first nearly white pixel, so the test
    // does not depend on the exact shape of the symbol.
    for (int x = 9; x < 21 && !white; ++x)
        for (int y = 9; y < 21 && !white; ++y)
            white = picture.pixelColor(x, y).lightnessF() > 0.9;
    EXPECT_TRUE(white);
}

TEST_F(ToolbarTest, LogButtonLogsALocalShellTab)
{
    ContentView view(mainWindowID, *model);
    auto* item = view.findChild<LogToolbarButton*>();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->menu(), nullptr);
    // The view is never shown, so isVisible() would be false for everything; isVisibleTo() asks
    // whether the button would appear along with its parent.
    EXPECT_TRUE(item->disabledButton()->isVisibleTo(item));
    EXPECT_FALSE(item->disabledButton()->isEnabled());

    auto tab = addTab(mainWindowID, ConnProtocol::local, "shell");
    tab->connect();
    LogMenu* log = item->menu();
    ASSERT_NE(log, nullptr);
    EXPECT_FALSE(item->disabledButton()->isVisibleTo(item));
    // The shell works out 6*7, so "vornhelm-42" can only come from its output. The terminal's echo
    // of the typed line holds the unexpanded expression and cannot end the wait early.
    tab->sendText("echo vornhelm-$((6*7))", true, 0, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->outputText().contains("vornhelm-42"); }, 10000));

    // A click logs into the log folder and turns the button red.
    EXPECT_TRUE(log->toolTip().startsWith("Start logging ("));
    // Emits the signal by hand to prepare the menu as if it were being opened, without putting a
    // popup on the screen.
    log->pullDown()->aboutToShow();
    EXPECT_EQ(log->pullDown()->findChild<QAction*>("showLogItem"), nullptr) << "never logged";
    log->click();
    ASSERT_TRUE(tab->logs().isLogging());
    // Kept in a variable, because the file is read and looked for on the bus after logging has
    // stopped.
    const QString path = tab->logs().logPath();
    EXPECT_TRUE(path.startsWith(dir.filePath("logs"))) << path.toStdString();
    EXPECT_EQ(log->property("symbol").toString(), "record.circle.fill");
    EXPECT_EQ(log->palette().color(QPalette::ButtonText), QColor(0xff, 0x3b, 0x30));
    EXPECT_TRUE(log->toolTip().startsWith("Stop logging ("));
    tab->sendText("echo logged-$((2*3))", true, 0, 0);
    // Waits until the output has reached the tab; stopping the log sooner could leave "logged-6"
    // out of the file.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->outputText().contains("logged-6"); }, 10000));

    // A second click stops it: the file ends with its trailer.
    log->click();
    EXPECT_FALSE(tab->logs().isLogging());
    EXPECT_EQ(log->property("symbol").toString(), "record.circle");
    // Read only after the stop, since the trailer is not written before then.
    const QString text = readFile(path);
    EXPECT_TRUE(text.contains("logged-6"));
    EXPECT_TRUE(text.contains("==== log stopped")) << text.toStdString();

    // The menu now offers the stopped log in the file manager.
    log->fillMenu();
    // Separators are listed as "-", so the expected list also pins down where the menu is divided.
    QStringList items;
    for (QAction* action : log->pullDown()->actions())
        items << (action->isSeparator() ? QString("-") : action->text());
    EXPECT_EQ(items,
              (QStringList {"Start Logging", "Log Session As…", "Show Log in File Manager", "Share Log…", "-",
                            "Save Output As…", "Copy All Output"}));
    EXPECT_FALSE(log->pullDown()->findChild<QAction*>("shareLogItem")->isEnabled())
        << "no Share Log sheet yet";

    QDBusConnection bus = QDBusConnection::sessionBus();
    // Under the standard name: the test bus is private to the run.
    FakeFileManager fake;
    // Registering fails when another process already owns the name. The test then reports a
    // failure and does not trigger the item, so no real file manager is asked to open.
    if (bus.isConnected() && bus.registerService("org.freedesktop.FileManager1")) {
        bus.registerObject("/org/freedesktop/FileManager1", &fake, QDBusConnection::ExportAllSlots);
        log->pullDown()->findChild<QAction*>("showLogItem")->trigger();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !fake.shown.isEmpty(); }, 5000));
        // value(0) gives an empty list if nothing arrived, where first() would be invalid. The
        // wait above is an EXPECT and not an ASSERT, so the test carries on and still unregisters
        // the fake.
        EXPECT_EQ(fake.shown.value(0), QStringList {QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)});
        bus.unregisterObject("/org/freedesktop/FileManager1");
        bus.unregisterService("org.freedesktop.FileManager1");
    } else {
        ADD_FAILURE() << "no test bus for the file manager";
    }

    // Copy All Output replaces the clipboard with the tab's whole text.
    QGuiApplication::clipboard()->setText("something else");
    log->pullDown()->findChild<QAction*>("copyAllOutputItem")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), tab->outputText());

    // A web tab in the window: the disabled button again.
    addTab(mainWindowID, ConnProtocol::web, "web");
    EXPECT_EQ(item->menu(), nullptr);
    EXPECT_TRUE(item->disabledButton()->isVisibleTo(item));
}

} // namespace
