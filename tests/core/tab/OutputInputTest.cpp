/*
 * Drives a TerminalSession from both ends and compares what it sends, logs, times and shows. Bytes
 * delivered through a fake transport play the host, while calls such as sendUserInput, sendText
 * and runSteps play the user. The Tab fixture adds clocks that move when a test advances them and
 * keyring lookups that can be held back, so delays and late answers can be placed exactly. take()
 * returns what was sent since the last call and clears it, so checks depend on their order. The
 * end-to-end tests use real ssh servers and wait in the event loop instead.
 */
#include "ManualWaitScheduler.h"
#include "ProcessServices.h"
#include "SshServer.h"

#include "core/commands/OutputText.h"
#include "core/model/CommandItem.h"
#include "core/model/SessionPasswords.h"
#include "core/model/SessionPaths.h"
#include "core/platform/Defaults.h"
#include "core/session/PTYTransport.h"
#include "core/session/SSHAlgorithmCatalog.h"
#include "core/session/SSHArguments.h"
#include "core/session/ScriptRunner.h"
#include "core/session/TerminalSession.h"
#include "core/session/TerminalTyping.h"
#include "core/terminal/TerminalScreen.h"
#include "core/waitclock/WaitClock.h"
#include "core/waitclock/WaitHistoryStore.h"
#include "core/waitclock/WaitRecord.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Records each send as its own list entry, so tests see how bytes were grouped as well as their
// order. Nothing is connected: the test delivers the host's bytes and decides whether the far end
// hides its echo.
class FakeTransport : public Transport
{
public:
    explicit FakeTransport(QList<QByteArray>* sent)
        : m_sent(sent)
    { }
    void start(int, int) override { }
    void send(const QByteArray& bytes) override { m_sent->append(bytes); }
    // Reports the end at once, inside the call, so a test can check the disconnected state on its
    // next line.
    void close() override { emitClose(QStringLiteral("Disconnected")); }
    void deliver(const QByteArray& bytes) { emitData(bytes); }
    bool isEchoHidden() const override { return echoHidden; }
    bool echoHidden = false;

private:
    // Not owned. The list belongs to the test and must outlive the transport; after a reconnect
    // the new transport goes on filling the same list.
    QList<QByteArray>* m_sent;
};

// A tab over one fake transport at a time, on a clock the test moves.
struct Tab
{
    // With holdLookup the keyring answers only when the test calls `answerLookup`.
    explicit Tab(const Session& session, std::optional<QString> password = std::nullopt,
                 bool holdLookup = false)
        : saved(std::move(password))
    {
        TerminalSession::Services services;
        services.defaults = &defaults;
        services.waitHistory = &history;
        services.typing = &typing;
        // Set before the session is created, so log names, log headers and the login window start
        // from a known time.
        time->setNow(QDateTime(QDate(2026, 3, 1), QTime(10, 0)));
        services.clock = time;
        services.playSound = [this](const QString& name) { sounds << name; };
        // Reads saved at the moment of the lookup, so a test may change the stored password after
        // connecting. A held callback waits for answerLookup; a further held lookup would replace
        // it.
        services.passwordLookup
            = [this, holdLookup](const QUuid&, QObject*, std::function<void(std::optional<QString>)> done) {
                  if (holdLookup)
                      heldLookup = std::move(done);
                  else
                      done(saved);
              };
        // Lookups for hidden steps are held in any case, under the id of the step. A test answers
        // one by taking its callback out of heldSteps and calling it.
        services.stepLookup = [this](const QUuid&, const QUuid& step, QObject*,
                                     std::function<void(std::optional<QString>)> done) {
            heldSteps.insert(step, std::move(done));
        };
        // Called for each connect, so transport points at the newest connection. The pointer has
        // to be read before the move empties t.
        services.planner = [this](const Session&) {
            TerminalSession::ConnectPlan plan;
            auto t = makeTransport<FakeTransport>(&sent);
            transport = t.get();
            plan.transport = std::move(t);
            return plan;
        };
        tab = TerminalSession::create(session, services);
        tab->connect();
    }
    void output(const QByteArray& bytes) { transport->deliver(bytes); }
    // Leaves an empty list in the same object, so the pointer the transport holds to it stays
    // valid.
    QList<QByteArray> take() { return std::exchange(sent, {}); }
    // Clears the held callback before running it, so the same lookup cannot be answered twice. A
    // lookup must be held: calling an empty std::function throws.
    void answerLookup() { std::exchange(heldLookup, {})(saved); }

    // Members are built in this order and destroyed in reverse. The folder comes before the
    // defaults and the history that use its path, and the session comes last, so it goes first
    // while the services and buffers it points to still exist.
    QTemporaryDir folder;
    Defaults defaults {folder.filePath("defaults.json")};
    WaitHistoryStore history {folder.path()};
    // Separate from the tab's clock, so a test of the announcements of typing can pass their gap
    // without moving logs, steps or the login window.
    ManualWaitScheduler typingClock;
    // The clock of the tab's timers (steps, wait clock) and of its logs and auto-login window.
    std::shared_ptr<ManualWaitScheduler> time = std::make_shared<ManualWaitScheduler>();
    TerminalTyping typing {typingClock};
    std::optional<QString> saved;
    std::function<void(std::optional<QString>)> heldLookup;
    QHash<QUuid, std::function<void(std::optional<QString>)>> heldSteps;
    QList<QByteArray> sent;
    QStringList sounds;
    QPointer<FakeTransport> transport;
    std::shared_ptr<TerminalSession> tab;
};

Session sessionOf(ConnProtocol proto, const QString& username = {}, bool savePassword = false)
{
    Session s;
    s.name = QStringLiteral("Edge");
    s.proto = proto;
    s.host = QStringLiteral("10.0.0.5");
    s.username = username;
    s.savePassword = savePassword;
    return s;
}

using Sends = QList<QByteArray>;

// Counts user-perceived characters by stepping from boundary to boundary until -1. An e with a
// combining accent and an x are three code units but count as two; CR LF counts as one.
// QString::size would not match limits counted this way.
int graphemes(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

} // namespace

// ---- Auto-login ---------------------------------------------------------------------------

TEST(TabAutoLogin, answersTelnetUsernameAndPasswordOnceEach)
{
    Tab t(sessionOf(ConnProtocol::telnet, "admin", true), QStringLiteral("s3cret"));
    // The colour codes and banner before the prompt must not keep it from being recognized at the
    // end of the chunk.
    t.output("\x1b[1mUser Access Verification\x1b[0m\r\n\r\nUsername: ");
    EXPECT_EQ(t.take(), Sends {"admin\r"});
    t.output("Password: ");
    EXPECT_EQ(t.take(), Sends {"s3cret\r"});
    // A failed login shows both prompts again: neither is answered a second time.
    t.output("\r\n% Authentication failed\r\n\r\nUsername: ");
    t.output("Password:");
    EXPECT_EQ(t.take(), Sends {});
    // A reconnect starts over.
    t.tab->connect();
    t.output("login: ");
    EXPECT_EQ(t.take(), Sends {"admin\r"});
}

// Over ssh the password goes out when the prompt names the session's own account and host, or asks
// for a key passphrase. A bare "Passcode:" names neither, so it could come from some other machine
// on the way. Text after the colon means that nothing is being asked.
TEST(TabAutoLogin, answersSshPromptsWithThePasswordButNeverTypesTheUsername)
{
    struct Case
    {
        const char* name;
        QByteArray prompt;
        bool answered;
    };
    const Case cases[] = {
        {"password with trailing blank", "admin@10.0.0.5's password: ", true},
        {"key passphrase", "Enter passphrase for key '/home/a/.ssh/id_ed25519': ", true},
        {"keyboard-interactive naming the target", "(admin@10.0.0.5) Password: ", true},
        {"keyboard-interactive passcode", "(admin@10.0.0.5) Passcode:", true},
        {"a prompt that names no host", "Passcode:", false},
        {"another host", "admin@10.0.0.6's password: ", false},
        {"another account", "root@10.0.0.5's password: ", false},
        {"login is not for ssh", "login: ", false},
        {"text after the colon", "Password: x", false},
    };
    for (const Case& c : cases) {
        // A new tab for each case, because a tab answers once per connection: after the first
        // answer the later cases would see nothing sent, whatever their prompt.
        Tab t(sessionOf(ConnProtocol::ssh, "admin", true), QStringLiteral("pw"));
        t.output(c.prompt);
        EXPECT_EQ(t.take(), c.answered ? Sends {"pw\r"} : Sends {}) << c.name;
    }
}

TEST(TabAutoLogin, aJumpHostsPasswordPromptIsNotAnsweredWithTheTargetsPassword)
{
    // The jump host may come from the session's field, its options or ~/.ssh/config: only the
    // prompt naming the session's own account and host gets the password.
    for (const bool field : {true, false}) {
        Session s = sessionOf(ConnProtocol::ssh, "admin", true);
        if (field)
            s.jumpHost = QStringLiteral("ops@bastion.example.net");
        else
            s.extraOptions = QStringLiteral("ProxyJump admin@bastion.example.net");
        Tab t(s, QStringLiteral("target-pw"));
        // With the ProxyJump option the jump account equals the target's, so here the host name
        // alone has to tell the two prompts apart.
        t.output(field ? "ops@bastion.example.net's password: " : "admin@bastion.example.net's password: ");
        EXPECT_EQ(t.take(), Sends {}) << field;
        t.output("\r\nadmin@10.0.0.5's password: ");
        // Passing over the jump host's prompt must not use up the one answer meant for the target.
        EXPECT_EQ(t.take(), Sends {"target-pw\r"}) << field;
    }

    // Without a user name in the session, the client's own account is used: any account will do.
    Tab anyUser(sessionOf(ConnProtocol::ssh, {}, true), QStringLiteral("pw"));
    anyUser.output("ops@10.0.0.5's password: ");
    EXPECT_EQ(anyUser.take(), Sends {"pw\r"});
}

TEST(TabAutoLogin, aPromptSeenBeforeTheKeyringAnswersIsAnsweredWhenItDoes)
{
    for (const ConnProtocol proto : {ConnProtocol::ssh, ConnProtocol::telnet}) {
        Tab t(sessionOf(proto, "admin", true), QStringLiteral("late-pw"), true);
        if (proto == ConnProtocol::telnet) {
            t.output("Username: ");
            EXPECT_EQ(t.take(), Sends {"admin\r"});
        }
        // For ssh the prompt arrives in two reads, so it has to be recognized across them. For
        // telnet this is an empty read, which must change nothing.
        t.output(proto == ConnProtocol::ssh ? "admin@10.0.0.5's " : "");
        t.output("password: ");
        EXPECT_EQ(t.take(), Sends {});
        t.answerLookup();
        EXPECT_EQ(t.take(), Sends {"late-pw\r"});
        // Counted when the password is typed. Before the lookup was answered nothing had gone out,
        // although the prompt had been seen.
        EXPECT_EQ(t.tab->autoLogin().passwordSent(), 1);
    }

    // An answer after the window has closed types nothing; no saved password types nothing.
    Tab late(sessionOf(ConnProtocol::telnet, "admin", true), QStringLiteral("pw"), true);
    late.output("Password: ");
    // The prompt came inside the 45 second window, but the answer comes at 46 seconds, and the
    // time of the answer decides.
    late.time->advance(46000);
    late.answerLookup();
    EXPECT_EQ(late.take(), Sends {});
    Tab none(sessionOf(ConnProtocol::telnet, "admin", true), std::nullopt, true);
    none.output("Password: ");
    none.answerLookup();
    EXPECT_EQ(none.take(), Sends {});
}

// Three steps with a hidden one in the middle, whose text is not in the session but in the
// keyring. The run stops at that step until the lookup is answered and then goes on in order.
TEST(TabAutoLogin, aHiddenStepsTextComesFromTheKeyringWhenItAnswers)
{
    Session s = sessionOf(ConnProtocol::telnet);
    const QUuid secret = QUuid::createUuid();
    s.logonSteps
        = {ExpectSend {QUuid::createUuid(), ">", "enable", false}, ExpectSend {secret, "Password:", {}, true},
           ExpectSend {QUuid::createUuid(), "#", "show clock", false}};
    Tab t(s);
    ASSERT_TRUE(t.heldSteps.contains(secret));
    // The two visible steps carry their text with them, so just the hidden one is looked up, and
    // already while connecting.
    EXPECT_EQ(t.heldSteps.size(), 1);
    t.output("sw1>");
    EXPECT_EQ(t.take(), Sends {"enable\r"});
    t.output("Password: ");
    EXPECT_EQ(t.take(), Sends {});
    // The prompt is already there, so answering types the text at once, without further output
    // from the host.
    t.heldSteps.take(secret)(QStringLiteral("en-s3cret"));
    EXPECT_EQ(t.take(), Sends {"en-s3cret\r"});
    t.output("\r\nsw1#");
    EXPECT_EQ(t.take(), Sends {"show clock\r"});
}

TEST(TabAutoLogin, windowClosesAfterFortyFiveSeconds)
{
    Tab t(sessionOf(ConnProtocol::telnet, "admin", true), QStringLiteral("pw"));
    t.time->advance(44000);
    t.output("Username: ");
    EXPECT_EQ(t.take(), Sends {"admin\r"});
    // 44 + 2 = 46 seconds after connecting. The window counts from the connection: the answer
    // given at 44 seconds did not extend it.
    t.time->advance(2000);
    t.output("Password: ");
    EXPECT_EQ(t.take(), Sends {});
}

TEST(TabAutoLogin, playsLogonStepsInOrderOneAnswerPerChunk)
{
    Session s = sessionOf(ConnProtocol::telnet, "admin");
    s.logonSteps = {ExpectSend {QUuid::createUuid(), "#", "terminal length 0", false},
                    ExpectSend {QUuid::createUuid(), "", "show clock", false}};
    Tab t(s);
    // Username prompt and step text in one chunk: only the username.
    t.output("sw1#\r\nUsername: ");
    EXPECT_EQ(t.take(), Sends {"admin\r"});
    t.output("Welcome\r\n");
    // The "sw1#" that came together with the username prompt is used up. It must not set off the
    // first step later, when unrelated text arrives.
    EXPECT_EQ(t.take(), Sends {});
    t.output("sw1#");
    EXPECT_EQ(t.take(), Sends {"terminal length 0\r"});
    // The empty expect goes on the next chunk, not at once.
    t.output("\r\nsw1#");
    EXPECT_EQ(t.take(), Sends {"show clock\r"});
    t.output("\r\nsw1#");
    EXPECT_EQ(t.take(), Sends {});
    // The index now equals the number of steps, so further prompts find nothing left to type.
    EXPECT_EQ(t.tab->autoLogin().nextStep(), 2);
}

TEST(TabOutputPath, tailsStayWithinTheirLimitsAndSplitCharactersArriveWhole)
{
    Tab t(sessionOf(ConnProtocol::telnet, "admin"));
    QByteArray big;
    // 500 numbered lines overflow both tails, so the checks below meet them at their limits and
    // not partly filled.
    for (int i = 0; i < 500; ++i)
        big += "line " + QByteArray::number(i) + "\r\n";
    t.output(big);
    // The first of the two bytes of é; the second follows in the next read, and the character must
    // come out whole.
    t.output("\xc3");
    t.output("\xa9nd");
    // The limits count user-perceived characters: a CR LF pair is one.
    EXPECT_EQ(graphemes(t.tab->rawTail()), TerminalSession::rawTailLimit);
    EXPECT_TRUE(t.tab->rawTail().endsWith(QStringLiteral("\u00e9nd")));
    // The kept tail, then the newest chunk.
    EXPECT_EQ(graphemes(t.tab->autoLogin().recentOutput()), TabAutoLogin::recentOutputLimit + 3);
    // The screen got the bytes whole.
    EXPECT_TRUE(t.tab->screen().rowText(t.tab->screen().cursor().line).endsWith(QStringLiteral("énd")));

    // Taps see each decoded chunk; a removed tap nothing more.
    QStringList seen;
    const QUuid key = QUuid::createUuid();
    t.tab->addOutputTap(key, [&](const QString& text) { seen << text; });
    t.output("abc");
    t.tab->removeOutputTap(key);
    t.output("def");
    EXPECT_EQ(seen, QStringList {"abc"});
    // Removing the tap ended its copy of the text but not the tab's own: "def" is part of the last
    // line.
    EXPECT_EQ(t.tab->waitClockLastLine(), QStringLiteral("\u00e9ndabcdef"));

    // Byte by byte, as a serial line delivers: taps and tails see each character once, whole.
    t.tab->addOutputTap(key, [&](const QString& text) { seen << text; });
    seen.clear();
    for (const char c : QByteArray("\r\n\xe2\x82\xac \xf0\x9f\x99\x82"))
        t.output(QByteArray(1, c));
    // Joining hides how many calls were made: a read that leaves a character unfinished may hand
    // over empty text.
    EXPECT_EQ(seen.join(QString()), QStringLiteral("\r\n\u20ac \U0001F642"));
    EXPECT_EQ(t.tab->waitClockLastLine(), QStringLiteral("\u20ac \U0001F642"));

    // A connection that ends inside a character does not lend its first byte to the next one.
    t.output("\xc3");
    // Reconnecting must drop the stored byte C3. Kept, it would join the A9 below into an é that
    // neither connection sent; dropped, A9 alone becomes a replacement character. The tap stays
    // attached.
    t.tab->connect();
    seen.clear();
    t.output("\xa9!");
    EXPECT_EQ(seen, QStringList {QStringLiteral("\uFFFD!")});
    // A character cut off by ASCII is a replacement character (Qt 6.4's decoder drops the ASCII
    // byte with it); a byte order mark after the connection's first read is text.
    t.output("\xc3");
    t.output("a");
    t.output("\xef\xbb\xbfz");
    // One entry from before and one for each of the three reads, also for the lone C3, which
    // yields no character yet. That puts the replacement character at index 2 and the byte order
    // mark at index 3.
    ASSERT_EQ(seen.size(), 4);
    EXPECT_TRUE(seen[2].startsWith(QChar(0xFFFD))) << seen[2].toStdString();
    EXPECT_EQ(seen[3], QStringLiteral("\uFEFFz"));
    t.tab->removeOutputTap(key);
}

// A character anywhere in a read of any length is told from ASCII, those near the read's end too:
// the tail holds it decoded, not as two Latin-1 characters.
TEST(TabOutputPath, aCharacterNearTheEndOfAReadOfAnyLengthIsDecoded)
{
    Tab t(sessionOf(ConnProtocol::telnet));
    // Moves the two-byte é through the last positions of reads of 3 to 140 bytes, with up to three
    // letters after it. Size 3 allows only "x" and é; size 140 with three letters after has 135
    // before it.
    for (qsizetype size = 3; size <= 140; ++size) {
        for (qsizetype after = 0; after < std::min<qsizetype>(size - 2, 4); ++after) {
            t.output(QByteArray(size - 2 - after, 'x') + "\xc3\xa9" + QByteArray(after, 'y'));
            const QString tail = t.tab->rawTail();
            ASSERT_TRUE(tail.endsWith(QStringLiteral("\u00e9") + QString(after, u'y')))
                << size << " bytes, " << after << " after it: " << tail.right(8).toStdString();
        }
    }
}

// ---- Input and sending --------------------------------------------------------------------

TEST(TabInput, typingToAConnectedTabGoesOutAndIsAnnouncedAtMostTwiceASecond)
{
    Tab t(sessionOf(ConnProtocol::telnet));
    t.output("sw1> ");
    // The spy counts announcements; the bytes that go to the host are checked separately at the
    // end.
    QSignalSpy typed(&t.typing, &TerminalTyping::terminalTyped);
    // Arrow keys are not typing, even when they come first.
    t.tab->sendUserInput("\x1b[A");
    EXPECT_EQ(typed.count(), 0);
    t.tab->sendUserInput("a");
    t.tab->sendUserInput("b");
    // "a" and "b" are typed at the same moment of the typing clock, so they share one
    // announcement.
    EXPECT_EQ(typed.count(), 1);
    t.typingClock.advance(TerminalTyping::minimumGapMs + 1);
    t.tab->sendUserInput("\x1b[B");
    // The gap has passed, yet an arrow key announces nothing; the "c" after it does.
    EXPECT_EQ(typed.count(), 1);
    t.tab->sendUserInput("c");
    EXPECT_EQ(typed.count(), 2);
    // The limit applies to the announcement alone: arrows and letters are all sent, one send for
    // each call.
    EXPECT_EQ(t.take(), (Sends {"\x1b[A", "a", "b", "\x1b[B", "c"}));
}

TEST(TabInput, arrowKeysKeepTheWaitAndLettersCancelIt)
{
    // The tab's own settings turn the clock on, not the user's.
    Tab t(sessionOf(ConnProtocol::telnet));
    t.defaults.set(QStringLiteral("waitClockOn"), true);
    t.output("sw1# show run");
    t.tab->sendUserInput("\r");
    ASSERT_TRUE(t.tab->waitClock().isRunning());
    // The command is the text after the prompt, without "sw1# ".
    EXPECT_EQ(t.tab->waitClock().command(), "show run");
    t.tab->sendUserInput("\x1b[A");
    EXPECT_TRUE(t.tab->waitClock().isRunning());
    t.tab->sendUserInput("q");
    EXPECT_FALSE(t.tab->waitClock().isRunning());

    // A paste is timed by its own text; a full-screen program is never timed.
    t.tab->sendUserInput("show ver\r");
    // Nothing has echoed this paste, so its command can come only from the pasted text itself.
    EXPECT_TRUE(t.tab->waitClock().isRunning());
    // Switches to the alternate screen, as full-screen programs do. The wait started above is over
    // after the next Enter, and no new one has begun.
    t.output("\x1b[?1049h");
    t.tab->sendUserInput("\r");
    EXPECT_FALSE(t.tab->waitClock().isRunning());
}

// Enter may be pressed before the device has echoed what was typed, so the command is put together
// from the keys and the screen. Keys that edit in a known way can be followed; after Tab or an
// arrow key the device decides what the line holds, and the screen counts. At a password question
// the typed text must not become the command.
TEST(TabInput, theWaitTakesTheCommandTypedAheadOfTheEcho)
{
    struct Case
    {
        const char* prompt;
        QList<QByteArray> keys; // sent one by one before Enter
        const char* echoed; // what the device has echoed when Enter is pressed
        const char* command;
    };
    // 7F takes back one character: "show ip rote" less two is "show ip ro", and "ute" makes it
    // "show ip route". 15 clears the line, so "junk" is gone. 17 removes the last word: "re" goes
    // and "repeat 5" takes its place.
    const Case cases[] = {
        {"core-sw1#", {"w", "r", "i", "t", "e", " ", "m", "e", "m", "o", "r", "y"}, "write", "write memory"},
        {"demo-sw1>", {"write memory"}, "", "write memory"}, // no echo yet after a device prompt
        {"core-sw1#", {"show ip rote", "\x7f", "\x7f", "ute"}, "show ip r", "show ip route"},
        {"core-sw1#", {"junk", "\x15", "show clock"}, "show", "show clock"},
        {"core-sw1#", {"ping 10.0.0.1 re", "\x17", "repeat 5"}, "ping", "ping 10.0.0.1 repeat 5"},
        {"r1>", {"sh", "\t"}, "show ", "show"}, // completed by the device: the screen knows
        {"r1>", {"\x1b[A"}, "show version", "show version"}, // history recall
        {"Password: ", {"s3cret"}, "", "Password:"}, // no echo after a password prompt: never the typed text
        {"Enter passphrase for key 'id':", {"s3cret"}, "", "Enter passphrase for key 'id':"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Tab t(sessionOf(ConnProtocol::telnet));
        t.defaults.set(QStringLiteral("waitClockOn"), true);
        t.output(c.prompt);
        for (const QByteArray& key : c.keys)
            t.tab->sendUserInput(key);
        // The echo arrives after the last key and is often incomplete, as from a slow device.
        t.output(c.echoed);
        t.tab->sendUserInput("\r");
        ASSERT_TRUE(t.tab->waitClock().isRunning());
        EXPECT_EQ(t.tab->waitClock().command(), QString::fromUtf8(c.command));
    }

    // The next line starts afresh.
    Tab t(sessionOf(ConnProtocol::telnet));
    t.defaults.set(QStringLiteral("waitClockOn"), true);
    t.output("sw1# ");
    t.tab->sendUserInput("show run");
    t.output("show run");
    t.tab->sendUserInput("\r");
    t.output("\r\nsw1# ");
    t.tab->sendUserInput("dir");
    t.output("d");
    t.tab->sendUserInput("\r");
    // Just "d" was echoed, so the rest comes from the keys. Text kept from the line before would
    // put "show run" into this command.
    EXPECT_EQ(t.tab->waitClock().command(), "dir");
}

TEST(TabInput, aFinishedWaitChimesOnlyOutOfSightAndForSessionsNotHidden)
{
    Tab t(sessionOf(ConnProtocol::telnet));
    // Turned off so that the test watches the sound alone.
    t.defaults.set(QStringLiteral("waitClockNotify"), false);
    WaitRecord record;
    record.command = QStringLiteral("show tech");
    t.tab->waitFinished(record);
    EXPECT_TRUE(t.sounds.isEmpty()) << "sound is off by default";

    t.defaults.set(QStringLiteral("waitClockSound"), true);
    bool looking = true;
    // Replaces the question whether the user has the tab in view. It captures by reference, so
    // changing looking below changes the answer.
    t.tab->isUserLooking = [&] { return looking; };
    t.tab->waitFinished(record);
    EXPECT_TRUE(t.sounds.isEmpty());
    looking = false;
    t.tab->waitFinished(record);
    EXPECT_EQ(t.sounds, QStringList {"Glass"});
    WaitClock::setHidden(t.tab->session().id, true, t.defaults);
    t.tab->waitFinished(record);
    // Unchanged from the check before: the hidden session stays silent although nobody is looking.
    EXPECT_EQ(t.sounds.size(), 1);
}

TEST(TabSendText, sendsAtOnceWithoutDelaysAndNothingWhenDisconnected)
{
    Tab t(sessionOf(ConnProtocol::telnet));
    t.tab->sendText("conf t\r\nint g1\n", true, 0, 0);
    // With no delays the text goes out as one send. CR LF and LF each become a single CR, and the
    // last CR comes from the Enter flag, which is added even though the text already ends with a
    // line break.
    EXPECT_EQ(t.take(), Sends {"conf t\rint g1\r\r"});
    t.tab->sendText("abc", false, 0, 0);
    EXPECT_EQ(t.take(), Sends {"abc"});
    t.transport->close();
    t.tab->sendText("abc", true, 0, 0);
    EXPECT_EQ(t.take(), Sends {});
}

// Runs each text against a timetable of what must have been sent at which millisecond. Times count
// from the call of sendText, and since take() clears the list, a step lists just what is new since
// the step before it.
TEST(TabSendText, delayedPiecesFollowTheirTimetable)
{
    struct Step
    {
        qint64 ms;
        Sends sent;
    };
    struct Case
    {
        const char* name;
        QString text;
        bool enter;
        int lineDelay;
        int charDelay;
        QList<Step> steps;
    };
    // Entries one millisecond early show that nothing leaves too soon. With a character delay
    // Enter is a piece of its own: a at 0, b at 20, Enter at 40. The negative line delay must not
    // disturb the 10 ms between characters, and an e with its combining accent is one piece.
    const QList<Case> cases = {
        {"lines 500 ms apart",
         "a1\na2\na3",
         true,
         500,
         0,
         {{0, {"a1\r"}}, {499, {}}, {500, {"a2\r"}}, {1000, {"a3\r"}}}},
        {"last line without Enter", "a1\na2", false, 500, 0, {{0, {"a1\r"}}, {500, {"a2"}}}},
        {"characters 20 ms apart", "ab", true, 0, 20, {{0, {"a"}}, {19, {}}, {20, {"b"}}, {40, {"\r"}}}},
        {"whole graphemes",
         QStringLiteral("e\u0301x"),
         false,
         -5,
         10,
         {{0, {QStringLiteral("e\u0301").toUtf8()}}, {10, {"x"}}}},
    };
    for (const Case& c : cases) {
        Tab t(sessionOf(ConnProtocol::telnet));
        const qint64 start = t.time->elapsedMs();
        t.tab->sendText(c.text, c.enter, c.lineDelay, c.charDelay);
        for (const Step& step : c.steps) {
            // advance() takes a distance and the table holds times from the start, so the
            // difference is passed: from 499 to 500 the clock moves 1 ms.
            t.time->advance(start + step.ms - t.time->elapsedMs());
            EXPECT_EQ(t.take(), step.sent) << c.name << " at " << step.ms;
        }
        // An empty queue at the end shows that the table covers the whole text and nothing is left
        // to be sent later.
        EXPECT_EQ(t.tab->sendQueue().pendingSends(), 0) << c.name;
    }

    // A tab that disconnects in the middle drops the rest.
    Tab t(sessionOf(ConnProtocol::telnet));
    t.tab->sendText("one\ntwo\nthree", true, 100, 0);
    t.time->advance(0);
    EXPECT_EQ(t.take(), Sends {"one\r"});
    t.transport->close();
    // Long enough for the two remaining lines at 100 ms each, had they not been dropped.
    t.time->advance(1000);
    EXPECT_EQ(t.take(), Sends {});
}

TEST(TabSendText, usesOneTimerForTheWholeQueue)
{
    // A real timer: three characters 15 ms apart arrive in order through the event loop.
    Session s = sessionOf(ConnProtocol::telnet);
    QList<QByteArray> sent;
    TerminalSession::Services services;
    // No clock is passed in, so the session works with real time here.
    services.defaults = &Defaults::shared();
    services.planner = [&](const Session&) {
        TerminalSession::ConnectPlan plan;
        plan.transport = makeTransport<FakeTransport>(&sent);
        return plan;
    };
    auto tab = TerminalSession::create(s, services);
    tab->connect();
    // Counted after connecting and before sending, so the comparison shows whether the queue adds
    // timers of its own for its pieces.
    const qsizetype timers = tab->findChildren<QTimer*>().size();
    tab->sendText("xyz", false, 0, 15);
    EXPECT_EQ(tab->findChildren<QTimer*>().size(), timers);
    // All three are still waiting: not even the first character is sent inside the call, and the
    // event loop has to run.
    EXPECT_EQ(tab->sendQueue().pendingSends(), 3);
    EXPECT_TRUE(QTest::qWaitFor([&] { return sent.size() == 3; }, 2000));
    EXPECT_EQ(sent, (Sends {"x", "y", "z"}));
}

// ---- Steps runs ---------------------------------------------------------------------------

namespace {

// Matches at the line end unless told otherwise. Enter stays at the default of CommandStep, which
// the tests rely on to get a CR after the text.
CommandStep stepOf(const QString& wait, const QString& send,
                   CommandStep::Match match = CommandStep::Match::lineEnd)
{
    CommandStep step;
    step.wait = wait;
    step.send = send;
    step.match = match;
    return step;
}

} // namespace

TEST(TabSteps, matchesThePromptShowingOnlyAtLineEndAndFillsTheSessionsNames)
{
    Session s = sessionOf(ConnProtocol::telnet, "ops");
    Tab t(s);
    // The prompt is coloured and followed by a blank; a match at the line end has to look past
    // both.
    t.output("banner\r\n\x1b[1mrouter#\x1b[0m ");
    t.take();

    CommandItem command;
    command.name = QStringLiteral("Backup");
    // A wait made of a separator and blanks holds no choice and counts as no wait. The text mixes
    // names the session can fill, one it does not know and a password that is not saved.
    CommandStep second = stepOf("|  ", "copy run tftp://{host}/{username}-{vlan}{password}");
    second.pressEnter = false;
    command.steps
        = {stepOf("# | >", "terminal length 0"), second, stepOf("#", "exit", CommandStep::Match::anywhere)};
    t.tab->steps().runSteps(command);
    const std::shared_ptr<ScriptRunner> run = t.tab->steps().script();
    ASSERT_TRUE(run);
    EXPECT_EQ(run->name(), "Backup");
    // The prompt already on screen satisfies the first step at once.
    EXPECT_EQ(t.take(), Sends {"terminal length 0\r"});
    // A step without a wait follows 60 ms later, without its Enter and with blanks filled.
    t.time->advance(ScriptRunner::nextStepGapMs - 1);
    EXPECT_TRUE(t.sent.isEmpty());
    t.time->advance(1);
    ASSERT_FALSE(t.sent.isEmpty());
    // The unknown {vlan} stays as written, while {password} becomes nothing because none is
    // stored.
    EXPECT_EQ(t.take(), Sends {"copy run tftp://10.0.0.5/ops-{vlan}"});
    // "Anywhere" never counts the output from before the last typed step.
    t.time->advance(150);
    EXPECT_EQ(t.take(), Sends {});
    EXPECT_EQ(run->index(), 2);
    // Index 2 is the third step. Its deadline shows that it is waiting, although "router#" has
    // been on the screen since the start.
    EXPECT_TRUE(run->hasDeadline());
    t.output("\r\n\x1b[32mrouter#\x1b[0m\r\n");
    // The prompt is followed by a line break here, which a match at the line end would refuse;
    // "anywhere" accepts it.
    EXPECT_EQ(t.take(), Sends {"exit\r"});
    t.time->advance(ScriptRunner::nextStepGapMs);
    EXPECT_EQ(run->outcome(), ScriptRunner::Outcome::finished());
    EXPECT_FALSE(run->hasDeadline());
    // Output after the end types nothing.
    t.output("router#");
    EXPECT_EQ(t.take(), Sends {});
}

TEST(TabSteps, thePasswordIsReadWhenTheStepIsTyped)
{
    Tab t(sessionOf(ConnProtocol::telnet, "ops", true), QStringLiteral("old"));
    // Saved after the tab connected: the step still finds it.
    t.saved = QStringLiteral("fresh");
    CommandItem command;
    command.steps = {stepOf("", "enable"), stepOf("", "{password}")};
    t.tab->steps().runSteps(command);
    // The first step has no wait and was typed at once; the second follows after the gap and asks
    // the keyring at that moment, so it gets the new value and not the one from connecting.
    t.time->advance(ScriptRunner::nextStepGapMs);
    ASSERT_EQ(t.sent.size(), 2);
    EXPECT_EQ(t.take(), (Sends {"enable\r", "fresh\r"}));
}

TEST(TabSteps, namesAndHostsAreFilledOnceAndNeverCallUpThePassword)
{
    // Imported data may hold a blank's name: what is put in is typed as it stands.
    Session s = sessionOf(ConnProtocol::telnet, "{password}", true);
    s.host = QStringLiteral("{username}");
    Tab t(s, QStringLiteral("s3cret"));
    CommandItem command;
    // Filled in a single pass. {host} becomes the text {username}, which is not looked at again,
    // so the braces around it remain and the result is the password followed by {{username}}.
    command.steps = {stepOf("", "login {username}@{host}"), stepOf("", "{password}{{host}}")};
    t.tab->steps().runSteps(command);
    t.time->advance(ScriptRunner::nextStepGapMs);
    ASSERT_EQ(t.sent.size(), 2);
    EXPECT_EQ(t.take(), (Sends {"login {password}@{username}\r", "s3cret{{username}}\r"}));
}

TEST(TabSteps, aStepDueWhileTheTabIsDisconnectedFailsTheRun)
{
    Tab t(sessionOf(ConnProtocol::telnet));
    CommandItem command;
    command.steps = {stepOf("#", "enable"), stepOf("#", "show ver"), stepOf("", "exit")};
    t.tab->steps().runSteps(command);
    const std::shared_ptr<ScriptRunner> run = t.tab->steps().script();
    // Only waiting, the run outlives a dropped connection and goes on after the reconnect.
    t.transport->close();
    t.tab->connect();
    t.output("router#");
    EXPECT_EQ(t.take(), Sends {"enable\r"});
    t.time->advance(ScriptRunner::nextStepGapMs);
    // The second step has been reached and waits for its prompt; closing the connection now puts
    // the run in the state this test is about.
    ASSERT_TRUE(run->index() == 1 && run->hasDeadline());
    t.transport->close();
    ASSERT_EQ(t.tab->status().kind, TerminalSession::Status::Kind::disconnected);
    // A prompt that is already on screen makes the step due with nowhere to type it.
    run->receive(QStringLiteral("\r\nrouter#"));
    EXPECT_EQ(t.take(), Sends {});
    // The index counts from 0 and the message from 1, so index 1 is reported as step 2. A failed
    // run also gives up its deadline.
    EXPECT_EQ(run->outcome(),
              ScriptRunner::Outcome::failed(QStringLiteral("Step 2 not sent: the tab is not connected")));
    EXPECT_FALSE(run->hasDeadline());

    // Steps without a wait fail at once.
    command.steps = {stepOf("", "exit")};
    t.tab->steps().runSteps(command);
    EXPECT_EQ(t.tab->steps().script()->outcome(),
              ScriptRunner::Outcome::failed(QStringLiteral("Step 1 not sent: the tab is not connected")));
}

TEST(TabSteps, lineEndDoesNotMatchAPromptFollowedByALineBreak)
{
    Tab t(sessionOf(ConnProtocol::telnet));
    t.output("router#\r\n");
    CommandItem command;
    command.steps = {stepOf("#", "show ver")};
    t.tab->steps().runSteps(command);
    EXPECT_EQ(t.take(), Sends {});
    t.output("switch>");
    // The text so far still contains "#", but it ends in "switch>", and the end is what this step
    // looks at.
    EXPECT_EQ(t.take(), Sends {});
    t.output("\r\nrouter# ");
    EXPECT_EQ(t.take(), Sends {"show ver\r"});
}

TEST(TabSteps, aWaitRunsOutAfterAtLeastOneSecondWithTheStoredNumber)
{
    Tab t(sessionOf(ConnProtocol::telnet));
    CommandItem command;
    CommandStep first = stepOf("", "enable");
    CommandStep second = stepOf("# |  >", "conf t");
    // A stored timeout below one second is raised to one second for the waiting, while the message
    // below still shows the stored -5.
    second.timeoutSeconds = -5;
    command.steps = {first, second};
    t.tab->steps().runSteps(command);
    const std::shared_ptr<ScriptRunner> run = t.tab->steps().script();
    // The wait counts from reaching the step, after the gap that follows the first.
    const qint64 start = t.time->elapsedMs();
    // The second step is reached after the gap of 60 ms and may wait 1000 ms, so at 1059 ms the
    // run is still alive and one more millisecond ends it.
    t.time->advance(ScriptRunner::nextStepGapMs + 999);
    EXPECT_TRUE(run->isRunning());
    t.time->advance(1);
    ASSERT_FALSE(run->isRunning());
    EXPECT_GE(t.time->elapsedMs() - start, 1000);
    EXPECT_EQ(run->outcome(),
              ScriptRunner::Outcome::timedOut(QStringLiteral("Step 2 waited -5 s for \u201C# | >\u201D")));
    EXPECT_EQ(t.take(), Sends {"enable\r"});
}

TEST(TabSteps, stopDuringThePauseTypesNothingAndANewRunReplacesARunningOne)
{
    Tab t(sessionOf(ConnProtocol::telnet));
    CommandItem command;
    CommandStep slow = stepOf("#", "reload");
    // A pause between the match and the typing, during which the step is already decided but not
    // yet sent.
    slow.delayMs = 300;
    command.steps = {slow};
    t.output("router#");
    t.tab->steps().runSteps(command);
    const std::shared_ptr<ScriptRunner> first = t.tab->steps().script();
    // Matching again during the pause does not type the step twice.
    t.output("\r\nrouter#");
    // The wait is fulfilled once the prompt matched, so no timeout runs during the pause.
    EXPECT_FALSE(first->hasDeadline());
    first->stop();
    // Goes past the 300 ms pause: a timer left running by stop() would type "reload" here.
    t.time->advance(400);
    EXPECT_EQ(t.take(), Sends {});
    EXPECT_EQ(first->outcome(), ScriptRunner::Outcome::stopped());

    command.steps = {stepOf("$", "ls")};
    t.tab->steps().runSteps(command);
    const std::shared_ptr<ScriptRunner> waiting = t.tab->steps().script();
    // Starting again replaces the run held by the tab. The test's own shared pointer keeps the old
    // one alive, so its outcome can still be read.
    t.tab->steps().runSteps(command);
    EXPECT_EQ(waiting->outcome(), ScriptRunner::Outcome::stopped());
    EXPECT_NE(t.tab->steps().script(), waiting);
    EXPECT_TRUE(t.tab->steps().script()->isRunning());
    t.tab->steps().clearScript();
    EXPECT_FALSE(t.tab->steps().script());
}

TEST(TabSteps, longOutputKeepsOnlyTheNewestTenThousandCharacters)
{
    Tab t(sessionOf(ConnProtocol::telnet));
    CommandItem command;
    command.steps = {stepOf("", "show log"), stepOf("MARK", "q", CommandStep::Match::anywhere)};
    t.tab->steps().runSteps(command);
    t.take();
    const std::shared_ptr<ScriptRunner> run = t.tab->steps().script();
    // Passes the gap, so that the second step is waiting before the flood arrives.
    t.time->advance(ScriptRunner::nextStepGapMs);
    ASSERT_TRUE(run->index() == 1 && run->hasDeadline());
    // Past 20000 characters only the newest 10000 are kept (a CR LF pair counts as one), so a
    // choice in the dropped part no longer matches.
    t.output("MARK" + QByteArray(19996, 'z') + "\r\n");
    EXPECT_EQ(t.take(), Sends {});
    // The flood is 4 + 19996 + 1 = 20001 characters, just past the limit, so it is cut to 10000.
    // Its last character is a CR LF pair, which takes two code units, hence the 1 on top.
    EXPECT_EQ(run->sinceSend().size(), ScriptRunner::receivedKeep + 1);
    EXPECT_TRUE(run->isRunning());
    // The step is still waiting after the cut, so a new MARK is found: the old one was dropped
    // before it could match.
    t.output("MARK");
    EXPECT_EQ(t.take(), Sends {"q\r"});
}

// ---- Logs ---------------------------------------------------------------------------------

namespace {

// A file that cannot be opened reads as an empty string, so checks for missing text need a check
// for present text beside them.
QString readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString screenText(TerminalSession& tab)
{
    return QString::fromUtf8(tab.screen().primaryText());
}

} // namespace

TEST(TabLog, startsOnConnectWhenAskedSurvivesReconnectsAndWritesCleanText)
{
    Session s = sessionOf(ConnProtocol::telnet);
    s.logToFile = true;
    s.name = QStringLiteral("core/sw1");
    Tab t(s);
    ASSERT_TRUE(t.tab->logs().isLogging());
    const QString path = t.tab->logs().logPath();
    // The slash in the session name would act as a folder separator, so the file name has a dash
    // in its place; the header inside the file keeps the name as it is.
    EXPECT_EQ(QFileInfo(path).fileName(), "core-sw1 2026-03-01 10-00-00.log");
    EXPECT_TRUE(path.startsWith(logFolderURL(t.defaults)));
    EXPECT_TRUE(screenText(*t.tab).contains("Logging to " + path));

    // A progress line, an edited command and a colour sequence split across two chunks.
    t.output("Copying 10%\rCopying 100%\r\nsw1#shw\b\bhow clock\r\n\x1b[3");
    // The log holds what the line finally showed. After "shw" two backspaces go back to behind the
    // s, and "how clock" overwrites the rest to "show clock". The colour code counts as one
    // although it is cut between two reads, and the blanks after "up" are dropped.
    t.output("2mup\x1b[0m   \r\n");
    t.tab->connect();
    EXPECT_EQ(t.tab->logs().logPath(), path) << "a reconnect keeps the open log";
    t.output("sw1#");
    t.tab->logs().toggleLogging();
    EXPECT_FALSE(t.tab->logs().isLogging());
    EXPECT_TRUE(screenText(*t.tab).contains("Logging stopped"));
    // "Copying 10%" is missing because the CR let the second text overwrite it. The unfinished
    // prompt is written out when the log stops.
    EXPECT_EQ(readFile(path),
              "==== core/sw1 (" + addressLine(s)
                  + ") — log started 2026-03-01 10:00:00 ====\n"
                    "Copying 100%\nsw1#show clock\nup\nsw1#\n\n"
                    "==== log stopped 2026-03-01 10:00:00 ====\n");
    // Logs may hold device configuration, so neither the group nor others may read the file.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);

    // "Log Session As" on the same file appends after the trailer.
    t.tab->logs().startLoggingTo(path, true);
    t.output("more\r\n");
    t.tab->logs().stopLogging(true);
    EXPECT_TRUE(readFile(path).contains("==== log stopped 2026-03-01 10:00:00 ====\n==== core/sw1"));
    EXPECT_TRUE(readFile(path).endsWith("more\n\n==== log stopped 2026-03-01 10:00:00 ====\n"));
}

// ASCII that nobody listens to reaches the tail undecoded and is decoded when asked for. Whatever
// the read sizes, the tail and the log come out as when a tap listens, and so every read is
// decoded at once.
TEST(TabOutputPath, theRawTailAndLogComeOutTheSameWhetherOrNotAnyoneListens)
{
    // At least 5000 bytes of pure ASCII, so that runs without a tap have long stretches that can
    // stay undecoded.
    QByteArray lines;
    for (int i = 0; lines.size() < 5000; ++i)
        lines += "Gi1/0/" + QByteArray::number(i) + " up\r\n";
    QByteArray shortLines;
    for (int i = 0; i < 1500; ++i)
        shortLines += "x\r\n";
    // Characters split across reads, invalid UTF-8, a combining mark, CR LF cut in two, and an
    // incomplete character at the end.
    const QByteArray stream = "caf\xc3\xa9\r\n" + lines + "\xff\xc3(\xe2\x82\xac e\xcc\x81 \xf0\x9f\x98\x80"
        + shortLines + "abc\r" + "\n" + lines.first(300) + "\xe2\x82\xac" + shortLines + "end\xc3";
    Session s = sessionOf(ConnProtocol::telnet);
    s.logToFile = true;
    // Decides when the text is decoded: at each read, when the tail or the log needs it, or with a
    // change from one to the other and back during the stream.
    enum class Tap {
        always,
        never,
        inTheMiddle
    };
    struct Outcome
    {
        QStringList tails; // every few reads
        QString log;
    };
    const auto run = [&](qsizetype size, Tap listen) {
        Tab t(s);
        Outcome out;
        const QUuid tap = QUuid::createUuid();
        if (listen == Tap::always)
            t.tab->addOutputTap(tap, [](const QString&) {});
        // Rounded up, so a shorter last read is included.
        const qsizetype reads = (stream.size() + size - 1) / size;
        for (qsizetype read = 0; read < reads; ++read) {
            // The tap is there for about the middle third, so the tab has to go from undecoded to
            // decoded text and back without losing or repeating any.
            if (listen == Tap::inTheMiddle && read == reads / 3)
                t.tab->addOutputTap(tap, [](const QString&) {});
            if (listen == Tap::inTheMiddle && read == reads * 2 / 3)
                t.tab->removeOutputTap(tap);
            t.output(stream.mid(read * size, size));
            // Asking for the tail makes the tab decode. With small reads this is done at every
            // 97th read, so undecoded bytes can pile up in between; from 64 bytes on it is done
            // after each read.
            if (read % 97 == 0 || size >= 64)
                out.tails << t.tab->rawTail();
        }
        out.tails << t.tab->rawTail();
        const QString path = t.tab->logs().logPath();
        t.tab->logs().stopLogging(true);
        out.log = readFile(path);
        return out;
    };
    const Outcome whole = run(stream.size(), Tap::never);
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The reference does not come from the tab: one decoder takes the whole stream in one piece,
    // and the result is cut to the same limit.
    EXPECT_EQ(whole.tails.back(), lastCharacters(decoder.decode(stream), TerminalSession::rawTailLimit));
    EXPECT_TRUE(whole.log.contains(QStringLiteral("café\nGi1/0/0 up\n")));
    for (const qsizetype size : {1, 2, 3, 5, 64, 1000, 4001, 4002, 4003, 4095, 4096, 4097, 9000}) {
        SCOPED_TRACE(testing::Message() << size << " bytes a read");
        // Made anew for each size, because the tails are taken after certain reads and can be
        // compared only between runs with the same read size.
        const Outcome decoded = run(size, Tap::always);
        for (const Tap listen : {Tap::never, Tap::inTheMiddle}) {
            const Outcome out = run(size, listen);
            // ASSERT, since the loop below uses the same index for both lists.
            ASSERT_EQ(out.tails.size(), decoded.tails.size());
            for (qsizetype i = 0; i < out.tails.size(); ++i)
                ASSERT_EQ(out.tails[i], decoded.tails[i]) << "check " << i << ", tap " << int(listen);
            EXPECT_EQ(out.log, decoded.log);
        }
    }
}

// A large read of ASCII is neither decoded nor copied whole on the tab's side: the log takes its
// bytes and the tail only its end. Tail, log and taps must come out as from small reads.
TEST(TabLog, aLargeAsciiReadEndsAsSmallReadsOfTheSameBytes)
{
    QByteArray big;
    // 20 << 10 is 20480 bytes, all ASCII. Each round holds a line that is overwritten after a CR,
    // so the log has editing to do within the large read.
    for (int i = 0; big.size() < (20 << 10); ++i)
        big += "Gi1/0/" + QByteArray::number(i) + " up\r\nCopying 10%\rCopying 100%\r\n";
    // A second large read with backspaces in place of each G. It is still ASCII, but the log must
    // treat these bytes as cursor moves.
    QByteArray after = big.first(9000);
    after.replace('G', '\b');
    // Around them: a character split across reads, and a title cut at the end of the large read.
    const QList<QByteArray> reads
        = {"caf\xc3", "\xa9\r\n", big + "\x1b]0;tit", "le\x07\xe2\x82\xac end\r\n", after};
    Session s = sessionOf(ConnProtocol::telnet);
    s.logToFile = true;
    struct Outcome
    {
        QString tail;
        QString tapped;
        QString log;
    };
    // Sends the same reads either as they are or cut into pieces of 100 bytes; the pieces do not
    // run across from one read into the next.
    const auto run = [&](bool small) {
        Tab t(s);
        Outcome out;
        t.tab->addOutputTap(QUuid::createUuid(), [&](const QString& text) { out.tapped += text; });
        for (const QByteArray& read : reads)
            for (qsizetype at = 0; at < read.size(); at += small ? 100 : read.size())
                t.output(read.mid(at, small ? 100 : read.size()));
        out.tail = t.tab->rawTail();
        const QString path = t.tab->logs().logPath();
        t.tab->logs().stopLogging(true);
        out.log = readFile(path);
        return out;
    };
    const Outcome whole = run(false);
    const Outcome pieces = run(true);
    EXPECT_EQ(whole.tail, pieces.tail);
    // The raw tail still holds the backspaces themselves; just the log applies them.
    EXPECT_TRUE(whole.tail.endsWith(QString::fromLatin1(after.last(100))));
    EXPECT_EQ(whole.tapped, pieces.tapped);
    EXPECT_EQ(whole.log, pieces.log);
    EXPECT_TRUE(whole.log.contains(QStringLiteral("café\nGi1/0/0 up\nCopying 100%\n")));
    EXPECT_TRUE(whole.log.contains(QStringLiteral("€ end\n")));
}

TEST(TabLog, aFolderThatCannotBeMadeIsANoticeAndNoLog)
{
    Tab t(sessionOf(ConnProtocol::telnet));
    // A regular file where the parent folder should be. Creating a folder below it fails for any
    // user, also for root, which missing permissions would not ensure.
    const QString blocker = t.folder.filePath("not-a-folder");
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    t.defaults.set(QStringLiteral("logFolderPath"), blocker + "/logs");
    t.tab->logs().toggleLogging();
    EXPECT_FALSE(t.tab->logs().isLogging());
    EXPECT_TRUE(screenText(*t.tab).contains("Could not create log folder " + blocker + "/logs: "));
}

TEST(TabLog, savesTheTerminalTextAndProposesNames)
{
    Session s = sessionOf(ConnProtocol::telnet);
    s.name = QStringLiteral("lab/core:1");
    Tab t(s);
    t.defaults.set(QStringLiteral("logFolderPath"), t.folder.filePath("logs"));
    t.defaults.set(QStringLiteral("logPerSessionFolder"), true);
    // The setting for a folder per session affects the log path but not the proposed file for
    // saved output below, which goes straight into the log folder. In both names the slash and the
    // colon become dashes.
    EXPECT_EQ(t.tab->logs().proposedLogFile(),
              t.folder.filePath("logs/lab-core-1/lab-core-1 2026-03-01 10-00-00.log"));
    EXPECT_EQ(t.tab->logs().proposedOutputFile(),
              t.folder.filePath("logs/lab-core-1 2026-03-01 10-00-00.txt"));

    t.output("sw1# show clock\r\n10:00:00 UTC\r\nsw1# ");
    const QString out = t.folder.filePath("out.txt");
    ASSERT_TRUE(t.tab->logs().saveOutputTo(out));
    // The blank after the last prompt is removed, and the text ends with a line break although the
    // screen's last line has none.
    EXPECT_EQ(readFile(out), "sw1# show clock\n10:00:00 UTC\nsw1#\n");
    // The parent folder does not exist. Saving must not create it but return an error with a text
    // to show.
    const auto failed = t.tab->logs().saveOutputTo(t.folder.filePath("missing/out.txt"));
    ASSERT_FALSE(failed);
    EXPECT_FALSE(failed.error().isEmpty());
}

TEST(TabCommandLog, logsWhatTheTabSendsWhileConnectedAndSkipsSecrets)
{
    Session s = sessionOf(ConnProtocol::telnet);
    s.name = QStringLiteral("lab/core:1");
    Tab t(s);
    t.defaults.set(QStringLiteral("logFolderPath"), t.folder.filePath("logs"));
    t.tab->sendUserInput("\r");
    EXPECT_FALSE(QFileInfo::exists(t.folder.filePath("logs"))) << "off: not even the folder";

    t.defaults.set(QStringLiteral("commandLog"), true);
    t.output("sw1# show version   ");
    t.tab->sendUserInput("\r");
    t.output("\r\nPassword: ");
    t.tab->sendUserInput("\r");
    t.output("\r\nsw1# ");
    // One paste with three line ends: the middle line holds only blanks and gives no entry, and
    // the others are logged without the blanks around them.
    t.tab->sendUserInput("conf t\r\n  \rint g1 \r");
    // The line with {password} is left out whole, not logged with the name in place of the secret;
    // "end" after it is logged as usual.
    t.tab->sendText("snmp-server community {password}\nend\n", true, 0, 0);
    const QString path = t.tab->logs().commandLogPath();
    EXPECT_EQ(path, t.folder.filePath("logs/Commands/lab-core-1_2026-03-01_10-00-00.log"));
    // The Enter at the password prompt left no entry either. The first line comes from the screen,
    // without the blanks after the command.
    EXPECT_EQ(readFile(path),
              "[2026-03-01 10:00:00] sw1# show version\n"
              "[2026-03-01 10:00:00] conf t\n"
              "[2026-03-01 10:00:00] int g1\n"
              "[2026-03-01 10:00:00] end\n");

    // A disconnected tab logs nothing; a reconnect writes to a file of its own time.
    t.transport->close();
    t.tab->logs().logTypedCommands({QStringLiteral("lost")});
    // 65 seconds later is 10:01:05, which becomes the time in the name of the new file.
    t.time->advance(65000);
    t.tab->connect();
    t.output("sw1# ");
    t.tab->sendText("show clock", true, 0, 0);
    EXPECT_EQ(t.tab->logs().commandLogPath(),
              t.folder.filePath("logs/Commands/lab-core-1_2026-03-01_10-01-05.log"));
    EXPECT_FALSE(readFile(path).contains("lost"));

    // A file-transfer tab never logs.
    Tab files(sessionOf(ConnProtocol::sftp));
    files.defaults.set(QStringLiteral("commandLog"), true);
    files.defaults.set(QStringLiteral("logFolderPath"), files.folder.filePath("logs"));
    files.tab->sendText("ls", true, 0, 0);
    EXPECT_TRUE(files.tab->logs().commandLogPath().isEmpty());
}

// Goes through the ways a secret can reach the tab: pasted with Enter, sent from compose, followed
// by more text, typed while the far end hides its echo, and entered twice as a confirmation. Each
// time it must stay out of the command log and out of the command named by the wait clock.
TEST(TabCommandLog, whatAnswersAPasswordQuestionIsNeitherLoggedNorTimed)
{
    Session s = sessionOf(ConnProtocol::telnet);
    s.name = QStringLiteral("core");
    Tab t(s);
    t.defaults.set(QStringLiteral("logFolderPath"), t.folder.filePath("logs"));
    t.defaults.set(QStringLiteral("commandLog"), true);
    t.defaults.set(QStringLiteral("waitClockOn"), true);
    // Reads the file anew for each check, since more is written while the test runs.
    const auto logged = [&] { return readFile(t.tab->logs().commandLogPath()); };

    // Pasted with its line end, sent from compose, pasted with a command after it.
    t.output("sw1#\r\nenable\r\nPassword: ");
    t.tab->sendUserInput("hunter2\r");
    // An empty command, not the typed text, is what the clock shows after a password question.
    EXPECT_EQ(t.tab->waitClock().command(), "");
    t.output("\r\n% Bad secrets\r\n\r\nPassword: ");
    t.tab->sendText("hunter3", true, 0, 0);
    EXPECT_EQ(t.tab->waitClock().command(), "");
    t.output("\r\nEnter passphrase for key 'k': ");
    t.tab->sendUserInput("hunter4\rshow clock\r");
    // The first line answers the question and the second is a command, so the clock may name it.
    // The log is stricter and leaves out the whole paste, as checked at the end.
    EXPECT_EQ(t.tab->waitClock().command(), "show clock");

    // The far end reads with echo off, whatever its question says.
    t.output("\r\nsw1# ");
    // "Enter secret>" does not read like a password question, so the hidden echo alone has to mark
    // the answer as secret.
    t.transport->echoHidden = true;
    t.output("\r\nEnter secret> ");
    t.tab->sendUserInput("hunter5\r");
    t.tab->sendText("hunter6", true, 0, 0);
    // Put back before the next prompt; otherwise the command that follows would count as secret
    // too.
    t.transport->echoHidden = false;
    t.output("\r\nsw1# ");
    t.tab->sendUserInput("show run\r");
    EXPECT_EQ(t.tab->waitClock().command(), "show run");

    // Two lines pasted at a password question (the new password and its confirmation), and the
    // same sent from compose: no piece of either is logged.
    t.output("\r\nsw1# ");
    t.tab->sendUserInput("username ops secret\r");
    t.output("\r\nNew password: ");
    // The question covers both lines: the second one is not a command typed after the answer but
    // the confirmation.
    t.tab->sendUserInput("hunter7\rhunter7\r");
    t.output("\r\nPassword: ");
    t.tab->sendText("hunter8\nhunter8", true, 0, 0);

    for (const char* secret : {"hunter2", "hunter3", "hunter4", "hunter5", "hunter6", "hunter7", "hunter8"})
        EXPECT_FALSE(logged().contains(secret)) << secret;
    EXPECT_FALSE(logged().contains("show clock")) << "pasted at the passphrase question";
    // These two entries show that the log was written at all. Without them an empty file would
    // pass the checks above.
    EXPECT_TRUE(logged().contains("] show run\n"));
    EXPECT_TRUE(logged().contains("] username ops secret\n"));
}

TEST(TabOutputPath, theHostsTitleIsAppliedOncePerFrame)
{
    Tab t(sessionOf(ConnProtocol::telnet));
    QSignalSpy changed(t.tab.get(), &TerminalSession::remoteTitleChanged);
    // 20 reads with 50 titles each make 1000 titles, numbered 0 to 999.
    for (int chunk = 0; chunk < 20; ++chunk) {
        QByteArray bytes;
        for (int i = 0; i < 50; ++i)
            bytes += "\x1b]2;step " + QByteArray::number(chunk * 50 + i) + "\x07";
        t.output(bytes);
    }
    // Titles are collected and not applied inside the read; the event loop has to run before the
    // signal comes, and then it comes once with the newest title.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return changed.count() == 1; }, 2000));
    EXPECT_EQ(t.tab->remoteTitle(), "step 999");
    t.output("\x1b]2;done\x07");
    EXPECT_TRUE(QTest::qWaitFor([&] { return changed.count() == 2; }, 2000));
    EXPECT_EQ(t.tab->remoteTitle(), "done");
}

// ---- End to end ---------------------------------------------------------------------------

TEST(TabEndToEnd, theTargetsPasswordGoesOnlyToTheTargetBehindAProxyJump)
{
    // Two real servers: the jump host, reached through a ProxyJump in the session's options, and
    // the target. Both offer passwords; the tab holds the target's.
    SshServer jump;
    SshServer target;
    jump.setPasswordAuthentication(true);
    target.setPasswordAuthentication(true);
    QString error;
    // Without a server that starts there is nothing to test, so the test is skipped and not
    // failed.
    if (!jump.start(&error) || !target.start(&error))
        GTEST_SKIP() << error.toStdString();
    // The jump connection is a second ssh that inherits only the configuration file.
    QTemporaryDir dir;
    const QString config = dir.filePath("ssh_config");
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        QStringLiteral("Host jump-by-password\n  HostName 127.0.0.1\n  Port %1\n  PubkeyAuthentication no\n"
                       "Host jump-by-key\n  HostName 127.0.0.1\n  Port %1\n  IdentityFile %2\n"
                       "Host *\n  UserKnownHostsFile /dev/null\n  GlobalKnownHostsFile /dev/null\n"
                       "  StrictHostKeyChecking no\n  IdentityAgent none\n  IdentitiesOnly yes\n"
                       "  LogLevel ERROR\n")
            .arg(jump.port())
            .arg(jump.clientKey())
            .toUtf8());
    file.close();

    // The two aliases lead to the same jump server. Without a key it asks for a password, so its
    // prompt is the first to show; with the key it lets the connection pass silently, and the
    // first prompt is the target's.
    for (const QString& via : {QStringLiteral("jump-by-password"), QStringLiteral("jump-by-key")}) {
        SCOPED_TRACE(via.toStdString());
        Session s = sessionOf(ConnProtocol::ssh, target.userName(), true);
        // Both servers run on this machine. Naming the target localhost while the configuration
        // gives the jump host by number makes their prompts differ.
        s.host = QStringLiteral("localhost");
        s.port = target.port();
        s.hostKeyPolicy = HostKeyPolicy::off;
        s.extraOptions = QStringLiteral("ProxyJump ") + target.userName() + QLatin1Char('@') + via;

        TerminalSession::Services services;
        services.defaults = &Defaults::shared();
        services.planner = [&](const Session& session) {
            TerminalSession::ConnectPlan plan;
            // Runs the real ssh client in a pseudo terminal with the test's configuration file, so
            // the prompts are the client's own.
            plan.transport = makeTransport<PTYTransport>(QStringLiteral("/usr/bin/ssh"),
                                                         QStringList {"-F", config}
                                                             + sshArguments(session, SSHAlgorithmCatalog()));
            plan.connectedAtOnce = true;
            return plan;
        };
        // The keyring answers late: only once a prompt is on the screen.
        std::function<void(std::optional<QString>)> answer;
        services.passwordLookup = [&](const QUuid&, QObject*,
                                      std::function<void(std::optional<QString>)> done) { answer = done; };
        auto tab = TerminalSession::create(s, services);
        tab->connect();
        const QString jumpPrompt = target.userName() + QStringLiteral("@127.0.0.1's password:");
        const QString targetPrompt = target.userName() + QStringLiteral("@localhost's password:");
        const QString expected = via == u"jump-by-password" ? jumpPrompt : targetPrompt;
        ASSERT_TRUE(QTest::qWaitFor([&] { return tab->outputText().contains(expected); }, 20000))
            << tab->outputText().toStdString();
        // Makes sure that the lookup was requested; calling an empty function below would throw.
        ASSERT_TRUE(answer);
        answer(QStringLiteral("target-secret"));
        if (via == u"jump-by-password") {
            // The prompt on the screen is the jump host's, so the password must be held back even
            // though it has just become available.
            EXPECT_EQ(tab->autoLogin().passwordSent(), 0) << tab->outputText().toStdString();
        } else {
            EXPECT_EQ(tab->autoLogin().passwordSent(), 1);
            // The target refuses the made-up password and asks again; that is left to the user.
            EXPECT_TRUE(QTest::qWaitFor([&] { return tab->outputText().count(targetPrompt) == 2; }, 20000))
                << tab->outputText().toStdString();
            EXPECT_EQ(tab->autoLogin().passwordSent(), 1);
        }
        // The services capture variables of this loop by reference, so the connection is ended and
        // waited for before they go out of scope.
        tab->disconnect();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return tab->status().kind == TerminalSession::Status::Kind::disconnected; }, 10000));
    }
}

TEST(TabEndToEnd, savedPasswordUnlocksAPassphraseProtectedKey)
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "no session bus with a keyring (scripts/test provides one)";
    SshServer server;
    QString error;
    if (!server.start(&error))
        GTEST_SKIP() << error.toStdString();
    QTemporaryDir keys;
    const QString key = keys.filePath("locked_ed25519");
    // The key is locked with a passphrase, and its public half is authorized on the server, so the
    // login depends on the passphrase being typed.
    ASSERT_TRUE(SshServer::generateKey(key, "open sesame"));
    ASSERT_TRUE(server.authorizeKey(key + ".pub"));

    Session s = sessionOf(ConnProtocol::ssh, server.userName(), true);
    s.host = server.host();
    s.port = server.port();
    s.auth = SSHAuthMethod::publicKey;
    s.identityFile = key;
    s.extraOptions = QStringLiteral("UserKnownHostsFile %1\nGlobalKnownHostsFile /dev/null\n"
                                    "StrictHostKeyChecking yes\nIdentityAgent none\nIdentitiesOnly yes")
                         .arg(server.knownHostsFile());
    bool saved = false;
    bool done = false;
    // The keyring answers through a callback: done tells that it answered and saved whether it
    // stored the value. No answer fails the test, a refusal skips it.
    testPasswords().saveSessionPassword("open sesame", s.id, nullptr, [&](bool ok) {
        saved = ok;
        done = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
    if (!saved)
        GTEST_SKIP() << "keyring not reachable";

    // No planner is given, so the session builds its connection from its own settings.
    TerminalSession::Services services;
    services.defaults = &Defaults::shared();
    services.passwordLookup
        = [](const QUuid& sessionID, QObject* context, std::function<void(std::optional<QString>)> done) {
              testPasswords().sessionPassword(sessionID, context, std::move(done));
          };
    auto tab = TerminalSession::create(s, services);
    tab->connect();
    EXPECT_TRUE(QTest::qWaitFor([&] { return tab->autoLogin().passwordSent() == 1; }, 20000))
        << tab->outputText().toStdString();
    // Typed ahead, the line could be swallowed while the SSH client still reads from the terminal.
    const auto atPrompt = [&] {
        const QString line = tab->waitClockLastLine().trimmed();
        return line.endsWith(QLatin1Char('$')) || line.endsWith(QLatin1Char('#'));
    };
    EXPECT_TRUE(QTest::qWaitFor(atPrompt, 20000)) << tab->outputText().toStdString();
    // The shell works out 40+2, so "unlocked-42" can appear only in the output of the command. The
    // echo of the typed line shows the sum unsolved and cannot pass for it.
    tab->sendUserInput("echo unlocked-$((40+2))\r");
    EXPECT_TRUE(QTest::qWaitFor([&] { return tab->outputText().contains("unlocked-42"); }, 20000))
        << tab->outputText().toStdString();
    tab->disconnect();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return tab->status().kind == TerminalSession::Status::Kind::disconnected; }, 10000));
}
