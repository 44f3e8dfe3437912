#pragma once

// Processor time of a process read from /proc, and an event-loop wait that sleeps: for the benches
// that measure what a window costs while it looks idle (CPU over a span, not the time of a task).

#include <QByteArray>
#include <QEventLoop>
#include <QFile>
#include <QList>
#include <QString>
#include <QTimer>

#include <unistd.h>

namespace benchcpu {

// User and system time of process `pid` ("self" for this one) so far, in clock ticks (fields 14
// and 15 of its stat line), or with `children` that of the children it has waited for (fields 16
// and 17); -1 when it cannot be read.
inline qint64 cpuTicks(const QString& pid = QStringLiteral("self"), bool children = false)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The command name may hold blanks: the fields are counted from after its closing parenthesis.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const int first = children ? 13 : 11;
    if (fields.size() < first + 2)
        return -1;
    return fields[first].toLongLong() + fields[first + 1].toLongLong();
}

// `ticks` of processor time over `seconds`, as percent of one core.
inline double percentOfCore(qint64 ticks, double seconds)
{
    return 100.0 * double(ticks) / double(sysconf(_SC_CLK_TCK)) / seconds;
}

// Runs the event loop for `ms`, sleeping while nothing is due (a processEvents loop with a time
// would spin: Qt drops WaitForMoreEvents when a time is given).
inline void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace benchcpu
