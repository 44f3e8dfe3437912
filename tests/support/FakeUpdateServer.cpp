/*
 * Runs two servers for tests: an HTTPS server giving preset answers by path, and an HTTP proxy
 * that tunnels CONNECT requests. Each hands a ServerThread one function that creates the listening
 * server and one that takes over each client socket. The socket callbacks share a State with the
 * owning object, and its mutex guards what both sides touch: answers and requests in one, targets
 * in the other. Large bodies are computed from a repeating pattern, so a test can produce the
 * expected bytes itself.
 */
#include "FakeUpdateServer.h"

#include "HttpRequestHead.h"
#include "ServerThread.h"

#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include <mutex>

namespace {

// Deliberately no divisor of the chunk size: 262144 % 65521 is 60, so each full chunk starts 60
// bytes further into the pattern than the one before, and a lost or swapped chunk shows.
constexpr qint64 period = 65521;
constexpr qint64 chunk = 256 * 1024;

const QByteArray& patternTable()
{
    // Built on first use. Initialising a local static is thread-safe, which matters as both a test
    // and the server's callbacks can get here.
    static const QByteArray table = [] {
        // Twice the period, so that any window of up to one period is one contiguous slice.
        QByteArray bytes(2 * period, Qt::Uninitialized);
        for (qint64 i = 0; i < bytes.size(); ++i) {
            const qint64 k = i % period;
            // The shifted term keeps the pattern from repeating every 256 bytes: k = 44 gives 1364
            // & 0xff = 84, while k = 300 gives 9301 & 0xff = 85.
            bytes[i] = char((k * 31 + (k >> 8)) & 0xff);
        }
        return bytes;
    }();
    return table;
}

// Gives the pattern's bytes from any offset. For offset 65000 and size 70000 it appends 65521
// bytes from position 65000, then the remaining 4479 from position 65000 again.
QByteArray patternSlice(qint64 offset, qint64 size)
{
    QByteArray out;
    out.reserve(size);
    while (size > 0) {
        const qint64 start = offset % period;
        const qint64 n = std::min(size, period);
        out.append(patternTable().constData() + start, n);
        offset += n;
        size -= n;
    }
    return out;
}

QSslConfiguration serverConfiguration()
{
    const TLSTestCertificates::Pair pair = TLSTestCertificates::caSigned();
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(pair.certificate));
    tls.setPrivateKey(QSslKey(pair.key, QSsl::Ec));
    // Clients are not asked for a certificate of their own.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    return tls;
}

} // namespace

// Held by shared_ptr in the callbacks as well, so it lives as long as any connection still uses
// it.
struct FakeUpdateServer::State
{
    mutable std::mutex lock;
    QMap<QByteArray, Answer> answers;
    QList<Request> requests;
};

namespace {

// Writes a generated body as the socket drains, then closes when the body has no length.
void streamGenerated(QTcpSocket* socket, qint64 total, bool closeAtEnd)
{
    // Shared because the lambda is copied into the connection; the direct call and the signal's
    // copy must advance the same count.
    auto sent = std::make_shared<qint64>(0);
    const auto pump = [socket, sent, total, closeAtEnd] {
        // Tops up the queue only while it is below 1 MiB, so a huge body never sits in memory
        // whole.
        while (*sent < total && socket->bytesToWrite() < 4 * chunk) {
            const qint64 n = std::min(chunk, total - *sent);
            socket->write(patternSlice(*sent, n));
            *sent += n;
        }
        if (*sent >= total && closeAtEnd && socket->bytesToWrite() == 0)
            socket->disconnectFromHost();
    };
    // Stays connected after the body is complete; on a keep-alive socket later calls then find
    // nothing to do.
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, pump);
    pump();
}

void serve(const std::shared_ptr<FakeUpdateServer::State>& state, QTcpSocket* socket)
{
    // Outlives a single signal, since a request head may arrive in pieces.
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [state, socket, buffer] {
        *buffer += socket->readAll();
        // One read may bring several requests, so heads are taken until no complete one is left.
        for (;;) {
            const std::optional<HttpRequestHead> taken = takeRequestHead(*buffer);
            if (!taken)
                return;
            const FakeUpdateServer::Request& request = *taken;
            FakeUpdateServer::Answer answer;
            {
                // Covers just the recording and the copy of the answer; writing to the socket
                // happens outside the lock.
                std::lock_guard guard(state->lock);
                state->requests.append(request);
                if (state->answers.contains(request.path)) {
                    answer = state->answers.value(request.path);
                } else {
                    answer.status = 404;
                    answer.body = "not found";
                    answer.contentType = "text/plain";
                }
            }
            // The request is recorded but gets no reply, and the connection stays open, leaving
            // the client waiting.
            if (answer.stall)
                continue;
            const qint64 size = answer.generated >= 0 ? answer.generated : answer.body.size();
            QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + ' '
                + httpReason(answer.status) + "\r\nContent-Type: " + answer.contentType + "\r\n";
            // With no length given, closing the connection is what marks the end of the body.
            if (answer.withoutLength)
                head += "Connection: close\r\n";
            else
                head += "Content-Length: " + QByteArray::number(size) + "\r\nConnection: keep-alive\r\n";
            for (const QByteArray& line : answer.headers)
                head += line + "\r\n";
            socket->write(head + "\r\n");
            // HEAD gets the same headers, including the length, but no body.
            if (request.method == "HEAD")
                continue;
            if (answer.generated >= 0) {
                streamGenerated(socket, answer.generated, answer.withoutLength);
                continue;
            }
            socket->write(answer.body);
            if (answer.withoutLength)
                socket->disconnectFromHost();
        }
    });
}

} // namespace

FakeUpdateServer::FakeUpdateServer()
    : m_state(std::make_shared<State>())
{
    const std::shared_ptr<State> state = m_state;
    m_server = std::make_unique<ServerThread>(
        [](QObject* parent) {
            auto* server = new QSslServer(parent);
            server->setSslConfiguration(serverConfiguration());
            return server;
        },
        [state](QTcpSocket* socket) { serve(state, socket); });
}

// Defaulted here because destroying the ServerThread needs its complete type.
FakeUpdateServer::~FakeUpdateServer() = default;

quint16 FakeUpdateServer::port() const
{
    return m_server->port();
}

QString FakeUpdateServer::address() const
{
    return QStringLiteral("https://127.0.0.1:%1/").arg(m_server->port());
}

void FakeUpdateServer::setAnswer(const QByteArray& path, const Answer& answer)
{
    std::lock_guard guard(m_state->lock);
    m_state->answers.insert(path, answer);
}

QList<FakeUpdateServer::Request> FakeUpdateServer::requests() const
{
    std::lock_guard guard(m_state->lock);
    return m_state->requests;
}

// Matches what a generated answer streams, as both start at offset 0.
QByteArray FakeUpdateServer::generatedBytes(qint64 size)
{
    return patternSlice(0, size);
}

struct ConnectProxy::State
{
    mutable std::mutex lock;
    QList<QByteArray> targets;
};

namespace {

void tunnel(const std::shared_ptr<ConnectProxy::State>& state, QTcpSocket* client)
{
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
    QObject::connect(client, &QTcpSocket::readyRead, client, [state, client, buffer] {
        // Once the target is chosen, further bytes belong to the tunnel and must not be parsed as
        // a head.
        if (client->property("upstream").isValid())
            return;
        *buffer += client->readAll();
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> first = buffer->left(buffer->indexOf("\r\n")).split(' ');
        // Bytes sent right behind the head are kept and passed on once the upstream is connected.
        const QByteArray rest = buffer->mid(end + 4);
        if (first.value(0) != "CONNECT") {
            client->write(
                "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            client->disconnectFromHost();
            return;
        }
        const QByteArray target = first.value(1);
        {
            std::lock_guard guard(state->lock);
            state->targets.append(target);
        }
        // The last colon splits host and port: "localhost:8443" gives "localhost" and 8443.
        const qsizetype colon = target.lastIndexOf(':');
        // A child of the client socket, so it is deleted along with it.
        auto* upstream = new QTcpSocket(client);
        client->setProperty("upstream", true);
        QObject::disconnect(client, &QTcpSocket::readyRead, nullptr, nullptr);
        QObject::connect(upstream, &QTcpSocket::connected, client, [client, upstream, rest] {
            client->write("HTTP/1.1 200 Connection established\r\n\r\n");
            if (!rest.isEmpty())
                upstream->write(rest);
            QObject::connect(client, &QTcpSocket::readyRead, upstream,
                             [client, upstream] { upstream->write(client->readAll()); });
            QObject::connect(upstream, &QTcpSocket::readyRead, client,
                             [client, upstream] { client->write(upstream->readAll()); });
            QObject::connect(upstream, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
            // Bytes that arrived while connecting have already had their readyRead, so they are
            // forwarded by hand.
            if (client->bytesAvailable() > 0)
                upstream->write(client->readAll());
        });
        QObject::connect(upstream, &QTcpSocket::errorOccurred, client, [client] {
            client->write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            client->disconnectFromHost();
        });
        upstream->connectToHost(QString::fromLatin1(target.left(colon)), target.mid(colon + 1).toUShort());
    });
}

} // namespace

ConnectProxy::ConnectProxy()
    : m_state(std::make_shared<State>())
{
    const std::shared_ptr<State> state = m_state;
    // Plain TCP, since the CONNECT request itself is unencrypted; TLS inside the tunnel passes
    // through as opaque bytes.
    m_server = std::make_unique<ServerThread>([](QObject* parent) { return new QTcpServer(parent); },
                                              [state](QTcpSocket* socket) { tunnel(state, socket); });
}

ConnectProxy::~ConnectProxy() = default;

quint16 ConnectProxy::port() const
{
    return m_server->port();
}

// Targets as the clients sent them, noted before connecting, so unreachable ones are included.
QList<QByteArray> ConnectProxy::targets() const
{
    std::lock_guard guard(m_state->lock);
    return m_state->targets;
}
