#pragma once

#include <QObject>
#include <QString>
#include <QTcpSocket>

#include <chrono>
#include <memory>

class ClockTimer;
class WaitScheduler;

// One up/down check: a plain TCP connection attempt. A device answers when the connection is
// made or refused; it does not when its name cannot be resolved, another network error occurs,
// or nothing happens within the time limit.
//
// Main thread; times itself on the clock it is given. Reports exactly once through `finished` and closes its
// connection at once; the owner deletes it afterwards. Never fails as an operation: every problem is an
// outcome text.
class TcpProbe : public QObject
{
    Q_OBJECT
public:
    TcpProbe(QString host, int port, std::chrono::milliseconds timeout, std::shared_ptr<WaitScheduler> clock,
             QObject* parent = nullptr);
    ~TcpProbe() override;
    // Screenshot mode: no connection; after 0.2 s the documentation hosts do not answer and every
    // other host answers within 2 to 20 ms.
    static TcpProbe* demo(const QString& host, std::shared_ptr<WaitScheduler> clock,
                          QObject* parent = nullptr);

    void start();

Q_SIGNALS:
    // answered, whole milliseconds since the start, and "" / "port closed" / "Name not found" /
    // "No answer" / "Bad port" / the system's text.
    void finished(bool answered, qint64 ms, const QString& text);

private:
    TcpProbe(std::shared_ptr<WaitScheduler> clock, QObject* parent);
    void finish(bool answered, const QString& text);
    void finishAfter(bool answered, qint64 ms, const QString& text);

    QString m_host;
    int m_port = 0;
    QTcpSocket* m_socket = nullptr;
    std::shared_ptr<WaitScheduler> m_clock;
    std::unique_ptr<ClockTimer> m_timeout;
    qint64 m_startedMs = 0;
    bool m_done = false;
    bool m_demo = false;
};
