/*
 * Drives ComposeState, the model behind a compose pane, from typed text to the bytes that reach
 * terminal tabs, and checks its history, its draft and its character fixes. A test builds the
 * model over a temporary app model, links a fake editor or adds tabs, calls send, load or
 * editText, and reads back what arrived. Bytes land in buffers filled by recording transports,
 * except in the raw TCP test, which uses a real loopback socket. Waits run on a hand-driven clock,
 * so focus retries, line delays and draft writes happen when a test advances it. Building a second
 * model over the same folder and defaults stands for a restart.
 */
#include "core/compose/ComposeState.h"
#include "ManualWaitScheduler.h"
#include "RecordingTransport.h"
#include "TestAppModel.h"

#include "core/compose/CharacterChecks.h"
#include "core/session/TerminalSession.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// An editor that keeps its own text and an undo list.
class FakeEditor : public ComposeEditorLink
{
public:
    QString text;
    // Holds the text as it was before each accepted replacement, so one entry equals one undo step
    // and a refused edit adds none.
    QStringList undo;
    bool refuse = false;
    // The answer takeFocus gives. While it is false the model has to keep retrying, and a test
    // flips it to let the next attempt succeed.
    bool inWindow = false;
    int focusAttempts = 0;

    QString editorText() const override { return text; }
    bool replaceAllText(const QString& replacement) override
    {
        if (refuse)
            return false;
        undo.append(text);
        text = replacement;
        return true;
    }
    bool takeFocus() override
    {
        ++focusAttempts;
        return inWindow;
    }
};

// Shared setup for the compose tests. The members are initialised in the order they are declared,
// so app has to stay first: tabs and dataFolder are both taken from it.
struct ComposeTest : ::testing::Test
{
    TestAppModel app;
    TabsAndWindows& tabs = app.model->tabsAndWindows();
    // Time stands still until a test calls advance. The model and the raw tab share this one
    // clock, so a single advance moves both.
    std::shared_ptr<ManualWaitScheduler> clock = std::make_shared<ManualWaitScheduler>();
    QString dataFolder = app.dir.filePath("data");
    // The buffers are held by pointer because a transport keeps the raw address of its own.
    // Growing the vector moves the pointers but leaves the byte arrays where they are.
    std::vector<std::unique_ptr<QByteArray>> sent;

    // Builds a model over the fixture's folder, defaults and clock. A later call sees what an
    // earlier model stored there, which is how the tests check reading back.
    std::unique_ptr<ComposeState> makeModel()
    {
        ComposeState::Services services;
        services.defaults = &app.defaults;
        services.dataFolder = dataFolder;
        services.clock = clock;
        services.tabs = &tabs;
        services.sheets = &app.model->sheetRequests();
        return std::make_unique<ComposeState>(services);
    }

    // A terminal (or file) tab in the main window whose bytes land in `sent[i]`.
    std::shared_ptr<TerminalSession> addTab(const QString& name, bool connected = true,
                                            ConnProtocol proto = ConnProtocol::ssh)
    {
        // A slot is added on every call, for file tabs and disconnected tabs too, so the index in
        // sent follows the order of the addTab calls and not the number of targets.
        sent.push_back(std::make_unique<QByteArray>());
        QByteArray* out = sent.back().get();
        Session session(app.defaults);
        session.name = name;
        session.proto = proto;
        TabServices services;
        services.defaults = &app.defaults;
        services.passwordLookup = [](const QUuid&, QObject*, std::function<void(std::optional<QString>)>) {};
        // The plan hands the session a transport that records into this tab's buffer, and marks it
        // as connected at once, so connect needs no network and no waiting.
        services.planner = [out](const Session&) {
            TabConnectPlan plan;
            plan.transport = makeTransport<RecordingTransport>(out);
            plan.connectedAtOnce = true;
            return plan;
        };
        auto tab = TerminalSession::create(session, services);
        // The window is set before the tab is listed and selected, because selectTab below names
        // the tab together with that window.
        tab->setWindowID(mainWindowID);
        auto all = tabs.tabs();
        all.append(tab);
        tabs.setTabs(all);
        // The newest tab becomes the selected one, so a test without send-to-all talks to the tab
        // it added last.
        tabs.selectTab(tab->id(), mainWindowID);
        if (proto == ConnProtocol::sftp)
            tab->receive({});
        else if (connected)
            tab->connect();
        else
            tab->transportClosed(QStringLiteral("Connection closed"));
        return tab;
    }

    // Makes history newest first, each entry one second older than the one before: "old 0" is
    // dated now and "old 999" 999 seconds earlier.
    QList<ComposeHistoryEntry> entries(int count)
    {
        QList<ComposeHistoryEntry> list;
        for (int i = 0; i < count; ++i)
            list.append({QUuid::createUuid(), clock->now().addSecs(-i), QString("old %1").arg(i), "core"});
        return list;
    }
};

TEST_F(ComposeTest, LinesToSendNormalisesTrimsAndFilters)
{
    auto compose = makeModel();
    struct Case
    {
        const char* text;
        bool skipBlank;
        bool skipComments;
        QStringList lines;
    };
    // Rows to note: a lone \r breaks lines like \r\n, and a final break adds no empty line. Blank
    // lines are dropped at both ends but kept in the middle unless skipBlank is set, and the
    // spaces inside "  show run " survive. Comment lines start with # or %, even after an indent.
    // Text that is entirely blank still gives one line, so " \n\t" becomes {" "}, whereas text
    // made only of skipped comments gives an empty list.
    const Case cases[] = {
        {"a\r\nb", false, false, {"a", "b"}},
        {"a\rb\r", false, false, {"a", "b"}},
        {"\u00A0 \t\n\n  show run \n\u2003\n", false, false, {"  show run "}},
        {"a\r\n\r\nb", false, false, {"a", "", "b"}},
        {"a\r\n\r\nb", true, false, {"a", "b"}},
        {"# note\nshow\n  %y", false, true, {"show"}},
        {"# note\nshow\n  %y", false, false, {"# note", "show", "  %y"}},
        {"#a\n %b", false, true, {}},
        {"", false, false, {""}},
        {" \n\t", false, false, {" "}},
    };
    for (const Case& c : cases) {
        // The model was built before the loop, so the rows pass only if a changed setting takes
        // effect on a living model.
        app.defaults.set("composeSkipBlank", c.skipBlank);
        app.defaults.set("composeSkipComments", c.skipComments);
        EXPECT_EQ(compose->linesToSend(QString::fromUtf8(c.text)), c.lines) << c.text;
    }

    // All comments: nothing is sent, the editor is emptied in an undoable way, nothing recorded.
    app.defaults.set("composeSkipComments", true);
    auto tab = addTab("core");
    auto editor = std::make_shared<FakeEditor>();
    editor->text = "# one\n% two";
    // The text is placed in the editor alone, without setText, so both sends below rely on the
    // model taking its text from the linked editor.
    compose->setEditor(editor);
    compose->send();
    EXPECT_TRUE(sent[0]->isEmpty());
    EXPECT_EQ(editor->text, "");
    EXPECT_EQ(editor->undo, QStringList {"# one\n% two"});
    EXPECT_TRUE(compose->history().isEmpty());

    // Only blanks: one Return, the editor emptied, no history.
    editor->text = " \t\r\n ";
    // The last table row left composeSkipBlank off, which is why blank text may still send
    // something here. The spaces and the tab do not reach the transport, just the Return.
    compose->send();
    EXPECT_EQ(*sent[0], "\r");
    EXPECT_EQ(editor->text, "");
    EXPECT_TRUE(compose->history().isEmpty());
}

// Covers sending to several tabs, where a send waits as a PendingSend until deliver is called, and
// to a single one, where it goes out directly.
TEST_F(ComposeTest, TargetsConfirmationAndDelivery)
{
    auto compose = makeModel();
    auto a = addTab("a");
    auto b = addTab("b");
    auto c = addTab("c");
    addTab("files", true, ConnProtocol::sftp);
    tabs.setSendToAllTabs(true);
    // Four tabs exist and the file tab is the selected one, yet three count: an sftp tab is no
    // target even when everything is addressed.
    EXPECT_EQ(compose->targets().size(), 3);
    EXPECT_EQ(compose->targetText(), "All 3 connected tabs");

    compose->setText("show version");
    QSignalSpy confirms(compose.get(), &ComposeState::confirmChanged);
    compose->send();
    ASSERT_TRUE(compose->confirm().has_value());
    EXPECT_EQ(compose->confirm()->tabs, 3);
    EXPECT_EQ(compose->confirm()->lines, 1);
    EXPECT_FALSE(compose->confirm()->fromHistory);
    for (const auto& out : sent)
        EXPECT_TRUE(out->isEmpty()) << "nothing before the confirmation";
    // The text stays in place while the question is open, so cancelling would lose nothing. It is
    // cleared after delivery, as checked further down.
    EXPECT_EQ(compose->text(), "show version");

    // A copy is needed because delivering clears confirm(). The second deliver gets the same
    // pending send again, like a double click on the button, and must add neither bytes nor a
    // history entry.
    const ComposeState::PendingSend pending = *compose->confirm();
    compose->deliver(pending);
    compose->deliver(pending);
    EXPECT_FALSE(compose->confirm().has_value());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(*sent[i], "show version\r") << "once per tab, however often confirmed";
    EXPECT_TRUE(sent[3]->isEmpty()) << "never the file tab";
    ASSERT_EQ(compose->history().size(), 1);
    EXPECT_EQ(compose->history()[0].target, "All 3 connected tabs");
    EXPECT_EQ(compose->text(), "");

    // Two sends again from the history: confirmed one by one, oldest first; Cancel drops the rest.
    const ComposeHistoryEntry first {QUuid::createUuid(), clock->now(), "one", "x"};
    const ComposeHistoryEntry second {QUuid::createUuid(), clock->now(), "two", "x"};
    compose->sendAgain(first);
    compose->sendAgain(second);
    ASSERT_TRUE(compose->confirm().has_value());
    EXPECT_EQ(compose->confirm()->text, "one");
    EXPECT_TRUE(compose->confirm()->fromHistory);
    compose->deliver(*compose->confirm());
    ASSERT_TRUE(compose->confirm().has_value());
    EXPECT_EQ(compose->confirm()->text, "two");
    // This puts "one" behind the open question for "two", so the cancel has something queued to
    // drop. Without it the test could not tell dropping one from dropping the lot.
    compose->sendAgain(first);
    compose->cancelConfirm();
    EXPECT_FALSE(compose->confirm().has_value());
    // The first tab got the original send and the single confirmed repeat. Neither "two" nor the
    // second "one" was delivered.
    EXPECT_EQ(*sent[0], "show version\rone\r");

    // One connected tab: no "s", sent at once.
    b->disconnect();
    c->disconnect();
    EXPECT_EQ(compose->targetText(), "All 1 connected tab");
    compose->setText("exit");
    compose->send();
    EXPECT_FALSE(compose->confirm().has_value());
    EXPECT_TRUE(sent[0]->endsWith("exit\r"));
    (void)a;
}

TEST_F(ComposeTest, DisconnectedSelectedTabKeepsTheTextAndRecordsNothing)
{
    auto compose = makeModel();
    addTab("core-sw1", false);
    compose->setText("show clock");
    compose->send();
    EXPECT_EQ(compose->text(), "show clock");
    EXPECT_TRUE(compose->history().isEmpty());
    EXPECT_EQ(compose->notice(), "Not sent: “core-sw1” is not connected");
    // A repeat from the history meets the same disconnected tab and must not be recorded as sent
    // either.
    compose->sendAgain({QUuid::createUuid(), clock->now(), "x", "y"});
    EXPECT_TRUE(compose->history().isEmpty());

    // No tab at all: nothing happens.
    tabs.setTabs({});
    compose->send();
    EXPECT_EQ(compose->text(), "show clock");
}

TEST_F(ComposeTest, HistoryKeepsTheNewestThousandInOneWrite)
{
    {
        auto compose = makeModel();
        // Filled before the spy exists, so the count below holds the send's own write and not this
        // one.
        compose->setHistory(entries(1000));
        addTab("core");
        QSignalSpy writes(compose.get(), &ComposeState::historyChanged);
        compose->setText("show interfaces");
        compose->send();
        EXPECT_EQ(writes.count(), 1) << "inserted and trimmed in one assignment";
        ASSERT_EQ(compose->history().size(), 1000);
        EXPECT_EQ(compose->history()[0].text, "show interfaces");
        EXPECT_EQ(compose->history()[0].target, "core");
        // 1000 old entries and one new make 1001, so the oldest, "old 999", falls off and "old
        // 998" moves to the last index.
        EXPECT_EQ(compose->history()[999].text, "old 998");
        // Forces the pending history out to disk now, since the file is opened directly below.
        compose->flush();
    }
    // The file as written: compact, four members, read back the same.
    QFile file(QDir(dataFolder).filePath("compose-history.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_FALSE(bytes.contains('\n'));
    // Masking out the group and other read bits must leave nothing: the history can contain
    // whatever was typed at a device, so its file is not readable for other users.
    EXPECT_EQ(file.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    auto again = makeModel();
    ASSERT_EQ(again->history().size(), 1000);
    EXPECT_EQ(again->history()[0].text, "show interfaces");
    // The file stores ids in upper case without braces, while QUuid prints lower case, hence the
    // conversion before comparing.
    EXPECT_EQ(again->history()[0].id.toString(QUuid::WithoutBraces).toUpper(),
              QJsonDocument::fromJson(bytes).array()[0].toObject()["id"].toString());
}

TEST_F(ComposeTest, UnreadableHistoryIsSetAsideBeforeAnythingIsWritten)
{
    QDir().mkpath(dataFolder);
    const QString path = QDir(dataFolder).filePath("compose-history.json");
    // Well-formed JSON whose single entry has three members instead of four. One incomplete entry
    // is enough for the whole file to count as unreadable.
    const QByteArray lacking = R"([{"id":"6F1D2C44-8B8E-4C1A-9E0B-2D7A1B3C4D5E","date":1.5,"text":"x"}])";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(lacking);
    }
    // Building the model already loads the history, so the file has been renamed and the notice
    // raised before the first send.
    auto compose = makeModel();
    EXPECT_TRUE(compose->history().isEmpty());
    EXPECT_EQ(app.model->sheetRequests().storeNotices().size(), 1);
    const QStringList aside = QDir(dataFolder).entryList({"compose-history.json.unreadable-*"});
    ASSERT_EQ(aside.size(), 1);
    addTab("core");
    compose->setText("show run");
    compose->send();
    // Writes the new history under the normal name. Had the old file still been there, this is the
    // step that would have overwritten it.
    compose->flush();
    QFile kept(QDir(dataFolder).filePath(aside[0]));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), lacking) << "the send did not destroy it";
}

TEST_F(ComposeTest, LoadSendAgainAndFocusGoThroughTheEditor)
{
    auto compose = makeModel();
    auto editor = std::make_shared<FakeEditor>();
    compose->setEditor(editor);
    const ComposeHistoryEntry entry {QUuid::createUuid(), clock->now(), "show ip route", "core"};
    struct Case
    {
        QString before;
        bool append;
        QString after;
    };
    // Appending puts a line break between the old text and the entry unless the old text is empty
    // or already ends in one, so "conf t" and "conf t\n" give the same result.
    const Case cases[] = {
        {"", true, "show ip route"},
        {"conf t", true, "conf t\nshow ip route"},
        {"conf t\n", true, "conf t\nshow ip route"},
        {"conf t", false, "show ip route"},
    };
    for (const Case& c : cases) {
        // Model and editor start from the same text, so a row tests the load alone and the undo
        // entry can be compared with it.
        compose->setText(c.before);
        editor->text = c.before;
        // Starts on the history side, otherwise the check that load switches to compose would pass
        // without any switch.
        compose->setTab(ComposeState::PaneTab::history);
        compose->load(entry, c.append);
        EXPECT_EQ(compose->text(), c.after);
        EXPECT_EQ(editor->text, c.after);
        EXPECT_EQ(editor->undo.last(), c.before) << "one undoable edit";
        EXPECT_EQ(compose->tab(), ComposeState::PaneTab::compose);
    }

    // Send again leaves the editor alone; focus is tried at 0, 50, 150 and 300 ms.
    addTab("core");
    // The loads above may have tried for focus as well, so counting restarts here.
    editor->focusAttempts = 0;
    compose->sendAgain(entry);
    EXPECT_EQ(*sent[0], "show ip route\r");
    EXPECT_EQ(editor->text, "show ip route");
    EXPECT_TRUE(compose->pendingFocus());
    // At 100 ms the tries at 0 and 50 ms have been made and refused. Moving on to 200 ms makes the
    // third, at 150 ms, which succeeds and ends the series, so the one planned for 300 ms never
    // comes.
    clock->advance(100);
    EXPECT_EQ(editor->focusAttempts, 2);
    editor->inWindow = true;
    clock->advance(100);
    EXPECT_EQ(editor->focusAttempts, 3);
    EXPECT_FALSE(compose->pendingFocus());
    clock->advance(1000);
    EXPECT_EQ(editor->focusAttempts, 3);

    // A refusing editor: the clear does not happen.
    editor->refuse = true;
    compose->clearEditor();
    EXPECT_EQ(compose->text(), "show ip route");
    // With the editor gone the model works on its own text.
    editor.reset();
    compose->clearEditor();
    EXPECT_EQ(compose->text(), "");
}

// The one test over a real socket. Network events need the Qt event loop, while the delay between
// lines still follows the manual clock, so the two are moved separately.
TEST_F(ComposeTest, RawTcpTabGetsEachLineOnTheLineDelay)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    Session session(app.defaults);
    session.name = "raw";
    session.proto = ConnProtocol::raw;
    session.host = "127.0.0.1";
    session.port = server.serverPort();
    TabServices services;
    services.defaults = &app.defaults;
    services.clock = clock;
    auto tab = TerminalSession::create(session, services);
    tab->setWindowID(mainWindowID);
    tabs.setTabs({tab});
    tabs.selectTab(tab->id(), mainWindowID);
    tab->connect();
    ASSERT_TRUE(server.waitForNewConnection(5000));
    QTcpSocket* peer = server.nextPendingConnection();
    peer->write("router>");
    // Spins the event loop until the session reports connected. Sending earlier would meet a tab
    // that is not yet a target.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->status() == TerminalSession::Status::connected(); }, 5000));

    app.defaults.set("composeLineDelay", 100);
    auto compose = makeModel();
    compose->setText("a\n\nb");
    compose->send();
    // Runs what is already due without letting time pass, so the first line goes out with no delay
    // in front of it.
    clock->advance(0);
    QByteArray received;
    // Collects until enough bytes are in, then compares exactly, so a line that came too early and
    // was read along with the expected one shows up as a mismatch. The buffer is emptied for the
    // next step.
    const auto readFor = [&](const QByteArray& expected) {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                received += peer->readAll();
                return received.size() >= expected.size();
            },
            5000));
        EXPECT_EQ(received, expected);
        received.clear();
    };
    readFor("a\r");
    clock->advance(100);
    // The blank middle line is sent as a bare Return and takes its own place in the timing: a at 0
    // ms, the Return at 100 ms, b at 200 ms.
    readFor("\r");
    clock->advance(100);
    readFor("b\r");
}

TEST_F(ComposeTest, DraftIsWrittenOnceTheTextRestsAndReadBack)
{
    {
        auto compose = makeModel();
        QSignalSpy settings(&app.defaults, &Defaults::changed);
        // 200 changes 5 ms apart span 1000 ms, but the text never rests longer than 5 ms, so no
        // draft write may happen yet.
        for (int i = 0; i < 200; ++i) {
            compose->setText(QString("draft %1").arg(i));
            clock->advance(5);
        }
        // Counts the change signals whose first argument is the draft's key and ignores other
        // settings. The comparison adds 1 or 0.
        const auto draftWrites = [&] {
            int n = 0;
            for (const auto& args : settings)
                n += args.value(0).toString() == "composeDraft";
            return n;
        };
        EXPECT_EQ(draftWrites(), 0);
        clock->advance(1000);
        EXPECT_EQ(draftWrites(), 1);
        // No time passes after this change, so just the model's destruction can store it.
        compose->setText("last words");
    }
    // The model's end wrote the newest text.
    auto again = makeModel();
    EXPECT_EQ(again->text(), "last words");
}

TEST_F(ComposeTest, CharacterChecksPerCharacter)
{
    struct Case
    {
        QString text;
        QStringList labels;
        QString fixed;
    };
    // A character here means what a reader sees: an emoji of two UTF-16 units counts once, and so
    // does e with a combining accent. A joiner attached to a letter is part of that character and
    // stays, whereas a zero-width space is hidden and removed. Labels come in a fixed order of
    // kinds, not in text order: the last row has its tabs before the ellipses but lists them
    // after.
    const Case cases[] = {
        {QString::fromUtf8("\u201Cx\u2019y\u2019\t"),
         {"1 smart quote", "2 smart apostrophes", "1 tab (can trigger auto-complete)"},
         "\"x'y' "},
        {QString::fromUtf8("wait\u2026 😀😀😀"), {"1 ellipsis", "3 other non-ASCII"}, "wait... 😀😀😀"},
        {QString::fromUtf8("caf\u00E9 na\u00EFve"),
         {"2 other non-ASCII"},
         QString::fromUtf8("caf\u00E9 na\u00EFve")},
        {"a\r\nb\r\n", {}, "a\r\nb\r\n"},
        {QString::fromUtf8("a\u00A0\u200Bb"), {"1 odd space", "1 hidden character"}, "a b"},
        {QString::fromUtf8("e\u0301"), {"1 other non-ASCII"}, QString::fromUtf8("e\u0301")},
        {QString::fromUtf8("a\u200D"), {"1 other non-ASCII"}, QString::fromUtf8("a\u200D")},
        {QString::fromUtf8("\u2013\u2014\t\t\u2026\u2026"),
         {"2 long dashes", "2 ellipses", "2 tabs (can trigger auto-complete)"},
         "--  ......"},
    };
    for (const Case& c : cases) {
        QStringList labels;
        for (const auto& issue : CharacterChecks::issues(c.text))
            labels << issue.label;
        EXPECT_EQ(labels, c.labels) << c.text.toStdString();
        EXPECT_EQ(CharacterChecks::fixed(c.text), c.fixed) << c.text.toStdString();
    }
    // Reported but not fixable: an accented letter has no plain equivalent to put in, so fixed()
    // leaves it as it is.
    EXPECT_FALSE(CharacterChecks::issues(QString::fromUtf8("\u00E9")).first().fixable);
    EXPECT_TRUE(CharacterChecks::isFlagged(u"\u00E9"));
    EXPECT_FALSE(CharacterChecks::isFlagged(u"\r\n"));
    EXPECT_FALSE(CharacterChecks::isFlagged(u"a"));

    // fixAll through the editor: one undo step.
    auto compose = makeModel();
    auto editor = std::make_shared<FakeEditor>();
    compose->setEditor(editor);
    compose->setText(QString::fromUtf8("a\u00A0\u200Bb"));
    editor->text = compose->text();
    compose->fixAll();
    EXPECT_EQ(compose->text(), "a b");
    EXPECT_EQ(editor->undo, QStringList {QString::fromUtf8("a\u00A0\u200Bb")});
    // Refused by the editor: the model's text still changes.
    editor->refuse = true;
    compose->setText(QString::fromUtf8("\u2026"));
    // This differs from clearEditor, which keeps the text when the editor refuses.
    compose->fixAll();
    EXPECT_EQ(compose->text(), "...");
}

} // namespace

TEST_F(ComposeTest, EditsChangeTheTextInPlaceAndCountItsLines)
{
    auto compose = makeModel();
    compose->setText("a\nb");
    ASSERT_EQ(compose->lineCount(), 2);
    QSignalSpy edited(compose.get(), &ComposeState::textEdited);
    QSignalSpy changed(compose.get(), &ComposeState::textChanged);
    struct Case
    {
        qsizetype position;
        qsizetype removed;
        QString inserted;
        QString text;
        int lines;
    };
    // The rows build on one another, each starting from the text the previous one left, so their
    // order matters. Lines are the breaks plus one: "c\nb\n\n" has three breaks and four lines.
    // Empty text is the exception with 0.
    const Case cases[] = {
        {1, 0, "\nc", "a\nc\nb", 3},
        {0, 2, "", "c\nb", 2},
        {3, 0, "\n\n", "c\nb\n\n", 4},
        // Past the end: only what is there goes.
        {2, 99, "x!", "c\nx!", 2},
        {0, 4, "", "", 0},
        {0, 0, "one", "one", 1},
    };
    for (const Case& c : cases) {
        const quint64 before = compose->revision();
        edited.clear();
        changed.clear();
        compose->editText(c.position, c.removed, c.inserted);
        EXPECT_EQ(compose->text(), c.text) << c.text.toStdString();
        EXPECT_EQ(compose->lineCount(), c.lines) << c.text.toStdString();
        // One edit raises the revision by exactly one and emits each signal once, even when it
        // both removes and inserts.
        EXPECT_EQ(compose->revision(), before + 1);
        ASSERT_EQ(edited.size(), 1);
        EXPECT_EQ(edited[0][2].toString(), c.inserted);
        EXPECT_EQ(changed.size(), 1);
    }

    // An edit that changes nothing is no change.
    const quint64 before = compose->revision();
    edited.clear();
    changed.clear();
    // The text is "one", so this replaces its n with another n. Equal content must raise neither
    // the revision nor a signal.
    compose->editText(1, 1, u"n");
    EXPECT_EQ(compose->revision(), before);
    EXPECT_TRUE(edited.isEmpty());
    EXPECT_TRUE(changed.isEmpty());

    // Keys typed one after the other, then an edit elsewhere and one inside what was typed.
    compose->setText("ab\ncd");
    ASSERT_EQ(compose->lineCount(), 2);
    // Three adjacent insertions turn "ab\ncd" into "abx\ny\ncd", which has 8 characters on 3
    // lines.
    compose->editText(2, 0, u"x");
    compose->editText(3, 0, u"\n");
    compose->editText(4, 0, u"y");
    EXPECT_EQ(compose->textSize(), 8);
    EXPECT_EQ(compose->lineCount(), 3);
    compose->editText(0, 0, u">");
    // After the ">" in front, positions 4 and 5 hold the typed break and the y. Removing them
    // joins the lines again and takes the count back to 2.
    compose->editText(4, 2, u"");
    EXPECT_EQ(compose->text(), ">abx\ncd");
    EXPECT_EQ(compose->lineCount(), 2);
    compose->editText(6, 0, u"\n");
    compose->editText(7, 0, u"e");
    // Removes the break and the e just typed at 6 and 7, so the f below lands between c and d.
    compose->editText(6, 2, u"");
    compose->editText(6, 0, u"f");
    EXPECT_EQ(compose->text(), ">abx\ncfd");
    EXPECT_EQ(compose->lineCount(), 2);
    compose->setText("one");

    // Edits keep the draft like any change.
    clock->advance(1000);
    EXPECT_EQ(app.defaults.string("composeDraft").value_or(QString()), "one");
}
