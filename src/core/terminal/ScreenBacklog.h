#pragma once

#include <QByteArray>

#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

class TerminalScreen;

// Output for a screen nobody is looking at, held back until someone does.
//
// A flood into a tab that is not shown (a run on many devices, a long listing in a background
// tab) would otherwise be parsed, coloured and stored line by line only to be pushed out of the
// scrollback unseen. Held back is only text that cannot be answered, ring, retitle or move the
// cursor anywhere but down, back, to a tab stop or to the line's start: printing characters, CR,
// LF, TAB and BS. A chunk that has more than 2 × rows + the scrollback limit lines after it, the
// first of them begun by a CR, is dropped unparsed when the screen is in a state such text leaves
// as it found it (TerminalScreen::plainTextScrollsAway): what remains then fills the whole
// scrollback and screen, so the screen ends as if it had read everything. Any other chunk, a
// reader of the screen, or more than maxHeldBytes held bring the screen up to date first.
//
// Lives with its screen, on its thread.
class ScreenBacklog
{
public:
    static constexpr qsizetype maxHeldBytes = 8 << 20;

    // `feed` hands held chunks to the screen, laid end to end, with where each but the last ended:
    // the tab colours keywords chunk by chunk, as they came, and the screen reads them in one go.
    using Feed = std::function<void(const QByteArray& bytes, std::span<const uint16_t> chunkEnds)>;
    ScreenBacklog(TerminalScreen& screen, Feed feed);

    // Holds `chunk` back when it is plain text (dropping what it no longer needs) and says so;
    // false: the caller brings the screen up to date (flush) and feeds the chunk itself.
    bool hold(const QByteArray& chunk);
    // As hold, but only where holding pays: small chunks in a trickle, fed together later, and a
    // large one once plain text has run long enough for some to scroll away unseen. Else false,
    // as for a chunk that is not plain: feeding it at once costs less than copying it.
    bool offer(const QByteArray& chunk)
    {
        // Behind held chunks, a chunk waits its turn.
        if (!m_held.empty())
            return hold(chunk);
        const qsizetype last = std::exchange(m_lastOffered, chunk.size());
        if (chunk.size() < smallChunk && last < trickleChunk)
            return hold(chunk);
        return offerLarger(chunk);
    }
    // Holds the tab's own notice (coloured text, fed as it is) behind output already held, so that
    // writing it costs nothing until someone looks; false when nothing is held.
    bool holdNotice(const QByteArray& notice);
    // Feeds everything held, in order.
    void flush();
    bool isEmpty() const { return m_held.empty(); }
    // Whether chunks are looked at 32, 16 or 1 byte at a time (at most the widest the processor
    // has, the default), so that tests can compare them; returns the width in use before.
    static int setBlockBytes(int bytes);
    qsizetype heldBytes() const { return m_bytes; }

private:
    // Small chunks in a row are held as one: a byte at a time must not cost a list entry each.
    // Where each ended is kept, for the keyword colours, which are found chunk by chunk. A few
    // lines at most, so that what scrolls away is still dropped nearly line by line.
    static constexpr qsizetype foldBytes = 16 << 10;
    static constexpr qsizetype foldLines = 16;
    // A chunk under smallChunk bytes is held after one under trickleChunk (a slow link's trickle):
    // held together, they reach the screen in one call. A lone one is fed at once.
    static constexpr qsizetype smallChunk = 256;
    static constexpr qsizetype trickleChunk = 32;
    struct Held
    {
        // A copy: a byte appended costs a few instructions, and no caller's storage is kept.
        std::string bytes;
        std::vector<uint16_t> chunkEnds; // of the chunks folded in, but the last
        qsizetype lines = 0;
        qsizetype linesAfterReturn = -1; // LFs after the first CR; -1 without a CR
        bool notice = false;
    };
    // The last chunk, while `bytes` more may join it; null otherwise.
    Held* foldTarget(qsizetype bytes);
    // Joins `last` (a fold target, or null) when the lines fit as well, else starts a chunk.
    void append(Held* last, const QByteArray& bytes, qsizetype lines, qsizetype linesAfterReturn,
                bool notice);
    // A chunk of its own holding `size` bytes from `data`, in storage a fed or dropped chunk left.
    Held fresh(const char* data, size_t size, qsizetype lines, qsizetype linesAfterReturn, bool notice);
    // Keeps a chunk's storage for the next one.
    void recycle(Held& chunk);
    // Feeds what is held, taken into `held` (empty) first.
    void feedHeld(std::deque<Held>& held);
    // `last` took a chunk from `from` on.
    void foldedIn(Held& last, size_t from, qsizetype lines, qsizetype linesAfterReturn);
    void push(Held&& chunk);
    // Counts what came in, drops what scrolls away behind it and flushes past the byte limit.
    void held(qsizetype bytes, qsizetype lines);
    void dropWhatScrollsAway();
    // offer for a chunk that is not part of a trickle, with nothing held.
    bool offerLarger(const QByteArray& chunk);
    // Lines that must follow a chunk before it can be dropped.
    qsizetype linesToScrollAway() const;

    TerminalScreen& m_screen;
    Feed m_feed;
    std::deque<Held> m_held;
    // What a flush feeds, and storage kept for new chunks: a flood into a tab nobody watches must
    // not allocate on every read.
    std::deque<Held> m_feeding;
    std::string m_spareBytes;
    std::vector<uint16_t> m_spareEnds;
    bool m_flushing = false;
    qsizetype m_bytes = 0;
    qsizetype m_lines = 0; // LFs in all held chunks
    // Bytes offered or held since a chunk was found not plain: at least the lines they hold.
    qsizetype m_run = 0;
    // The size of the last chunk offered with nothing held.
    qsizetype m_lastOffered = 0;
};
