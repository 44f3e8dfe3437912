/*
 * Connects TCPTransport to loopback peers, raw and Telnet, and compares the exact bytes that reach
 * each side. TcpPeer is a server in the test's own thread, so nothing moves between the ends until
 * the event loop runs, and checks wait for a byte count before comparing. TelnetLink joins such a
 * peer to a started transport with its recorder: recorder.data holds what is left after Telnet
 * commands are taken out, and peer.received holds the replies and typed bytes. Socat and a bare
 * listening socket serve the raw and time-out cases.
 */
#include "SocatProcess.h"
#include "TransportContract.h"

#include "core/session/TCPTransport.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace {

// Takes values from 0 to 255, including the zero bytes at which a plain string literal would be
// cut.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// The far end of one connection, in this process: records what arrives, echoes on request.
class TcpPeer : public QObject
{
public:
    explicit TcpPeer(bool echo = false)
        : m_echo(echo)
    {
        // Port 0 lets the system choose a free one, which port() then reads back.
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            // The socket belongs to the server. Until this runs connection is null, so write() and
            // hangUp() need waitConnected() first.
            connection = server.nextPendingConnection();
            connect(connection, &QTcpSocket::readyRead, this, [this] {
                const QByteArray b = connection->readAll();
                received += b;
                if (m_echo)
                    connection->write(b);
            });
        });
    }
    quint16 port() const { return server.serverPort(); }
    bool waitConnected()
    {
        return QTest::qWaitFor([&] { return connection != nullptr; }, 5000);
    }
    bool waitReceived(qsizetype size)
    {
        // Returns at the minimum size. Bytes beyond it may still be on their way, hence the
        // settle() calls after it in the tests.
        return QTest::qWaitFor([&] { return received.size() >= size; }, 5000);
    }
    void write(const QByteArray& b)
    {
        connection->write(b);
        // Hands the bytes to the system now instead of at the next pass of the event loop.
        connection->flush();
    }

    QTcpServer server;
    QTcpSocket* connection = nullptr;
    QByteArray received;

private:
    bool m_echo;
};

class TCPPeer : public TransportPeer
{
public:
    explicit TCPPeer(bool telnet)
        : m_telnet(telnet)
    { }
    TransportPtr make() override { return makeTransport<TCPTransport>("127.0.0.1", peer.port(), m_telnet); }
    // There is no greeting to wait for on these connections, so an accepted connection counts as
    // ready.
    bool waitReady(TransportRecorder&) override { return peer.waitConnected(); }
    // Sends what is still queued before closing, so nothing already written is lost.
    void hangUp() override { peer.connection->disconnectFromHost(); }
    QString remoteEndText() const override { return "Connection closed by remote host"; }

    TcpPeer peer {true};

private:
    bool m_telnet;
};

INSTANTIATE_TRANSPORT_CONTRACT(RawTCP, [] { return std::make_unique<TCPPeer>(false); });
INSTANTIATE_TRANSPORT_CONTRACT(Telnet, [] { return std::make_unique<TCPPeer>(true); });

// A started Telnet transport connected to an in-test peer.
struct TelnetLink
{
    TcpPeer peer;
    std::unique_ptr<TCPTransport, TransportRelease> transport;
    TransportRecorder recorder;

    explicit TelnetLink(bool telnet = true, int cols = 80, int rows = 24)
    {
        transport = makeTransport<TCPTransport>("127.0.0.1", peer.port(), telnet);
        recorder.attach(*transport);
        transport->start(cols, rows);
        // Construction ends once the server has accepted, so tests can use peer.connection at
        // once.
        EXPECT_TRUE(peer.waitConnected());
    }
    // Sends from the server and lets the transport handle it.
    void serverSends(const QByteArray& b)
    {
        peer.write(b);
        settle(60);
    }
    // Waits until the tab has at least dataSize bytes and the server replySize, however slow the
    // machine, then lets anything beyond them arrive too.
    bool waitFor(qsizetype dataSize, qsizetype replySize)
    {
        const bool arrived = QTest::qWaitFor(
            [&] { return recorder.data.size() >= dataSize && peer.received.size() >= replySize; }, 10000);
        settle(60);
        return arrived;
    }
};

} // namespace

TEST(TelnetNegotiation, answersAndFiltersAsAgreed)
{
    const int IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
    struct Case
    {
        const char* name;
        QByteArray fromServer;
        QByteArray data; // what the tab gets
        QByteArray reply; // what the server gets back
    };
    // Columns and rows go out as two bytes each, high byte first: 80 is 0, 80 and 24 is 0, 24.
    const QByteArray size8024 = bytes({IAC, SB, 31, 0, 80, 0, 24, IAC, SE});
    // The 0 marks an answer; the server's question carries a 1 in the same place.
    const QByteArray termType = bytes({IAC, SB, 24, 0}) + "XTERM-256COLOR" + bytes({IAC, SE});
    // An agreed option is answered once, so a repeated WILL draws no reply and the two sides
    // cannot loop. Refusals are repeated each time, and switching off an option that was never on
    // gets no answer. A repeated DO NAWS is the exception: no second WILL, but the size is sent
    // again.
    const Case cases[] = {
        {"doubled IAC is one data byte", "ab" + bytes({IAC, IAC}) + "cd",
         "ab\xff"
         "cd",
         ""},
        {"WILL ECHO agreed once", bytes({IAC, WILL, 1, IAC, WILL, 1}), "", bytes({IAC, DO, 1})},
        {"WILL SGA and BINARY agreed", bytes({IAC, WILL, 3, IAC, WILL, 0}), "",
         bytes({IAC, DO, 3, IAC, DO, 0})},
        {"unknown WILL refused each time", bytes({IAC, WILL, 34, IAC, WILL, 34}), "",
         bytes({IAC, DONT, 34, IAC, DONT, 34})},
        {"unknown DO refused", bytes({IAC, DO, 32}), "", bytes({IAC, WONT, 32})},
        {"DO NAWS twice: one WILL, two sizes", bytes({IAC, DO, 31, IAC, DO, 31}), "",
         bytes({IAC, WILL, 31}) + size8024 + size8024},
        {"DO TTYPE and SGA agreed", bytes({IAC, DO, 24, IAC, DO, 3}), "",
         bytes({IAC, WILL, 24, IAC, WILL, 3})},
        {"WONT after WILL", bytes({IAC, WILL, 1, IAC, WONT, 1, IAC, WONT, 5}), "",
         bytes({IAC, DO, 1, IAC, DONT, 1})},
        {"DONT after DO", bytes({IAC, DO, 0, IAC, DONT, 0, IAC, DONT, 7}), "",
         bytes({IAC, WILL, 0, IAC, WONT, 0})},
        {"terminal type asked", bytes({IAC, SB, 24, 1, IAC, SE}), "", termType},
        {"server's own size ignored", bytes({IAC, SB, 31, 0, 80, 0, 24, IAC, SE}) + "x", "x", ""},
        {"other commands dropped", "a" + bytes({IAC, 241, IAC, 249}) + "b", "ab", ""},
        {"IAC IAC inside SB stays inside", bytes({IAC, SB, 99, IAC, IAC, 1, IAC, SE}) + "z", "z", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TelnetLink link;
        link.peer.write(c.fromServer);
        // Where both sizes are zero only the settling time passes, and it must show that nothing
        // arrives.
        EXPECT_TRUE(link.waitFor(c.data.size(), c.reply.size()));
        EXPECT_EQ(link.recorder.data, c.data);
        EXPECT_EQ(link.peer.received, c.reply);
    }
}

TEST(TelnetNegotiation, sequencesSplitAcrossChunksAreJoined)
{
    TelnetLink link;
    // A 255 at the end of a chunk is held back, since only the next byte tells whether it is data
    // or starts a command.
    link.serverSends("a\xff");
    // The literal is split because b is a hex digit and would become part of the escape.
    link.serverSends("\xff"
                     "b");
    // IAC WILL without its option; the 1 follows in the next chunk and completes the request for
    // echo.
    link.serverSends("\xff\xfb");
    link.serverSends(bytes({1}));
    link.serverSends(bytes({255, 250, 24}));
    link.serverSends(bytes({1, 255}));
    link.serverSends(bytes({240}) + "c");
    // Four data bytes: a, 255, b and c. The reply is 3 bytes for DO ECHO, then 4 that open the
    // terminal type, 14 for its name and 2 that close it.
    EXPECT_TRUE(link.waitFor(4, 3 + 4 + 14 + 2));
    EXPECT_EQ(link.recorder.data,
              "a\xff"
              "bc");
    EXPECT_EQ(link.peer.received,
              bytes({255, 253, 1}) + bytes({255, 250, 24, 0}) + "XTERM-256COLOR" + bytes({255, 240}));
}

TEST(TelnetNegotiation, anEndlessSubnegotiationCannotGrowMemory)
{
    TelnetLink link;
    // Nothing ends this subnegotiation, so storage must stop at the limit while the surplus is
    // read and dropped.
    link.peer.write(bytes({255, 250, 24}) + QByteArray(200000, 'x'));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return link.transport->subBufferSize() == TCPTransport::subBufferLimit; }));
    link.serverSends(QByteArray(100000, 'y'));
    EXPECT_EQ(link.transport->subBufferSize(), TCPTransport::subBufferLimit);
    // The end marker is still recognised after the overflow: the buffer is emptied and plain data
    // flows again.
    link.peer.write(bytes({255, 240}) + "after");
    EXPECT_TRUE(link.waitFor(5, 0));
    EXPECT_EQ(link.recorder.data, "after");
    EXPECT_EQ(link.transport->subBufferSize(), 0);
}

TEST(TelnetEncoding, outgoingBytesTable)
{
    struct Case
    {
        QByteArray in;
        bool binary;
        QByteArray out;
    };
    // Outside binary mode a carriage return without a line feed gets a null after it, so \r\r\n
    // becomes \r\0\r\n: the first is alone, the second has its partner. In binary mode it goes out
    // as it is. 255 is doubled in both modes, as it would otherwise start a command.
    const Case cases[] = {
        {"\r", false, QByteArray("\r\0", 2)},
        {"\r\n", false, "\r\n"},
        {"ls\r", false, QByteArray("ls\r\0", 4)},
        {"a\rb", false, QByteArray("a\r\0b", 4)},
        {"\r\r\n", false, QByteArray("\r\0\r\n", 4)},
        {"\r", true, "\r"},
        {"\xff", false, "\xff\xff"},
        {"\xff", true, "\xff\xff"},
        {"", false, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TCPTransport::encodeTelnet(c.in, c.binary), c.out) << c.in.toHex().toStdString();
    EXPECT_EQ(TCPTransport::windowSizeReport(80, 24), bytes({255, 250, 31, 0, 80, 0, 24, 255, 240}));
    // 70000 is limited to 65535, which is 255, 255. Each 255 inside the report is doubled, so the
    // rows take four bytes and the 255 columns take three.
    EXPECT_EQ(TCPTransport::windowSizeReport(255, 70000),
              bytes({255, 250, 31, 0, 255, 255, 255, 255, 255, 255, 255, 240}));
    // A negative size becomes 0, and 256 splits into 1, 0.
    EXPECT_EQ(TCPTransport::windowSizeReport(-3, 256), bytes({255, 250, 31, 0, 0, 1, 0, 255, 240}));
}

TEST(TCPTransport, telnetSendResizeAndBreakOnTheWire)
{
    TelnetLink link;
    // The size is remembered all the same: the first report further down says 100 by 30, not the
    // 80 by 24 of the start.
    link.transport->resize(100, 30); // NAWS not agreed yet: nothing goes out
    link.transport->send("show\r");
    link.transport->send("x\r\n");
    // 6 bytes for show, its carriage return and the added null, and 3 for x\r\n.
    ASSERT_TRUE(link.peer.waitReceived(9));
    settle(50);
    EXPECT_EQ(link.peer.received, QByteArray("show\r\0x\r\n", 9));

    link.peer.received.clear();
    // NAWS and BINARY must be agreed (answers and first size sent) before the next resize.
    link.peer.write(bytes({255, 253, 31, 255, 253, 0}));
    // 3 bytes of WILL NAWS, 9 of the size report and 3 of WILL BINARY.
    ASSERT_TRUE(link.waitFor(0, 15));
    link.transport->resize(120, 40);
    link.transport->send("\r\xff");
    link.transport->sendBreak();
    // The 15 bytes above, 9 for the new size and 5 for the rest: a bare carriage return, since
    // binary is now agreed, a doubled 255 and the two-byte break command.
    ASSERT_TRUE(link.peer.waitReceived(29));
    settle(50);
    EXPECT_EQ(link.peer.received,
              bytes({255, 251, 31, 255, 250, 31, 0, 100, 0, 30, 255, 240, 255, 251, 0})
                  + bytes({255, 250, 31, 0, 120, 0, 40, 255, 240}) + bytes({13, 255, 255, 255, 243}));
}

TEST(TCPTransport, rawModePassesEveryByteBothWaysThroughSocat)
{
    const quint16 port = SocatProcess::freePort();
    SocatProcess socat;
    ASSERT_TRUE(socat.start({QStringLiteral("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr").arg(port), "EXEC:cat"},
                            "listening on"))
        << socat.diagnostics().toStdString();
    auto t = makeTransport<TCPTransport>("127.0.0.1", port, false);
    TransportRecorder r;
    r.attach(*t);
    t->start(80, 24);
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    t->sendBreak(); // nothing on a raw connection
    t->send(all + "\r" + all);
    // 256 + 1 + 256 bytes. Telnet encoding would show here as extra bytes, by doubling 255 or
    // adding a null after a carriage return.
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.data.size() >= 513; }, 5000));
    settle(100);
    EXPECT_EQ(r.data, all + "\r" + all);
    t->close();
    EXPECT_EQ(r.closes, QStringList {"Disconnected"});
}

TEST(TCPTransport, failuresAndTheRemoteEndAreReportedOnce)
{
    // A port nobody listens on.
    auto refused = makeTransport<TCPTransport>("127.0.0.1", SocatProcess::freePort(), true);
    TransportRecorder r1;
    r1.attach(*refused);
    refused->start(80, 24);
    ASSERT_TRUE(r1.waitForClose());
    EXPECT_EQ(r1.closes, QStringList {"Connection failed: Connection refused"});
    refused->close();
    // A failed connection has already been reported, so closing it afterwards adds nothing.
    EXPECT_EQ(r1.closes.size(), 1);

    // Data sent just before the close still arrives, before the report.
    TelnetLink link;
    link.peer.write("bye\r\n");
    link.peer.connection->disconnectFromHost();
    ASSERT_TRUE(link.recorder.waitForClose());
    // The data was queued before the disconnect, so it must be delivered even though the end
    // follows at once.
    EXPECT_EQ(link.recorder.data, "bye\r\n");
    EXPECT_EQ(link.recorder.closes, QStringList {"Connection closed by remote host"});
    EXPECT_TRUE(link.transport->closed());
    link.transport->close();
    settle(50);
    EXPECT_EQ(link.recorder.closes.size(), 1);
}

TEST(TCPTransport, portIsClampedAndPortZeroIsRefusedAtStart)
{
    EXPECT_EQ(TCPTransport("h", 70000, false).port(), 65535);
    // Ports are limited to the range 0 to 65535, so a negative one turns into 0, which start then
    // refuses.
    EXPECT_EQ(TCPTransport("h", -5, false).port(), 0);
    EXPECT_EQ(TCPTransport("h", 23, true).port(), 23);

    auto t = makeTransport<TCPTransport>("127.0.0.1", -5, true);
    TransportRecorder r;
    r.attach(*t);
    t->start(80, 24);
    // Reported inside start, with no connection attempted and no waiting needed.
    EXPECT_EQ(r.closes, QStringList {"Invalid port 0"});
    EXPECT_FALSE(t->closed());
}

TEST(TCPTransport, aConnectionThatIsNeverAcceptedEndsAtTheTimeOut)
{
    // A listener that never accepts, with its queue filled: further handshakes get no answer.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Even a backlog of 0 leaves room for a connection on Linux, so the queue has to be filled by
    // the sockets below.
    ASSERT_EQ(::listen(listener, 0), 0);
    // bind() was given port 0, so the port the system chose has to be read back.
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const quint16 port = ntohs(address.sin_port);
    // Kept until the end of the test, because a filler that went away could no longer hold its
    // place.
    std::vector<std::unique_ptr<QTcpSocket>> fillers;
    for (int i = 0; i < 3; ++i) {
        fillers.push_back(std::make_unique<QTcpSocket>());
        fillers.back()->connectToHost(QHostAddress::LocalHost, port);
    }
    settle(200);

    // The last argument is a short time-out that fits well within the wait below.
    auto t = makeTransport<TCPTransport>("127.0.0.1", port, true, 1);
    TransportRecorder r;
    r.attach(*t);
    t->start(80, 24);
    ASSERT_TRUE(r.waitForClose(5000));
    EXPECT_EQ(r.closes, QStringList {"Connection failed: Connection timed out"});
    ::close(listener);
}

TEST(TelnetNegotiation, echoTakenOverAfterTextHidesWhatIsTyped)
{
    const int IAC = 255, WONT = 252, WILL = 251;
    // Most servers echo from the very start: nothing is hidden then.
    TelnetLink fromStart;
    fromStart.peer.write(bytes({IAC, WILL, 1}) + "login: ");
    // 7 bytes of prompt and 3 of DO ECHO. The offer came before any text, so it is taken as
    // ordinary server echo.
    ASSERT_TRUE(fromStart.waitFor(7, 3));
    EXPECT_FALSE(fromStart.transport->isEchoHidden());

    // A line-mode server takes the echo over for the password question and hands it back after.
    TelnetLink lineMode;
    lineMode.peer.write("login: ");
    ASSERT_TRUE(lineMode.waitFor(7, 0));
    EXPECT_FALSE(lineMode.transport->isEchoHidden());
    lineMode.peer.write("Password: " + bytes({IAC, WILL, 1}));
    // 7 + 10 bytes of text, and the same 3-byte agreement, but now after text has been shown,
    // which is what marks the input as hidden.
    ASSERT_TRUE(lineMode.waitFor(17, 3));
    EXPECT_TRUE(lineMode.transport->isEchoHidden());
    lineMode.peer.write(bytes({IAC, WONT, 1}) + "\r\n$ ");
    // 4 more bytes of text make 21, and DONT ECHO brings the replies to 6.
    ASSERT_TRUE(lineMode.waitFor(21, 6));
    EXPECT_FALSE(lineMode.transport->isEchoHidden());
}
