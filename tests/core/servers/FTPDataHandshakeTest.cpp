// Protected passive data connections: clients start the data connection's TLS handshake at
// different moments, and the server must answer each in time without holding up the commands.
#include "FTPTestSupport.h"

#include "core/files/clients/FTPChannel.h"
#include "core/files/clients/FTPSocket.h"

#include <QUuid>

#include <future>

using namespace ftptest;
using namespace std::chrono_literals;

namespace {

// A control connection secured with AUTH TLS, spoken by hand.
class TLSControl
{
public:
    explicit TLSControl(quint16 port)
        : m_peer(QStringLiteral("test:") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        const auto fd = connectSocket(QStringLiteral("127.0.0.1"), port, 5);
        if (!fd)
            return;
        m_channel = std::make_unique<FTPChannel>(*fd);
        m_channel->setTimeouts(10);
        if (!reply().startsWith("220 ") || !command("AUTH TLS").startsWith("234 "))
            return;
        m_secure = m_channel->startClientTLS(QStringLiteral("127.0.0.1"), m_peer,
                                             [](const ServerCertificate&) { return true; });
    }

    bool secure() const { return m_secure; }

    QString reply()
    {
        QStringList lines;
        for (;;) {
            const qsizetype end = m_buffer.indexOf("\r\n");
            if (end < 0) {
                char buffer[4096];
                const qint64 got = m_channel->read(buffer, sizeof buffer);
                if (got <= 0)
                    return lines.join('\n');
                m_buffer.append(buffer, got);
                continue;
            }
            const QString line = QString::fromUtf8(m_buffer.left(end));
            m_buffer.remove(0, end + 2);
            lines << line;
            if (line.size() >= 4 && line[3] == ' ' && line.left(3) == lines[0].left(3))
                return lines.join('\n');
        }
    }

    QString command(const QString& line)
    {
        m_channel->write(line.toUtf8() + "\r\n");
        return reply();
    }

    // A protected data connection to the port of a 229 reply; its handshake resumes this session.
    std::unique_ptr<FTPChannel> connectData(const QString& passiveReply) const
    {
        const int fd = ftptest::connectData(passiveReply);
        if (fd < 0)
            return nullptr;
        auto channel = std::make_unique<FTPChannel>(fd);
        channel->setTimeouts(10);
        return channel;
    }
    bool startTLS(FTPChannel& data) const
    {
        return data.startClientTLS(QStringLiteral("127.0.0.1"), m_peer,
                                   [](const ServerCertificate&) { return true; });
    }

private:
    QString m_peer;
    std::unique_ptr<FTPChannel> m_channel;
    QByteArray m_buffer;
    bool m_secure = false;
};

QByteArray readAll(FTPChannel& channel)
{
    QByteArray bytes;
    char buffer[65536];
    for (qint64 got; (got = channel.read(buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, got);
    return bytes;
}

class FTPDataHandshakeTest : public FTPFixture
{ };

TEST_F(FTPDataHandshakeTest, AnsweredWhenTheClientStartsItWhateverTheMoment)
{
    writeRandomFile(shared + "/down.bin", 700'000);
    const QByteArray down = readFile(shared + "/down.bin");
    const QByteArray up(300'000, 'u');
    FTPServer::Limits limits;
    limits.data = 3s;
    start(FTPSettings::Security::explicitRequired, limits);
    TLSControl control(port());
    ASSERT_TRUE(control.secure());
    ASSERT_TRUE(control.command("USER dev").startsWith("331"));
    ASSERT_EQ(control.command(QStringLiteral("PASS %1").arg(password)), "230 Logged in");
    ASSERT_TRUE(control.command("PBSZ 0").startsWith("200"));
    ASSERT_TRUE(control.command("PROT P").startsWith("200"));

    for (const bool upload : {false, true}) {
        // At once: the handshake starts as soon as the data connection is up, and the client goes
        // on with its commands meanwhile (curl). After the 150: it starts when the transfer has
        // been accepted (Python's ftplib).
        for (const bool atOnce : {true, false}) {
            SCOPED_TRACE(std::string(upload ? "upload" : "download")
                         + (atOnce ? ", at once" : ", after 150"));
            auto data = control.connectData(control.command("EPSV"));
            ASSERT_TRUE(data);
            std::future<bool> handshake;
            if (atOnce)
                handshake = std::async(std::launch::async, [&] { return control.startTLS(*data); });
            EXPECT_EQ(control.command("TYPE I"), "200 Type set to I");
            if (atOnce) {
                // Before any transfer command: the server answers the handshake while it waits for
                // commands, not only when a transfer starts.
                ASSERT_EQ(handshake.wait_for(10s), std::future_status::ready);
                EXPECT_TRUE(handshake.get());
            }
            const QString name = upload ? QStringLiteral("up.bin") : QStringLiteral("down.bin");
            EXPECT_EQ(control.command((upload ? "STOR " : "RETR ") + name),
                      "150 Opening data connection for " + name);
            if (!atOnce) {
                ASSERT_TRUE(control.startTLS(*data));
            }
            if (upload) {
                EXPECT_TRUE(data->write(up));
                data->close();
                EXPECT_EQ(control.reply(), "226 Transfer complete");
                EXPECT_EQ(readFile(shared + "/up.bin"), up);
            } else {
                EXPECT_EQ(sha256(readAll(*data)), sha256(down));
                data->close();
                EXPECT_EQ(control.reply(), "226 Transfer complete");
            }
        }
    }

    // A connection taken early and left for a new EPSV is dropped; the new one carries the transfer.
    auto left = control.connectData(control.command("EPSV"));
    auto used = control.connectData(control.command("EPSV"));
    ASSERT_TRUE(left && used);
    EXPECT_FALSE(control.startTLS(*left));
    EXPECT_TRUE(control.startTLS(*used));
    EXPECT_EQ(control.command("RETR down.bin"), "150 Opening data connection for down.bin");
    EXPECT_EQ(sha256(readAll(*used)), sha256(down));
    EXPECT_EQ(control.reply(), "226 Transfer complete");

    // A client that connects and never starts the handshake fails its transfer after the data time
    // limit, and the session goes on.
    auto silent = control.connectData(control.command("EPSV"));
    ASSERT_TRUE(silent);
    EXPECT_EQ(control.command("NOOP").left(3), "200");
    EXPECT_EQ(control.command("RETR down.bin"), "150 Opening data connection for down.bin");
    EXPECT_EQ(control.reply(), "425 TLS on the data connection failed");
    EXPECT_EQ(control.command("NOOP").left(3), "200");
}

} // namespace
