// Long runs of printable ASCII are written into the rows by the screen itself instead of going
// through libvterm glyph by glyph. Fed one byte at a time (or with a NUL, which libvterm ignores,
// every few characters) no run is long enough for that, so such a screen is the reference: every
// cell, wrap flag, cursor and scrollback line must be the same.
#include "core/terminal/TerminalScreen.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

struct Snapshot
{
    std::vector<std::vector<TerminalCell>> lines;
    std::vector<bool> wrapped;
    TerminalPoint cursor;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const TerminalScreen& screen)
{
    Snapshot s;
    std::vector<TerminalCell> cells;
    for (int line = 0; line < screen.lineCount(); ++line) {
        screen.lineCells(line, cells);
        s.lines.push_back(cells);
        s.wrapped.push_back(screen.isLineWrapped(line));
    }
    s.cursor = screen.cursor();
    return s;
}

// The first difference, for the failure message.
std::string difference(const TerminalScreen& a, const TerminalScreen& b)
{
    if (a.cursor() != b.cursor())
        return "cursor " + std::to_string(a.cursor().line) + "," + std::to_string(a.cursor().column) + " vs "
            + std::to_string(b.cursor().line) + "," + std::to_string(b.cursor().column);
    if (a.lineCount() != b.lineCount())
        return "line count " + std::to_string(a.lineCount()) + " vs " + std::to_string(b.lineCount());
    for (int line = 0; line < a.lineCount(); ++line) {
        if (a.lineText(line) != b.lineText(line) || a.isLineWrapped(line) != b.isLineWrapped(line))
            return "line " + std::to_string(line) + ": \"" + a.lineText(line).toStdString() + "\" vs \""
                + b.lineText(line).toStdString() + "\"";
    }
    return "attributes";
}

void expectSameAsByteByByte(const QByteArray& bytes, int columns, int rows, const std::string& what)
{
    TerminalScreen whole(columns, rows);
    TerminalScreen single(columns, rows);
    whole.feed(bytes);
    for (char c : bytes)
        single.feed(&c, 1);
    EXPECT_EQ(snapshot(whole), snapshot(single)) << what << ": " << difference(whole, single);
}

} // namespace

TEST(TerminalScreenTextRun, SameCellsAsGlyphByGlyph)
{
    const QByteArray letters = "abcdefghijklmnopqrstuvwxyz0123456789";
    const struct
    {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"wrapping text", letters + letters + "\r\n" + letters},
        {"wrapping at the bottom row", (letters + letters + letters + "\r\n").repeated(4)},
        {"pen changes", "\x1b[1;31m" + letters + "\x1b[0;4;38;5;200m" + letters + "\x1b[0m"},
        {"near the right edge", "\x1b[1;15H" + letters + "\x1b[2;19H" + letters},
        {"DEC line drawing in G0", "\x1b(0lqqqqqqqqqqqk\r\nx" + letters + "\x1b(Bplain text again"},
        {"G1 shifted in and out", "\x1b)0\x0eqqqqqqqqqqqq\x0fplain text after SI"},
        {"LS2 and LS3", "\x1b*0\x1bnqqqqqqqqqqqq\x1b+0\x1boqqqqqqqqqq\x0fplain again here"},
        {"single shift", "\x1b*0\x1bNqqqqqqqqqqqq plain tail"},
        {"designation restored with the cursor",
         "\x1b"
         "7\x1b(0\x1b"
         "8qqqqqqqqqqqq\x1b(Bqqqqqqqqqq"},
        {"insert mode", "0123456789abcdef\r\x1b[4hABCDEFGHIJKL\x1b[4l\r\n" + letters},
        {"autowrap off", "\x1b[?7l" + letters + letters + "\x1b[?7h" + letters},
        {"left and right margins", "\x1b[?69h\x1b[5;15s\x1b[1;5H" + letters + letters},
        {"scroll region", "\x1b[2;3r\x1b[3;1H" + letters + letters + letters},
        {"double-width line", "\x1b#6" + letters + "\r\n" + letters},
        {"over wide characters", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe6\x97\xa5\xe6\x9c\xac\r" + letters},
        {"wide character in the last column", "\x1b[1;19H\xe6\x97\xa5" + letters},
        {"combining mark after a run", "abcdefghijklmne\xcc\x81 and more"},
        {"repeat after a run", "abcdefghijklm\x1b[5b tail"},
        {"hard reset after a designation",
         "\x1b(0qqqqqqqqqq\x1b"
         "cabcdefghijklmnop"},
        {"tabs and backspaces", "abc\tdefghijklmnop\b\b\bXYZ\tend of the line here"},
        {"alternate screen", "\x1b[?1049h" + letters + "\x1b[?1049l" + letters},
    };
    for (const auto& c : cases)
        expectSameAsByteByByte(c.bytes, 20, 4, c.name);
}

// A run of text ends at the first byte outside 0x20 to 0x7e wherever it falls in a chunk: the
// run's end is looked for several bytes at a time.
TEST(TerminalScreenTextRun, ARunEndsAtItsFirstUnprintableByteWhereverItFalls)
{
    const QByteArray ends[] = {"\x1f", "\x7f", "\x00", "\x0e", "\x1b[1m", "\r\n", "\xc3\xa9", "\xff"};
    QByteArray printable;
    for (int c = 0x20; c <= 0x7e; ++c)
        printable += char(c);
    for (const QByteArray& end : ends) {
        for (int length = 0; length <= 40; ++length) {
            // The first and last printable bytes at the run's ends.
            QByteArray run = printable.mid(length % 16, length);
            if (length > 0)
                run.back() = '~';
            if (length > 1)
                run.front() = ' ';
            expectSameAsByteByByte(run + end + "~ the rest" + run, 30, 4,
                                   "a run of " + std::to_string(length) + " before "
                                       + QByteArray(end).toHex().toStdString());
        }
    }
}

TEST(TerminalScreenTextRun, RandomOutputSameAsGlyphByGlyph)
{
    const std::vector<const char*> common = {
        "\r\n",
        "\r",
        "\n",
        "\b",
        "\t",
        "\x1b[31m",
        "\x1b[1;4;42m",
        "\x1b[0m",
        "\x1b[38;2;1;2;3m",
        "\x1b[5;3H",
        "\x1b[H",
        "\x1b[10G",
        "\x1b[K",
        "\x1b[2J",
        "\x1b[3@",
        "\x1b[2P",
        "\x1b[2S",
        "\x1b[T",
        "\x1bM",
        "\x1b[4h",
        "\x1b[4l",
        "\x1b[?7l",
        "\x1b[?7h",
        "\x1b[2;5r",
        "\x1b[r",
        "\x1b"
        "7",
        "\x1b"
        "8",
        "\x1b[3b",
        "\x1b[?1049h",
        "\x1b[?1049l",
        "\x1b#6",
        "\x1b"
        "c",
    };
    // libvterm reads a whole stretch of text in the character set its first byte calls for: after
    // non-ASCII text, even ASCII escapes a set other than ASCII, so where a write ends changes the
    // cells. A round has either character-set changes or non-ASCII text.
    const std::vector<const char*> charsets
        = {"\x1b(0", "\x1b(B", "\x1b)0", "\x0e", "\x0f", "\x1bN", "\x1b*0", "\x1bn"};
    const std::vector<const char*> unicode = {"\xcc\x81", "\xe6\x97\xa5", "\xc3\xa9", "\xf0\x9f\x98\x80"};
    std::mt19937 random(20261217);
    for (int round = 0; round < 80; ++round) {
        std::vector<const char*> pieces = common;
        const auto& extra = round % 2 ? unicode : charsets;
        pieces.insert(pieces.end(), extra.begin(), extra.end());
        // The same output twice; in the second, a NUL (which libvterm ignores) after every third
        // character of text, so that no run is long enough to be written by the screen.
        QByteArray bytes;
        QByteArray broken;
        std::vector<qsizetype> place; // where each byte of `bytes` is in `broken`
        auto add = [&](char c, bool text) {
            if (text && !bytes.isEmpty() && place.size() % 3 == 0 && uint8_t(bytes.back() - 0x20) < 0x5f)
                broken += '\0';
            place.push_back(broken.size());
            bytes += c;
            broken += c;
        };
        for (int token = 0; token < 300; ++token) {
            if (random() % 3 == 0) {
                for (const char* p = pieces[random() % pieces.size()]; *p; ++p)
                    add(*p, false);
            } else {
                const int length = int(random() % 60);
                for (int i = 0; i < length; ++i)
                    add(char(0x20 + random() % 0x5f), true);
            }
        }
        place.push_back(broken.size());
        const int columns = 8 + int(random() % 40);
        const int rows = 2 + int(random() % 6);
        TerminalScreen runs(columns, rows);
        TerminalScreen glyphs(columns, rows);
        runs.setScrollbackLimit(100);
        glyphs.setScrollbackLimit(100);
        for (qsizetype at = 0; at < bytes.size();) {
            const qsizetype n = std::min<qsizetype>(bytes.size() - at, 1 + qsizetype(random() % 700));
            runs.feed(bytes.constData() + at, size_t(n));
            glyphs.feed(broken.constData() + place[size_t(at)],
                        size_t(place[size_t(at + n)] - place[size_t(at)]));
            at += n;
        }
        ASSERT_EQ(snapshot(runs), snapshot(glyphs)) << "round " << round << ": " << difference(runs, glyphs);
    }
}
