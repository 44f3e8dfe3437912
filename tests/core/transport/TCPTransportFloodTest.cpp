#include "SocatProcess.h"

#include "core/session/TCPTransport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// A peer that sends a file as fast as the connection takes it, to a reader slower than the
// connection: each pass of the event loop hands over a bounded slice, whatever the system holds,
// and the stream still arrives whole, followed by the end.
TEST(TCPTransport, aFloodingPeerIsReadInBoundedSlicesPerPass)
{
    QTemporaryDir dir;
    QByteArray text;
    for (int i = 0; text.size() < 16 * 1000 * 1000; ++i)
        text += "GigabitEthernet1/0/" + QByteArray::number(i % 48 + 1) + " is up, line protocol is up\r\n";
    QFile file(dir.filePath("flood.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
    file.close();
    SocatProcess socat;
    const quint16 port = SocatProcess::freePort();
    ASSERT_TRUE(socat.start({"-u", "OPEN:" + file.fileName() + ",rdonly",
                             QStringLiteral("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr").arg(port)},
                            "listening on"))
        << socat.diagnostics().toStdString();

    TransportPtr transport = makeTransport<TCPTransport>("127.0.0.1", port, false);
    QByteArray received;
    std::optional<QString> end;
    transport->onData = [&](const QByteArray& bytes) {
        received += bytes;
        // Slower than the peer: the system's buffer fills meanwhile.
        QElapsedTimer busy;
        busy.start();
        while (busy.nsecsElapsed() < 1000 * 1000) { }
    };
    transport->onClose = [&](const QString& message) { end = message; };
    qsizetype seen = 0;
    qsizetype largestPass = 0;
    QTimer pass;
    pass.setInterval(0);
    QObject::connect(&pass, &QTimer::timeout, [&] {
        largestPass = std::max(largestPass, received.size() - seen);
        seen = received.size();
    });
    pass.start();
    transport->start(80, 24);
    ASSERT_TRUE(QTest::qWaitFor([&] { return end.has_value(); }, 60000)) << received.size();
    EXPECT_EQ(*end, "Connection closed by remote host");
    EXPECT_TRUE(received == text) << received.size() << " of " << text.size();
    EXPECT_LE(largestPass, 512 * 1024);
}

} // namespace
