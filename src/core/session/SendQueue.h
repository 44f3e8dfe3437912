#pragma once

#include <QByteArray>
#include <QElapsedTimer>

#include <deque>
#include <functional>

class QObject;
class QTimer;

// A tab's delayed sends: pieces of text due at times on the tab's send clock, handed to `send` in
// time order by one timer.
//
// Main thread only. With a manual clock no timer runs: tests move the clock with `runDueSends`.
class SendQueue
{
public:
    SendQueue(bool manualClock, std::function<void(const QByteArray&)> send, QObject* timerParent);

    // Milliseconds on the send clock.
    qint64 clockMs() const;
    // Pieces due at the same time keep their order; a later call's earlier pieces go first.
    void schedule(qint64 atMs, QByteArray bytes);
    // Starts the timer for the first piece due (call after scheduling).
    void arm();

    qsizetype pendingSends() const { return qsizetype(m_queue.size()); }
    // With a manual clock: moves the clock to `elapsedMs` and sends what is due.
    void runDueSends(qint64 elapsedMs);

private:
    void sendDue();

    struct Pending
    {
        qint64 atMs = 0;
        QByteArray bytes;
    };
    bool m_manual;
    std::function<void(const QByteArray&)> m_send;
    std::deque<Pending> m_queue;
    QElapsedTimer m_clock;
    qint64 m_manualMs = 0;
    QTimer* m_timer = nullptr;
};
