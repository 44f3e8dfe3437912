/*
 * Keeps byte chunks ordered by due time and passes them to a callback from one single-shot timer.
 * schedule() only inserts; arm() sets the timer for the front entry, and sendDue() ends by calling
 * it.
 */
#include "core/session/SendQueue.h"

#include <algorithm>

SendQueue::SendQueue(WaitScheduler& clock, std::function<void(const QByteArray&)> send)
    : m_clock(clock)
    , m_send(std::move(send))
    , m_timer(clock, [this] { sendDue(); })
{
    m_timer.setSingleShot(true);
}

qint64 SendQueue::clockMs() const
{
    return m_clock.elapsedMs();
}

void SendQueue::schedule(qint64 atMs, QByteArray bytes)
{
    // Equal times keep their call order: a new 20 goes behind a queued 20.
    auto at = std::upper_bound(m_queue.begin(), m_queue.end(), atMs,
                               [](qint64 ms, const Pending& p) { return ms < p.atMs; });
    m_queue.insert(at, Pending {atMs, std::move(bytes)});
}

void SendQueue::sendDue()
{
    const qint64 nowMs = clockMs();
    while (!m_queue.empty() && m_queue.front().atMs <= nowMs) {
        const QByteArray bytes = std::move(m_queue.front().bytes);
        // Removed before the callback runs, which may therefore schedule more.
        m_queue.pop_front();
        m_send(bytes);
    }
    arm();
}

void SendQueue::arm()
{
    if (m_queue.empty()) {
        m_timer.stop();
        return;
    }
    m_timer.start(std::max<qint64>(0, m_queue.front().atMs - clockMs()));
}
