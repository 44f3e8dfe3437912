#include "core/monitoring/TcpProbe.h"

#include <QRandomGenerator>

#include <algorithm>

TcpProbe::TcpProbe(QObject* parent)
    : QObject(parent)
{
    m_timeout.setSingleShot(true);
}

TcpProbe::TcpProbe(QString host, int port, std::chrono::milliseconds timeout, QObject* parent)
    : TcpProbe(parent)
{
    m_host = std::move(host);
    m_port = std::clamp(port, 0, 65535);
    m_timeout.setInterval(timeout);
    connect(&m_timeout, &QTimer::timeout, this, [this] { finish(false, QStringLiteral("No answer")); });
}

TcpProbe* TcpProbe::demo(const QString& host, QObject* parent)
{
    auto* probe = new TcpProbe(parent);
    probe->m_demo = true;
    probe->m_host = host;
    return probe;
}

void TcpProbe::start()
{
    m_clock.start();
    if (m_demo) {
        const bool silent = m_host == QLatin1String("203.0.113.1") || m_host == QLatin1String("198.51.100.7");
        const qint64 ms = silent ? 3000 : QRandomGenerator::global()->bounded(2, 21);
        QTimer::singleShot(200, this, [this, silent, ms] {
            finishAfter(!silent, ms, silent ? QStringLiteral("No answer") : QString());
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
            finish(true, QStringLiteral("port closed"));
            break;
        case QAbstractSocket::HostNotFoundError:
            finish(false, QStringLiteral("Name not found"));
            break;
        default:
            finish(false, m_socket->errorString());
        }
    });
    m_timeout.start();
    m_socket->connectToHost(m_host, quint16(m_port));
}

void TcpProbe::finish(bool answered, const QString& text)
{
    finishAfter(answered, m_clock.elapsed(), text);
}

void TcpProbe::finishAfter(bool answered, qint64 ms, const QString& text)
{
    if (m_done)
        return;
    m_done = true;
    m_timeout.stop();
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
    emit finished(answered, ms, text);
}
