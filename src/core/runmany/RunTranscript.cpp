#include "core/runmany/RunTranscript.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// A mark from the script as a byte offset within [0, size].
qint64 clampMark(double mark, qint64 size)
{
    if (!(mark > 0)) // also NaN
        return 0;
    return mark >= double(size) ? size : qint64(mark);
}

// A character the script would clean: C0 controls but tab, LF and CR, DEL, C1 CSI (a backspace is
// one of the C0 controls).
bool unclean(char16_t c)
{
    return (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0x7f || c == 0x9b;
}

// Marks for a block of 16 characters, bit i for character i.
struct BlockMarks
{
    bool unclean = false;
    unsigned returns = 0; // CR
    unsigned lineEnds = 0; // CR or LF
};

BlockMarks blockMarks(const char16_t* block)
{
#if defined(__SSE2__)
    __m128i bad[2];
    __m128i cr[2];
    __m128i ends[2];
    for (int half = 0; half < 2; ++half) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * half));
        const __m128i below = _mm_cmpeq_epi16(_mm_subs_epu16(c, _mm_set1_epi16(0x1f)), _mm_setzero_si128());
        cr[half] = _mm_cmpeq_epi16(c, _mm_set1_epi16('\r'));
        ends[half] = _mm_or_si128(cr[half], _mm_cmpeq_epi16(c, _mm_set1_epi16('\n')));
        const __m128i plain = _mm_or_si128(ends[half], _mm_cmpeq_epi16(c, _mm_set1_epi16('\t')));
        const __m128i others = _mm_or_si128(_mm_cmpeq_epi16(c, _mm_set1_epi16(0x7f)),
                                            _mm_cmpeq_epi16(c, _mm_set1_epi16(0x9b)));
        bad[half] = _mm_or_si128(_mm_andnot_si128(plain, below), others);
    }
    // Comparisons give 0 or -1 per character: packed into a byte each, one bit each.
    auto bits = [](const __m128i* halves) {
        return unsigned(_mm_movemask_epi8(_mm_packs_epi16(halves[0], halves[1])));
    };
    return {bits(bad) != 0, bits(cr), bits(ends)};
#else
    BlockMarks marks;
    for (int i = 0; i < 16; ++i) {
        marks.unclean = marks.unclean || unclean(block[i]);
        marks.returns |= unsigned(block[i] == u'\r') << i;
        marks.lineEnds |= unsigned(block[i] == u'\r' || block[i] == u'\n') << i;
    }
    return marks;
#endif
}

// How many LFs: 32 bytes at a time.
qint64 lineFeeds(const char* text, const char* end)
{
    qint64 count = 0;
    for (; end - text >= 32; text += 32) {
        unsigned block = 0;
        for (int i = 0; i < 32; ++i)
            block += unsigned(text[i] == '\n');
        count += block;
    }
    return count + std::count(text, end, '\n');
}

} // namespace

bool RunTranscript::addLines(const QString& carry, const QString& text, double end)
{
    const QStringView head = QStringView(text).first(clampMark(end, text.size()));
    const size_t size = size_t(carry.size() + head.size());
    if (m_lines.size() < size)
        m_lines.resize(size);
    // Copied without the CRs; each run of them must end its line (which may be in the next part).
    char16_t* out = m_lines.data();
    bool afterReturn = false;
    auto keep = [&](char16_t c) {
        if (unclean(c))
            return false;
        if (c == u'\r') {
            afterReturn = true;
            return true;
        }
        if (afterReturn && c != u'\n')
            return false;
        afterReturn = false;
        *out++ = c;
        return true;
    };
    for (const QStringView part : {QStringView(carry), head}) {
        const char16_t* const chars = part.utf16();
        qsizetype at = 0;
        // 16 at a time: most blocks hold neither a CR nor anything to clean.
        for (; at + 16 <= part.size(); at += 16) {
            const char16_t* const block = chars + at;
            const BlockMarks marks = blockMarks(block);
            if (marks.unclean)
                return false;
            // A CR is followed by a CR or LF; the last one's follower is in the next block.
            if ((afterReturn && !(marks.lineEnds & 1)) || (marks.returns & ~((marks.lineEnds >> 1) | 0x8000)))
                return false;
            afterReturn = marks.returns & 0x8000;
            std::memcpy(out, block, 16 * sizeof(char16_t));
            if (!marks.returns) {
                out += 16;
                continue;
            }
            // From the first CR on, the characters again without the CRs.
            const int first = std::countr_zero(marks.returns);
            out += first;
            for (int i = first; i < 16; ++i) {
                *out = block[i];
                out += block[i] != u'\r';
            }
        }
        for (; at < part.size(); ++at)
            if (!keep(chars[at]))
                return false;
    }
    if (afterReturn)
        return false;
    append(QStringView(m_lines.data(), out - m_lines.data()));
    return true;
}

void RunTranscript::append(QStringView text)
{
    QStringView rest(text);
    while (!rest.isEmpty()) {
        // A high surrogate held back from the last call comes out with this text: one more character.
        const qsizetype room = m_encoder.requiredSpace(rest.size()) + 4;
        QStringView part = rest;
        if (m_blocks->empty() || m_blocks->back().capacity - m_blocks->back().size < room) {
            // What fits goes at the end of this block (never half a surrogate pair), the rest into
            // the next: blocks of a fixed size are filled, not left partly empty.
            const qsizetype free = m_blocks->empty() ? 0 : m_blocks->back().capacity - m_blocks->back().size;
            qsizetype fits = std::max<qsizetype>(0, (free - 4) / 3);
            while (fits > 0 && m_encoder.requiredSpace(fits) + 4 > free)
                --fits;
            if (fits > 0 && rest[fits - 1].isHighSurrogate())
                --fits;
            if (fits > 0)
                part = rest.first(fits);
            else
                newBlock(room);
        }
        Block& block = m_blocks->back();
        char* const begin = block.data + block.size;
        char* const end = m_encoder.appendToBuffer(begin, part);
        block.size = end - block.data;
        rest = rest.sliced(part.size());
        if (end == begin)
            continue;
        m_size += end - begin;
        const qint64 before = m_pieces.empty() ? 0 : m_pieces.back().breaks;
        m_pieces.push_back({m_size, before + lineFeeds(begin, end)});
    }
}

void RunTranscript::newBlock(qsizetype bytes)
{
    Block block;
    block.start = m_size;
    // Most devices answer in a few kilobytes: warm memory only for one that has already filled a
    // block of its own (untouched, it costs nothing).
    if (m_memory && !m_blocks->empty() && bytes <= WarmBlocks::blockBytes)
        block.warm = m_memory->take();
    if (block.warm.data()) {
        block.data = block.warm.data();
        block.capacity = block.warm.capacity();
    } else {
        block.capacity = std::max(bytes, m_memory ? firstBlockBytes : m_blockBytes);
        block.own.reset(new char[size_t(block.capacity)]);
        block.data = block.own.get();
    }
    m_blocks->push_back(std::move(block));
}

double RunTranscript::lineEnd(double from, double to) const
{
    const Stretch within = stretch(from, to);
    qint64 at = within.from;
    for (const QByteArrayView view : views(within)) {
        if (const void* found = std::memchr(view.data(), '\n', size_t(view.size())))
            return double(at + (static_cast<const char*>(found) - view.data()) + 1);
        at += view.size();
    }
    return -1;
}

QString RunTranscript::text(double from, double to) const
{
    return QString::fromUtf8(bytes(stretch(from, to)));
}

RunTranscript::Stretch RunTranscript::stretch(double from, double to) const
{
    const qint64 begin = clampMark(from, m_size);
    return {begin, std::max(begin, clampMark(to, m_size))};
}

RunTranscript::Stretch RunTranscript::clamped(Stretch stretch) const
{
    const qint64 from = std::clamp<qint64>(stretch.from, 0, m_size);
    return {from, std::clamp<qint64>(stretch.to, from, m_size)};
}

const RunTranscript::Block& RunTranscript::blockAt(qint64 offset) const
{
    const auto after = std::upper_bound(m_blocks->begin(), m_blocks->end(), offset,
                                        [](qint64 at, const Block& block) { return at < block.start; });
    return *std::prev(after);
}

QList<QByteArrayView> RunTranscript::views(Stretch stretch) const
{
    stretch = clamped(stretch);
    QList<QByteArrayView> views;
    for (qint64 at = stretch.from; at < stretch.to;) {
        const Block& block = blockAt(at);
        const qint64 end = std::min(stretch.to, block.start + block.size);
        views.append(block.view().sliced(at - block.start, end - at));
        at = end;
    }
    return views;
}

QByteArray RunTranscript::bytes(Stretch stretch) const
{
    QByteArray joined;
    for (const QByteArrayView view : views(stretch))
        joined += view;
    return joined;
}

qint64 RunTranscript::breaksBefore(qint64 at) const
{
    // The first piece ending at or after `at`: count from its start up to `at`.
    const auto piece = std::lower_bound(m_pieces.begin(), m_pieces.end(), at,
                                        [](const Piece& p, qint64 offset) { return p.end < offset; });
    if (piece == m_pieces.end())
        return m_pieces.empty() ? 0 : m_pieces.back().breaks;
    if (piece->end == at)
        return piece->breaks;
    const qint64 start = piece == m_pieces.begin() ? 0 : std::prev(piece)->end;
    const qint64 before = piece == m_pieces.begin() ? 0 : std::prev(piece)->breaks;
    if (at <= start)
        return before;
    const Block& block = blockAt(start);
    const char* const first = block.data + (start - block.start);
    return before + lineFeeds(first, first + (at - start));
}

qint64 RunTranscript::lineBreaks(Stretch stretch) const
{
    stretch = clamped(stretch);
    if (stretch.from >= stretch.to)
        return 0;
    return breaksBefore(stretch.to) - breaksBefore(stretch.from);
}
