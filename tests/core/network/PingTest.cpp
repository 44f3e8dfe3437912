/*
 * Tests NetworkModel::ping() with a script put first on PATH, which echoes its arguments, and once
 * with the system's own ping on loopback. The model's client has no bus, as pinging needs none.
 */
#include "QtPrinters.h"

#include "core/network/NetworkManagerClient.h"
#include "core/network/NetworkModel.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

class PingTest : public ::testing::Test
{
protected:
    NetworkManagerClient client {QDBusConnection(QStringLiteral("not connected"))};
    NetworkModel model {{client}};

    // Runs the event loop until the callback delivers the text. No value means no answer within 60
    // seconds, which differs from the empty text a blank host gives.
    std::optional<QString> ping(const QString& host)
    {
        std::optional<QString> output;
        model.ping(host, &model, [&](const QString& text) { output = text; });
        (void)QTest::qWaitFor([&] { return output.has_value(); }, 60000);
        return output;
    }
};

// A `ping` of our own first on PATH, which prints its arguments one per line and notes that it ran.
class FakePing
{
public:
    FakePing()
    {
        const QString script = m_dir.filePath("ping");
        QFile file(script);
        file.open(QIODevice::WriteOnly);
        file.write("#!/bin/sh\ntouch \"$(dirname \"$0\")/ran\"\nprintf '%s\\n' \"$@\"\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", (m_dir.path() + ':' + m_path).toUtf8());
    }
    ~FakePing() { qputenv("PATH", m_path.toUtf8()); }
    bool ran() const { return QFile::exists(m_dir.filePath("ran")); }

private:
    QTemporaryDir m_dir;
    // Initialised before the constructor body changes PATH, so it holds the original value that
    // the destructor puts back.
    QString m_path = qEnvironmentVariable("PATH");
};

} // namespace

TEST_F(PingTest, BlankHostRunsNothing)
{
    FakePing fake;
    EXPECT_EQ(ping("  \t"), "");
    EXPECT_FALSE(fake.ran());
}

TEST_F(PingTest, HostIsNeverAnOption)
{
    FakePing fake;
    // The "--" ends option parsing, so a host such as "-x" arrives as an operand.
    EXPECT_EQ(ping("-x"), "-c\n3\n-w\n6\n--\n-x\n");
    EXPECT_TRUE(fake.ran());
}

TEST_F(PingTest, PingsLoopback)
{
    const auto output = ping("127.0.0.1");
    ASSERT_TRUE(output);
    EXPECT_TRUE(output->contains("3 packets transmitted, 3 received")) << output->toStdString();
}
