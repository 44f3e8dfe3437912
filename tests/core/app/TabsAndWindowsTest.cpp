/*
 * Runs the app model's tab, window, session-library and sheet calls and checks the tab lists,
 * selections, recents, favourites and stored settings that result. The fixture builds a new model
 * for each test over a settings file in a temporary directory, with open hooks that record
 * hand-offs and alerts and give tabs a transport that counts calls instead of connecting. A test
 * opens sessions through the helpers, acts on the model, then reads a window back as one string of
 * its tab names. Two tests put in hooks of their own, to control the network profile step that
 * comes before a tab opens. One plain test checks the key that stands for a web address's origin.
 */
#include "TestAppModel.h"
#include "core/app/AppModel.h"
#include "core/model/JsonRead.h"
#include "core/model/WebAddresses.h"
#include "core/platform/Defaults.h"
#include "core/session/TerminalSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Counts what the model asks of a tab's connection.
struct Wire
{
    // Counts add up over the tabs that share a wire, so a test with several cases notes the count
    // first and checks the difference.
    int starts = 0;
    int closes = 0;
};

// Holds the wire through a shared pointer, so the counts can still be read after a tab has dropped
// its transport.
class CountingTransport : public Transport
{
public:
    explicit CountingTransport(std::shared_ptr<Wire> wire)
        : m_wire(std::move(wire))
    { }
    void start(int, int) override { ++m_wire->starts; }
    void send(const QByteArray&) override { }
    void close() override
    {
        // The count goes up before the close is announced, so whatever reacts to the announcement
        // already sees the new number.
        ++m_wire->closes;
        emitClose(QStringLiteral("Disconnected"));
    }

private:
    std::shared_ptr<Wire> m_wire;
};

// A window exists here just as an id carried by tabs and used as a key for selections, so no
// window has to be created first. Fixed values keep B and C distinct in every run.
const QUuid windowB = QUuid::fromString(QStringLiteral("{0000000b-0000-0000-0000-00000000000b}"));
const QUuid windowC = QUuid::fromString(QStringLiteral("{0000000c-0000-0000-0000-00000000000c}"));

class TabsAndWindowsTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // Members are built in this order and destroyed in reverse: the directory must exist before
    // its path is taken here, and must outlive the settings and the model that use it.
    Defaults defaults {dir.filePath("settings.json")};
    std::unique_ptr<AppModel> model;
    std::shared_ptr<Wire> wire = std::make_shared<Wire>();
    // One entry per hand-off in call order: a kind followed by an address or host, such as "rdp
    // h".
    QStringList handOffs;
    QStringList alerts;
    // Keeps the callback of the latest alert. A test calls it to play the user closing the alert,
    // so it must not be called before an alert has come up.
    std::function<void()> dismissAlert;

    void SetUp() override
    {
        model = startQuietAppModel(defaults, dir);
        // Starts from an empty library, so sizes and positions checked later come from the test's
        // own sessions.
        model->sessionLibrary().setSessions({});
        TabsAndWindows::OpenHooks hooks;
        hooks.makeTab = [this](const Session& session) {
            TabServices services = quietTabServices(defaults);
            // Supplies a ready plan in place of real connection planning. Each call makes a new
            // transport, but they share the fixture's wire.
            services.planner = [this](const Session&) {
                TabConnectPlan plan;
                plan.transport = makeTransport<CountingTransport>(wire);
                plan.connectedAtOnce = true;
                return plan;
            };
            return TerminalSession::create(session, services);
        };
        hooks.openURL = [this](const QUrl& url) { handOffs.append("browser " + url.toString()); };
        hooks.openRDP = [this](const Session& s) -> std::expected<void, HandOffError> {
            handOffs.append("rdp " + s.host);
            return {};
        };
        // Records the attempt and then fails, which makes VNC the one hand-off here that leads to
        // an alert.
        hooks.openVNC = [this](const Session& s) -> std::expected<void, HandOffError> {
            handOffs.append("vnc " + s.host);
            return std::unexpected(HandOffError {"No VNC viewer", "Install one."});
        };
        // The callback is stored and not called, so whatever waits for the alert to be closed
        // stays pending until the test calls dismissAlert.
        hooks.alert = [this](const QString& title, const QString& text, std::function<void()> dismissed) {
            alerts.append(title + "|" + text);
            dismissAlert = std::move(dismissed);
        };
        model->tabsAndWindows().setOpenHooks(hooks);
    }

    // The session is not put in the library, so it counts as unsaved until a test adds it. The
    // host is the name in lower case: make("H", ConnProtocol::rdp) gives the hand-off "rdp h".
    Session make(const QString& name, ConnProtocol proto = ConnProtocol::telnet)
    {
        Session s(defaults);
        s.name = name;
        s.proto = proto;
        s.host = name.toLower();
        return s;
    }
    // Opens ad-hoc (unsaved) sessions named after the letters into a window.
    QList<std::shared_ptr<TerminalSession>> open(const QString& names, const QUuid& window = mainWindowID)
    {
        QList<std::shared_ptr<TerminalSession>> opened;
        // A new tab goes to the end of the list, so last() is the one just opened. This relies on
        // a protocol that opens a tab at once, as telnet does here. Opening also selects: after
        // open("XYZ") the selected tab is Z, so tests that need another one select it themselves.
        for (const QChar name : names) {
            model->tabsAndWindows().openSession(make(QString(name)), window);
            opened.append(model->tabsAndWindows().tabs().last());
        }
        return opened;
    }
    // Joins the names in tab order without a separator: tabs P, Y and Q read "PYQ", and longer
    // names run together, as in "CoreCoreOrphan".
    QString namesIn(const QUuid& window) const
    {
        QString names;
        for (const auto& tab : model->tabsAndWindows().tabsInWindow(window))
            names += tab->session().name;
        return names;
    }
    // Gives "-" both when the window has no selection entry and when its entry names a tab that is
    // not in the window. Tests that must tell these apart look at selectedTabIDs() as well.
    QString selectedIn(const QUuid& window) const
    {
        const auto tab = model->tabsAndWindows().selectedTab(window);
        return tab ? tab->session().name : QStringLiteral("-");
    }
    // A missing key reads as an empty list, so a test that cares whether something was written
    // must also ask whether the key is there.
    QStringList storedIDs(const char* key) const { return defaults.stringList(key).value_or(QStringList()); }
    // Replaces the whole library with S0, S1 and so on. The returned copies carry the same ids as
    // the saved sessions, so tests can refer to them by index.
    QList<Session> savedSessions(int count)
    {
        QList<Session> sessions;
        for (int i = 0; i < count; ++i)
            sessions.append(make(QStringLiteral("S%1").arg(i)));
        model->sessionLibrary().setSessions(sessions);
        return sessions;
    }
};

// ---- Tabs and windows --------------------------------------------------------------------

TEST_F(TabsAndWindowsTest, ClosingTabsPassesTheSelectionOn)
{
    struct Case
    {
        const char* tabs;
        char selected;
        char closed;
        const char* remaining;
        const char* selectedAfter;
    };
    const Case cases[] = {
        {"XYZ", 'Y', 'Y', "XZ", "Z"}, // the middle one: the tab to its right
        {"XYZ", 'Z', 'Z', "XY", "Y"}, // the last one: the new last tab
        {"X", 'X', 'X', "", "-"}, // the only one: no selection left
        {"XYZ", 'X', 'Z', "XY", "X"}, // not the selected one: selection stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tabs) + " close " + c.closed);
        // The cases share one model. Emptying the tab list does not clear selection entries, so
        // both are reset, or an old entry would carry over into the next case.
        model->tabsAndWindows().setTabs({});
        model->tabsAndWindows().setSelectedTabIDs({});
        const auto tabs = open(QString::fromLatin1(c.tabs));
        // The letter must belong to one of the tabs opened for the case, since the search result
        // is dereferenced directly.
        auto byName = [&](char name) {
            return *std::find_if(tabs.begin(), tabs.end(),
                                 [&](const auto& t) { return t->session().name == QChar::fromLatin1(name); });
        };
        model->tabsAndWindows().selectTab(byName(c.selected)->id(), mainWindowID);
        const int closesBefore = wire->closes;
        // The shared pointer keeps the tab alive after the model has let go of it, so its status
        // can be checked below.
        const auto closing = byName(c.closed);
        model->tabsAndWindows().closeTab(*closing);

        EXPECT_EQ(namesIn(mainWindowID), QString::fromLatin1(c.remaining));
        EXPECT_EQ(selectedIn(mainWindowID), QString::fromLatin1(c.selectedAfter));
        // Asks for the entry itself: when the last tab of a window closes, its key must leave the
        // map and not stay behind with a stale id. The first character of the remaining names is
        // zero exactly when no tab is left.
        EXPECT_EQ(model->tabsAndWindows().selectedTabIDs().contains(mainWindowID), *c.remaining != 0);
        EXPECT_EQ(wire->closes, closesBefore + 1);
        EXPECT_EQ(closing->status().kind, TerminalSession::Status::Kind::disconnected);
    }
}

TEST_F(TabsAndWindowsTest, ClosingATabNoLongerListedOnlyDisconnectsIt)
{
    const auto tabs = open("XY");
    model->tabsAndWindows().selectTab(tabs[1]->id(), mainWindowID);
    const auto stray = tabs[1];
    // Takes Y off the list without closing it. The window's selection entry still holds Y's id.
    model->tabsAndWindows().setTabs({tabs[0]});
    model->tabsAndWindows().closeTab(*stray);
    EXPECT_EQ(namesIn(mainWindowID), "X");
    // Closing an unlisted tab passes no selection on, so the entry still names it, but its
    // connection is closed all the same.
    EXPECT_EQ(model->tabsAndWindows().selectedTabIDs().value(mainWindowID), stray->id());
    EXPECT_EQ(wire->closes, 1);
}

TEST_F(TabsAndWindowsTest, ClosingAWindowClosesItsTabsOnly)
{
    open("AB");
    open("CD", windowB);
    // Four tabs are open, two in each window. Two closes on the wire and an untouched "CD" show
    // that the other window was left alone.
    model->tabsAndWindows().closeWindowTabs(mainWindowID);
    EXPECT_EQ(namesIn(mainWindowID), "");
    EXPECT_EQ(namesIn(windowB), "CD");
    EXPECT_FALSE(model->tabsAndWindows().selectedTabIDs().contains(mainWindowID));
    EXPECT_EQ(selectedIn(windowB), "D");
    EXPECT_EQ(wire->closes, 2);
}

// A dragged tab takes its place beside the target and moves to the target's window, where it
// becomes the selected tab. Dropping a tab onto itself changes neither order nor selection.
TEST_F(TabsAndWindowsTest, DraggingTabsWithinAndAcrossWindows)
{
    struct Case
    {
        char moved;
        char target;
        bool after;
        const char* windowA;
        const char* windowB;
        const char* selectedA;
        const char* selectedB;
    };
    // A holds XYZ with Y selected; B holds PQ with P selected.
    const Case cases[] = {
        {'Y', 'Q', false, "XZ", "PYQ", "X", "Y"}, // to B, before the target; A selects its first tab
        {'Y', 'Q', true, "XZ", "PQY", "X", "Y"}, // after the target
        {'Z', 'P', false, "XY", "ZPQ", "Y", "Z"}, // an unselected tab leaves A's selection
        {'Z', 'X', false, "ZXY", "PQ", "Z", "P"}, // within A: moved and selected there
        {'Y', 'Y', true, "XYZ", "PQ", "Y", "P"}, // onto itself: nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.moved) + " onto " + c.target);
        model->tabsAndWindows().setTabs({});
        model->tabsAndWindows().setSelectedTabIDs({});
        auto tabs = open("XYZ") + open("PQ", windowB);
        auto byName = [&](char name) {
            return *std::find_if(tabs.begin(), tabs.end(),
                                 [&](const auto& t) { return t->session().name == QChar::fromLatin1(name); });
        };
        // Opening left Z and Q selected, so the starting selection Y and P has to be set by hand.
        model->tabsAndWindows().selectTab(byName('Y')->id(), mainWindowID);
        model->tabsAndWindows().selectTab(byName('P')->id(), windowB);

        // Traced for the first case: Y leaves XYZ and lands before Q, so B reads PYQ with Y
        // selected. A has lost its selected tab and falls back to its first one, X. This differs
        // from closing Y, which would select Z, the tab to its right.
        model->tabsAndWindows().moveTab(byName(c.moved)->id(), *byName(c.target), c.after);
        EXPECT_EQ(namesIn(mainWindowID), QString::fromLatin1(c.windowA));
        EXPECT_EQ(namesIn(windowB), QString::fromLatin1(c.windowB));
        EXPECT_EQ(selectedIn(mainWindowID), QString::fromLatin1(c.selectedA));
        EXPECT_EQ(selectedIn(windowB), QString::fromLatin1(c.selectedB));
    }
}

TEST_F(TabsAndWindowsTest, DraggingTheLastTabOutOfAWindowClearsItsSelection)
{
    const auto a = open("X");
    const auto b = open("P", windowB);
    // X was the single tab of the main window. The window's selection entry must go, or it would
    // name a tab that now belongs to B.
    model->tabsAndWindows().moveTab(a[0]->id(), *b[0], true);
    EXPECT_EQ(namesIn(windowB), "PX");
    EXPECT_FALSE(model->tabsAndWindows().selectedTabIDs().contains(mainWindowID));
    EXPECT_EQ(selectedIn(windowB), "X");
}

TEST_F(TabsAndWindowsTest, SendingATabToANewWindow)
{
    const auto tabs = open("XYZ");
    model->tabsAndWindows().selectTab(tabs[1]->id(), mainWindowID);
    // Attached after the tabs were opened and selected, so the count below covers the move alone.
    QSignalSpy tabsChanged(&model->tabsAndWindows(), &TabsAndWindows::tabsChanged);

    const QUuid window = model->tabsAndWindows().moveTabToNewWindow(*tabs[1]);
    EXPECT_FALSE(window.isNull());
    EXPECT_NE(window, mainWindowID);
    EXPECT_EQ(namesIn(mainWindowID), "XZ");
    // The old window chooses as it does after a close: Z, to the right of the departed Y, and not
    // the first tab as after a drag.
    EXPECT_EQ(selectedIn(mainWindowID), "Z");
    EXPECT_EQ(namesIn(window), "Y");
    EXPECT_EQ(selectedIn(window), "Y");
    // It keeps its place in the one list of tabs.
    EXPECT_EQ(model->tabsAndWindows().tabs()[1], tabs[1]);
    // One signal stands for the whole move, although the tab's window and the selections of two
    // windows change.
    EXPECT_EQ(tabsChanged.count(), 1);

    // The only tab of a window: the old window is left without a selection.
    model->tabsAndWindows().moveTabToNewWindow(*tabs[1]);
    EXPECT_FALSE(model->tabsAndWindows().selectedTabIDs().contains(window));
}

TEST_F(TabsAndWindowsTest, StepsThroughTabsAndWraps)
{
    struct Case
    {
        int tabs;
        int selected; // -1: none
        int offset;
        int expected;
    };
    // The new position is selected plus offset, wrapped into the number of tabs; no selection
    // counts as position 0. For 4 tabs, position 1 and offset -6 the sum is -5, which wraps to 3.
    // A bare % in C++ would give -1, so negative sums need care.
    const Case cases[] = {
        {3, 0, -1, 2}, // previous from the first: the last
        {3, 2, 1, 0}, // next from the last: the first
        {3, -1, 1, 1}, // next with no selection: the second
        {3, 1, 1, 2},  {1, 0, 1, 0}, {4, 1, -6, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tabs << " tabs, " << c.selected << " + " << c.offset);
        model->tabsAndWindows().setTabs({});
        model->tabsAndWindows().setSelectedTabIDs({});
        const auto tabs = open(QStringLiteral("ABCD").left(c.tabs));
        // Opening the tabs selected the last one, so the case without a selection has to clear it
        // explicitly.
        if (c.selected < 0)
            model->tabsAndWindows().selectTab(std::nullopt, mainWindowID);
        else
            model->tabsAndWindows().selectTab(tabs[c.selected]->id(), mainWindowID);
        model->tabsAndWindows().selectAdjacentTab(c.offset);
        EXPECT_EQ(model->tabsAndWindows().selectedTab(mainWindowID), tabs[c.expected]);
    }
    model->tabsAndWindows().setTabs({});
    model->tabsAndWindows().selectAdjacentTab(1); // nothing to select
    EXPECT_EQ(model->tabsAndWindows().selectedTab(mainWindowID), nullptr);
}

TEST_F(TabsAndWindowsTest, SelectsTabsByNumberInTheActiveWindow)
{
    // Twelve tabs tell the last one, L, from the ninth, I. With nine tabs the special meaning of 9
    // would not show.
    const auto main = open("ABCDEFGHIJKL");
    const auto other = open("PQR", windowB);
    struct Case
    {
        QUuid window;
        int number;
        QString expected;
    };
    // The order matters, because each case starts from the selection the one before it left. In B,
    // numbers 5 and 0 match none of the three tabs and leave P selected; 3 then selects R, and 9
    // finds R again as the last.
    const Case cases[] = {
        {mainWindowID, 9, "L"}, // 9 is always the last
        {mainWindowID, 2, "B"}, {windowB, 5, "P"}, // beyond the count: unchanged
        {windowB, 0, "P"},      {windowB, 3, "R"}, {windowB, 9, "R"},
    };
    // Opening PQR left R selected, which is also what the last cases expect, so the test starts
    // from P.
    model->tabsAndWindows().selectTab(other[0]->id(), windowB);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        model->tabsAndWindows().setActiveWindowID(c.window);
        model->tabsAndWindows().selectTabNumber(c.number);
        EXPECT_EQ(selectedIn(c.window), c.expected);
    }
}

TEST_F(TabsAndWindowsTest, SelectedTabIsCheckedAgainstItsWindow)
{
    const auto tabs = open("AB");
    // selectTab stores the id without checking it. The check comes on reading: selectedTab gives
    // null for a tab of another window, and for an id that no tab has.
    model->tabsAndWindows().selectTab(tabs[0]->id(), windowB); // an entry naming a tab of another window
    EXPECT_EQ(model->tabsAndWindows().selectedTab(windowB), nullptr);
    model->tabsAndWindows().selectTab(QUuid::createUuid(), mainWindowID);
    EXPECT_EQ(model->tabsAndWindows().selectedTab(mainWindowID), nullptr);
    EXPECT_EQ(model->tabsAndWindows().tab(tabs[1]->id()), tabs[1]);
    EXPECT_EQ(model->tabsAndWindows().tab(QUuid::createUuid()), nullptr);
}

TEST_F(TabsAndWindowsTest, FocusGoesLaterToWhateverIsSelectedThen)
{
    const auto tabs = open("AB");
    QSignalSpy focusA(tabs[0].get(), &TerminalSession::focusRequested);
    QSignalSpy focusB(tabs[1].get(), &TerminalSession::focusRequested);
    model->tabsAndWindows().selectTab(tabs[0]->id(), mainWindowID);
    model->tabsAndWindows().selectTab(tabs[1]->id(), mainWindowID);
    // Selecting does not ask for focus at once, so nothing has been emitted before the event loop
    // runs.
    EXPECT_EQ(focusA.count() + focusB.count(), 0);
    QCoreApplication::processEvents();
    // A was selected for a moment, but by the time the pending requests run B is selected, so the
    // focus goes there and A gets none.
    EXPECT_EQ(focusA.count(), 0);
    // At least one and not exactly one, since opening and selecting may each have left a request
    // pending. It is an ASSERT because the next line reads the first emission.
    ASSERT_GE(focusB.count(), 1);
    EXPECT_EQ(focusB.first().first().toInt(), 0);
}

TEST_F(TabsAndWindowsTest, ThemeAndFontGoBackToTheSavedSession)
{
    Session saved = make("Core");
    // One step below the upper limit of 48: the first increase reaches it and the second must have
    // no effect.
    saved.fontSize = 47;
    model->sessionLibrary().setSessions({saved});
    model->tabsAndWindows().openSession(saved);
    const auto tab = model->tabsAndWindows().tabs().last();
    model->tabsAndWindows().openSession(make("Adhoc"));
    const auto adhoc = model->tabsAndWindows().tabs().last();

    model->tabsAndWindows().setTabTheme("Traditional", *tab);
    EXPECT_EQ(tab->session().themeName, "Traditional");
    EXPECT_EQ(model->sessionLibrary().sessions()[0].themeName, "Traditional");

    // adjustFontSize takes no tab and works on the selected one of the active window. Adhoc was
    // opened last and is selected, so the saved session's tab must be selected first.
    model->tabsAndWindows().selectTab(tab->id(), mainWindowID);
    model->tabsAndWindows().adjustFontSize(1);
    model->tabsAndWindows().adjustFontSize(1); // limited to 48
    EXPECT_EQ(tab->session().fontSize, 48);
    EXPECT_EQ(model->sessionLibrary().sessions()[0].fontSize, 48);
    // An empty optional leaves that property as it is: the font name changes and the size stays at
    // 48.
    model->tabsAndWindows().setTabFont(*tab, QStringLiteral("Menlo"), std::nullopt);
    EXPECT_EQ(model->sessionLibrary().sessions()[0].fontName, "Menlo");
    EXPECT_EQ(model->sessionLibrary().sessions()[0].fontSize, 48);
    // Session changes may still be on their way to disk, so the file is read after the pending
    // writes are done.
    model->stores().waitForWrites();
    // A second store over the same directory reads what is really on disk, not what the model
    // holds in memory.
    const auto stored = DataStores(dir.filePath("data")).readSessions(defaults);
    ASSERT_TRUE(stored && stored->size() == 1);
    EXPECT_EQ(stored->first().fontSize, 48);
    EXPECT_EQ(stored->first().themeName, "Traditional");

    // A size of 2 is raised to the lower limit, 8.
    model->tabsAndWindows().setTabFont(*tab, std::nullopt, 2);
    EXPECT_EQ(tab->session().fontSize, 8);

    // A tab of an unsaved session changes alone.
    model->tabsAndWindows().setTabTheme("Classic Light", *adhoc);
    model->tabsAndWindows().setTabFont(*adhoc, std::nullopt, 20);
    EXPECT_EQ(adhoc->session().themeName, "Classic Light");
    EXPECT_EQ(adhoc->session().fontSize, 20);
    EXPECT_EQ(model->sessionLibrary().sessions().size(), 1);
    EXPECT_TRUE(model->tabsAndWindows().isSavedSession(*tab));
    EXPECT_FALSE(model->tabsAndWindows().isSavedSession(*adhoc));

    // No selected tab: nothing to adjust.
    model->tabsAndWindows().setActiveWindowID(windowC);
    // No check follows; the call just has to return when the active window has no tabs.
    model->tabsAndWindows().adjustFontSize(1);
}

TEST_F(TabsAndWindowsTest, SavingATabProposesAFolder)
{
    Session loose = make("Loose");
    // A session without a folder is proposed under "Sessions", while one that has a folder, like
    // "Lab/Core" below, keeps it.
    loose.folder.clear();
    model->tabsAndWindows().openSession(loose);
    model->tabsAndWindows().saveTabAsSession(*model->tabsAndWindows().tabs().last());
    // An ASSERT, because the lines after it dereference the request.
    ASSERT_TRUE(model->sheetRequests().editingSession());
    EXPECT_EQ(model->sheetRequests().editingSession()->folder, "Sessions");
    EXPECT_EQ(model->sheetRequests().editingSession()->id, loose.id);

    Session filed = make("Filed");
    filed.folder = "Lab/Core";
    model->tabsAndWindows().openSession(filed);
    model->tabsAndWindows().saveTabAsSession(*model->tabsAndWindows().tabs().last());
    EXPECT_EQ(model->sheetRequests().editingSession()->folder, "Lab/Core");
}

TEST_F(TabsAndWindowsTest, ShareLogMarksTheLogsBeingWritten)
{
    const auto tabs = open("AB");
    // This path and logs/a.log name the same file. The request must list it in cleaned form, or
    // comparing it as text with a plain path to that file would fail.
    const QString logPath = dir.filePath("logs/../logs/a.log");
    QDir().mkpath(dir.filePath("logs"));
    tabs[0]->logs().startLoggingTo(logPath, true);
    ASSERT_TRUE(tabs[0]->logs().isLogging());

    model->tabsAndWindows().requestShareLog("A", dir.filePath("old.log"));
    ASSERT_TRUE(model->sheetRequests().shareLogRequest());
    // Copied, because the next request replaces the one held by the model and the ids of both are
    // compared below.
    const ShareLogRequest first = *model->sheetRequests().shareLogRequest();
    EXPECT_EQ(first.sessionName, "A");
    EXPECT_EQ(first.preselect, dir.filePath("old.log"));
    // Just A's log is listed; B is open too but writes none.
    EXPECT_EQ(first.recording, QSet<QString> {QDir::cleanPath(dir.filePath("logs/a.log"))});

    // Closing stops the log quietly.
    model->tabsAndWindows().closeTab(*tabs[0]);
    EXPECT_FALSE(tabs[0]->logs().isLogging());
    model->tabsAndWindows().requestShareLog("A", std::nullopt);
    // Each request gets a new id, so a second one for the same session name can be told from the
    // first.
    EXPECT_NE(model->sheetRequests().shareLogRequest()->id, first.id);
    EXPECT_TRUE(model->sheetRequests().shareLogRequest()->recording.isEmpty());
}

// ---- Opening sessions --------------------------------------------------------------------

TEST_F(TabsAndWindowsTest, OpensEachProtocolItsOwnWay)
{
    struct Case
    {
        ConnProtocol proto;
        bool tab;
        const char* handOff;
    };
    const Case cases[] = {
        {ConnProtocol::ssh, true, ""},       {ConnProtocol::telnet, true, ""},
        {ConnProtocol::raw, true, ""},       {ConnProtocol::serial, true, ""},
        {ConnProtocol::local, true, ""},     {ConnProtocol::sftp, true, ""},
        {ConnProtocol::ftp, true, ""},       {ConnProtocol::rdp, false, "rdp h"},
        {ConnProtocol::vnc, false, "vnc h"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toText(c.proto).toStdString());
        model->tabsAndWindows().setTabs({});
        handOffs.clear();
        const int startsBefore = wire->starts;
        model->tabsAndWindows().openSession(make("H", c.proto));
        EXPECT_EQ(model->tabsAndWindows().tabs().size(), c.tab ? 1 : 0);
        EXPECT_EQ(handOffs.join(","), QString::fromLatin1(c.handOff));
        // File transfer sessions get a tab but never start the terminal transport. Of the seven
        // protocols that open a tab, five therefore add one start.
        const bool terminal = c.tab && c.proto != ConnProtocol::sftp && c.proto != ConnProtocol::ftp;
        EXPECT_EQ(wire->starts, startsBefore + (terminal ? 1 : 0));
        if (c.tab) {
            EXPECT_EQ(selectedIn(mainWindowID), "H");
            EXPECT_EQ(model->tabsAndWindows().tabs()[0]->windowID(), mainWindowID);
        }
    }
    // A failed hand-off is shown to the user.
    EXPECT_EQ(alerts, QStringList {"No VNC viewer|Install one."});
}

TEST_F(TabsAndWindowsTest, NewTabsGoToTheGivenOrTheActiveWindow)
{
    // The first session is opened without a window and follows the active one, B. The second names
    // C and goes there, and B must still be the active window afterwards.
    model->tabsAndWindows().setActiveWindowID(windowB);
    model->tabsAndWindows().openSession(make("A"));
    model->tabsAndWindows().openSession(make("C"), windowC);
    EXPECT_EQ(namesIn(windowB), "A");
    EXPECT_EQ(namesIn(windowC), "C");
    EXPECT_EQ(selectedIn(windowB), "A");
    EXPECT_EQ(selectedIn(windowC), "C");
    EXPECT_EQ(model->tabsAndWindows().activeWindowID(), windowB);
    EXPECT_EQ(model->tabsAndWindows().tabs().size(), 2);
}

TEST_F(TabsAndWindowsTest, WebSessionsReuseATabOfTheSameOrigin)
{
    auto web = [&](const char* name, const char* address, bool inBrowser = false) {
        Session s = make(QString::fromLatin1(name), ConnProtocol::web);
        // An address can also be made from the host, so the host is cleared. A session with an
        // empty address then has nothing to open.
        s.host.clear();
        s.webAddresses = {QString::fromLatin1(address)};
        s.webInBrowser = inBrowser;
        return s;
    };
    // The page sits in B while the main window is made active below, so reuse has to find a tab in
    // a window other than the active one.
    model->tabsAndWindows().openSession(web("Switch", "https://Switch.lab/status"), windowB);
    ASSERT_EQ(model->tabsAndWindows().tabs().size(), 1);
    const auto page = model->tabsAndWindows().tabs().first();
    model->tabsAndWindows().openSession(make("Shell"));
    model->tabsAndWindows().setActiveWindowID(mainWindowID);

    struct Case
    {
        const char* address;
        bool reused;
    };
    const Case cases[] = {
        {"https://switch.lab:443/other", true}, // the default port written out
        {"switch.lab", true}, // no scheme: https
        {"http://switch.lab", false},
        {"https://switch.lab:8443", false},
        {"https://router.lab", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // Clearing B's selection makes reuse visible: the page can be selected again only if this
        // case's session led back to it.
        model->tabsAndWindows().selectTab(std::nullopt, windowB);
        const qsizetype before = model->tabsAndWindows().tabs().size();
        model->tabsAndWindows().openSession(web("Other", c.address));
        EXPECT_EQ(model->tabsAndWindows().tabs().size(), before + (c.reused ? 0 : 1));
        EXPECT_EQ(model->tabsAndWindows().selectedTab(windowB) == page, c.reused);
        // Selecting the reused tab in B does not make B the active window.
        EXPECT_EQ(model->tabsAndWindows().activeWindowID(), mainWindowID);
    }

    // http with and without :80 is one origin too.
    model->tabsAndWindows().openSession(web("Plain", "http://printer.lab:80/"));
    const qsizetype count = model->tabsAndWindows().tabs().size();
    model->tabsAndWindows().openSession(web("Plain again", "http://PRINTER.lab"));
    EXPECT_EQ(model->tabsAndWindows().tabs().size(), count);

    // In the browser: never a tab; without an address: nothing at all.
    model->tabsAndWindows().openSession(web("Out", "https://switch.lab", true));
    model->tabsAndWindows().openSession(web("Nothing", ""));
    // An address that is not http or https goes nowhere, even with the browser asked for. The
    // single hand-off checked below is the one for "Out".
    model->tabsAndWindows().openSession(web("Not a page", "smb://files.lab/share", true));
    EXPECT_EQ(model->tabsAndWindows().tabs().size(), count);
    EXPECT_EQ(handOffs, QStringList {"browser https://switch.lab"});
}

TEST_F(TabsAndWindowsTest, OpensWebAddressesOfSessions)
{
    NetProfile lab;
    int profileRuns = 0;
    TabsAndWindows::OpenHooks hooks;
    hooks.makeTab = [this](const Session& s) {
        TabServices services;
        services.defaults = &defaults;
        return TerminalSession::create(s, services);
    };
    hooks.networkProfiles = [&] { return QList<NetProfile> {lab}; };
    // Reports success before returning, so a session with a profile is open as soon as
    // openWebAddress returns. The counter shows how often a profile was applied.
    hooks.applyNetworkProfile
        = [&](const NetProfile&, QObject*, std::function<void(std::optional<QString>)> done) {
              ++profileRuns;
              done(std::nullopt);
          };
    // Records the bare address, without the "browser " prefix that the fixture's own hook puts in
    // front.
    hooks.openURL = [this](const QUrl& url) { handOffs.append(url.toString()); };
    model->tabsAndWindows().setOpenHooks(hooks);

    Session web = make("Switch", ConnProtocol::web);
    web.webAddresses = {"https://a.lab", "https://b.lab/admin/"};
    web.networkProfile = lab.id;
    model->sessionLibrary().setSessions({web});

    // Its own first address: the session itself, network profile included.
    model->tabsAndWindows().openWebAddress(web);
    ASSERT_EQ(model->tabsAndWindows().tabs().size(), 1);
    EXPECT_EQ(model->tabsAndWindows().tabs()[0]->session().id, web.id);
    EXPECT_EQ(profileRuns, 1);
    EXPECT_EQ(model->sessionLibrary().recentIDs(), QList<QUuid> {web.id});

    // Another address: a derived session named after it, without the profile, never saved.
    model->tabsAndWindows().openWebAddress(web, QUrl("https://b.lab/admin/"), windowB);
    ASSERT_EQ(model->tabsAndWindows().tabs().size(), 2);
    const auto derivedTab = model->tabsAndWindows().tabs()[1];
    const Session derived = derivedTab->session();
    EXPECT_NE(derived.id, web.id);
    EXPECT_EQ(derived.name, "b.lab/admin");
    EXPECT_EQ(derived.webSourceID, web.id);
    EXPECT_EQ(derivedTab->windowID(), windowB);
    // Still one run: the derived session carries no network profile, so opening it does not apply
    // the profile again.
    EXPECT_EQ(profileRuns, 1);
    EXPECT_EQ(model->sessionLibrary().sessions().size(), 1);
    EXPECT_EQ(model->tabsAndWindows().sourceSession(*derivedTab)->id, web.id);

    // From the derived tab: the chain points at the saved session; an open origin is reused.
    model->tabsAndWindows().openWebAddress(derived, QUrl("https://c.lab"));
    // The source is the saved session and not the derived one it was opened from. Were it the
    // derived id, which is not in the library, sourceSession could not lead back to a saved
    // session.
    EXPECT_EQ(model->tabsAndWindows().tabs().last()->session().webSourceID, web.id);
    EXPECT_EQ(model->tabsAndWindows().sourceSession(*model->tabsAndWindows().tabs().last())->id, web.id);
    const qsizetype count = model->tabsAndWindows().tabs().size();
    // The address reduces to the same origin as the open b.lab tab. That tab is selected in B,
    // although the call names no window and a different address.
    model->tabsAndWindows().openWebAddress(derived, QUrl("https://B.lab:443/other"));
    EXPECT_EQ(model->tabsAndWindows().tabs().size(), count);
    EXPECT_EQ(model->tabsAndWindows().selectedTab(windowB), derivedTab);

    // An SSH session's derived address, in the browser when the session says so.
    Session ssh = make("Core", ConnProtocol::ssh);
    ssh.host = "10.0.0.5";
    ssh.webInBrowser = true;
    model->tabsAndWindows().openWebAddress(ssh);
    EXPECT_EQ(handOffs, QStringList {"https://10.0.0.5"});
    EXPECT_EQ(model->tabsAndWindows().tabs().size(), count);
    // Nothing to open: nothing happens.
    Session bare = make("Bare", ConnProtocol::web);
    bare.webAddresses.clear();
    bare.host.clear();
    model->tabsAndWindows().openWebAddress(bare);
    EXPECT_EQ(model->tabsAndWindows().tabs().size(), count);
}

TEST(WebOriginKey, SchemeHostAndPort)
{
    // The key is scheme, host and port in lower case, with the path dropped and the port filled in
    // from the scheme: 443 for https, 80 for http. A missing scheme counts as https. Anything that
    // is not a web address has no key.
    EXPECT_EQ(webOriginKey(QUrl("HTTPS://Switch.Lab/x")), "https://switch.lab:443");
    EXPECT_EQ(webOriginKey(QUrl("http://a.b")), "http://a.b:80");
    EXPECT_EQ(webOriginKey(QUrl("http://a.b:8080/")), "http://a.b:8080");
    EXPECT_EQ(webOriginKey(QUrl("//a.b")), "https://a.b:443");
    EXPECT_EQ(webOriginKey(QUrl("file:///etc/hosts")), std::nullopt);
    EXPECT_EQ(webOriginKey(std::nullopt), std::nullopt);
}

// ---- Network profile before connecting ---------------------------------------------------

TEST_F(TabsAndWindowsTest, AppliesTheNetworkProfileFirst)
{
    NetProfile lab;
    lab.name = "Lab";
    lab.service = "eth0";
    lab.dhcp = false;
    lab.ip = "10.0.0.5";
    QList<NetProfile> applied;
    // Holds the completion callback of the latest profile run, so the test decides when the run
    // ends and how: an empty optional means success, a text is the error to show.
    std::function<void(std::optional<QString>)> finish;
    TabsAndWindows::OpenHooks hooks;
    hooks.makeTab = [this](const Session& s) {
        TabServices services;
        services.defaults = &defaults;
        services.planner = [](const Session&) { return TabConnectPlan(); };
        return TerminalSession::create(s, services);
    };
    hooks.networkProfiles = [&] { return QList<NetProfile> {lab}; };
    // Does not report back by itself, unlike the hook in the web address test. This leaves the
    // session waiting, so the state between applying and opening can be checked.
    hooks.applyNetworkProfile
        = [&](const NetProfile& p, QObject*, std::function<void(std::optional<QString>)> done) {
              applied.append(p);
              finish = std::move(done);
          };
    hooks.alert = [this](const QString& title, const QString& text, std::function<void()> dismissed) {
        alerts.append(title + "|" + text);
        dismissAlert = std::move(dismissed);
    };
    model->tabsAndWindows().setOpenHooks(hooks);

    Session session = make("Core");
    session.networkProfile = lab.id;
    model->sessionLibrary().setSessions({session});

    // Applied, then opened once it worked.
    model->tabsAndWindows().openSession(session, windowB);
    ASSERT_EQ(applied.size(), 1);
    EXPECT_EQ(applied[0], lab);
    // While the profile is being applied there is no tab and no recent entry; both come once the
    // session really opens.
    EXPECT_TRUE(model->tabsAndWindows().tabs().isEmpty());
    EXPECT_TRUE(model->sessionLibrary().recentIDs().isEmpty());
    finish(std::nullopt);
    EXPECT_EQ(namesIn(windowB), "Core");
    EXPECT_TRUE(alerts.isEmpty());

    // A failure is shown; the session opens once the alert is dismissed, and only then is recorded.
    model->sessionLibrary().setRecentIDs({});
    model->tabsAndWindows().openSession(session, windowC);
    // The error text becomes the body of the alert, followed by the notice that connecting goes on
    // anyway.
    finish(QStringLiteral("Enter a valid IP address, like 192.168.1.10."));
    EXPECT_EQ(alerts,
              QStringList {"Network not changed|Enter a valid IP address, like 192.168.1.10.\n\n"
                           "Connecting anyway."});
    EXPECT_EQ(namesIn(windowC), "");
    EXPECT_TRUE(model->sessionLibrary().recentIDs().isEmpty());
    // Stands for the user closing the alert. Window C was still empty up to here; the callback
    // opens the session and records it as a recent.
    dismissAlert();
    EXPECT_EQ(namesIn(windowC), "Core");
    EXPECT_EQ(model->sessionLibrary().recentIDs(), QList<QUuid> {session.id});
    EXPECT_EQ(applied.size(), 2);

    // Skipped on request, and a deleted profile is ignored.
    model->tabsAndWindows().openSession(session, windowC, true);
    Session orphan = make("Orphan");
    // No profile in the list has this id, so the session opens at once, with nothing applied and
    // no alert.
    orphan.networkProfile = QUuid::createUuid();
    model->tabsAndWindows().openSession(orphan, windowC);
    EXPECT_EQ(applied.size(), 2);
    // The first Core came after the failed profile, the second skipped the profile, and Orphan's
    // was not found. The count of two applied profiles confirms that the last two ran none.
    EXPECT_EQ(namesIn(windowC), "CoreCoreOrphan");
}

// ---- Recents and favourites --------------------------------------------------------------

TEST_F(TabsAndWindowsTest, OpeningRecordsSavedSessionsAsRecents)
{
    // One more than the eight recents that are kept, so opening them in turn pushes out the
    // oldest, S0.
    const QList<Session> saved = savedSessions(9);
    for (const Session& s : saved)
        model->tabsAndWindows().openSession(s);
    // Newest first: S8 down to S1.
    QList<QUuid> expected;
    for (int i = 8; i >= 1; --i)
        expected.append(saved[i].id);
    EXPECT_EQ(model->sessionLibrary().recentIDs(), expected);
    EXPECT_EQ(storedIDs("recentSessions").size(), 8);
    EXPECT_EQ(storedIDs("recentSessions").first(), json::uuidText(saved[8].id));

    // Already third: unchanged. Unsaved: a tab, but no recent.
    model->tabsAndWindows().openSession(saved[6]);
    EXPECT_EQ(model->sessionLibrary().recentIDs(), expected);
    model->tabsAndWindows().openSession(make("Quick"));
    EXPECT_EQ(model->sessionLibrary().recentIDs(), expected);
    // Nine saved sessions, S6 opened a second time, and Quick: opening a session that already has
    // a terminal tab adds another.
    EXPECT_EQ(model->tabsAndWindows().tabs().size(), 11);
    EXPECT_EQ(model->tabsAndWindows().tabs().last()->session().name, "Quick");
}

TEST_F(TabsAndWindowsTest, TogglesFavouritesAsAGroup)
{
    const QList<Session> s = savedSessions(4);
    struct Case
    {
        // Numbers are indexes into the four saved sessions and are turned into ids by the helper
        // in the loop.
        QList<int> before;
        QList<int> toggled;
        QList<int> after;
    };
    // The group is treated as one. In the first case 3 is no favourite yet, so the group is added:
    // 2 keeps its place and 3 goes to the end. In the second both 3 and 1 are favourites, so both
    // are removed.
    const Case cases[] = {
        {{0, 2}, {3, 2}, {0, 2, 3}}, // a mixed selection becomes all favourite, the new one last
        {{0, 1, 2, 3}, {3, 1}, {0, 2}}, // all favourite: removed, the others keep their order
        {{1}, {}, {1}}, // nothing selected: nothing changes
        {{}, {2, 0, 2}, {2, 0, 2}}, // appended in the given order, as given
    };
    for (const Case& c : cases) {
        auto ids = [&](const QList<int>& indexes) {
            QList<QUuid> list;
            for (int i : indexes)
                list.append(s[i].id);
            return list;
        };
        model->sessionLibrary().setFavoriteIDs(ids(c.before));
        // Setting the list may itself have stored it. Removing the key first means that a key
        // found afterwards was written by toggleFavorites.
        defaults.remove("favoriteSessions");
        model->sessionLibrary().toggleFavorites(ids(c.toggled));
        EXPECT_EQ(model->sessionLibrary().favoriteIDs(), ids(c.after));
        // Written every time, even when nothing changed.
        EXPECT_EQ(storedIDs("favoriteSessions").size(), c.after.size());
        EXPECT_TRUE(defaults.contains("favoriteSessions"));
    }
}

TEST_F(TabsAndWindowsTest, ReordersAndRemovesRecents)
{
    const QList<Session> s = savedSessions(4);
    const QUuid a = s[0].id, b = s[1].id, c = s[2].id, d = s[3].id;
    const QUuid stranger = QUuid::createUuid();
    struct Case
    {
        QUuid moved;
        QUuid target;
        bool after;
        QList<QUuid> expected;
    };
    const Case cases[] = {
        {a, c, true, {b, c, a}}, // the first onto the last, after: now last
        {c, a, false, {c, a, b}}, // before the first
        {a, stranger, false, {b, c, a}}, // target not a recent: to the end
        {a, a, true, {a, b, c}}, // onto itself: nothing
        {d, a, true, {a, b, c}}, // not a recent: nothing
    };
    for (const Case& k : cases) {
        // Each case starts again from a, b, c; d is saved but left out, to stand for a session
        // that is no recent.
        model->sessionLibrary().setRecentIDs({a, b, c});
        model->sessionLibrary().moveRecent(k.moved, k.target, k.after);
        EXPECT_EQ(model->sessionLibrary().recentIDs(), k.expected);
    }

    // The id a is in the list twice, and removing it must take out both entries.
    model->sessionLibrary().setRecentIDs({a, b, a, c});
    model->sessionLibrary().removeRecent(a);
    EXPECT_EQ(model->sessionLibrary().recentIDs(), (QList<QUuid> {b, c}));
    // With the key gone, the two stored entries below prove that removeRecent writes the list even
    // when the id was not in it.
    defaults.remove("recentSessions");
    model->sessionLibrary().removeRecent(stranger);
    EXPECT_EQ(storedIDs("recentSessions").size(), 2);
}

TEST_F(TabsAndWindowsTest, RecentSessionsSkipDeletedOnes)
{
    const QList<Session> s = savedSessions(4);
    // S1 is listed twice. After S0 is deleted the rest must come back in the same order, with the
    // repeated entry kept.
    model->sessionLibrary().setRecentIDs({s[3].id, s[1].id, s[0].id, s[2].id, s[1].id});
    model->sessionLibrary().deleteSession(s[0]);
    QStringList names;
    for (const Session& session : model->sessionLibrary().recentSessions())
        names.append(session.name);
    EXPECT_EQ(names, (QStringList {"S3", "S1", "S2", "S1"}));
}

} // namespace
