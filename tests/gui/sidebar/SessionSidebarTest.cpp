/*
 * Exercises a real sidebar widget over a test application model: simulated clicks, keys, tooltips
 * and drops go in, and the tests read back the session library, the selection, the saved defaults
 * and the tabs that were opened. The fixture seeds three sessions in two folders and shows the
 * sidebar before a test body runs, because rows need real geometry to be clicked. Selection is
 * checked in two places, the sidebar state and the tree view, which may differ while a filter
 * hides rows. Dialogs are found by object name once events have been processed, then answered by
 * clicking a named button. Two plain tests at the end of the sidebar group cover list backgrounds
 * and scroll bar policies without the fixture.
 */
#include "gui/sidebar/SessionSidebar.h"
#include "core/sidebar/SessionTreeModel.h"
#include "core/sidebar/SidebarRows.h"
#include "core/sidebar/SidebarState.h"

#include "core/platform/Defaults.h"
#include "core/sidebar/SidebarMenu.h"
#include "core/themes/CustomThemeStore.h"
#include "gui/platform/ClassicScrollers.h"
#include "gui/platform/MenuRows.h"
#include "gui/platform/PanelList.h"
#include "gui/sidebar/SidebarRowDelegate.h"

#include "CheckedModel.h"
#include "InstalledCustomLook.h"
#include "QtPrinters.h"
#include "TestAppModel.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

// Shared setup and helpers for the sidebar tests. Helpers that return an index look it up in the
// current rows, so call them again after a change instead of keeping an old index.
class SessionSidebarTest : public ::testing::Test
{
protected:
    // The order of these three members matters: model is bound to an object inside app, and the
    // sidebar is built on parts of that model. Members are destroyed in reverse, so the sidebar
    // goes first, while the model still exists.
    TestAppModel app;
    AppModel& model = *app.model;
    std::unique_ptr<SessionSidebar> sidebar;

    // The starting layout that the expected lists rely on: alpha and beta in Sessions, then gamma
    // in Lab. Changing the names, folders or order here changes the result of layout() in many
    // tests.
    void SetUp() override
    {
        Session a = app.make("alpha", "Sessions"), b = app.make("beta", "Sessions"),
                c = app.make("gamma", "Lab");
        // Loops over pointers so that the three locals themselves are changed; a list of plain
        // Session values would hold copies and the edits would be lost.
        for (Session* s : {&a, &b, &c}) {
            s->proto = ConnProtocol::telnet;
            s->host = "demo";
        }
        // The library is filled before the sidebar exists, so these sessions are its initial
        // content and not a later update.
        model.sessionLibrary().setSessions({a, b, c});
        sidebar = std::make_unique<SessionSidebar>(model.defaults(), model.sessionLibrary(),
                                                   model.tabsAndWindows(), model.sheetRequests());
        // A fixed size gives the rows room in the viewport, which visualRect() and the simulated
        // mouse positions depend on.
        sidebar->resize(320, 600);
        sidebar->show();
        // A fatal failure in SetUp makes gtest skip the test body, so no test clicks on a window
        // that was not exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sidebar.get()));
    }

    // Gives an invalid index when the row is not there, which tests use to check that a session is
    // filtered out, deleted or inside a folder not yet opened.
    QModelIndex row(const QString& id) const { return sidebar->rows().indexForIdentifier(id); }
    // Resolves the name at the time of the call. A test that renames a session should store the
    // row id first, since the id follows the session and not its name.
    QString sessionRow(const char* name) const { return sidebar::sessionRowID(app.idOf(name)); }
    // The point is in viewport coordinates, so it must be paired with the viewport and not with
    // the tree view itself.
    QPoint centre(const QModelIndex& index) const { return sidebar->treeView()->visualRect(index).center(); }
    // Sends a plain click before the double-click, as a real mouse would, so the row has already
    // been through ordinary click handling. Both go to the viewport, which is where an item view
    // receives its mouse events.
    void doubleClick(const QModelIndex& index)
    {
        QWidget* viewport = sidebar->treeView()->viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, centre(index));
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, centre(index));
    }
    // Reads what the view really highlights, as opposed to state().selection(). Comparing it with
    // the state shows whether the two are in step, and the set drops any order.
    QSet<QString> viewSelection() const
    {
        QSet<QString> ids;
        for (const QModelIndex& index : sidebar->treeView()->selectionModel()->selectedIndexes())
            ids.insert(sidebar->rows().identifier(index));
        return ids;
    }
    // Finds a visible dialog by object name, first among top-level windows and then among the
    // sidebar's children. Pending events run first, so that a dialog whose showing was queued can
    // appear. Hidden widgets are skipped, so a closed dialog that still exists is not mistaken for
    // a new one of the same name.
    template<typename T>
    T* dialog(const char* name) const
    {
        QCoreApplication::processEvents();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // A visible window with the right name but another type ends the search with null,
            // because the cast result is returned at once.
            if (w->objectName() == QLatin1String(name) && w->isVisible())
                return qobject_cast<T*>(w);
        }
        for (auto* w : sidebar->findChildren<T*>(QString::fromLatin1(name)))
            if (w->isVisible())
                return w;
        return nullptr;
    }
    // Fills in the name field, if there is one, and clicks the button with the given object name.
    // Message boxes have no such field, so their callers pass an empty text.
    void answer(QWidget* dialog, const QString& text, const char* button)
    {
        if (auto* field = dialog->findChild<QLineEdit*>("nameField"))
            field->setText(text);
        auto* push = dialog->findChild<QPushButton*>(button);
        // In a helper this leaves only the helper: the test goes on and fails again at its next
        // check.
        ASSERT_TRUE(push);
        QTest::mouseClick(push, Qt::LeftButton);
        // Lets queued work after the click finish, so callers can check the library and the state
        // straight away.
        QCoreApplication::processEvents();
    }
    // Flattens the library to folder:name strings in stored order, for example "Lab:gamma", so one
    // comparison covers names, folders and order together.
    QStringList layout() const
    {
        QStringList list;
        for (const Session& s : model.sessionLibrary().sessions())
            list.append(s.folder + ":" + s.name);
        return list;
    }
};

TEST_F(SessionSidebarTest, DoubleClickAndEnterOpenSessions)
{
    const QModelIndex beta = row(sessionRow("beta"));
    ASSERT_TRUE(sidebar->treeView()->visualRect(beta).isValid());
    doubleClick(beta);
    // The helper sends a click and a double-click, yet exactly one tab is expected: the single
    // click must select without opening.
    EXPECT_EQ(app.opened, QStringList {"tab beta"});
    // Fatal, because the next line takes the first tab and would read past an empty list.
    ASSERT_EQ(model.tabsAndWindows().tabs().size(), 1);
    EXPECT_EQ(model.tabsAndWindows().selectedTab(mainWindowID), model.tabsAndWindows().tabs()[0]);

    // A double-click on a closed folder opens it and opens nothing.
    const QModelIndex lab = row("f:Lab");
    EXPECT_FALSE(sidebar->treeView()->isExpanded(lab));
    doubleClick(lab);
    EXPECT_TRUE(sidebar->treeView()->isExpanded(lab));
    // Expansion is checked in the saved defaults as well as in the view, since the open folders
    // are kept there.
    EXPECT_TRUE(sidebar::expandedFolders(app.defaults).contains("Lab"));
    EXPECT_EQ(model.tabsAndWindows().tabs().size(), 1);

    // Several selected rows open with Enter, in the order of the list.
    sidebar->state().setSelection({sessionRow("gamma"), sessionRow("alpha")});
    // The selection was set with gamma first, but alpha comes first in the list, so the expected
    // opening order below can't come from the order of selecting. Gamma has a row here because the
    // double-click above opened Lab.
    EXPECT_EQ(viewSelection(), (QSet<QString> {sessionRow("gamma"), sessionRow("alpha")}));
    // Clears the record of the earlier double-click, so that what follows lists just the tabs
    // opened by Enter.
    app.opened.clear();
    QTest::keyClick(sidebar->treeView(), Qt::Key_Return);
    EXPECT_EQ(app.opened, (QStringList {"tab alpha", "tab gamma"}));
}

TEST_F(SessionSidebarTest, SelectionSurvivesTheFilter)
{
    QTest::mouseClick(sidebar->treeView()->viewport(), Qt::LeftButton, {}, centre(row(sessionRow("alpha"))));
    EXPECT_EQ(sidebar->state().selection(), QSet<QString> {sessionRow("alpha")});

    // The text matches inside a name and not just at its start: "beta" contains "ta", while
    // "alpha" and "gamma" do not.
    QTest::keyClicks(sidebar->filterField(), "ta");
    EXPECT_TRUE(sidebar->rows().isFiltering());
    // "beta" is listed, "alpha" is not: it stays selected out of sight.
    EXPECT_TRUE(row(sessionRow("beta")).isValid());
    EXPECT_FALSE(row(sessionRow("alpha")).isValid());
    EXPECT_EQ(sidebar->state().selection(), QSet<QString> {sessionRow("alpha")});
    // The Ctrl-click adds to the selection. It must join beta to the hidden alpha; taking the
    // view's visible selection as the whole truth would lose alpha.
    QTest::mouseClick(sidebar->treeView()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      centre(row(sessionRow("beta"))));
    EXPECT_EQ(sidebar->state().selection(), (QSet<QString> {sessionRow("alpha"), sessionRow("beta")}));

    sidebar->filterField()->clear();
    EXPECT_FALSE(sidebar->rows().isFiltering());
    // With the filter gone alpha has a row again, and the view must highlight it along with beta
    // without another click.
    EXPECT_EQ(viewSelection(), (QSet<QString> {sessionRow("alpha"), sessionRow("beta")}));
    EXPECT_TRUE(sidebar->treeView()->isExpanded(row("f:Sessions")));
}

TEST_F(SessionSidebarTest, RenameSessionDialog)
{
    // The rename starts from the state and not from a menu, which tests the path from state to
    // dialog by itself.
    sidebar->state().beginSessionRename(app.named("beta"));
    auto* rename = dialog<QDialog>("renameSessionDialog");
    ASSERT_TRUE(rename);
    EXPECT_EQ(rename->findChild<QLineEdit*>("nameField")->text(), "beta");
    EXPECT_EQ(rename->findChild<QLineEdit*>("nameField")->placeholderText(), "Name");
    // The blanks around the name are trimmed on accept: "  core-sw1 " is stored as "core-sw1", and
    // the session keeps its place in the list.
    answer(rename, "  core-sw1 ", "acceptButton");
    EXPECT_EQ(layout(), (QStringList {"Sessions:alpha", "Sessions:core-sw1", "Lab:gamma"}));
    // The state must leave rename mode after accepting, and after cancelling below, or it would
    // still name a session being renamed with no dialog open.
    EXPECT_FALSE(sidebar->state().renaming());

    sidebar->state().beginSessionRename(app.named("alpha"));
    rename = dialog<QDialog>("renameSessionDialog");
    ASSERT_TRUE(rename);
    // The text is typed before cancelling, so the unchanged layout proves that the field is
    // discarded and not applied as it is edited.
    answer(rename, "changed", "cancelButton");
    EXPECT_EQ(layout(), (QStringList {"Sessions:alpha", "Sessions:core-sw1", "Lab:gamma"}));
    EXPECT_FALSE(sidebar->state().renaming());
}

TEST_F(SessionSidebarTest, FolderDialogs)
{
    // A blank name creates nothing.
    sidebar->state().beginNewFolder(std::nullopt);
    auto* folder = dialog<QDialog>("folderDialog");
    ASSERT_TRUE(folder);
    // Not empty as typed, but nothing is left once it is split at the slash and trimmed, so no
    // folder may be saved.
    answer(folder, " / ", "acceptButton");
    EXPECT_TRUE(model.sessionLibrary().savedSessionFolders().isEmpty());
    EXPECT_FALSE(sidebar->state().folderDialog());

    // A subfolder under the selected folder, which becomes the selection in the view.
    sidebar->state().setSelection({"f:Lab"});
    // The target folder is derived from the selection, so the selection has to be set first. With
    // Lab selected the dialog creates inside Lab.
    sidebar->state().beginNewFolder(sidebar->state().targetFolder());
    folder = dialog<QDialog>("folderDialog");
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->windowTitle(), "New Subfolder");
    EXPECT_EQ(folder->findChild<QPushButton*>("acceptButton")->text(), "Create");
    answer(folder, "Core/Edge", "acceptButton");
    // Typing "Core/Edge" under Lab saves the one full path "Lab/Core/Edge"; the level between,
    // "Lab/Core", gets no entry of its own.
    EXPECT_EQ(model.sessionLibrary().savedSessionFolders(), QStringList {"Lab/Core/Edge"});
    EXPECT_EQ(viewSelection(), QSet<QString> {"f:Lab/Core/Edge"});
    // The parent has to be open, or the newly selected folder would be out of sight.
    EXPECT_TRUE(sidebar->treeView()->isExpanded(row("f:Lab")));

    // Delete with the folder selected asks first; the sessions stay.
    sidebar->state().setSelection({"f:Lab"});
    sidebar->treeView()->setFocus();
    QTest::keyClick(sidebar->treeView(), Qt::Key_Delete);
    auto* alert = dialog<QMessageBox>("deleteFolderAlert");
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), "Delete folder \u201CLab\u201D?");
    answer(alert, {}, "cancelButton");
    EXPECT_EQ(layout(), (QStringList {"Sessions:alpha", "Sessions:beta", "Lab:gamma"}));
    // Cancel must also clear the pending deletion, so that the next press of Delete starts afresh
    // and asks again.
    EXPECT_FALSE(sidebar->state().deletingFolder());

    QTest::keyClick(sidebar->treeView(), Qt::Key_Delete);
    alert = dialog<QMessageBox>("deleteFolderAlert");
    ASSERT_TRUE(alert);
    answer(alert, {}, "acceptButton");
    // Deleting the folder moves its session instead of removing it: gamma goes from Lab to
    // Sessions and keeps its last place.
    EXPECT_EQ(layout(), (QStringList {"Sessions:alpha", "Sessions:beta", "Sessions:gamma"}));
    EXPECT_FALSE(row("f:Lab").isValid());
    // The deleted folder was the selection, and its id must not stay behind once the row is gone.
    EXPECT_TRUE(sidebar->state().selection().isEmpty());
}

TEST_F(SessionSidebarTest, DeleteKeyRemovesSelectedSessions)
{
    // The two sessions are in different folders, and Lab is closed at the start, so deletion has
    // to work from the selected ids and not from the rows in view.
    sidebar->state().setSelection({sessionRow("alpha"), sessionRow("gamma")});
    sidebar->treeView()->setFocus();
    QTest::keyClick(sidebar->treeView(), Qt::Key_Delete);
    EXPECT_EQ(layout(), QStringList {"Sessions:beta"});
    // Sessions are deleted without a question; the alert belongs to folders.
    EXPECT_FALSE(dialog<QMessageBox>("deleteFolderAlert"));
}

TEST_F(SessionSidebarTest, EmptyState)
{
    QWidget* empty = sidebar->findChild<QWidget*>("emptyState");
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->isVisible());
    // The checks after each library change run no events in between, so the empty state has to
    // follow the change directly.
    model.sessionLibrary().setSessions({});
    EXPECT_TRUE(empty->isVisible());
    // A folder without sessions is already content: the empty state shows only while there are
    // neither sessions nor folders.
    model.sessionLibrary().addSessionFolder("Lab");
    EXPECT_FALSE(empty->isVisible());
}

TEST_F(SessionSidebarTest, OnlyASidebarOnScreenRunsTheImport)
{
    sidebar->hide();
    // The request is static and not tied to one sidebar. It returns false when no sidebar on
    // screen takes it, and the hidden one must not keep a message to show later.
    EXPECT_FALSE(SidebarState::requestSSHConfigImport());
    EXPECT_FALSE(sidebar->state().importMessage());
    sidebar->show();
    ASSERT_TRUE(SidebarState::requestSSHConfigImport());
    auto* alert = dialog<QMessageBox>("importResultAlert");
    ASSERT_TRUE(alert);
    // Expects a home folder whose ssh config offers no new hosts; the import test below writes
    // such a file and removes it when done.
    EXPECT_EQ(alert->text(), "No new hosts found in ~/.ssh/config.");
    answer(alert, {}, "acceptButton");
    EXPECT_FALSE(sidebar->state().importMessage());
}

TEST_F(SessionSidebarTest, NewFolderBesideASessionWithoutFolderGoesIntoSessions)
{
    // A session with an empty folder string, which the sidebar treats as belonging to Sessions.
    Session loose = app.make("loose", "");
    QList<Session> sessions = model.sessionLibrary().sessions();
    sessions << loose;
    model.sessionLibrary().setSessions(sessions);
    sidebar->state().setSelection({sidebar::sessionRowID(loose.id)});
    QTest::mouseClick(sidebar->findChild<QToolButton*>("newFolderButton"), Qt::LeftButton);
    auto* folder = dialog<QDialog>("folderDialog");
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->windowTitle(), "New Subfolder");
    EXPECT_EQ(folder->findChild<QLabel*>("message")->text(),
              "Inside \u201CSessions\u201D. Use / to create several levels at once.");
    answer(folder, "Branch", "acceptButton");
    // The parent must be resolved to Sessions before the path is joined. Joining the raw empty
    // folder with the new name would give "/Branch", which the check on the expanded folders rules
    // out.
    EXPECT_EQ(model.sessionLibrary().savedSessionFolders(), QStringList {"Sessions/Branch"});
    const QSet<QString> expanded = sidebar::expandedFolders(model.defaults());
    EXPECT_TRUE(expanded.contains("Sessions/Branch"));
    EXPECT_FALSE(expanded.contains("/Branch"));
    EXPECT_EQ(viewSelection(), QSet<QString> {"f:Sessions/Branch"});
    EXPECT_TRUE(sidebar->treeView()->isExpanded(row("f:Sessions")));

    // A path written with blanks around its slashes is stored as the tree names it.
    sidebar->state().beginNewFolder(QStringLiteral(" Lab / "));
    folder = dialog<QDialog>("folderDialog");
    ASSERT_TRUE(folder);
    answer(folder, "Core", "acceptButton");
    EXPECT_TRUE(model.sessionLibrary().savedSessionFolders().contains("Lab/Core"));
    // The parent " Lab / " and the name "Core" become "Lab/Core". The expanded folders must hold
    // the same trimmed spelling, since the tree looks folders up by that name.
    EXPECT_TRUE(sidebar::expandedFolders(model.defaults()).contains("Lab"));
    EXPECT_EQ(viewSelection(), QSet<QString> {"f:Lab/Core"});
}

TEST_F(SessionSidebarTest, SSHConfigHostsGoToOneFolderWithoutSlashes)
{
    QDir().mkpath(QDir::homePath() + "/.ssh");
    QFile config(QDir::homePath() + "/.ssh/config");
    ASSERT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
    config.write("Host core1\n    HostName 10.9.8.7\n    User admin\n");
    // Closing flushes the buffered text to disk, so the import reads the complete host entry.
    config.close();

    auto* add = sidebar->findChild<QToolButton*>("addMenuButton");
    ASSERT_TRUE(add && add->menu());
    // Emitted by hand so that anything the menu prepares on opening is in place, without popping
    // up a menu that would wait for input.
    Q_EMIT add->menu()->aboutToShow();
    QAction* import = nullptr;
    QStringList shown;
    for (QAction* action : add->menu()->actions()) {
        shown << action->iconText();
        // iconText() is the action text without its mnemonic markers, so a doubled ampersand in
        // the text reads as a single one in these comparisons.
        if (action->iconText() == "Import Hosts from ~/.ssh/config")
            import = action;
    }
    EXPECT_TRUE(shown.contains("Import Sessions & Commands\u2026")) << shown.join(" | ").toStdString();
    ASSERT_TRUE(import);
    import->trigger();

    auto* alert = dialog<QMessageBox>("importResultAlert");
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), "Imported 1 host from ~/.ssh/config.");
    answer(alert, {}, "acceptButton");
    // A slash separates folder levels, so naming the folder after the path of the config file
    // would split it into several. The expected name has no slash and gives one top-level row.
    const QModelIndex folder = row("f:Imported from ssh config");
    ASSERT_TRUE(folder.isValid());
    EXPECT_FALSE(folder.parent().isValid()) << "a top-level folder";
    EXPECT_TRUE(sidebar->treeView()->isExpanded(folder));
    ASSERT_EQ(sidebar->rows().rowCount(folder), 1);
    EXPECT_EQ(sidebar->rows().index(0, 0, folder).data().toString(), "core1");
    // Looks at the whole folder list, parents included, so that a stray level made from the file's
    // path would show up.
    for (const QString& path : model.sessionLibrary().allSessionFolders())
        EXPECT_FALSE(path.contains(".ssh")) << path.toStdString();
    // The file is outside the fixture and would otherwise be found by later tests that import.
    QFile::remove(config.fileName());
}

TEST_F(SessionSidebarTest, BottomBarCountsInTheRightNumber)
{
    auto* count = sidebar->findChild<QLabel*>("sessionCount");
    ASSERT_TRUE(count);
    EXPECT_EQ(count->text(), "3 sessions");
    model.sessionLibrary().setSessions({app.make("solo")});
    // The label changes from "3 sessions" to "1 session" as soon as the library does; the singular
    // has a form of its own.
    EXPECT_EQ(count->text(), "1 session");
}

TEST_F(SessionSidebarTest, TooltipsShowTextAsItIs)
{
    QList<Session> sessions = model.sessionLibrary().sessions();
    // Tooltips can be shown as rich text, where this name would turn bold and lose its tags. Name
    // and notes must therefore be escaped before they go in.
    sessions[0].name = "<b>x</b>";
    sessions[0].notes = "a & b";
    model.sessionLibrary().setSessions(sessions);
    const QModelIndex index = row(sidebar::sessionRowID(sessions[0].id));
    ASSERT_TRUE(index.isValid());
    QWidget* viewport = sidebar->treeView()->viewport();
    const QPoint at = sidebar->treeView()->visualRect(index).center();
    // Sends the help event straight to the viewport, which avoids waiting for the hover delay. It
    // carries the same point twice, local for finding the row and global for placing the tip.
    QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
    QCoreApplication::sendEvent(viewport, &help);
    const QString shown = QToolTip::text();
    EXPECT_TRUE(shown.contains("&lt;b&gt;x&lt;/b&gt;")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("a &amp; b")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("<b>"));
    // The tooltip is shared by the whole application, so it is taken down before the next test.
    QToolTip::hideText();
}

TEST_F(SessionSidebarTest, DotsFollowRealTabs)
{
    // Real connections: the demo switch, and Telnet to a port that nobody listens on.
    TabsAndWindows::OpenHooks hooks = model.tabsAndWindows().openHooks();
    // Replaces one hook in a copy of the current set, so the others keep working when the set is
    // installed again.
    hooks.makeTab = [this](const Session& session) {
        TabServices services;
        services.defaults = &app.defaults;
        services.passwordLookup
            = [](const QUuid&, QObject*, std::function<void(std::optional<QString>)> done) {
                  // Answers the lookup at once with no password, so a connection is not left
                  // waiting for a reply.
                  done(std::nullopt);
              };
        return TerminalSession::create(session, services);
    };
    model.tabsAndWindows().setOpenHooks(hooks);
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    // The system picks a free port for the probe. Once the probe is closed nothing listens there,
    // so the connection attempt fails instead of reaching some other service.
    const quint16 closedPort = probe.serverPort();
    probe.close();
    QList<Session> sessions = model.sessionLibrary().sessions();
    sessions[1].host = "127.0.0.1";
    sessions[1].port = closedPort;
    model.sessionLibrary().setSessions(sessions);
    // Attached before the tabs open, so the row updates they cause happen while the model is being
    // checked. Its messages are compared with an empty list at the end.
    CheckedModel checked(&sidebar->rows());

    model.tabsAndWindows().openSession(app.named("alpha"));
    model.tabsAndWindows().openSession(app.named("beta"));
    const QString alpha = sessionRow("alpha"), beta = sessionRow("beta");
    // Connecting is asynchronous, so the roles are polled for up to ten seconds and the index is
    // looked up again on each try.
    QTRY_VERIFY_WITH_TIMEOUT(row(alpha).data(SessionTreeModel::LiveRole).toBool(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(row(beta).data(SessionTreeModel::OpenNotConnectedRole).toBool(), 10000);
    EXPECT_FALSE(row(beta).data(SessionTreeModel::LiveRole).toBool());
    // The selected tab is beta's: its row is this window's active one.
    EXPECT_TRUE(row(beta).data(SessionTreeModel::ActiveRole).toBool());
    EXPECT_FALSE(row(alpha).data(SessionTreeModel::ActiveRole).toBool());
    // Gamma has no tab, so it must not look like beta, whose tab is open but not connected.
    EXPECT_FALSE(row(sessionRow("gamma")).data(SessionTreeModel::OpenNotConnectedRole).toBool());

    // The dot tells what it means.
    auto* delegate = sidebar->rowDelegate();
    QStyleOptionViewItem option;
    // The option gets the tree's style and the row's real rectangle, so the delegate computes the
    // same layout as when it paints. The dot's position is then asked of the delegate instead of
    // being fixed in pixels.
    option.initFrom(sidebar->treeView());
    option.rect = sidebar->treeView()->visualRect(row(alpha));
    const QPoint dot = delegate->sessionLayout(option, row(alpha)).dot.center().toPoint();
    EXPECT_EQ(delegate->helpAt(option, row(alpha), dot), "Connected");
    option.rect = sidebar->treeView()->visualRect(row(beta));
    EXPECT_EQ(delegate->helpAt(option, row(beta),
                               delegate->sessionLayout(option, row(beta)).dot.center().toPoint()),
              "Open, not connected");
    // Ends the real connections while the model and the sidebar are still alive.
    for (const auto& tab : model.tabsAndWindows().tabs())
        tab->disconnect();
    EXPECT_EQ(CheckedModel::messages(), QStringList());
}

TEST_F(SessionSidebarTest, CompactSettingResizesRowsInEverySidebar)
{
    // A second sidebar with a window id of its own on the same defaults, to show that a setting
    // changed once reaches both.
    SessionSidebar other(model.defaults(), model.sessionLibrary(), model.tabsAndWindows(),
                         model.sheetRequests(), QUuid::createUuid());
    other.resize(320, 600);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    auto height = [](SessionSidebar& s) {
        return s.treeView()->visualRect(s.rows().indexForIdentifier("f:Lab")).height();
    };
    // Nothing has set the option yet, so this first height also shows that compact is the default:
    // switching it off below must make the rows taller.
    const int compact = height(*sidebar);
    EXPECT_EQ(height(other), compact);
    app.defaults.set("compactSessions", false);
    // The rows may be laid out again only after events have run, so the height is polled.
    QTRY_VERIFY(height(*sidebar) > compact);
    QTRY_VERIFY(height(other) > compact);
    EXPECT_FALSE(sidebar->rowDelegate()->isCompact());
    app.defaults.set("compactSessions", true);
    QTRY_COMPARE(height(*sidebar), compact);
}

TEST_F(SessionSidebarTest, DropEventOnALowerHalfDropsAfterTheRow)
{
    QTreeView* tree = sidebar->treeView();
    // Gamma starts inside the closed folder Lab; expanding gives the rows of both folders a place
    // in the view.
    tree->expandAll();
    const QString alpha = sessionRow("alpha"), beta = sessionRow("beta");
    const QRect target = tree->visualRect(row(alpha));
    ASSERT_FALSE(target.isEmpty());
    // gamma, from the folder Lab, on alpha's lower half: after alpha, in Sessions.
    auto drop = [tree](const QString& text, const QPoint& at) {
        QMimeData mime;
        mime.setText(text);
        QDragEnterEvent move(at, Qt::MoveAction, &mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(tree->viewport(), &move);
        QDropEvent event(at, Qt::MoveAction, &mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(tree->viewport(), &event);
        return event.isAccepted();
    };
    // Two pixels above the bottom edge is in the lower half, so the order becomes alpha, gamma,
    // beta.
    EXPECT_TRUE(drop(sessionRow("gamma"), QPoint(target.center().x(), target.bottom() - 2)));
    // Polled because the move may come after the drop event has returned. value(1) gives an empty
    // session instead of failing when the list is short.
    QTRY_COMPARE(model.sessionLibrary().sessions().value(1).name, "gamma");
    EXPECT_EQ(model.sessionLibrary().sessions().value(1).folder, "Sessions");
    // On the upper half of beta: just before it; the selection plays no part.
    sidebar->state().setSelection({alpha});
    const QRect betaRect = tree->visualRect(row(beta));
    // The id is dropped in lower case and must still be accepted. Gamma already stands right
    // before beta, so the order stays alpha, gamma, beta; had the selected alpha been moved
    // instead, the order would differ.
    EXPECT_TRUE(drop(sessionRow("gamma").toLower(), QPoint(betaRect.center().x(), betaRect.top() + 2)));
    QStringList names;
    // The lambda sits inside the macro so that the names are read afresh on each try.
    QTRY_COMPARE((names =
                      [this] {
                          QStringList list;
                          for (const Session& s : model.sessionLibrary().sessions())
                              list.append(s.name);
                          return list;
                      }()),
                 (QStringList {"alpha", "gamma", "beta"}));
    // Onto the folder row Lab, now empty: the session moves in and the folder opens.
    model.sessionLibrary().addSessionFolder("Lab");
    // Closing everything first makes the later check mean something: Lab can be among the expanded
    // folders only because the drop opened it.
    tree->collapseAll();
    const QRect lab = tree->visualRect(row("f:Lab"));
    ASSERT_FALSE(lab.isEmpty());
    EXPECT_TRUE(drop(alpha, lab.center()));
    QTRY_COMPARE(app.named("alpha").folder, "Lab");
    EXPECT_TRUE(sidebar::expandedFolders(app.defaults).contains("Lab"));
    // While a filter is typed nothing is dropped.
    sidebar->filterField()->setText("a");
    // Beta contains "a", so its row is still listed and the drop does hit a row. It is refused
    // because of the filter and not for lack of a target.
    const QRect match = tree->visualRect(row(beta));
    EXPECT_FALSE(drop(sessionRow("gamma"), match.center()));
}

// Checks the colour table first, then a live list. An empty result means that the list keeps the
// platform's colour. The second argument decides for the system look: white with true, nothing
// with false.
TEST(PanelListTest, BackgroundPerLook)
{
    EXPECT_EQ(PanelList::background(AppAppearance::oled, false), QColor(Qt::black));
    EXPECT_EQ(PanelList::background(AppAppearance::oled, true), QColor(Qt::black));
    EXPECT_EQ(PanelList::background(AppAppearance::classic, true), QColor(Qt::white));
    EXPECT_EQ(PanelList::background(AppAppearance::light, true), QColor(Qt::white));
    EXPECT_EQ(PanelList::background(AppAppearance::system, true), QColor(Qt::white));
    EXPECT_EQ(PanelList::background(AppAppearance::system, false), std::nullopt);
    EXPECT_EQ(PanelList::background(AppAppearance::dark, false), std::nullopt);
    EXPECT_EQ(PanelList::background(AppAppearance::custom, true), std::nullopt);

    // A list follows the setting.
    QTemporaryDir dir;
    // Settings go to a file in a temporary folder. The folder is declared first and so outlives
    // the defaults that use it.
    Defaults defaults {dir.filePath("settings.json")};
    InstalledCustomLook look(defaults);
    QListView list;
    // Taken before the panel list is attached, as the reference for the last check, where the
    // original colour must come back.
    const QColor platform = list.palette().color(QPalette::Base);
    new PanelList(&list, defaults, "sessions");
    defaults.set("appearance", "oled");
    EXPECT_EQ(list.palette().color(QPalette::Base), QColor(Qt::black));
    // The custom look: the custom theme's colours of the part; another look gives the list back.
    defaults.set("appearance", "custom");
    // Fatal, so that the lookup on the next line reads an entry that exists.
    ASSERT_TRUE(look.store.resolved().contains("sessions"));
    EXPECT_EQ(list.palette().color(QPalette::Base), look.store.resolved()["sessions"].background);
    defaults.set("appearance", "dark");
    // The dark look has no colour of its own here, so the black and the custom colours set earlier
    // must be undone and not merely left in place.
    EXPECT_EQ(list.palette().color(QPalette::Base), platform);
}

TEST(ClassicScrollersTest, ScrollAreasAddedLaterGetTheirPolicy)
{
    QWidget root;
    auto* first = new QListView(&root);
    auto* plain = new QScrollArea(&root);
    // With false both areas keep the usual policy, a scroll bar when needed.
    applyClassicScrollers(&root, false);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    EXPECT_EQ(first->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(plain->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);

    QWidget sheet;
    // Called while the sheet has no scroll area at all, so the policy checked below can only come
    // from watching for children added later.
    applyClassicScrollers(&sheet, true);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    // A tab page built half a second after the sheet opened, with a list inside.
    QPointer<QListView> late;
    // The sheet is the timer's context object, so the callback is dropped if the sheet goes away
    // first.
    QTimer::singleShot(500, &sheet, [&sheet, &late] {
        auto* page = new QWidget(&sheet);
        // The list is a grandchild of the sheet, inside a page that is itself new, so watching the
        // sheet's direct children alone would miss it.
        late = new QListView(page);
        page->show();
    });
    // The guarded pointer is null until the timer has fired, so this waits for the list to exist;
    // the next line then waits for its policy.
    QTRY_VERIFY(late);
    QTRY_COMPARE(late->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

TEST_F(SessionSidebarTest, ContextMenuItemsByProtocolAndState)
{
    QList<QUuid> watched;
    // Captures by reference, so the menu sees the value assigned for each case in the loop. The
    // services are shared beyond this test and are reset at its end.
    SidebarMenu::services().watchedIDs = [&watched] { return watched; };
    SidebarMenu::services().setWatched = [](const QList<QUuid>&, bool) {};
    SidebarMenu::services().copyText = [](const QString&) {};
    // One session setup and the titles it should give. The expected list leaves out the ending
    // shared by the cases, which the loop appends.
    struct Case
    {
        const char* name;
        ConnProtocol proto;
        const char* host;
        QStringList webAddresses;
        bool watched, favorite, recent;
        QStringList expected;
    };
    const QStringList tail {"Edit\u2026", "Rename\u2026", "Duplicate"};
    // The cases show what each item depends on. Watching needs a host on a network protocol: ssh
    // without a host lacks it, and a local session lacks it even with one. Serial ignores its web
    // address. A web session with two pages lists two web items, while telnet with two pages lists
    // one. Being a favourite hides the removal from recents.
    const std::vector<Case> cases {
        {"ssh with a host",
         ConnProtocol::ssh,
         "10.0.0.1",
         {},
         false,
         false,
         false,
         QStringList {"Connect", "Open SFTP", "Open Web Page", "Add to Favorites"} + tail
             + QStringList {"Watch Up/Down", "Share Log\u2026", "Copy ssh Command"}},
        {"ssh without a host",
         ConnProtocol::ssh,
         "",
         {},
         false,
         false,
         false,
         QStringList {"Connect", "Open SFTP", "Add to Favorites"} + tail
             + QStringList {"Share Log\u2026", "Copy ssh Command"}},
        {"telnet, two pages, watched, recent",
         ConnProtocol::telnet,
         "sw1",
         {"a.example", "b.example"},
         true,
         false,
         true,
         QStringList {"Connect", "Open Web Page", "Add to Favorites", "Remove from Recent"} + tail
             + QStringList {"Stop Watching Up/Down", "Share Log\u2026"}},
        {"favourite and recent: no Remove from Recent",
         ConnProtocol::raw,
         "sw1",
         {},
         false,
         true,
         true,
         QStringList {"Connect", "Open Web Page", "Remove from Favorites"} + tail
             + QStringList {"Watch Up/Down", "Share Log\u2026"}},
        {"serial",
         ConnProtocol::serial,
         "",
         {"a.example"},
         false,
         false,
         false,
         QStringList {"Connect", "Add to Favorites"} + tail + QStringList {"Share Log\u2026"}},
        {"local with a host",
         ConnProtocol::local,
         "x",
         {},
         false,
         false,
         false,
         QStringList {"Connect", "Add to Favorites"} + tail + QStringList {"Share Log\u2026"}},
        {"rdp",
         ConnProtocol::rdp,
         "pc",
         {},
         false,
         false,
         false,
         QStringList {"Open Remote Desktop", "Open Web Page", "Add to Favorites"} + tail
             + QStringList {"Watch Up/Down"}},
        {"vnc",
         ConnProtocol::vnc,
         "pc",
         {},
         false,
         false,
         false,
         QStringList {"Open VNC Viewer", "Open Web Page", "Add to Favorites"} + tail
             + QStringList {"Watch Up/Down"}},
        {"web with one page",
         ConnProtocol::web,
         "",
         {"https://r1.example"},
         false,
         false,
         false,
         QStringList {"Open Web Page", "Add to Favorites"} + tail + QStringList {"Share Log\u2026"}},
        {"web with two pages",
         ConnProtocol::web,
         "",
         {"https://r1.example", "https://r2.example"},
         false,
         false,
         false,
         QStringList {"Open Web Page", "Open Web Page", "Add to Favorites"} + tail
             + QStringList {"Share Log\u2026"}},
    };
    for (const Case& c : cases) {
        Session s = app.make("s", "Lab");
        s.proto = c.proto;
        s.host = QString::fromUtf8(c.host);
        s.webAddresses = c.webAddresses;
        model.sessionLibrary().setSessions({s});
        // Set before the rows are built, since the menu asks for the watched ids to choose between
        // the items for starting and stopping.
        watched = c.watched ? QList<QUuid> {s.id} : QList<QUuid>();
        model.sessionLibrary().setFavoriteIDs(c.favorite ? QList<QUuid> {s.id} : QList<QUuid>());
        model.sessionLibrary().setRecentIDs(c.recent ? QList<QUuid> {s.id} : QList<QUuid>());
        // Each case ends the same way: the move to a folder, then a separator, written "-", and
        // Delete after it.
        const QStringList expected = c.expected + QStringList {"Move to Folder", "-", "Delete"};
        EXPECT_EQ(shownMenuTitles(sidebar->contextMenuRows({sidebar::sessionRowID(s.id)})), expected)
            << c.name;
        // Favourites and recents rows give the same block.
        EXPECT_EQ(shownMenuTitles(sidebar->contextMenuRows({sidebar::recentRowID(s.id)})), expected)
            << c.name;
    }
    // The stub holds a reference to a local of this test, so it must be gone before the function
    // returns.
    SidebarMenu::services() = {};
}

TEST_F(SessionSidebarTest, ContextMenuOpensOnTheClickedRowOrTheSelection)
{
    QTreeView* tree = sidebar->treeView();
    tree->expandAll();
    const QString alpha = sessionRow("alpha"), beta = sessionRow("beta"), gamma = sessionRow("gamma");
    sidebar->state().setSelection({alpha, beta, gamma});
    // Opens the menu at the centre of a row, copies its titles and closes it. Without a menu the
    // list is empty, and value(0) then gives an empty string, so the comparison fails cleanly.
    auto titlesAt = [this, tree](const QString& id) {
        QMenu* menu = sidebar->openContextMenu(tree->visualRect(row(id)).center());
        QStringList titles;
        if (!menu)
            return titles;
        for (QAction* action : menu->actions())
            titles.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        menu->close();
        return titles;
    };
    // An unselected folder: its own block; a selected session: the whole selection.
    EXPECT_EQ(titlesAt("f:Lab").value(0), "New Session Here\u2026");
    // Runs after the menu of the unselected folder, so the count of 3 also shows that opening that
    // menu left the selection alone.
    EXPECT_EQ(titlesAt(beta).value(0), "Connect 3 Sessions");
    // Empty space: no menu.
    EXPECT_EQ(sidebar->openContextMenu(QPoint(5, tree->viewport()->height() - 3)), nullptr);

    // Open SFTP is the tab menu's: a file tab of the same id, nothing saved.
    QList<Session> sessions = model.sessionLibrary().sessions();
    // Alpha is seeded as telnet, which has no SFTP item, so it is turned into an ssh session
    // first.
    sessions[0].proto = ConnProtocol::ssh;
    sessions[0].name = "core-sw1";
    model.sessionLibrary().setSessions(sessions);
    // Taken after the edits above, so the final comparison covers just what the menu action does.
    const QList<Session> before = model.sessionLibrary().sessions();
    // Without this alpha would still be part of the three selected rows, and the menu would be the
    // one for the whole selection.
    sidebar->state().setSelection({});
    QMenu* menu = sidebar->openContextMenu(tree->visualRect(row(alpha)).center());
    ASSERT_TRUE(menu);
    QAction* sftp = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == "Open SFTP")
            sftp = action;
    ASSERT_TRUE(sftp);
    sftp->trigger();
    menu->close();
    EXPECT_EQ(app.opened.last(), "tab core-sw1 (SFTP)");
    const auto tab = model.tabsAndWindows().tabs().last();
    // The tab shares the session's id but carries its own protocol, sftp; the stored session stays
    // ssh, as the comparison with the earlier copy confirms.
    EXPECT_EQ(tab->session().id, before[0].id);
    EXPECT_EQ(tab->session().proto, ConnProtocol::sftp);
    EXPECT_EQ(model.sessionLibrary().sessions(), before);
}

// A folder closed since the start has no rows inside until it opens; the keys open it and walk into
// the rows it builds, and the selection and Enter work on them.
TEST_F(SessionSidebarTest, KeysOpenAFolderFirstOpenedAfterTheStart)
{
    QTreeView* tree = sidebar->treeView();
    const QModelIndex lab = row("f:Lab");
    ASSERT_FALSE(tree->isExpanded(lab));
    EXPECT_FALSE(row(sessionRow("gamma")).isValid());
    // One click makes the folder current without opening it, so the opening below is the work of
    // the Right key.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, centre(lab));
    ASSERT_EQ(tree->currentIndex(), row("f:Lab"));

    QTest::keyClick(tree, Qt::Key_Right);
    EXPECT_TRUE(tree->isExpanded(row("f:Lab")));
    EXPECT_TRUE(sidebar::expandedFolders(app.defaults).contains("Lab"));
    // Looked up after the folder opened; the same lookup was invalid a moment ago because the row
    // had not been built.
    const QModelIndex gamma = row(sessionRow("gamma"));
    ASSERT_TRUE(gamma.isValid());
    EXPECT_TRUE(tree->visualRect(gamma).isValid());

    QTest::keyClick(tree, Qt::Key_Down);
    EXPECT_EQ(tree->currentIndex(), gamma);
    // Moving with the arrow key must carry the selection along in the state too, because Enter
    // opens what is selected.
    EXPECT_EQ(sidebar->state().selection(), QSet<QString> {sessionRow("gamma")});
    app.opened.clear();
    QTest::keyClick(tree, Qt::Key_Return);
    EXPECT_EQ(app.opened, QStringList {"tab gamma"});

    // Closed and opened again: the same rows, nothing built twice.
    QTest::keyClick(tree, Qt::Key_Left);
    // Two presses are needed: the first goes from gamma up to its folder, the second closes the
    // folder.
    QTest::keyClick(tree, Qt::Key_Left);
    EXPECT_FALSE(tree->isExpanded(row("f:Lab")));
    // Closing hides the row but does not remove it, unlike before the first opening, when there
    // was no row at all.
    EXPECT_TRUE(row(sessionRow("gamma")).isValid());
    QTest::keyClick(tree, Qt::Key_Right);
    EXPECT_TRUE(tree->isExpanded(row("f:Lab")));
    // Opening again must reuse the row built the first time; building it anew would give 2.
    EXPECT_EQ(sidebar->rows().rowCount(row("f:Lab")), 1);
}

} // namespace
