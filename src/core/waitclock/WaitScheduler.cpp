#include "core/waitclock/WaitScheduler.h"

#include <QTimer>

#include <algorithm>
#include <limits>

SystemWaitScheduler::SystemWaitScheduler(QObject* parent)
    : QObject(parent)
{ }

SystemWaitScheduler::~SystemWaitScheduler() = default;

QDateTime SystemWaitScheduler::now() const
{
    return QDateTime::currentDateTimeUtc();
}

quint64 SystemWaitScheduler::schedule(qint64 ms, std::function<void()> task)
{
    const quint64 id = m_next++;
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, [this, id, timer, task = std::move(task)] {
        m_timers.remove(id);
        timer->deleteLater();
        task();
    });
    m_timers.insert(id, timer);
    timer->start(int(std::clamp<qint64>(ms, 0, std::numeric_limits<int>::max())));
    return id;
}

void SystemWaitScheduler::cancel(quint64 id)
{
    if (QObject* timer = m_timers.take(id))
        delete timer;
}
