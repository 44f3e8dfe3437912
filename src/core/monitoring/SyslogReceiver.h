#pragma once

#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>

#include <memory>

class SyslogWorker;

// Receives syslog messages over UDP (one message per datagram) and, when asked, TCP (octet
// counting or line feeds) on one port.
//
// The object lives on the main thread; its sockets live on a thread of their own, which decodes
// and frames the messages and hands them to the main thread in batches (`received`), so that a
// flood neither loses datagrams while the main thread is busy nor stalls the user interface.
// TCP connections are limited to `maxConnections`; more are closed at once. `stop` and the
// destructor close the listeners and every connection.
class SyslogReceiver : public QObject
{
    Q_OBJECT
public:
    static constexpr int maxConnections = 64;

    struct Message
    {
        QString text;
        // The sender's address as text (see peerText).
        QString from;
    };

    struct StartResult
    {
        // Empty when the UDP listener runs.
        QString udpError;
        // Empty when TCP was not asked for or its listener runs.
        QString tcpError;
    };

    explicit SyslogReceiver(QHostAddress address = QHostAddress::Any, QObject* parent = nullptr);
    ~SyslogReceiver() override;

    // Stops whatever listens, then listens on the port (UDP, and TCP when asked).
    StartResult start(quint16 port, bool tcp);
    void stop();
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
    // Called on the receiver thread.
    void enqueue(QList<Message>&& messages);
    void deliver();

    QHostAddress m_address;
    QThread m_thread;
    SyslogWorker* m_worker = nullptr;
    bool m_listening = false;

    QMutex m_mutex;
    QList<Message> m_queue;
    bool m_deliveryPosted = false;
};
