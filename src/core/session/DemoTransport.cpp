/*
 * Plays a switch's command line inside the process, so a session can be tried without a network.
 * Incoming bytes go through a small line editor; Enter passes the finished line to the exec or
 * configuration interpreter, which changes the pretend device's state and returns text. Output is
 * never emitted directly from input: it is queued as timed events on the given clock and sent when
 * one shared timer fires. Once the session has ended, input is ignored and nothing more can be
 * queued.
 */
#include "core/session/DemoTransport.h"

#include "core/waitclock/WaitScheduler.h"

#include <QPointer>
#include <QRegularExpression>

#include <algorithm>

namespace {

const QString esc = QStringLiteral("\x1b");

// Text already as wide as the column comes back uncut and without a space, so callers shorten free
// text first. "Gi1/0/1" padded to 10 gets three spaces.
QString pad(const QString& text, int width)
{
    return text.size() >= width ? text : text + QString(width - text.size(), u' ');
}

QString shortName(const QString& full)
{
    QString s = full;
    // The longer name must go first because it contains the other one; in reverse order
    // "TenGigabitEthernet1/1/1" would become "TenGi1/1/1".
    s.replace(QStringLiteral("TenGigabitEthernet"), QStringLiteral("Te"));
    s.replace(QStringLiteral("GigabitEthernet"), QStringLiteral("Gi"));
    return s;
}

QString firstWord(const QString& text)
{
    return text.section(u' ', 0, 0, QString::SectionSkipEmpty);
}

// The words that Tab can complete, in lower case because completeWord compares them with the
// lowered input.
const QStringList completionWords {
    "enable", "show",   "exit",     "write",      "memory",         "ip",        "interface", "interfaces",
    "brief",  "status", "version",  "vlan",       "running-config", "configure", "terminal",  "description",
    "name",   "end",    "hostname", "switchport", "shutdown",
};

} // namespace

// Without a clock the demo runs on a system clock of its own. One single-shot timer serves all
// events and is set again for the earliest one.
DemoTransport::DemoTransport(std::shared_ptr<WaitScheduler> clock, QObject* parent)
    : Transport(parent)
    , m_clock(clock ? std::move(clock) : std::make_shared<SystemWaitScheduler>())
    , m_timer(std::make_unique<ClockTimer>(*m_clock, [this] { runDueEvents(); }))
{
    m_timer->setSingleShot(true);

    // The order in which ports are listed is kept apart from the ports themselves, which are
    // looked up by full name. A port needs an entry in both to appear in the tables.
    m_portOrder = {"GigabitEthernet1/0/1", "GigabitEthernet1/0/2", "GigabitEthernet1/0/3",
                   "GigabitEthernet1/0/4", "TenGigabitEthernet1/1/1"};
    m_ports["GigabitEthernet1/0/1"] = {"AP-3F-East", true, "10"};
    m_ports["GigabitEthernet1/0/2"] = {"Printer-3F", false, "20"};
    m_ports["GigabitEthernet1/0/3"] = {"Desk-3-114", true, "20"};
    m_ports["GigabitEthernet1/0/4"] = {"", false, "1"};
    m_ports["TenGigabitEthernet1/1/1"] = {"Uplink core-sw1", true, "trunk"};
    m_vlans = {{1, "default"}, {10, "SERVERS"}, {20, "USERS"}};
}

DemoTransport::~DemoTransport() = default;

// ---- Timed events -------------------------------------------------------------------------

qint64 DemoTransport::now() const
{
    return m_clock->elapsedMs();
}

void DemoTransport::schedule(int delayMs, std::function<void()> action)
{
    if (m_ended)
        return;
    // The list stays sorted by due time. With events due at 100 and 150, a new one due at 100 goes
    // between them, so a prompt cannot overtake the text queued before it.
    const qint64 due = now() + delayMs;
    // After every event due at the same time or earlier: replies keep their order.
    auto it = std::upper_bound(m_events.begin(), m_events.end(), due,
                               [](qint64 d, const Event& e) { return d < e.due; });
    m_events.insert(it, Event {due, std::move(action)});
    armTimer();
}

void DemoTransport::armTimer()
{
    // While events are being run, the loop picks up new ones itself, and runDueEvents arms the
    // timer once at its end.
    if (m_running)
        return;
    if (m_events.isEmpty()) {
        m_timer->stop();
        return;
    }
    // An event that is already overdue gives a negative difference, which is raised to 0 so that
    // it fires as soon as possible.
    m_timer->start(int(std::max<qint64>(0, m_events.first().due - now())));
}

void DemoTransport::runDueEvents()
{
    m_running = true;
    while (!m_ended && !m_events.isEmpty() && m_events.first().due <= now()) {
        // Taken out of the list before it runs, because the action may queue further events or
        // call end(), which clears the list.
        const std::function<void()> action = m_events.takeFirst().action;
        QPointer<DemoTransport> self(this);
        action();
        // A receiver of the emitted data or close signal may delete this object; after that no
        // member may be touched, not even m_running.
        if (!self)
            return;
        if (isReleased())
            break;
    }
    m_running = false;
    armTimer();
}

void DemoTransport::end()
{
    m_ended = true;
    m_events.clear();
    m_timer->stop();
}

// ---- Transport ----------------------------------------------------------------------------

void DemoTransport::start(int, int)
{
    // The terminal size is ignored, as no output here depends on it.
    sendReply(bannerText() + promptText());
}

void DemoTransport::send(const QByteArray& bytes)
{
    if (!m_ended)
        handleInput(bytes);
}

void DemoTransport::close()
{
    if (m_ended)
        return;
    // Ended before the signal goes out, so a receiver that calls close() or send() again finds
    // nothing left to do.
    end();
    emitClose(QStringLiteral("Disconnected"));
}

void DemoTransport::sendReply(const QString& text)
{
    // Converted now and sent later: the reply shows the prompt and line as they were when the key
    // was handled, even if they change during the delay.
    const QByteArray bytes = text.toUtf8();
    schedule(replyDelayMs, [this, bytes] { emitBytes(bytes); });
}

void DemoTransport::emitBytes(const QByteArray& bytes)
{
    emitData(bytes);
}

// ---- Line editor --------------------------------------------------------------------------

QString DemoTransport::promptText() const
{
    // Configuration modes show only once enabled. For a host named sw the prompts are "sw>" at
    // first, "sw#" when enabled and "sw(config-if)#" inside an interface.
    if (!m_enabled)
        return m_hostname + u'>';
    QString suffix;
    if (m_mode == u"config")
        suffix = QStringLiteral("(config)");
    else if (m_mode == u"config-if")
        suffix = QStringLiteral("(config-if)");
    else if (m_mode == u"config-vlan")
        suffix = QStringLiteral("(config-vlan)");
    return m_hostname + suffix + u'#';
}

QString DemoTransport::bannerText()
{
    return QStringLiteral(
        "\r\n"
        "Demo switch \u2014 a pretend Cisco switch inside Vornhelm. Nothing goes over the network.\r\n"
        "Try: show ip interface brief, show interfaces status, show interface Gi1/0/1, show vlan brief, show "
        "version\r\n"
        "     configure terminal (interface, description, vlan, name, end), write memory (7 seconds \u2014 "
        "try "
        "the Wait Clock), exit\r\n"
        "Or click the Demo switch buttons below.\r\n"
        "\r\n");
}

void DemoTransport::handleInput(const QByteArray& bytes)
{
    for (const char byte : bytes) {
        if (m_ended)
            return;
        // m_escState is 0 for plain input, 1 after ESC and 2 after ESC with "[" or "O". It is a
        // member, so an arrow key split over two send() calls still works: ESC, "[", "A" goes 1,
        // 2, then one step back in the history.
        if (m_escState == 2) {
            m_escState = 0;
            switch (byte) {
            case 'A':
                historyMove(-1);
                break;
            case 'B':
                historyMove(1);
                break;
            case 'C':
                cursorRight();
                break;
            case 'D':
                cursorLeft();
                break;
            default:
                break;
            }
            continue;
        }
        if (m_escState == 1) {
            // Any other byte after ESC is swallowed and plain input resumes.
            m_escState = (byte == '[' || byte == 'O') ? 2 : 0;
            continue;
        }
        handleKey(byte);
    }
}

void DemoTransport::handleKey(char byte)
{
    // char may be signed; as unsigned, bytes from 128 up compare as large values and fail the
    // printable test below instead of looking negative.
    const unsigned char b = static_cast<unsigned char>(byte);
    switch (b) {
    case 1:
        m_cursor = 0;
        redrawLine();
        return;
    case 2:
        cursorLeft();
        return;
    // Ctrl-C drops the line but stays in the current mode, whereas Ctrl-Z (26) also returns to
    // exec mode.
    case 3:
        m_line.clear();
        m_cursor = 0;
        sendReply(QStringLiteral("^C\r\n") + promptText());
        return;
    case 5:
        m_cursor = int(m_line.size());
        redrawLine();
        return;
    case 6:
        cursorRight();
        return;
    // Terminals send either 8 or 127 for the backspace key.
    case 8:
    case 127:
        if (m_cursor >= 1) {
            m_line.remove(m_cursor - 1, 1);
            --m_cursor;
            redrawLine();
        }
        return;
    case 9:
        completeWord();
        return;
    case 10:
    case 13:
        enter();
        return;
    case 14:
        historyMove(1);
        return;
    case 16:
        historyMove(-1);
        return;
    case 21:
        m_line.clear();
        m_cursor = 0;
        redrawLine();
        return;
    case 26:
        m_line.clear();
        m_cursor = 0;
        m_mode = QStringLiteral("exec");
        sendReply(QStringLiteral("^Z\r\n") + promptText());
        return;
    case 27:
        m_escState = 1;
        return;
    // Help appears at once, and the question mark is not added to the line. The whole line is
    // printed again after it, which leaves the terminal's cursor at the end, so m_cursor has to
    // move there too.
    case '?': {
        const QString help = helpText();
        sendReply(QStringLiteral("?\r\n") + help + promptText() + m_line);
        m_cursor = int(m_line.size());
        return;
    }
    default:
        break;
    }
    if (b < 32 || b > 126)
        return; // other control bytes, and everything from 128 up
    m_line.insert(m_cursor, QChar(b));
    ++m_cursor;
    // At the end of the line echoing the one character is enough; an insertion further left shifts
    // the rest and needs the whole line drawn again.
    if (m_cursor == m_line.size())
        sendReply(QString(QChar(b)));
    else
        redrawLine();
}

void DemoTransport::redrawLine()
{
    // Returns to column one, overwrites prompt and line, and erases what a longer old line left
    // behind with ESC "[K".
    QString text = u'\r' + promptText() + m_line + esc + QStringLiteral("[K");
    const int n = int(m_line.size()) - m_cursor;
    // Moves the terminal's cursor back from the end to m_cursor: for "show" with the cursor after
    // "s", n is 3. A count of 0 must not be sent, since terminals take it as 1.
    if (n >= 1)
        text += esc + QStringLiteral("[%1D").arg(n);
    sendReply(text);
}

void DemoTransport::cursorRight()
{
    // The cursor may stand just behind the last character, so its range is 0 to the line's length.
    if (m_cursor + 1 <= m_line.size()) {
        ++m_cursor;
        sendReply(esc + QStringLiteral("[C"));
    }
}

void DemoTransport::cursorLeft()
{
    if (m_cursor >= 1) {
        --m_cursor;
        sendReply(esc + QStringLiteral("[D"));
    }
}

void DemoTransport::historyMove(int step)
{
    // Positions run from 0, the oldest entry, to the history's size, which stands for a new empty
    // line. With three entries, up from 3 shows entry 2, and down from there empties the line
    // again. Steps outside the range are ignored.
    const int p = m_histPos + step;
    if (p < 0 || p > m_history.size())
        return;
    m_histPos = p;
    m_line = m_histPos == m_history.size() ? QString() : m_history[m_histPos];
    m_cursor = int(m_line.size());
    sendReply(u'\r' + promptText() + m_line + esc + QStringLiteral("[K"));
}

void DemoTransport::completeWord()
{
    // Completion works only with the cursor at the end, because the last word is cut off and
    // replaced there.
    if (m_cursor != m_line.size())
        return;
    const QString piece = m_line.split(u' ').last();
    if (piece.isEmpty())
        return;
    const QString lower = piece.toLower();
    QStringList matches;
    for (const QString& w : completionWords) {
        if (w.startsWith(lower))
            matches.append(w);
    }
    // Only a single match completes: "ver" becomes "version " with a space, while "int" fits both
    // "interface" and "interfaces" and changes nothing. A word already typed in full is left
    // alone.
    if (matches.size() != 1 || matches.first() == lower)
        return;
    m_line.chop(piece.size());
    m_line += matches.first() + u' ';
    m_cursor = int(m_line.size());
    redrawLine();
}

QString DemoTransport::helpText() const
{
    const QString t = m_line.trimmed().toLower();
    QStringList lines;
    // Chosen by how the line begins, wherever the cursor stands; anything but "sh" and "wr" gets
    // the general list.
    if (t.startsWith(u"sh")) {
        lines
            = {"  interfaces      Interface status and configuration", "  ip              IP information",
               "  running-config  Current operating configuration",
               "  version         System hardware and software status", "  vlan            VLAN information"};
    } else if (t.startsWith(u"wr")) {
        lines = {"  memory    Write to NV memory", "  <cr>"};
    } else {
        lines = {"  enable    Turn on privileged commands", "  exit      Exit from the EXEC",
                 "  show      Show running system information",
                 "  write     Write running configuration to memory"};
    }
    QString text;
    for (const QString& l : lines)
        text += l + QStringLiteral("\r\n");
    return text;
}

void DemoTransport::enter()
{
    const QString t = m_line.trimmed();
    m_line.clear();
    m_cursor = 0;
    if (!t.isEmpty())
        m_history.append(t);
    // Points behind the newest entry, so the next step up shows the command just entered.
    m_histPos = int(m_history.size());
    const QString low = t.toLower();
    // Caught before the interpreters, so saving works the same in exec and configuration modes. No
    // prompt is sent here; it comes with the "[OK]" that finishWrite queues after writeDelayMs.
    if (low.startsWith(u"wr") || low.startsWith(u"copy run") || low.startsWith(u"copy mem")) {
        sendReply(QStringLiteral("\r\nBuilding configuration...\r\n"));
        schedule(writeDelayMs, [this] { finishWrite(); });
        return;
    }
    // Must run before promptText(), because the command may change the mode, the host name or the
    // enabled state that the prompt shows.
    const QString r = runExec(t, false);
    sendReply(QStringLiteral("\r\n") + r + promptText());
}

void DemoTransport::finishWrite()
{
    sendReply(QStringLiteral("[OK]\r\n") + promptText());
}

// ---- Device ------------------------------------------------------------------------------

DemoTransport::Port& DemoTransport::portNamed(const QString& name)
{
    auto it = m_ports.find(name);
    if (it != m_ports.end())
        return *it;
    // A port named for the first time starts with default values and joins the end of the listing
    // order, so it appears in later tables.
    m_portOrder.append(name);
    return *m_ports.insert(name, Port {});
}

std::optional<QString> DemoTransport::normalizeInterface(const QString& typed)
{
    // Splits letters from the number with optional space between: "Gi 1/0/1" gives "gi" and
    // "1/0/1", and the result is "GigabitEthernet1/0/1".
    static const QRegularExpression shape(QStringLiteral("^([A-Za-z]+)\\s*([0-9/]+)$"));
    // Accepts ports 1 to 48, written without leading zeros.
    static const QRegularExpression gigabit(QStringLiteral("^1/0/([1-9]|[1-3][0-9]|4[0-8])$"));
    static const QRegularExpression tenGigabit(QStringLiteral("^1/1/[1-4]$"));
    static const QRegularExpression vlan(QStringLiteral("^[0-9]{1,4}$"));
    const QRegularExpressionMatch m = shape.match(typed.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QString kind = m.captured(1).toLower();
    const QString number = m.captured(2).trimmed();
    // Any beginning of the full name counts, down to "g". Once the kind fits, a number out of
    // range such as "gi1/0/49" is refused outright and no other kind is tried.
    if (QStringLiteral("gigabitethernet").startsWith(kind)) {
        if (gigabit.match(number).hasMatch())
            return QStringLiteral("GigabitEthernet") + number;
        return std::nullopt;
    }
    if (kind == u"te" || QStringLiteral("tengigabitethernet").startsWith(kind)) {
        if (tenGigabit.match(number).hasMatch())
            return QStringLiteral("TenGigabitEthernet") + number;
        return std::nullopt;
    }
    // One letter is enough for the two Ethernet kinds above but not for a VLAN: "v10" is refused,
    // "vl10" gives "Vlan10".
    if (kind.size() < 2)
        return std::nullopt;
    if (QStringLiteral("vlan").startsWith(kind) && vlan.match(number).hasMatch())
        return QStringLiteral("Vlan") + number;
    return std::nullopt;
}

QString DemoTransport::interfacesStatusText() const
{
    QString text
        = QStringLiteral("Port      Name               Status       Vlan       Duplex  Speed Type\r\n");
    for (const QString& name : m_portOrder) {
        const auto it = m_ports.constFind(name);
        if (it == m_ports.constEnd())
            continue;
        const Port& p = *it;
        const bool ten = name.startsWith(u"Ten");
        QString duplexSpeed;
        // The three texts have the same width of 13 characters, which keeps the type column
        // aligned.
        if (!p.up)
            duplexSpeed = QStringLiteral("  auto   auto");
        else if (ten)
            duplexSpeed = QStringLiteral("  full    10G");
        else
            duplexSpeed = QStringLiteral("a-full a-1000");
        // The widths 10, 19, 13 and 11 are those of the heading. The description is cut to 18
        // characters so that at least one space follows it.
        text += pad(shortName(name), 10) + pad(p.desc.left(18), 19)
            + pad(p.up ? QStringLiteral("connected") : QStringLiteral("notconnect"), 13) + pad(p.vlan, 11)
            + duplexSpeed + u' '
            + (ten ? QStringLiteral("SFP-10GBase-SR") : QStringLiteral("10/100/1000BaseTX"))
            + QStringLiteral("\r\n");
    }
    return text + QStringLiteral("\r\n");
}

QString DemoTransport::vlanBriefText() const
{
    QString text = QStringLiteral("VLAN Name                             Status    Ports\r\n"
                                  "---- -------------------------------- --------- ------------------\r\n");
    for (auto it = m_vlans.constBegin(); it != m_vlans.constEnd(); ++it) {
        const QString number = QString::number(it.key());
        QStringList members;
        for (const QString& name : m_portOrder) {
            const auto p = m_ports.constFind(name);
            // Compared as text, so a port whose vlan is "trunk" belongs to no VLAN's list.
            if (p != m_ports.constEnd() && p->vlan == number)
                members.append(shortName(name));
        }
        text += pad(number, 5) + pad(it.value().left(32), 33) + QStringLiteral("active    ")
            + members.join(QStringLiteral(", ")) + QStringLiteral("\r\n");
    }
    return text + QStringLiteral("\r\n");
}

QString DemoTransport::runningConfigText() const
{
    QString text
        = QStringLiteral("Building configuration...\r\n\r\nCurrent configuration : 1184 bytes\r\n!\r\n"
                         "hostname ")
        + m_hostname + QStringLiteral("\r\n!\r\n");
    for (auto it = m_vlans.constBegin(); it != m_vlans.constEnd(); ++it) {
        // VLAN 1 is the default and is left out, just as a port in VLAN 1 gets no switchport line
        // below.
        if (it.key() == 1)
            continue;
        text += QStringLiteral("vlan %1\r\n name %2\r\n").arg(it.key()).arg(it.value());
    }
    text += QStringLiteral("!\r\n");
    for (const QString& name : m_portOrder) {
        const auto it = m_ports.constFind(name);
        if (it == m_ports.constEnd())
            continue;
        // Only settings that differ from a fresh port are written. In its initial state
        // GigabitEthernet1/0/2 gives its description, "switchport access vlan 20" and "shutdown".
        text += QStringLiteral("interface ") + name + QStringLiteral("\r\n");
        if (!it->desc.isEmpty())
            text += QStringLiteral(" description ") + it->desc + QStringLiteral("\r\n");
        if (it->vlan == u"trunk")
            text += QStringLiteral(" switchport mode trunk\r\n");
        else if (it->vlan != u"1")
            text += QStringLiteral(" switchport access vlan ") + it->vlan + QStringLiteral("\r\n");
        if (!it->up)
            text += QStringLiteral(" shutdown\r\n");
        text += QStringLiteral("!\r\n");
    }
    return text
        + QStringLiteral("interface Vlan10\r\n ip address 10.10.10.2 255.255.255.0\r\n!\r\nline vty 0 15\r\n"
                         " transport input ssh\r\n!\r\nend\r\n\r\n");
}

QString DemoTransport::interfaceDetailText(const QString& name)
{
    // Must come before indexOf below: portNamed adds a port not seen so far, so its index is
    // always found.
    const Port port = portNamed(name);
    const bool ten = name.startsWith(u"Ten");
    const QString state = port.up ? QStringLiteral("up") : QStringLiteral("down");
    const int index = int(m_portOrder.indexOf(name));
    QStringList lines;
    lines << name + QStringLiteral(" is ") + state + QStringLiteral(", line protocol is ") + state
            + (port.up ? QStringLiteral(" (connected)") : QStringLiteral(" (notconnect)"));
    // The last address group is the port's index plus 10 as four hexadecimal digits: the first
    // port gives 000a, the fifth 000e.
    lines << QStringLiteral("  Hardware is ")
            + (ten ? QStringLiteral("Ten Gigabit Ethernet") : QStringLiteral("Gigabit Ethernet"))
            + QStringLiteral(", address is 00a3.d1e4.")
            + QStringLiteral("%1").arg(index + 10, 4, 16, QChar(u'0'));
    if (!port.desc.isEmpty())
        lines << QStringLiteral("  Description: ") + port.desc;
    lines << QStringLiteral("  MTU 1500 bytes, BW ")
            + (ten ? QStringLiteral("10000000") : QStringLiteral("1000000"))
            + QStringLiteral(" Kbit/sec, DLY 10 usec");
    lines << QStringLiteral("  ")
            + (port.up ? QStringLiteral("Full-duplex, ")
                       + (ten ? QStringLiteral("10Gb/s") : QStringLiteral("1000Mb/s"))
                       : QStringLiteral("Auto-duplex, Auto-speed"))
            + QStringLiteral(", media type is ")
            + (ten ? QStringLiteral("SFP-10GBase-SR") : QStringLiteral("10/100/1000BaseTX"));
    lines << QStringLiteral("  Last input 00:00:0") + (port.up ? u'1' : u'0')
            + QStringLiteral(", output 00:00:00, output hang never");
    lines << QStringLiteral("  5 minute input rate %1 bits/sec, %2 packets/sec")
                 .arg(port.up ? 182000 : 0)
                 .arg(port.up ? 31 : 0);
    lines << QStringLiteral("  5 minute output rate %1 bits/sec, %2 packets/sec")
                 .arg(port.up ? 96000 : 0)
                 .arg(port.up ? 18 : 0);
    lines << QString();
    QString text;
    for (const QString& l : lines)
        text += l + QStringLiteral("\r\n");
    return text;
}

QString DemoTransport::ipInterfaceBriefText()
{
    // Fixed text that does not follow m_ports, so changes made in configuration mode do not show
    // up here.
    return QStringLiteral(
        "Interface              IP-Address      OK? Method Status                Protocol\r\n"
        "Vlan1                  unassigned      YES NVRAM  administratively down down\r\n"
        "Vlan10                 10.10.10.1      YES NVRAM  up                    up\r\n"
        "Vlan20                 10.10.20.1      YES NVRAM  up                    up\r\n"
        "GigabitEthernet1/0/1   unassigned      YES unset  up                    up\r\n"
        "GigabitEthernet1/0/2   unassigned      YES unset  down                  down\r\n"
        "GigabitEthernet1/0/3   unassigned      YES unset  up                    up\r\n"
        "TenGigabitEthernet1/1/1 unassigned     YES unset  up                    up\r\n"
        "\r\n");
}

QString DemoTransport::versionText()
{
    return QStringLiteral("Cisco IOS XE Software, Version 17.09.04a\r\n"
                          "demo-sw1 uptime is 41 weeks, 3 days, 7 hours, 12 minutes\r\n"
                          "cisco C9300-48P (X86) processor\r\n"
                          "\r\n");
}

QString DemoTransport::logText()
{
    return QStringLiteral(
        "Syslog logging: enabled\r\n"
        "\r\n"
        "*Nov 11 09:14:02: %LINK-3-UPDOWN: Interface GigabitEthernet1/0/7, changed state to up\r\n"
        "*Nov 11 09:14:03: %LINEPROTO-5-UPDOWN: Line protocol on Interface GigabitEthernet1/0/7, changed "
        "state to "
        "up\r\n"
        "\r\n");
}

// ---- Command interpreter -----------------------------------------------------------------

QString DemoTransport::runExec(const QString& command, bool forceExec)
{
    // Outside exec mode a line belongs to the configuration interpreter, unless "do" asked for
    // exec handling through forceExec. The tests below go from top to bottom and the first that
    // fits wins, so their order decides what abbreviated commands mean.
    if (m_mode != u"exec" && !forceExec)
        return runConfig(command);
    const QString low = command.toLower();
    if (low.isEmpty())
        return {};
    // Also switches to enabled mode, since promptText shows configuration modes only then.
    if (low.startsWith(u"conf")) {
        QString reply;
        if (!m_enabled)
            reply = QStringLiteral("(Demo switch: enable first on a real switch \u2014 done for you.)\r\n");
        reply += QStringLiteral("Enter configuration commands, one per line.  End with CNTL/Z.\r\n");
        m_enabled = true;
        m_mode = QStringLiteral("config");
        return reply;
    }
    // Needs something after the interface word: "sh int gi1/0/1" matches, while "show interfaces"
    // alone and "show ip int brief" fall through to the tests below.
    static const QRegularExpression showInterface(QStringLiteral("^sh\\S*\\s+int\\S*\\s+"));
    const QRegularExpressionMatch m = showInterface.match(low);
    if (m.hasMatch()) {
        const QString rest = low.mid(m.capturedEnd()).trimmed();
        // "stat" too, so that the common "sh int stat" lists the ports rather than failing as a name.
        if (!rest.startsWith(u"stat") && !rest.startsWith(u"brief") && !rest.startsWith(u"desc")) {
            if (const auto name = normalizeInterface(rest))
                return interfaceDetailText(*name);
            return QStringLiteral("% Invalid interface. Try show interface Gi1/0/1.\r\n");
        }
    }
    if (low.startsWith(u"en")) {
        m_enabled = true;
        return {};
    }
    if (low == u"exit" || low == u"quit" || low == u"logout") {
        // Delayed so that the reply to this command is queued first. When it fires, end() drops
        // whatever is still waiting, and the close signal comes last because its receiver may
        // delete this object.
        schedule(exitDelayMs, [this] {
            end();
            emitClose(QStringLiteral("Disconnected"));
        });
        return {};
    }
    const bool show = low.startsWith(u"sh");
    // Tested before the port status table, because a line with "ip int" also contains "int".
    if (show && low.contains(u"ip int"))
        return ipInterfaceBriefText();
    if (show && low.contains(u"int") && low.contains(u"stat"))
        return interfacesStatusText();
    if (show && low.contains(u"vlan"))
        return vlanBriefText();
    if (show && low.contains(u"run"))
        return runningConfigText();
    // Terminal settings such as "terminal length 0" are accepted silently and have no effect.
    if (low.startsWith(u"term"))
        return {};
    if (show && low.contains(u"log"))
        return logText();
    if (show && low.contains(u"ver"))
        return versionText();
    return QStringLiteral("% Demo switch: \"") + command
        + QStringLiteral("\" isn't one of the demo commands. Try show ip interface brief.\r\n");
}

QString DemoTransport::runConfig(const QString& command)
{
    const QString t = command.trimmed();
    if (t.isEmpty())
        return {};
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    // Commands are matched on the lowered text with single spaces, while `rest` is cut from the
    // original so that names keep their case: "DESC Uplink A" gives "desc" and "Uplink A".
    const QString norm = t.toLower().replace(whitespace, QStringLiteral(" "));
    const QString first = firstWord(norm);
    const qsizetype space = t.indexOf(u' ');
    const QString rest = space < 0 ? QString() : t.mid(space + 1).trimmed();

    if (norm == u"end") {
        m_mode = QStringLiteral("exec");
        return {};
    }
    if (norm == u"exit") {
        // Goes up one level: from an interface or VLAN to "config", and from "config" to exec.
        m_mode = m_mode == u"config" ? QStringLiteral("exec") : QStringLiteral("config");
        return {};
    }
    // The flag is essential: without it runExec would send the line straight back here, as the
    // mode is still a configuration mode.
    if (first == u"do")
        return runExec(rest, true);
    // Accepts each beginning of "interface" from "int" on, but not "in" or "interfaces".
    static const QRegularExpression interfaceWord(QStringLiteral("^int(e(r(f(a(c(e)?)?)?)?)?)?$"));
    if (interfaceWord.match(first).hasMatch()) {
        const auto name = normalizeInterface(rest);
        if (!name)
            return QStringLiteral(
                "% Invalid interface. Try interface Gi1/0/1 (Gi1/0/1 to Gi1/0/48, Te1/1/1 to Te1/1/4).\r\n");
        m_mode = QStringLiteral("config-if");
        // Remembered for the commands that follow in this mode; the port itself is created at once
        // if it is new.
        m_ifName = *name;
        portNamed(*name);
        return {};
    }
    if (first == u"vlan") {
        static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+$"));
        bool ok = false;
        // The pattern admits digits with an optional sign and nothing else. A number too large for
        // 64 bits leaves ok false and is refused like one out of range.
        const qlonglong n = number.match(rest).hasMatch() ? rest.toLongLong(&ok) : 0;
        if (!ok || n < 1 || n > 4094)
            return QStringLiteral("% Invalid VLAN. Use a number from 1 to 4094.\r\n");
        m_mode = QStringLiteral("config-vlan");
        // Stored from the parsed number, so "0030" becomes "30". A new VLAN is named with four
        // digits, here "VLAN0030"; an existing one keeps its name.
        m_vlanID = QString::number(n);
        if (!m_vlans.contains(int(n)))
            m_vlans.insert(int(n), QStringLiteral("VLAN%1").arg(n, 4, 10, QChar(u'0')));
        return {};
    }
    // Works in every configuration mode and takes only the first word; without a name it falls
    // through to the message at the end.
    if (first == u"hostname" && !rest.isEmpty()) {
        m_hostname = firstWord(rest);
        return {};
    }
    if (m_mode == u"config-if") {
        Port& p = portNamed(m_ifName);
        if (first.startsWith(u"desc")) {
            // An empty rest clears the description.
            p.desc = rest;
            return {};
        }
        if (norm == u"shutdown" || norm == u"shut") {
            p.up = false;
            return {};
        }
        if (norm == u"no shutdown" || norm == u"no shut") {
            p.up = true;
            return {};
        }
        // Any line beginning with "sw" is accepted. "switchport access vlan 30" stores "30",
        // "switchport mode trunk" stores "trunk", and other forms leave the port's VLAN as it was.
        if (first.startsWith(u"sw")) {
            static const QRegularExpression access(QStringLiteral("access vlan (\\d+)"));
            QString v = p.vlan;
            const QRegularExpressionMatch a = access.match(norm);
            if (a.hasMatch())
                v = a.captured(1);
            if (norm.contains(u"mode trunk"))
                v = QStringLiteral("trunk");
            p.vlan = v;
            return {};
        }
    }
    if (m_mode == u"config-vlan" && first == u"name" && !rest.isEmpty()) {
        // m_vlanID was set on entering this mode, so the name goes to that VLAN; of "name Guest
        // Net" only "Guest" is kept.
        m_vlans[m_vlanID.toInt()] = firstWord(rest);
        return {};
    }
    // Reached only when no configuration command fitted, and points to "do" rather than calling
    // the command unknown.
    if (first.startsWith(u"sh"))
        return QStringLiteral("% In config mode, put do in front: do show running-config\r\n");
    return QStringLiteral("% Demo switch: \"") + t
        + QStringLiteral(
               "\" isn't a demo config command. Try interface Gi1/0/1, description \u2026, vlan 30, name "
               "\u2026, end.\r\n");
}
