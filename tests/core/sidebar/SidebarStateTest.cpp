/*
 * Exercises the state behind one sidebar: opening rows, renaming, the folder dialogs, deleting,
 * importing ssh hosts and dropping dragged rows. Dialog-like actions run as a begin call, a change
 * of text and a commit or dismissal, and the tests check that the pending state is gone
 * afterwards. Results are read back from the session library, the expanded folders in the
 * defaults, the selection and the log of opened tabs. Delayed work runs on the clock of the test
 * model, so a test moves time forward itself instead of waiting.
 */
#include "core/sidebar/SidebarState.h"
#include "core/session/TerminalSession.h"
#include "core/sidebar/SidebarRows.h"

#include "QtPrinters.h"
#include "TestAppModel.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using sidebar::favoriteRowID;
using sidebar::folderRowID;
using sidebar::sessionRowID;
using sidebar::webPageRowID;

class SidebarStateTest : public ::testing::Test
{
protected:
    // Declaration order is construction order: model is bound from app, and state takes its parts
    // from both.
    TestAppModel app;
    AppModel& model = *app.model;
    SidebarState state {model.defaults(),      model.sessionLibrary(), model.tabsAndWindows(),
                        model.sheetRequests(), mainWindowID,           app.clock};

    Session add(const char* name, const char* folder, ConnProtocol proto = ConnProtocol::telnet)
    {
        Session s = app.make(QString::fromUtf8(name), QString::fromUtf8(folder));
        s.proto = proto;
        s.host = QStringLiteral("demo");
        model.sessionLibrary().saveSession(s);
        return s;
    }
    // Flattens the library to "folder:name" in list order, so one comparison checks both where a
    // session lives and its position among the others.
    QStringList layout() const
    {
        QStringList list;
        for (const Session& s : model.sessionLibrary().sessions())
            list.append(s.folder + ":" + s.name);
        return list;
    }
    // "(absent)" tells a key that was never written from one stored as an empty string.
    QString expanded() const { return app.defaults.string("expandedSessionFolders").value_or("(absent)"); }
};

TEST_F(SidebarStateTest, OpenRowsOpensPagesThenSessionsInListOrder)
{
    const Session a = add("a", "Lab"), b = add("b", "Lab"), c = add("c", "Core");
    Session page = add("p", "Web", ConnProtocol::ssh);
    page.webAddresses = {"one.example", "two.example"};
    model.sessionLibrary().saveSession(page);

    // Selected in any order, in several places: each opens once, in the order of the list.
    state.openRows({sessionRowID(c.id), favoriteRowID(a.id), sessionRowID(a.id), sessionRowID(b.id)});
    // Four rows but three tabs: a is named by its favourite row and its session row and opens
    // once.
    EXPECT_EQ(app.opened, (QStringList {"tab a", "tab b", "tab c"}));
    EXPECT_EQ(model.tabsAndWindows().tabs().size(), 3);
    // The newest comes first, so opening a, b, c leaves c, b, a.
    EXPECT_EQ(model.sessionLibrary().recentIDs().mid(0, 3), (QList<QUuid> {c.id, b.id, a.id}));

    // The page of the row, not the session's first page; then the session; folders are ignored.
    app.opened.clear();
    state.openRows({webPageRowID(page.id, 1), sessionRowID(a.id), folderRowID("Lab")});
    // The page opens before a although its session was saved last, and index 1 picks the second
    // address.
    EXPECT_EQ(app.opened, (QStringList {"tab two.example", "tab a"}));
    EXPECT_EQ(expanded(), "(absent)");

    // A double-click that opened sessions hands the focus to the active window's selected tab (the
    // opens above have given theirs first).
    app.clock->advance(SidebarState::focusDelayMs);
    // The tab selected so far is watched too, to show that the focus goes to the tab opened next
    // and not to this one.
    auto tab = model.tabsAndWindows().selectedTab(model.tabsAndWindows().activeWindowID());
    ASSERT_TRUE(tab);
    QSignalSpy focus(tab.get(), &TerminalSession::focusRequested);
    state.openRows({sessionRowID(c.id)});
    EXPECT_EQ(focus.count(), 0);
    auto newest = model.tabsAndWindows().selectedTab(model.tabsAndWindows().activeWindowID());
    QSignalSpy newestFocus(newest.get(), &TerminalSession::focusRequested);
    // Stopping one millisecond short and then adding it pins the delay exactly: no request at
    // focusDelayMs - 1, one at focusDelayMs.
    app.clock->advance(SidebarState::focusDelayMs - 1);
    EXPECT_EQ(newestFocus.count(), 0);
    app.clock->advance(1);
    EXPECT_EQ(newestFocus.count(), 1);
    EXPECT_EQ(focus.count(), 0);

    // Web pages alone schedule nothing.
    QSignalSpy pageFocus(newest.get(), &TerminalSession::focusRequested);
    state.openRows({webPageRowID(page.id, 0)});
    app.clock->advance(SidebarState::focusDelayMs * 10);
    EXPECT_EQ(pageFocus.count(), 0);
}

TEST_F(SidebarStateTest, OpenRowsOnFolders)
{
    add("a", "Lab");
    add("b", "Core");
    // A lone folder opens and closes; nothing opens.
    state.openRows({folderRowID("Lab")});
    // With nothing stored, Sessions counts as open. The first change writes the whole set, which
    // is why it appears beside Lab and remains once Lab is closed.
    EXPECT_EQ(expanded(), "Lab\nSessions");
    state.openRows({folderRowID("Lab")});
    EXPECT_EQ(expanded(), "Sessions");
    // Two folders at once are not toggled, so the stored value stays as it was.
    state.openRows({folderRowID("Lab"), folderRowID("Core")});
    EXPECT_EQ(expanded(), "Sessions");
    EXPECT_TRUE(app.opened.isEmpty());
}

TEST_F(SidebarStateTest, ConnectAllInFolderSkipsRemoteDesktops)
{
    add("rdp", "Lab", ConnProtocol::rdp);
    // Lies in a subfolder and is opened as well, whereas Lab2 merely begins with the same letters
    // and is left out. Despite its name, this session uses the fixture's default protocol, telnet.
    add("ssh", "Lab/Core");
    add("vnc", "Lab", ConnProtocol::vnc);
    add("other", "Lab2");
    Session web = add("web", "Lab", ConnProtocol::web);
    web.webAddresses = {"https://intranet.example"};
    model.sessionLibrary().saveSession(web);
    state.connectAllInFolder("Lab");
    EXPECT_EQ(app.opened, (QStringList {"tab ssh", "tab web"}));
    app.opened.clear();
    add("only rdp", "Remote", ConnProtocol::rdp);
    state.connectAllInFolder("Remote");
    EXPECT_TRUE(app.opened.isEmpty());
}

TEST_F(SidebarStateTest, DeleteSelection)
{
    const Session a = add("a", "Lab"), b = add("b", "Lab"), c = add("c", "Core");
    model.sessionLibrary().setFavoriteIDs({c.id});

    // Sessions go at once; a selected folder stays.
    state.setSelection({sessionRowID(a.id), sessionRowID(b.id), folderRowID("Lab")});
    state.deleteSelection();
    EXPECT_EQ(layout(), QStringList {"Core:c"});
    EXPECT_TRUE(state.selection().isEmpty());
    // With sessions in the selection the folder is passed over, so no question about it is
    // pending.
    EXPECT_FALSE(state.deletingFolder());

    // A favourite's row deletes the saved session itself.
    state.setSelection({favoriteRowID(c.id)});
    state.deleteSelection();
    EXPECT_TRUE(model.sessionLibrary().sessions().isEmpty());
    // Deleting the session also takes its id out of the favourites.
    EXPECT_TRUE(model.sessionLibrary().favoriteIDs().isEmpty());

    // Web pages are never deleted; a folder alone asks first.
    state.setSelection({webPageRowID(c.id, 0)});
    state.deleteSelection();
    EXPECT_FALSE(state.deletingFolder());
    state.setSelection({folderRowID("Lab")});
    // Created after the selection is set, so the single signal can only come from deleteSelection.
    // The call merely asks; removal takes confirmFolderDelete.
    QSignalSpy asked(&state, &SidebarState::deletingFolderChanged);
    state.deleteSelection();
    EXPECT_EQ(asked.count(), 1);
    EXPECT_EQ(state.deletingFolder(), "Lab");
}

TEST_F(SidebarStateTest, RenameSession)
{
    const Session a = add("a", "Lab");
    model.tabsAndWindows().openSession(a);
    model.tabsAndWindows().openSession(a);
    ASSERT_EQ(model.tabsAndWindows().tabs().size(), 2);
    // The second tab gets a title of its own, which the rename has to leave alone.
    model.tabsAndWindows().tabs()[1]->setCustomTitle(QStringLiteral("mine"));

    state.beginSessionRename(model.sessionLibrary().sessions()[0]);
    EXPECT_EQ(state.renameText(), "a");
    state.setRenameText(" \tcore-sw1  ");
    state.commitSessionRename();
    EXPECT_FALSE(state.renaming());
    EXPECT_EQ(layout(), QStringList {"Lab:core-sw1"});
    // The open tab shows the new name, while the session it holds still says "a": renaming updates
    // the title without replacing the tab's own session.
    EXPECT_EQ(model.tabsAndWindows().tabs()[0]->title(), "core-sw1");
    EXPECT_EQ(model.tabsAndWindows().tabs()[0]->session().name, "a");
    EXPECT_EQ(model.tabsAndWindows().tabs()[1]->customTitle(), "mine");

    // Blank names and deleted sessions change nothing.
    state.beginSessionRename(model.sessionLibrary().sessions()[0]);
    state.setRenameText("   ");
    state.commitSessionRename();
    EXPECT_EQ(layout(), QStringList {"Lab:core-sw1"});
    state.beginSessionRename(model.sessionLibrary().sessions()[0]);
    // The session disappears while its rename is open. The commit must not save it again, or a
    // deleted session would return under the name "back".
    model.sessionLibrary().deleteSession(model.sessionLibrary().sessions()[0]);
    state.setRenameText("back");
    state.commitSessionRename();
    EXPECT_TRUE(model.sessionLibrary().sessions().isEmpty());
    EXPECT_FALSE(state.renaming());
}

// One run of the new-folder dialog. folders is what the library should have saved afterwards, and
// an empty selection means that no row should be selected.
struct FolderCase
{
    const char* name;
    // No value means the folder is created at the top level.
    std::optional<QString> parent;
    QString typed;
    QStringList folders;
    QString selection;
};

TEST_F(SidebarStateTest, NewFolderNames)
{
    // The typed text is split at the slashes, each part is trimmed and empty parts are dropped: "
    // /Customers//Acme/ " becomes Customers/Acme. Only the full path is saved, without a separate
    // entry for Customers.
    const std::vector<FolderCase> cases {
        {"slashes and blanks", std::nullopt, " /Customers//Acme/ ", {"Customers/Acme"}, "f:Customers/Acme"},
        {"under a parent", QString("Sites"), "Acme / Core", {"Sites/Acme/Core"}, "f:Sites/Acme/Core"},
        {"only slashes and blanks", std::nullopt, " / // ", {}, ""},
        {"empty", QString("Sites"), "", {}, ""},
    };
    for (const FolderCase& c : cases) {
        // The cases share one fixture, so folders and selection left by the previous case have to
        // go first.
        model.sessionLibrary().setSavedSessionFolders({});
        state.setSelection({});
        state.beginNewFolder(c.parent);
        state.setFolderNameText(c.typed);
        state.commitFolderDialog();
        // The dialog closes even when nothing usable was typed; in that case no folder is made and
        // the parent isn't saved either.
        EXPECT_FALSE(state.folderDialog()) << c.name;
        EXPECT_EQ(model.sessionLibrary().savedSessionFolders(), c.folders) << c.name;
        EXPECT_EQ(state.selection(), c.selection.isEmpty() ? QSet<QString>() : QSet<QString> {c.selection})
            << c.name;
    }
}

TEST_F(SidebarStateTest, NewSubfolderAndMoveIntoNewFolder)
{
    add("x", "Sites/Berlin");
    state.beginNewFolder(QString("Sites/Berlin"));
    EXPECT_EQ(state.folderDialogTitle(), "New Subfolder");
    EXPECT_EQ(state.folderDialogMessage(),
              "Inside \u201CSites \u25B8 Berlin\u201D. Use / to create several levels at once.");
    state.setFolderNameText("Rack 1");
    state.commitFolderDialog();
    // The new folder and its direct parent are opened so that it can be seen. Sites, one level
    // further up, is not added.
    EXPECT_EQ(expanded(), "Sessions\nSites/Berlin\nSites/Berlin/Rack 1");

    const Session a = add("a", "Lab"), b = add("b", "Lab");
    add("c", "Edge");
    model.sessionLibrary().addSessionFolder("Edge");
    state.beginMoveToNewFolder({a.id, b.id});
    EXPECT_EQ(state.folderDialogTitle(), "New Folder");
    EXPECT_EQ(state.folderDialogMessage(), "Use / to nest, e.g. Customers/Acme.");
    // Into an existing folder: the sessions go after the ones already there.
    state.setFolderNameText("Edge");
    state.commitFolderDialog();
    // c was saved after a and b, yet it now precedes them: the moved sessions are taken out and
    // put back behind the last one in Edge, keeping their own order.
    EXPECT_EQ(layout(), (QStringList {"Sites/Berlin:x", "Edge:c", "Edge:a", "Edge:b"}));
    EXPECT_TRUE(state.movingIntoNewFolder().isEmpty());
    EXPECT_EQ(state.selection(), QSet<QString> {"f:Edge"});

    // Cancelling changes nothing.
    state.beginMoveToNewFolder({a.id});
    // A name is typed before the dismissal to show that it is dropped along with the pending move.
    state.setFolderNameText("Elsewhere");
    state.dismissFolderDialog();
    EXPECT_EQ(layout(), (QStringList {"Sites/Berlin:x", "Edge:c", "Edge:a", "Edge:b"}));
    EXPECT_EQ(state.selection(), QSet<QString> {"f:Edge"});
}

TEST_F(SidebarStateTest, RenameFolder)
{
    add("b1", "Sites/Berlin");
    add("b2", "Sites/Berlin/Rack");
    add("m", "Sites/Munich");
    // Opened beforehand so that the test can see the expansion follow the folder to its new path.
    sidebar::setFolderExpanded(app.defaults, "Sites/Berlin", true);

    state.beginFolderRename("Sites/Berlin");
    EXPECT_EQ(state.folderNameText(), "Berlin");
    EXPECT_EQ(state.folderDialogTitle(), "Rename Folder");
    EXPECT_EQ(state.folderDialogMessage(), "Renaming \u201CBerlin\u201D keeps its subfolders and sessions.");
    // Only the last part of the path is replaced, and a slash in the new name adds a level:
    // Sites/Berlin becomes Sites/Bavaria/Berlin, with Rack moving along.
    state.setFolderNameText("Bavaria/Berlin");
    state.commitFolderDialog();
    EXPECT_EQ(layout(),
              (QStringList {"Sites/Bavaria/Berlin:b1", "Sites/Bavaria/Berlin/Rack:b2", "Sites/Munich:m"}));
    EXPECT_TRUE(sidebar::expandedFolders(app.defaults).contains("Sites/Bavaria/Berlin"));
    EXPECT_EQ(state.selection(), QSet<QString> {"f:Sites/Bavaria/Berlin"});

    // Onto a sibling's name: the two merge.
    state.beginFolderRename("Sites/Bavaria");
    // Sites/Munich exists already, so what Bavaria held moves in beside m. Berlin keeps its own
    // level there, and the order of the list doesn't change.
    state.setFolderNameText("Munich");
    state.commitFolderDialog();
    EXPECT_EQ(layout(),
              (QStringList {"Sites/Munich/Berlin:b1", "Sites/Munich/Berlin/Rack:b2", "Sites/Munich:m"}));
}

TEST_F(SidebarStateTest, DeleteFolder)
{
    add("a", "Lab");
    add("b", "Sites/Berlin/Rack");
    // The message names where the sessions will go: the parent folder, or "Sessions" for a folder
    // at the top level. The second round begins without dismissing the first, so a new request
    // replaces the pending one.
    for (auto [path, title, message] :
         {std::tuple {"Lab", "Delete folder \u201CLab\u201D?",
                      "Its sessions are kept and moved to \u201CSessions\u201D."},
          std::tuple {"Sites/Berlin", "Delete folder \u201CBerlin\u201D?",
                      "Its sessions are kept and moved to \u201CSites\u201D."}}) {
        state.beginFolderDelete(path);
        EXPECT_EQ(state.deleteFolderTitle(), title);
        EXPECT_EQ(state.deleteFolderMessage(), message);
    }
    state.setSelection({"f:Sites/Berlin"});
    state.dismissFolderDelete();
    EXPECT_EQ(layout(), (QStringList {"Lab:a", "Sites/Berlin/Rack:b"}));
    EXPECT_EQ(state.selection().size(), 1);

    state.beginFolderDelete("Sites/Berlin");
    state.confirmFolderDelete();
    // b was one level deeper, in Sites/Berlin/Rack. Deleting Berlin dissolves its subfolders too,
    // so b lands directly in Sites.
    EXPECT_EQ(layout(), (QStringList {"Lab:a", "Sites:b"}));
    // The deleted folder's row was selected and must not linger in the selection.
    EXPECT_TRUE(state.selection().isEmpty());
    EXPECT_FALSE(state.deletingFolder());
}

TEST_F(SidebarStateTest, NewSessionGoesToTheTargetFolder)
{
    // The folder of b is saved with stray blanks; as a target below it comes out as "Core/Edge".
    const Session a = add("a", "Lab"), b = add("b", " Core / Edge ");
    struct Case
    {
        QSet<QString> selection;
        QString folder;
    };
    // A selected folder is the target itself. With several sessions the first in list order
    // decides, so a's Lab wins over b's folder whatever the order in the set. With no selection,
    // the target is "Sessions".
    for (const Case& c :
         {Case {{folderRowID("Sites")}, "Sites"}, Case {{sessionRowID(b.id), sessionRowID(a.id)}, "Lab"},
          Case {{sessionRowID(b.id)}, "Core/Edge"}, Case {{}, "Sessions"}}) {
        state.setSelection(c.selection);
        state.newSessionInTargetFolder();
        ASSERT_TRUE(model.sheetRequests().editingSession());
        EXPECT_EQ(model.sheetRequests().editingSession()->folder, c.folder);
        // The new session exists only in the editing request; nothing is saved to the library yet.
        EXPECT_EQ(model.sessionLibrary().sessions().size(), 2);
    }
}

TEST_F(SidebarStateTest, ImportSSHConfigRunsOnceAcrossSidebars)
{
    QDir().mkpath(TestEnvironment::home() + "/.ssh");
    QFile config(TestEnvironment::home() + "/.ssh/config");
    ASSERT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
    config.write("Host core-sw1\n  HostName 10.0.0.1\n  User admin\n");
    config.close();

    const QUuid other = QUuid::createUuid();
    // A second sidebar over the same library but for another window, which is then made the active
    // one. This lets the test see which of the two answers a request that is sent to no particular
    // sidebar.
    SidebarState second(model.defaults(), model.sessionLibrary(), model.tabsAndWindows(),
                        model.sheetRequests(), other, app.clock);
    model.tabsAndWindows().setActiveWindowID(other);
    // Only sidebars on screen take part.
    state.setShown(false);
    second.setShown(false);
    EXPECT_FALSE(SidebarState::requestSSHConfigImport());
    EXPECT_TRUE(model.sessionLibrary().sessions().isEmpty());
    state.setShown(true);
    second.setShown(true);
    // Both are on screen now, but only the one in the active window imports. The message shows up
    // there alone, and the library gains one session rather than two.
    ASSERT_TRUE(SidebarState::requestSSHConfigImport());
    EXPECT_EQ(second.importMessage(), "Imported 1 host from ~/.ssh/config.");
    EXPECT_FALSE(state.importMessage());
    EXPECT_EQ(model.sessionLibrary().sessions().size(), 1);
    EXPECT_TRUE(sidebar::expandedFolders(app.defaults).contains("Imported from ssh config"));

    // Called directly on the other sidebar, the import finds the host already in the shared
    // library and adds nothing.
    state.importSSHConfig();
    EXPECT_EQ(state.importMessage(), "No new hosts found in ~/.ssh/config.");
    state.dismissImportMessage();
    EXPECT_FALSE(state.importMessage());
    // The file lies in the test home, where a later test would otherwise find it.
    QFile::remove(config.fileName());
}

} // namespace

// Adds a fixed starting list to the fixture: a in A, b and c in B, d in A/C, in that order, plus
// the empty folder Sites/Berlin. The expected layouts in the drop tests are all worked out from
// this order.
class SidebarDropTest : public SidebarStateTest
{
protected:
    Session a, b, c, d;
    void SetUp() override
    {
        a = add("a", "A");
        b = add("b", "B");
        c = add("c", "B");
        d = add("d", "A/C");
        model.sessionLibrary().addSessionFolder("Sites/Berlin");
    }
    // Gives the id of the session's ordinary row, the form that a drag carries.
    static QString s(const Session& session) { return sessionRowID(session.id); }
};

TEST_F(SidebarDropTest, DragPayloadIsTheRowOrTheWholeSelection)
{
    // An unselected row travels alone, whatever is selected.
    state.setSelection({s(b), favoriteRowID(c.id)});
    EXPECT_EQ(state.dragPayload(s(a)), QStringList {s(a)});
    // A selected row takes the selection along, Favorites rows as session rows, folders first.
    state.setSelection({s(b), favoriteRowID(c.id), folderRowID("Sites")});
    // c is selected through its favourite row but travels as a session row. The set has no order,
    // so the folder comes first and the sessions follow in list order.
    EXPECT_EQ(state.dragPayload(s(b)), (QStringList {folderRowID("Sites"), s(b), s(c)}));
    // Favorites, Recent and web-page rows are not dragged.
    EXPECT_EQ(state.dragPayload(favoriteRowID(c.id)), QStringList());
    EXPECT_EQ(state.dragPayload(webPageRowID(a.id, 0)), QStringList());
    // One line per row; read back in any case and with stray blank lines.
    const QString text = sidebar::dragText({s(a), folderRowID("A")});
    EXPECT_EQ(text, s(a) + "\n" + "f:A");
    // Line breaks of either kind and blank lines are dropped, but the case of the text is kept. It
    // is the parsing of the id below that accepts lower case.
    EXPECT_EQ(sidebar::droppedStrings("\n" + s(a).toLower() + "\r\n\nf:A\n"),
              (QStringList {s(a).toLower(), "f:A"}));
    EXPECT_EQ(sidebar::draggedSessionID(s(a).toLower()), a.id);
    EXPECT_EQ(sidebar::draggedSessionID("s:nonsense"), std::nullopt);
    EXPECT_EQ(sidebar::draggedSessionID("fav:" + a.id.toString()), std::nullopt);
}

TEST_F(SidebarDropTest, DropOnFolder)
{
    // Cleared so that B can only be found open because of the drop.
    app.defaults.remove("expandedSessionFolders");
    // An unselected session moves alone (the drop never looks at the selection), and the folder opens.
    state.setSelection({s(b), s(c)});
    EXPECT_TRUE(state.dropOnFolder({s(a)}, "B"));
    EXPECT_EQ(layout(), (QStringList {"B:b", "B:c", "B:a", "A/C:d"}));
    EXPECT_TRUE(sidebar::expandedFolders(app.defaults).contains("B"));
    // Several rows in one payload move together, in list order, after the folder's last session.
    EXPECT_TRUE(state.dropOnFolder({s(b), s(a)}, "A/C"));
    // The list was b, c, a, d. Taking b and a out and putting them behind d, the last session in
    // A/C, gives c, d, b, a.
    EXPECT_EQ(layout(), (QStringList {"B:c", "A/C:d", "A/C:b", "A/C:a"}));
    // Unrelated text is accepted and only opens the folder.
    app.defaults.remove("expandedSessionFolders");
    const QStringList before = layout();
    // None of the three strings counts as a dragged row, not even the last one, which holds a real
    // id behind the "fav:" prefix.
    EXPECT_TRUE(state.dropOnFolder({"hello", "s:not-a-uuid", "fav:" + c.id.toString()}, "Sites"));
    EXPECT_EQ(layout(), before);
    EXPECT_TRUE(sidebar::expandedFolders(app.defaults).contains("Sites"));
}

TEST_F(SidebarDropTest, DropFoldersOnFolders)
{
    struct Case
    {
        const char* name;
        QStringList strings;
        const char* target;
        // All folders expected afterwards, including parents that exist only as part of a path,
        // such as Sites.
        QStringList folders;
    };
    const std::vector<Case> cases {
        {"A on B makes B/A", {"f:A"}, "B", {"B", "B/A", "B/A/C", "Sites", "Sites/Berlin"}},
        {"A on A/C moves nothing", {"f:A"}, "A/C", {"A", "A/C", "B", "Sites", "Sites/Berlin"}},
        {"A on itself moves nothing", {"f:A"}, "A", {"A", "A/C", "B", "Sites", "Sites/Berlin"}},
        {"Sites/Berlin on Sites stays",
         {"f:Sites/Berlin"},
         "Sites",
         {"A", "A/C", "B", "Sites", "Sites/Berlin"}},
    };
    const QList<Session> sessions = model.sessionLibrary().sessions();
    const QStringList saved = model.sessionLibrary().savedSessionFolders();
    for (const Case& c : cases) {
        // Sessions and saved folders both define which folders exist, so both are restored before
        // each case.
        model.sessionLibrary().setSessions(sessions);
        model.sessionLibrary().setSavedSessionFolders(saved);
        // The drop reports success even when the folder stays put, as with A on its own subfolder,
        // on itself or on its present parent.
        EXPECT_TRUE(state.dropOnFolder(c.strings, c.target)) << c.name;
        EXPECT_EQ(model.sessionLibrary().allSessionFolders(), c.folders) << c.name;
    }

    // Folders move first, then the sessions: d follows its folder A into B, then a and d land in B.
    model.sessionLibrary().setSessions(sessions);
    model.sessionLibrary().setSavedSessionFolders(saved);
    EXPECT_TRUE(state.dropOnFolder({s(d), "f:A", s(a)}, "B"));
    // Moving A first turns the list into a in B/A, b and c in B, d in B/A/C. Then a and d go
    // behind c, in list order although the payload names d first.
    EXPECT_EQ(layout(), (QStringList {"B:b", "B:c", "B:a", "B:d"}));
    EXPECT_FALSE(model.sessionLibrary().allSessionFolders().contains("A"));
}

TEST_F(SidebarDropTest, DropOnSessionAndList)
{
    // Before and after a row in another folder: the session takes that folder.
    EXPECT_TRUE(state.dropOnSession({s(a)}, c, true));
    // The last argument chooses the side: true puts the session after the row, false before it. So
    // a lands behind c here, and d in front of b in the next step.
    EXPECT_EQ(layout(), (QStringList {"B:b", "B:c", "B:a", "A/C:d"}));
    EXPECT_TRUE(state.dropOnSession({s(d)}, b, false));
    EXPECT_EQ(layout(), (QStringList {"B:d", "B:b", "B:c", "B:a"}));
    // A selection dropped on one of its own rows, or a row on itself, changes nothing.
    EXPECT_TRUE(state.dropOnSession({s(b), s(c)}, c, false));
    EXPECT_TRUE(state.dropOnSession({s(a)}, a, true));
    EXPECT_EQ(layout(), (QStringList {"B:d", "B:b", "B:c", "B:a"}));
    // Folders and unrelated text are refused on a session row.
    EXPECT_FALSE(state.dropOnSession({"f:Sites", "junk"}, b, false));

    // On the list, a nested folder goes to the top level with what it holds; sessions stay put.
    const Session e = add("e", "Sites/Berlin/Mitte");
    // Only Sites/Berlin moves: B is at the top level already and the row of a is ignored. Berlin
    // loses its parent but keeps its subfolder, so e ends up in Berlin/Mitte.
    EXPECT_TRUE(state.dropOnList({"f:Sites/Berlin", s(a), "f:B"}));
    EXPECT_EQ(model.sessionLibrary().sessions().last().folder, "Berlin/Mitte");
    EXPECT_TRUE(model.sessionLibrary().allSessionFolders().contains("Berlin"));
    EXPECT_FALSE(model.sessionLibrary().allSessionFolders().contains("Sites/Berlin"));
    // Position 3 is a, in the order d, b, c, a, e; it is still in B.
    EXPECT_EQ(model.sessionLibrary().sessions().value(3).folder, "B");
    Q_UNUSED(e);
}
