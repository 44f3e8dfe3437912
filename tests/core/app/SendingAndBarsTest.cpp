#include "RecordingTransport.h"
#include "TestAppModel.h"
#include "core/app/AppModel.h"
#include "core/platform/Defaults.h"
#include "core/session/ScriptRunner.h"
#include "core/session/TerminalSession.h"

#include <QDir>
#include <QHostAddress>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// What each tab wrote to its connection, by tab name.
using Wires = std::map<QString, QByteArray>;

class SendingTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    Defaults defaults {dir.filePath("settings.json")};
    std::unique_ptr<AppModel> model;
    // The transports share this map. It is declared after the model and so released before it, and
    // a tab that still writes while the model is torn down needs the map to be there.
    std::shared_ptr<Wires> wires = std::make_shared<Wires>();
    // The tabs' clock: paced sends go out as the test moves it.
    std::shared_ptr<ManualWaitScheduler> clock = std::make_shared<ManualWaitScheduler>();

    // Moves the clock to `ms` after `start`.
    void runTo(qint64 start, qint64 ms) { clock->advance(start + ms - clock->elapsedMs()); }

    void SetUp() override
    {
        model = startQuietAppModel(defaults, dir);
        model->sessionLibrary().setSessions({});
        model->buttonBars().setBars({});
        TabsAndWindows::OpenHooks hooks;
        hooks.makeTab = [this](const Session& session) {
            TabServices services = quietTabServices(defaults, clock);
            // Answers before it returns, so opening a tab never has to wait for a password.
            services.passwordLookup
                = [](const QUuid&, QObject*, std::function<void(std::optional<QString>)> done) {
                      done(QStringLiteral("s3cret"));
                  };
            // A host "connecting" stays so; every other terminal tab is connected at once.
            services.planner = [this](const Session& s) {
                TabConnectPlan plan;
                // The name is copied when the tab connects. Tabs of the same name would share one
                // entry, and an entry exists only once something was written, so a missing key
                // means that nothing was sent.
                plan.transport = makeTransport<RecordingTransport>(
                    [wires = wires, name = s.name](const QByteArray& bytes) { (*wires)[name] += bytes; });
                plan.connectedAtOnce = s.host != QLatin1String("connecting");
                return plan;
            };
            return TerminalSession::create(session, services);
        };
        model->tabsAndWindows().setOpenHooks(hooks);
    }

    // A tab named `name` in a window: "connected", "connecting", "disconnected", "web" or "sftp".
    std::shared_ptr<TerminalSession> open(const QString& name, const QString& kind,
                                          const QUuid& window = mainWindowID)
    {
        Session s(defaults);
        s.name = name;
        s.proto = kind == "web" ? ConnProtocol::web
            : kind == "sftp"    ? ConnProtocol::sftp
                                : ConnProtocol::telnet;
        s.host = kind == "connecting" ? "connecting" : "h";
        s.webAddresses = {"https://h.lab"};
        model->tabsAndWindows().openSession(s, window);
        // A newly opened tab is the last in the list.
        auto tab = model->tabsAndWindows().tabs().last();
        // The tab is first opened as a connected one and then cut off, so it has been through a
        // real connection state.
        if (kind == "disconnected")
            tab->disconnect();
        if (kind == "web" || kind == "sftp")
            tab->receive("page"); // as connected as such a tab gets
        return tab;
    }
    // Joins the names in tab order, so with one-letter names "AF" checks both the choice and the
    // order.
    QString targets(const std::optional<bool>& toAll) const
    {
        QString names;
        for (const auto& tab : model->tabsAndWindows().sendTargets(toAll))
            names += tab->session().name;
        return names;
    }
    CommandItem command(const QString& text)
    {
        CommandItem c;
        c.name = "Cmd";
        c.text = text;
        return c;
    }
};

TEST_F(SendingTest, ChoosesTargetTabs)
{
    const auto a = open("A", "connected");
    open("B", "disconnected");
    open("C", "web");
    open("D", "connecting");
    open("E", "sftp");
    open("F", "connected", QUuid::createUuid()); // another window

    // The letter in selected names the tab to select in the main window; '-' matches no tab and
    // leaves the selection empty.
    struct Case
    {
        bool switchOn;
        std::optional<bool> toAll;
        char selected;
        const char* expected;
    };
    const Case cases[] = {
        {true, std::nullopt, 'A', "AF"}, // connected terminal tabs of every window
        {false, true, 'B', "AF"}, // yes overrides the switch
        {true, false, 'B', "B"}, // no: the selected tab, even disconnected
        {false, std::nullopt, 'D', "D"}, // connecting, but selected
        {false, std::nullopt, 'C', ""}, // a web tab never
        {false, std::nullopt, 'E', ""}, // a file tab never
        {false, std::nullopt, '-', ""}, // nothing selected
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.switchOn << " " << c.selected);
        model->tabsAndWindows().setSendToAllTabs(c.switchOn);
        std::optional<QUuid> selected;
        for (const auto& tab : model->tabsAndWindows().tabs())
            if (tab->session().name == QChar::fromLatin1(c.selected))
                selected = tab->id();
        // Set for each case, also to nothing, so that no selection is left over from opening the
        // tabs or from the case before.
        model->tabsAndWindows().selectTab(selected, mainWindowID);
        EXPECT_EQ(targets(c.toAll), QString::fromLatin1(c.expected));
    }

    // With the switch on and nothing connected, nothing falls back to a selected connecting tab.
    model->tabsAndWindows().setTabs({});
    const auto d = open("D", "connecting");
    model->tabsAndWindows().selectTab(d->id(), mainWindowID);
    // The call itself asks for all tabs here, as the last case left the switch off. D would be
    // chosen as the selected tab, as the fourth case shows, so the empty result comes from asking
    // for all.
    EXPECT_EQ(targets(true), "");
}

TEST_F(SendingTest, SendsToEveryTargetAndFocusesTheSelectedTab)
{
    const auto a = open("A", "connected");
    const auto b = open("B", "connected");
    const auto c = open("C", "disconnected");
    // The selected tab is disconnected. It gets no text but still receives the focus, which shows
    // that the two are decided separately.
    model->tabsAndWindows().selectTab(c->id(), mainWindowID);
    QCoreApplication::processEvents(); // the selection's own focus step
    QSignalSpy focus(c.get(), &TerminalSession::focusRequested);

    // Line breaks go out as carriage returns, and the first flag adds one more at the end.
    model->tabsAndWindows().sendText("show clock\nshow ver", true, 0, 0, true, true);
    EXPECT_EQ((*wires)["A"], "show clock\rshow ver\r");
    EXPECT_EQ((*wires)["B"], "show clock\rshow ver\r");
    EXPECT_EQ(wires->count("C"), 0u);
    EXPECT_EQ(focus.count(), 1);

    // Without that flag "x" goes out bare, and with the last argument false the focus stays where
    // it is.
    model->tabsAndWindows().sendText("x", false, 0, 0, true, false);
    EXPECT_EQ((*wires)["A"], "show clock\rshow ver\rx");
    EXPECT_EQ(focus.count(), 1);
}

TEST_F(SendingTest, CommandDelaysFallBackToTheSettings)
{
    defaults.set("composeLineDelay", 200);
    defaults.set("charDelayMs", 0);
    const auto tab = open("A", "connected");
    model->tabsAndWindows().selectTab(tab->id(), mainWindowID);

    struct Case
    {
        int lineDelayMs;
        qint64 secondLineAt;
    };
    // A delay of 0 in the command means the setting, 200 ms; any other value, such as 500, is used
    // instead of it.
    for (const Case c : {Case {0, 200}, Case {500, 500}}) {
        SCOPED_TRACE(c.lineDelayMs);
        wires->clear();
        // The clock runs on from case to case, so times are measured from here.
        const qint64 start = clock->elapsedMs();
        CommandItem cmd = command("one\ntwo");
        cmd.lineDelayMs = c.lineDelayMs;
        model->tabsAndWindows().runCommand(cmd);
        runTo(start, 0);
        EXPECT_EQ((*wires)["A"], "one\r");
        // One millisecond early there must be nothing new, and at the exact time the second line,
        // so the delay can be neither shorter nor longer.
        runTo(start, c.secondLineAt - 1);
        EXPECT_EQ((*wires)["A"], "one\r");
        runTo(start, c.secondLineAt);
        EXPECT_EQ((*wires)["A"], "one\rtwo\r");
    }

    // The character delay too: one character at a time.
    defaults.set("charDelayMs", 30);
    // Without a line delay only the character delay is left. Enter counts as a character: a goes
    // at 0 ms, b at 30 and the carriage return at 60.
    defaults.set("composeLineDelay", 0);
    wires->clear();
    const qint64 start = clock->elapsedMs();
    model->tabsAndWindows().runCommand(command("ab"));
    runTo(start, 0);
    EXPECT_EQ((*wires)["A"], "a");
    runTo(start, 30);
    EXPECT_EQ((*wires)["A"], "ab");
    runTo(start, 60);
    EXPECT_EQ((*wires)["A"], "ab\r");
}

TEST_F(SendingTest, StepsRunInEveryTargetAndReplaceARunningOne)
{
    const auto a = open("A", "connected");
    const auto b = open("B", "connected");
    model->tabsAndWindows().selectTab(a->id(), mainWindowID);
    CommandItem cmd = command("ignored");
    // The run is shown under the trimmed name.
    cmd.name = "  Login  ";
    cmd.useSteps = true;
    CommandStep step;
    // The step sends its text only once the output contains "#".
    step.wait = "#";
    step.send = "enable";
    step.timeoutSeconds = 1;
    cmd.steps = {step};

    model->tabsAndWindows().runCommand(cmd, true);
    ASSERT_TRUE(a->steps().script() && b->steps().script());
    EXPECT_EQ(a->steps().script()->name(), "Login");
    EXPECT_EQ(a->steps().script()->outcome(), ScriptRunner::Outcome::running());
    // Starting a new run may destroy this one, so it is watched through a pointer that becomes
    // null by itself.
    QPointer<ScriptRunner> first = a->steps().script().get();
    QSignalSpy firstOutcome(first.data(), &ScriptRunner::outcomeChanged);

    // Goes to the selected tab A alone; the run in B carries on and still waits for its prompt.
    model->tabsAndWindows().runCommand(cmd, false);
    EXPECT_NE(a->steps().script().get(), first.data());
    ASSERT_EQ(firstOutcome.count(), 1); // stopped before the new run began
    EXPECT_TRUE(first.isNull() || first->outcome() == ScriptRunner::Outcome::stopped());

    // The replaced run's time-out never reports; the new one answers its prompt.
    a->receive("router#");
    // One "enable" only: the replaced run must not answer the prompt as well.
    EXPECT_EQ((*wires)["A"], "enable\r");
    // B never received a prompt, so its step times out after 1 s. A has already answered and is
    // past that step.
    clock->advance(step.timeoutSeconds * 1000);
    ASSERT_EQ(b->steps().script()->outcome().kind, ScriptRunner::Outcome::Kind::timedOut);
    EXPECT_EQ(firstOutcome.count(), 1);
    EXPECT_EQ(b->steps().script()->outcome().message, QStringLiteral("Step 1 waited 1 s for \u201C#\u201D"));

    // Steps on but none: sent as text.
    CommandItem empty = command("show run");
    // Without steps to run, the text that "ignored" stood for above is what gets sent.
    empty.useSteps = true;
    model->tabsAndWindows().runCommand(empty, false);
    EXPECT_EQ((*wires)["A"], "enable\rshow run\r");
}

TEST_F(SendingTest, BlanksOpenTheFormOnlyOverATerminalTab)
{
    const auto a = open("A", "connected");
    const auto web = open("W", "web");
    // With the switch on, A is a target in both halves; only the selected tab differs.
    model->tabsAndWindows().setSendToAllTabs(true);

    model->tabsAndWindows().selectTab(web->id(), mainWindowID);
    model->tabsAndWindows().runCommand(command("vlan {vlan}"));
    // A would have been a target, but the form belongs to the selected tab, and that is a web tab.
    EXPECT_FALSE(model->sheetRequests().fillingTemplate());

    model->tabsAndWindows().selectTab(a->id(), mainWindowID);
    model->tabsAndWindows().runCommand(command("vlan {vlan}"));
    ASSERT_TRUE(model->sheetRequests().fillingTemplate());
    EXPECT_EQ(model->sheetRequests().fillingTemplate()->command.text, "vlan {vlan}");
    // The choice of targets is kept with the form as it was passed: no value means that the switch
    // decides, false means the selected tab alone.
    EXPECT_EQ(model->sheetRequests().fillingTemplate()->toAll, std::nullopt);
    model->tabsAndWindows().runCommand(command("vlan {vlan}"), false);
    EXPECT_EQ(model->sheetRequests().fillingTemplate()->toAll, false);
    // Neither the refused command nor the ones waiting in the form have sent anything.
    EXPECT_TRUE(wires->empty());

    // Built-in fields alone: the text goes out unchanged.
    model->sheetRequests().setFillingTemplate(std::nullopt);
    model->tabsAndWindows().runCommand(command("ping {host}"));
    EXPECT_FALSE(model->sheetRequests().fillingTemplate());
    EXPECT_EQ((*wires)["A"], "ping {host}\r");
}

// ---- Button bars ---------------------------------------------------------------------------

class ButtonBarsTest : public SendingTest
{
protected:
    // Writes bars in order, separated by " | ", each with its name, "(hidden)" where that applies
    // and its button labels. Names are not trimmed, so stray blanks show.
    QString layout() const
    {
        QStringList bars;
        for (const CommandBar& bar : model->buttonBars().bars()) {
            QString text = bar.name + (bar.visible ? "" : "(hidden)");
            for (const BarButton& b : bar.buttons)
                text += " " + b.label;
            bars.append(text);
        }
        return bars.join(" | ");
    }
    BarButton button(const QString& label)
    {
        BarButton b;
        b.label = label;
        b.text = label.toLower();
        return b;
    }
    // Tests read this straight after a change, without waiting for a writer as the command tests
    // do, so a bar change has to be on disk when its call returns. A missing file reads as empty.
    QByteArray stored() const
    {
        QFile file(dir.filePath("data/button-bars.json"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(ButtonBarsTest, AddsRenamesAndDeletesBars)
{
    // A blank name is replaced by "Bar" and the bar's position, counting the named ones too, so
    // the third bar becomes "Bar 3".
    const QUuid first = model->buttonBars().addBar("   ", true);
    const QUuid spaced = model->buttonBars().addBar(" Core ", false);
    model->buttonBars().addBar("\t", true);
    EXPECT_EQ(layout(), "Bar 1 |  Core (hidden) | Bar 3");
    EXPECT_EQ(model->buttonBars().bar(spaced)->name, " Core ");

    // Renaming trims the name, which adding does not.
    model->buttonBars().renameBar(spaced, " Core ");
    EXPECT_EQ(model->buttonBars().bar(spaced)->name, "Core");
    // A blank new name or an unknown id leaves the bars unchanged.
    model->buttonBars().renameBar(spaced, "  ");
    model->buttonBars().renameBar(QUuid::createUuid(), "Other");
    EXPECT_EQ(model->buttonBars().bar(spaced)->name, "Core");

    model->buttonBars().setBarVisible(spaced, true);
    model->buttonBars().deleteBar(first);
    EXPECT_EQ(layout(), "Core | Bar 3");
    EXPECT_FALSE(model->buttonBars().bar(first));
    EXPECT_TRUE(stored().contains("\"Bar 3\""));
}

TEST_F(ButtonBarsTest, ReordersAndSwapsBars)
{
    struct Case
    {
        QList<bool> visible; // of A, B, C
        char bar;
        char target;
        const char* expected;
    };
    // Two visible bars trade places. If the target is hidden, it takes over the place and becomes
    // visible, while the bar it replaces is hidden directly behind it: A with C gives C, then A
    // hidden, then B. A bar swapped with itself changes nothing.
    const Case cases[] = {
        {{true, true, false}, 'A', 'C', "C | A(hidden) | B"},
        {{true, true, true}, 'A', 'C', "C | B | A"},
        {{true, false, true}, 'C', 'B', "A | B | C(hidden)"},
        {{true, true, true}, 'A', 'A', "A | B | C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.bar) + " with " + c.target);
        model->buttonBars().setBars({});
        QHash<char, QUuid> ids;
        // The bars are always added as A, B, C, so a letter finds its id whatever the swap does to
        // the order.
        for (int i = 0; i < 3; ++i)
            ids[char('A' + i)] = model->buttonBars().addBar(QString(QChar('A' + i)), c.visible[i]);
        model->buttonBars().swapBars(ids[c.bar], ids[c.target]);
        EXPECT_EQ(layout(), QString::fromLatin1(c.expected));
    }

    model->buttonBars().setBars({});
    const QUuid a = model->buttonBars().addBar("A", true);
    model->buttonBars().addBar("B", true);
    const QUuid c = model->buttonBars().addBar("C", true);
    const QByteArray before = stored();
    QSignalSpy changed(&model->buttonBars(), &ButtonBars::barsChanged);
    // A is already first and C already last, so neither can move further.
    model->buttonBars().moveBar(a, -1);
    model->buttonBars().moveBar(c, 1);
    EXPECT_EQ(changed.count(), 0); // nothing written either
    EXPECT_EQ(stored(), before);
    // The step is cut to the first place, and the two bars trade places: C | B | A, not C | A | B
    // as a shift would give.
    model->buttonBars().moveBar(c, -5);
    EXPECT_EQ(layout(), "C | B | A");
}

TEST_F(ButtonBarsTest, PutsMovesAndRemovesButtons)
{
    const QUuid x = model->buttonBars().addBar("X", true);
    const QUuid y = model->buttonBars().addBar("Y", true);
    BarButton one = button("One"), two = button("Two"), three = button("Three");
    model->buttonBars().putButton(one, x);
    model->buttonBars().putButton(two, x);
    model->buttonBars().putButton(three, y);
    EXPECT_EQ(layout(), "X One Two | Y Three");

    // The label changes but the id stays, and the id decides which button is replaced.
    one.label = "Uno";
    model->buttonBars().putButton(one, x); // saved in place
    model->buttonBars().putButton(two, y); // leaves X
    EXPECT_EQ(layout(), "X Uno | Y Three Two");

    model->buttonBars().moveButton(two.id, y, two.id); // onto itself
    model->buttonBars().moveButton(QUuid::createUuid(), x, std::nullopt);
    model->buttonBars().moveButton(two.id, QUuid::createUuid(), std::nullopt); // no such bar
    EXPECT_EQ(layout(), "X Uno | Y Three Two");
    // The button lands in front of the target, also when both are on the same bar.
    model->buttonBars().moveButton(two.id, y, three.id);
    EXPECT_EQ(layout(), "X Uno | Y Two Three");
    model->buttonBars().moveButton(three.id, x, one.id);
    EXPECT_EQ(layout(), "X Three Uno | Y Two");
    // An unknown target button only loses the position, while an unknown bar, as above, cancels
    // the move.
    model->buttonBars().moveButton(two.id, x, QUuid::createUuid()); // not on that bar: to the end
    EXPECT_EQ(layout(), "X Three Uno Two | Y");

    // A bar that is gone (deleted in another window): the button stays where it was.
    EXPECT_FALSE(model->buttonBars().putButton(two, QUuid::createUuid()));
    // Two is already on X, so it is saved in its place and the order stays.
    EXPECT_TRUE(model->buttonBars().putButton(two, x));
    model->buttonBars().removeButton(three.id);
    EXPECT_EQ(layout(), "X Uno Two | Y");
}

TEST_F(ButtonBarsTest, LinksACommandOncePerBar)
{
    const QUuid x = model->buttonBars().addBar("X", true);
    const QUuid y = model->buttonBars().addBar("Y", true);
    CommandItem cmd = command("show vlan");
    // Both values differ from what a new button would have, so the checks below can tell that they
    // were copied.
    cmd.appendEnter = false;
    cmd.lineDelayMs = 40;
    EXPECT_FALSE(model->buttonBars().isCommandOnBar(cmd.id));
    model->buttonBars().addCommandToBar(cmd, x);
    model->buttonBars().addCommandToBar(cmd, x);
    // Neither the repeat nor the unknown bar adds a button, so X is left with one.
    model->buttonBars().addCommandToBar(cmd, QUuid::createUuid());
    ASSERT_EQ(model->buttonBars().bar(x)->buttons.size(), 1);
    const BarButton linked = model->buttonBars().bar(x)->buttons[0]; // bar() gives a copy
    EXPECT_EQ(linked.commandID, cmd.id);
    EXPECT_EQ(linked.text, "show vlan");
    EXPECT_FALSE(linked.appendEnter);
    EXPECT_EQ(linked.lineDelayMs, 40);
    // The text and send options are copied, but not the name of the command.
    EXPECT_TRUE(linked.label.isEmpty());
    // The limit is one button per bar, so the same command may also be linked on Y.
    model->buttonBars().addCommandToBar(cmd, y);
    EXPECT_EQ(model->buttonBars().bar(y)->buttons.size(), 1);
    EXPECT_TRUE(model->buttonBars().isCommandOnBar(cmd.id));
}

TEST_F(ButtonBarsTest, PressingRunsTheLinkedCommandOrSendsTheButtonText)
{
    defaults.set("charDelayMs", 25);
    const auto tab = open("A", "connected");
    model->tabsAndWindows().selectTab(tab->id(), mainWindowID);
    CommandItem cmd = command("show version");
    model->commandLibrary().setCommands({cmd});
    BarButton linked;
    // Differs from the command's text, so the bytes sent show which of the two was used.
    linked.text = "old copy";
    linked.commandID = cmd.id;

    // The command as it is now, with its delay fallbacks.
    model->tabsAndWindows().pressButton(linked);
    // Twelve characters and Enter at 25 ms apart end at 300 ms, so 1000 is enough for all of them.
    clock->advance(1000);
    EXPECT_EQ((*wires)["A"], "show version\r");

    // Deleted command: the button's own text, without a character delay.
    model->commandLibrary().setCommands({});
    wires->clear();
    model->tabsAndWindows().pressButton(linked, false);
    // The clock has not moved since the press, so all the text went out at once despite the 25 ms
    // setting.
    EXPECT_EQ((*wires)["A"], "old copy\r");
    EXPECT_EQ(tab->sendQueue().pendingSends(), 0);
}

// ---- End to end through a raw TCP tab -------------------------------------------------------

TEST(ButtonBarsEndToEnd, ButtonTextReachesALoopbackPeer)
{
    QTemporaryDir dir;
    Defaults defaults(dir.filePath("settings.json"));
    // Set before the model is built, so that it finds them when it starts.
    for (const char* flag : {"templatesSeeded", "demoSetSeeded", "migratedFromPelzix"})
        defaults.set(flag, true);
    QDir().mkpath(dir.filePath("data"));
    AppModel model(defaults, dir.filePath("data"), dir.filePath("former.json"));
    model.sessionLibrary().setPasswordHooks({});

    // The peer greets with a prompt and records what arrives.
    QTcpServer peer;
    // Port 0 lets the system pick a free one, which the session reads back below.
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, 0));
    QByteArray received;
    QTcpSocket* connection = nullptr;
    QObject::connect(&peer, &QTcpServer::newConnection, &peer, [&] {
        // The socket is a child of the server and is deleted with it.
        connection = peer.nextPendingConnection();
        QObject::connect(connection, &QTcpSocket::readyRead, &peer,
                         [&] { received += connection->readAll(); });
        connection->write("switch>");
    });

    Session session(defaults);
    session.name = "Lab switch";
    session.proto = ConnProtocol::raw;
    session.host = "127.0.0.1";
    session.port = peer.serverPort();
    model.sessionLibrary().saveSession(session);
    model.tabsAndWindows().openSession(session);
    ASSERT_EQ(model.tabsAndWindows().tabs().size(), 1);
    const auto tab = model.tabsAndWindows().tabs().first();
    // Real sockets need the event loop, and the wait keeps it running.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return tab->status() == TerminalSession::Status::connected(); }, 10000));
    EXPECT_TRUE(tab->outputText().contains("switch>"));
    EXPECT_EQ(model.sessionLibrary().recentIDs(), QList<QUuid> {session.id});

    const QUuid barID = model.buttonBars().addBar("Lab", true);
    BarButton plain;
    plain.label = "Clock";
    plain.text = "show clock";
    model.buttonBars().putButton(plain, barID);
    CommandItem cmd;
    cmd.name = "Two lines";
    cmd.text = "terminal length 0\nshow version";
    // Puts a real pause between the two lines, so the second one goes out later than the press.
    cmd.lineDelayMs = 20;
    model.commandLibrary().setCommands(model.commandLibrary().commands() + QList<CommandItem> {cmd});
    model.buttonBars().addCommandToBar(cmd, barID);

    const QList<BarButton> buttons = model.buttonBars().bar(barID)->buttons; // bar() gives a copy
    // The second button is pressed without waiting for the first, so the expected bytes also
    // require that sends keep their order.
    for (const BarButton& button : buttons)
        model.tabsAndWindows().pressButton(button);
    const QByteArray expected = "show clock\rterminal length 0\rshow version\r";
    // Waits for the 42 expected bytes only; the comparison that follows then catches wrong order
    // or anything extra that has arrived.
    EXPECT_TRUE(QTest::qWaitFor([&] { return received.size() >= expected.size(); }, 10000));
    EXPECT_EQ(received, expected);

    // The local pointer keeps the tab alive while the list lets go of it.
    model.tabsAndWindows().closeTab(*tab);
    EXPECT_TRUE(model.tabsAndWindows().tabs().isEmpty());
}

} // namespace
