/*
 * Makes log lines harmless to line-based readers and terminals by spelling out control characters,
 * and wraps a log so that this happens to each line passed through it. Lines without such
 * characters are returned unchanged.
 */
#include "core/servers/ServerLog.h"

QString escapeControls(const QString& line)
{
    const auto isControl
        = [](char16_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029; };
    if (std::none_of(line.begin(), line.end(), [&](QChar c) { return isControl(c.unicode()); }))
        return line;
    QString escaped;
    escaped.reserve(line.size() + 8);
    for (const QChar c : line) {
        const char16_t u = c.unicode();
        if (!isControl(u))
            escaped += c;
        else if (u == '\n')
            escaped += QLatin1String("\\n");
        else if (u == '\r')
            escaped += QLatin1String("\\r");
        else if (u == '\t')
            escaped += QLatin1String("\\t");
        else if (u > 0xff)
            escaped += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
        else
            escaped += QStringLiteral("\\x%1").arg(uint(u), 2, 16, QLatin1Char('0'));
    }
    return escaped;
}

ServerLog escapingLog(ServerLog log)
{
    // An empty log stays empty. Wrapped, it would look callable and throw std::bad_function_call
    // at its first line.
    if (!log)
        return log;
    return [log = std::move(log)](const QString& line) { log(escapeControls(line)); };
}
