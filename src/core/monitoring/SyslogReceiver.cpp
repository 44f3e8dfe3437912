#include "core/monitoring/SyslogReceiver.h"

#include "core/monitoring/SyslogFramer.h"

#include <QDateTime>
#include <QNetworkDatagram>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <algorithm>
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

    // A connection is idle once this many idle checks in a row found it quiet.
    void setQuietChecks(qint64 checks) { m_quietChecks = checks; }

    // The connections quiet for the last `m_quietChecks` checks close. Activity is counted in checks
    // rather than read from a clock: the clock belongs to the main thread.
    void closeIdle()
    {
        ++m_checks;
        std::vector<QTcpSocket*> idle;
        for (const auto& [socket, connection] : m_connections) {
            // A sender waiting for room is not idle.
            if (m_checks - connection.lastCheck - 1 >= m_quietChecks && socket->bytesAvailable() == 0)
                idle.push_back(socket);
        }
        for (QTcpSocket* socket : idle)
            close(socket);
    }

    // There is room again between the sockets and the classifier: read the paused senders.
    void resume()
    {
        std::vector<QTcpSocket*> paused;
        for (auto& [socket, connection] : m_connections) {
            if (socket->bytesAvailable() > 0)
                paused.push_back(socket);
        }
        for (QTcpSocket* socket : paused) {
            readStream(socket);
            if (const auto it = m_connections.find(socket);
                it != m_connections.end() && it->second.ended && socket->bytesAvailable() == 0)
                drop(socket);
        }
    }

    void close()
    {
        for (auto& [socket, connection] : m_connections) {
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
        qsizetype bytes = 0;
        // Every datagram is taken from the kernel; those without room are counted as dropped.
        while (m_udp && m_udp->hasPendingDatagrams()) {
            const QNetworkDatagram datagram = m_udp->receiveDatagram();
            if (!datagram.isValid())
                break;
            if (!m_receiver.hasRoom(bytes)) {
                m_receiver.countDropped();
                continue;
            }
            SyslogReceiver::Message message {cut(decodeDatagram(datagram.data())),
                                             SyslogReceiver::peerText(datagram.senderAddress()),
                                             std::nullopt};
            bytes += messageBytes(message);
            batch.append(std::move(message));
            if (bytes > 1024 * 1024) {
                hand(std::move(batch), bytes);
                batch.clear();
                bytes = 0;
            }
        }
        if (!batch.isEmpty())
            hand(std::move(batch), bytes);
    }

    void hand(QList<SyslogReceiver::Message>&& batch, qsizetype bytes)
    {
        m_receiver.enqueueRaw(std::move(batch), bytes);
    }

    static QString cut(QString text)
    {
        if (text.size() > SyslogReceiver::maxMessageLength) {
            qsizetype end = SyslogReceiver::maxMessageLength;
            if (text.at(end - 1).isHighSurrogate())
                --end;
            text.truncate(end);
            text += QString::fromUtf8(SyslogReceiver::cutMark);
        }
        return text;
    }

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
            // At the limit the connection idle longest makes room: idle senders cannot shut
            // others out.
            if (int(m_connections.size()) >= SyslogReceiver::maxConnections) {
                const auto oldest = std::min_element(
                    m_connections.begin(), m_connections.end(),
                    [](const auto& a, const auto& b) { return a.second.lastActive < b.second.lastActive; });
                close(oldest->first);
            }
            socket->setParent(nullptr);
            // Qt reads no further ahead than this: while the classifier has no room the kernel
            // keeps the rest, and TCP slows the sender down.
            socket->setReadBufferSize(256 * 1024);
            m_connections.emplace(socket, Connection {SyslogFramer(), ++m_activity, m_checks});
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
        qsizetype batchBytes = 0;
        QString from;
        it->second.lastActive = ++m_activity;
        it->second.lastCheck = m_checks;
        while (socket->bytesAvailable() > 0) {
            if (!m_receiver.hasRoom()) {
                // Read again once the classifier has caught up (resume()). The classifier may
                // have made room just before the flag was set, too late to see it: look again.
                m_receiver.pauseTcp();
                if (m_receiver.hasRoom())
                    QMetaObject::invokeMethod(this, &SyslogWorker::resume, Qt::QueuedConnection);
                break;
            }
            const QByteArray bytes = socket->read(65536);
            if (bytes.isEmpty())
                break;
            const QStringList texts = it->second.framer.feed(bytes);
            if (texts.isEmpty())
                continue;
            if (from.isNull())
                from = SyslogReceiver::peerText(socket->peerAddress());
            for (const QString& text : texts) {
                SyslogReceiver::Message message {cut(text), from, std::nullopt};
                batchBytes += messageBytes(message);
                batch.append(std::move(message));
            }
            // Handed on piece by piece, so that the room is seen as it fills.
            hand(std::move(batch), batchBytes);
            batch.clear();
            batchBytes = 0;
        }
    }

    void close(QTcpSocket* socket)
    {
        m_connections.erase(socket);
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }

    // The connection ended or failed: what is left unframed is lost.
    void drop(QTcpSocket* socket)
    {
        const auto it = m_connections.find(socket);
        if (it == m_connections.end())
            return;
        readStream(socket);
        // Unread for want of room: the rest is read when there is room again (resume()).
        if (socket->bytesAvailable() > 0) {
            it->second.ended = true;
            return;
        }
        m_connections.erase(socket);
        socket->disconnect(this);
        socket->deleteLater();
    }

    struct Connection
    {
        SyslogFramer framer;
        // The order of the last activity (accepted or read) among all connections, and the idle
        // checks run before it.
        quint64 lastActive = 0;
        qint64 lastCheck = 0;
        // The peer closed while bytes were still waiting to be read.
        bool ended = false;
    };

    SyslogReceiver& m_receiver;
    QUdpSocket* m_udp = nullptr;
    QTcpServer* m_tcp = nullptr;
    std::unordered_map<QTcpSocket*, Connection> m_connections;
    quint64 m_activity = 0;
    qint64 m_checks = 0;
    qint64 m_quietChecks = 0;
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
            QStringList texts;
            QStringList froms;
            texts.reserve(batch.size());
            froms.reserve(batch.size());
            for (const SyslogReceiver::Message& message : batch) {
                texts.append(message.text);
                froms.append(message.from);
            }
            auto readings
                = m_script->classifyAll(texts, froms, double(QDateTime::currentMSecsSinceEpoch()), rules);
            texts.clear();
            for (qsizetype i = 0; i < batch.size(); ++i) {
                SyslogReceiver::Message& message = batch[i];
                message.classification = std::move(readings[i]);
                // Only the reading travels on: the received text is in it as `raw`.
                message.text = QString();
            }
            m_receiver.enqueue(std::move(batch));
        }
    }

private:
    SyslogReceiver& m_receiver;
    std::unique_ptr<MonitorScript> m_script;
};

namespace {

// How often the idle connections are looked for.
qint64 idleCheckInterval(std::chrono::milliseconds limit)
{
    return std::clamp<std::chrono::milliseconds>(limit / 4, std::chrono::milliseconds(50),
                                                 std::chrono::seconds(30))
        .count();
}

// Whole quiet checks that make a connection idle; the check that ends the interval of its last
// activity does not count, so it closes between `limit` and `limit` plus one interval after it.
qint64 quietChecks(std::chrono::milliseconds limit)
{
    const qint64 interval = idleCheckInterval(limit);
    return (limit.count() + interval - 1) / interval;
}

} // namespace

SyslogReceiver::SyslogReceiver(WaitScheduler& clock, QHostAddress address, QString scriptResource,
                               QObject* parent)
    : QObject(parent)
    , m_address(std::move(address))
    , m_scriptResource(std::move(scriptResource))
    , m_dropReport(clock, [this] { reportDropped(); })
    , m_idleCheck(clock, [this] { QMetaObject::invokeMethod(m_worker, [this] { m_worker->closeIdle(); }); })
{
    m_thread.setObjectName(QStringLiteral("syslog receiver"));
    m_worker = new SyslogWorker(*this);
    m_worker->setQuietChecks(quietChecks(m_idleLimit));
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();

    m_dropReport.setInterval(1000);
    m_idleCheck.setInterval(idleCheckInterval(m_idleLimit));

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
        m_stopping = true;
        m_raw.clear();
        m_queueRoom.wakeAll();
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
    {
        QMutexLocker lock(&m_mutex);
        m_stopping = false;
    }
    m_dropped = 0;
    if (m_listening)
        m_dropReport.start();
    if (m_listening && tcp && result.tcpError.isEmpty())
        m_idleCheck.start();
    return result;
}

void SyslogReceiver::setTcpIdleLimit(std::chrono::milliseconds limit)
{
    m_idleLimit = limit;
    QMetaObject::invokeMethod(
        m_worker, [this, checks = quietChecks(limit)] { m_worker->setQuietChecks(checks); },
        Qt::BlockingQueuedConnection);
    m_idleCheck.setInterval(idleCheckInterval(limit));
    if (m_idleCheck.isActive())
        m_idleCheck.start();
}

void SyslogReceiver::reportDropped()
{
    if (const quint64 count = m_dropped.exchange(0); count > 0 && m_listening)
        emit dropped(count);
}

void SyslogReceiver::stop()
{
    QMetaObject::invokeMethod(
        m_worker, [this] { m_worker->close(); }, Qt::BlockingQueuedConnection);
    m_listening = false;
    m_dropReport.stop();
    m_idleCheck.stop();
    QMutexLocker lock(&m_mutex);
    // A classifier waiting for room gives up its batch; the next start begins afresh.
    m_stopping = true;
    m_raw.clear();
    m_queue.clear();
    m_rawBytes = 0;
    m_queueBytes = 0;
    m_awaitingAck = false;
    m_tcpPaused = false;
    m_queueRoom.wakeAll();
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

void SyslogReceiver::enqueueRaw(QList<Message>&& messages, qsizetype bytes)
{
    QMutexLocker lock(&m_mutex);
    m_rawBytes += bytes;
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
    // A bounded piece at a time, so that room is made as the classifier goes and what it hands
    // on stays within the queue's share.
    constexpr qsizetype most = 2000;
    QMutexLocker lock(&m_mutex);
    const qsizetype pieceBytes = std::max<qsizetype>(m_waitingLimit.load() / 8, 1);
    qsizetype count = 0;
    qsizetype bytes = 0;
    while (count < m_raw.size() && count < most && bytes < pieceBytes)
        bytes += messageBytes(m_raw.at(count++));
    QList<Message> batch;
    if (count == m_raw.size()) {
        batch.swap(m_raw);
    } else {
        batch = m_raw.mid(0, count);
        m_raw.remove(0, count);
    }
    if (batch.isEmpty()) {
        m_classifyPosted = false;
        return batch;
    }
    m_rawBytes -= std::min(bytes, m_rawBytes.load());
    if (m_tcpPaused && m_rawBytes.load() < m_waitingLimit.load() / 2) {
        m_tcpPaused = false;
        QMetaObject::invokeMethod(
            m_worker, [this] { m_worker->resume(); }, Qt::QueuedConnection);
    }
    return batch;
}

void SyslogReceiver::enqueue(QList<Message>&& messages)
{
    qsizetype bytes = 0;
    for (const Message& message : messages)
        bytes += messageBytes(message);
    QMutexLocker lock(&m_mutex);
    // The main thread is far behind: wait for it rather than pile up more.
    while (!m_stopping && m_queueBytes.load() > 0 && m_queueBytes.load() + bytes > m_waitingLimit.load() / 4)
        m_queueRoom.wait(&m_mutex);
    if (m_stopping)
        return;
    m_queueBytes += bytes;
    if (m_queue.isEmpty())
        m_queue = std::move(messages);
    else
        m_queue.append(std::move(messages));
    if (m_deliveryPosted || m_awaitingAck)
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
        m_queueBytes = 0;
        m_queueRoom.wakeAll();
        if (batch.isEmpty() || !m_listening)
            return;
        m_awaitingAck = true;
    }
    emit received(batch);
}

void SyslogReceiver::acknowledge()
{
    QMutexLocker lock(&m_mutex);
    m_awaitingAck = false;
    if (m_queue.isEmpty() || m_deliveryPosted)
        return;
    m_deliveryPosted = true;
    QMetaObject::invokeMethod(this, &SyslogReceiver::deliver, Qt::QueuedConnection);
}

qsizetype messageBytes(const SyslogReceiver::Message& message)
{
    qsizetype chars = message.text.size() + message.from.size();
    if (const auto& c = message.classification)
        chars += c->host.size() + c->message.size() + c->raw.size()
            + (c->alarmLevel ? c->alarmLevel->size() : 0);
    return chars * qsizetype(sizeof(QChar)) + 128;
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
