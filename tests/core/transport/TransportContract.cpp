/*
 * Runs the behaviour checks against whichever transport kind the test parameter names. SetUp takes
 * a peer from the parameter, and most tests let startReady make a transport, hook it to the
 * recorder and wait for the link. They then act on the near or the far end while Qt events are
 * processed, and judge the outcome by what the callbacks left in the recorder. The transport must
 * therefore be gone before the recorder it writes to.
 */
#include "TransportContract.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QTest>

#include <utility>

void TransportRecorder::attach(Transport& transport)
{
    transport.onData = [this](const QByteArray& bytes) {
        if (!closes.isEmpty())
            dataAfterClose = true;
        data += bytes;
    };
    transport.onClose = [this](const QString& message) { closes.append(message); };
}

bool TransportRecorder::waitForData(const QByteArray& needle, int timeoutMs)
{
    return QTest::qWaitFor([&] { return data.contains(needle); }, timeoutMs);
}

bool TransportRecorder::waitForClose(int timeoutMs)
{
    return QTest::qWaitFor([&] { return !closes.isEmpty(); }, timeoutMs);
}

void settle(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents, called outside a running event loop, leaves deferred deletions pending,
        // so they are sent by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qSleep(5);
    }
}

void TransportContract::SetUp()
{
    peer = GetParam().makePeer();
}

void TransportContract::TearDown()
{
    // recorder is declared after transport and would be destroyed first, so the transport goes
    // here, while its callbacks still have somewhere to write. The peer follows, and settle runs
    // what both left posted.
    transport.reset();
    peer.reset();
    settle(50);
}

void TransportContract::startReady()
{
    transport = peer->make();
    ASSERT_TRUE(transport);
    recorder.attach(*transport);
    transport->start(80, 24);
    ASSERT_TRUE(peer->waitReady(recorder)) << recorder.data.toStdString();
    ASSERT_TRUE(recorder.closes.isEmpty()) << recorder.closes.join(", ").toStdString();
}

TEST_P(TransportContract, carriesBytesBothWays)
{
    startReady();
    transport->send(peer->probe());
    EXPECT_TRUE(recorder.waitForData(peer->probe())) << recorder.data.toStdString();
}

TEST_P(TransportContract, closeReportsDisconnectedOnceAndNothingAfter)
{
    startReady();
    transport->close();
    ASSERT_TRUE(recorder.waitForClose());
    // Bytes may arrive up to the close report; from this snapshot on, none may.
    const QByteArray seen = recorder.data;
    transport->close();
    transport->send(peer->probe());
    transport->resize(100, 40);
    transport->sendBreak();
    settle(300);
    EXPECT_EQ(recorder.closes, QStringList {"Disconnected"});
    EXPECT_EQ(recorder.data, seen);
}

TEST_P(TransportContract, remoteEndIsReportedOnceWithItsText)
{
    startReady();
    peer->hangUp();
    ASSERT_TRUE(recorder.waitForClose(8000));
    transport->close();
    transport->send(peer->probe());
    transport->resize(100, 40);
    transport->sendBreak();
    settle(300);
    // The close() above must not add "Disconnected" after the peer's own text.
    EXPECT_EQ(recorder.closes, QStringList {peer->remoteEndText()});
    EXPECT_FALSE(recorder.dataAfterClose);
}

TEST_P(TransportContract, replacedTransportEndsWithoutReport)
{
    startReady();
    transport->onClose = nullptr;
    transport->close();
    const QByteArray seen = recorder.data;
    settle(400);
    EXPECT_TRUE(recorder.closes.isEmpty());
    EXPECT_EQ(recorder.data, seen);
}

TEST_P(TransportContract, ownerMayDropTheTransportInsideItsCallbacks)
{
    startReady();
    // Inside onClose, as the tab does.
    bool reported = false;
    transport->onClose = [&](const QString&) {
        reported = true;
        transport.reset();
    };
    transport->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return reported; }, 5000));
    EXPECT_FALSE(transport);
    settle(100);

    // Inside onData.
    recorder = {};
    startReady();
    // A null transport only shows that the owner let go; this pointer shows whether the object
    // itself was destroyed.
    QPointer<Transport> watch(transport.get());
    transport->onData = [&](const QByteArray&) { transport.reset(); };
    transport->send(peer->probe());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !transport; }, 5000));
    settle(100);
    EXPECT_TRUE(watch.isNull());
}

TEST_P(TransportContract, ownerMaySendFromInsideItsFirstDataCallback)
{
    // A logon step with an empty expect answers the very first chunk, which some transports
    // deliver from inside start().
    transport = peer->make();
    ASSERT_TRUE(transport);
    bool answered = false;
    transport->onData = [&](const QByteArray& bytes) {
        recorder.data += bytes;
        // The flag is set before send() runs, so an echo delivered from inside send() isn't
        // answered again.
        if (!std::exchange(answered, true))
            transport->send(peer->probe());
    };
    transport->onClose = [&](const QString& message) { recorder.closes.append(message); };
    transport->start(80, 24);
    ASSERT_TRUE(peer->waitReady(recorder)) << recorder.data.toStdString();
    // A peer that does not speak first is made to, by an echo.
    const int echoes = answered ? 1 : 2;
    // If nothing came during the start, the probe goes out twice: once here, and once from the
    // callback when the first echo arrives, so two echoes must return. After a greeting the
    // callback has already sent the only one.
    if (!answered)
        transport->send(peer->probe());
    EXPECT_TRUE(QTest::qWaitFor([&] { return recorder.data.count(peer->probe()) >= echoes; }, 5000))
        << recorder.data.toStdString();
    EXPECT_TRUE(answered);
    EXPECT_TRUE(recorder.closes.isEmpty()) << recorder.closes.join(", ").toStdString();
}
