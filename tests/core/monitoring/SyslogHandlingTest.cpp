/*
 * Follows syslog messages from the sockets to the model's list, its pending file lines and its
 * alarms. The first tests open a real receiver on loopback and send to it with the logger program
 * and raw sockets; the later ones call handleSyslog directly and need no network. Arrival is
 * asynchronous, so socket tests wait for a number of lines and then send a probe message to show
 * that nothing extra came before it. The list is newest first, so the latest message is at index
 * 0.
 */
#include "LoopbackPeers.h"
#include "MonitoringFixture.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <sys/socket.h>

namespace {

// Builds a rule with just a name, a pattern and a level; its other fields keep their defaults.
MonitorRule alarmRule(const char* pattern, const char* level = "major")
{
    MonitorRule rule;
    rule.name = "test";
    rule.pattern = QString::fromUtf8(pattern);
    rule.level = QString::fromUtf8(level);
    return rule;
}

class SyslogHandlingTest
    : public ::testing::Test
    , public MonitoringFixture
{
protected:
    // Receiver on, on a free loopback port.
    std::unique_ptr<MonitoringModel> listening(bool tcp)
    {
        auto model = make();
        MonitorConfig config = model->config();
        config.syslogOn = true;
        config.syslogTCP = tcp;
        config.syslogPort = LoopbackPeers::freePort();
        // An empty list switches all rules off. Leaving it unset would put the default rules in
        // force, and messages could raise alarms.
        config.rules = QList<MonitorRule> {};
        model->setConfig(config);
        // Opens the listeners directly, without the delay that start() puts before them. The model
        // therefore does not count as started.
        model->startSyslog();
        return model;
    }

    static bool waitForLines(MonitoringModel& model, qsizetype count, int ms = 5000)
    {
        // At least `count` lines are enough here, so a test that cares about extra messages must
        // compare the exact size afterwards.
        return QTest::qWaitFor([&] { return model.syslog().size() >= count; }, ms);
    }

    static void runLogger(const QStringList& arguments)
    {
        QProcess logger;
        logger.start(QStringLiteral("logger"), arguments);
        // This blocks without running the event loop of this thread, and gives up after 10 s. If
        // logger fails, its own error text goes into the test output.
        ASSERT_TRUE(logger.waitForFinished(10000));
        ASSERT_EQ(logger.exitCode(), 0) << logger.readAllStandardError().toStdString();
    }
};

TEST_F(SyslogHandlingTest, LoggerOverUdpAndTcpInBothFormats)
{
    for (const bool tcp : {false, true}) {
        auto model = listening(tcp);
        ASSERT_EQ(model->syslogError(), "") << tcp;
        ASSERT_TRUE(model->syslogListening());
        // The port is taken from the listener, which also proves that it is open. Dereferencing is
        // allowed because the line above asserted a value.
        const QString port = QString::number(*model->syslogListening());
        const QString transport = tcp ? "--tcp" : "--udp";
        runLogger({"--server", "127.0.0.1", "--port", port, transport, "--rfc3164", "-p", "local0.err", "-t",
                   "probe", "first message"});
        runLogger({"--server", "127.0.0.1", "--port", port, transport, "--rfc5424", "-p", "user.warning",
                   "-t", "probe", "second message"});
        ASSERT_TRUE(waitForLines(*model, 2)) << tcp;
        // A probe after them: once it is in, whatever the two messages made is in too.
        QUdpSocket probe;
        // The probe goes over UDP in the TCP round too, since turning TCP on leaves the UDP
        // listener open.
        probe.writeDatagram("<13>probe", QHostAddress::LocalHost, port.toUShort());
        ASSERT_TRUE(waitForLines(*model, 3)) << tcp;
        ASSERT_EQ(model->syslog().size(), 3) << tcp;
        EXPECT_EQ(model->syslog().at(0).raw, "<13>probe") << tcp;
        const SyslogLine second = model->syslog().at(1);
        const SyslogLine first = model->syslog().at(2);
        EXPECT_EQ(first.from, "127.0.0.1");
        // A priority is facility times 8 plus severity: local0.err is 16 * 8 + 3 = 131, so
        // severity 3, and user.warning is 1 * 8 + 4 = 12, so severity 4.
        EXPECT_EQ(first.severity, 3);
        EXPECT_EQ(first.message, "probe: first message");
        EXPECT_EQ(second.severity, 4);
        EXPECT_TRUE(second.message.endsWith("second message")) << second.message.toStdString();
        // logger names this machine; the sender is shown beside the claimed name.
        EXPECT_TRUE(first.device.endsWith(" (127.0.0.1)")) << first.device.toStdString();
        model->stop();
    }
}

TEST_F(SyslogHandlingTest, RawSocketsDatagramsAndStreams)
{
    auto model = listening(true);
    const quint16 port = quint16(*model->syslogListening());

    QUdpSocket udp;
    // Several lines in one datagram stay one message; a Latin-1 datagram is read as Latin-1.
    udp.writeDatagram("<13>one\nstill one", QHostAddress::LocalHost, port);
    udp.writeDatagram("<13>caf\xe9", QHostAddress::LocalHost, port);
    ASSERT_TRUE(waitForLines(*model, 2));
    // The older datagram is at index 1. Its line feed survives because line framing applies to
    // streams, not to datagrams.
    EXPECT_EQ(model->syslog().at(1).raw, "<13>one\nstill one");
    EXPECT_EQ(model->syslog().at(0).raw, QString::fromUtf8("<13>caf\xc3\xa9"));

    QTcpSocket tcp;
    tcp.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(tcp.waitForConnected(3000));
    // A frame cut between two reads: the whole message before it shows that the first part is read.
    tcp.write("7 <13>one9 <13>hel");
    tcp.flush();
    ASSERT_TRUE(waitForLines(*model, 3));
    // The count 9 covers "<13>hello", so "lo" completes that frame. "<13>world" then starts as a
    // line ended by CR LF, and the tail has no end at all.
    tcp.write("lo<13>world\r\n<13>tail without end");
    tcp.flush();
    // Two datagrams and three stream messages make five; the tail must not be among them.
    ASSERT_TRUE(waitForLines(*model, 5));
    EXPECT_EQ(model->syslog().at(2).raw, "<13>one");
    EXPECT_EQ(model->syslog().at(1).raw, "<13>hello");
    EXPECT_EQ(model->syslog().at(0).raw, "<13>world");
    // Our side ends; the receiver's close comes once it has dropped the connection.
    ::shutdown(int(tcp.socketDescriptor()), SHUT_WR);
    // Only the sending direction was shut, so the socket reaches this state once the receiver
    // closes its side.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tcp.state() == QAbstractSocket::UnconnectedState; }, 5000));
    udp.writeDatagram("<13>probe", QHostAddress::LocalHost, port);
    ASSERT_TRUE(waitForLines(*model, 6));
    // Five earlier messages and the probe make six. A delivered tail would make seven.
    EXPECT_EQ(model->syslog().size(), 6); // the unterminated tail is lost with the connection
    EXPECT_EQ(model->syslog().at(0).raw, "<13>probe");
}

TEST_F(SyslogHandlingTest, TcpConnectionsAreCappedAndClosedOnStop)
{
    auto model = listening(true);
    const quint16 port = quint16(*model->syslogListening());
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int i = 0; i < SyslogReceiver::maxConnections + 4; ++i) {
        clients.push_back(std::make_unique<QTcpSocket>());
        clients.back()->connectToHost(QHostAddress::LocalHost, port);
        // Clients beyond the cap connect as well, because the system completes the handshake
        // before the receiver can turn them away.
        ASSERT_TRUE(clients.back()->waitForConnected(3000));
    }
    // Those beyond the cap are closed by the receiver.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return std::count_if(
                       clients.begin(), clients.end(),
                       [](const auto& c) { return c->state() == QAbstractSocket::UnconnectedState; })
                == 4;
        },
        5000));
    // stop() has no effect on a model that was not started, and listening() opened only the
    // receiver. Hence the start just before it.
    model->start();
    model->stop();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return std::all_of(clients.begin(), clients.end(),
                               [](const auto& c) { return c->state() == QAbstractSocket::UnconnectedState; });
        },
        5000));
    EXPECT_FALSE(model->syslogListening());
}

TEST_F(SyslogHandlingTest, ListenerErrors)
{
    auto model = make();
    MonitorConfig config = model->config();
    config.syslogOn = true;

    // An impossible port number must end in an error text and no listener.
    config.syslogPort = -5;
    model->setConfig(config);
    model->startSyslog();
    EXPECT_EQ(model->syslogError(), QStringLiteral("That port isn’t valid."));
    EXPECT_FALSE(model->syslogListening());

    // Another program holds the UDP port without sharing it.
    const quint16 port = LoopbackPeers::freePort();
    {
        QUdpSocket holder;
        // Without DontShareAddress the system might let both sockets bind the port, and the error
        // would not appear.
        ASSERT_TRUE(holder.bind(QHostAddress::LocalHost, port, QAbstractSocket::DontShareAddress));
        config.syslogPort = port;
        model->setConfig(config);
        model->startSyslog();
        EXPECT_EQ(model->syslogError(),
                  QStringLiteral("Port %1 is in use by another program (another syslog server?).").arg(port));
        EXPECT_FALSE(model->syslogListening());
    }

    // A failing TCP listener leaves UDP running.
    {
        QTcpServer holder;
        // UDP and TCP ports are separate, so this holder blocks only the TCP half. The UDP holder
        // is gone with its block, which leaves that half free.
        ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, port));
        config.syslogTCP = true;
        model->setConfig(config);
        model->startSyslog();
        // The port is reported although an error is set too: the two are not exclusive, and the
        // error text says which part still works.
        EXPECT_EQ(model->syslogListening(), int(port));
        EXPECT_TRUE(model->syslogError().startsWith(QStringLiteral("TCP %1: ").arg(port)));
        EXPECT_TRUE(model->syslogError().endsWith(" (UDP is listening)."));
    }

    // Turning syslog off clears the error and listens nowhere.
    config.syslogOn = false;
    model->setConfig(config);
    model->startSyslog();
    EXPECT_EQ(model->syslogError(), "");
    EXPECT_FALSE(model->syslogListening());
}

TEST_F(SyslogHandlingTest, DeviceNames)
{
    // Two sessions share the name "edge" so that the cases can show which one a claimed name
    // refers to.
    sessions = {session("CoreSwitch", "10.0.0.1"), session("edge", "10.0.0.2"), session("edge", "10.0.0.99")};
    auto model = make();
    model->setConfig([&] {
        MonitorConfig c;
        c.rules = QList<MonitorRule> {};
        return c;
    }());
    struct Case
    {
        const char* text;
        const char* from;
        const char* device;
    };
    const Case cases[] = {
        // the claimed name matches a session in other letter case, and its host backs the claim
        {"<13>Mar  1 00:00:00 coreSWITCH x", "10.0.0.1", "CoreSwitch"},
        {"<13>Mar  1 00:00:00 EDGE x", "10.0.0.2", "edge"},
        // the same claim from another address shows that address
        {"<13>Mar  1 00:00:00 CORESWITCH x", "10.0.0.50", "CoreSwitch (10.0.0.50)"},
        // first session in order wins; the sender does not back the claim, so it is shown
        {"<13>Mar  1 00:00:00 edge x", "10.0.0.99", "edge (10.0.0.99)"},
        // a session's host named in the message
        {"<13>Mar  1 00:00:00 10.0.0.1 x", "10.0.0.1", "CoreSwitch"},
        // no host in the message: the sender's address finds the session
        {"<13>kernel: x", "10.0.0.2", "edge"},
        {"<13>kernel: x", "10.9.9.9", "10.9.9.9"},
        {"<13>Mar  1 00:00:00 unknown-box x", "10.9.9.9", "unknown-box (10.9.9.9)"},
    };
    for (const Case& c : cases) {
        // One model handles all the cases in turn, and first() is the line just added.
        model->handleSyslog(QString::fromUtf8(c.text), QString::fromUtf8(c.from));
        ASSERT_FALSE(model->syslog().isEmpty());
        EXPECT_EQ(model->syslog().first().device, QString::fromUtf8(c.device)) << c.text;
    }
}

TEST_F(SyslogHandlingTest, FileLinesSeveritiesAndSaveSwitch)
{
    auto model = make();
    MonitorConfig config;
    config.rules = QList<MonitorRule> {};
    model->setConfig(config);

    model->handleSyslog("no priority at all", "192.0.2.1");
    model->handleSyslog("<11>Mar  1 00:00:00 host tab\there", "192.0.2.1");
    ASSERT_EQ(model->pendingLog().size(), 2);
    // A message without a priority counts as severity 5, Notice. The time is the model's clock, in
    // UTC.
    EXPECT_EQ(model->pendingLog().at(0), "2025-03-01T10:00:00Z\t192.0.2.1\tNotice\tno priority at all");
    // <11> is 1 * 8 + 3, so Error. The file keeps the raw message with its priority, and the tab
    // is written as a backslash and t.
    EXPECT_EQ(model->pendingLog().at(1),
              "2025-03-01T10:00:00Z\t192.0.2.1\tError\t<11>Mar  1 00:00:00 host tab\\there");
    EXPECT_EQ(model->syslog().first().severity, 3);
    EXPECT_EQ(model->syslog().last().severity, 5);

    // A forged line break stays inside its line.
    model->handleSyslog("<13>x\n2025-03-01T10:00:00Z\t6.6.6.6\tEmergency\tforged", "192.0.2.1");
    // Handled messages gather in memory first; the flush appends them to the day's file in order
    // of arrival.
    model->flushPendingLog();
    EXPECT_TRUE(model->pendingLog().isEmpty());
    const QStringList lines = fileLines("Syslog");
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines.at(2).endsWith("<13>x\\n2025-03-01T10:00:00Z\\t6.6.6.6\\tEmergency\\tforged"));

    // Saving off stops only the file output. The list still takes the message and grows from three
    // to four.
    config.syslogSave = false;
    model->setConfig(config);
    model->handleSyslog("<13>kept in the list only", "192.0.2.1");
    EXPECT_TRUE(model->pendingLog().isEmpty());
    EXPECT_EQ(model->syslog().size(), 4);

    // Numbers outside 0 to 7 are pulled to the nearest end: 12 becomes 7 and -1 becomes 0.
    EXPECT_EQ(syslogSeverityName(12), "Debug");
    EXPECT_EQ(syslogSeverityName(-1), "Emergency");
}

TEST_F(SyslogHandlingTest, AlarmsFoldOnDigitsAndTheFirst80Characters)
{
    auto model = make();
    MonitorConfig config;
    config.rules = QList<MonitorRule> {alarmRule("/fail/", "critical")};
    model->setConfig(config);

    model->handleSyslog("<13>fan 1 failed at 1200 rpm", "192.0.2.1");
    clock->setNow(clock->now().addSecs(30));
    model->handleSyslog("<13>fan 2 failed at 900 rpm", "192.0.2.1");
    // Each run of digits in the key becomes one "#", so both messages share a key, and 30 s apart
    // is close enough to fold. The alarm then shows the newer text and does not sound again.
    ASSERT_EQ(model->alarms().size(), 1);
    EXPECT_EQ(model->alarms().first().count, 2);
    EXPECT_EQ(model->alarms().first().text, "fan 2 failed at 900 rpm");
    EXPECT_EQ(model->alarms().first().key, "sys:192.0.2.1:fan # failed at # rpm");
    EXPECT_EQ(model->alarms().first().level, "critical");
    EXPECT_EQ(sounds, QStringList {"Sosumi"});

    // 90 s later: a new alarm.
    clock->setNow(clock->now().addSecs(90));
    // The key is still the same, so only the 90 s since the last repeat make this a separate
    // alarm.
    model->handleSyslog("<13>fan 3 failed at 0 rpm", "192.0.2.1");
    EXPECT_EQ(model->alarms().size(), 2);

    // Long texts: only the first 80 characters count.
    const QString longText = "<13>fail " + QString(100, 'a');
    // After the priority the text has 105 equal characters before the last one differs, far past
    // the 80 that enter the key.
    model->handleSyslog(longText + "b", "192.0.2.1");
    model->handleSyslog(longText + "c", "192.0.2.1");
    EXPECT_EQ(model->alarms().first().count, 2);
    // The key is the "sys:" prefix with the sender, followed by exactly 80 characters of text.
    EXPECT_EQ(model->alarms().first().key.size(), QString("sys:192.0.2.1:").size() + 80);
}

TEST_F(SyslogHandlingTest, ListKeepsTheNewest2000)
{
    auto model = make();
    MonitorConfig config;
    config.rules = QList<MonitorRule> {};
    config.syslogSave = false;
    model->setConfig(config);
    // One more message than the list holds, so "message 0" is the one dropped. Saving is off to
    // keep file lines out of this.
    for (int i = 0; i < 2001; ++i)
        model->handleSyslog(QStringLiteral("<13>message %1").arg(i), "192.0.2.1");
    ASSERT_EQ(model->syslog().size(), 2000);
    EXPECT_EQ(model->syslog().first().raw, "<13>message 2000");
    EXPECT_EQ(model->syslog().last().raw, "<13>message 1");
}

TEST_F(SyslogHandlingTest, WithoutTheScriptMessagesAreDropped)
{
    auto model = make(QStringLiteral(":/no-such-monitor.js"));
    // <8> is severity 0, which the default rules turn into an alarm when the script is there.
    // Without it the message reaches neither the list, the file nor the alarms.
    model->handleSyslog("<8>panic", "192.0.2.1");
    EXPECT_TRUE(model->syslog().isEmpty());
    EXPECT_TRUE(model->pendingLog().isEmpty());
    EXPECT_TRUE(model->alarms().isEmpty());
    // Even a plain pattern is refused, since without the script no pattern can be confirmed.
    EXPECT_FALSE(model->isValidRegex("x"));
    EXPECT_TRUE(model->defaultRules().isEmpty());
}

TEST_F(SyslogHandlingTest, DefaultRulesApplyWhileTheListIsAbsent)
{
    auto model = make();
    // Unset and empty are different values here: unset means the default rules, empty means none.
    ASSERT_FALSE(model->config().rules);
    model->handleSyslog("<8>Mar  1 00:00:00 sw1 everything is on fire", "192.0.2.1");
    ASSERT_EQ(model->alarms().size(), 1);
    EXPECT_EQ(model->alarms().first().level, "critical");
    EXPECT_EQ(model->alarms().first().kind, "syslog");
    // An empty list: no rule is in force.
    MonitorConfig config;
    config.rules = QList<MonitorRule> {};
    model->setConfig(config);
    // Another device name gives another key. A repeat from sw1 could fold into the first alarm and
    // leave the count at one even with rules in force.
    model->handleSyslog("<8>Mar  1 00:00:00 sw2 everything is on fire", "192.0.2.1");
    EXPECT_EQ(model->alarms().size(), 1);
}

} // namespace
