#include "core/monitoring/SyslogReceiver.h"

#include "core/monitoring/SyslogFramer.h"

#include <QDateTime>
#include <QNetworkDatagram>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <unordered_map>

// Owns the sockets; lives on the receiver thread and is only touched there.
class SyslogWorker : public QObject
{
public:
    SyslogWorker(SyslogReceiver& receiver)
        : m_receiver(receiver)
    { }
    ~SyslogWorker() override { close(); }

    SyslogReceiver::StartResult listen(const QHostAddress& address, quint16 port, bool tcp)
    {
        close();
        SyslogReceiver::StartResult result;
        m_udp = new QUdpSocket(this);
        if (!m_udp->bind(address, port, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
            result.udpError = bindError(m_udp->error(), m_udp->errorString(), port);
            delete m_udp;
            m_udp = nullptr;
            return result;
        }
        // Room for bursts while this thread is busy.
        m_udp->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 8 * 1024 * 1024);
        connect(m_udp, &QUdpSocket::readyRead, this, &SyslogWorker::readDatagrams);

        if (tcp) {
            m_tcp = new QTcpServer(this);
            m_tcp->setMaxPendingConnections(SyslogReceiver::maxConnections);
            if (!m_tcp->listen(address, port)) {
                const QString description = m_tcp->serverError() == QAbstractSocket::AddressInUseError
                    ? QStringLiteral("the port is in use by another program")
                    : bindError(m_tcp->serverError(), m_tcp->errorString(), port);
                result.tcpError = QStringLiteral("TCP %1: %2 (UDP is listening).").arg(port).arg(description);
                delete m_tcp;
                m_tcp = nullptr;
            } else {
                connect(m_tcp, &QTcpServer::newConnection, this, &SyslogWorker::accept);
            }
        }
        return result;
    }

    void close()
    {
        for (auto& [socket, framer] : m_connections) {
            socket->disconnect(this);
            socket->abort();
            delete socket;
        }
        m_connections.clear();
        delete m_tcp;
        m_tcp = nullptr;
        delete m_udp;
        m_udp = nullptr;
    }

    int connectionCount() const { return int(m_connections.size()); }

private:
    static QString bindError(QAbstractSocket::SocketError error, const QString& description, quint16 port)
    {
        if (error == QAbstractSocket::AddressInUseError)
            return QStringLiteral("Port %1 is in use by another program (another syslog server?).").arg(port);
        if (error == QAbstractSocket::SocketAccessError && port < 1024)
            return QStringLiteral(
                       "Port %1 is a privileged port: on Linux only the system may listen on ports "
                       "below 1024. Choose a port of 1024 or above and send the devices' syslog "
                       "there, or lower the limit with "
                       "\"sysctl net.ipv4.ip_unprivileged_port_start=%1\".")
                .arg(port);
        return description;
    }

    void readDatagrams()
    {
        QList<SyslogReceiver::Message> batch;
        while (m_udp && m_udp->hasPendingDatagrams()) {
            const QNetworkDatagram datagram = m_udp->receiveDatagram();
            if (!datagram.isValid())
                break;
            batch.append({decodeDatagram(datagram.data()), SyslogReceiver::peerText(datagram.senderAddress()),
                          std::nullopt});
        }
        if (!batch.isEmpty())
            hand(std::move(batch));
    }

    void hand(QList<SyslogReceiver::Message>&& batch) { m_receiver.enqueueRaw(std::move(batch)); }

    static QString decodeDatagram(const QByteArray& bytes)
    {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8(bytes);
        if (utf8.hasError())
            return QString::fromLatin1(bytes);
        return text;
    }

    void accept()
    {
        while (QTcpSocket* socket = m_tcp ? m_tcp->nextPendingConnection() : nullptr) {
            if (int(m_connections.size()) >= SyslogReceiver::maxConnections) {
                socket->abort();
                delete socket;
                continue;
            }
            socket->setParent(nullptr);
            m_connections.emplace(socket, SyslogFramer());
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readStream(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] { drop(socket); });
            connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] { drop(socket); });
            if (socket->bytesAvailable() > 0)
                readStream(socket);
        }
    }

    void readStream(QTcpSocket* socket)
    {
        const auto it = m_connections.find(socket);
        if (it == m_connections.end())
            return;
        QList<SyslogReceiver::Message> batch;
        QString from;
        while (socket->bytesAvailable() > 0) {
            const QByteArray bytes = socket->read(65536);
            if (bytes.isEmpty())
                break;
            const QStringList texts = it->second.feed(bytes);
            if (texts.isEmpty())
                continue;
            if (from.isNull())
                from = SyslogReceiver::peerText(socket->peerAddress());
            for (const QString& text : texts)
                batch.append({text, from, std::nullopt});
        }
        if (!batch.isEmpty())
            hand(std::move(batch));
    }

    // The connection ended or failed: what is left unframed is lost.
    void drop(QTcpSocket* socket)
    {
        const auto it = m_connections.find(socket);
        if (it == m_connections.end())
            return;
        readStream(socket);
        m_connections.erase(socket);
        socket->disconnect(this);
        socket->deleteLater();
    }

    SyslogReceiver& m_receiver;
    QUdpSocket* m_udp = nullptr;
    QTcpServer* m_tcp = nullptr;
    std::unordered_map<QTcpSocket*, SyslogFramer> m_connections;
};

// Reads received messages with the monitor script; lives on the classifier thread with its own
// script engine.
class SyslogClassifier : public QObject
{
public:
    explicit SyslogClassifier(SyslogReceiver& receiver)
        : m_receiver(receiver)
    { }

    void run()
    {
        if (!m_script)
            m_script = std::make_unique<MonitorScript>(m_receiver.m_scriptResource);
        for (;;) {
            QList<SyslogReceiver::Message> batch = m_receiver.takeRaw();
            if (batch.isEmpty())
                return;
            const QString rules = m_receiver.rules();
            for (SyslogReceiver::Message& message : batch) {
                message.classification = m_script->classify(
                    message.text, message.from, double(QDateTime::currentMSecsSinceEpoch()), rules);
            }
            m_receiver.enqueue(std::move(batch));
        }
    }

private:
    SyslogReceiver& m_receiver;
    std::unique_ptr<MonitorScript> m_script;
};

SyslogReceiver::SyslogReceiver(QHostAddress address, QString scriptResource, QObject* parent)
    : QObject(parent)
    , m_address(std::move(address))
    , m_scriptResource(std::move(scriptResource))
{
    m_thread.setObjectName(QStringLiteral("syslog receiver"));
    m_worker = new SyslogWorker(*this);
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();

    m_classifierThread.setObjectName(QStringLiteral("syslog classifier"));
    m_classifier = new SyslogClassifier(*this);
    m_classifier->moveToThread(&m_classifierThread);
    connect(&m_classifierThread, &QThread::finished, m_classifier, &QObject::deleteLater);
    m_classifierThread.start();
}

SyslogReceiver::~SyslogReceiver()
{
    stop();
    m_thread.quit();
    m_thread.wait();
    {
        QMutexLocker lock(&m_mutex);
        m_raw.clear();
    }
    m_classifierThread.quit();
    m_classifierThread.wait();
}

SyslogReceiver::StartResult SyslogReceiver::start(quint16 port, bool tcp)
{
    StartResult result;
    QMetaObject::invokeMethod(
        m_worker, [&] { result = m_worker->listen(m_address, port, tcp); }, Qt::BlockingQueuedConnection);
    m_listening = result.udpError.isEmpty();
    return result;
}

void SyslogReceiver::stop()
{
    QMetaObject::invokeMethod(
        m_worker, [this] { m_worker->close(); }, Qt::BlockingQueuedConnection);
    m_listening = false;
    QMutexLocker lock(&m_mutex);
    m_raw.clear();
    m_queue.clear();
}

int SyslogReceiver::connectionCount() const
{
    int count = 0;
    QMetaObject::invokeMethod(
        m_worker, [&] { count = m_worker->connectionCount(); }, Qt::BlockingQueuedConnection);
    return count;
}

void SyslogReceiver::setRules(const QString& rulesJSON)
{
    QMutexLocker lock(&m_mutex);
    m_rules = rulesJSON;
}

QString SyslogReceiver::rules()
{
    QMutexLocker lock(&m_mutex);
    return m_rules;
}

void SyslogReceiver::enqueueRaw(QList<Message>&& messages)
{
    QMutexLocker lock(&m_mutex);
    // Beyond this the classifier has fallen far behind: drop rather than grow without bound.
    if (m_raw.size() + messages.size() > maxWaiting)
        return;
    if (m_raw.isEmpty())
        m_raw = std::move(messages);
    else
        m_raw.append(std::move(messages));
    if (m_classifyPosted)
        return;
    m_classifyPosted = true;
    QMetaObject::invokeMethod(
        m_classifier, [this] { m_classifier->run(); }, Qt::QueuedConnection);
}

QList<SyslogReceiver::Message> SyslogReceiver::takeRaw()
{
    QMutexLocker lock(&m_mutex);
    QList<Message> batch;
    batch.swap(m_raw);
    if (batch.isEmpty())
        m_classifyPosted = false;
    return batch;
}

void SyslogReceiver::enqueue(QList<Message>&& messages)
{
    QMutexLocker lock(&m_mutex);
    if (m_queue.isEmpty())
        m_queue = std::move(messages);
    else
        m_queue.append(std::move(messages));
    if (m_deliveryPosted)
        return;
    m_deliveryPosted = true;
    // The one hand-off to the main thread; everything queued until it runs goes as one batch.
    QMetaObject::invokeMethod(this, &SyslogReceiver::deliver, Qt::QueuedConnection);
}

void SyslogReceiver::deliver()
{
    QList<Message> batch;
    {
        QMutexLocker lock(&m_mutex);
        m_deliveryPosted = false;
        batch.swap(m_queue);
    }
    if (!batch.isEmpty() && m_listening)
        emit received(batch);
}

QString SyslogReceiver::peerText(const QHostAddress& address)
{
    if (address.isNull())
        return QString();
    return peerText(address.toString());
}

QString SyslogReceiver::peerText(QString text)
{
    const qsizetype zone = text.indexOf(QLatin1Char('%'));
    if (zone >= 0)
        text.truncate(zone);
    if (text.startsWith(QLatin1String("::ffff:"), Qt::CaseInsensitive))
        text.remove(0, 7);
    return text;
}
