#pragma once

#include "core/waitclock/WaitScheduler.h"

#include <QTimeZone>

#include <map>

// Time that moves only when the test says so; due tasks run in time order.
class ManualWaitScheduler final : public WaitScheduler
{
public:
    QDateTime now() const override { return m_now; }

    quint64 schedule(qint64 ms, std::function<void()> task) override
    {
        const quint64 id = m_next++;
        m_tasks.emplace(id, Task {m_now.addMSecs(ms), std::move(task)});
        return id;
    }

    void cancel(quint64 id) override { m_tasks.erase(id); }

    void advance(qint64 ms)
    {
        const QDateTime end = m_now.addMSecs(ms);
        for (;;) {
            auto due = m_tasks.end();
            for (auto it = m_tasks.begin(); it != m_tasks.end(); ++it)
                if (it->second.at <= end && (due == m_tasks.end() || it->second.at < due->second.at))
                    due = it;
            if (due == m_tasks.end())
                break;
            m_now = due->second.at;
            std::function<void()> task = std::move(due->second.task);
            m_tasks.erase(due);
            task();
        }
        m_now = end;
    }

    std::size_t pending() const { return m_tasks.size(); }

private:
    struct Task
    {
        QDateTime at;
        std::function<void()> task;
    };

    QDateTime m_now = QDateTime(QDate(2025, 3, 3), QTime(9, 5, 7), Qt::UTC);
    quint64 m_next = 1;
    std::map<quint64, Task> m_tasks;
};
