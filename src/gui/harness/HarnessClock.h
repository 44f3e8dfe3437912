#pragma once

#include <QHash>

#include <coroutine>
#include <memory>

class WaitScheduler;

// The waits of harness runs, on a wait scheduler (the system's in the program, a manual one in
// tests). A cancelled wait counts as finished: `cancel` resumes every waiting run at once, and
// every later wait finishes without waiting.
//
// Main thread. The clock outlives the runs that wait on it; the scheduler outlives the clock.
class HarnessClock
{
public:
    explicit HarnessClock(std::shared_ptr<WaitScheduler> scheduler);
    ~HarnessClock();
    HarnessClock(const HarnessClock&) = delete;
    HarnessClock& operator=(const HarnessClock&) = delete;

    class Sleep
    {
    public:
        Sleep(HarnessClock& clock, qint64 ms)
            : m_clock(clock)
            , m_ms(ms)
        { }
        Sleep(const Sleep&) = delete;
        ~Sleep() { m_clock.withdraw(m_key); }
        bool await_ready() const noexcept { return m_clock.m_cancelled; }
        void await_suspend(std::coroutine_handle<> waiting) { m_key = m_clock.wake(m_ms, waiting); }
        void await_resume() const noexcept { }

    private:
        HarnessClock& m_clock;
        qint64 m_ms;
        quint64 m_key = 0;
    };

    // co_await clock.sleep(ms): resumes after `ms` milliseconds, or when cancelled.
    Sleep sleep(qint64 ms) { return Sleep(*this, ms); }

    void cancel();
    bool isCancelled() const { return m_cancelled; }
    WaitScheduler& scheduler() const { return *m_scheduler; }

private:
    struct Pending
    {
        quint64 task = 0;
        std::coroutine_handle<> waiting;
    };

    quint64 wake(qint64 ms, std::coroutine_handle<> waiting);
    // A wait whose run ended while it waited: its task goes.
    void withdraw(quint64 key);

    std::shared_ptr<WaitScheduler> m_scheduler;
    QHash<quint64, Pending> m_pending;
    quint64 m_next = 1;
    bool m_cancelled = false;
};
