#pragma once

#include "core/waitclock/WaitScheduler.h"

#include <QTimeZone>

#include <algorithm>
#include <map>
#include <memory>

// Time that moves only when the test says so; due tasks run in time order (in the order they were
// scheduled when due at the same time), each seeing `now` at its own due time.
class ManualWaitScheduler final : public WaitScheduler
{
public:
    QDateTime now() const override { return m_start.addMSecs(m_elapsed); }
    qint64 elapsedMs() const override { return m_elapsed; }

    quint64 schedule(qint64 ms, std::function<void()> task) override
    {
        const quint64 id = m_next++;
        m_tasks.emplace(id,
                        Task {m_elapsed + std::max<qint64>(ms, 0), 0,
                              std::make_shared<std::function<void()>>(std::move(task))});
        return id;
    }

    quint64 repeat(qint64 ms, std::function<void()> task) override
    {
        const qint64 every = std::max<qint64>(ms, 1);
        const quint64 id = m_next++;
        m_tasks.emplace(
            id, Task {m_elapsed + every, every, std::make_shared<std::function<void()>>(std::move(task))});
        return id;
    }

    void cancel(quint64 id) override { m_tasks.erase(id); }

    // Moves the clock `ms` on, running every task that falls due on the way. Moved back (ms below
    // 0), only the time of day goes back: nothing runs, and pending tasks stay due at their times.
    void advance(qint64 ms)
    {
        if (ms < 0) {
            m_start = m_start.addMSecs(ms);
            for (auto& [id, task] : m_tasks)
                task.at -= ms;
            return;
        }
        const qint64 end = m_elapsed + ms;
        for (;;) {
            auto due = m_tasks.end();
            for (auto it = m_tasks.begin(); it != m_tasks.end(); ++it)
                if (it->second.at <= end && (due == m_tasks.end() || it->second.at < due->second.at))
                    due = it;
            if (due == m_tasks.end())
                break;
            m_elapsed = due->second.at;
            const std::shared_ptr<std::function<void()>> task = due->second.task;
            if (due->second.every > 0)
                due->second.at += due->second.every;
            else
                m_tasks.erase(due);
            (*task)();
        }
        m_elapsed = std::max(m_elapsed, end);
    }

    // Sets the time of day, as the system's clock being set: nothing runs, and pending tasks keep
    // their delays.
    void setNow(const QDateTime& time) { m_start = time.addMSecs(-m_elapsed); }

    std::size_t pending() const { return m_tasks.size(); }

private:
    struct Task
    {
        qint64 at = 0;
        // Repeating tasks: their period; 0 for one-shot tasks.
        qint64 every = 0;
        std::shared_ptr<std::function<void()>> task;
    };

    QDateTime m_start = QDateTime(QDate(2025, 3, 3), QTime(9, 5, 7), Qt::UTC);
    qint64 m_elapsed = 0;
    quint64 m_next = 1;
    std::map<quint64, Task> m_tasks;
};
