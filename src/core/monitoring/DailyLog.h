#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// The daily files of monitoring: "<log folder>/Alarms/alarms-2025-03-01.log" and
// "<log folder>/Syslog/syslog-2025-03-01.log", one tab-separated entry per line, only ever
// appended to. Main thread; every failure is ignored (the lines of that call are lost).
namespace DailyLog {

// "Alarms" or "Syslog" and the local date of `now`.
QString filePath(const QString& logFolder, const QString& kind, const QDateTime& now);
// Appends the lines, each ended by a line feed, creating the folder and file as needed.
void append(const QString& logFolder, const QString& kind, const QStringList& lines, const QDateTime& now);
// One field of a line: CR, LF and TAB written as \r, \n and \t, so that a field never splits
// or forges a line.
QString field(const QString& text);
// Fields joined by tabs, each escaped.
QString line(const QStringList& fields);
// 2025-03-01T09:15:02Z
QString timeText(const QDateTime& time);

} // namespace DailyLog
