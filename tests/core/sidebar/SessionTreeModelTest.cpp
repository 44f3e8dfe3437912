/*
 * Checks the sidebar's tree of folders, sessions, groups and web pages from the outside: a change
 * goes into the session library, the defaults or the tabs, and the tests look at the resulting
 * rows and at the signals the model sends. The fixture's model reads the library and defaults of
 * one test app, so a second model over the same pair must show the same stored state. outline()
 * turns a model into text lines and builds unopened folders on its way, so it changes the model it
 * reads. The sidebar functions for row identifiers, stored expansion, selection and tooltips are
 * checked here too.
 */
#include "core/sidebar/SessionTreeModel.h"
#include "core/app/TabsAndWindows.h"
#include "core/model/JsonRead.h"
#include "core/session/TerminalSession.h"
#include "core/sidebar/SidebarRows.h"

#include "CheckedModel.h"
#include "QtPrinters.h"
#include "TestAppModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Kind = SessionTreeModel::RowKind;

// The rows as indented lines: folders with their count, groups by title, sessions and pages by
// title; rows with children that are expanded in the settings are marked with "+". Folders never
// opened get their rows built first, as a view that opens them does.
QStringList outline(SessionTreeModel& model, const QModelIndex& parent = {}, int depth = 0)
{
    QStringList lines;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        // This has to come before the row count is read below: a folder not built yet reports no
        // rows, and its mark and its children would be missing from the outline.
        if (model.canFetchMore(index))
            model.fetchMore(index);
        QString line = QString(depth * 2, QLatin1Char(' '));
        const auto kind = Kind(index.data(SessionTreeModel::KindRole).toInt());
        if (kind == Kind::folder)
            line += index.data(SessionTreeModel::FolderPathRole).toString() + QLatin1Char(' ')
                + QString::number(index.data(SessionTreeModel::CountRole).toInt());
        else if (kind == Kind::webPage)
            line += QStringLiteral("page ") + index.data().toString();
        else
            line += index.data().toString();
        // An expanded row without children gets no mark, which is why an empty open folder prints
        // as "Sessions 0".
        if (model.rowCount(index) > 0 && model.isExpanded(index))
            line += QStringLiteral(" +");
        lines.append(line);
        lines += outline(model, index, depth + 1);
    }
    return lines;
}

// Gives each test a fresh app with one model on top, and fails the test if the checker has left
// any message. The members are built in the order written and destroyed in reverse: tree takes the
// defaults and library of model, which comes from app, so app has to stay first.
class SessionTreeModelTest : public ::testing::Test
{
protected:
    TestAppModel app;
    AppModel& model = *app.model;
    SessionTreeModel tree {model.defaults(), model.sessionLibrary()};
    std::unique_ptr<CheckedModel> checked;

    void SetUp() override { checked = std::make_unique<CheckedModel>(&tree); }
    void TearDown() override
    {
        // The checker is dropped while the tree it watches still exists; the messages are static
        // and can be read after it is gone.
        checked.reset();
        EXPECT_EQ(CheckedModel::messages(), QStringList());
    }
    QStringList rows() { return outline(tree); }
};

// One library and the outline it should give. The sessions are pairs of name and folder path as
// typed; savedFolders are paths kept in the library even when no session uses them; expected
// leaves out the "+" marks.
struct TreeCase
{
    const char* name;
    std::vector<std::pair<const char*, const char*>> sessions;
    QStringList savedFolders;
    QStringList expected;
};

TEST_F(SessionTreeModelTest, FolderTreeFromPaths)
{
    // Paths are split at slashes, the parts trimmed and empty ones dropped, so " / " has no part
    // left and its session goes to Sessions. A folder's count includes its subfolders: "A 3" is b
    // and a plus c from A/B. Lab/Core/Edge exists only as a saved path and so counts 0.
    const std::vector<TreeCase> cases {
        {"nothing saved", {}, {}, {"Sessions 0"}},
        {"spaces around slashes and a deeper empty folder",
         {{"a", "Lab / Core"}},
         {"Lab/Core/Edge"},
         {"Lab 1", "  Lab/Core 1", "    Lab/Core/Edge 0", "    a"}},
        {"numbers compare by value",
         {{"x", "Site 10"}, {"y", "Site 2"}},
         {},
         {"Site 2 1", "  y", "Site 10 1", "  x"}},
        {"subfolders before sessions, sessions in list order",
         {{"b", "A"}, {"c", "A/B"}, {"a", "A"}},
         {},
         {"A 3", "  A/B 1", "    c", "  b", "  a"}},
        {"no folder parts go to Sessions",
         {{"x", ""}, {"y", " / "}, {"z", "Zoo"}},
         {},
         {"Sessions 2", "  x", "  y", "Zoo 1", "  z"}},
        {"trailing slash names the same folder",
         {{"x", "Lab/"}, {"y", "Lab"}},
         {"Lab//"},
         {"Lab 2", "  x", "  y"}},
    };
    for (const TreeCase& c : cases) {
        QList<Session> sessions;
        for (const auto& [name, folder] : c.sessions)
            sessions.append(app.make(QString::fromUtf8(name), QString::fromUtf8(folder)));
        // All cases run through the same tree, so each one also tests the change from the case
        // before. Both lists are set every time, even when empty, or folders of the last case
        // would stay.
        model.sessionLibrary().setSessions(sessions);
        model.sessionLibrary().setSavedSessionFolders(c.savedFolders);
        // Only "Sessions" is open on first use: strip the marks for this comparison.
        QStringList got = rows();
        for (QString& line : got)
            line.remove(QStringLiteral(" +"));
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST_F(SessionTreeModelTest, ExpansionIsStoredAndSharedBetweenSidebars)
{
    app.setSessions({{"a", "Sessions"}, {"b", "Lab"}});
    // Sessions is sorted by name among the other folders, and is open although nothing opened it.
    EXPECT_EQ(rows(), (QStringList {"Lab 1", "  b", "Sessions 1 +", "  a"}));

    SessionTreeModel other(model.defaults(), model.sessionLibrary());
    QSignalSpy expansion(&other, &SessionTreeModel::expansionChanged);
    // Folder rows are identified by "f:" and the path. The change is made in one model and has to
    // reach the other through the shared defaults, with a single signal.
    tree.setExpanded(tree.indexForIdentifier("f:Lab"), true);
    EXPECT_EQ(expansion.count(), 1);
    EXPECT_TRUE(other.isExpanded(other.indexForIdentifier("f:Lab")));
    // Sessions, open on first use, is written along with Lab; left out of the stored list it would
    // read as closed.
    EXPECT_EQ(app.defaults.string("expandedSessionFolders"), "Lab\nSessions");

    // Lines are read as a set; writing sorts by code point, upper case first.
    app.defaults.set("expandedSessionFolders", "b\n\nA");
    // The blank line is no folder name and is dropped.
    EXPECT_EQ(sidebar::expandedFolders(app.defaults), (QSet<QString> {"A", "b"}));
    sidebar::setFolderExpanded(app.defaults, "a", true);
    EXPECT_EQ(app.defaults.string("expandedSessionFolders"), "A\na\nb");
    // Names differ by case, so closing "A" must leave "a" open.
    sidebar::setFolderExpanded(app.defaults, "A", false);
    EXPECT_EQ(app.defaults.string("expandedSessionFolders"), "a\nb");

    const QUuid id = app.idOf("a");
    EXPECT_FALSE(sidebar::isWebPagesExpanded(app.defaults, id));
    sidebar::setWebPagesExpanded(app.defaults, true, id);
    // Open web pages are stored by session ID. The second ID shows that removing the first takes
    // out that entry alone, and its final "a" that IDs are stored in upper case.
    sidebar::setWebPagesExpanded(app.defaults, true, QUuid("{00000000-0000-0000-0000-00000000000a}"));
    EXPECT_TRUE(sidebar::isWebPagesExpanded(app.defaults, id));
    sidebar::setWebPagesExpanded(app.defaults, false, id);
    EXPECT_EQ(app.defaults.string("expandedWebSessions"), "00000000-0000-0000-0000-00000000000A");
}

TEST_F(SessionTreeModelTest, FavoritesAndRecentGroups)
{
    QList<Session> sessions;
    QList<QUuid> ids;
    for (int i = 1; i <= 9; ++i) {
        sessions.append(app.make(QStringLiteral("s%1").arg(i)));
        ids.append(sessions.last().id);
    }
    model.sessionLibrary().setSessions(sessions);
    // Eight recents are stored but the group shows the first five.
    model.sessionLibrary().setRecentIDs(ids.mid(0, 8));
    QStringList expected {"Recent +", "  s1", "  s2", "  s3", "  s4", "  s5"};
    EXPECT_EQ(rows().mid(0, 6), expected);
    // A session's row in a group has an identifier of its own, so it can be told apart from the
    // same session's row in its folder.
    EXPECT_EQ(tree.identifier(tree.index(0, 0, tree.index(0, 0))), sidebar::recentRowID(ids[0]));

    // Favourites come first and leave the recents; a missing id is skipped.
    model.sessionLibrary().setFavoriteIDs({ids[1], QUuid::createUuid(), ids[3], ids[5], ids[7]});
    // Favourites are taken out of the recents before the cut to five: s1 to s8 without s2, s4, s6
    // and s8 leaves four rows. Cutting first would leave just s1, s3 and s5.
    expected = {"Favorites +", "  s2", "  s4", "  s6", "  s8", "Recent +", "  s1", "  s3", "  s5", "  s7"};
    EXPECT_EQ(rows().mid(0, 10), expected);

    app.defaults.set("sidebarRecentOpen", false);
    EXPECT_FALSE(tree.isExpanded(tree.indexForIdentifier("section:recent")));
    app.defaults.set("sidebarShowRecent", false);
    EXPECT_FALSE(tree.indexForIdentifier("section:recent").isValid());
    // Favorites and its four rows take places 0 to 4, so with the recents hidden the first folder
    // is at 5.
    EXPECT_EQ(rows()[5], "Sessions 9 +");

    // Groups go with their last row.
    model.sessionLibrary().setFavoriteIDs({});
    EXPECT_EQ(rows()[0], "Sessions 9 +");
}

TEST_F(SessionTreeModelTest, WebPageGroups)
{
    Session web = app.make("w");
    web.proto = ConnProtocol::web;
    web.webAddresses = {"one.example", "https://two.example/x/"};
    Session single = app.make("single");
    single.proto = ConnProtocol::web;
    single.webAddresses = {"only.example"};
    Session telnet = app.make("t");
    telnet.proto = ConnProtocol::telnet;
    telnet.webAddresses = {"", "switch.example"};
    model.sessionLibrary().setSessions({web, single, telnet});

    // A web session's first address belongs to its own row, so pages are listed from the second on
    // and "single" has none. For other protocols every address that parses is a page. The shown
    // text drops the scheme and the slash at the end.
    EXPECT_EQ(rows(),
              (QStringList {"Sessions 3 +", "  w", "    page two.example/x", "  single", "  t",
                            "    page switch.example"}));
    // Indices count the addresses that parse.
    EXPECT_TRUE(tree.indexForIdentifier(sidebar::webPageRowID(telnet.id, 0)).isValid());
    // The first address keeps index 0 although it has no page row, so the second is 1. For the
    // telnet session the empty address is not counted, and switch.example gets 0.
    EXPECT_TRUE(tree.indexForIdentifier(sidebar::webPageRowID(web.id, 1)).isValid());

    const QModelIndex t = tree.indexForIdentifier(sidebar::sessionRowID(telnet.id));
    // Opening a session row goes to the stored web page state, not to the list of open folders.
    tree.setExpanded(t, true);
    EXPECT_TRUE(sidebar::isWebPagesExpanded(app.defaults, telnet.id));
    EXPECT_TRUE(tree.isExpanded(t));
}

TEST_F(SessionTreeModelTest, FilterByNameHostWebAddressFolderAndUser)
{
    QList<Session> sessions;
    // Makes a session, lets the callback alter it and then appends it. The change has to come
    // first, since the list holds a copy.
    auto add = [&](const char* name, const char* folder, auto&& change) {
        Session s = app.make(name, folder);
        change(s);
        sessions.append(s);
    };
    auto none = [](Session&) {};
    add("core-sw1", "Lab", none);
    add("Site 10", "X", [](Session& s) { s.host = "10.0.0.1"; });
    add("router", "Y", [](Session& s) { s.host = "edge.CORE.example"; });
    add("Site 2", "Core/Access", none);
    add("printer", "Z", [](Session& s) { s.username = "corey"; });
    add("wiki", "Z", [](Session& s) { s.webAddresses = {"https://core.example"}; });
    // Notes are not searched: this session contains the word there alone and must stay out of the
    // results.
    add("notes", "Z", [](Session& s) { s.notes = "core"; });
    model.sessionLibrary().setSessions(sessions);
    model.sessionLibrary().setFavoriteIDs({sessions[0].id});

    QSignalSpy filtering(&tree, &SessionTreeModel::filteringChanged);
    // A search of blanks counts as no search, and since that changes nothing, no signal is sent.
    tree.setSearch("  \t ");
    EXPECT_FALSE(tree.isFiltering());
    EXPECT_EQ(filtering.count(), 0);

    tree.setSearch(" CORE ");
    EXPECT_TRUE(tree.isFiltering());
    EXPECT_EQ(filtering.count(), 1);
    // Five of the seven match, by name, user, host, folder and web address in the order listed.
    // The results are one flat group sorted by name, without folders, and the favourite core-sw1
    // appears once.
    EXPECT_EQ(rows(),
              (QStringList {"5 matches +", "  core-sw1", "  printer", "  router", "  Site 2", "  wiki"}));

    tree.setSearch("site");
    // Numbers compare by value here too: Site 2 comes first although it was added after Site 10.
    EXPECT_EQ(rows(), (QStringList {"2 matches +", "  Site 2", "  Site 10"}));
    // A result has the session's ordinary row identifier; sessions[3] is Site 2.
    EXPECT_EQ(tree.identifier(tree.index(0, 0, tree.index(0, 0))), sidebar::sessionRowID(sessions[3].id));
    tree.setSearch("site 1");
    EXPECT_EQ(rows(), (QStringList {"1 match +", "  Site 10"}));
    tree.setSearch("nothing like it");
    // The heading stays when nothing matches, so the tree is not simply blank.
    EXPECT_EQ(rows(), (QStringList {"0 matches"}));

    // Changes to the sessions show in the results at once.
    sessions[4].name = "nothing like it at all";
    model.sessionLibrary().setSessions(sessions);
    EXPECT_EQ(rows(), (QStringList {"1 match +", "  nothing like it at all"}));

    tree.setSearch("");
    EXPECT_FALSE(tree.isFiltering());
    EXPECT_EQ(rows()[0], "Favorites +");
}

TEST_F(SessionTreeModelTest, ChangesArriveAsPreciseSignals)
{
    app.setSessions({{"a", "Lab"}, {"b", "Lab"}, {"c", "Sessions"}});
    // The closed folder's rows as a view that showed them has them.
    tree.fetchMore(tree.indexForIdentifier("f:Lab"));
    // The spies start after the setup, so they count nothing but the changes below.
    QSignalSpy resets(&tree, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&tree, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&tree, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&tree, &QAbstractItemModel::rowsMoved);
    QSignalSpy changed(&tree, &QAbstractItemModel::dataChanged);

    // Renaming one session changes that row and the name only.
    QList<Session> sessions = model.sessionLibrary().sessions();
    sessions[1].name = "B";
    model.sessionLibrary().setSessions(sessions);
    // The folder's count is the same after a rename, so its row must not report a change.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>(),
              tree.indexForIdentifier(sidebar::sessionRowID(sessions[1].id)));
    EXPECT_EQ(inserted.count() + removed.count() + moved.count(), 0);

    // Reordering inside a folder is a move.
    model.sessionLibrary().moveSessions({sessions[1].id}, sessions[0], false);
    // A remove and an insert would give the same rows, but a view would lose the selection and
    // open state of the moved row.
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(inserted.count() + removed.count(), 0);

    // A new open folder with a session: the folder row is inserted with its row inside it; counts
    // change.
    sidebar::setFolderExpanded(app.defaults, "Lab/New", true);
    // The folder was stored as open before it existed, so its row arrives already open. The
    // changes so far are cleared to count those of this one save.
    changed.clear();
    model.sessionLibrary().saveSession(app.make("d", "Lab/New"));
    ASSERT_EQ(inserted.count(), 1);
    // One insertion under Lab covers the new folder and the session in it; d gets no signal of its
    // own.
    EXPECT_EQ(inserted[0][0].value<QModelIndex>(), tree.indexForIdentifier("f:Lab"));
    EXPECT_EQ(tree.indexForIdentifier("f:Lab").data(SessionTreeModel::CountRole), 3);
    // The single change is Lab's count going from 2 to 3.
    EXPECT_EQ(changed.count(), 1);

    model.sessionLibrary().deleteSession(app.named("c"));
    // c was the last session in Sessions, so the folder goes with it, as one removal and not two.
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(rows(), (QStringList {"Lab 3", "  Lab/New 1 +", "    d", "  B", "  a"}));
}

TEST_F(SessionTreeModelTest, EmptyState)
{
    QSignalSpy spy(&tree, &SessionTreeModel::emptyStateChanged);
    EXPECT_TRUE(tree.isEmptyState());
    // A saved folder without any session is enough to end the empty state.
    model.sessionLibrary().addSessionFolder("Lab");
    EXPECT_FALSE(tree.isEmptyState());
    model.sessionLibrary().setSavedSessionFolders({});
    EXPECT_TRUE(tree.isEmptyState());
    app.setSessions({{"a", "Lab"}});
    EXPECT_FALSE(tree.isEmptyState());
    // One signal for each of the three flips: folder added, folder removed, session added. Setting
    // up the spy or asking for the state sends none.
    EXPECT_EQ(spy.count(), 3);
}

TEST_F(SessionTreeModelTest, RandomChangesKeepTheModelConsistent)
{
    // The model tester checks every signal against the rows; mix every kind of change.
    std::srand(7);
    // The seed is fixed, so a failing run can be repeated with the same C library. The paths
    // include nested folders, numbered names, spaces around a slash and no folder at all.
    const QStringList folders {"", "A", "A/B", "A/B/C", "B", "Site 2", "Site 10", "Lab / Core"};
    QList<Session> sessions;
    for (int step = 0; step < 300; ++step) {
        // Of ten equal draws, 0 to 2 insert, 3 removes, 4 swaps, 5 changes a folder, 6 sets
        // favourites or recents, 7 searches and 8 and 9 edit texts. An empty list forces an
        // insert, since the other branches take a remainder by its size. Inserts outnumber
        // removals, so the list tends to grow.
        const int action = std::rand() % 10;
        if (action <= 2 || sessions.isEmpty()) {
            Session s = app.make(QStringLiteral("n%1").arg(std::rand() % 50),
                                 folders[std::rand() % folders.size()]);
            if (std::rand() % 4 == 0)
                s.webAddresses = {"a.example", "b.example"};
            sessions.insert(std::rand() % (sessions.size() + 1), s);
        } else if (action == 3) {
            sessions.removeAt(std::rand() % sessions.size());
        } else if (action == 4) {
            sessions.swapItemsAt(std::rand() % sessions.size(), std::rand() % sessions.size());
        } else if (action == 5) {
            sessions[std::rand() % sessions.size()].folder = folders[std::rand() % folders.size()];
        } else if (action == 6) {
            // The four picks may name the same session more than once, so the model also meets
            // duplicate IDs in these lists.
            QList<QUuid> ids;
            for (int k = 0; k < 4; ++k)
                ids.append(sessions[std::rand() % sessions.size()].id);
            if (std::rand() % 2)
                model.sessionLibrary().setFavoriteIDs(ids);
            else
                model.sessionLibrary().setRecentIDs(ids);
        } else if (action >= 8) {
            // Texts only: the rows are updated in place.
            Session& s = sessions[std::rand() % sessions.size()];
            (std::rand() % 2 ? s.name : s.host) = QStringLiteral("e%1").arg(std::rand() % 50);
        } else {
            // A search stays in force until another draw replaces it, so many of the other changes
            // reach a filtered tree.
            static const QStringList searches {"", "n1", "a", "  ", "site", "zz"};
            tree.setSearch(searches[std::rand() % searches.size()]);
        }
        // This runs after every step, also when the step changed no session, so setting an equal
        // list is tested as well.
        model.sessionLibrary().setSessions(sessions);
        if (step % 50 == 0)
            model.sessionLibrary().setSavedSessionFolders({folders[std::rand() % folders.size()]});
    }

    // The rows equal those of a model built afresh.
    SessionTreeModel fresh(model.defaults(), model.sessionLibrary());
    // Without the same search the new model would show folders where the old one may show matches.
    fresh.setSearch(tree.search());
    // This comparison has to come before the next one: outline() builds the folders never opened,
    // while details() takes a const model and cannot fetch, so it would skip their rows.
    EXPECT_EQ(outline(tree), outline(fresh));
    // Compares the identifiers and detail texts, which the outline does not contain. The lambda
    // calls itself through the std::function it captures by reference, so the type has to be
    // written out.
    std::function<QStringList(const SessionTreeModel&, const QModelIndex&)> details =
        [&details](const SessionTreeModel& m, const QModelIndex& parent) {
            QStringList list;
            for (int row = 0; row < m.rowCount(parent); ++row) {
                const QModelIndex index = m.index(row, 0, parent);
                list.append(m.identifier(index) + " " + index.data(SessionTreeModel::DetailRole).toString());
                list += details(m, index);
            }
            return list;
        };
    EXPECT_EQ(details(tree, {}), details(fresh, {}));
}

TEST(SidebarSelection, SessionsFoldersAndWebPages)
{
    TestAppModel app;
    Session a = app.make("a", "Lab"), b = app.make("b", ""), c = app.make("c", " Core / Edge ");
    c.proto = ConnProtocol::telnet;
    c.webAddresses = {"https://", "one.example", "two.example"};
    const QList<Session> sessions {a, b, c};

    // The model's order, each once, malformed and folder identifiers ignored.
    const QSet<QString> ids {sidebar::sessionRowID(c.id),
                             sidebar::favoriteRowID(c.id),
                             sidebar::recentRowID(a.id),
                             "s:not-a-uuid",
                             "f:Lab",
                             "w:x"};
    // c is selected through two rows, its own and its favourite, but is returned once. The result
    // follows the session list, so a comes before c although a set has no order.
    const QList<Session> selected = sidebar::selectedSessions(sessions, ids);
    ASSERT_EQ(selected.size(), 2);
    EXPECT_EQ(selected[0].id, a.id);
    EXPECT_EQ(selected[1].id, c.id);

    EXPECT_EQ(sidebar::selectedFolder(ids), "Lab");
    // A selected folder wins over the sessions selected with it.
    EXPECT_EQ(sidebar::targetFolder(sessions, ids), "Lab");
    // The path comes back in its tidy form, not as it was typed.
    EXPECT_EQ(sidebar::targetFolder(sessions, {sidebar::sessionRowID(c.id)}), "Core/Edge");
    // The first selected session in list order, whose folder may be empty.
    EXPECT_EQ(sidebar::targetFolder(sessions, {sidebar::sessionRowID(c.id), sidebar::sessionRowID(b.id)}),
              "");
    // No value means that nothing selected names a place, unlike the empty text above, which is
    // the folder of a selected session.
    EXPECT_EQ(sidebar::targetFolder(sessions, {"w:x"}), std::nullopt);

    const auto page = sidebar::webPageForID(sessions, sidebar::webPageRowID(c.id, 1));
    ASSERT_TRUE(page);
    // An address without a scheme is opened as https.
    EXPECT_EQ(page->url, QUrl("https://two.example"));
    const QString uuid = json::uuidText(c.id);
    // c has two pages, so index 2 is one past the end. The others have a negative index, no
    // number, no index at all, a part too many, the prefix of a session row, or a session that is
    // not in the list.
    for (const QString& bad :
         {"w:" + uuid + "|2", "w:" + uuid + "|-1", "w:" + uuid + "|x", "w:" + uuid, "w:" + uuid + "|0|1",
          "s:" + uuid + "|0", sidebar::webPageRowID(QUuid::createUuid(), 0)})
        EXPECT_FALSE(sidebar::webPageForID(sessions, bad)) << bad.toStdString();
    // Empty parts between the bars are skipped, so this reads as the ID and index 0.
    EXPECT_TRUE(sidebar::webPageForID(sessions, "w:|" + uuid + "||0"));
    EXPECT_EQ(sidebar::selectedWebPages(sessions, {sidebar::webPageRowID(c.id, 0), "w:x"}).size(), 1);

    Session lab2 = app.make("l2", "Lab2"), core = app.make("lc", "Lab/Core");
    // Folders are compared by whole path parts: "Lab2" begins with "Lab" but is not inside it,
    // while "Lab/Core" is.
    const QList<Session> under = sidebar::sessionsUnder({a, lab2, core, b}, "Lab");
    ASSERT_EQ(under.size(), 2);
    EXPECT_EQ(under[1].id, core.id);
}

} // namespace

namespace {

// The flags of the rows of one session, as "active live open watched" letters ("-" for off).
QString flagsOf(const SessionTreeModel& tree, const QString& rowID)
{
    // An unknown identifier gives an invalid index, whose data reads as false, so a missing row
    // looks the same as an idle one: "----".
    const QModelIndex index = tree.indexForIdentifier(rowID);
    QString text;
    text += index.data(SessionTreeModel::ActiveRole).toBool() ? 'A' : '-';
    text += index.data(SessionTreeModel::LiveRole).toBool() ? 'L' : '-';
    text += index.data(SessionTreeModel::OpenNotConnectedRole).toBool() ? 'O' : '-';
    text += index.data(SessionTreeModel::WatchedRole).toBool() ? 'W' : '-';
    return text;
}

} // namespace

TEST_F(SessionTreeModelTest, TabAndWatchStatesArriveAsDataChangesOnly)
{
    app.setSessions({{"a", "Lab"}, {"b", "Lab"}, {"c", "Lab"}});
    const QUuid a = app.idOf("a"), b = app.idOf("b"), c = app.idOf("c");
    // a now has two rows, one in its folder and one in the favourites, and both must follow its
    // state.
    model.sessionLibrary().setFavoriteIDs({a});
    const QUuid other = QUuid::createUuid();
    TabsAndWindows& tabs = model.tabsAndWindows();
    tree.trackTabs(tabs, mainWindowID);
    // A second window's list follows its own selected tab.
    SessionTreeModel second {model.defaults(), model.sessionLibrary()};
    QAbstractItemModelTester testerSecond(&second, QAbstractItemModelTester::FailureReportingMode::Warning);
    second.trackTabs(tabs, other);

    tabs.openSession(app.named("a"), mainWindowID);
    tabs.openSession(app.named("b"), other);
    tabs.openSession(app.named("b"), other);
    // The states arrive through the event loop, so the comparison is repeated until it holds or
    // times out.
    QTRY_COMPARE(flagsOf(tree, sidebar::sessionRowID(a)), "AL--");
    // Favourites rows show the same; the other window's list highlights its own tab.
    EXPECT_EQ(flagsOf(tree, sidebar::favoriteRowID(a)), "AL--");
    // b's tabs are in the other window, so here it is live but not active.
    EXPECT_EQ(flagsOf(tree, sidebar::sessionRowID(b)), "-L--");
    QTRY_COMPARE(flagsOf(second, sidebar::sessionRowID(b)), "AL--");
    EXPECT_EQ(flagsOf(second, sidebar::sessionRowID(a)), "-L--");
    EXPECT_EQ(flagsOf(tree, sidebar::sessionRowID(c)), "----");

    // From here on the rows stay: states change their data only.
    QSignalSpy resets(&tree, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&tree, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&tree, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&tree, &QAbstractItemModel::rowsMoved);
    QSignalSpy changed(&tree, &QAbstractItemModel::dataChanged);

    // One of b's two tabs drops: still live. Both drop: open, not connected.
    const auto bTabs = tabs.tabsInWindow(other);
    ASSERT_EQ(bTabs.size(), 2);
    bTabs[0]->disconnect();
    // The flags should stay as they are, so waiting for a value would pass at once and prove
    // nothing. The pending events are run first, so that a wrong change would show.
    QCoreApplication::processEvents();
    EXPECT_EQ(flagsOf(tree, sidebar::sessionRowID(b)), "-L--");
    bTabs[1]->disconnect();
    QTRY_COMPARE(flagsOf(tree, sidebar::sessionRowID(b)), "--O-");

    // Watching changes the watched rows only.
    changed.clear();
    tree.setWatchedIDs({c});
    QTRY_COMPARE(flagsOf(tree, sidebar::sessionRowID(c)), "---W");
    // c is no favourite and has one row, so one signal is all there should be.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>(), tree.indexForIdentifier(sidebar::sessionRowID(c)));

    // Closing the tab leaves no dot.
    tabs.closeTab(*tabs.tabsInWindow(mainWindowID).first());
    QTRY_COMPARE(flagsOf(tree, sidebar::sessionRowID(a)), "----");
    EXPECT_EQ(resets.count() + inserted.count() + removed.count() + moved.count(), 0);
}

TEST(SidebarTexts, SessionTooltips)
{
    Defaults defaults {QString()};
    struct Case
    {
        const char* name;
        ConnProtocol proto;
        AlgorithmMode mode;
        const char* notes;
        QString expected;
    };
    // The text is built from the name, the protocol with user and host, a line on ciphers, the
    // notes and a hint. The cipher line is left out for OpenSSH's defaults and for telnet whatever
    // its mode; notes keep their own line breaks. For RDP the hint says "open" instead of
    // "connect".
    const std::vector<Case> cases {
        {"ssh, OpenSSH's defaults", ConnProtocol::ssh, AlgorithmMode::openSSHDefault, "",
         "core\nSSH2 \u00B7 admin@10.0.0.1\nDouble-click to connect \u00B7 right-click for more"},
        {"ssh, all supported", ConnProtocol::ssh, AlgorithmMode::allSupported, "",
         "core\nSSH2 \u00B7 admin@10.0.0.1\nCiphers: All supported, including legacy\n"
         "Double-click to connect \u00B7 right-click for more"},
        {"sftp, custom, with notes", ConnProtocol::sftp, AlgorithmMode::custom, "rack 4\nrow 2",
         "core\nSFTP (File Transfer) \u00B7 admin@10.0.0.1\nCiphers: Custom\nrack 4\nrow 2\n"
         "Double-click to connect \u00B7 right-click for more"},
        {"telnet never names ciphers", ConnProtocol::telnet, AlgorithmMode::allSupported, "",
         "core\nTelnet \u00B7 admin@10.0.0.1\nDouble-click to connect \u00B7 right-click for more"},
        {"rdp opens in another program", ConnProtocol::rdp, AlgorithmMode::openSSHDefault, "",
         "core\nRemote Desktop (RDP) \u00B7 admin@10.0.0.1\nDouble-click to open \u00B7 right-click for "
         "more"},
    };
    for (const Case& c : cases) {
        Session s(defaults);
        s.name = "core";
        s.proto = c.proto;
        s.host = "10.0.0.1";
        // Each protocol gets its own default port, and none of the expected texts shows a port.
        s.port = defaultPort(c.proto);
        s.username = "admin";
        s.algorithms.mode = c.mode;
        s.notes = QString::fromUtf8(c.notes);
        EXPECT_EQ(sidebar::sessionTooltip(s), c.expected) << c.name;
    }
    EXPECT_EQ(sidebar::folderCountHelp(1), "1 session in this folder and its subfolders");
    EXPECT_EQ(sidebar::folderCountHelp(4), "4 sessions in this folder and its subfolders");
    // The help names just the last part of the path.
    EXPECT_EQ(
        sidebar::folderHelp("Customers/Acme"),
        "Folder \u201CAcme\u201D \u2014 double-click to open or close \u00B7 drag sessions here to move "
        "them \u00B7 right-click for more");
    EXPECT_EQ(sidebar::webPageHelp(QUrl("https://10.0.0.1/admin")),
              "https://10.0.0.1/admin\nDouble-click to open");
}

// A large library starts with its closed folders as single rows: a folder's rows are built when it
// first opens (or a view fetches them) and then stay; search and edits see every session all along.
TEST_F(SessionTreeModelTest, AClosedFolderBuildsItsRowsWhenItFirstOpens)
{
    // A model no tester walks (the tester fetches every folder it meets).
    SessionTreeModel lazy {model.defaults(), model.sessionLibrary()};
    app.setSessions({{"a", "Sessions"}, {"b", "Lab"}, {"c", "Lab/Core"}, {"d", "Lab"}, {"e", "Site"}});
    const QString b = sidebar::sessionRowID(app.idOf("b"));
    QModelIndex lab = lazy.indexForIdentifier("f:Lab");
    // The folder claims children while its row count is 0, so a view still draws the arrow that
    // lets the user open it.
    EXPECT_TRUE(lazy.hasChildren(lab));
    EXPECT_EQ(lazy.rowCount(lab), 0);
    EXPECT_TRUE(lazy.canFetchMore(lab));
    // The count comes from the sessions and not from built rows: b, d and c in Lab/Core make 3.
    EXPECT_EQ(lab.data(SessionTreeModel::CountRole), 3);
    EXPECT_FALSE(lazy.indexForIdentifier(b).isValid());
    // Sessions is open from the start, so its row is there already and nothing is left to fetch.
    EXPECT_FALSE(lazy.canFetchMore(lazy.indexForIdentifier("f:Sessions")));
    EXPECT_EQ(lazy.rowCount(lazy.indexForIdentifier("f:Sessions")), 1);

    // A rename inside it changes no row; the row shows the new name once built.
    QList<Session> sessions = model.sessionLibrary().sessions();
    sessions[1].name = "B";
    QSignalSpy inserted(&lazy, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&lazy, &QAbstractItemModel::rowsRemoved);
    model.sessionLibrary().setSessions(sessions);
    EXPECT_EQ(inserted.count() + removed.count(), 0);

    // Opening it inserts its rows, once, before the views hear of the expansion.
    int rowsAtExpansion = -1;
    // The handler notes the row count at the moment of the signal. If the signal came before the
    // insertion it would record 0, and a view would expand a folder that still looked empty.
    QObject::connect(&lazy, &RowTreeModel::expansionChanged, &lazy,
                     [&] { rowsAtExpansion = lazy.rowCount(lazy.indexForIdentifier("f:Lab")); });
    lazy.setExpanded(lab, true);
    // The three rows are the folder Core and the sessions b and d; c belongs to Core and is not
    // built yet.
    EXPECT_EQ(rowsAtExpansion, 3);
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][0].value<QModelIndex>(), lazy.indexForIdentifier("f:Lab"));
    // The index is looked up again because a plain QModelIndex must not be kept across changes to
    // the model.
    lab = lazy.indexForIdentifier("f:Lab");
    EXPECT_FALSE(lazy.canFetchMore(lab));
    EXPECT_EQ(lazy.indexForIdentifier(b).data().toString(), "B");
    // The folder inside is closed: built when fetched, still closed.
    const QModelIndex core = lazy.indexForIdentifier("f:Lab/Core");
    EXPECT_TRUE(lazy.hasChildren(core));
    EXPECT_EQ(lazy.rowCount(core), 0);
    // Fetching builds the rows without opening the folder; the two are separate states.
    lazy.fetchMore(core);
    EXPECT_EQ(lazy.rowCount(core), 1);
    EXPECT_FALSE(lazy.isExpanded(core));

    // Closing keeps the rows; edits reach them as before.
    lazy.setExpanded(lab, false);
    EXPECT_TRUE(lazy.indexForIdentifier(b).isValid());
    removed.clear();
    model.sessionLibrary().deleteSession(app.named("d"));
    // The removal is reported though the folder is closed, because its rows were kept.
    EXPECT_EQ(removed.count(), 1);

    // The filter lists sessions of folders never opened; clearing it gives the closed folder back.
    lazy.setSearch("sit");
    // outline() sees the match group alone here, so it does not build the folders that the checks
    // below expect to be unbuilt.
    EXPECT_EQ(outline(lazy), (QStringList {"1 match +", "  e"}));
    lazy.setSearch("");
    // Leaving the filter must neither build Site nor throw away the rows Lab had before the
    // search.
    EXPECT_TRUE(lazy.canFetchMore(lazy.indexForIdentifier("f:Site")));
    EXPECT_TRUE(lazy.indexForIdentifier(b).isValid());

    // A folder stored open inside a closed one has its rows, and so has the closed one, so that the
    // open folder has a row (a new subfolder is selected so).
    app.defaults.set("expandedSessionFolders", "Sessions\nZoo/Pen");
    app.setSessions({{"z", "Zoo/Pen"}, {"y", "Zoo"}, {"x", "Zoo/Cage"}});
    const QModelIndex zoo = lazy.indexForIdentifier("f:Zoo");
    EXPECT_FALSE(lazy.isExpanded(zoo));
    // Zoo has all its rows, the folders Cage and Pen and the session y, even though it is closed.
    EXPECT_EQ(lazy.rowCount(zoo), 3);
    const QModelIndex pen = lazy.indexForIdentifier("f:Zoo/Pen");
    EXPECT_EQ(lazy.rowCount(pen), 1);
    EXPECT_TRUE(lazy.isExpanded(pen));
    // Cage is closed and has no open folder inside, so it stays unbuilt next to Pen.
    EXPECT_TRUE(lazy.canFetchMore(lazy.indexForIdentifier("f:Zoo/Cage")));
}
