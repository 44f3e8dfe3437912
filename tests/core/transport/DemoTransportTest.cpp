/*
 * Drives the pretend switch behind DemoTransport, first through the contract shared by transports
 * and then in detail on a clock moved by hand. Keys go in through send, and replies come back
 * through onData once the clock has passed the reply delay, so the tests can state exact bytes and
 * exact times. They climb from line editing, history, completion and help to command replies,
 * modes and the switch's port and VLAN tables. A Demo keeps its mode, host name and tables from
 * one command to the next, so the order of commands within a test matters.
 */
#include "ManualWaitScheduler.h"
#include "TransportContract.h"

#include "core/session/DemoTransport.h"

#include <QPointer>

namespace {

// Lets the shared contract tests run against the demo switch. No clock is passed here, so
// waitReady waits for the prompt to arrive. The remote side hangs up when the switch is told to
// exit, which is why hangUp needs a transport from make first.
class DemoPeer : public TransportPeer
{
public:
    TransportPtr make() override
    {
        auto t = makeTransport<DemoTransport>();
        // The caller takes ownership of the transport. This is a QPointer, so it turns null when
        // the transport is destroyed instead of dangling.
        last = t.get();
        return t;
    }
    bool waitReady(TransportRecorder& r) override { return r.waitForData("demo-sw1>"); }
    void hangUp() override { last->send("exit\r"); }
    QString remoteEndText() const override { return "Disconnected"; }

    QPointer<DemoTransport> last;
};

INSTANTIATE_TRANSPORT_CONTRACT(Demo, [] { return std::make_unique<DemoPeer>(); });

// Expected tables are compared byte for byte, so the blanks count: Gi1/0/4 has no description and
// its Name column is filled with spaces.
const QByteArray statusHeader = "Port      Name               Status       Vlan       Duplex  Speed Type\r\n";
const QByteArray statusRows
    = "Gi1/0/1   AP-3F-East         connected    10         a-full a-1000 10/100/1000BaseTX\r\n"
      "Gi1/0/2   Printer-3F         notconnect   20           auto   auto 10/100/1000BaseTX\r\n"
      "Gi1/0/3   Desk-3-114         connected    20         a-full a-1000 10/100/1000BaseTX\r\n"
      "Gi1/0/4                      notconnect   1            auto   auto 10/100/1000BaseTX\r\n"
      "Te1/1/1   Uplink core-sw1    connected    trunk        full    10G SFP-10GBase-SR\r\n";
const QByteArray vlanHeader = "VLAN Name                             Status    Ports\r\n"
                              "---- -------------------------------- --------- ------------------\r\n";

// A fresh switch on a manual clock, past its banner.
struct Demo
{
    // Must stay declared before t, which is built with it. Members are initialised in the order of
    // their declaration.
    std::shared_ptr<ManualWaitScheduler> clock = std::make_shared<ManualWaitScheduler>();
    std::unique_ptr<DemoTransport, TransportRelease> t = makeTransport<DemoTransport>(clock);
    QList<QByteArray> chunks;
    QStringList closes;

    // The callbacks capture this, so a Demo has to stay at the address where it was built.
    // Advancing once releases the banner, and clearing chunks afterwards leaves the tests with
    // just the replies to their own keys.
    Demo()
    {
        t->onData = [this](const QByteArray& b) { chunks.append(b); };
        t->onClose = [this](const QString& m) { closes.append(m); };
        t->start(80, 24);
        clock->advance(DemoTransport::replyDelayMs);
        chunks.clear();
    }
    // Types the keys and returns every reply they brought, joined.
    QByteArray type(const QByteArray& keys)
    {
        // Clearing first makes the result belong to these keys alone. An empty result means the
        // keys brought no reply within the delay.
        chunks.clear();
        t->send(keys);
        clock->advance(DemoTransport::replyDelayMs);
        return chunks.join();
    }
    // The reply to one command line, without the echo of its characters.
    QByteArray run(const QByteArray& command)
    {
        // The echo is dropped because the second call to type clears chunks again. What remains
        // starts with the CR LF that answers Enter. The clock moves by two reply delays in all,
        // which matters to tests that count time.
        type(command);
        return type("\r");
    }
};

} // namespace

TEST(DemoTransport, bannerAndPromptArriveAsOneChunkAfterTheDelay)
{
    const auto clock = std::make_shared<ManualWaitScheduler>();
    auto t = makeTransport<DemoTransport>(clock);
    QList<QByteArray> chunks;
    t->onData = [&](const QByteArray& b) { chunks.append(b); };
    t->start(80, 24);
    // After 49 ms there is nothing; the 50th brings the whole text. Banner and prompt must come as
    // one chunk, so that the prompt isn't seen before the text above it.
    clock->advance(49);
    EXPECT_TRUE(chunks.isEmpty());
    clock->advance(1);
    ASSERT_EQ(chunks.size(), 1);
    EXPECT_EQ(
        chunks[0],
        "\r\nDemo switch \xe2\x80\x94 a pretend Cisco switch inside Vornhelm. Nothing goes over the "
        "network.\r\n"
        "Try: show ip interface brief, show interfaces status, show interface Gi1/0/1, show vlan brief, show "
        "version\r\n"
        "     configure terminal (interface, description, vlan, name, end), write memory (7 seconds "
        "\xe2\x80\x94 "
        "try the Wait Clock), exit\r\n"
        "Or click the Demo switch buttons below.\r\n\r\ndemo-sw1>");
}

TEST(DemoLineEditor, echoRedrawAndCursorMoves)
{
    Demo d;
    d.t->send("show");
    d.clock->advance(50);
    // Characters added at the end of the line are echoed one by one, each as its own chunk,
    // without a redraw.
    EXPECT_EQ(d.chunks, (QList<QByteArray> {"s", "h", "o", "w"}));
    EXPECT_EQ(d.type("\x1b[D\x1b[D"), "\x1b[D\x1b[D");
    EXPECT_EQ(d.type("x"), "\rdemo-sw1>shxow\x1b[K\x1b[2D");
    // Removing the "x" leaves 4 characters and the cursor at 2, again 2 back. The erase matters
    // here, as the old line was one character longer.
    EXPECT_EQ(d.type("\x7f"), "\rdemo-sw1>show\x1b[K\x1b[2D");
    // Ctrl-A goes to the start, so the move back is the full length of 4. Ctrl-E below redraws
    // too, but ends at the end of the text and needs no move.
    EXPECT_EQ(d.type("\x01"), "\rdemo-sw1>show\x1b[K\x1b[4D");
    EXPECT_EQ(d.type("\x08"), ""); // backspace at the start
    EXPECT_EQ(d.type("\x02"), ""); // left at column 0
    EXPECT_EQ(d.type("\x05"), "\rdemo-sw1>show\x1b[K");
    EXPECT_EQ(d.type("\x06"), ""); // right at the end
    // The other form of the arrow key, ESC O D, is understood as well, but the answer uses the ESC
    // [ form.
    EXPECT_EQ(d.type("\x1bOD"), "\x1b[D");
    // Ctrl-U empties the line and leaves just the prompt.
    EXPECT_EQ(d.type("\x15"), "\rdemo-sw1>\x1b[K");
    // Only one byte after ESC [ counts: the Delete key leaves its "~" in the line.
    EXPECT_EQ(d.type("\x1b[3~"), "~");
    EXPECT_EQ(d.t->line(), "~");
    // Bytes from 128 up and other control bytes never reach the line.
    EXPECT_EQ(d.type("\xc3\xa9\x07\x00"), "");
    EXPECT_EQ(d.t->line(), "~");
}

TEST(DemoLineEditor, historyWalk)
{
    Demo d;
    // With no history yet, Up does nothing.
    EXPECT_EQ(d.type("\x1b[A"), "");
    d.run("show vlan");
    d.run("show version");
    // A line of blanks runs but isn't remembered, so Up goes straight to the last real command.
    d.run("   ");
    EXPECT_EQ(d.t->history(), (QStringList {"show vlan", "show version"}));
    EXPECT_EQ(d.type("\x1b[A"), "\rdemo-sw1>show version\x1b[K");
    // Ctrl-P works as Up and Ctrl-N, further down, as Down. The walk stops at the oldest entry
    // without a reply; going down past the newest gives an empty line, and one more Down does
    // nothing.
    EXPECT_EQ(d.type("\x10"), "\rdemo-sw1>show vlan\x1b[K");
    EXPECT_EQ(d.type("\x1b[A"), "");
    EXPECT_EQ(d.type("\x1b[B"), "\rdemo-sw1>show version\x1b[K");
    EXPECT_EQ(d.type("\x0e"), "\rdemo-sw1>\x1b[K");
    EXPECT_EQ(d.type("\x1b[B"), "");
    EXPECT_EQ(d.t->cursor(), 0);
}

TEST(DemoLineEditor, completionTable)
{
    struct Case
    {
        QByteArray typed;
        QByteArray reply; // empty: nothing happens
        QString line;
    };
    // Tab completes the last word if exactly one known word fits, and adds a space. It takes the
    // known word's spelling, so "SHO" becomes "show ", but leaves earlier words as typed: "conf t"
    // becomes "conf terminal ". The words tried go beyond what help lists at this prompt: "sh"
    // gets no answer although help offers only show. A word that is already complete, an empty
    // word or a cursor inside the line changes nothing.
    const Case cases[] = {
        {"sho", "\rdemo-sw1>show \x1b[K", "show "},
        {"SHO", "\rdemo-sw1>show \x1b[K", "show "},
        {"sh", "", "sh"}, // "show" and "shutdown"
        {"show ru", "\rdemo-sw1>show running-config \x1b[K", "show running-config "},
        {"conf t", "\rdemo-sw1>conf terminal \x1b[K", "conf terminal "},
        {"s", "", "s"},
        {"interface", "", "interface"},
        {"interfaces", "", "interfaces"},
        {"show ", "", "show "},
        {"", "", ""},
        {"xyz", "", "xyz"},
        {"sh\x1b[D", "", "sh"}, // cursor inside the line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // A new switch per case, so that each line starts out empty.
        Demo d;
        d.type(c.typed);
        EXPECT_EQ(d.type("\t"), c.reply);
        EXPECT_EQ(d.t->line(), c.line);
    }
}

TEST(DemoLineEditor, helpKeepsTheLine)
{
    Demo d;
    d.type("sh ip");
    // The "?" is echoed but never enters the line, which is printed again after the list so that
    // typing can go on. Help goes by the first word: after "sh ip" it still lists all that can
    // follow show, not just what fits "ip".
    EXPECT_EQ(d.type("?"),
              "?\r\n"
              "  interfaces      Interface status and configuration\r\n"
              "  ip              IP information\r\n"
              "  running-config  Current operating configuration\r\n"
              "  version         System hardware and software status\r\n"
              "  vlan            VLAN information\r\n"
              "demo-sw1>sh ip");
    EXPECT_EQ(d.t->line(), "sh ip");
    Demo w;
    w.type("WR");
    // Abbreviations in capitals are understood here too. The <cr> entry says that the command can
    // also be run as it stands.
    EXPECT_EQ(w.type("?"), "?\r\n  memory    Write to NV memory\r\n  <cr>\r\ndemo-sw1>WR");
    Demo e;
    EXPECT_EQ(e.type("?"),
              "?\r\n"
              "  enable    Turn on privileged commands\r\n"
              "  exit      Exit from the EXEC\r\n"
              "  show      Show running system information\r\n"
              "  write     Write running configuration to memory\r\n"
              "demo-sw1>");
}

TEST(DemoLineEditor, enterCtrlCAndCtrlZ)
{
    Demo d;
    EXPECT_EQ(d.type("\r"), "\r\ndemo-sw1>");
    // A paste of a line with CR LF runs it, then an empty line.
    EXPECT_EQ(d.type("en\r\n"), "en\r\ndemo-sw1#\r\ndemo-sw1#");
    d.run("conf t");
    // Ctrl-C drops the line but stays in configuration mode. Ctrl-Z below leaves configuration
    // altogether, even from inside a VLAN.
    EXPECT_EQ(d.type("abc\x03"), "abc^C\r\ndemo-sw1(config)#");
    EXPECT_EQ(d.t->line(), "");
    d.run("vlan 30");
    EXPECT_EQ(d.type("\x1a"), "^Z\r\ndemo-sw1#");
    EXPECT_EQ(d.t->mode(), "exec");
}

TEST(DemoLineEditor, pretendWriteAnswersAfterSevenSecondsWithThePromptOfThatMoment)
{
    Demo d;
    d.run("conf t");
    d.run("int gi1/0/1");
    // The reply ends without a prompt, because the prompt belongs to the end of the write.
    EXPECT_EQ(d.run("wr"), "\r\nBuilding configuration...\r\n");
    d.chunks.clear();
    d.t->send("x"); // keys typed meanwhile are handled as usual
    // run has already spent one reply delay since Enter. At this point the write is one
    // millisecond short of its own delay plus a reply delay, so only the echo of "x" has arrived.
    d.clock->advance(DemoTransport::writeDelayMs - 1);
    EXPECT_EQ(d.chunks.join(), "x");
    d.clock->advance(1 + DemoTransport::replyDelayMs);
    // The "x" is still there because chunks wasn't cleared in between. The prompt shows interface
    // mode, where the switch still is.
    EXPECT_EQ(d.chunks.join(), "x[OK]\r\ndemo-sw1(config-if)#");

    // "copy run start" is a write too, in any mode; "do wr" is not.
    Demo c;
    EXPECT_EQ(c.run("copy running-config startup-config"), "\r\nBuilding configuration...\r\n");
    c.run("conf t");
    // The message quotes the command without its "do", and the mode stays as it was.
    EXPECT_EQ(c.run("do wr"),
              "\r\n% Demo switch: \"wr\" isn't one of the demo commands. Try show ip interface brief.\r\n"
              "demo-sw1(config)#");
}

TEST(DemoTransport, closeCancelsEveryPendingReply)
{
    Demo d;
    // The clock isn't moved before close, so echoes, the version text and the write are all still
    // waiting and must be dropped together.
    d.t->send("show version\r");
    d.t->send("wr\r");
    d.t->close();
    // A second close must not report the end again: one message is expected in closes. Keys sent
    // afterwards are ignored.
    d.t->close();
    d.clock->advance(DemoTransport::writeDelayMs * 2);
    d.t->send("more");
    d.clock->advance(100);
    EXPECT_TRUE(d.chunks.isEmpty());
    EXPECT_EQ(d.closes, QStringList {"Disconnected"});
}

TEST(DemoTransport, exitEndsTheSessionAfterThePrompt)
{
    for (const char* line : {"exit", "quit", "LOGOUT"}) {
        Demo d;
        EXPECT_EQ(d.run(line), "\r\ndemo-sw1>");
        // run has already used one reply delay since Enter, so this stops one millisecond before
        // the session ends. The prompt comes first and the close later, at the exit delay.
        d.clock->advance(DemoTransport::exitDelayMs - DemoTransport::replyDelayMs - 1);
        EXPECT_TRUE(d.closes.isEmpty());
        d.clock->advance(1);
        EXPECT_EQ(d.closes, QStringList {"Disconnected"});
        d.t->close();
        EXPECT_EQ(d.closes.size(), 1);
    }
    Demo c;
    c.run("conf t");
    // With "do" in front, exit is the exec command and ends the session from configuration mode. A
    // plain exit there goes up one mode, as the interpreter test shows.
    EXPECT_EQ(c.run("do exit"), "\r\ndemo-sw1(config)#");
    c.clock->advance(DemoTransport::exitDelayMs);
    EXPECT_EQ(c.closes, QStringList {"Disconnected"});
}

TEST(DemoDevice, showOutputsOfTheStartingSwitch)
{
    Demo d;
    // These replies describe one set of ports from several sides and must agree: the two
    // notconnect ports are the ones with shutdown in the configuration, and the trunk Te1/1/1
    // appears under no VLAN.
    EXPECT_EQ(d.run("show interfaces status"), "\r\n" + statusHeader + statusRows + "\r\ndemo-sw1>");
    EXPECT_EQ(d.run("show vlan brief"),
              "\r\n" + vlanHeader
                  + "1    default                          active    Gi1/0/4\r\n"
                    "10   SERVERS                          active    Gi1/0/1\r\n"
                    "20   USERS                            active    Gi1/0/2, Gi1/0/3\r\n"
                    "\r\ndemo-sw1>");
    EXPECT_EQ(d.run("show running-config"),
              "\r\nBuilding configuration...\r\n\r\n"
              "Current configuration : 1184 bytes\r\n!\r\nhostname demo-sw1\r\n!\r\n"
              "vlan 10\r\n name SERVERS\r\nvlan 20\r\n name USERS\r\n!\r\n"
              "interface GigabitEthernet1/0/1\r\n description AP-3F-East\r\n"
              " switchport access vlan 10\r\n!\r\n"
              "interface GigabitEthernet1/0/2\r\n description Printer-3F\r\n"
              " switchport access vlan 20\r\n shutdown\r\n!\r\n"
              "interface GigabitEthernet1/0/3\r\n description Desk-3-114\r\n"
              " switchport access vlan 20\r\n!\r\n"
              "interface GigabitEthernet1/0/4\r\n shutdown\r\n!\r\n"
              "interface TenGigabitEthernet1/1/1\r\n description Uplink core-sw1\r\n"
              " switchport mode trunk\r\n!\r\n"
              "interface Vlan10\r\n ip address 10.10.10.2 255.255.255.0\r\n!\r\n"
              "line vty 0 15\r\n transport input ssh\r\n!\r\nend\r\n\r\n"
              "demo-sw1>");
    EXPECT_EQ(d.run("show interface Gi1/0/1"),
              "\r\nGigabitEthernet1/0/1 is up, line protocol is up (connected)\r\n"
              "  Hardware is Gigabit Ethernet, address is 00a3.d1e4.000a\r\n"
              "  Description: AP-3F-East\r\n"
              "  MTU 1500 bytes, BW 1000000 Kbit/sec, DLY 10 usec\r\n"
              "  Full-duplex, 1000Mb/s, media type is 10/100/1000BaseTX\r\n"
              "  Last input 00:00:01, output 00:00:00, output hang never\r\n"
              "  5 minute input rate 182000 bits/sec, 31 packets/sec\r\n"
              "  5 minute output rate 96000 bits/sec, 18 packets/sec\r\n"
              "\r\ndemo-sw1>");
    // Addresses follow the place in the port table: the first port ends in 000a, this fifth one in
    // 000e, and the next port added gets 000f.
    EXPECT_EQ(d.run("sh int te1/1/1"),
              "\r\nTenGigabitEthernet1/1/1 is up, line protocol is up (connected)\r\n"
              "  Hardware is Ten Gigabit Ethernet, address is 00a3.d1e4.000e\r\n"
              "  Description: Uplink core-sw1\r\n"
              "  MTU 1500 bytes, BW 10000000 Kbit/sec, DLY 10 usec\r\n"
              "  Full-duplex, 10Gb/s, media type is SFP-10GBase-SR\r\n"
              "  Last input 00:00:01, output 00:00:00, output hang never\r\n"
              "  5 minute input rate 182000 bits/sec, 31 packets/sec\r\n"
              "  5 minute output rate 96000 bits/sec, 18 packets/sec\r\n"
              "\r\ndemo-sw1>");
    // Capitals don't matter in commands. The expected text comes from the class itself, and it has
    // to bring its own line end before the prompt, since none is added here.
    EXPECT_EQ(d.run("Show IP Interface Brief"),
              "\r\n" + DemoTransport::ipInterfaceBriefText().toUtf8() + "demo-sw1>");
    EXPECT_EQ(d.run("show version"),
              "\r\nCisco IOS XE Software, Version 17.09.04a\r\n"
              "demo-sw1 uptime is 41 weeks, 3 days, 7 hours, 12 minutes\r\n"
              "cisco C9300-48P (X86) processor\r\n\r\ndemo-sw1>");
    EXPECT_TRUE(
        d.run("show logging").startsWith("\r\nSyslog logging: enabled\r\n\r\n*Nov 11 09:14:02: %LINK-3"));
}

TEST(DemoDevice, portsNamedByCommandsJoinEveryTable)
{
    Demo d;
    // The detail of a new sixth port, which is then listed everywhere.
    EXPECT_TRUE(d.run("show interface gi1/0/7")
                    .startsWith("\r\nGigabitEthernet1/0/7 is down, line protocol is down (notconnect)\r\n"
                                "  Hardware is Gigabit Ethernet, address is 00a3.d1e4.000f\r\n"
                                "  MTU 1500 bytes, BW 1000000 Kbit/sec, DLY 10 usec\r\n"
                                "  Auto-duplex, Auto-speed, media type is 10/100/1000BaseTX\r\n"
                                "  Last input 00:00:00,"));
    // Merely asking for a valid port adds it to the tables. It starts shut down, without a
    // description and in VLAN 1, and so turns up in the status, VLAN and configuration texts.
    EXPECT_TRUE(d.run("sh int stat")
                    .endsWith("Gi1/0/7                      notconnect   1            auto   auto "
                              "10/100/1000BaseTX\r\n\r\ndemo-sw1>"));
    EXPECT_TRUE(d.run("show vlan").contains("active    Gi1/0/4, Gi1/0/7\r\n"));

    // The lines below depend on each other: interface commands act on the port chosen last, exit
    // goes back to global configuration, and name applies to VLAN 40. The hostname command works
    // from inside the VLAN mode.
    d.run("conf t");
    d.run("int gi1/0/4");
    d.run("desc A description longer than eighteen");
    d.run("no shut");
    d.run("switchport access vlan 30");
    d.run("exit");
    d.run("vlan 40");
    d.run("name Guest WiFi");
    d.run("hostname core1");
    d.run("end");
    const QByteArray status = d.run("show interfaces status");
    // The Name column holds 18 characters, so the description is cut to "A description long" here.
    // The configuration below keeps it in full. "no shut" is what turned the port to connected.
    EXPECT_TRUE(status.contains(
        "Gi1/0/4   A description long connected    30         a-full a-1000 10/100/1000BaseTX\r\n"));
    const QByteArray vlans = d.run("show vlan");
    // Port 4 moved to VLAN 30, which leaves port 7 alone in VLAN 1. Putting a port into VLAN 30
    // doesn't create that VLAN, so it gets no row of its own.
    EXPECT_TRUE(vlans.contains("1    default                          active    Gi1/0/7\r\n"));
    // A VLAN name is one word: "Guest WiFi" is stored as "Guest". Without ports the last column
    // stays empty, but the blanks before it remain.
    EXPECT_TRUE(vlans.contains("40   Guest                            active    \r\n"));
    EXPECT_FALSE(vlans.contains("30 "));
    const QByteArray config = d.run("show run");
    EXPECT_TRUE(config.contains("hostname core1\r\n"));
    EXPECT_TRUE(config.contains("vlan 40\r\n name Guest\r\n!\r\n"));
    EXPECT_TRUE(config.contains("interface GigabitEthernet1/0/4\r\n description A description longer than "
                                "eighteen\r\n switchport access vlan 30\r\n!\r\n"));
    EXPECT_TRUE(config.contains("interface GigabitEthernet1/0/7\r\n shutdown\r\n!\r\n"));
    // VLAN 1 is there from the start and is left out of the configuration.
    EXPECT_FALSE(config.contains("vlan 1\r\n"));
    EXPECT_TRUE(config.endsWith("end\r\n\r\ncore1#"));
    // The version text keeps the first host name even after the switch was renamed to core1.
    EXPECT_TRUE(d.run("show version").contains("demo-sw1 uptime"));
}

TEST(DemoDevice, interfaceNamesAreNormalised)
{
    // An empty second string stands for a refused name. Short forms, capitals, outer blanks and a
    // blank before the number are accepted. Ports run from 1 to 48 for Gi and 1 to 4 for Te,
    // without leading zeros, so 49, 0 and 07 all fail. Further words after the name are refused as
    // well, while a single "v" is too short for a VLAN.
    const std::pair<QString, QString> cases[] = {
        {"gi1/0/7", "GigabitEthernet1/0/7"},
        {"Gi 1/0/7", "GigabitEthernet1/0/7"},
        {"GIGABITETHERNET1/0/7", "GigabitEthernet1/0/7"},
        {"g1/0/48", "GigabitEthernet1/0/48"},
        {" gi1/0/10 ", "GigabitEthernet1/0/10"},
        {"te1/1/2", "TenGigabitEthernet1/1/2"},
        {"t1/1/2", "TenGigabitEthernet1/1/2"},
        {"TenGig1/1/4", "TenGigabitEthernet1/1/4"},
        {"vlan 10", "Vlan10"},
        {"vl10", "Vlan10"},
        {"gi1/0/49", ""},
        {"gi1/0/0", ""},
        {"gi1/0/07", ""},
        {"te1/1/5", ""},
        {"v 10", ""},
        {"vlan12345", ""},
        {"fa0/1", ""},
        {"gi1/0/1 status", ""},
        {"", ""},
    };
    for (const auto& [typed, full] : cases)
        EXPECT_EQ(DemoTransport::normalizeInterface(typed).value_or(QString()), full) << typed.toStdString();
}

TEST(DemoInterpreter, execAndConfigurationCommands)
{
    struct Step
    {
        QByteArray command;
        QByteArray reply; // between the leading CR LF and the prompt
        QByteArray prompt;
    };
    // Begins with the closing quote of the command that the message repeats, so the steps add it
    // right after the typed text.
    const QByteArray notDemo = "\" isn't one of the demo commands. Try show ip interface brief.\r\n";
    // One switch runs all steps in this order, so each prompt shows the mode the earlier steps led
    // to. "vlan +7" is read as the number 7 and opens that VLAN, exit returns to global
    // configuration, and "hostname core1 extra" takes only the first word. From there on the
    // prompts say core1.
    const Step steps[] = {
        {"enable", "", "demo-sw1#"},
        {"conf t", "Enter configuration commands, one per line.  End with CNTL/Z.\r\n", "demo-sw1(config)#"},
        {"show vlan", "% In config mode, put do in front: do show running-config\r\n", "demo-sw1(config)#"},
        {"shutdown", "% In config mode, put do in front: do show running-config\r\n", "demo-sw1(config)#"},
        {"description x",
         "% Demo switch: \"description x\" isn't a demo config command. Try interface Gi1/0/1, description "
         "\xe2\x80\xa6, vlan 30, name \xe2\x80\xa6, end.\r\n",
         "demo-sw1(config)#"},
        {"interface gi1/0/49",
         "% Invalid interface. Try interface Gi1/0/1 (Gi1/0/1 to Gi1/0/48, Te1/1/1 to Te1/1/4).\r\n",
         "demo-sw1(config)#"},
        {"vlan 4095", "% Invalid VLAN. Use a number from 1 to 4094.\r\n", "demo-sw1(config)#"},
        {"vlan abc", "% Invalid VLAN. Use a number from 1 to 4094.\r\n", "demo-sw1(config)#"},
        {"vlan +7", "", "demo-sw1(config-vlan)#"},
        {"exit", "", "demo-sw1(config)#"},
        {"inter te1/1/1", "", "demo-sw1(config-if)#"},
        {"switchport access vlan 20 mode trunk", "", "demo-sw1(config-if)#"},
        {"do sh int stat", "", "demo-sw1(config-if)#"},
        {"", "", "demo-sw1(config-if)#"},
        {"hostname",
         "% Demo switch: \"hostname\" isn't a demo config command. Try interface Gi1/0/1, description "
         "\xe2\x80\xa6, vlan 30, name \xe2\x80\xa6, end.\r\n",
         "demo-sw1(config-if)#"},
        {"hostname core1 extra", "", "core1(config-if)#"},
        {"end", "", "core1#"},
        {"show interface", "% Demo switch: \"show interface" + notDemo, "core1#"},
        {"show interfaces brief", "% Demo switch: \"show interfaces brief" + notDemo, "core1#"},
        {"show interface gi1/0/99", "% Invalid interface. Try show interface Gi1/0/1.\r\n", "core1#"},
        {"terminal length 0", "", "core1#"},
        {"Bogus Command", "% Demo switch: \"Bogus Command" + notDemo, "core1#"},
    };
    Demo d;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.command.toStdString());
        const QByteArray reply = d.run(s.command);
        // This reply is a whole table, so only the uplink's row is checked. It must still say
        // trunk after the step before gave an access VLAN and trunk mode in one line.
        if (s.command == "do sh int stat") {
            EXPECT_TRUE(reply.contains("Te1/1/1   Uplink core-sw1    connected    trunk"));
            continue;
        }
        EXPECT_EQ(reply, "\r\n" + s.reply + s.prompt);
    }
    // A VLAN without a given name gets one from its number, padded to four digits: 7 becomes
    // VLAN0007.
    EXPECT_EQ(d.t->vlans().value(7), "VLAN0007");

    Demo user;
    // From the ">" prompt the switch enables by itself, says so, and then goes into configuration
    // mode.
    EXPECT_EQ(user.run("conf t"),
              "\r\n(Demo switch: enable first on a real switch \xe2\x80\x94 done for you.)\r\n"
              "Enter configuration commands, one per line.  End with CNTL/Z.\r\ndemo-sw1(config)#");
    user.run("vlan 30");
    user.run("name Guests");
    user.run("exit");
    // Opening an existing VLAN again must keep its name and not put the numbered default back.
    user.run("vlan 30");
    EXPECT_EQ(user.t->vlans().value(30), "Guests");
    Demo endUser;
    // Even from the ">" prompt, "end" leads to the "#" prompt.
    EXPECT_EQ(endUser.run("end"), "\r\ndemo-sw1#");
}
