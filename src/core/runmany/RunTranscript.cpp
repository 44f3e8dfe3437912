#include "core/runmany/RunTranscript.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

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
    if (text.isEmpty())
        return;
    const qsizetype start = m_bytes.size();
    // A high surrogate held back from the last call comes out with this text: one more character.
    const qsizetype room = start + m_encoder.requiredSpace(text.size()) + 4;
    if (room > m_bytes.capacity())
        m_bytes.reserve(std::max(room, m_bytes.capacity() * 2));
    m_bytes.resize(room);
    char* const begin = m_bytes.data() + start;
    char* const end = m_encoder.appendToBuffer(begin, text);
    m_bytes.resize(end - m_bytes.constData());
    if (end == begin)
        return;
    const qint64 before = m_pieces.empty() ? 0 : m_pieces.back().breaks;
    m_pieces.push_back({qint64(m_bytes.size()), before + qint64(std::count(begin, end, '\n'))});
}

double RunTranscript::lineEnd(double from, double to) const
{
    const QByteArrayView stretch = bytes(this->stretch(from, to));
    const void* found
        = stretch.isEmpty() ? nullptr : std::memchr(stretch.data(), '\n', size_t(stretch.size()));
    if (!found)
        return -1;
    return double(static_cast<const char*>(found) - m_bytes.constData() + 1);
}

QString RunTranscript::text(double from, double to) const
{
    return QString::fromUtf8(bytes(stretch(from, to)));
}

RunTranscript::Stretch RunTranscript::stretch(double from, double to) const
{
    const qint64 begin = clampMark(from, m_bytes.size());
    return {begin, std::max(begin, clampMark(to, m_bytes.size()))};
}

QByteArrayView RunTranscript::bytes(Stretch stretch) const
{
    const qint64 from = std::clamp<qint64>(stretch.from, 0, m_bytes.size());
    const qint64 to = std::clamp<qint64>(stretch.to, from, m_bytes.size());
    return QByteArrayView(m_bytes.constData() + from, to - from);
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
    return before + qint64(std::count(m_bytes.constData() + start, m_bytes.constData() + at, '\n'));
}

qint64 RunTranscript::lineBreaks(Stretch stretch) const
{
    const QByteArrayView kept = bytes(stretch);
    if (kept.isEmpty())
        return 0;
    const qint64 from = kept.data() - m_bytes.constData();
    return breaksBefore(from + kept.size()) - breaksBefore(from);
}

QByteArray RunTranscript::take()
{
    m_pieces.clear();
    m_encoder.resetState();
    return std::exchange(m_bytes, QByteArray());
}
