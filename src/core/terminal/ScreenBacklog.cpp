#include "core/terminal/ScreenBacklog.h"

#include "core/terminal/TerminalScreen.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>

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

ScreenBacklog::ScreenBacklog(TerminalScreen& screen, std::function<void(const QByteArray&)> feed)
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

template<typename Held>
void countLines(Held& held)
{
    for (const char c : std::as_const(held.bytes))
        countLineEnd(c, held.lines, held.linesAfterReturn);
}

constexpr uint64_t everyByte(uint8_t b)
{
    return 0x0101010101010101ull * b;
}

// Whether any of the eight bytes is below 0x20 or is DEL: only those need a look of their own.
constexpr bool hasControl(uint64_t word)
{
    const uint64_t high = everyByte(0x80);
    const uint64_t del = word ^ everyByte(0x7f);
    return (((word - everyByte(0x20)) & ~word) | ((del - everyByte(0x01)) & ~del)) & high;
}

} // namespace

bool ScreenBacklog::hold(const QByteArray& chunk)
{
    // One pass, eight bytes at a time: text between the line ends is passed over by the word.
    const char* data = chunk.constData();
    const qsizetype size = chunk.size();
    qsizetype lines = 0;
    qsizetype linesAfterReturn = -1;
    const auto look = [&](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i) {
            const char c = data[i];
            if (!plainBytes[uint8_t(c)])
                return false;
            countLineEnd(c, lines, linesAfterReturn);
        }
        return true;
    };
    qsizetype at = 0;
    for (; at + 8 <= size; at += 8) {
        uint64_t word;
        std::memcpy(&word, data + at, sizeof word);
        if (hasControl(word) && !look(at, at + 8))
            return false;
    }
    if (!look(at, size))
        return false;
    Held held;
    held.bytes = chunk;
    held.lines = lines;
    held.linesAfterReturn = linesAfterReturn;
    append(std::move(held));
    return true;
}

bool ScreenBacklog::holdNotice(const QByteArray& notice)
{
    if (m_held.empty())
        return false;
    Held held;
    held.bytes = notice;
    held.notice = true;
    countLines(held);
    append(std::move(held));
    return true;
}

void ScreenBacklog::append(Held held)
{
    m_bytes += held.bytes.size();
    m_lines += held.lines;
    Held* last = m_held.empty() ? nullptr : &m_held.back();
    if (last && !last->notice && !held.notice && last->bytes.size() + held.bytes.size() <= foldBytes
        && last->lines + held.lines <= foldLines) {
        static_assert(foldBytes <= std::numeric_limits<uint16_t>::max());
        const qsizetype at = last->bytes.size();
        last->chunkEnds.push_back(uint16_t(at));
        // Not QByteArray's append of an array, whose general insert costs more than a byte's worth.
        last->bytes.resize(at + held.bytes.size());
        std::memcpy(last->bytes.data() + at, held.bytes.constData(), size_t(held.bytes.size()));
        if (last->linesAfterReturn >= 0)
            last->linesAfterReturn += held.lines;
        else
            last->linesAfterReturn = held.linesAfterReturn;
        last->lines += held.lines;
    } else {
        m_held.push_back(std::move(held));
    }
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
        m_bytes -= m_held.front().bytes.size();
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
        if (chunk.notice) {
            m_screen.feed(chunk.bytes);
            continue;
        }
        qsizetype from = 0;
        for (const uint16_t end : chunk.chunkEnds) {
            m_feed(QByteArray::fromRawData(chunk.bytes.constData() + from, end - from));
            from = end;
        }
        m_feed(from == 0
                   ? chunk.bytes
                   : QByteArray::fromRawData(chunk.bytes.constData() + from, chunk.bytes.size() - from));
    }
}
