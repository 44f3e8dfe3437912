#include "core/terminal/ScreenBacklog.h"

#include "core/terminal/TerminalScreen.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Bytes that only print or move the cursor down, back, to a tab stop or to the line's start. Bytes
// from 0x80 are UTF-8 text (C1 code points never reach the parser as controls).
constexpr std::array<bool, 256> plainBytes = [] {
    std::array<bool, 256> table {};
    for (int b = 0x20; b < 0x7f; ++b)
        table[size_t(b)] = true;
    for (int b = 0x80; b < 0x100; ++b)
        table[size_t(b)] = true;
    for (const char c : {'\t', '\n', '\r', '\b'})
        table[size_t(c)] = true;
    return table;
}();

} // namespace

ScreenBacklog::ScreenBacklog(TerminalScreen& screen, Feed feed)
    : m_screen(screen)
    , m_feed(std::move(feed))
{ }

namespace {

// Counts a byte into a chunk's line feeds, in all and after its first CR.
inline void countLineEnd(char c, qsizetype& lines, qsizetype& linesAfterReturn)
{
    if (c == '\n') {
        ++lines;
        if (linesAfterReturn >= 0)
            ++linesAfterReturn;
    } else if (c == '\r' && linesAfterReturn < 0) {
        linesAfterReturn = 0;
    }
}

#if defined(__SSE2__)
// The whole blocks of sixteen bytes from the start, the common case: false when one holds no plain
// byte, else their line feeds counted in byte-wide counters, added up every 255 blocks. Not
// inlined: a chunk of a byte or two must not pay for setting it up.
[[gnu::noinline]] bool lookAtBlocks(const char* data, qsizetype blocks, qsizetype& lines,
                                    qsizetype& beforeReturn)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i counts = zero;
    int counted = 0;
    const auto addUp = [&] {
        const __m128i sums = _mm_sad_epu8(counts, zero);
        lines += _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
        counts = zero;
        counted = 0;
    };
    for (qsizetype b = 0; b < blocks; ++b) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * b));
        const auto is = [&](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
        const __m128i lineFeeds = is('\n');
        const __m128i returns = is('\r');
        const __m128i controls = _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(char(0xE0))), zero);
        const __m128i allowed
            = _mm_or_si128(_mm_or_si128(lineFeeds, returns), _mm_or_si128(is('\t'), is('\b')));
        if (_mm_movemask_epi8(_mm_or_si128(_mm_andnot_si128(allowed, controls), is(0x7f))))
            return false;
        if (beforeReturn < 0) {
            if (const unsigned cr = unsigned(_mm_movemask_epi8(returns))) {
                addUp();
                const unsigned feeds = unsigned(_mm_movemask_epi8(lineFeeds));
                beforeReturn = lines + std::popcount(feeds & ((1u << std::countr_zero(cr)) - 1));
            }
        }
        counts = _mm_sub_epi8(counts, lineFeeds);
        if (++counted == 255)
            addUp();
    }
    addUp();
    return true;
}
#endif

} // namespace

bool ScreenBacklog::hold(const QByteArray& chunk)
{
    const char* data = chunk.constData();
    const qsizetype size = chunk.size();
    qsizetype lines = 0;
    qsizetype beforeReturn = -1; // line feeds before the first CR
    qsizetype at = 0;
#if defined(__SSE2__)
    if (size >= 16) {
        if (!lookAtBlocks(data, size / 16, lines, beforeReturn))
            return false;
        at = size / 16 * 16;
    }
#endif
    for (; at < size; ++at) {
        const char c = data[at];
        if (!plainBytes[uint8_t(c)])
            return false;
        if (c == '\n')
            ++lines;
        else if (c == '\r' && beforeReturn < 0)
            beforeReturn = lines;
    }
    append(chunk, lines, beforeReturn < 0 ? -1 : lines - beforeReturn, false);
    return true;
}

bool ScreenBacklog::holdNotice(const QByteArray& notice)
{
    if (m_held.empty())
        return false;
    qsizetype lines = 0;
    qsizetype linesAfterReturn = -1;
    for (const char c : notice)
        countLineEnd(c, lines, linesAfterReturn);
    append(notice, lines, linesAfterReturn, true);
    return true;
}

void ScreenBacklog::append(const QByteArray& bytes, qsizetype lines, qsizetype linesAfterReturn, bool notice)
{
    m_bytes += bytes.size();
    m_lines += lines;
    Held* last = m_held.empty() ? nullptr : &m_held.back();
    if (last && !last->notice && !notice && qsizetype(last->bytes.size()) + bytes.size() <= foldBytes
        && last->lines + lines <= foldLines) {
        static_assert(foldBytes <= std::numeric_limits<uint16_t>::max());
        last->chunkEnds.push_back(uint16_t(last->bytes.size()));
        if (bytes.size() == 1)
            last->bytes.push_back(bytes.front());
        else
            last->bytes.append(bytes.constData(), size_t(bytes.size()));
        if (last->linesAfterReturn >= 0)
            last->linesAfterReturn += lines;
        else
            last->linesAfterReturn = linesAfterReturn;
        last->lines += lines;
    } else {
        m_held.push_back(
            {std::string(bytes.constData(), size_t(bytes.size())), {}, lines, linesAfterReturn, notice});
    }
    // Text without a line feed lets nothing more scroll away.
    if (lines > 0)
        dropWhatScrollsAway();
    if (m_bytes > maxHeldBytes)
        flush();
}

void ScreenBacklog::dropWhatScrollsAway()
{
    const qsizetype needed = 2 * qsizetype(m_screen.rows()) + m_screen.scrollbackLimit() + 1;
    while (m_held.size() > 1 && !m_held.front().notice && m_lines - m_held.front().lines > needed
           && m_screen.plainTextScrollsAway()) {
        // The lines after the front chunk, counted from the first CR: from there on where a line
        // lands no longer depends on what came before. Output without CRs is not looked through
        // chunk by chunk on every read; it is kept until a reader or the byte limit flushes it.
        qsizetype before = m_held.front().lines;
        qsizetype after = -1;
        for (size_t i = 1; i < std::min(m_held.size(), size_t(64)); ++i) {
            const Held& held = m_held[i];
            if (held.linesAfterReturn >= 0) {
                after = held.linesAfterReturn + (m_lines - before - held.lines);
                break;
            }
            before += held.lines;
        }
        if (after < needed)
            return;
        m_bytes -= qsizetype(m_held.front().bytes.size());
        m_lines -= m_held.front().lines;
        m_held.pop_front();
    }
}

void ScreenBacklog::flush()
{
    // Called for every chunk of a watched tab and every read: nothing held costs nothing.
    if (m_held.empty())
        return;
    // The feed may read the screen, and so come back here: take the chunks first.
    std::deque<Held> held = std::move(m_held);
    m_held.clear();
    m_bytes = 0;
    m_lines = 0;
    for (const Held& chunk : held) {
        const QByteArray bytes = QByteArray::fromRawData(chunk.bytes.data(), qsizetype(chunk.bytes.size()));
        if (chunk.notice)
            m_screen.feed(bytes);
        else
            m_feed(bytes, chunk.chunkEnds);
    }
}
