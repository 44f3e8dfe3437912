/*
 * Checks how AppModel opens, closes, moves and selects tabs across windows, and how it keeps
 * recents, favourites and network profiles in step. The model reaches the outside through its open
 * hooks, which the fixture replaces with recorders: tabs get a transport that counts calls, while
 * hand-offs and alerts are collected as text. Most tests name sessions with single letters and
 * compare the names in a window and the selected one. Tabs and selections are stored apart, so
 * table tests clear both before a case.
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
    int starts = 0;
    int closes = 0;
};

// Stands in for a real connection. The counters sit in a shared object, so they outlive the
// transport and can be read after its tab is gone.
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
        ++m_wire->closes;
        // The close is reported from within close() itself, so a test can check the tab's status
        // without running the event loop.
        emitClose(QStringLiteral("Disconnected"));
    }

private:
    std::shared_ptr<Wire> m_wire;
};

// To the model a window is just an id, so these tests need no real windows. The ids are fixed and
// differ from the main window's.
const QUuid windowB = QUuid::fromString(QStringLiteral("{0000000b-0000-0000-0000-00000000000b}"));
const QUuid windowC = QUuid::fromString(QStringLiteral("{0000000c-0000-0000-0000-00000000000c}"));

class AppModelTabsTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    Defaults defaults {dir.filePath("settings.json")};
    std::unique_ptr<AppModel> model;
    std::shared_ptr<Wire> wire = std::make_shared<Wire>();
    QStringList handOffs;
    QStringList alerts;
    // Holds what the model wants to run after the latest alert. A test calls it to play the user
    // dismissing the alert.
    std::function<void()> dismissAlert;

    void SetUp() override
    {
        model = startQuietAppModel(defaults, dir);
        // Starts without saved sessions, so what a test opens counts as unsaved unless it saves it
        // first.
        model->setSessions({});
        AppModel::OpenHooks hooks;
        hooks.makeTab = [this](const Session& session) {
            TabServices services;
            services.defaults = &defaults;
            services.manualSendTimer = true;
            // Drops the callback without answering, so no password is ever supplied and no store
            // of passwords is asked.
            services.passwordLookup
                = [](const QUuid&, QObject*, std::function<void(std::optional<QString>)>) {};
            // The session is ignored: whatever the protocol, the transport reports to the one Wire
            // of the fixture. Its counts are therefore totals over the tabs of a test, and loops
            // compare them with a value taken beforehand.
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
        // RDP succeeds and VNC fails, so both outcomes of a hand-off are covered. The two texts
        // come back in `alerts` joined by a bar.
        hooks.openVNC = [this](const Session& s) -> std::expected<void, HandOffError> {
            handOffs.append("vnc " + s.host);
            return std::unexpected(HandOffError {"No VNC viewer", "Install one."});
        };
        // The alert stays open, as it were: nothing continues until a test calls dismissAlert.
        hooks.alert = [this](const QString& title, const QString& text, std::function<void()> dismissed) {
            alerts.append(title + "|" + text);
            dismissAlert = std::move(dismissed);
        };
        // Tests with needs of their own call this again with a new set, so hooks they leave out
        // are not the ones above.
        model->setOpenHooks(hooks);
    }

    // The host is the name in lower case, which is why a session "H" is handed off as "rdp h".
    // Tests that need a session without a host must clear it.
    Session make(const QString& name, ConnProtocol proto = ConnProtocol::telnet)
    {
        Session s(defaults);
        s.name = name;
        s.proto = proto;
        s.host = name.toLower();
        return s;
    }
    // Opens ad-hoc (unsaved) sessions named after the letters into a window.
    QList<std::shared_ptr<TerminalSession>> open(const QString& names,
                                                 const QUuid& window = AppModel::mainWindowID)
    {
        QList<std::shared_ptr<TerminalSession>> opened;
        for (const QChar name : names) {
            model->openSession(make(QString(name)), window);
            // Relies on the new tab being appended before openSession returns. That does not hold
            // for a session waiting for its network profile or a web page reusing a tab.
            opened.append(model->tabs().last());
        }
        return opened;
    }
    // Joins the names in tab order, so "XZ" states both which tabs a window has and how they are
    // ordered.
    QString namesIn(const QUuid& window) const
    {
        QString names;
        for (const auto& tab : model->tabsInWindow(window))
            names += tab->session().name;
        return names;
    }
    QString selectedIn(const QUuid& window) const
    {
        // A dash stands for no selection, so tables can write it like a name.
        const auto tab = model->selectedTab(window);
        return tab ? tab->session().name : QStringLiteral("-");
    }
    // A missing key reads as an empty list here; a test that must tell the two apart asks
    // defaults.contains().
    QStringList storedIDs(const char* key) const { return defaults.stringList(key).value_or(QStringList()); }
    // Returns the very sessions given to the model, S0, S1 and so on, so their ids can be compared
    // with the model's lists.
    QList<Session> savedSessions(int count)
    {
        QList<Session> sessions;
        for (int i = 0; i < count; ++i)
            sessions.append(make(QStringLiteral("S%1").arg(i)));
        model->setSessions(sessions);
        return sessions;
    }
};

// ---- Tabs and windows --------------------------------------------------------------------

TEST_F(AppModelTabsTest, ClosingTabsPassesTheSelectionOn)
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
        // Both calls are needed: replacing the tabs leaves the selection entries as they were.
        model->setTabs({});
        model->setSelectedTabIDs({});
        const auto tabs = open(QString::fromLatin1(c.tabs));
        // Searches the local list, not the model's, so it still finds a tab that was closed. The
        // name must be in the list, since the result is dereferenced unchecked by the lambda.
        auto byName = [&](char name) {
            return *std::find_if(tabs.begin(), tabs.end(),
                                 [&](const auto& t) { return t->session().name == QChar::fromLatin1(name); });
        };
        // Opening a tab selects it, so without this the last one opened would be selected in each
        // case.
        model->selectTab(byName(c.selected)->id(), AppModel::mainWindowID);
        const int closesBefore = wire->closes;
        // This copy keeps the tab alive after the model has dropped it, for the status check at
        // the end.
        const auto closing = byName(c.closed);
        model->closeTab(*closing);

        EXPECT_EQ(namesIn(AppModel::mainWindowID), QString::fromLatin1(c.remaining));
        EXPECT_EQ(selectedIn(AppModel::mainWindowID), QString::fromLatin1(c.selectedAfter));
        // The window's entry must be gone once its last tab is closed, not left behind with an old
        // id. The first character of `remaining` is zero exactly when no tab is left.
        EXPECT_EQ(model->selectedTabIDs().contains(AppModel::mainWindowID), *c.remaining != 0);
        EXPECT_EQ(wire->closes, closesBefore + 1);
        EXPECT_EQ(closing->status().kind, TerminalSession::Status::Kind::disconnected);
    }
}

TEST_F(AppModelTabsTest, ClosingATabNoLongerListedOnlyDisconnectsIt)
{
    const auto tabs = open("XY");
    model->selectTab(tabs[1]->id(), AppModel::mainWindowID);
    const auto stray = tabs[1];
    // Takes the tab off the list without closing it, while the selection still names it.
    model->setTabs({tabs[0]});
    model->closeTab(*stray);
    EXPECT_EQ(namesIn(AppModel::mainWindowID), "X");
    // Closing a tab that is not listed leaves the selection alone, even though the entry names
    // that same tab.
    EXPECT_EQ(model->selectedTabIDs().value(AppModel::mainWindowID), stray->id());
    EXPECT_EQ(wire->closes, 1);
}

TEST_F(AppModelTabsTest, ClosingAWindowClosesItsTabsOnly)
{
    open("AB");
    open("CD", windowB);
    model->closeWindowTabs(AppModel::mainWindowID);
    EXPECT_EQ(namesIn(AppModel::mainWindowID), "");
    EXPECT_EQ(namesIn(windowB), "CD");
    EXPECT_FALSE(model->selectedTabIDs().contains(AppModel::mainWindowID));
    // D was opened last in its window and stays selected, untouched by the closing of the other
    // window.
    EXPECT_EQ(selectedIn(windowB), "D");
    EXPECT_EQ(wire->closes, 2);
}

TEST_F(AppModelTabsTest, DraggingTabsWithinAndAcrossWindows)
{
    struct Case
    {
        char moved;
        char target;
        // The side of the target to drop on: Y onto Q gives PYQ when false and PQY when true.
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
        model->setTabs({});
        model->setSelectedTabIDs({});
        auto tabs = open("XYZ") + open("PQ", windowB);
        auto byName = [&](char name) {
            return *std::find_if(tabs.begin(), tabs.end(),
                                 [&](const auto& t) { return t->session().name == QChar::fromLatin1(name); });
        };
        // Opening has left Z and Q selected, so the starting selections are set by hand.
        model->selectTab(byName('Y')->id(), AppModel::mainWindowID);
        model->selectTab(byName('P')->id(), windowB);

        // No window is passed: the tab goes to the window of its target and is selected there.
        // Dragging Y out of XYZ leaves X selected, the first tab, whereas closing Y or sending it
        // to a new window selects Z, its right-hand neighbour.
        model->moveTab(byName(c.moved)->id(), *byName(c.target), c.after);
        EXPECT_EQ(namesIn(AppModel::mainWindowID), QString::fromLatin1(c.windowA));
        EXPECT_EQ(namesIn(windowB), QString::fromLatin1(c.windowB));
        EXPECT_EQ(selectedIn(AppModel::mainWindowID), QString::fromLatin1(c.selectedA));
        EXPECT_EQ(selectedIn(windowB), QString::fromLatin1(c.selectedB));
    }
}

TEST_F(AppModelTabsTest, DraggingTheLastTabOutOfAWindowClearsItsSelection)
{
    const auto a = open("X");
    const auto b = open("P", windowB);
    model->moveTab(a[0]->id(), *b[0], true);
    EXPECT_EQ(namesIn(windowB), "PX");
    // The entry is removed altogether, as when the last tab of a window is closed.
    EXPECT_FALSE(model->selectedTabIDs().contains(AppModel::mainWindowID));
    EXPECT_EQ(selectedIn(windowB), "X");
}

TEST_F(AppModelTabsTest, SendingATabToANewWindow)
{
    const auto tabs = open("XYZ");
    model->selectTab(tabs[1]->id(), AppModel::mainWindowID);
    // Set up after the tabs are opened, so it counts the move alone.
    QSignalSpy tabsChanged(model.get(), &AppModel::tabsChanged);

    const QUuid window = model->moveTabToNewWindow(*tabs[1]);
    EXPECT_FALSE(window.isNull());
    EXPECT_NE(window, AppModel::mainWindowID);
    EXPECT_EQ(namesIn(AppModel::mainWindowID), "XZ");
    EXPECT_EQ(selectedIn(AppModel::mainWindowID), "Z");
    EXPECT_EQ(namesIn(window), "Y");
    EXPECT_EQ(selectedIn(window), "Y");
    // It keeps its place in the one list of tabs.
    EXPECT_EQ(model->tabs()[1], tabs[1]);
    // The whole move is announced once, although a window, a tab and two selections change.
    EXPECT_EQ(tabsChanged.count(), 1);

    // The only tab of a window: the old window is left without a selection.
    model->moveTabToNewWindow(*tabs[1]);
    // Moving the tab a second time gives it yet another window, and the entry of the one it leaves
    // is removed.
    EXPECT_FALSE(model->selectedTabIDs().contains(window));
}

TEST_F(AppModelTabsTest, StepsThroughTabsAndWraps)
{
    struct Case
    {
        int tabs;
        int selected; // -1: none
        int offset;
        int expected;
    };
    // Having no selection counts as standing on the first tab, so one step forward gives index 1.
    // The last case wraps more than once: 1 - 6 is -5, whose remainder by 4 is -1 in C++, and
    // adding 4 gives 3.
    const Case cases[] = {
        {3, 0, -1, 2}, // previous from the first: the last
        {3, 2, 1, 0}, // next from the last: the first
        {3, -1, 1, 1}, // next with no selection: the second
        {3, 1, 1, 2},  {1, 0, 1, 0}, {4, 1, -6, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tabs << " tabs, " << c.selected << " + " << c.offset);
        model->setTabs({});
        model->setSelectedTabIDs({});
        const auto tabs = open(QStringLiteral("ABCD").left(c.tabs));
        if (c.selected < 0)
            model->selectTab(std::nullopt, AppModel::mainWindowID);
        else
            model->selectTab(tabs[c.selected]->id(), AppModel::mainWindowID);
        // Takes no window and works on the active one, which is the main window throughout this
        // test.
        model->selectAdjacentTab(c.offset);
        EXPECT_EQ(model->selectedTab(AppModel::mainWindowID), tabs[c.expected]);
    }
    model->setTabs({});
    model->selectAdjacentTab(1); // nothing to select
    // With no tabs there is no count to wrap by, so the step must end before any division.
    EXPECT_EQ(model->selectedTab(AppModel::mainWindowID), nullptr);
}

TEST_F(AppModelTabsTest, SelectsTabsByNumberInTheActiveWindow)
{
    // Twelve tabs, so that number 9 picking the last one, L, differs from picking the ninth, I.
    const auto main = open("ABCDEFGHIJKL");
    const auto other = open("PQR", windowB);
    struct Case
    {
        QUuid window;
        int number;
        QString expected;
    };
    const Case cases[] = {
        {AppModel::mainWindowID, 9, "L"}, // 9 is always the last
        {AppModel::mainWindowID, 2, "B"},
        {windowB, 5, "P"}, // beyond the count: unchanged
        {windowB, 0, "P"},
        {windowB, 3, "R"},
        {windowB, 9, "R"},
    };
    // Opening left R selected. Starting from P makes the numbers that change nothing, 5 and 0,
    // tell apart from those that select R.
    model->selectTab(other[0]->id(), windowB);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        // The cases run on the same tabs without a reset, so their order matters: P holds until
        // number 3 selects R.
        model->setActiveWindowID(c.window);
        model->selectTabNumber(c.number);
        EXPECT_EQ(selectedIn(c.window), c.expected);
    }
}

TEST_F(AppModelTabsTest, SelectedTabIsCheckedAgainstItsWindow)
{
    const auto tabs = open("AB");
    // The model stores the entry as given; the check that the tab belongs to the window happens
    // when the selection is read.
    model->selectTab(tabs[0]->id(), windowB); // an entry naming a tab of another window
    EXPECT_EQ(model->selectedTab(windowB), nullptr);
    model->selectTab(QUuid::createUuid(), AppModel::mainWindowID);
    EXPECT_EQ(model->selectedTab(AppModel::mainWindowID), nullptr);
    EXPECT_EQ(model->tab(tabs[1]->id()), tabs[1]);
    // Looking up a tab by id does not depend on windows, and an unknown id gives null.
    EXPECT_EQ(model->tab(QUuid::createUuid()), nullptr);
}

TEST_F(AppModelTabsTest, FocusGoesLaterToWhateverIsSelectedThen)
{
    const auto tabs = open("AB");
    QSignalSpy focusA(tabs[0].get(), &TerminalSession::focusRequested);
    QSignalSpy focusB(tabs[1].get(), &TerminalSession::focusRequested);
    model->selectTab(tabs[0]->id(), AppModel::mainWindowID);
    model->selectTab(tabs[1]->id(), AppModel::mainWindowID);
    // Selecting does not ask for focus on the spot. The request waits for the event loop, and by
    // then B is selected, so A gets none.
    EXPECT_EQ(focusA.count() + focusB.count(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(focusA.count(), 0);
    // At least one, since opening and selecting may each have queued a request.
    ASSERT_GE(focusB.count(), 1);
    EXPECT_EQ(focusB.first().first().toInt(), 0);
}

TEST_F(AppModelTabsTest, ThemeAndFontGoBackToTheSavedSession)
{
    Session saved = make("Core");
    // One below the limit of 48, so the first step up reaches it and the second has no room.
    saved.fontSize = 47;
    model->setSessions({saved});
    model->openSession(saved);
    const auto tab = model->tabs().last();
    model->openSession(make("Adhoc"));
    const auto adhoc = model->tabs().last();

    model->setTabTheme("Traditional", *tab);
    EXPECT_EQ(tab->session().themeName, "Traditional");
    EXPECT_EQ(model->sessions()[0].themeName, "Traditional");

    // The ad-hoc tab was opened last and is selected. adjustFontSize acts on the selected tab, so
    // the saved one has to be selected first.
    model->selectTab(tab->id(), AppModel::mainWindowID);
    model->adjustFontSize(1);
    model->adjustFontSize(1); // limited to 48
    EXPECT_EQ(tab->session().fontSize, 48);
    EXPECT_EQ(model->sessions()[0].fontSize, 48);
    // An absent value means leave it as it is: the font name changes and the size stays 48.
    model->setTabFont(*tab, QStringLiteral("Menlo"), std::nullopt);
    EXPECT_EQ(model->sessions()[0].fontName, "Menlo");
    EXPECT_EQ(model->sessions()[0].fontSize, 48);
    // Read through a separate store on the same folder, to show that the changes were written and
    // not just kept in the model.
    const auto stored = DataStores(dir.filePath("data")).readSessions(defaults);
    ASSERT_TRUE(stored && stored->size() == 1);
    EXPECT_EQ(stored->first().fontSize, 48);
    EXPECT_EQ(stored->first().themeName, "Traditional");

    // Size 2 is raised to the smallest one allowed, 8, just as steps up stop at 48.
    model->setTabFont(*tab, std::nullopt, 2);
    EXPECT_EQ(tab->session().fontSize, 8);

    // A tab of an unsaved session changes alone.
    model->setTabTheme("Classic Light", *adhoc);
    model->setTabFont(*adhoc, std::nullopt, 20);
    EXPECT_EQ(adhoc->session().themeName, "Classic Light");
    EXPECT_EQ(adhoc->session().fontSize, 20);
    // Changing the ad-hoc tab has not slipped its session into the saved ones.
    EXPECT_EQ(model->sessions().size(), 1);
    EXPECT_TRUE(model->isSavedSession(*tab));
    EXPECT_FALSE(model->isSavedSession(*adhoc));

    // No selected tab: nothing to adjust.
    model->setActiveWindowID(windowC);
    model->adjustFontSize(1);
}

TEST_F(AppModelTabsTest, SavingATabProposesAFolder)
{
    Session loose = make("Loose");
    // With no folder of its own the session is offered "Sessions"; a folder already set, as in the
    // second half, is kept.
    loose.folder.clear();
    model->openSession(loose);
    model->saveTabAsSession(*model->tabs().last());
    ASSERT_TRUE(model->editingSession());
    EXPECT_EQ(model->editingSession()->folder, "Sessions");
    // The session under edit keeps the tab's id, so the tab and the session saved from it belong
    // together.
    EXPECT_EQ(model->editingSession()->id, loose.id);

    Session filed = make("Filed");
    filed.folder = "Lab/Core";
    model->openSession(filed);
    model->saveTabAsSession(*model->tabs().last());
    EXPECT_EQ(model->editingSession()->folder, "Lab/Core");
}

TEST_F(AppModelTabsTest, ShareLogMarksTheLogsBeingWritten)
{
    const auto tabs = open("AB");
    // The path takes a detour through ".." on purpose. The request must list it cleaned, or it
    // would not match the same file named plainly.
    const QString logPath = dir.filePath("logs/../logs/a.log");
    // Comes before logging starts, which needs the folder to exist.
    QDir().mkpath(dir.filePath("logs"));
    tabs[0]->startLoggingTo(logPath, true);
    ASSERT_TRUE(tabs[0]->isLogging());

    model->requestShareLog("A", dir.filePath("old.log"));
    ASSERT_TRUE(model->shareLogRequest());
    // A copy, because the next request replaces this one and its id is compared further down.
    const ShareLogRequest first = *model->shareLogRequest();
    EXPECT_EQ(first.sessionName, "A");
    EXPECT_EQ(first.preselect, dir.filePath("old.log"));
    // Holds just the log now being written. old.log is preselected but nobody writes to it, and
    // tab B has no log.
    EXPECT_EQ(first.recording, QSet<QString> {QDir::cleanPath(dir.filePath("logs/a.log"))});

    // Closing stops the log quietly.
    model->closeTab(*tabs[0]);
    EXPECT_FALSE(tabs[0]->isLogging());
    model->requestShareLog("A", std::nullopt);
    // A new request gets a new id even for the same session name, so a repeated request can be
    // told from the one before.
    EXPECT_NE(model->shareLogRequest()->id, first.id);
    EXPECT_TRUE(model->shareLogRequest()->recording.isEmpty());
}

// ---- Opening sessions --------------------------------------------------------------------

TEST_F(AppModelTabsTest, OpensEachProtocolItsOwnWay)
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
        model->setTabs({});
        handOffs.clear();
        // The count runs on over the loop, so each case compares with its own starting value.
        const int startsBefore = wire->starts;
        model->openSession(make("H", c.proto));
        EXPECT_EQ(model->tabs().size(), c.tab ? 1 : 0);
        EXPECT_EQ(handOffs.join(","), QString::fromLatin1(c.handOff));
        // SFTP and FTP sessions get a tab but start no terminal transport, so the count must not
        // move for them.
        const bool terminal = c.tab && c.proto != ConnProtocol::sftp && c.proto != ConnProtocol::ftp;
        EXPECT_EQ(wire->starts, startsBefore + (terminal ? 1 : 0));
        if (c.tab) {
            EXPECT_EQ(selectedIn(AppModel::mainWindowID), "H");
            EXPECT_EQ(model->tabs()[0]->windowID(), AppModel::mainWindowID);
        }
    }
    // A failed hand-off is shown to the user.
    EXPECT_EQ(alerts, QStringList {"No VNC viewer|Install one."});
}

TEST_F(AppModelTabsTest, NewTabsGoToTheGivenOrTheActiveWindow)
{
    model->setActiveWindowID(windowB);
    model->openSession(make("A"));
    model->openSession(make("C"), windowC);
    EXPECT_EQ(namesIn(windowB), "A");
    EXPECT_EQ(namesIn(windowC), "C");
    EXPECT_EQ(selectedIn(windowB), "A");
    EXPECT_EQ(selectedIn(windowC), "C");
    // Opening into a window named by the caller does not make that window the active one.
    EXPECT_EQ(model->activeWindowID(), windowB);
    EXPECT_EQ(model->tabs().size(), 2);
}

TEST_F(AppModelTabsTest, WebSessionsReuseATabOfTheSameOrigin)
{
    auto web = [&](const char* name, const char* address, bool inBrowser = false) {
        Session s = make(QString::fromLatin1(name), ConnProtocol::web);
        // make() fills in a host, which is cleared here so that the listed address is all the
        // session has to open.
        s.host.clear();
        s.webAddresses = {QString::fromLatin1(address)};
        s.webInBrowser = inBrowser;
        return s;
    };
    model->openSession(web("Switch", "https://Switch.lab/status"), windowB);
    ASSERT_EQ(model->tabs().size(), 1);
    const auto page = model->tabs().first();
    model->openSession(make("Shell"));
    // The page sits in window B while the main window is active, so a reused tab must be found
    // across windows.
    model->setActiveWindowID(AppModel::mainWindowID);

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
        // Clears window B's selection, so that finding the page selected there can be due to
        // nothing but the call below.
        model->selectTab(std::nullopt, windowB);
        const qsizetype before = model->tabs().size();
        model->openSession(web("Other", c.address));
        EXPECT_EQ(model->tabs().size(), before + (c.reused ? 0 : 1));
        // Reuse selects the page where it is, in window B. A new tab goes to the active main
        // window instead and leaves B without a selection.
        EXPECT_EQ(model->selectedTab(windowB) == page, c.reused);
        EXPECT_EQ(model->activeWindowID(), AppModel::mainWindowID);
    }

    // http with and without :80 is one origin too.
    model->openSession(web("Plain", "http://printer.lab:80/"));
    const qsizetype count = model->tabs().size();
    model->openSession(web("Plain again", "http://PRINTER.lab"));
    // The host is compared without regard to case, so the capitals do not lead to a second tab.
    EXPECT_EQ(model->tabs().size(), count);

    // In the browser: never a tab; without an address: nothing at all.
    model->openSession(web("Out", "https://switch.lab", true));
    model->openSession(web("Nothing", ""));
    model->openSession(web("Not a page", "smb://files.lab/share", true));
    EXPECT_EQ(model->tabs().size(), count);
    // One entry for three calls: the empty address and the smb one were not handed to the browser
    // either.
    EXPECT_EQ(handOffs, QStringList {"browser https://switch.lab"});
}

TEST_F(AppModelTabsTest, OpensWebAddressesOfSessions)
{
    NetProfile lab;
    int profileRuns = 0;
    AppModel::OpenHooks hooks;
    hooks.makeTab = [this](const Session& s) {
        TabServices services;
        services.defaults = &defaults;
        return TerminalSession::create(s, services);
    };
    // The profile is looked up by id when a session opens, so this list must hold the one named by
    // the session below.
    hooks.networkProfiles = [&] { return QList<NetProfile> {lab}; };
    hooks.applyNetworkProfile
        = [&](const NetProfile&, QObject*, std::function<void(std::optional<QString>)> done) {
              ++profileRuns;
              // Reports success at once, so the tab exists when openWebAddress returns.
              done(std::nullopt);
          };
    hooks.openURL = [this](const QUrl& url) { handOffs.append(url.toString()); };
    model->setOpenHooks(hooks);

    Session web = make("Switch", ConnProtocol::web);
    web.webAddresses = {"https://a.lab", "https://b.lab/admin/"};
    web.networkProfile = lab.id;
    model->setSessions({web});

    // Its own first address: the session itself, network profile included.
    model->openWebAddress(web);
    ASSERT_EQ(model->tabs().size(), 1);
    EXPECT_EQ(model->tabs()[0]->session().id, web.id);
    EXPECT_EQ(profileRuns, 1);
    EXPECT_EQ(model->recentIDs(), QList<QUuid> {web.id});

    // Another address: a derived session named after it, without the profile, never saved.
    model->openWebAddress(web, QUrl("https://b.lab/admin/"), windowB);
    ASSERT_EQ(model->tabs().size(), 2);
    const auto derivedTab = model->tabs()[1];
    const Session derived = derivedTab->session();
    EXPECT_NE(derived.id, web.id);
    // The name is the address without its scheme and closing slash.
    EXPECT_EQ(derived.name, "b.lab/admin");
    EXPECT_EQ(derived.webSourceID, web.id);
    EXPECT_EQ(derivedTab->windowID(), windowB);
    // Still one: opening the derived session did not run the profile again.
    EXPECT_EQ(profileRuns, 1);
    EXPECT_EQ(model->sessions().size(), 1);
    EXPECT_EQ(model->sourceSession(*derivedTab)->id, web.id);

    // From the derived tab: the chain points at the saved session; an open origin is reused.
    model->openWebAddress(derived, QUrl("https://c.lab"));
    // The source is the saved session and not the derived one it was opened from, so a chain of
    // pages does not grow links to sessions that are not saved.
    EXPECT_EQ(model->tabs().last()->session().webSourceID, web.id);
    EXPECT_EQ(model->sourceSession(*model->tabs().last())->id, web.id);
    const qsizetype count = model->tabs().size();
    model->openWebAddress(derived, QUrl("https://B.lab:443/other"));
    EXPECT_EQ(model->tabs().size(), count);
    EXPECT_EQ(model->selectedTab(windowB), derivedTab);

    // An SSH session's derived address, in the browser when the session says so.
    Session ssh = make("Core", ConnProtocol::ssh);
    ssh.host = "10.0.0.5";
    ssh.webInBrowser = true;
    model->openWebAddress(ssh);
    // An SSH session without web addresses falls back on its host, with https as the scheme.
    EXPECT_EQ(handOffs, QStringList {"https://10.0.0.5"});
    EXPECT_EQ(model->tabs().size(), count);
    // Nothing to open: nothing happens.
    Session bare = make("Bare", ConnProtocol::web);
    // Both are cleared, since a host alone would be enough to make an address.
    bare.webAddresses.clear();
    bare.host.clear();
    model->openWebAddress(bare);
    EXPECT_EQ(model->tabs().size(), count);
}

TEST(WebOriginKey, SchemeHostAndPort)
{
    EXPECT_EQ(webOriginKey(QUrl("HTTPS://Switch.Lab/x")), "https://switch.lab:443");
    EXPECT_EQ(webOriginKey(QUrl("http://a.b")), "http://a.b:80");
    EXPECT_EQ(webOriginKey(QUrl("http://a.b:8080/")), "http://a.b:8080");
    // Without a scheme https is assumed, and its port with it.
    EXPECT_EQ(webOriginKey(QUrl("//a.b")), "https://a.b:443");
    // An address that is not a web page has no key. Two absent keys compare equal, so a caller
    // must check that there is one before taking equal keys for the same origin.
    EXPECT_EQ(webOriginKey(QUrl("file:///etc/hosts")), std::nullopt);
    EXPECT_EQ(webOriginKey(std::nullopt), std::nullopt);
}

// ---- Network profile before connecting ---------------------------------------------------

TEST_F(AppModelTabsTest, AppliesTheNetworkProfileFirst)
{
    NetProfile lab;
    lab.name = "Lab";
    lab.service = "eth0";
    lab.dhcp = false;
    lab.ip = "10.0.0.5";
    QList<NetProfile> applied;
    // Keeps the model's completion call instead of running it, so the test can look at the state
    // while the profile is still being applied and then choose success or failure.
    std::function<void(std::optional<QString>)> finish;
    AppModel::OpenHooks hooks;
    hooks.makeTab = [this](const Session& s) {
        TabServices services;
        services.defaults = &defaults;
        // An empty plan, with no transport to start: this test is about when tabs open, not about
        // connecting.
        services.planner = [](const Session&) { return TabConnectPlan(); };
        return TerminalSession::create(s, services);
    };
    hooks.networkProfiles = [&] { return QList<NetProfile> {lab}; };
    hooks.applyNetworkProfile
        = [&](const NetProfile& p, QObject*, std::function<void(std::optional<QString>)> done) {
              applied.append(p);
              finish = std::move(done);
          };
    hooks.alert = [this](const QString& title, const QString& text, std::function<void()> dismissed) {
        alerts.append(title + "|" + text);
        dismissAlert = std::move(dismissed);
    };
    model->setOpenHooks(hooks);

    Session session = make("Core");
    session.networkProfile = lab.id;
    model->setSessions({session});

    // Applied, then opened once it worked.
    model->openSession(session, windowB);
    ASSERT_EQ(applied.size(), 1);
    EXPECT_EQ(applied[0], lab);
    // While the profile is pending there is neither a tab nor a recent entry; both wait for
    // finish().
    EXPECT_TRUE(model->tabs().isEmpty());
    EXPECT_TRUE(model->recentIDs().isEmpty());
    finish(std::nullopt);
    EXPECT_EQ(namesIn(windowB), "Core");
    EXPECT_TRUE(alerts.isEmpty());

    // A failure is shown; the session opens once the alert is dismissed, and only then is recorded.
    model->setRecentIDs({});
    model->openSession(session, windowC);
    finish(QStringLiteral("Enter a valid IP address, like 192.168.1.10."));
    EXPECT_EQ(alerts,
              QStringList {"Network not changed|Enter a valid IP address, like 192.168.1.10.\n\n"
                           "Connecting anyway."});
    // The failure alone does not open the session. It waits for the alert to be dismissed, so that
    // the user has read why the network is unchanged.
    EXPECT_EQ(namesIn(windowC), "");
    EXPECT_TRUE(model->recentIDs().isEmpty());
    dismissAlert();
    EXPECT_EQ(namesIn(windowC), "Core");
    EXPECT_EQ(model->recentIDs(), QList<QUuid> {session.id});
    // Dismissing the alert opens the session directly, without trying the profile a second time.
    EXPECT_EQ(applied.size(), 2);

    // Skipped on request, and a deleted profile is ignored.
    model->openSession(session, windowC, true);
    Session orphan = make("Orphan");
    orphan.networkProfile = QUuid::createUuid();
    model->openSession(orphan, windowC);
    EXPECT_EQ(applied.size(), 2);
    // Core once after the alert and once with the profile skipped, then Orphan, whose profile id
    // matches nothing in the list.
    EXPECT_EQ(namesIn(windowC), "CoreCoreOrphan");
}

// ---- Recents and favourites --------------------------------------------------------------

TEST_F(AppModelTabsTest, OpeningRecordsSavedSessionsAsRecents)
{
    // One more than the eight recents kept, so the oldest has to drop out.
    const QList<Session> saved = savedSessions(9);
    for (const Session& s : saved)
        model->openSession(s);
    // Newest first, from S8 down to S1; S0 is the one that fell off the end.
    QList<QUuid> expected;
    for (int i = 8; i >= 1; --i)
        expected.append(saved[i].id);
    EXPECT_EQ(model->recentIDs(), expected);
    EXPECT_EQ(storedIDs("recentSessions").size(), 8);
    EXPECT_EQ(storedIDs("recentSessions").first(), json::uuidText(saved[8].id));

    // Already third: unchanged. Unsaved: a tab, but no recent.
    model->openSession(saved[6]);
    EXPECT_EQ(model->recentIDs(), expected);
    model->openSession(make("Quick"));
    EXPECT_EQ(model->recentIDs(), expected);
    // Nine saved sessions, S6 a second time and Quick: opening a session again adds a tab even
    // when the recents stay the same.
    EXPECT_EQ(model->tabs().size(), 11);
    EXPECT_EQ(model->tabs().last()->session().name, "Quick");
}

TEST_F(AppModelTabsTest, TogglesFavouritesAsAGroup)
{
    const QList<Session> s = savedSessions(4);
    struct Case
    {
        QList<int> before;
        QList<int> toggled;
        QList<int> after;
    };
    // The numbers are indexes into the saved sessions. One toggled session that is not yet a
    // favourite makes the call add: with {0, 2} and {3, 2} just 3 is appended and 2 keeps its
    // place. Removal needs the whole toggled group to be favourites already.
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
        model->setFavoriteIDs(ids(c.before));
        // Removes the key that setting up may have written, so that finding it afterwards proves
        // toggleFavorites wrote it.
        defaults.remove("favoriteSessions");
        model->toggleFavorites(ids(c.toggled));
        EXPECT_EQ(model->favoriteIDs(), ids(c.after));
        // Written every time, even when nothing changed.
        EXPECT_EQ(storedIDs("favoriteSessions").size(), c.after.size());
        EXPECT_TRUE(defaults.contains("favoriteSessions"));
    }
}

TEST_F(AppModelTabsTest, ReordersAndRemovesRecents)
{
    const QList<Session> s = savedSessions(4);
    // d is a saved session that is left out of the recents, to be told apart from the stranger,
    // which no session has.
    const QUuid a = s[0].id, b = s[1].id, c = s[2].id, d = s[3].id;
    const QUuid stranger = QUuid::createUuid();
    struct Case
    {
        QUuid moved;
        QUuid target;
        bool after;
        QList<QUuid> expected;
    };
    // The moved entry is taken out first and then placed by the target. For a onto c, after: {a,
    // b, c} becomes {b, c}, and a goes in behind c.
    const Case cases[] = {
        {a, c, true, {b, c, a}}, // the first onto the last, after: now last
        {c, a, false, {c, a, b}}, // before the first
        {a, stranger, false, {b, c, a}}, // target not a recent: to the end
        {a, a, true, {a, b, c}}, // onto itself: nothing
        {d, a, true, {a, b, c}}, // not a recent: nothing
    };
    for (const Case& k : cases) {
        model->setRecentIDs({a, b, c});
        model->moveRecent(k.moved, k.target, k.after);
        EXPECT_EQ(model->recentIDs(), k.expected);
    }

    model->setRecentIDs({a, b, a, c});
    model->removeRecent(a);
    // Both entries for a are gone, not just the first, and the rest keep their order.
    EXPECT_EQ(model->recentIDs(), (QList<QUuid> {b, c}));
    defaults.remove("recentSessions");
    model->removeRecent(stranger);
    // Nothing was removed, yet the list is written again: the key was deleted just before and now
    // holds b and c.
    EXPECT_EQ(storedIDs("recentSessions").size(), 2);
}

TEST_F(AppModelTabsTest, RecentSessionsSkipDeletedOnes)
{
    const QList<Session> s = savedSessions(4);
    model->setRecentIDs({s[3].id, s[1].id, s[0].id, s[2].id, s[1].id});
    model->deleteSession(s[0]);
    QStringList names;
    for (const Session& session : model->recentSessions())
        names.append(session.name);
    // The deleted S0 is skipped when the ids are turned into sessions. The order stays that of the
    // ids, and a repeated id gives its session twice.
    EXPECT_EQ(names, (QStringList {"S3", "S1", "S2", "S1"}));
}

} // namespace
