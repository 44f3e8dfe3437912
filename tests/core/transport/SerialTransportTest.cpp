/*
 * Exercises SerialTransport on pseudo-terminals in place of serial hardware, and checks its line
 * settings and port labels as plain values. With socat, the transport opens one end of a pair
 * while an Endpoint reads and writes the other; the stalled-output test holds the master side
 * itself, so that it can stop the flow. Opening, greeting and failing happen inside start, so
 * those tests compare right after it returns, whereas data and unplugging need the event loop to
 * run. Recorders are attached before start for that reason.
 */
#include "SocatProcess.h"
#include "TransportContract.h"

#include "core/session/SerialTransport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

namespace {

// The defaults give 9600 8N1 without flow control, so a test names only what it varies.
SerialSettings line(const QString& device, int baud = 9600, int dataBits = 8, Parity parity = Parity::none,
                    int stopBits = 1, FlowControl flow = FlowControl::none)
{
    return {device, baud, dataBits, parity, stopBits, flow};
}

// One end of a pseudo-terminal held by the test, read and written without blocking.
struct Endpoint
{
    int fd = -1;
    QByteArray received;

    // Closes whatever descriptor is held, whether open() got it or a test assigned it; -1 means
    // none.
    ~Endpoint()
    {
        if (fd >= 0)
            ::close(fd);
    }
    bool open(const QString& path)
    {
        // O_NOCTTY keeps the device from becoming the controlling terminal of the test process,
        // and O_NONBLOCK lets poll() return when nothing is waiting.
        fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        return fd >= 0;
    }
    // The whole block must be taken in one call. A full buffer fails the test instead of hanging
    // it.
    void write(const QByteArray& b) { EXPECT_EQ(::write(fd, b.constData(), b.size()), b.size()); }
    void poll()
    {
        char buf[65536];
        ssize_t n;
        // Stops alike on no data, end of file and error, so callers judge by what has been
        // received.
        while ((n = ::read(fd, buf, sizeof buf)) > 0)
            received.append(buf, n);
    }
    bool waitFor(const QByteArray& needle, int timeoutMs = 5000)
    {
        return QTest::qWaitFor(
            [&] {
                // Searches all that was gathered so far, so text arriving in pieces is found. The
                // event loop runs between attempts, which lets a transport in the same thread
                // write.
                poll();
                return received.contains(needle);
            },
            timeoutMs);
    }
};

// A socat pseudo-terminal pair standing in for a serial adapter and the device behind it.
struct SocatPair
{
    QTemporaryDir dir;
    SocatProcess socat;
    // Built from dir, which therefore has to be declared first. Socat creates a link under this
    // name to its pseudo-terminal.
    QString device = dir.filePath("A");
    QString far = dir.filePath("B");

    bool start()
    {
        // The links can be opened once socat reports its transfer loop. Raw mode without echo on
        // both ends keeps socat's terminals from altering or repeating bytes.
        return socat.start({"pty,raw,echo=0,link=" + device, "pty,raw,echo=0,link=" + far},
                           "starting data transfer loop");
    }
};

class SerialPeer : public TransportPeer
{
public:
    explicit SerialPeer(int baud = 9600)
        : baud(baud)
    { }
    TransportPtr make() override
    {
        // Ends the socat of an earlier make(), since the new one uses the same link name.
        socat.kill();
        EXPECT_TRUE(socat.start({"pty,raw,echo=0,link=" + device, "EXEC:cat"}, "starting data transfer loop"))
            << socat.diagnostics().toStdString();
        return makeTransport<SerialTransport>(line(device, baud));
    }
    // The greeting ends this way, as in [Connected to ... at 9600 8N1], and comes from the
    // transport itself, not from cat.
    bool waitReady(TransportRecorder& r) override { return r.waitForData("]\r\n"); }
    void hangUp() override { socat.kill(); }
    QString remoteEndText() const override { return "Serial port closed (device unplugged?)"; }

    int baud;
    QTemporaryDir dir;
    QString device = dir.filePath("A");
    SocatProcess socat;
};

INSTANTIATE_TRANSPORT_CONTRACT(Serial, [] { return std::make_unique<SerialPeer>(); });
// The line stays open at the placeholder speed after a warning that comes before the greeting.
INSTANTIATE_TRANSPORT_CONTRACT(SerialRefusedSpeed, [] { return std::make_unique<SerialPeer>(0); });

} // namespace

TEST(SerialTransport, greetsAndCarriesEveryByteBothWaysOverASocatPair)
{
    SocatPair pair;
    ASSERT_TRUE(pair.start()) << pair.socat.diagnostics().toStdString();
    auto t = makeTransport<SerialTransport>(line(pair.device, 115200, 7, Parity::odd, 1));
    TransportRecorder r;
    r.attach(*t);
    t->start(80, 24);
    EXPECT_EQ(r.data, "[Connected to " + pair.device.toUtf8() + " at 115200 7O1]\r\n");
    ASSERT_GE(t->fd(), 0);

    Endpoint far;
    ASSERT_TRUE(far.open(pair.far));
    QByteArray all;
    // The 256 values include newline, carriage return, interrupt and XON/XOFF, which a terminal
    // outside raw mode would translate or swallow. A pseudo-terminal carries full bytes, so values
    // above 127 survive the 7 data bits asked for.
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    r.data.clear();
    far.write(all);
    EXPECT_TRUE(QTest::qWaitFor([&] { return r.data.size() >= 256; }, 5000));
    EXPECT_EQ(r.data, all);
    t->send(all);
    // An empty send must add nothing, which the exact comparison below confirms.
    t->send({});
    EXPECT_TRUE(far.waitFor(all));
    EXPECT_EQ(far.received, all);

    // The adapter goes away.
    pair.socat.kill();
    ASSERT_TRUE(r.waitForClose());
    EXPECT_EQ(r.closes, QStringList {"Serial port closed (device unplugged?)"});
    // The descriptor is given up together with the report, so the calls that follow have no line
    // to act on and must not report again.
    EXPECT_EQ(t->fd(), -1);
    t->close();
    t->sendBreak();
    t->send("x");
    settle(100);
    EXPECT_EQ(r.closes.size(), 1);
}

TEST(SerialTransport, lineTextAndLineSettingsTable)
{
    struct Case
    {
        SerialSettings settings;
        QString text;
        tcflag_t size;
        bool parity, odd, twoStops;
    };
    // The text repeats the numbers as given, while the settings fall back: data bits outside 5 to
    // 8 become CS8, and stop bits other than 2 become one. So 6N3 is still printed as 6N3 but runs
    // with a single stop bit.
    const Case cases[] = {
        {line("d"), "9600 8N1", CS8, false, false, false},
        {line("d", 9600, 7, Parity::odd, 1), "9600 7O1", CS7, true, true, false},
        {line("d", 19200, 7, Parity::even, 2), "19200 7E2", CS7, true, false, true},
        {line("d", 300, 5, Parity::none, 2), "300 5N2", CS5, false, false, true},
        {line("d", 1200, 6, Parity::none, 3), "1200 6N3", CS6, false, false, false},
        {line("d", 9600, 9, Parity::none, 0), "9600 9N0", CS8, false, false, false},
        {line("d", 9600, 4, Parity::none, 1), "9600 4N1", CS8, false, false, false},
    };
    termios base {};
    // Starts with the flags that must be cleared already set, so the checks prove that
    // lineSettings removes them and does not merely leave them alone.
    base.c_cflag = CRTSCTS | CSTOPB | PARENB | PARODD | CS5;
    base.c_iflag = IXON | IXOFF | IXANY | ICRNL;
    base.c_lflag = ICANON | ECHO;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(SerialTransport::lineText(c.settings), c.text);
        const termios t = SerialTransport::lineSettings(base, c.settings);
        EXPECT_EQ(t.c_cflag & CSIZE, c.size);
        EXPECT_EQ(bool(t.c_cflag & PARENB), c.parity);
        EXPECT_EQ(bool(t.c_cflag & PARODD), c.odd);
        EXPECT_EQ(bool(t.c_cflag & CSTOPB), c.twoStops);
        // Compared with the full mask, because a plain truth test would pass with only one of the
        // two bits set.
        EXPECT_TRUE((t.c_cflag & (CREAD | CLOCAL)) == (CREAD | CLOCAL));
        EXPECT_FALSE(t.c_cflag & CRTSCTS);
        EXPECT_FALSE(t.c_iflag & (IXON | IXOFF | IXANY | ICRNL));
        EXPECT_FALSE(t.c_lflag & (ICANON | ECHO));
        // One byte is enough to complete a read, and no timer runs.
        EXPECT_EQ(t.c_cc[VMIN], 1);
        EXPECT_EQ(t.c_cc[VTIME], 0);
        // The same speed in every row, also for 300 and 19200: lineSettings does not apply the
        // requested baud.
        EXPECT_EQ(cfgetospeed(&t), speed_t(B9600));
    }
    const termios rts
        = SerialTransport::lineSettings(base, line("d", 9600, 8, Parity::none, 1, FlowControl::rtsCts));
    EXPECT_TRUE(rts.c_cflag & CRTSCTS);
    EXPECT_FALSE(rts.c_iflag & IXON);
    const termios xon
        = SerialTransport::lineSettings(base, line("d", 9600, 8, Parity::none, 1, FlowControl::xonXoff));
    EXPECT_FALSE(xon.c_cflag & CRTSCTS);
    EXPECT_TRUE((xon.c_iflag & (IXON | IXOFF)) == (IXON | IXOFF));
    // With IXANY any character would resume stopped output, not just XON.
    EXPECT_FALSE(xon.c_iflag & IXANY);
}

TEST(SerialTransport, aRefusedSpeedWarnsBeforeTheGreetingAndAnyOtherSpeedIsSet)
{
    SocatPair pair;
    ASSERT_TRUE(pair.start());
    auto refused = makeTransport<SerialTransport>(line(pair.device, -5));
    TransportRecorder r;
    r.attach(*refused);
    refused->start(80, 24);
    // The refusal is not fatal: warning and greeting both appear, the line stays open, and the
    // greeting names the speed that was asked for.
    EXPECT_EQ(r.data,
              "\r\n[Warning: could not set baud -5: Invalid argument]\r\n[Connected to "
                  + pair.device.toUtf8() + " at -5 8N1]\r\n");
    EXPECT_TRUE(r.closes.isEmpty());
    refused->close();
    // The report is there as soon as close() returns, and the device is free for the next
    // transport.
    EXPECT_EQ(r.closes, QStringList {"Disconnected"});

    // A speed without a standard constant.
    auto custom = makeTransport<SerialTransport>(line(pair.device, 12345));
    TransportRecorder c;
    c.attach(*custom);
    custom->start(80, 24);
    // The exact match also shows that no warning preceded the greeting.
    EXPECT_EQ(c.data, "[Connected to " + pair.device.toUtf8() + " at 12345 8N1]\r\n");
}

TEST(SerialTransport, devicesThatCannotBeUsedReportWhyAndGreetNot)
{
    QTemporaryDir dir;
    QFile plain(dir.filePath("file"));
    plain.open(QIODevice::WriteOnly);
    plain.close();
    struct Case
    {
        QString device;
        QString message;
    };
    // The cases fail at different steps. An empty name is refused outright, a missing path and a
    // directory fail to open, and /dev/null and a regular file open but reject terminal settings.
    const Case cases[] = {
        {"", "No serial device selected"},
        {"/nonexistent/ttyUSB9", "Cannot open /nonexistent/ttyUSB9: No such file or directory"},
        {dir.path(), "Cannot open " + dir.path() + ": Is a directory"},
        {"/dev/null", "Cannot configure /dev/null: Inappropriate ioctl for device"},
        {plain.fileName(), "Cannot configure " + plain.fileName() + ": Inappropriate ioctl for device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device.toStdString());
        auto t = makeTransport<SerialTransport>(line(c.device));
        TransportRecorder r;
        r.attach(*t);
        t->start(80, 24);
        EXPECT_EQ(r.closes, QStringList {c.message});
        EXPECT_TRUE(r.data.isEmpty());
        EXPECT_EQ(t->fd(), -1);
        t->close(); // a failed start has nothing left to report
        t->sendBreak();
        EXPECT_EQ(r.closes.size(), 1);
    }
}

TEST(SerialTransport, aLineInUseIsRefused)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may open a device that is in exclusive use";
    SocatPair pair;
    ASSERT_TRUE(pair.start());
    // Has to stay alive while the second transport opens the device, since it holds the exclusive
    // use that makes that open fail.
    auto first = makeTransport<SerialTransport>(line(pair.device));
    first->start(80, 24);
    auto second = makeTransport<SerialTransport>(line(pair.device));
    TransportRecorder r;
    r.attach(*second);
    second->start(80, 24);
    EXPECT_EQ(r.closes, QStringList {"Cannot open " + pair.device + ": Device or resource busy"});
}

TEST(SerialTransport, aPeerThatStopsReadingFillsABoundedQueueAndOutputIsDroppedWithANotice)
{
    int master = -1, slave = -1;
    char name[256] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    ::close(slave);
    Endpoint peer;
    // From here on the peer owns the master and closes it. The slave was closed above because the
    // transport opens it by name.
    peer.fd = master;
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);

    auto t = makeTransport<SerialTransport>(
        line(QString::fromLocal8Bit(name), 9600, 8, Parity::none, 1, FlowControl::xonXoff));
    // Shortens the wait for a stalled line, and is the source of the 0.3 s in the message below.
    t->setStalledWriteMs(300);
    TransportRecorder r;
    r.attach(*t);
    t->start(80, 24);
    ASSERT_GE(t->fd(), 0);
    // With XON/XOFF flow control on, the terminal itself stops the transport's output at this
    // byte.
    peer.write("\x13"); // XOFF
    settle(100);

    // 614400 bytes fit in the queue, but a second block on top of them does not.
    const QByteArray big(600 * 1024, 'a');
    t->send(big);
    EXPECT_GT(t->queuedBytes(), 0);
    t->send(big); // past the limit: refused at once
    EXPECT_TRUE(r.data.contains("[Output not sent: the serial port is not taking output fast enough;"))
        << r.data.toStdString();
    // The notice stands for the whole queue: the part accepted earlier is dropped along with the
    // new block.
    EXPECT_EQ(t->queuedBytes(), 0);

    r.data.clear();
    // A single block stays under the limit, so this time the stall time-out discards it.
    t->send(big);
    EXPECT_TRUE(QTest::qWaitFor([&] { return r.data.contains("(flow control?)"); }, 3000));
    EXPECT_TRUE(r.data.startsWith(
        "\r\n[Output not sent: the serial port accepted nothing for 0.3 s (flow control?); "))
        << r.data.toStdString();
    EXPECT_EQ(t->queuedBytes(), 0);
    EXPECT_TRUE(r.closes.isEmpty());

    peer.write("\x11"); // XON: the line works again
    settle(100);
    // Throws away letters the terminal had already taken before the stop, so that only later
    // output is searched.
    peer.poll();
    peer.received.clear();
    t->send("after");
    EXPECT_TRUE(peer.waitFor("after"));
    t->close();
    EXPECT_EQ(r.closes, QStringList {"Disconnected"});
}

TEST(SerialPorts, labelsFollowVendorProductAndSerial)
{
    using D = SerialTransport::DeviceDetails;
    // Given out of order; the result is sorted by path.
    const QList<D> devices = {
        {"/dev/cu.usbserial-42", "Acme", "Acme Serial", "42", false},
        {"/dev/cu.usbserial-1", " Acme\t", "USB UART ", "", false},
        {"/dev/cu.usbmodem1", "", "", "42", false},
        {"/dev/cu.MyBluetoothDevice", "", "", "", false},
        {"/dev/rfcomm0", "", "", "", true},
        {"/dev/cu.Bluetooth-Incoming-Port", "", "", "", false},
        {"/dev/cu.debug-console", "Apple", "", "", false},
        {"/dev/ttyUSB0", "FTDI", "", " 7 ", false},
    };
    // Vendor and product lose surrounding blanks, and Acme is not repeated before Acme Serial. The
    // serial number is kept as it is, so " 7 " gives ( 7 ), and is left out when there is no name
    // to attach it to. Bluetooth is recognised by the flag or by the device name.
    const QList<SerialTransport::PortInfo> expected = {
        {"/dev/cu.MyBluetoothDevice", "Bluetooth \u2014 cu.MyBluetoothDevice"},
        {"/dev/cu.usbmodem1", "cu.usbmodem1"},
        {"/dev/cu.usbserial-1", "Acme USB UART \u2014 cu.usbserial-1"},
        {"/dev/cu.usbserial-42", "Acme Serial (42) \u2014 cu.usbserial-42"},
        {"/dev/rfcomm0", "Bluetooth \u2014 rfcomm0"},
        {"/dev/ttyUSB0", "FTDI ( 7 ) \u2014 ttyUSB0"},
    };
    EXPECT_EQ(SerialTransport::portsFrom(devices), expected);
    EXPECT_TRUE(SerialTransport::portsFrom({{"/dev/cu.wlan-debug", "", "", "", false}}).isEmpty());
}

TEST(SerialPorts, fallbackListingSkipsTheSameNames)
{
    QTemporaryDir dir;
    // Names starting with cu., ttyUSB and ttyACM are candidates; tty0, ttyS0 and null are not, nor
    // are the two excluded cu. names.
    for (const char* n : {"cu.usbserial-2", "cu.Bluetooth-Incoming-Port", "cu.debug-console", "ttyUSB0",
                          "ttyACM1", "tty0", "ttyS0", "null", "cu.a"}) {
        QFile f(dir.filePath(n));
        f.open(QIODevice::WriteOnly);
    }
    QStringList paths;
    for (const auto& p : SerialTransport::devicePorts(dir.path())) {
        paths.append(p.path);
        // Without device details the label is the bare file name.
        EXPECT_EQ(dir.filePath(p.label), p.path);
    }
    EXPECT_EQ(paths,
              (QStringList {dir.filePath("cu.a"), dir.filePath("cu.usbserial-2"), dir.filePath("ttyACM1"),
                            dir.filePath("ttyUSB0")}));
    EXPECT_TRUE(SerialTransport::devicePorts(dir.filePath("missing")).isEmpty());
    // The live listing and its paths agree.
    QStringList live;
    for (const auto& p : SerialTransport::availablePorts())
        live.append(p.path);
    // The ports depend on the machine, so only the agreement of the two calls can be checked.
    EXPECT_EQ(live, SerialTransport::availablePortPaths());
}
