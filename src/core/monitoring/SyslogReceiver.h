#pragma once

#include "core/monitoring/MonitorScript.h"
#include "core/waitclock/WaitScheduler.h"

#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <chrono>

#include <memory>

class SyslogClassifier;
class SyslogWorker;

// Receives syslog messages over UDP (one message per datagram) and, when asked, TCP (octet
// counting or line feeds) on one port.
//
// The object lives on the main thread. Its sockets live on a thread of their own, which only
// decodes and frames, so that datagrams are taken from the kernel quickly; a second thread reads
// the messages with the monitor script; the results reach the main thread in batches
// (`received`), so that a flood neither loses datagrams nor stalls the user interface.
//
// What waits between the sockets and the main thread is bounded in bytes: beyond the bound, UDP
// messages are dropped and counted (`dropped`, at most once a second), and TCP senders are no
// longer read until there is room again, so that TCP loses nothing. The main thread takes one
// batch at a time and says when it is done with it (`acknowledge`).
// TCP connections are limited to `maxConnections`; at the limit the one idle longest is closed for
// a new one, and a connection idle for `tcpIdleLimit` is closed. `stop` and the destructor close
// the listeners and every connection. The drop reports and the idle checks run on `clock`.
class SyslogReceiver : public QObject
{
    Q_OBJECT
public:
    static constexpr int maxConnections = 64;
    // Bytes of messages waiting between the sockets and the main thread; with the piece being
    // read and the batch the main thread is handling, about twice this in all.
    static constexpr qsizetype maxWaitingBytes = 32 * 1024 * 1024;
    // Longer messages are cut, with cutMark at the end.
    static constexpr qsizetype maxMessageLength = 8192;
    static constexpr const char* cutMark = " […cut]";
    static constexpr std::chrono::milliseconds tcpIdleLimit {std::chrono::minutes(10)};

    struct Message
    {
        QString text;
        // The sender's address as text (see peerText).
        QString from;
        // The monitor script's reading, made on the receiver thread; nullopt: drop the message.
        std::optional<MonitorScript::Classification> classification;
    };

    struct StartResult
    {
        // Empty when the UDP listener runs.
        QString udpError;
        // Empty when TCP was not asked for or its listener runs.
        QString tcpError;
    };

    // The receiver thread runs its own copy of the monitor script from `scriptResource`, so that
    // reading and classifying messages costs the main thread nothing.
    explicit SyslogReceiver(WaitScheduler& clock, QHostAddress address = QHostAddress::Any,
                            QString scriptResource = QString::fromLatin1(MonitorScript::resourcePath),
                            QObject* parent = nullptr);
    ~SyslogReceiver() override;

    // Stops whatever listens, then listens on the port (UDP, and TCP when asked).
    StartResult start(quint16 port, bool tcp);
    void stop();
    // The rules in force, as the JSON array handed to the script; used from the next message on.
    void setRules(const QString& rulesJSON);
    bool isListening() const { return m_listening; }
    // Open TCP connections (for tests).
    int connectionCount() const;
    // Main thread: the last batch of `received` is handled; the next may come.
    void acknowledge();

    // Tests: smaller bounds, and how much waits now.
    void setWaitingLimit(qsizetype bytes) { m_waitingLimit = bytes; }
    void setTcpIdleLimit(std::chrono::milliseconds limit);
    qsizetype waitingBytes() const { return m_rawBytes.load() + m_queueBytes.load(); }

    // An address as the user reads it: IPv4 addresses mapped into IPv6 as plain IPv4, without an
    // IPv6 zone.
    static QString peerText(const QHostAddress& address);
    static QString peerText(QString text);

Q_SIGNALS:
    // Main thread, in arrival order per sender; the next batch waits for acknowledge().
    void received(const QList<SyslogReceiver::Message>& batch);
    // Main thread, at most once a second: UDP messages dropped since the last report.
    void dropped(quint64 count);

private:
    friend class SyslogWorker;
    friend class SyslogClassifier;
    // Socket thread to classifier thread.
    bool hasRoom(qsizetype more = 0) const
    {
        return m_rawBytes.load() + more < m_waitingLimit.load() * 3 / 4;
    }
    void enqueueRaw(QList<Message>&& messages, qsizetype bytes);
    void countDropped() { ++m_dropped; }
    void pauseTcp() { m_tcpPaused = true; }
    QList<Message> takeRaw();
    // Classifier thread to main thread; waits while the main thread is far behind.
    void enqueue(QList<Message>&& messages);
    QString rules();
    void deliver();
    void reportDropped();

    QHostAddress m_address;
    QString m_scriptResource;
    QString m_rules = QStringLiteral("[]");
    QThread m_thread;
    SyslogWorker* m_worker = nullptr;
    QThread m_classifierThread;
    SyslogClassifier* m_classifier = nullptr;
    bool m_listening = false;

    QMutex m_mutex;
    QWaitCondition m_queueRoom;
    QList<Message> m_raw;
    bool m_classifyPosted = false;
    QList<Message> m_queue;
    bool m_deliveryPosted = false;
    bool m_awaitingAck = false;
    bool m_stopping = false;
    std::atomic<qsizetype> m_waitingLimit {maxWaitingBytes};
    std::atomic<qsizetype> m_rawBytes {0};
    std::atomic<qsizetype> m_queueBytes {0};
    std::atomic<bool> m_tcpPaused {false};
    std::atomic<quint64> m_dropped {0};
    ClockTimer m_dropReport;
    // Asks the socket thread to close the connections idle for `m_idleLimit`.
    ClockTimer m_idleCheck;
    std::chrono::milliseconds m_idleLimit = tcpIdleLimit;
};

// What a waiting message costs in memory, roughly.
qsizetype messageBytes(const SyslogReceiver::Message& message);
