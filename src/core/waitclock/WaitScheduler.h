#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>

#include <functional>
#include <memory>

// The clock of the models: the time, and delayed and repeated work. The program runs on the
// system's (one, built by the application object); tests hand in a manual one and move it, so
// that a wait of minutes is tested without waiting.
//
// Main thread only. A scheduled task runs on the main thread unless cancelled; the scheduler owns
// its pending tasks and drops them when it ends.
class WaitScheduler
{
public:
    virtual ~WaitScheduler() = default;

    virtual QDateTime now() const = 0;
    // Milliseconds since some fixed point, never going back (measures intervals; `now` may jump).
    virtual qint64 elapsedMs() const = 0;
    // Runs `task` once after `ms` milliseconds; the result cancels it.
    virtual quint64 schedule(qint64 ms, std::function<void()> task) = 0;
    // Runs `task` every `ms` milliseconds (at least 1) until cancelled.
    virtual quint64 repeat(qint64 ms, std::function<void()> task) = 0;
    // Does nothing for a task that already ran or was cancelled.
    virtual void cancel(quint64 id) = 0;
};

// The system clock and the timers of the event loop.
class SystemWaitScheduler final
    : public QObject
    , public WaitScheduler
{
    Q_OBJECT
public:
    explicit SystemWaitScheduler(QObject* parent = nullptr);
    ~SystemWaitScheduler() override;

    QDateTime now() const override;
    qint64 elapsedMs() const override;
    quint64 schedule(qint64 ms, std::function<void()> task) override;
    quint64 repeat(qint64 ms, std::function<void()> task) override;
    void cancel(quint64 id) override;

private:
    quint64 m_next = 1;
    QHash<quint64, QObject*> m_timers;
    QElapsedTimer m_elapsed;
};

// A timer on a clock, in the shape of QTimer: single-shot or repeating, restarted by `start`,
// stopped when it ends. The clock outlives it.
class ClockTimer
{
public:
    ClockTimer(WaitScheduler& clock, std::function<void()> timeout);
    ~ClockTimer();
    ClockTimer(const ClockTimer&) = delete;
    ClockTimer& operator=(const ClockTimer&) = delete;

    void setInterval(qint64 ms) { m_interval = ms; }
    qint64 interval() const { return m_interval; }
    void setSingleShot(bool singleShot) { m_singleShot = singleShot; }
    bool isSingleShot() const { return m_singleShot; }

    // Starts, or starts again from now.
    void start();
    void start(qint64 ms);
    void stop();
    bool isActive() const { return m_task != 0; }
    WaitScheduler& clock() const { return m_clock; }

private:
    WaitScheduler& m_clock;
    // Shared with the pending task, so that a timeout that ends its timer ends no running code.
    std::shared_ptr<std::function<void()>> m_timeout;
    qint64 m_interval = 0;
    bool m_singleShot = false;
    quint64 m_task = 0;
};
