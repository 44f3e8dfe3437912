#pragma once

#include "core/waitclock/WaitScheduler.h"

#include <memory>
#include <utility>

// A time of day the test sets, over the timers of another clock (the system's unless given): for
// models whose timers must run in real time beside real peers while their dates stay fixed.
class SetTimeWaitScheduler final : public WaitScheduler
{
public:
    explicit SetTimeWaitScheduler(QDateTime time)
        : m_time(std::move(time))
    { }

    QDateTime now() const override { return m_time; }
    void setNow(const QDateTime& time) { m_time = time; }
    // Runs the timers on `timers` from now on; set before anything is scheduled.
    void setTimers(std::shared_ptr<WaitScheduler> timers) { m_timers = std::move(timers); }

    qint64 elapsedMs() const override { return m_timers->elapsedMs(); }
    quint64 schedule(qint64 ms, std::function<void()> task) override
    {
        return m_timers->schedule(ms, std::move(task));
    }
    quint64 repeat(qint64 ms, std::function<void()> task) override
    {
        return m_timers->repeat(ms, std::move(task));
    }
    void cancel(quint64 id) override { m_timers->cancel(id); }

private:
    QDateTime m_time;
    std::shared_ptr<WaitScheduler> m_timers = std::make_shared<SystemWaitScheduler>();
};
