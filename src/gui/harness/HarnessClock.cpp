/*
 * Suspends harness coroutines until a scheduler task fires. `wake` files each handle under a fresh
 * key, and whichever of the task, `withdraw` or `cancel` comes first removes the entry, so no
 * handle is resumed twice.
 */
#include "gui/harness/HarnessClock.h"

#include "core/waitclock/WaitScheduler.h"

HarnessClock::HarnessClock(std::shared_ptr<WaitScheduler> scheduler)
    : m_scheduler(std::move(scheduler))
{ }

HarnessClock::~HarnessClock()
{
    // Runs still waiting stay suspended: the process is ending with them.
    for (const Pending& pending : std::as_const(m_pending))
        m_scheduler->cancel(pending.task);
}

quint64 HarnessClock::wake(qint64 ms, std::coroutine_handle<> waiting)
{
    const quint64 key = m_next++;
    const quint64 task = m_scheduler->schedule(ms, [this, key] {
        const auto pending = m_pending.constFind(key);
        if (pending == m_pending.cend())
            return;
        // The handle is copied and the entry erased before resuming, because the resumed run
        // destroys its `Sleep`, which calls `withdraw`, and may add new waits to the hash.
        const std::coroutine_handle<> waiting = pending->waiting;
        m_pending.erase(pending);
        waiting.resume();
    });
    m_pending.insert(key, {task, waiting});
    return key;
}

void HarnessClock::withdraw(quint64 key)
{
    const auto pending = m_pending.constFind(key);
    if (pending == m_pending.cend())
        return;
    m_scheduler->cancel(pending->task);
    m_pending.erase(pending);
}

void HarnessClock::cancel()
{
    m_cancelled = true;
    // Resumed in the order they began waiting; a resumed run's later waits finish at once.
    QList<quint64> keys = m_pending.keys();
    std::sort(keys.begin(), keys.end());
    // Each key is looked up again, since a run resumed earlier in this loop may have withdrawn it.
    for (const quint64 key : keys) {
        const auto pending = m_pending.constFind(key);
        if (pending == m_pending.cend())
            continue;
        m_scheduler->cancel(pending->task);
        const std::coroutine_handle<> waiting = pending->waiting;
        m_pending.erase(pending);
        waiting.resume();
    }
}
