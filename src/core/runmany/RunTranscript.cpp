#include "core/runmany/RunTranscript.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A mark from the script as a byte offset within [0, size].
qint64 clampMark(double mark, qint64 size)
{
    if (!(mark > 0)) // also NaN
        return 0;
    return mark >= double(size) ? size : qint64(mark);
}

} // namespace

void RunTranscript::add(const QString& text)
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
        m_pieces.push_back({m_size, before + qint64(std::count(begin, end, '\n'))});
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
    return before + qint64(std::count(first, first + (at - start), '\n'));
}

qint64 RunTranscript::lineBreaks(Stretch stretch) const
{
    stretch = clamped(stretch);
    if (stretch.from >= stretch.to)
        return 0;
    return breaksBefore(stretch.to) - breaksBefore(stretch.from);
}
