#pragma once

#include <coroutine>
#include <exception>
#include <utility>

// A harness run written as a coroutine on the main thread: it starts when another run awaits it or
// when it is started on its own, and it suspends only at its waits, so the event loop lays out and
// draws the windows in between.
//
// Ownership: an awaited task belongs to the awaiting run and ends with it; a started one frees
// itself at its end. A task dropped while suspended ends there (its waits are withdrawn).
class HarnessTask
{
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct promise_type
    {
        std::coroutine_handle<> continuation;
        bool detached = false;

        HarnessTask get_return_object() { return HarnessTask(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter
        {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(Handle done) noexcept
            {
                std::coroutine_handle<> next = done.promise().continuation;
                if (!next)
                    next = std::noop_coroutine();
                if (done.promise().detached)
                    done.destroy();
                return next;
            }
            void await_resume() noexcept { }
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() { }
        void unhandled_exception() { std::terminate(); }
    };

    HarnessTask(HarnessTask&& other) noexcept
        : m_handle(std::exchange(other.m_handle, {}))
    { }
    HarnessTask& operator=(HarnessTask&&) = delete;
    ~HarnessTask()
    {
        if (m_handle)
            m_handle.destroy();
    }

    // Runs it on its own until its first wait; it frees itself at its end.
    void start() &&
    {
        Handle handle = std::exchange(m_handle, {});
        handle.promise().detached = true;
        handle.resume();
    }

    bool done() const { return !m_handle || m_handle.done(); }

    bool await_ready() const noexcept { return done(); }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept
    {
        m_handle.promise().continuation = awaiting;
        return m_handle;
    }
    void await_resume() const noexcept { }

private:
    explicit HarnessTask(Handle handle)
        : m_handle(handle)
    { }

    Handle m_handle;
};

// A one-time event a run can wait for: `fire` resumes the waiting run (at once when it fired
// before the run waits). Shared between the run and whoever fires it.
class HarnessLatch
{
public:
    void fire()
    {
        if (m_fired)
            return;
        m_fired = true;
        if (std::coroutine_handle<> waiting = std::exchange(m_waiting, {}))
            waiting.resume();
    }
    bool fired() const { return m_fired; }

    bool await_ready() const noexcept { return m_fired; }
    void await_suspend(std::coroutine_handle<> waiting) noexcept { m_waiting = waiting; }
    void await_resume() const noexcept { }

private:
    bool m_fired = false;
    std::coroutine_handle<> m_waiting;
};
