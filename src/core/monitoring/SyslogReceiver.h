#pragma once

#include "core/monitoring/MonitorScript.h"

#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>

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
// TCP connections are limited to `maxConnections`; more are closed at once. `stop` and the
// destructor close the listeners and every connection.
class SyslogReceiver : public QObject
{
    Q_OBJECT
public:
    static constexpr int maxConnections = 64;
    // Messages waiting to be read by the script; more are dropped.
    static constexpr qsizetype maxWaiting = 200'000;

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
    explicit SyslogReceiver(QHostAddress address = QHostAddress::Any,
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

    // An address as the user reads it: IPv4 addresses mapped into IPv6 as plain IPv4, without an
    // IPv6 zone.
    static QString peerText(const QHostAddress& address);
    static QString peerText(QString text);

Q_SIGNALS:
    // Main thread, in arrival order per sender.
    void received(const QList<SyslogReceiver::Message>& batch);

private:
    friend class SyslogWorker;
    friend class SyslogClassifier;
    // Socket thread to classifier thread.
    void enqueueRaw(QList<Message>&& messages);
    QList<Message> takeRaw();
    // Classifier thread to main thread.
    void enqueue(QList<Message>&& messages);
    QString rules();
    void deliver();

    QHostAddress m_address;
    QString m_scriptResource;
    QString m_rules = QStringLiteral("[]");
    QThread m_thread;
    SyslogWorker* m_worker = nullptr;
    QThread m_classifierThread;
    SyslogClassifier* m_classifier = nullptr;
    bool m_listening = false;

    QMutex m_mutex;
    QList<Message> m_raw;
    bool m_classifyPosted = false;
    QList<Message> m_queue;
    bool m_deliveryPosted = false;
};
