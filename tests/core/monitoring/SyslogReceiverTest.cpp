#include "LoopbackPeers.h"
#include "ManualWaitScheduler.h"

#include "core/monitoring/SyslogReceiver.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// A receiver on a free loopback port; the test plays the main thread's side and moves the clock.
struct Receiving
{
    ManualWaitScheduler clock;
    SyslogReceiver receiver {clock, QHostAddress::LocalHost};
    quint16 port = LoopbackPeers::freePort();
    QList<SyslogReceiver::Message> messages;
    int batches = 0;
    bool acknowledge = true;

    explicit Receiving(bool tcp, qsizetype limit = SyslogReceiver::maxWaitingBytes)
    {
        receiver.setWaitingLimit(limit);
        QObject::connect(&receiver, &SyslogReceiver::received, &receiver,
                         [this](const QList<SyslogReceiver::Message>& batch) {
                             messages += batch;
                             ++batches;
                             if (acknowledge)
                                 receiver.acknowledge();
                         });
        const auto result = receiver.start(port, tcp);
        EXPECT_TRUE(result.udpError.isEmpty() && result.tcpError.isEmpty());
    }
};

TEST(SyslogReceiverTest, AUdpFloodStaysWithinItsBytesAndItsDropsAreReportedOnceASecond)
{
    constexpr qsizetype limit = 1024 * 1024;
    Receiving r(false, limit);
    // The main thread does not keep up: it holds on to its first batch.
    r.acknowledge = false;
    QSignalSpy dropped(&r.receiver, &SyslogReceiver::dropped);
    QUdpSocket sender;
    const QByteArray big = "<13>" + QByteArray(60000, 'x');
    qsizetype most = 0;
    // The receiving thread takes every datagram from the kernel as it comes.
    const auto allRead = [&] { return LoopbackPeers::udpUnread(r.port) == 0; };
    for (int i = 0; i < 400; ++i) {
        sender.writeDatagram(big, QHostAddress::LocalHost, r.port);
        if (i % 20 == 0) {
            ASSERT_TRUE(QTest::qWaitFor(allRead, 10000)) << i;
            most = std::max(most, r.receiver.waitingBytes());
        }
    }
    // Classifying the first batch can take long on a busy machine.
    ASSERT_TRUE(QTest::qWaitFor([&] { return allRead() && r.batches > 0; }, 10000));
    most = std::max(most, r.receiver.waitingBytes());
    EXPECT_EQ(dropped.count(), 0) << "drops are reported when the second is up";
    r.clock.advance(1000);
    EXPECT_EQ(dropped.count(), 1);
    EXPECT_LE(most, limit * 3 / 2);
    // Long messages are cut, with a mark.
    ASSERT_EQ(r.batches, 1);
    const QString mark = QString::fromUtf8(SyslogReceiver::cutMark);
    for (const auto& message : r.messages) {
        ASSERT_TRUE(message.classification);
        EXPECT_EQ(message.classification->raw.size(), SyslogReceiver::maxMessageLength + mark.size());
        EXPECT_TRUE(message.classification->raw.endsWith(mark));
    }
    // More drops while nothing is read: still at most one report a second.
    for (int i = 0; i < 200; ++i)
        sender.writeDatagram(big, QHostAddress::LocalHost, r.port);
    ASSERT_TRUE(QTest::qWaitFor(allRead, 10000));
    r.clock.advance(1500);
    EXPECT_LE(dropped.count(), 3);
    EXPECT_EQ(dropped.count(), 2);
    quint64 total = 0;
    for (const auto& arguments : dropped)
        total += arguments.at(0).toULongLong();
    EXPECT_GT(total, 0u);
    EXPECT_LE(total, 600u);
    // Once the main thread goes on, what waited arrives.
    r.acknowledge = true;
    r.receiver.acknowledge();
    EXPECT_TRUE(QTest::qWaitFor([&] { return r.batches > 1; }, 5000));
}

TEST(SyslogReceiverTest, TcpSendersWaitForRoomAndNothingIsLost)
{
    // Room for a few hundred lines only: the sender is held back, line by line nothing is lost.
    Receiving r(true, 256 * 1024);
    QSignalSpy dropped(&r.receiver, &SyslogReceiver::dropped);
    constexpr int count = 20000;
    std::thread sender([port = r.port] {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
            QByteArray all;
            for (int i = 0; i < count; ++i)
                all += "<13>Mar  1 00:01:02 sw1 line " + QByteArray::number(i) + " " + QByteArray(80, 'y')
                    + "\n";
            for (qsizetype sent = 0; sent < all.size();) {
                const ssize_t n = ::send(fd, all.constData() + sent, size_t(all.size() - sent), MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += n;
            }
        }
        ::close(fd);
    });
    const bool all = QTest::qWaitFor([&] { return r.messages.size() >= count; }, 60000);
    sender.join();
    ASSERT_TRUE(all) << r.messages.size();
    EXPECT_EQ(r.messages.size(), count);
    for (int i = 0; i < count; i += 997)
        EXPECT_TRUE(r.messages.at(i).classification->raw.contains(QStringLiteral(" line %1 ").arg(i))) << i;
    EXPECT_EQ(dropped.count(), 0);
}

TEST(SyslogReceiverTest, IdleTcpConnectionsAreClosedAndTheLongestIdleMakesRoom)
{
    Receiving r(true);
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int i = 0; i < SyslogReceiver::maxConnections; ++i) {
        clients.push_back(std::make_unique<QTcpSocket>());
        clients.back()->connectToHost(QHostAddress::LocalHost, r.port);
        ASSERT_TRUE(clients.back()->waitForConnected(3000));
    }
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return r.receiver.connectionCount() == SyslogReceiver::maxConnections; }));
    // One more: the first (idle longest) gives way; the newcomer is heard.
    QTcpSocket late;
    late.connectToHost(QHostAddress::LocalHost, r.port);
    ASSERT_TRUE(late.waitForConnected(3000));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return clients.front()->state() == QAbstractSocket::UnconnectedState; }, 5000));
    late.write("<13>late\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !r.messages.isEmpty(); }, 5000));
    EXPECT_EQ(clients.back()->state(), QAbstractSocket::ConnectedState);

    // Silence beyond the idle limit closes a connection; a talking one stays.
    r.receiver.setTcpIdleLimit(std::chrono::milliseconds(400));
    for (int i = 0; i < 12; ++i) {
        const qsizetype before = r.messages.size();
        late.write("<13>still here\n");
        ASSERT_TRUE(QTest::qWaitFor([&] { return r.messages.size() > before; }, 5000)) << i;
        r.clock.advance(100);
    }
    // Asked on the receiving thread, after the checks the clock set off.
    EXPECT_EQ(r.receiver.connectionCount(), 1);
    EXPECT_EQ(late.state(), QAbstractSocket::ConnectedState);
    late.write("<13>heard\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return r.messages.last().classification->raw == "<13>heard"; }, 5000));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return clients.back()->state() == QAbstractSocket::UnconnectedState; }, 5000));
}

} // namespace
