#include "core/session/LogRenderer.h"

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr char16_t kEsc = 0x1B;

// "\s+$": Unicode white space at the end.
QStringView rightTrimmed(QStringView s)
{
    qsizetype end = s.size();
    while (end > 0 && s[end - 1].isSpace())
        --end;
    return s.first(end);
}

// What the line editor does more with than put at the cursor, and ESC when it begins a sequence.
bool isEditing(char16_t c, bool escapes)
{
    return c == 0x00 || c == 0x07 || c == 0x08 || c == 0x0D || c == 0x0A || (escapes && c == kEsc);
}

// The first control character (below 0x20) from `at`, or `size`.
qsizetype controlFrom(const char16_t* data, qsizetype at, qsizetype size)
{
#if defined(__SSE2__)
    const __m128i above = _mm_set1_epi16(0x1F);
    for (; at + 8 <= size; at += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        // Zero after the saturating subtraction: at most 0x1F.
        const __m128i low = _mm_cmpeq_epi16(_mm_subs_epu16(v, above), _mm_setzero_si128());
        if (const int mask = _mm_movemask_epi8(low))
            return at + std::countr_zero(unsigned(mask)) / 2;
    }
#endif
    for (; at < size; ++at)
        if (data[at] < 0x20)
            return at;
    return size;
}

// Where the run of text from `at` ends: the next character the line editor acts on.
qsizetype runEnd(const char16_t* data, qsizetype at, qsizetype size, bool escapes)
{
    for (;;) {
        at = controlFrom(data, at, size);
        if (at == size || isEditing(data[at], escapes))
            return at;
        ++at;
    }
}

} // namespace

void LogRenderer::feed(QStringView text, QString& out)
{
    // Text goes to the line editor as it is until an ESC; from there through the stripper until it
    // holds nothing, and what that lets through to the editor.
    qsizetype i = 0;
    while (i < text.size()) {
        if (m_stripper.isIdle()) {
            i += edit(text.sliced(i), out, true);
            if (i == text.size())
                break;
        }
        m_stripped.truncate(0);
        i += m_stripper.stripHeld(text.sliced(i), m_stripped);
        edit(m_stripped, out, false);
    }
}

qsizetype LogRenderer::edit(QStringView text, QString& out, bool escapes)
{
    const char16_t* data = text.utf16();
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        // Text at the end of the line, the usual case, is appended run by run.
        if (m_column == m_line.size()) {
            const qsizetype end = runEnd(data, i, size, escapes);
            if (end > i) {
                // A whole line in one run, ended by LF or CR LF: straight out.
                qsizetype lineEnd = end;
                if (lineEnd + 1 < size && data[lineEnd] == u'\r')
                    ++lineEnd;
                if (m_line.isEmpty() && lineEnd < size && data[lineEnd] == u'\n') {
                    out.append(rightTrimmed(text.sliced(i, end - i)));
                    out.append(QLatin1Char('\n'));
                    i = lineEnd + 1;
                    continue;
                }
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
            while (n < most && !isEditing(data[i + n], escapes) && !QChar::isSurrogate(data[i + n])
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
        case kEsc:
            if (escapes)
                return i;
            break;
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
    return size;
}

QString LogRenderer::takeLine()
{
    QString text;
    if (!m_stripper.isIdle()) {
        m_stripped.truncate(0);
        m_stripper.finish(m_stripped);
        edit(m_stripped, text, false);
    }
    text += rightTrimmed(m_line);
    m_line.clear();
    m_column = 0;
    return text;
}

void LogRenderer::reset()
{
    m_stripper.reset();
    m_line.clear();
    m_column = 0;
}
