/*
 * Builds and appends the text lines of the daily monitoring files. A caller formats values with
 * timeText() and line(), then hands the finished lines to append(), which picks the file through
 * filePath() and opens it anew on each call. append() escapes nothing itself, so text from outside
 * has to pass through line() or field() first.
 */
#include "core/monitoring/DailyLog.h"

#include <QDir>
#include <QFile>

namespace DailyLog {

QString filePath(const QString& logFolder, const QString& kind, const QDateTime& now)
{
    // The file follows the local day while timeText() writes UTC, so entries near midnight can
    // carry the neighbouring date.
    const QString date = now.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
    return QDir(logFolder).filePath(kind + QLatin1Char('/') + kind.toLower() + QLatin1Char('-') + date
                                    + QStringLiteral(".log"));
}

void append(const QString& logFolder, const QString& kind, const QStringList& lines, const QDateTime& now)
{
    if (lines.isEmpty())
        return;
    // Opening a QFile creates the file but not its folder.
    QDir().mkpath(QDir(logFolder).filePath(kind));
    QFile file(filePath(logFolder, kind, now));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    // The closing line feed lets the next append start on a line of its own.
    file.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
}

QString field(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\r':
            escaped += QLatin1String("\\r");
            break;
        case '\n':
            escaped += QLatin1String("\\n");
            break;
        case '\t':
            escaped += QLatin1String("\\t");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

QString line(const QStringList& fields)
{
    QStringList escaped;
    escaped.reserve(fields.size());
    for (const QString& f : fields)
        escaped.append(field(f));
    return escaped.join(QLatin1Char('\t'));
}

QString timeText(const QDateTime& time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

} // namespace DailyLog
