#include "core/session/LogRenderer.h"

#include <algorithm>
#include <bit>
#include <cstring>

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

// How many units from the start are plainly written over the line: neither controls nor
// surrogates, in either. A block that holds one is left to the caller, unit by unit.
qsizetype overwritable(const char16_t* text, const char16_t* under, qsizetype most)
{
    qsizetype n = 0;
#if defined(__SSE2__)
    const __m128i above = _mm_set1_epi16(0x1F);
    const __m128i surrogateBits = _mm_set1_epi16(short(0xF800));
    const __m128i surrogate = _mm_set1_epi16(short(0xD800));
    for (; n + 8 <= most; n += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + n));
        const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(under + n));
        const __m128i control = _mm_cmpeq_epi16(_mm_subs_epu16(v, above), _mm_setzero_si128());
        const __m128i pairs = _mm_or_si128(_mm_cmpeq_epi16(_mm_and_si128(v, surrogateBits), surrogate),
                                           _mm_cmpeq_epi16(_mm_and_si128(u, surrogateBits), surrogate));
        if (_mm_movemask_epi8(_mm_or_si128(control, pairs)))
            break;
    }
#endif
    return n;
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

// The first byte of ASCII from `at` that the line editor acts on (ESC included), or `size`: as
// runEnd() with escapes.
qsizetype asciiRunEnd(const char* data, qsizetype at, qsizetype size)
{
    const auto editing
        = [](char c) { return c == 0x00 || c == 0x07 || c == 0x08 || c == 0x0D || c == 0x0A || c == 0x1B; };
#if defined(__SSE2__)
    // Bytes are under 0x80, so the signed comparison finds the controls.
    const __m128i space = _mm_set1_epi8(0x20);
    while (at + 16 <= size) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmplt_epi8(v, space)));
        // Tabs and the like stay in the run.
        while (mask) {
            const qsizetype hit = at + std::countr_zero(mask);
            if (editing(data[hit]))
                return hit;
            mask &= mask - 1;
        }
        at += 16;
    }
#endif
    for (; at < size; ++at)
        if (editing(data[at]))
            return at;
    return size;
}

// UTF-16 text onto UTF-8: ASCII, the usual case, narrowed as it is.
void appendUtf8(QStringView text, QByteArray& out)
{
    const char16_t* data = text.utf16();
    const qsizetype size = text.size();
    const qsizetype from = out.size();
    out.resize(from + size);
    char* to = out.data() + from;
    qsizetype i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= size; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 8));
        // Any unit of 0x80 or more leaves the rest to the encoder.
        const __m128i high = _mm_and_si128(_mm_or_si128(a, b), _mm_set1_epi16(short(0xFF80)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) != 0xFFFF)
            break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_packus_epi16(a, b));
    }
#endif
    for (; i < size && data[i] < 0x80; ++i)
        to[i] = char(data[i]);
    out.truncate(from + i);
    if (i < size)
        out.append(text.sliced(i).toUtf8());
}

} // namespace

// Where a control sequence of ASCII that begins at `at` (ESC "[" parameters, intermediates, final
// character) ends, when it is whole before `size` and short: as the stripper takes it, it leaves
// nothing. Else 0.
qsizetype LogRenderer::controlSequenceEnd(const char* data, qsizetype at, qsizetype size)
{
    // Far below what the stripper holds: longer ones are left to it.
    constexpr qsizetype longest = 64;
    qsizetype p = at + 2;
    if (p >= size || data[at + 1] != '[')
        return 0;
    const qsizetype most = std::min(size, p + longest);
    while (p < most
           && ((data[p] >= '0' && data[p] <= '9') || data[p] == ';' || data[p] == '?' || data[p] == '<'
               || data[p] == '>' || data[p] == '=' || data[p] == '!'))
        ++p;
    while (p < most && data[p] >= 0x20 && data[p] <= 0x2F)
        ++p;
    return p < most && data[p] >= 0x40 && data[p] <= 0x7E ? p + 1 : 0;
}

// A line of ASCII from `at`, while nothing is held, through a line editor of its own bytes: plain
// runs written over each other after CR and BS (progress counters, pagers), NUL and BEL dropped,
// control sequences taken out. Its line goes onto `to` as edit() gives it, and where it ended in
// `data` comes back; 0 when the line does not end in `data` or holds what only edit() and the
// stripper take.
qsizetype LogRenderer::editAsciiLine(const char* data, qsizetype at, qsizetype size, char* to)
{
    qsizetype length = 0;
    qsizetype column = 0;
    for (;;) {
        const qsizetype stop = asciiRunEnd(data, at, size);
        if (const qsizetype n = stop - at) {
            if (column + n > m_overlay.size())
                m_overlay.resize(std::max(column + n, 2 * m_overlay.size()));
            std::memcpy(m_overlay.data() + column, data + at, size_t(n));
            column += n;
            length = std::max(length, column);
            at = stop;
        }
        if (at == size)
            return 0;
        switch (data[at]) {
        case '\n': {
            const char* line = m_overlay.constData();
            while (length > 0
                   && (line[length - 1] == ' ' || (line[length - 1] >= 0x09 && line[length - 1] <= 0x0D)))
                --length;
            std::memcpy(to, line, size_t(length));
            to[length] = '\n';
            m_editedLength = length + 1;
            return at + 1;
        }
        case '\r':
            column = 0;
            ++at;
            break;
        case '\b':
            column -= column > 0;
            ++at;
            break;
        case 0x1B:
            at = controlSequenceEnd(data, at, size);
            if (at == 0)
                return 0;
            break;
        default: // NUL and BEL
            ++at;
            break;
        }
    }
}

void LogRenderer::feedAscii(QByteArrayView ascii, QByteArray& out)
{
    const char* data = ascii.data();
    const qsizetype size = ascii.size();
    // Room for the rest of the bytes: a whole line never comes out longer than it came in.
    qsizetype length = out.size();
    out.resize(length + size);
    qsizetype i = 0;
    while (i < size) {
        // At the start of a line with nothing held, a whole line goes out as edit() writes it:
        // right-trimmed, its CR LF or LF made one LF. Plain text straight from the bytes.
        if (m_line.isEmpty() && m_stripper.isIdle()) {
            const qsizetype end = asciiRunEnd(data, i, size);
            qsizetype lineEnd = end;
            if (lineEnd + 1 < size && data[lineEnd] == '\r')
                ++lineEnd;
            if (lineEnd < size && data[lineEnd] == '\n') {
                const char* line = data + i;
                qsizetype last = end - i;
                while (last > 0
                       && (line[last - 1] == ' ' || (line[last - 1] >= 0x09 && line[last - 1] <= 0x0D)))
                    --last;
                char* to = out.data() + length;
                std::memcpy(to, line, size_t(last));
                to[last] = '\n';
                length += last + 1;
                i = lineEnd + 1;
                continue;
            }
            if (const qsizetype next = editAsciiLine(data, i, size, out.data() + length)) {
                length += m_editedLength;
                i = next;
                continue;
            }
        }
        // Anything else through the line editor, up to the next LF: after it the line is empty
        // again, unless an escape sequence runs on.
        const void* lf = std::memchr(data + i, '\n', size_t(size - i));
        const qsizetype to = lf ? static_cast<const char*>(lf) - data + 1 : size;
        m_wide.resize(to - i);
        std::copy_n(reinterpret_cast<const uint8_t*>(data + i), to - i,
                    reinterpret_cast<char16_t*>(m_wide.data()));
        m_wideLines.truncate(0);
        feed(m_wide, m_wideLines);
        out.truncate(length);
        appendUtf8(m_wideLines, out);
        length = out.size();
        out.resize(length + size - to);
        i = to;
    }
    out.truncate(length);
}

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
            qsizetype n = overwritable(data + i, reinterpret_cast<const char16_t*>(under), most);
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
