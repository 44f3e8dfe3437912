/*
 * Each pass of the loop tries a leading byte count first, then a line feed, and stops when the
 * front frame is incomplete. Consumed bytes leave the buffer once, after the loop, so an
 * unfinished frame starts at index 0 on the next call.
 */
#include "core/monitoring/SyslogFramer.h"

#include <QString>

#include <algorithm>
#include <cstring>

QStringList SyslogFramer::feed(QByteArrayView bytes)
{
    QStringList messages;
    m_buffer.append(bytes);
    const char* data = m_buffer.constData();
    const qsizetype size = m_buffer.size();
    qsizetype pos = 0;

    while (pos < size) {
        // Octet counting: digits and one space at the front. More than 19 digits do not fit a
        // 64-bit count: then the frame is read as a line.
        qsizetype digitsEnd = pos;
        while (digitsEnd < size && digitsEnd - pos < 20 && data[digitsEnd] >= '0' && data[digitsEnd] <= '9')
            ++digitsEnd;
        // Digits that end the buffer fall through to the line search, which finds nothing and
        // waits; the next call tries the count again.
        if (digitsEnd > pos && digitsEnd < size && data[digitsEnd] == ' ') {
            bool ok = false;
            const qint64 count = QByteArrayView(data + pos, digitsEnd - pos).toLongLong(&ok);
            if (ok) {
                const qsizetype start = digitsEnd + 1;
                // Subtracting avoids the overflow that start + count could cause; "5 hel" has 3 of
                // 5 bytes and waits.
                if (count > size - start)
                    break; // incomplete: wait for the rest
                messages.append(QString::fromUtf8(data + start, qsizetype(count)));
                pos = start + qsizetype(count);
                m_scanned = pos;
                continue;
            }
        }

        // Line-feed framing.
        const qsizetype from = std::max(pos, m_scanned);
        const char* found = static_cast<const char*>(std::memchr(data + from, '\n', size_t(size - from)));
        if (!found) {
            m_scanned = size;
            break;
        }
        const qsizetype lineFeed = found - data;
        qsizetype begin = pos;
        qsizetype end = lineFeed;
        while (begin < end && data[begin] == '\r')
            ++begin;
        while (end > begin && data[end - 1] == '\r')
            --end;
        // Empty lines yield no message.
        if (end > begin)
            messages.append(QString::fromUtf8(data + begin, end - begin));
        pos = lineFeed + 1;
        m_scanned = pos;
    }

    if (pos > 0) {
        m_buffer.remove(0, pos);
        // After "ab\ncd" this goes from 5 to 2, past "cd".
        m_scanned = std::max<qsizetype>(0, m_scanned - pos);
    }
    // Checked after cutting, so complete messages never count towards the limit.
    if (m_buffer.size() > maxBuffered) {
        m_buffer.clear();
        m_scanned = 0;
    }
    return messages;
}
