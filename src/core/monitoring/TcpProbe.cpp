/*
 * Times one TCP connection attempt and turns its outcome into a single signal. start() takes one
 * of three routes: a scheduled made-up result, an immediate bad-port result, or a real socket
 * racing the timeout. All of them end in finishAfter(), where m_done lets the first outcome
 * through and ignores later ones.
 */
#include "core/monitoring/TcpProbe.h"

#include "core/waitclock/WaitScheduler.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>

// The timer refers to the clock, so m_clock must stay declared before m_timeout: it is then set
// first and released last.
TcpProbe::TcpProbe(std::shared_ptr<WaitScheduler> clock, QObject* parent)
    : QObject(parent)
    , m_clock(std::move(clock))
    , m_timeout(
          std::make_unique<ClockTimer>(*m_clock, [this] { finish(false, QStringLiteral("No answer")); }))
{
    m_timeout->setSingleShot(true);
}

TcpProbe::TcpProbe(QString host, int port, std::chrono::milliseconds timeout,
                   std::shared_ptr<WaitScheduler> clock, QObject* parent)
    : TcpProbe(std::move(clock), parent)
{
    m_host = std::move(host);
    // A port of -5 becomes 0, which start() reports as bad; 70000 becomes 65535 and is tried.
    m_port = std::clamp(port, 0, 65535);
    m_timeout->setInterval(timeout.count());
}

// Defined here because the header only forward-declares ClockTimer, and destroying the unique_ptr
// needs the full type.
TcpProbe::~TcpProbe() = default;

TcpProbe* TcpProbe::demo(const QString& host, std::shared_ptr<WaitScheduler> clock, QObject* parent)
{
    auto* probe = new TcpProbe(std::move(clock), parent);
    probe->m_demo = true;
    probe->m_host = host;
    return probe;
}

void TcpProbe::start()
{
    m_startedMs = m_clock->elapsedMs();
    if (m_demo) {
        const bool silent = m_host == QLatin1String("203.0.113.1") || m_host == QLatin1String("198.51.100.7");
        // The upper bound is exclusive, so this gives 2 to 20.
        const qint64 ms = silent ? 3000 : QRandomGenerator::global()->bounded(2, 21);
        // The probe may be deleted before the delay ends; the guarded pointer then turns the
        // callback into a no-op.
        m_clock->schedule(200, [self = QPointer(this), silent, ms] {
            if (self)
                self->finishAfter(!silent, ms, silent ? QStringLiteral("No answer") : QString());
        });
        return;
    }
    if (m_port == 0) {
        // Nothing can listen on port 0.
        QTimer::singleShot(0, this, [this] { finishAfter(false, 0, QStringLiteral("Bad port")); });
        return;
    }
    m_socket = new QTcpSocket(this);
    connect(m_socket, &QTcpSocket::connected, this, [this] { finish(true, QString()); });
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        switch (error) {
        case QAbstractSocket::ConnectionRefusedError:
            // A refusal is itself a reply from the other end, so it counts as answered.
            finish(true, QStringLiteral("port closed"));
            break;
        case QAbstractSocket::HostNotFoundError:
            finish(false, QStringLiteral("Name not found"));
            break;
        default:
            finish(false, m_socket->errorString());
        }
    });
    m_timeout->start();
    m_socket->connectToHost(m_host, quint16(m_port));
}

void TcpProbe::finish(bool answered, const QString& text)
{
    finishAfter(answered, m_clock->elapsedMs() - m_startedMs, text);
}

void TcpProbe::finishAfter(bool answered, qint64 ms, const QString& text)
{
    if (m_done)
        return;
    m_done = true;
    m_timeout->stop();
    if (m_socket) {
        // Disconnected before the abort, so that closing the socket cannot call back into this
        // probe.
        m_socket->disconnect(this);
        m_socket->abort();
    }
    emit finished(answered, ms, text);
}
