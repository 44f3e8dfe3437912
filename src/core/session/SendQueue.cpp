#include "core/session/SendQueue.h"

#include <QTimer>

#include <algorithm>

SendQueue::SendQueue(bool manualClock, std::function<void(const QByteArray&)> send, QObject* timerParent)
    : m_manual(manualClock)
    , m_send(std::move(send))
{
    m_clock.start();
    m_timer = new QTimer(timerParent);
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_timer, &QTimer::timeout, m_timer, [this] { sendDue(); });
}

qint64 SendQueue::clockMs() const
{
    return m_manual ? m_manualMs : m_clock.elapsed();
}

void SendQueue::schedule(qint64 atMs, QByteArray bytes)
{
    auto at = std::upper_bound(m_queue.begin(), m_queue.end(), atMs,
                               [](qint64 ms, const Pending& p) { return ms < p.atMs; });
    m_queue.insert(at, Pending {atMs, std::move(bytes)});
}

void SendQueue::sendDue()
{
    const qint64 nowMs = clockMs();
    while (!m_queue.empty() && m_queue.front().atMs <= nowMs) {
        const QByteArray bytes = std::move(m_queue.front().bytes);
        m_queue.pop_front();
        m_send(bytes);
    }
    arm();
}

void SendQueue::arm()
{
    if (m_manual)
        return;
    if (m_queue.empty()) {
        m_timer->stop();
        return;
    }
    m_timer->start(int(std::max<qint64>(0, m_queue.front().atMs - clockMs())));
}

void SendQueue::runDueSends(qint64 elapsedMs)
{
    m_manualMs = elapsedMs;
    sendDue();
}
