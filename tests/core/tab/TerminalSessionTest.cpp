/*
 * Checks a terminal tab's life against two kinds of transport: fakes that the test drives by hand,
 * and real ones (a socat serial pair, a local shell, an SSH server, a loopback TCP socket). The
 * fake tab brings its own connect planner and password lookup, so a connect makes a fresh fake,
 * what the tab sends lands in a record, and the test pushes data or an end back through the
 * transport's callbacks. The plan tests ask for a plan and inspect the concrete transport without
 * starting it. The end-to-end tests depend on events arriving, so they wait with qWaitFor for
 * output or status instead of sleeping for a fixed time.
 */
#include "SocatProcess.h"
#include "SshServer.h"
#include "TestEnvironment.h"

#include "core/platform/Defaults.h"
#include "core/session/DemoTransport.h"
#include "core/session/PTYTransport.h"
#include "core/session/SSHAlgorithmCatalog.h"
#include "core/session/SSHArguments.h"
#include "core/session/SerialTransport.h"
#include "core/session/TCPTransport.h"
#include "core/session/TerminalSession.h"
#include "core/terminal/TerminalScreen.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The test process's settings, for tabs that need none of their own.
TabServices sharedSettings()
{
    // The pointer is borrowed from the shared instance, so no local object has to outlive the tab,
    // unlike the Defaults in FakeTab and in the serial test.
    TabServices services;
    services.defaults = &Defaults::shared();
    return services;
}

// A transport the test drives: it records what the tab sends and reports what the test says.
class FakeTransport : public Transport
{
public:
    // Held by shared_ptr apart from the transport, because the tab lets go of a transport when it
    // ends while the test still has to read the counts.
    struct Record
    {
        QList<QByteArray> sent;
        int starts = 0;
        int closes = 0;
        // The size given at the latest start; 0 until start() has been called.
        int cols = 0;
        int rows = 0;
    };
    explicit FakeTransport(std::shared_ptr<Record> record, bool failOnStart = false)
        : m_record(std::move(record))
        , m_failOnStart(failOnStart)
    { }
    void start(int cols, int rows) override
    {
        ++m_record->starts;
        m_record->cols = cols;
        m_record->rows = rows;
        // The end is reported from inside start(), so the tab's close handling runs before start()
        // has returned to it.
        if (m_failOnStart)
            emitClose(QStringLiteral("Connection refused"));
    }
    void send(const QByteArray& bytes) override { m_record->sent.append(bytes); }
    void close() override
    {
        // Counted before the report: the close callback can make the tab let go of this transport,
        // so no member is touched after emitClose.
        ++m_record->closes;
        emitClose(QStringLiteral("Disconnected"));
    }
    void deliver(const QByteArray& bytes) { emitData(bytes); }
    void end(const QString& message) { emitClose(message); }
    // What a released transport still holds: the callbacks as they were before release.
    Transport::DataCallback lateData;
    Transport::CloseCallback lateClose;

private:
    std::shared_ptr<Record> m_record;
    bool m_failOnStart;
};

// Only name, protocol, host and port are set. The other fields keep the defaults of Session, so a
// test sets on the result just what it depends on.
Session sessionOf(ConnProtocol proto, const QString& host = QStringLiteral("router1"), int port = 23)
{
    Session s;
    s.name = QStringLiteral("Router");
    s.proto = proto;
    s.host = host;
    s.port = port;
    return s;
}

// A tab over fake transports; every connect makes a new one, kept in `transports`.
struct FakeTab
{
    // With connectedAtOnce the tab counts as connected right after the start, as with the SSH and
    // local shell plans; without it the tab stays at connecting until the first bytes arrive. The
    // lambdas capture this, so a FakeTab must stay where it was built: a copy's tab would still
    // call into the first object.
    explicit FakeTab(const Session& session, bool connectedAtOnce = false, bool failOnStart = false)
    {
        TerminalSession::Services services;
        services.defaults = &defaults;
        // Answers before the lookup returns, with whatever savedPassword holds at that moment, so
        // a test can change the password between two connects.
        services.passwordLookup
            = [this](const QUuid&, QObject*, std::function<void(std::optional<QString>)> done) {
                  ++lookups;
                  done(savedPassword);
              };
        services.planner = [this, connectedAtOnce, failOnStart](const Session&) {
            TerminalSession::ConnectPlan plan;
            plan.banner = QStringLiteral("Connecting somewhere");
            auto record = std::make_shared<FakeTransport::Record>();
            records.append(record);
            auto t = makeTransport<FakeTransport>(record, failOnStart);
            // Taken before ownership moves into the plan. As a QPointer it turns null by itself
            // once the transport is deleted, so the list can hold old entries without dangling.
            transports.append(t.get());
            plan.transport = std::move(t);
            plan.connectedAtOnce = connectedAtOnce;
            return plan;
        };
        tab = TerminalSession::create(session, services);
    }
    // Needs at least one connect, and a last transport that has not been deleted yet; otherwise
    // the list is empty or the pointer null.
    FakeTransport& current() { return *transports.last(); }
    QList<QByteArray> sent() const { return records.last()->sent; }

    QTemporaryDir folder;
    // The order of these members matters. The folder must exist before the settings file is opened
    // in it, and the tab, declared last, is destroyed first, while the settings and lists its
    // lambdas use are still there.
    Defaults defaults {folder.filePath("defaults.json")};
    std::optional<QString> savedPassword;
    int lookups = 0;
    QList<QPointer<FakeTransport>> transports;
    QList<std::shared_ptr<FakeTransport::Record>> records;
    std::shared_ptr<TerminalSession> tab;
};

using Kind = TerminalSession::Status::Kind;

} // namespace

// ---- Connect ------------------------------------------------------------------------------

TEST(TabConnectPlan, choosesTransportAndBannerByHostThenProtocol)
{
    {
        // The demo host wins over any protocol, in any case.
        auto plan = TerminalSession::connectPlan(sessionOf(ConnProtocol::telnet, "Demo"), {});
        EXPECT_TRUE(dynamic_cast<DemoTransport*>(plan.transport.get()));
        EXPECT_EQ(plan.banner, "Connected to the demo switch");
        EXPECT_TRUE(plan.connectedAtOnce);
    }
    {
        Session s = sessionOf(ConnProtocol::ssh, "10.0.0.1", 2222);
        s.username = "admin";
        auto plan = TerminalSession::connectPlan(s, {});
        auto* pty = dynamic_cast<PTYTransport*>(plan.transport.get());
        ASSERT_TRUE(pty);
        EXPECT_EQ(pty->executable(), "/usr/bin/ssh");
        // The expected value comes from the same builder, so this checks that the plan uses it
        // with the session unchanged, not what the arguments are.
        EXPECT_EQ(pty->args(), sshArguments(s, SSHAlgorithmCatalog()));
        EXPECT_FALSE(pty->execName().has_value());
        EXPECT_EQ(plan.banner, "Connecting: " + sshCommandText(s, SSHAlgorithmCatalog()));
        // Tells the tab not to wait for output before it shows connected. The TCP and serial plans
        // below leave this false.
        EXPECT_TRUE(plan.connectedAtOnce);
    }
    struct TcpCase
    {
        ConnProtocol proto;
        bool telnet;
        QString banner;
    };
    // Telnet and raw TCP share one transport class; the telnet flag and the wording of the banner
    // are what sets them apart.
    for (const TcpCase& c : {TcpCase {ConnProtocol::telnet, true, "Connecting to sw1:2323 (Telnet)…"},
                             TcpCase {ConnProtocol::raw, false, "Connecting to sw1:2323 (Raw TCP)…"}}) {
        auto plan = TerminalSession::connectPlan(sessionOf(c.proto, "sw1", 2323), {});
        auto* tcp = dynamic_cast<TCPTransport*>(plan.transport.get());
        ASSERT_TRUE(tcp);
        EXPECT_EQ(tcp->host(), "sw1");
        EXPECT_EQ(tcp->port(), 2323);
        EXPECT_EQ(tcp->telnet(), c.telnet);
        EXPECT_EQ(plan.banner, c.banner);
        EXPECT_FALSE(plan.connectedAtOnce);
    }
    {
        Session s = sessionOf(ConnProtocol::serial);
        s.serial.device = "/dev/ttyUSB7";
        auto plan = TerminalSession::connectPlan(s, {});
        auto* serial = dynamic_cast<SerialTransport*>(plan.transport.get());
        ASSERT_TRUE(serial);
        EXPECT_EQ(serial->settings(), s.serial);
        EXPECT_FALSE(plan.banner);
        EXPECT_FALSE(plan.connectedAtOnce);
    }
    // These protocols get a plan without a transport, so whoever uses a plan must be ready for a
    // null pointer.
    for (ConnProtocol p : {ConnProtocol::rdp, ConnProtocol::vnc}) {
        auto plan = TerminalSession::connectPlan(sessionOf(p), {});
        EXPECT_FALSE(plan.transport);
        EXPECT_FALSE(plan.banner);
    }
}

TEST(TabConnectPlan, localShellStartsAsLoginShellUnderItsOwnName)
{
    // The environment belongs to the whole process, so the value is kept here and put back at the
    // end for the tests that follow.
    const QByteArray saved = qgetenv("SHELL");
    qputenv("SHELL", "/opt/bin/fish");
    auto plan = TerminalSession::connectPlan(sessionOf(ConnProtocol::local), {});
    auto* pty = dynamic_cast<PTYTransport*>(plan.transport.get());
    ASSERT_TRUE(pty);
    EXPECT_EQ(pty->executable(), "/opt/bin/fish");
    EXPECT_TRUE(pty->args().isEmpty());
    // A leading dash in argv[0] is how a Unix shell is told to act as a login shell. The rest is
    // the last part of the path, so /opt/bin/fish becomes -fish.
    EXPECT_EQ(pty->execName(), "-fish");
    EXPECT_FALSE(plan.banner);
    EXPECT_TRUE(plan.connectedAtOnce);

    // Without SHELL: the account's shell.
    qunsetenv("SHELL");
    // The account's shell differs between machines, so the expected name is derived from
    // localShell() itself: /bin/bash would give -bash.
    const QString shell = TerminalSession::localShell();
    EXPECT_TRUE(shell.startsWith('/'));
    auto fallback = TerminalSession::connectPlan(sessionOf(ConnProtocol::local), {});
    EXPECT_EQ(dynamic_cast<PTYTransport*>(fallback.transport.get())->execName(),
              "-" + QFileInfo(shell).fileName());
    qputenv("SHELL", saved);
}

TEST(TabStatus, followsTheTransportThroughConnectDataAndEnd)
{
    FakeTab t(sessionOf(ConnProtocol::telnet));
    EXPECT_EQ(t.tab->status().kind, Kind::connecting);
    t.tab->connect();
    EXPECT_EQ(t.tab->status().kind, Kind::connecting);
    EXPECT_EQ(t.records.last()->starts, 1);
    // The transport must start with the size the screen has, or the host would lay out its text
    // for another width.
    EXPECT_EQ(t.records.last()->cols, t.tab->screen().columns());
    EXPECT_EQ(t.records.last()->rows, t.tab->screen().rows());

    // The plan did not say connected at once, so it is these first bytes that move the tab from
    // connecting to connected.
    t.current().deliver("login: ");
    EXPECT_EQ(t.tab->status().kind, Kind::connected);

    t.current().end("Connection closed by remote host");
    EXPECT_EQ(t.tab->status(), TerminalSession::Status::disconnected("Connection closed by remote host"));
    EXPECT_EQ(t.tab->transport(), nullptr);
    EXPECT_TRUE(t.tab->outputText().contains(
        QStringLiteral("[Connection closed by remote host — press Enter to reconnect]")));
    // The notice is yellow, on a line of its own, and the pen is reset after it.
    const TerminalScreen& screen = t.tab->screen();
    // The cursor rests on the line after the notice, so the notice is one line up. The prompt
    // "login: " came without a line break, so this row can begin with a bracket only if a break
    // was put in before the notice.
    const int row = screen.cursor().line - 1;
    EXPECT_TRUE(screen.rowText(row).startsWith('['));
    EXPECT_EQ(screen.rowCells(row)[0].attributes.foreground, TerminalColor::makeIndexed(3));
    EXPECT_FALSE(screen.rowCells(row)[0].attributes.has(TerminalAttributes::dim));
    EXPECT_EQ(screen.cursor().column, 0);
    t.tab->connect();
    // The next connect's banner goes directly under the old notice, with no blank line between
    // them.
    EXPECT_TRUE(t.tab->screen().rowText(row + 1).startsWith("Connecting somewhere"));
    t.current().end("Connection closed by remote host");

    // Enter on a disconnected tab reconnects and the CR is not sent anywhere.
    t.tab->sendUserInput("x");
    // Two connects have been made by now, the first one and the one after the end. Typing x while
    // disconnected must not add a third.
    EXPECT_EQ(t.transports.size(), 2);
    t.tab->sendUserInput("\r");
    ASSERT_EQ(t.transports.size(), 3);
    EXPECT_EQ(t.tab->status().kind, Kind::connecting);
    // The last record belongs to the third transport by now, so an empty list shows that the key
    // was used up by the reconnect.
    EXPECT_TRUE(t.sent().isEmpty());
}

TEST(TabStatus, disconnectEndsThroughTheCloseReport)
{
    FakeTab t(sessionOf(ConnProtocol::ssh), true);
    t.tab->connect();
    EXPECT_EQ(t.tab->status().kind, Kind::connected);
    t.tab->disconnect();
    // The fake reports its end from inside close(), and the text it gives there is the one the
    // status must carry.
    EXPECT_EQ(t.records.last()->closes, 1);
    EXPECT_EQ(t.tab->status(), TerminalSession::Status::disconnected("Disconnected"));
}

TEST(TabStatus, reconnectOfALiveTransportPrintsNoNoticeAndIgnoresTheOldOne)
{
    FakeTab t(sessionOf(ConnProtocol::telnet));
    t.tab->connect();
    // The data callback is copied out of this object before the second connect, since the tab may
    // delete the object then and reading the callback from it later would be too late.
    QPointer<FakeTransport> old = t.transports.first();
    t.current().deliver("hello\r\n");
    ASSERT_EQ(t.tab->status().kind, Kind::connected);

    // Keep the old transport's callbacks as a late report would find them.
    const auto oldData = old->onData;
    t.tab->connect();
    EXPECT_EQ(t.tab->status().kind, Kind::connecting);
    EXPECT_EQ(t.records.first()->closes, 1);
    // The fake's close() does report an end, so a missing notice shows that the tab did not take
    // the end of a replaced transport for its own.
    EXPECT_FALSE(t.tab->outputText().contains("press Enter to reconnect"));

    // Late output and a late end of the replaced transport change nothing.
    oldData("late output\r\n");
    // Bytes from the current transport would have turned the status to connected, so staying at
    // connecting shows that the late ones were dropped altogether.
    EXPECT_EQ(t.tab->status().kind, Kind::connecting);
    EXPECT_FALSE(t.tab->outputText().contains("late output"));
    EXPECT_EQ(t.tab->transport(), t.transports.last().data());
}

TEST(TabStatus, aTransportThatFailsWhileStartingLeavesTheTabDisconnected)
{
    // The plan says connected at once and the start fails as well. The end reported inside start()
    // must win, so the tab may not overwrite disconnected with connected when start() returns.
    FakeTab t(sessionOf(ConnProtocol::ssh), true, true);
    t.tab->connect();
    EXPECT_EQ(t.tab->status(), TerminalSession::Status::disconnected("Connection refused"));
    EXPECT_EQ(t.tab->transport(), nullptr);
}

TEST(TabStatus, fileAndWebTabsOpenNoTransport)
{
    for (ConnProtocol p : {ConnProtocol::sftp, ConnProtocol::ftp, ConnProtocol::web}) {
        FakeTab t(sessionOf(p));
        t.tab->connect();
        // The planner is what fills this list, so an empty one shows that it was not even asked.
        // The status simply keeps its starting value.
        EXPECT_TRUE(t.transports.isEmpty());
        EXPECT_EQ(t.tab->status().kind, Kind::connecting);
    }
}

TEST(TabConnect, looksUpThePasswordAtEveryConnect)
{
    Session s = sessionOf(ConnProtocol::telnet);
    // This flag decides whether the lookup is made. The second half leaves it off, and the count
    // stays 0 although the lookup would have had an answer.
    s.savePassword = true;
    FakeTab t(s);
    t.savedPassword = "first";
    t.tab->connect();
    EXPECT_EQ(t.tab->autoLogin().password(), "first");
    t.savedPassword = "second";
    // Connects again while the first transport is still live; the password is fetched anew and not
    // kept from the first time.
    t.tab->connect();
    EXPECT_EQ(t.tab->autoLogin().password(), "second");
    EXPECT_EQ(t.lookups, 2);

    Session unsaved = sessionOf(ConnProtocol::telnet);
    FakeTab u(unsaved);
    u.savedPassword = "secret";
    u.tab->connect();
    EXPECT_FALSE(u.tab->autoLogin().password());
    EXPECT_EQ(u.lookups, 0);
}

// ---- Settings -----------------------------------------------------------------------------

TEST(TabSettings, scrollbackHasAFloorOfOneHundredLines)
{
    // Smaller values are raised to 100, so 0 gives 100, while 100 and 101 stay as they are; 101
    // shows that the limit is not rounded.
    for (auto [lines, expected] : {std::pair {0, 100}, {100, 100}, {101, 101}, {5000, 5000}}) {
        Session s = sessionOf(ConnProtocol::telnet);
        s.scrollback = lines;
        FakeTab t(s);
        EXPECT_EQ(t.tab->screen().scrollbackLimit(), expected) << lines;
        s.scrollback = 2000;
        // The new limit must reach the existing screen, not just tabs created later.
        t.tab->applySession(s);
        EXPECT_EQ(t.tab->screen().scrollbackLimit(), 2000);
    }
}

// Sizes are held between 8 and 48: 60 is stored as 48 and 4 as 8. A nullopt size leaves the 8 just
// stored in place while the name changes.
TEST(TabSettings, fontSizeIsClampedAndKeptWhenNotGiven)
{
    FakeTab t(sessionOf(ConnProtocol::telnet));
    t.tab->setFont(QStringLiteral("Mono"), 60.0);
    EXPECT_EQ(t.tab->session().fontSize, 48);
    EXPECT_EQ(t.tab->session().fontName, "Mono");
    t.tab->setFont(std::nullopt, 4.0);
    EXPECT_EQ(t.tab->session().fontSize, 8);
    t.tab->setFont(QStringLiteral("Other"), std::nullopt);
    EXPECT_EQ(t.tab->session().fontSize, 8);
    EXPECT_EQ(t.tab->session().fontName, "Other");
}

TEST(TabSettings, applySessionKeepsACustomTitleAndTheConnection)
{
    FakeTab t(sessionOf(ConnProtocol::telnet));
    t.tab->connect();
    // Starts from the tab's own session, so nothing but the edited fields differs when it is
    // applied.
    Session edited = t.tab->session();
    edited.name = "Core switch";
    edited.optionAsMeta = false;
    t.tab->applySession(edited);
    EXPECT_EQ(t.tab->title(), "Core switch");
    EXPECT_FALSE(t.tab->screen().optionAsMeta());
    // A custom title outranks the session name: applying Core switch a second time leaves Mine in
    // place.
    t.tab->setCustomTitle(QStringLiteral("Mine"));
    t.tab->applySession(edited);
    EXPECT_EQ(t.tab->title(), "Mine");
    // Still the transport of the first connect, so applying settings has not reconnected.
    EXPECT_EQ(t.transports.size(), 1);
    EXPECT_TRUE(t.tab->transport());
}

TEST(TabOutputText, dropsTrailingBlankLines)
{
    FakeTab t(sessionOf(ConnProtocol::telnet));
    // All rows are blank and dropped, yet the closing line break remains, so an empty tab gives
    // one newline and not an empty string.
    EXPECT_EQ(t.tab->outputText(), "\n");
    t.tab->connect();
    // Clears the screen and homes the cursor first, which removes the banner. After "two" comes a
    // row holding just a space and a tab, then the untouched rest of the screen; both count as
    // blank.
    t.current().deliver("\x1b[2J\x1b[Hone\r\n  \r\n\r\ntwo\r\n \t\r\n");
    EXPECT_TRUE(t.tab->outputText().endsWith("two\n"));
    EXPECT_FALSE(t.tab->outputText().endsWith("two\n\n"));
}

TEST(TabOutputText, keepsScrollbackNonAsciiAndTheLastLinesOwnBlanks)
{
    FakeTab t(sessionOf(ConnProtocol::telnet));
    t.tab->connect();
    // More lines than the screen has rows: the first ones come from the scrollback.
    QByteArray lines;
    for (int i = 1; i <= 60; ++i)
        lines += "line " + QByteArray::number(i) + " Grüße 😀 ✓\r\n";
    t.current().deliver(lines + "last  \r\n\r\n  \r\n");
    const QString text = t.tab->outputText();
    EXPECT_TRUE(text.contains(QString::fromUtf8("\nline 1 Grüße 😀 ✓\nline 2 ")))
        << text.left(120).toStdString();
    // The two spaces sent after "last" are gone from the text, and so are the blank rows below it.
    EXPECT_TRUE(text.endsWith(QString::fromUtf8("line 60 Grüße 😀 ✓\nlast\n")))
        << text.right(80).toStdString();
    // One banner, 60 numbered lines and "last" make 1 + 60 + 1 = 62 breaks, so no line was lost or
    // doubled on its way through the scrollback.
    EXPECT_EQ(text.count(QLatin1Char('\n')), 62) << "the connecting notice, 60 lines and the last";
}

// ---- End to end ---------------------------------------------------------------------------

TEST(TabEndToEnd, aSerialLineWhoseSpeedIsRefusedPlaysAnImmediateLogonStep)
{
    // The refusal is reported before the greeting; the first logon step answers it at once.
    for (const int baud : {0, -9600}) {
        QTemporaryDir dir;
        SocatProcess socat;
        // socat joins two pseudo-terminals, so what the tab writes to A can be read at B; raw and
        // echo=0 keep the terminal layer from altering or echoing it. The last argument is text
        // that socat logs once both ends are open.
        ASSERT_TRUE(socat.start(
            {"pty,raw,echo=0,link=" + dir.filePath("A"), "pty,raw,echo=0,link=" + dir.filePath("B")},
            "starting data transfer loop"))
            << socat.diagnostics().toStdString();
        // O_NOCTTY keeps the pty from becoming the controlling terminal, and O_NONBLOCK lets the
        // read loop below return when nothing has arrived.
        const int far
            = ::open(QFile::encodeName(dir.filePath("B")).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(far, 0);

        Session s = sessionOf(ConnProtocol::serial);
        s.serial.device = dir.filePath("A");
        s.serial.baud = baud;
        // The text to wait for is left empty, so the step needs no host output before it sends its
        // line.
        s.logonSteps = {ExpectSend {QUuid::createUuid(), {}, QStringLiteral("enable"), false}};
        TerminalSession::Services services;
        // Declared before the tab, so the tab is destroyed first and its settings pointer stays
        // valid until then.
        Defaults defaults(dir.filePath("defaults.json"));
        services.defaults = &defaults;
        auto tab = TerminalSession::create(s, services);
        tab->connect();
        EXPECT_TRUE(tab->outputText().contains("Warning: could not set baud"))
            << tab->outputText().toStdString();
        QByteArray received;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                char buffer[256];
                // Drains what is there on each poll; a result of 0 or -1 ends the loop. The bytes
                // add up over the polls, so the answer may arrive in pieces. The CR is not part of
                // the step's text and must have been added when it was sent.
                for (ssize_t n; (n = ::read(far, buffer, sizeof buffer)) > 0;)
                    received.append(buffer, n);
                return received.contains("enable\r");
            },
            5000))
            << received.toStdString();
        ::close(far);
    }
}

TEST(TabEndToEnd, localShellRunsEcho)
{
    const QByteArray saved = qgetenv("SHELL");
    qputenv("SHELL", "/bin/sh");
    auto tab = TerminalSession::create(sessionOf(ConnProtocol::local), sharedSettings());
    tab->connect();
    EXPECT_EQ(tab->status().kind, Kind::connected);
    // The shell works out the sum, so tab-42 cannot come from the echo of the typed line, which
    // still reads $((6*7)).
    tab->sendUserInput("echo tab-$((6*7))\r");
    EXPECT_TRUE(QTest::qWaitFor([&] { return tab->outputText().contains("tab-42"); }, 10000))
        << tab->outputText().toStdString();
    // Here the far side ends the connection: the shell exits and the tab must notice without a
    // call to disconnect().
    tab->sendUserInput("exit\r");
    EXPECT_TRUE(QTest::qWaitFor([&] { return tab->status().kind == Kind::disconnected; }, 10000));
    EXPECT_TRUE(tab->outputText().contains("press Enter to reconnect"));
    qputenv("SHELL", saved);
}

TEST(TabEndToEnd, sshTabReachesAShellPromptOfARealServer)
{
    SshServer server;
    QString error;
    if (!server.start(&error))
        GTEST_SKIP() << error.toStdString();

    Session s = sessionOf(ConnProtocol::ssh, server.host(), server.port());
    s.username = server.userName();
    s.auth = SSHAuthMethod::publicKey;
    s.identityFile = server.clientKey();
    // One option per line. They cut ssh off from the user's own setup: host keys come from the
    // test server's file alone, an unknown key is refused instead of asked about, and neither an
    // agent nor other identities are tried.
    s.extraOptions
        = QStringLiteral("UserKnownHostsFile %1\nGlobalKnownHostsFile /dev/null\nStrictHostKeyChecking yes\n"
                         "IdentityAgent none\nIdentitiesOnly yes")
              .arg(server.knownHostsFile());
    auto tab = TerminalSession::create(s, sharedSettings());
    tab->connect();
    // Connected means just that ssh was started. That the login worked is shown by the computed
    // ready-5 below.
    EXPECT_EQ(tab->status().kind, Kind::connected);
    tab->sendUserInput("PS1='vh-prompt$ '; echo ready-$((2+3))\r");
    EXPECT_TRUE(QTest::qWaitFor([&] { return tab->outputText().contains("ready-5"); }, 20000))
        << tab->outputText().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return tab->outputText().contains("vh-prompt$"); }, 5000));
    tab->disconnect();
    EXPECT_TRUE(QTest::qWaitFor([&] { return tab->status().kind == Kind::disconnected; }, 10000));
}

TEST(TabEndToEnd, telnetTabSurvivesHostOutputThatOnceEndedTheProcess)
{
    QTcpServer server;
    // Port 0 lets the system choose a free port, which serverPort() then reports.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    auto tab = TerminalSession::create(
        sessionOf(ConnProtocol::telnet, QStringLiteral("127.0.0.1"), server.serverPort()), sharedSettings());
    tab->connect();
    ASSERT_TRUE(server.waitForNewConnection(10000));
    QTcpSocket* device = server.nextPendingConnection();
    ASSERT_NE(device, nullptr);
    // Seventeen CSI parameters, C1 controls as UTF-8 at column 0, and a scroll region that the
    // window then shrinks away from.
    device->write("\x1b[" + QByteArray("1;").repeated(16) + "1m\r\n\xc2\x85\xc2\x9b\x1b[20r");
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->screen().cursor().line >= 1; }, 10000));
    // The host asked for a scroll region beginning at row 20, which lies wholly outside a screen
    // of 8 rows. The 30 lines that follow force the screen to scroll in that state.
    tab->screen().resize(80, 8);
    QByteArray more;
    for (int i = 0; i < 30; ++i)
        more += "line " + QByteArray::number(i) + "\r\n";
    device->write(more + "still-here");
    EXPECT_TRUE(QTest::qWaitFor([&] { return tab->outputText().contains("still-here"); }, 10000))
        << tab->outputText().toStdString();
    // Counting starts at 0, so 29 is the last numbered line, and the final text must stand on the
    // very next row.
    EXPECT_TRUE(tab->outputText().contains("line 29\nstill-here"));
    tab->disconnect();
}
