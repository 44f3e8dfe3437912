#include "core/session/LogRenderer.h"

#include "core/session/AnsiEscapes.h"

#include <algorithm>

namespace {

// "\s+$": Unicode white space at the end.
QStringView rightTrimmed(QStringView s)
{
    qsizetype end = s.size();
    while (end > 0 && s[end - 1].isSpace())
        --end;
    return s.first(end);
}

} // namespace

QString LogRenderer::feed(QStringView text)
{
    // Most chunks hold no escape and none waits from the last one: nothing to cut or strip.
    if (m_carry.isEmpty() && !text.contains(QChar(0x1B)))
        return render(text);
    QString s = std::exchange(m_carry, QString());
    s.append(text);
    // A sequence cut off at the end of the chunk waits for the rest of it.
    const qsizetype lastEsc = s.lastIndexOf(QChar(0x1B));
    if (lastEsc >= 0 && s.size() - lastEsc <= maxCarry) {
        const QStringView tail = QStringView(s).sliced(lastEsc);
        if (stripANSIEscapes(tail).contains(QChar(0x1B))) {
            m_carry = tail.toString();
            s.truncate(lastEsc);
        }
    }
    return render(stripANSIEscapes(s));
}

namespace {

// What the line editor does more with than put at the cursor.
bool isEditing(char16_t c)
{
    return c == 0x00 || c == 0x07 || c == 0x08 || c == 0x0D || c == 0x0A;
}

} // namespace

QString LogRenderer::render(QStringView text)
{
    QString out;
    const char16_t* data = text.utf16();
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        // Text at the end of the line, the usual case, is appended run by run.
        if (m_column == m_line.size()) {
            qsizetype end = i;
            while (end < size && !isEditing(data[end]))
                ++end;
            if (end > i) {
                m_line.append(text.sliced(i, end - i));
                m_column = m_line.size();
                i = end;
                continue;
            }
        }
        // Over the line after a CR or BS (progress counters, pagers): characters of one UTF-16
        // unit over such characters are written in place, run by run.
        if (m_column < m_line.size()) {
            const qsizetype most = std::min(size - i, m_line.size() - m_column);
            const QChar* under = m_line.constData() + m_column;
            qsizetype n = 0;
            while (n < most && !isEditing(data[i + n]) && !QChar::isSurrogate(data[i + n])
                   && !under[n].isSurrogate())
                ++n;
            if (n > 0) {
                std::copy_n(text.constData() + i, n, m_line.data() + m_column);
                m_column += n;
                i += n;
                continue;
            }
        }
        const QChar c = text[i];
        switch (c.unicode()) {
        case 0x00:
        case 0x07:
            ++i;
            continue;
        case 0x08:
            if (m_column > 0) {
                // One character to the left: a surrogate pair counts as one.
                --m_column;
                if (m_column > 0 && m_line.at(m_column).isLowSurrogate()
                    && m_line.at(m_column - 1).isHighSurrogate())
                    --m_column;
            }
            ++i;
            continue;
        case 0x0D:
            m_column = 0;
            ++i;
            continue;
        case 0x0A:
            out.append(rightTrimmed(m_line));
            out.append(QLatin1Char('\n'));
            // Keeps its room for the next line.
            m_line.truncate(0);
            m_column = 0;
            ++i;
            continue;
        default:
            break;
        }
        // One character (a surrogate pair stays whole) overwrites the one at the cursor or is appended.
        const qsizetype width = c.isHighSurrogate() && i + 1 < size && text[i + 1].isLowSurrogate() ? 2 : 1;
        if (m_column < m_line.size()) {
            qsizetype old = 1;
            if (m_line.at(m_column).isHighSurrogate() && m_column + 1 < m_line.size()
                && m_line.at(m_column + 1).isLowSurrogate())
                old = 2;
            m_line.replace(m_column, old, text.constData() + i, width);
        } else {
            m_line.append(text.sliced(i, width));
        }
        m_column += width;
        i += width;
    }
    return out;
}

QString LogRenderer::takeLine()
{
    const QString line = rightTrimmed(m_line).toString();
    m_line.clear();
    m_column = 0;
    return line;
}

void LogRenderer::reset()
{
    m_carry.clear();
    m_line.clear();
    m_column = 0;
}
