#include "core/terminal/ScreenBacklog.h"

#include "core/platform/CpuFeatures.h"
#include "core/terminal/TerminalScreen.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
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

// Looks at `size` bytes (copying them to `to` with Copy): false at the first byte that is not
// plain, else their line feeds counted, and those before the first CR.
template<bool Copy>
inline bool lookAtBytes(const char* data, char* to, qsizetype size, qsizetype& lines, qsizetype& beforeReturn)
{
    for (qsizetype at = 0; at < size; ++at) {
        const char c = data[at];
        if (!plainBytes[uint8_t(c)])
            return false;
        if constexpr (Copy)
            to[at] = c;
        if (c == '\n')
            ++lines;
        else if (c == '\r' && beforeReturn < 0)
            beforeReturn = lines;
    }
    return true;
}

#if defined(__SSE2__)
// The whole blocks of sixteen bytes from the start, the common case, looked at (and copied in the
// same pass): false when one holds no plain byte, else their line feeds counted in byte-wide counters,
// added up every 255 blocks. Not inlined: a chunk of a byte or two must not pay for setting it up.
template<bool Copy>
[[gnu::noinline]] bool lookAtBlocks(const char* data, char* to, qsizetype blocks, qsizetype& lines,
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
        if constexpr (Copy)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16 * b), v);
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

#if defined(__x86_64__)
[[gnu::target("avx2")]] inline __m256i equal(__m256i v, char c)
{
    return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(c));
}

[[gnu::target("avx2")]] inline qsizetype addedUp(__m256i counts)
{
    const __m256i sums = _mm256_sad_epu8(counts, _mm256_setzero_si256());
    const __m128i halves = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    return _mm_cvtsi128_si64(halves) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(halves, halves));
}

// lookAtBlocks, thirty-two bytes at a time.
template<bool Copy>
[[gnu::target("avx2"), gnu::noinline]] bool lookAtBlocksAvx2(const char* data, char* to, qsizetype blocks,
                                                             qsizetype& lines, qsizetype& beforeReturn)
{
    const __m256i zero = _mm256_setzero_si256();
    __m256i counts = zero;
    int counted = 0;
    for (qsizetype b = 0; b < blocks; ++b) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 32 * b));
        const __m256i lineFeeds = equal(v, '\n');
        const __m256i returns = equal(v, '\r');
        const __m256i controls = _mm256_cmpeq_epi8(_mm256_and_si256(v, _mm256_set1_epi8(char(0xE0))), zero);
        const __m256i allowed = _mm256_or_si256(_mm256_or_si256(lineFeeds, returns),
                                                _mm256_or_si256(equal(v, '\t'), equal(v, '\b')));
        if (_mm256_movemask_epi8(_mm256_or_si256(_mm256_andnot_si256(allowed, controls), equal(v, 0x7f))))
            return false;
        if constexpr (Copy)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 32 * b), v);
        if (beforeReturn < 0) {
            if (const unsigned cr = unsigned(_mm256_movemask_epi8(returns))) {
                lines += addedUp(counts);
                counts = zero;
                counted = 0;
                const unsigned feeds = unsigned(_mm256_movemask_epi8(lineFeeds));
                beforeReturn = lines + std::popcount(feeds & ((1u << std::countr_zero(cr)) - 1));
            }
        }
        counts = _mm256_sub_epi8(counts, lineFeeds);
        if (++counted == 255) {
            lines += addedUp(counts);
            counts = zero;
            counted = 0;
        }
    }
    lines += addedUp(counts);
    return true;
}

int widestBlock()
{
    return cpuHasAvx2() ? 32 : 16;
}
#endif

int& blockBytes()
{
#if defined(__x86_64__)
    static int bytes = widestBlock();
#else
    static int bytes = 1;
#endif
    return bytes;
}

// lookAtBytes, the whole blocks at a time where the processor has the instructions.
template<bool Copy>
bool lookAt(const char* data, char* to, qsizetype size, qsizetype& lines, qsizetype& beforeReturn)
{
    qsizetype at = 0;
#if defined(__x86_64__)
    if (blockBytes() == 32 && size >= 32) {
        if (!lookAtBlocksAvx2<Copy>(data, to, size / 32, lines, beforeReturn))
            return false;
        at = size / 32 * 32;
    }
#endif
#if defined(__SSE2__)
    if (blockBytes() >= 16 && size - at >= 16) {
        if (!lookAtBlocks<Copy>(data + at, Copy ? to + at : nullptr, (size - at) / 16, lines, beforeReturn))
            return false;
        at += (size - at) / 16 * 16;
    }
#endif
    return lookAtBytes<Copy>(data + at, Copy ? to + at : nullptr, size - at, lines, beforeReturn);
}

} // namespace

int ScreenBacklog::setBlockBytes(int bytes)
{
    const int was = blockBytes();
#if defined(__x86_64__)
    blockBytes() = std::min(bytes, widestBlock());
#endif
    return was;
}

[[gnu::always_inline]] inline ScreenBacklog::Held* ScreenBacklog::foldTarget(qsizetype bytes)
{
    if (m_held.empty() || m_held.back().notice || qsizetype(m_held.back().bytes.size()) + bytes > foldBytes)
        return nullptr;
    return &m_held.back();
}

bool ScreenBacklog::hold(const QByteArray& chunk)
{
    const char* data = chunk.constData();
    const qsizetype size = chunk.size();
    qsizetype lines = 0;
    qsizetype beforeReturn = -1; // line feeds before the first CR
    m_run += size;
    if (size == 1) {
        // A slow link's byte: nothing to set up.
        const char c = data[0];
        if (!plainBytes[uint8_t(c)]) {
            m_run = 0;
            return false;
        }
        append(foldTarget(1), chunk, c == '\n' ? 1 : 0, c == '\r' ? 0 : -1, false);
        return true;
    }
    Held* last = foldTarget(size);
    // A chunk likely to be folded in is copied behind the last one while it is looked at (one of
    // many lines may not fit, and moves out). Any other is looked at first: one that cannot be
    // held costs no storage.
    if (size < 32 || !last || last->lines >= foldLines) {
        if (!lookAt<false>(data, nullptr, size, lines, beforeReturn)) {
            m_run = 0;
            return false;
        }
        append(last, chunk, lines, beforeReturn < 0 ? -1 : lines - beforeReturn, false);
        return true;
    }
    std::string& to = last->bytes;
    const size_t from = to.size();
    bool plain = false;
    to.resize_and_overwrite(from + size_t(size), [&](char* out, size_t) {
        plain = lookAt<true>(data, out + from, size, lines, beforeReturn);
        return plain ? from + size_t(size) : from;
    });
    if (!plain) {
        m_run = 0;
        return false;
    }
    const qsizetype linesAfterReturn = beforeReturn < 0 ? -1 : lines - beforeReturn;
    if (last->lines + lines <= foldLines) {
        foldedIn(*last, from, lines, linesAfterReturn);
    } else {
        Held moved = fresh(to.data() + from, size_t(size), lines, linesAfterReturn, false);
        to.resize(from);
        push(std::move(moved));
    }
    return true;
}

bool ScreenBacklog::offerLarger(const QByteArray& chunk)
{
    // A line takes at least a byte: while the run's bytes are fewer than the lines that must
    // follow a chunk, nothing of it can be dropped yet.
    const qsizetype size = chunk.size();
    if (size >= smallChunk && m_run + size > linesToScrollAway())
        return hold(chunk);
    // A large chunk fed at once is not looked at: the run starts again only at a chunk found not
    // plain (a device's coloured prompt, usually small).
    qsizetype lines = 0;
    qsizetype beforeReturn = -1;
    const bool plain
        = size >= smallChunk || lookAt<false>(chunk.constData(), nullptr, size, lines, beforeReturn);
    m_run = plain ? m_run + size : 0;
    return false;
}

bool ScreenBacklog::holdNotice(const QByteArray& notice)
{
    if (m_held.empty())
        return false;
    qsizetype lines = 0;
    qsizetype linesAfterReturn = -1;
    for (const char c : notice)
        countLineEnd(c, lines, linesAfterReturn);
    append(nullptr, notice, lines, linesAfterReturn, true);
    return true;
}

void ScreenBacklog::append(Held* last, const QByteArray& bytes, qsizetype lines, qsizetype linesAfterReturn,
                           bool notice)
{
    if (last && last->lines + lines <= foldLines) {
        const size_t from = last->bytes.size();
        if (bytes.size() == 1)
            last->bytes.push_back(bytes.front());
        else
            last->bytes.append(bytes.constData(), size_t(bytes.size()));
        foldedIn(*last, from, lines, linesAfterReturn);
    } else {
        push(fresh(bytes.constData(), size_t(bytes.size()), lines, linesAfterReturn, notice));
    }
}

ScreenBacklog::Held ScreenBacklog::fresh(const char* data, size_t size, qsizetype lines,
                                         qsizetype linesAfterReturn, bool notice)
{
    Held chunk {std::exchange(m_spareBytes, {}), std::exchange(m_spareEnds, {}), lines, linesAfterReturn,
                notice};
    chunk.bytes.assign(data, size);
    chunk.chunkEnds.clear();
    return chunk;
}

void ScreenBacklog::recycle(Held& chunk)
{
    // No more than a large read's worth is kept.
    constexpr size_t keptBytes = 64 << 10;
    if (chunk.bytes.capacity() > m_spareBytes.capacity() && chunk.bytes.capacity() <= keptBytes)
        m_spareBytes.swap(chunk.bytes);
    if (chunk.chunkEnds.capacity() > m_spareEnds.capacity()
        && chunk.chunkEnds.capacity() <= size_t(foldBytes))
        m_spareEnds.swap(chunk.chunkEnds);
}

[[gnu::always_inline]] inline void ScreenBacklog::foldedIn(Held& last, size_t from, qsizetype lines,
                                                           qsizetype linesAfterReturn)
{
    static_assert(foldBytes <= std::numeric_limits<uint16_t>::max());
    last.chunkEnds.push_back(uint16_t(from));
    if (last.linesAfterReturn >= 0)
        last.linesAfterReturn += lines;
    else
        last.linesAfterReturn = linesAfterReturn;
    last.lines += lines;
    held(qsizetype(last.bytes.size() - from), lines);
}

[[gnu::always_inline]] inline void ScreenBacklog::push(Held&& chunk)
{
    const qsizetype bytes = qsizetype(chunk.bytes.size());
    const qsizetype lines = chunk.lines;
    m_held.push_back(std::move(chunk));
    held(bytes, lines);
}

[[gnu::always_inline]] inline void ScreenBacklog::held(qsizetype bytes, qsizetype lines)
{
    m_bytes += bytes;
    m_lines += lines;
    // Text without a line feed lets nothing more scroll away.
    if (lines > 0)
        dropWhatScrollsAway();
    if (m_bytes > maxHeldBytes)
        flush();
}

qsizetype ScreenBacklog::linesToScrollAway() const
{
    return 2 * qsizetype(m_screen.rows()) + m_screen.scrollbackLimit() + 1;
}

void ScreenBacklog::dropWhatScrollsAway()
{
    const qsizetype needed = linesToScrollAway();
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
        recycle(m_held.front());
        m_held.pop_front();
    }
}

void ScreenBacklog::flush()
{
    // Called for every chunk of a watched tab and every read: nothing held costs nothing.
    if (m_held.empty())
        return;
    // The feed may read the screen, and so come back here: take the chunks first. A flush from
    // inside the feed takes them into a list of its own; the outer one reuses its list's storage.
    if (m_flushing) {
        std::deque<Held> inner;
        feedHeld(inner);
        return;
    }
    m_flushing = true;
    feedHeld(m_feeding);
    m_flushing = false;
}

void ScreenBacklog::feedHeld(std::deque<Held>& held)
{
    held.swap(m_held);
    m_bytes = 0;
    m_lines = 0;
    for (const Held& chunk : held) {
        const QByteArray bytes = QByteArray::fromRawData(chunk.bytes.data(), qsizetype(chunk.bytes.size()));
        if (chunk.notice)
            m_screen.feed(bytes);
        else
            m_feed(bytes, chunk.chunkEnds);
    }
    for (Held& chunk : held)
        recycle(chunk);
    held.clear();
}
