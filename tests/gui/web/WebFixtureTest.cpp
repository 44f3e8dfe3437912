#include "WebFixture.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>

#include <csignal>

#include <gtest/gtest.h>

// Runs in a child process (see the test below): starts a fixture, tells its port, and is killed
// before any destructor runs, as a sanitizer report, a crash or ctest's time limit ends a test.
TEST(WebFixtureLifetime, Child)
{
    if (qEnvironmentVariableIsEmpty("VORNHELM_WEB_FIXTURE_CHILD"))
        return;
    WebFixture device;
    ASSERT_TRUE(device.isRunning());
    std::printf("PORT %u\n", unsigned(device.port()));
    std::fflush(stdout);
    std::raise(SIGKILL);
}

TEST(WebFixtureLifetime, DiesWithTheProgramThatStartedIt)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VORNHELM_WEB_FIXTURE_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=WebFixtureLifetime.Child")});
    ASSERT_TRUE(child.waitForFinished(120'000));
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    const QRegularExpressionMatch port = QRegularExpression(QStringLiteral("PORT (\\d+)")).match(output);
    ASSERT_TRUE(port.hasMatch()) << output.toStdString();

    // Once the fixture is gone its port refuses at once (a full queue of a live one would only be slow).
    const auto refused = [&] {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port.captured(1).toUInt()));
        return !socket.waitForConnected(5000) && socket.error() == QAbstractSocket::ConnectionRefusedError;
    };
    EXPECT_TRUE(QTest::qWaitFor(refused, 10000))
        << "the fixture still serves on port " << port.captured(1).toStdString();
}
