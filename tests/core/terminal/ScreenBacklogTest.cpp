#include "core/terminal/ScreenBacklog.h"
#include "core/platform/Defaults.h"
#include "core/terminal/TerminalScreen.h"
#include "core/themes/KeywordHighlighter.h"

#include <QTemporaryDir>

#include <cstring>
#include <limits>
#include <random>

#include <gtest/gtest.h>

namespace {

QByteArray listing(int count, const char* end = "\r\n", int width = 0)
{
    QByteArray out;
    for (int i = 0; i < count; ++i) {
        QByteArray line = "Gi1/0/" + QByteArray::number(i) + " is up, line protocol is down";
        if (width > 0)
            line = line.leftJustified(width, '.');
        out += line + end;
    }
    return out;
}

QList<QByteArray> cut(const QByteArray& bytes, qsizetype size)
{
    QList<QByteArray> chunks;
    for (qsizetype at = 0; at < bytes.size(); at += size)
        chunks.append(bytes.mid(at, size));
    return chunks;
}

// Everything a reader or the host can tell apart: every line's cells and wrap, the cursor, the
// modes, the title, the pen (a last "P" drawn with it) and the answers sent to the host.
QString state(TerminalScreen& screen, const QByteArray& replies)
{
    screen.feed("P");
    QString out;
    std::vector<TerminalCell> cells;
    for (int line = 0; line < screen.lineCount(); ++line) {
        screen.lineCells(line, cells);
        out += screen.isLineWrapped(line) ? u'+' : u'|';
        for (const TerminalCell& cell : cells) {
            out += screen.cellText(cell);
            if (!cell.attributes.isPlain())
                out += QStringLiteral("{%1,%2,%3}")
                           .arg(cell.attributes.flags)
                           .arg(cell.attributes.foreground.packed)
                           .arg(cell.attributes.background.packed);
        }
        out += u'\n';
    }
    const TerminalPoint cursor = screen.cursor();
    return out
        + QStringLiteral("cursor %1,%2 alt %3 title %4 scrollback %5 replies %6")
              .arg(cursor.line)
              .arg(cursor.column)
              .arg(screen.isAlternateScreen())
              .arg(screen.title())
              .arg(screen.scrollbackCount())
              .arg(QString::fromLatin1(replies.toHex()));
}

// Held chunks go to the screen in one go, each coloured on its own.
void feedAsTheTabDoes(TerminalScreen& screen, const QByteArray& bytes, std::span<const uint16_t> chunkEnds,
                      const Defaults& defaults)
{
    std::vector<TerminalHighlight> highlights;
    keywordHighlights(bytes, chunkEnds, defaults, highlights);
    screen.feedHighlighted(bytes, highlights);
}

struct Case
{
    const char* name;
    QList<QByteArray> chunks;
    enum {
        all,
        some,
        most
    } parsed; // of the text, not dropped unparsed
};

} // namespace

// The same output, read by a screen as it comes and by one whose backlog held it (with the tab's
// keyword colours on the way), leaves the two screens alike in everything that can be seen, and
// a flood of lines that scroll away unseen is not parsed.
TEST(ScreenBacklog, AHeldBackScreenEndsAsOneThatReadEverything)
{
    const QByteArray flood = listing(2000);
    const QList<Case> cases = {
        {"lines in chunks of many sizes", cut(flood, 4096) + cut(flood, 97) + cut(flood, 65536), Case::most},
        // Held together, but coloured chunk by chunk as they came.
        {"a byte or three at a time", cut(listing(300), 1) + cut(listing(300), 3) + cut(flood, 4096),
         Case::most},
        {"lines ended by LF only", cut(listing(2000, "\n"), 4096), Case::all},
        {"a colour the device left on", QList<QByteArray> {"\x1b[31mred "} + cut(flood, 4096), Case::all},
        {"keywords in small chunks after a colour the device left on",
         QList<QByteArray> {"\x1b[1;31mred "} + cut(listing(300), 7), Case::all},
        {"keywords in small chunks after a sequence cut short",
         QList<QByteArray> {"\x1b[1;3"} + cut("1mred up " + listing(300), 5), Case::all},
        {"a colour the device reset", QList<QByteArray> {"\x1b[1;31mred\x1b[0m\r\n"} + cut(flood, 4096),
         Case::most},
        {"long lines that wrap", cut(listing(900, "\r\n", 190), 4096), Case::most},
        {"progress lines drawn over with CR, BS and TAB",
         cut(QByteArray("10%\r20%\r\b\b30%\tdone\r\n").repeated(1500), 1000), Case::most},
        {"UTF-8 cut inside characters",
         cut(QByteArray("Schnittstelle für Gi1/0/1 — 日本語 up\r\n").repeated(1500), 999), Case::most},
        {"UTF-8 with keywords cut into small chunks",
         cut(QByteArray("Schnittstelle für Gi1/0/1 — 日本語 up, ärger down\r\n").repeated(300), 11),
         Case::some},
        // Ended by the keyword's colour, so drawn in the pen from before it.
        {"a character cut short before a keyword in the next chunk",
         QList<QByteArray> {"up \xe9", "down up\r\n"}, Case::all},
        {"a scroll region", QList<QByteArray> {"\x1b[5;20r"} + cut(flood, 4096), Case::all},
        {"the alternate screen",
         QList<QByteArray> {"\x1b[?1049h"} + cut(flood, 4096) + QList<QByteArray> {"\x1b[?1049l"}, Case::all},
        {"a title, a bell and a cursor report between floods",
         cut(flood, 4096) + QList<QByteArray> {"\x1b]0;sw1\x07", "\x07", "\x1b[6n"} + cut(flood, 4096),
         Case::most},
        {"a title whose string runs through a flood",
         QList<QByteArray> {"\x1b]0;sw"} + cut(flood, 4096) + QList<QByteArray> {"\x07"} + cut(flood, 4096),
         Case::some},
        {"a screenful only", cut(listing(30), 64), Case::all},
    };
    QTemporaryDir dir;
    Defaults defaults(dir.filePath(QStringLiteral("settings.json")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalScreen live(80, 24);
        TerminalScreen held(80, 24);
        live.setScrollbackLimit(100);
        held.setScrollbackLimit(100);
        QByteArray liveReplies;
        QByteArray heldReplies;
        QObject::connect(&live, &TerminalScreen::hostReply, [&](const QByteArray& b) { liveReplies += b; });
        QObject::connect(&held, &TerminalScreen::hostReply, [&](const QByteArray& b) { heldReplies += b; });
        qsizetype parsed = 0;
        ScreenBacklog backlog(held, [&](const QByteArray& bytes, std::span<const uint16_t> chunkEnds) {
            parsed += bytes.size();
            feedAsTheTabDoes(held, bytes, chunkEnds, defaults);
        });
        qsizetype total = 0;
        for (const QByteArray& chunk : c.chunks) {
            total += chunk.size();
            live.feed(highlightKeywords(chunk, defaults));
            if (!backlog.hold(chunk)) {
                backlog.flush();
                parsed += chunk.size();
                held.feed(highlightKeywords(chunk, defaults));
                // What the host asked is answered at once, not when someone looks.
                EXPECT_EQ(heldReplies, liveReplies);
            }
            EXPECT_LE(backlog.heldBytes(), ScreenBacklog::maxHeldBytes);
        }
        backlog.flush();
        EXPECT_EQ(state(held, heldReplies), state(live, liveReplies));
        if (c.parsed == Case::all)
            EXPECT_EQ(parsed, total);
        else
            EXPECT_LT(parsed, c.parsed == Case::most ? total / 4 : total);
    }
}

// offer holds only where holding pays: a flood in large reads, mostly dropped, and a trickle of
// bytes, fed in few calls. Short output between coloured prompts, the common case, is fed at once
// and never copied. Either way the screen ends as one that read everything.
TEST(ScreenBacklog, OfferHoldsFloodsAndTricklesAndFeedsTheRestAtOnce)
{
    QList<QByteArray> prompts;
    for (int i = 0; i < 200; ++i)
        prompts << "\x1b[1;32msw1#\x1b[0m show interfaces\r\n" << listing(12);
    struct OfferCase
    {
        const char* name;
        QList<QByteArray> chunks;
        bool held; // some chunk
        qsizetype maxParsed;
        qsizetype maxFeeds;
    };
    const QByteArray flood = listing(8000);
    const QList<OfferCase> cases = {
        {"a flood in large reads", cut(flood, 4096), true, flood.size() / 4, 100},
        {"output between coloured prompts", prompts, false, std::numeric_limits<qsizetype>::max(),
         std::numeric_limits<qsizetype>::max()},
        {"a trickle of bytes", cut(listing(40), 1), true, std::numeric_limits<qsizetype>::max(), 4},
    };
    QTemporaryDir dir;
    Defaults defaults(dir.filePath(QStringLiteral("settings.json")));
    for (const OfferCase& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalScreen live(80, 24);
        TerminalScreen held(80, 24);
        live.setScrollbackLimit(1000);
        held.setScrollbackLimit(1000);
        qsizetype parsed = 0;
        qsizetype feeds = 0;
        ScreenBacklog backlog(held, [&](const QByteArray& bytes, std::span<const uint16_t> chunkEnds) {
            parsed += bytes.size();
            ++feeds;
            feedAsTheTabDoes(held, bytes, chunkEnds, defaults);
        });
        bool anyHeld = false;
        for (const QByteArray& chunk : c.chunks) {
            live.feed(highlightKeywords(chunk, defaults));
            if (backlog.offer(chunk)) {
                anyHeld = true;
            } else {
                backlog.flush();
                parsed += chunk.size();
                ++feeds;
                held.feed(highlightKeywords(chunk, defaults));
            }
        }
        backlog.flush();
        EXPECT_EQ(state(held, {}), state(live, {}));
        EXPECT_EQ(anyHeld, c.held);
        EXPECT_LE(parsed, c.maxParsed);
        EXPECT_LE(feeds, c.maxFeeds);
    }
}

// Held text waits for a reader however long it gets: past the byte limit it is parsed, and a
// larger scrollback keeps more of it.
TEST(ScreenBacklog, LongLinesWithoutEndAndABigScrollbackAreParsedAtTheLimit)
{
    TerminalScreen screen(80, 24);
    screen.setScrollbackLimit(100000);
    qsizetype parsed = 0;
    ScreenBacklog backlog(screen, [&](const QByteArray& bytes, std::span<const uint16_t>) {
        parsed += bytes.size();
        screen.feed(bytes);
    });
    const QByteArray line = QByteArray(200000, 'x');
    qsizetype total = 0;
    while (total <= ScreenBacklog::maxHeldBytes) {
        ASSERT_TRUE(backlog.hold(line));
        total += line.size();
    }
    EXPECT_EQ(parsed, total);
    EXPECT_TRUE(backlog.isEmpty());
    EXPECT_EQ(screen.scrollbackCount(), 100000);
}

// The tab's own notice (a closed connection) waits behind held output, and the flood before it
// is still dropped: a tab closed at the end of a flood parses almost none of it.
TEST(ScreenBacklog, ANoticeWaitsBehindHeldOutput)
{
    QTemporaryDir dir;
    Defaults defaults(dir.filePath(QStringLiteral("settings.json")));
    TerminalScreen live(80, 24);
    TerminalScreen held(80, 24);
    live.setScrollbackLimit(100);
    held.setScrollbackLimit(100);
    qsizetype parsed = 0;
    ScreenBacklog backlog(held, [&](const QByteArray& bytes, std::span<const uint16_t> chunkEnds) {
        parsed += bytes.size();
        feedAsTheTabDoes(held, bytes, chunkEnds, defaults);
    });
    const QByteArray notice = "\r\n\x1b[0;33m[Connection closed — press Enter to reconnect]\x1b[0m\r\n";
    EXPECT_FALSE(backlog.holdNotice(notice)); // nothing held: written at once
    held.feed(notice);
    live.feed(notice);
    const QList<QByteArray> chunks = cut(listing(3000), 4096);
    for (const QByteArray& chunk : chunks) {
        live.feed(highlightKeywords(chunk, defaults));
        ASSERT_TRUE(backlog.hold(chunk));
    }
    live.feed(notice);
    EXPECT_TRUE(backlog.holdNotice(notice));
    for (const QByteArray& chunk : cut(listing(50), 4096)) {
        live.feed(highlightKeywords(chunk, defaults));
        ASSERT_TRUE(backlog.hold(chunk));
    }
    backlog.flush();
    EXPECT_EQ(state(held, {}), state(live, {}));
    EXPECT_LT(parsed, listing(3000).size() / 4);
}

// A transport may hand over bytes it only lends (and reuses at once): what is held is a copy.
TEST(ScreenBacklog, HeldOutputOutlivesTheStorageItCameIn)
{
    TerminalScreen screen(80, 24);
    ScreenBacklog backlog(screen,
                          [&](const QByteArray& bytes, std::span<const uint16_t>) { screen.feed(bytes); });
    char lent[] = "first line\r\nsecond";
    ASSERT_TRUE(backlog.hold(QByteArray::fromRawData(lent, qsizetype(std::strlen(lent)))));
    std::memset(lent, '#', std::strlen(lent));
    backlog.flush();
    const QString seen = state(screen, {});
    EXPECT_TRUE(seen.startsWith(QStringLiteral("|first line"))) << seen.toStdString();
    EXPECT_TRUE(seen.contains(QStringLiteral("|secondP"))) << seen.toStdString();
}

// The feed may hold more and read the screen, which flushes again from inside the flush: every
// chunk still reaches the screen once, and storage reused from flush to flush carries nothing over.
TEST(ScreenBacklog, AFlushFromInsideTheFeedFeedsEveryChunkOnce)
{
    TerminalScreen screen(80, 24);
    QByteArray fed;
    ScreenBacklog* self = nullptr;
    ScreenBacklog backlog(screen, [&](const QByteArray& bytes, std::span<const uint16_t> ends) {
        fed += bytes + '|' + QByteArray::number(qsizetype(ends.size())) + ';';
        if (bytes.startsWith("first")) {
            EXPECT_TRUE(self->hold("inner line\r\n"));
            self->flush();
        }
    });
    self = &backlog;
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(backlog.hold("first line of a long read\r\n"));
        ASSERT_TRUE(backlog.hold("x"));
        backlog.flush();
        ASSERT_TRUE(backlog.hold("last\r\n"));
        backlog.flush();
        EXPECT_TRUE(backlog.isEmpty());
    }
    const QByteArray round = "first line of a long read\r\nx|1;inner line\r\n|0;last\r\n|0;";
    EXPECT_EQ(fed, round + round + round);
}

// Whatever byte sits wherever in a chunk, only printing text, CR, LF, TAB and BS are held back.
TEST(ScreenBacklog, EveryOtherByteAnywhereInAChunkIsNotHeld)
{
    TerminalScreen screen(80, 24);
    ScreenBacklog backlog(screen,
                          [&](const QByteArray& bytes, std::span<const uint16_t>) { screen.feed(bytes); });
    for (int byte = 0; byte < 256; ++byte) {
        const bool plain
            = (byte >= 0x20 && byte != 0x7f) || byte == '\t' || byte == '\n' || byte == '\r' || byte == '\b';
        // 83 bytes: two blocks of 32, one of 16 and three bytes on their own.
        for (const qsizetype size : {19, 83}) {
            for (qsizetype at = 0; at < size; ++at) {
                QByteArray chunk(size, 'x');
                chunk[at] = char(byte);
                EXPECT_EQ(backlog.hold(chunk), plain) << byte << " at " << at << " of " << size;
                backlog.flush();
            }
        }
    }
}

// Chunks are looked at 32, 16 or 1 byte at a time: each width holds the same chunks, counts the
// same lines (so drops the same) and hands the same bytes on.
TEST(ScreenBacklog, EveryBlockWidthHoldsDropsAndFeedsAlike)
{
    std::mt19937 random(4711);
    const QByteArray palette = "abcdefgh  01\r\n\t\b\xc3\xa9";
    const QByteArray rare = QByteArray("\x1b\x07\x7f\x1f", 4) + QByteArray(1, '\0');
    QList<QByteArray> chunks;
    for (int i = 0; i < 400; ++i) {
        const size_t size = random() % 8 == 0 ? random() % 2000 : random() % 100;
        QByteArray chunk;
        for (size_t b = 0; b < size; ++b)
            chunk += palette[random() % palette.size()];
        if (!chunk.isEmpty() && random() % 6 == 0)
            chunk[random() % chunk.size()] = rare[random() % rare.size()];
        chunks << chunk;
    }
    const auto run = [&](int width) {
        const int was = ScreenBacklog::setBlockBytes(width);
        TerminalScreen screen(20, 5);
        screen.setScrollbackLimit(10);
        QStringList seen;
        ScreenBacklog backlog(screen, [&](const QByteArray& bytes, std::span<const uint16_t> ends) {
            seen << QString::fromLatin1(bytes.toHex()) + u' '
                    + QString::number(qHash(QByteArrayView(reinterpret_cast<const char*>(ends.data()),
                                                           qsizetype(ends.size_bytes()))));
            screen.feed(bytes);
        });
        for (const QByteArray& chunk : chunks) {
            const bool held = backlog.hold(chunk);
            seen << QStringLiteral("held %1, %2 bytes").arg(held).arg(backlog.heldBytes());
            if (!held) {
                backlog.flush();
                screen.feed(chunk);
            }
        }
        backlog.flush();
        ScreenBacklog::setBlockBytes(was);
        return seen;
    };
    const QStringList bytewise = run(1);
    EXPECT_TRUE(bytewise.contains(QStringLiteral("held 0, 0 bytes")));
    EXPECT_EQ(run(16), bytewise);
    EXPECT_EQ(run(32), bytewise);
}
