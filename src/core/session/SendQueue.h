#pragma once

#include "core/waitclock/WaitScheduler.h"

#include <QByteArray>

#include <deque>
#include <functional>

// A tab's delayed sends: pieces of text due at times on the tab's clock, handed to `send` in time
// order by one timer.
//
// Main thread only. The clock outlives the queue; tests move a manual one.
class SendQueue
{
public:
    SendQueue(WaitScheduler& clock, std::function<void(const QByteArray&)> send);

    // Milliseconds on the clock (its `elapsedMs`).
    qint64 clockMs() const;
    // Pieces due at the same time keep their order; a later call's earlier pieces go first.
    void schedule(qint64 atMs, QByteArray bytes);
    // Starts the timer for the first piece due (call after scheduling).
    void arm();

    qsizetype pendingSends() const { return qsizetype(m_queue.size()); }

private:
    void sendDue();

    struct Pending
    {
        qint64 atMs = 0;
        QByteArray bytes;
    };
    WaitScheduler& m_clock;
    std::function<void(const QByteArray&)> m_send;
    std::deque<Pending> m_queue;
    ClockTimer m_timer;
};
