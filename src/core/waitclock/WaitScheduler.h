#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>

#include <functional>

// The time source and delayed work of wait clocks: the system's in the program, a manual one in
// tests, so that a wait of minutes is tested without waiting.
//
// Main thread only. A scheduled task runs once on the main thread unless cancelled; the scheduler
// owns its pending tasks and drops them when it ends.
class WaitScheduler
{
public:
    virtual ~WaitScheduler() = default;

    virtual QDateTime now() const = 0;
    // Runs `task` after `ms` milliseconds; the result cancels it.
    virtual quint64 schedule(qint64 ms, std::function<void()> task) = 0;
    // Does nothing for a task that already ran or was cancelled.
    virtual void cancel(quint64 id) = 0;
};

// The system clock and single-shot timers of the event loop.
class SystemWaitScheduler final
    : public QObject
    , public WaitScheduler
{
    Q_OBJECT
public:
    explicit SystemWaitScheduler(QObject* parent = nullptr);
    ~SystemWaitScheduler() override;

    QDateTime now() const override;
    quint64 schedule(qint64 ms, std::function<void()> task) override;
    void cancel(quint64 id) override;

private:
    quint64 m_next = 1;
    QHash<quint64, QObject*> m_timers;
};
