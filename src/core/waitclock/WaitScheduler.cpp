/*
 * Runs delayed and repeated tasks on QTimers, each known by an id that `cancel` takes. ClockTimer
 * builds a restartable timer on a WaitScheduler and keeps at most one task pending, which it
 * cancels on restart and on destruction.
 */
#include "core/waitclock/WaitScheduler.h"

#include <QTimer>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

int timerMs(qint64 ms)
{
    // A longer wait is cut to int's maximum, about 24.8 days, where a plain cast could turn
    // negative.
    return int(std::clamp<qint64>(ms, 0, std::numeric_limits<int>::max()));
}

} // namespace

SystemWaitScheduler::SystemWaitScheduler(QObject* parent)
    : QObject(parent)
{
    m_elapsed.start();
}

SystemWaitScheduler::~SystemWaitScheduler() = default;

QDateTime SystemWaitScheduler::now() const
{
    return QDateTime::currentDateTimeUtc();
}

qint64 SystemWaitScheduler::elapsedMs() const
{
    return m_elapsed.elapsed();
}

quint64 SystemWaitScheduler::schedule(qint64 ms, std::function<void()> task)
{
    const quint64 id = m_next++;
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, [this, id, timer, task = std::move(task)] {
        // The entry goes first, so a task that cancels its own id finds nothing and cannot delete
        // the timer while it is still emitting.
        m_timers.remove(id);
        timer->deleteLater();
        task();
    });
    m_timers.insert(id, timer);
    timer->start(timerMs(ms));
    return id;
}

quint64 SystemWaitScheduler::repeat(qint64 ms, std::function<void()> task)
{
    const quint64 id = m_next++;
    // A coarse timer, as QTimer's own default: repeated work need not wake the system on the dot.
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, std::move(task));
    m_timers.insert(id, timer);
    // At 0 ms a QTimer would fire on every pass of the event loop.
    timer->start(std::max(1, timerMs(ms)));
    return id;
}

void SystemWaitScheduler::cancel(quint64 id)
{
    if (QObject* timer = m_timers.take(id))
        delete timer;
}

ClockTimer::ClockTimer(WaitScheduler& clock, std::function<void()> timeout)
    : m_clock(clock)
    , m_timeout(std::make_shared<std::function<void()>>(std::move(timeout)))
{ }

ClockTimer::~ClockTimer()
{
    // The scheduler must outlive this object, since `stop` may still call it.
    stop();
}

void ClockTimer::start()
{
    stop();
    if (m_singleShot)
        m_task = m_clock.schedule(m_interval, [this, timeout = m_timeout] {
            // Cleared before the callback, so that it can call `start` again without `stop`
            // cancelling a task that has already fired.
            m_task = 0;
            (*timeout)();
        });
    else
        m_task = m_clock.repeat(m_interval, [timeout = m_timeout] { (*timeout)(); });
}

void ClockTimer::start(qint64 ms)
{
    m_interval = ms;
    start();
}

void ClockTimer::stop()
{
    if (m_task != 0)
        m_clock.cancel(std::exchange(m_task, 0));
}
