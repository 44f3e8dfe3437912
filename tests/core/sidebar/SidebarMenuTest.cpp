/*
 * Drives the sidebar's context menu through sets of row ids and checks both the items it offers
 * and what running one of them does. A test saves sessions into a fresh TestAppModel, lets the
 * menu build its items for some rows, picks one by title and runs it, then reads the effect from
 * the library, the stored defaults or the lists that the fixture's hooks fill. The hooks sit in
 * SidebarMenu::services(), which is reached statically rather than through the menu object, so
 * they are installed before each test and cleared after it.
 */
#include "core/sidebar/SidebarMenu.h"
#include "core/app/SheetRequests.h"
#include "core/session/SSHAlgorithmCatalog.h"
#include "core/session/SSHArguments.h"
#include "core/session/TerminalSession.h"
#include "core/sidebar/SidebarRows.h"
#include "core/sidebar/SidebarState.h"

#include "QtPrinters.h"
#include "TestAppModel.h"

#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using sidebar::favoriteRowID;
using sidebar::folderRowID;
using sidebar::recentRowID;
using sidebar::sessionRowID;
using sidebar::webPageRowID;
using Action = SidebarMenuItem::Action;

// The titles of a menu: "—" for a divider, "Title >" for a submenu, "!" after a destructive item.
QStringList titles(const QList<SidebarMenuItem>& items)
{
    QStringList list;
    for (const SidebarMenuItem& item : items) {
        // The order of these checks matters: a divider or the web-pages placeholder is recognised
        // before its title is looked at, so the expected lists need not know what title those two
        // carry.
        if (item.divider)
            list.append(QStringLiteral("\u2014"));
        else if (item.action == Action::webPages)
            list.append(QStringLiteral("[web pages]"));
        else if (!item.submenu.isEmpty())
            list.append(item.title + QStringLiteral(" >"));
        else
            list.append(item.title + (item.destructive ? QStringLiteral("!") : QString()));
    }
    return list;
}

// Looks at the top level only, not inside submenus, and returns the first match or null. The
// pointer goes into the list that was passed in, so that list has to outlive it.
const SidebarMenuItem* find(const QList<SidebarMenuItem>& items, const QString& title)
{
    for (const SidebarMenuItem& item : items)
        if (item.title == title)
            return &item;
    return nullptr;
}

class SidebarMenuTest : public ::testing::Test
{
protected:
    // Members are built in this order and each needs the ones above it: model is bound from app,
    // state is built from model, and menu from state. Reordering them would use objects that don't
    // exist yet.
    TestAppModel app;
    AppModel& model = *app.model;
    SidebarState state {model.defaults(),      model.sessionLibrary(), model.tabsAndWindows(),
                        model.sheetRequests(), mainWindowID,           app.clock};
    SidebarMenu menu {state, model.defaults(), model.sessionLibrary(), model.tabsAndWindows(),
                      model.sheetRequests()};
    // Stands in for the monitor's list: watchedIDs returns it and setWatched changes it, so a menu
    // built after a run sees the new state. watchCalls also keeps each call as it came, which
    // tells a call with no ids from no call at all.
    QList<QUuid> watched;
    QList<std::pair<QList<QUuid>, bool>> watchCalls;
    int starts = 0;
    QStringList copied;
    QStringList alerts;

    void SetUp() override
    {
        SidebarMenuServices services;
        services.watchedIDs = [this] { return watched; };
        services.startMonitoring = [this] { ++starts; };
        services.setWatched = [this](const QList<QUuid>& ids, bool on) {
            watchCalls.append({ids, on});
            // Removing first and appending only when switching on serves both directions, and
            // keeps an id in the list once even if it is watched twice.
            for (const QUuid& id : ids) {
                watched.removeAll(id);
                if (on)
                    watched.append(id);
            }
        };
        services.copyText = [this](const QString& text) { copied.append(text); };
        SidebarMenu::services() = services;
        // Starts from the hooks already installed and replaces only the alert, so the others go on
        // working.
        TabsAndWindows::OpenHooks hooks = model.tabsAndWindows().openHooks();
        hooks.alert = [this](const QString&, const QString& text, std::function<void()> dismissed) {
            alerts.append(text);
            // Dismissed from within the hook, as if the user had closed the alert at once; nothing
            // in a test has to close it later.
            dismissed();
        };
        model.tabsAndWindows().setOpenHooks(hooks);
    }
    // The service lambdas capture this fixture, so they must not outlast it.
    void TearDown() override { SidebarMenu::services() = {}; }

    // Returns the test's own copy. A test that changes it afterwards has to call saveSession again
    // before the library sees the change; the id stays the same.
    Session add(const char* name, const char* folder, ConnProtocol proto = ConnProtocol::ssh,
                const char* host = "10.0.0.1")
    {
        Session s = app.make(QString::fromUtf8(name), QString::fromUtf8(folder));
        s.proto = proto;
        s.host = QString::fromUtf8(host);
        model.sessionLibrary().saveSession(s);
        return s;
    }
    void choose(const QSet<QString>& ids, const QString& title)
    {
        // Built anew for each call, so titles that depend on state, such as Add to or Remove from
        // Favorites, are current. The list is kept in a variable because item points into it while
        // it runs.
        const QList<SidebarMenuItem> items = menu.items(ids);
        const SidebarMenuItem* item = find(items, title);
        // A failed ASSERT leaves only this helper, not the calling test, which carries on with its
        // next line.
        ASSERT_TRUE(item) << title.toStdString() << " in " << titles(items).join(", ").toStdString();
        menu.run(*item);
    }
};

TEST_F(SidebarMenuTest, BlockChoice)
{
    const Session a = add("a", "Lab"), b = add("b", "Lab"), c = add("c", "Lab");
    Session web = add("w", "Web", ConnProtocol::telnet);
    web.webAddresses = {"https://one.example", "https://two.example"};
    model.sessionLibrary().saveSession(web);
    const QStringList folderBlock {"New Session Here\u2026",
                                   "New Subfolder\u2026",
                                   "Rename\u2026",
                                   "\u2014",
                                   "Connect All in Folder",
                                   "Watch All Up/Down",
                                   "Sort Sessions by Name",
                                   "Expand All Inside",
                                   "\u2014",
                                   "Delete Folder\u2026!"};
    const QStringList webBlock {"Open Web Page", "Open in Browser", "Copy Address", "\u2014",
                                "Remove from Web Pages"};
    struct Case
    {
        const char* name;
        QSet<QString> ids;
        QStringList expected;
    };
    // Rows count by the session they stand for, so the favourite row of b makes the third of
    // "Connect 3 Sessions". Ids are looked up in the library, which is why a random one yields an
    // empty menu instead of a block.
    const std::vector<Case> cases {
        {"a folder alone", {folderRowID("Lab")}, folderBlock},
        {"three sessions",
         {sessionRowID(a.id), favoriteRowID(b.id), sessionRowID(c.id)},
         {"Connect 3 Sessions", "Add to Favorites", "Move to Folder >", "\u2014", "Delete 3 Sessions!"}},
        {"a session and a folder: the session's block",
         {sessionRowID(a.id), folderRowID("Lab")},
         {"Connect", "Open SFTP", "[web pages]", "Add to Favorites", "Edit\u2026", "Rename\u2026",
          "Duplicate", "Watch Up/Down", "Share Log\u2026", "Copy ssh Command", "Move to Folder >", "\u2014",
          "Delete!"}},
        {"two folders: nothing", {folderRowID("Lab"), folderRowID("Web")}, {}},
        {"nothing", {}, {}},
        {"a web page alone", {webPageRowID(web.id, 1)}, webBlock},
        {"a web page and a folder",
         {webPageRowID(web.id, 0), folderRowID("Lab")},
         webBlock + QStringList {"\u2014"} + folderBlock},
        {"a session of a vanished id", {sessionRowID(QUuid::createUuid())}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(titles(menu.items(c.ids)), c.expected) << c.name;

    // Run on Many and the inventory appear once their features register.
    SidebarMenu::services().runOnMany = [](const QSet<QUuid>&) {};
    // The bodies stay empty because setting the function is enough to make its item appear;
    // neither is run here.
    SidebarMenu::services().copyInventory = [](const QList<Session>&) {};
    const QStringList folder = titles(menu.items({folderRowID("Lab")}));
    // Positions 0 to 3 are the three naming items and a divider. The four from there show that Run
    // on Many slips in at 5 and the inventory at 7, each after an item that was there before.
    EXPECT_EQ(folder.mid(4, 4),
              (QStringList {"Connect All in Folder", "Run on Many\u2026", "Watch All Up/Down",
                            "Copy as Ansible Inventory"}));
}

TEST_F(SidebarMenuTest, FavoritesFoldersAndExpansion)
{
    const Session a = add("a", "Customers/Acme"), b = add("b", "Customers"), c = add("c", "Lab");
    model.sessionLibrary().addSessionFolder("Customers/Acme/Core");
    model.sessionLibrary().setFavoriteIDs({b.id});
    // Adds only the missing ones, in list order.
    choose({sessionRowID(a.id), sessionRowID(b.id), sessionRowID(c.id)}, "Add to Favorites");
    // b was a favourite already and keeps its place at the front; a and c are appended after it.
    // Once both are favourites, the same rows offer the removal instead.
    EXPECT_EQ(model.sessionLibrary().favoriteIDs(), (QList<QUuid> {b.id, a.id, c.id}));
    choose({sessionRowID(a.id), sessionRowID(c.id)}, "Remove from Favorites");
    EXPECT_EQ(model.sessionLibrary().favoriteIDs(), QList<QUuid> {b.id});

    // Every folder, shown with arrows; the sessions follow the chosen one.
    const auto items = menu.items({sessionRowID(c.id)});
    const QList<SidebarMenuItem> move = find(items, "Move to Folder")->submenu;
    EXPECT_EQ(titles(move),
              (QStringList {"New Folder\u2026", "\u2014", "Customers", "Customers \u25B8 Acme",
                            "Customers \u25B8 Acme \u25B8 Core", "Lab"}));
    // Counting from New Folder at 0 and the divider at 1, entry 4 is Customers/Acme/Core.
    menu.run(move[4]);
    EXPECT_EQ(app.named("c").folder, "Customers/Acme/Core");
    // Only opens the dialog and remembers c as the session to move. It is dismissed below, so c
    // stays in Customers/Acme/Core.
    menu.run(move[0]);
    ASSERT_TRUE(state.folderDialog());
    EXPECT_EQ(state.movingIntoNewFolder(), QSet<QUuid> {c.id});
    state.dismissFolderDialog();

    // Move to Top Level only on nested folders.
    EXPECT_FALSE(find(menu.items({folderRowID("Customers")}), "Move to Top Level"));
    choose({folderRowID("Customers/Acme")}, "Move to Top Level");
    EXPECT_EQ(app.named("a").folder, "Acme");
    EXPECT_TRUE(model.sessionLibrary().allSessionFolders().contains("Acme/Core"));

    // Expand All Inside: the folder and everything below, with what was open, sorted.
    model.sessionLibrary().renameSessionFolder("Acme", "Customers/Acme");
    // The stored value is one path per line. Zoo is not a folder of the library, yet it survives
    // below: expanding adds to the stored paths and doesn't prune them.
    app.defaults.set("expandedSessionFolders", "Lab\nZoo");
    choose({folderRowID("Customers")}, "Expand All Inside");
    EXPECT_EQ(app.defaults.string("expandedSessionFolders"),
              "Customers\nCustomers/Acme\nCustomers/Acme/Core\nLab\nZoo");
}

TEST_F(SidebarMenuTest, WatchingOpensTheMonitoringWindow)
{
    SheetRequests& sheets = model.sheetRequests();
    sheets.registerWindow("monitoring");
    QSignalSpy opened(&sheets, &SheetRequests::windowRequested);
    add("console", "Racks", ConnProtocol::serial, "");
    add("shell", "Racks", ConnProtocol::local, "");
    add("nohost", "Racks/Sub", ConnProtocol::ssh, "");
    // None of the three can be watched: two are serial or local, and the ssh one has an empty
    // host. setWatched is still called, with an empty list, and the window still opens.
    choose({folderRowID("Racks")}, "Watch All Up/Down");
    ASSERT_EQ(watchCalls.size(), 1);
    EXPECT_EQ(watchCalls[0].first, QList<QUuid>());
    EXPECT_TRUE(watchCalls[0].second);
    EXPECT_EQ(starts, 1);
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened[0][0].toString(), "monitoring");

    const Session sw = add("sw", "Lab");
    choose({sessionRowID(sw.id)}, "Watch Up/Down");
    EXPECT_EQ(watched, QList<QUuid> {sw.id});
    // Watching asks for the window again, so the count rises from 1 to 2; stopping below leaves it
    // at 2.
    EXPECT_EQ(opened.count(), 2);
    choose({sessionRowID(sw.id)}, "Stop Watching Up/Down");
    EXPECT_EQ(watched, QList<QUuid>());
    EXPECT_EQ(opened.count(), 2);
}

TEST_F(SidebarMenuTest, CopySSHCommandSurvivesTheShell)
{
    Session s = add("sw", "Lab");
    // Each value holds something a shell would act on if it were not quoted: substitution, a
    // command separator, a leading tilde, backticks, a comment sign, a tab and a line break.
    s.username = "$(id)";
    s.jumpHost = "a;b";
    s.identityFile = "~x";
    s.extraOptions = "ServerAliveCountMax=`id`";
    s.host = "#c\tx\ny";
    model.sessionLibrary().saveSession(s);
    choose({sessionRowID(s.id)}, "Copy ssh Command");
    ASSERT_EQ(copied.size(), 1);
    const QString text = copied.first();
    ASSERT_TRUE(text.startsWith("ssh ")) << text.toStdString();
    QProcess shell;
    // A shell function named ssh takes the place of the real program and prints each argument
    // followed by a NUL. Arguments with line breaks in them can therefore still be told apart.
    shell.start("sh", {"-c", "ssh(){ printf '%s\\0' \"$@\"; }; " + text});
    ASSERT_TRUE(shell.waitForFinished(10000));
    QStringList received = QString::fromUtf8(shell.readAllStandardOutput()).split(QChar(0));
    // The output ends with a NUL, so splitting n arguments gives n + 1 parts. The last, empty one
    // is checked and removed in one go.
    ASSERT_EQ(received.takeLast(), QString());
    EXPECT_EQ(received, sshArguments(s, SSHAlgorithmCatalog()));
}

TEST_F(SidebarMenuTest, OpenInBrowserTakesWebAddressesOnly)
{
    Session s = add("r1", "Lab", ConnProtocol::web, "");
    s.webAddresses = {"https://r1.example", "http://r1.example:8080", "file://h/x", "smb://h/s"};
    model.sessionLibrary().saveSession(s);
    // Pages 0 to 3 follow the order of webAddresses: the two http and https ones reach the
    // browser, the file and smb ones each raise an alert instead.
    for (int page = 0; page < 4; ++page)
        choose({webPageRowID(s.id, page)}, "Open in Browser");
    EXPECT_EQ(app.opened, (QStringList {"browser https://r1.example", "browser http://r1.example:8080"}));
    ASSERT_EQ(alerts.size(), 2);
    EXPECT_TRUE(alerts[0].contains("file://h/x"));
    EXPECT_TRUE(alerts[1].contains("smb://h/s"));
    // The addresses stay stored.
    EXPECT_EQ(app.named("r1").webAddresses.size(), 4);
    choose({webPageRowID(s.id, 1)}, "Copy Address");
    EXPECT_EQ(copied, QStringList {"http://r1.example:8080"});
}

TEST_F(SidebarMenuTest, DeleteAtOnce)
{
    const Session a = add("a", "Lab"), b = add("b", "Lab"), c = add("c", "Lab");
    state.setSelection({sessionRowID(a.id), sessionRowID(b.id)});
    // The menu acts on the rows it was built for, not on the selection: c goes while a and b stay
    // selected. Deleting those two then empties the selection as well.
    choose({sessionRowID(c.id)}, "Delete");
    EXPECT_FALSE(model.sessionLibrary().contains(c.id));
    EXPECT_EQ(state.selection().size(), 2);
    choose(state.selection(), "Delete 2 Sessions");
    EXPECT_TRUE(model.sessionLibrary().sessions().isEmpty());
    EXPECT_TRUE(state.selection().isEmpty());
}

} // namespace
