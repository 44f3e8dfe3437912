/*
 * Compares two ways of colouring keywords in terminal output. One screen parses text into which
 * the highlighter has written colour sequences; the other gets the plain text with a list of
 * highlights and lays the colours on itself. Both take the same chunks, then one function dumps
 * each screen to a string, and the strings must be equal. Many chunks end in awkward places, since
 * a match, an escape sequence or a character can be split between two reads.
 */
#include "core/platform/Defaults.h"
#include "core/terminal/TerminalScreen.h"
#include "core/themes/KeywordHighlighter.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Everything a reader or the host can tell apart: every line's cells and wrap, the cursor, the
// screen's pen (a "P" drawn with it), libvterm's own pen (a restored cursor's glyph and the SGR it
// reports) and the answers sent to the host.
QString state(TerminalScreen& screen, const QByteArray& replies)
{
    // After the P comes a DECRQSS request for SGR, which makes the terminal report its pen. The
    // answer is added to the caller's buffer, and replies refers to that buffer, so it shows up in
    // the dump; a copy would miss it. The feed changes the screen, so call this once, at the end.
    screen.feed("P\x1bP$qm\x1b\\");
    QString out;
    std::vector<TerminalCell> cells;
    for (int line = 0; line < screen.lineCount(); ++line) {
        screen.lineCells(line, cells);
        // Marks wrapped lines, so that two screens with equal text but different line joins still
        // differ.
        out += screen.isLineWrapped(line) ? u'+' : u'|';
        for (const TerminalCell& cell : cells) {
            out += screen.cellText(cell);
            if (!cell.attributes.isPlain())
                out += QStringLiteral("{%1,%2,%3}")
                           .arg(cell.attributes.flags)
                           .arg(cell.attributes.foreground.packed, 0, 16)
                           .arg(cell.attributes.background.packed, 0, 16);
        }
        out += u'\n';
    }
    const TerminalPoint cursor = screen.cursor();
    // The replies are full of control bytes, and hex keeps them readable in a failure message.
    return out
        + QStringLiteral("cursor %1,%2 scrollback %3 replies %4")
              .arg(cursor.line)
              .arg(cursor.column)
              .arg(screen.scrollbackCount())
              .arg(QString::fromLatin1(replies.toHex()));
}

QList<QByteArray> cut(const QByteArray& bytes, qsizetype size)
{
    QList<QByteArray> chunks;
    // mid() stops at the end of the bytes, so the last chunk may be short: 10 bytes cut by 4 give
    // 4, 4 and 2. The size must be above 0, or the loop would not advance.
    for (qsizetype at = 0; at < bytes.size(); at += size)
        chunks.append(bytes.mid(at, size));
    return chunks;
}

QByteArray logLines()
{
    QByteArray out;
    // At 20 columns each line wraps over several rows, so 60 of them overrun both the 6 rows and
    // the 100 lines of scrollback used below. The remainders by 3 and 4 vary the keywords from
    // line to line.
    for (int i = 0; i < 60; ++i)
        out += "*Mar  1 00:0" + QByteArray::number(i % 10) + ": %LINK-3-UPDOWN: Interface Gi1/0/"
            + QByteArray::number(i) + ", changed state to " + (i % 3 ? "up" : "down")
            + (i % 4 ? ", error count 3, critical\r\n" : " %SYS-5-CONFIG_I: ok warning\r\n");
    return out;
}

// The chunks are fed in order, one call each, so where they are cut is part of what a case tests.
struct Case
{
    const char* name;
    QList<QByteArray> chunks;
};

} // namespace

// The screen laying keyword colours over the text itself ends exactly where parsing the colour
// sequences the highlighter writes into the text ends, wherever the chunks fall.
TEST(HighlightedFeed, SameCellsScrollbackAndRepliesAsTheColourSequences)
{
    QTemporaryDir dir;
    Defaults defaults(dir.filePath(QStringLiteral("settings.json")));
    defaults.set(QStringLiteral("highlightGreen"), QStringLiteral("ok, done"));

    const QByteArray log = logLines();
    // Some literals are broken after \x1b because a hex escape in C++ takes in every hex digit
    // that follows: written together, \x1b and 7 would be read as the single escape 1b7.
    const QList<Case> cases = {
        {"log in one chunk", {log}},
        {"log in 4 KiB reads", cut(log, 4096)},
        // Matches split between chunks stay plain in both.
        {"log in 17-byte reads", cut(log, 17)},
        {"log in 5-byte reads", cut(log, 5)},
        {"matches at both ends of a chunk", {"error x up", "down", " ok\r\n"}},
        {"match split across chunks", {"link is do", "wn, error\r\n", "crit", "ical up\r\n"}},
        {"over a colour and bold the host set",
         {"\x1b[34;1;4m", "blue error bold up %LINK-3-UPDOWN: tail\r\n", "after\r\n"}},
        {"over a background the host set", {"\x1b[41m", "red ground: down, good\r\n", "\x1b[0mplain\r\n"}},
        {"cursor saved after a highlight",
         {"\x1b[35m", "line down\r\n",
          "\x1b"
          "7\x1b[32mZ\x1b"
          "8Y\r\n",
          "\x1b"
          "7",
          "ok\r\n",
          "\x1b"
          "8W\r\n"}},
        {"a sequence begun in the chunk before",
         {"pre\x1b[3", "1m critical up\r\n", "more down\r\n", "x\x1b[", "up down\r\n"}},
        {"a character begun in the chunk before", {"x\xe2", "error up\r\n", "\xe2\x82", "down ok\r\n"}},
        {"a title string begun in the chunk before", {"\x1b]0;title ", "error text", "\x07 up\r\n"}},
        {"non-ASCII text",
         {"\xc3\xa9t\xc3\xa9 error \xc3\xbc critical \xe2\x80\x94 up\r\n",
          "down\xcc\x81 up \xe4\xb8\xad down\r\n", "\xf0\x9f\x98\x80 error\xf0\x9f\x98\x80 ok\r\n"}},
        {"C1 controls dropped inside the text",
         {"a\xc2\x9b"
          "error \xc2\x85up\r\n"}},
        // Inside a 128-byte block, which the check for plain ASCII may take whole.
        {"C1 control inside a long chunk",
         {QByteArray(100, 'x') + "\xc2\x85 error up " + QByteArray(40, 'y') + " down\r\n"}},
        {"wrapping at the right edge", {"123456789012345678error up 34567890123456789down\r\n"}},
        {"controls between matches",
         {"abc\terror\b\bup\rdown\x07 x\x0e"
          "error\x0f ok\r\n"}},
        {"alternate screen", {"\x1b[?1049h", "error up\r\ncritical\r\n", "\x1b[?1049l", "down\r\n"}},
        {"insert mode", {"\x1b[4h", "0123456789\r", "up error\r\n", "\x1b[4l"}},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A small screen makes short inputs wrap and scroll.
        TerminalScreen parsed(20, 6);
        TerminalScreen laid(20, 6);
        parsed.setScrollbackLimit(100);
        laid.setScrollbackLimit(100);
        QByteArray parsedReplies;
        QByteArray laidReplies;
        // Connected before the first feed, so that no reply is missed on either side.
        QObject::connect(&parsed, &TerminalScreen::hostReply,
                         [&](const QByteArray& b) { parsedReplies += b; });
        QObject::connect(&laid, &TerminalScreen::hostReply, [&](const QByteArray& b) { laidReplies += b; });
        std::vector<TerminalHighlight> highlights;
        bool coloured = false;
        for (const QByteArray& chunk : c.chunks) {
            // Both sides look for keywords in this chunk alone, so "do" followed by "wn" is
            // coloured by neither.
            parsed.feed(highlightKeywords(chunk, defaults));
            keywordHighlights(chunk, defaults, highlights);
            coloured = coloured || !highlights.empty();
            laid.feedHighlighted(chunk, highlights);
        }
        // Without a single match both screens would merely hold the same plain text, and their
        // being equal would prove nothing about colours.
        EXPECT_TRUE(coloured);
        EXPECT_EQ(state(laid, laidReplies), state(parsed, parsedReplies));
    }
}
