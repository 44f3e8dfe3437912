/*
 * Feeds byte sequences to a terminal screen as a host would send them, then compares the cells,
 * row texts, scrollback, cursor, replies and signals with expected values. Two ways of addressing
 * run through the checks: a row counts from the top of the visible screen, a line counts from the
 * oldest scrollback line, so the top row is line scrollbackCount(). State builds up within a test,
 * and a later feed or resize starts from the cursor, pen and modes the earlier ones left. The last
 * group of tests feeds broken, oversized or split sequences and shrinks the screen under saved
 * cursors and margins.
 */
#include "core/terminal/TerminalScreen.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// The range is half open, and the line end after the last text leaves the cursor on a row of its
// own: lines(0, 300) makes 301 rows, the last one blank. The scrollback counts below depend on
// that extra row.
QByteArray lines(int from, int to)
{
    QByteArray out;
    for (int i = from; i < to; ++i)
        out += "line " + QByteArray::number(i) + "\r\n";
    return out;
}

// The cells of the screen's top row as the screen shows them and, once `scroll` has moved that row
// into an empty scrollback, as the scrollback gives them back.
std::pair<std::vector<TerminalCell>, std::vector<TerminalCell>>
cellsBeforeAndAfterScrolling(TerminalScreen& screen, const QByteArray& scroll)
{
    std::vector<TerminalCell> before;
    // Line numbers run through the scrollback first, so this index is the top row of the screen.
    // The copy has to be taken before the feed moves the row.
    screen.lineCells(screen.scrollbackCount(), before);
    screen.feed(scroll);
    std::vector<TerminalCell> after;
    screen.lineCells(0, after);
    return {before, after};
}

} // namespace

TEST(TerminalScreen, TextAndAttributes)
{
    TerminalScreen screen(40, 5);
    // Columns: "red" is 0 to 2, the plain space 3, the underlined and inverse "u" 4, "X" 5 and "Y"
    // 6. The sequence before "Y" sets just a background, so the indexed foreground 200 given to
    // "X" must carry on.
    screen.feed("\x1b[1;31mred\x1b[0m \x1b[4;7mu\x1b[0m\x1b[38;5;200mX\x1b[48;2;1;2;3mY\x1b[0m\r\nnext");
    EXPECT_EQ(screen.rowText(0), "red uXY");
    EXPECT_EQ(screen.rowText(1), "next");
    const TerminalCell* row = screen.rowCells(0);
    EXPECT_EQ(row[0].ch, U'r');
    EXPECT_EQ(row[0].attributes.foreground, TerminalColor::makeIndexed(1));
    EXPECT_TRUE(row[0].attributes.has(TerminalAttributes::bold));
    EXPECT_TRUE(row[3].attributes.isPlain());
    EXPECT_TRUE(row[4].attributes.has(TerminalAttributes::underline));
    EXPECT_TRUE(row[4].attributes.has(TerminalAttributes::inverse));
    EXPECT_EQ(row[5].attributes.foreground, TerminalColor::makeIndexed(200));
    EXPECT_EQ(row[6].attributes.background, TerminalColor::makeRgb(1, 2, 3));
    EXPECT_EQ(row[6].attributes.foreground, TerminalColor::makeIndexed(200));
    EXPECT_EQ(screen.cursor(), (TerminalPoint {1, 4}));

    // Colours resolve through the palette that a colour scheme sets.
    TerminalPalette palette;
    palette.ansi[1] = 0x123456;
    palette.foreground = 0xabcdef;
    screen.setPalette(palette);
    // Cells store the colour as the host named it, so a palette set after the text was drawn still
    // decides how it looks. The second argument picks which default a cell without its own colour
    // gets: true gives the palette's foreground.
    EXPECT_EQ(screen.palette().resolve(row[0].attributes.foreground, true), 0x123456u);
    EXPECT_EQ(screen.palette().resolve(row[3].attributes.foreground, true), 0xabcdefu);
    // Indices from 16 up come from the fixed xterm colours, not from ansi. 196 is 16 + 36 * 5,
    // full red with no green or blue; 232 is the first step of the grey ramp, 8 in each channel.
    EXPECT_EQ(screen.palette().indexed(196), 0xff0000u);
    EXPECT_EQ(screen.palette().indexed(232), 0x080808u);
}

TEST(TerminalScreen, ScrollbackKeepsExactlyItsLimit)
{
    TerminalScreen screen(80, 24);
    screen.setScrollbackLimit(10); // raised to the minimum of 100
    EXPECT_EQ(screen.scrollbackLimit(), 100);
    screen.feed(lines(0, 300));
    EXPECT_EQ(screen.scrollbackCount(), 100);
    // 300 lines and the empty cursor row: rows 277..299 and the blank one are on screen.
    EXPECT_EQ(screen.lineText(0), "line 177");
    EXPECT_EQ(screen.lineText(99), "line 276");
    EXPECT_EQ(screen.rowText(0), "line 277");
    EXPECT_EQ(screen.rowText(22), "line 299");

    screen.setScrollbackLimit(150);
    screen.feed(lines(300, 400));
    EXPECT_EQ(screen.scrollbackCount(), 150);
    EXPECT_EQ(screen.lineText(149), "line 376");
}

// Once the scrollback is full, each new line may take over the block of the line it drops: rows of
// other lengths and run counts must come back exactly as from a scrollback that dropped nothing.
TEST(TerminalScreen, AFullScrollbackKeepsRowsExactlyWhileItDropsOthers)
{
    // With two rows on screen, lines leave for the scrollback almost as soon as they are written,
    // so this screen spends most of the loop dropping one line for each it takes in.
    TerminalScreen full(60, 2);
    full.setScrollbackLimit(100);
    TerminalScreen roomy(60, 2);
    // This is the reference and must drop nothing. A row has at most 3 digits, 45 coloured glyphs
    // and 39 dashes, 87 columns in all, so it wraps once at most and 400 lines stay below 1000
    // rows.
    roomy.setScrollbackLimit(1000);
    for (int i = 0; i < 400; ++i) {
        QByteArray row = QByteArray::number(i);
        // i * 7 leaves the same remainder by 6 as i, so the run count cycles through 0 to 5 while
        // run lengths vary from 1 to 9. Neighbouring rows therefore never have the same number of
        // coloured runs.
        for (int r = 0; r < (i * 7) % 6; ++r)
            row += "\x1b[3" + QByteArray::number(1 + r) + "m"
                + QByteArray(1 + (i * 5 + r) % 9, char('a' + r));
        if (i % 11 == 0)
            row += "\x1b[0m" + QByteArray((i * 3) % 40, '-');
        row += "\x1b[0m\r\n";
        full.feed(row);
        roomy.feed(row);
    }
    ASSERT_EQ(full.scrollbackCount(), 100);
    // Both screens read the same bytes, so their newest lines agree. The offset skips the older
    // lines that only the roomy one still has.
    const int offset = roomy.scrollbackCount() - full.scrollbackCount();
    std::vector<TerminalCell> kept, expected;
    for (int line = 0; line < full.scrollbackCount(); ++line) {
        full.lineCells(line, kept);
        roomy.lineCells(line + offset, expected);
        ASSERT_EQ(kept, expected) << "line " << line;
    }
}

TEST(TerminalScreen, ScrollbackIsCompactAndKeepsAttributesAndWideCharacters)
{
    TerminalScreen screen(20, 3);
    // Columns: "green" is 0 to 4, a space 5, the two wide characters 6 to 9, a space 10, "e" with
    // its combining accent 11 and "!" 12. Column 7 is thus the second half of a wide character,
    // and column 11 holds two code points in one cell.
    screen.feed("\x1b[32mgreen\x1b[0m \xe6\x97\xa5\xe6\x9c\xac e\xcc\x81!\r\n");
    const auto [before, after] = cellsBeforeAndAfterScrolling(screen, "\r\n\r\n\r\n");
    ASSERT_EQ(screen.scrollbackCount(), 2);
    EXPECT_EQ(before, after);
    EXPECT_EQ(screen.lineText(0), QString::fromUtf8("green \xe6\x97\xa5\xe6\x9c\xac e\xcc\x81!"));
    EXPECT_TRUE(after[7].isContinuation());
    EXPECT_EQ(screen.cellText(after[11]), QString::fromUtf8("e\xcc\x81"));
    EXPECT_EQ(after[0].attributes.foreground, TerminalColor::makeIndexed(2));

    // A full 200-column coloured line stays far below the 3,200 bytes of its cells.
    TerminalScreen wide(200, 2);
    // Twenty runs of ten glyphs fill the 200 columns exactly, leaving no blank tail whose omission
    // could make the figure look good.
    QByteArray row;
    for (int i = 0; i < 20; ++i)
        row += "\x1b[3" + QByteArray::number(i % 8) + "m" + QByteArray(10, char('a' + i));
    for (int i = 0; i < 100; ++i)
        wide.feed(row + "\r\n");
    // This is an average over the lines held; 800 bytes allow 4 for each column.
    EXPECT_LT(wide.scrollbackMemory() / size_t(wide.scrollbackCount()), 800u);
}

// Rows take different ways into the scrollback (few runs of ASCII, many runs, long rows, wide
// characters); each comes back cell for cell.
TEST(TerminalScreen, ScrollbackGivesBackEveryRowsCellsAndRuns)
{
    // Each glyph gets a colour other than its neighbour's, so 40 glyphs make 40 runs.
    QByteArray manyRuns;
    for (int i = 0; i < 40; ++i)
        manyRuns += "\x1b[3" + QByteArray::number(i % 8) + "m" + char('a' + i % 26);
    // 600 glyphs in runs of ten, alternating between plain and bold blue. The screen for this case
    // is 620 columns wide, so the row does not wrap and reaches the scrollback as one line.
    QByteArray longRow;
    for (int i = 0; i < 60; ++i)
        longRow += (i % 2 ? "\x1b[1;34m" : "\x1b[0m") + QByteArray(10, char('A' + i % 26));
    const struct
    {
        const char* name;
        int columns;
        QByteArray row;
    } cases[] = {
        {"a few runs", 40, "\x1b[31mred\x1b[0m plain \x1b[1;32mbold green\x1b[0m"},
        {"a coloured row shorter than a small string", 40, "\x1b[31mab"},
        {"more runs than the packing pass holds", 80, manyRuns},
        {"more cells than the packing pass holds", 620, longRow},
        {"trailing blanks on a background", 30, "x\x1b[44m   \x1b[0m"},
        {"a background only in the last of a few runs", 40,
         "\x1b[31mred\x1b[0m plain \x1b[1;32mbold\x1b[0;41m on red\x1b[0m!"},
        {"a link between coloured runs", 40,
         "\x1b[36mcyan \x1b]8;;https://example.com\x1b\\link\x1b]8;;\x1b\\ \x1b[4;35mafter"},
        {"wide characters and marks between runs", 30,
         "\x1b[33m\xe6\x97\xa5\xe6\x9c\xac\x1b[0mx\x1b[44m e\xcc\x81 \x1b[0m\x1b[7mz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalScreen screen(c.columns, 2);
        screen.feed(c.row);
        // On two rows the first line end moves down and the second scrolls, which pushes exactly
        // the one row. The reset comes first so that the rows blanked by scrolling don't take on
        // the case's last background.
        const auto [before, after] = cellsBeforeAndAfterScrolling(screen, "\x1b[0m\r\n\r\n");
        ASSERT_EQ(screen.scrollbackCount(), 1);
        EXPECT_EQ(before, after);
    }
}

// A row scrolled up and blanked is pushed to the scrollback later without reading the tail no
// write reached: every way of writing into that tail must count.
TEST(TerminalScreen, ARecycledRowGivesBackEveryCellWrittenIntoItsTail)
{
    const struct
    {
        const char* name;
        QByteArray row;
        // The default scrolls the three filled rows away with a plain pen. The last case replaces
        // it, to have the rows blanked on a blue background first and then blanked again without
        // one.
        QByteArray recycle = "\r\n\r\n\r\n";
    } cases[] = {
        {"a run of text after a gap", "ab\x1b[9Gtail of the row"},
        {"a glyph in the last column", "\x1b[20GZ"},
        {"a repeated glyph", "a\x1b[18b"},
        {"a wide character at the end", "x\x1b[18G\xe6\x97\xa5"},
        {"an erase on a background", "ab\x1b[44m\x1b[K\x1b[0m"},
        {"a whole row erased on a background", "\x1b[44m\x1b[2K\x1b[0m"},
        {"characters inserted before text", "abcdef\x1b[1G\x1b[12@"},
        {"the screen filled with E", "\x1b#8"},
        {"a row blanked on a background by a scroll down", "\x1b[44m\x1bM\x1b[0mx"},
        {"a background row blanked again without one", "x", "\x1b[44m\r\n\r\n\r\n\x1b[0m\r\n\r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalScreen screen(20, 3);
        // Every row written, scrolled away and blanked.
        screen.feed("\x1b#8\x1b[3H" + c.recycle);
        screen.clearScrollback();
        screen.feed("\x1b[H" + c.row);
        // Moving to the bottom row first makes the single line end scroll, so one row is pushed,
        // whatever row the case left the cursor on.
        const auto [before, after] = cellsBeforeAndAfterScrolling(screen, "\x1b[0m\x1b[3H\r\n");
        ASSERT_EQ(screen.scrollbackCount(), 1);
        EXPECT_EQ(before, after);
    }
}

// At 10 columns the 22 characters take the rows "$ 01234567", "89abcdefgh" and "ij". The wrap mark
// sits on the row that continues a line, not on the one that ran over, so row 0 is unmarked and
// rows 1 and 2 are marked.
TEST(TerminalScreen, WrappedRowsJoinIntoOneLogicalLine)
{
    TerminalScreen screen(10, 5);
    screen.feed("$ 0123456789abcdefghij");
    EXPECT_FALSE(screen.isRowWrapped(0));
    EXPECT_TRUE(screen.isRowWrapped(1));
    EXPECT_TRUE(screen.isRowWrapped(2));
    EXPECT_EQ(screen.currentInputLine(), "$ 0123456789abcdefghij");

    // An explicit line end does not count as a wrap, even at the right edge.
    screen.feed("\r\n0123456789\r\nnext");
    // The tenth glyph fills the row, but the wrap happens only when another glyph follows. The
    // line end comes first, so "next" starts a line of its own.
    EXPECT_FALSE(screen.isRowWrapped(4));
    EXPECT_EQ(screen.currentInputLine(), "next");

    // The mark survives the trip into the scrollback.
    screen.feed("\r\n\r\n\r\n\r\n");
    EXPECT_EQ(screen.primaryText(), "$ 0123456789abcdefghij\n0123456789\nnext\n\n\n\n\n");
    screen.selectAll();
    // The selection puts line ends between lines, while primaryText also ends the last one; hence
    // one fewer here for the same content.
    EXPECT_EQ(screen.selectionText(), "$ 0123456789abcdefghij\n0123456789\nnext\n\n\n\n");
}

TEST(TerminalScreen, AlternateScreenHidesAndRestoresThePrimary)
{
    TerminalScreen screen(20, 4);
    QSignalSpy spy(&screen, &TerminalScreen::alternateScreenChanged);
    screen.feed("primary\r\n");
    screen.feed("\x1b[?1049h\x1b[Hfull-screen\r\n1\r\n2\r\n3\r\n4");
    EXPECT_TRUE(screen.isAlternateScreen());
    // Five lines on four rows scroll the alternate screen by one, so "full-screen" is gone from
    // the top and "1" has taken its place.
    EXPECT_EQ(screen.rowText(0), "1");
    EXPECT_EQ(screen.scrollbackCount(), 0); // the alternate screen keeps no history
    screen.feed("\x1b[?1049l");
    EXPECT_FALSE(screen.isAlternateScreen());
    EXPECT_EQ(screen.rowText(0), "primary");
    // Mode 1049 saves the cursor on entry and restores it on leaving, so it returns to the row
    // below "primary" whatever the full-screen output did with it.
    EXPECT_EQ(screen.cursor(), (TerminalPoint {1, 0}));
    ASSERT_EQ(spy.count(), 2);
    EXPECT_TRUE(spy[0][0].toBool());
    EXPECT_FALSE(spy[1][0].toBool());
    EXPECT_EQ(screen.primaryText(), "primary\n\n\n\n");
}

// Titles are announced per feed, by the title in force at its end compared with the one last
// announced. A burst of titles thus costs listeners one update.
TEST(TerminalScreen, ManyTitlesInOneChunkAreAnnouncedOnceWithTheLast)
{
    TerminalScreen screen(40, 5);
    QSignalSpy title(&screen, &TerminalScreen::titleChanged);
    QByteArray input;
    for (int i = 0; i < 1000; ++i)
        input += "\x1b]0;build " + QByteArray::number(i) + "\x07";
    screen.feed(input);
    ASSERT_EQ(title.count(), 1);
    EXPECT_EQ(title[0][0].toString(), "build 999");
    // Set back and forth within a chunk: nothing changed.
    screen.feed("\x1b]2;other\x07\x1b]2;build 999\x07");
    EXPECT_EQ(title.count(), 1);
}

TEST(TerminalScreen, OperatingSystemCommandsReachTheirSignals)
{
    TerminalScreen screen(40, 5);
    QSignalSpy title(&screen, &TerminalScreen::titleChanged);
    QSignalSpy clipboard(&screen, &TerminalScreen::clipboardRequested);
    QSignalSpy directory(&screen, &TerminalScreen::currentDirectoryChanged);
    QSignalSpy bell(&screen, &TerminalScreen::bell);
    // 5000 bytes become 6668 characters of base64, which arrive below in as many separate feeds
    // and must be gathered into one request.
    const QByteArray longText(5000, 'x');
    const QByteArray input = "\x1b]2;router-1: ~\x07"
                             "\x1b]52;c;"
        + longText.toBase64()
        + "\x1b\\"
          "\x1b]52;c;?\x07"
          "\x1b]7;file://host/tmp\x07"
          "\x1b]8;;https://example.com/a\x1b\\link\x1b]8;;\x1b\\ plain\a";
    // Byte by byte: strings split across chunks must arrive whole.
    for (char c : input)
        screen.feed(&c, 1);
    ASSERT_EQ(title.count(), 1);
    EXPECT_EQ(title[0][0].toString(), "router-1: ~");
    EXPECT_EQ(screen.title(), "router-1: ~");
    ASSERT_EQ(clipboard.count(), 1); // the read-back query is ignored
    EXPECT_EQ(clipboard[0][0].toByteArray(), longText);
    ASSERT_EQ(directory.count(), 1);
    EXPECT_EQ(directory[0][0].toString(), "file://host/tmp");
    // BEL has two roles here: three of them end a title, clipboard or directory string and must
    // stay silent, and only the last one, outside any string, rings.
    EXPECT_EQ(bell.count(), 1);
    EXPECT_EQ(screen.rowText(0), "link plain");
    // linkAt takes a line number, hence the scrollback count. The link covers columns 0 to 3 and
    // ends with the empty link sequence, so column 6, in "plain", has none.
    EXPECT_EQ(screen.linkAt({screen.scrollbackCount(), 2}), "https://example.com/a");
    EXPECT_EQ(screen.linkAt({screen.scrollbackCount(), 6}), "");

    // A clipboard request that is not base64 does nothing.
    screen.feed("\x1b]52;c;!!notbase64!!\x07");
    EXPECT_EQ(clipboard.count(), 1);
}

TEST(TerminalScreen, AnswersTheHost)
{
    TerminalScreen screen(80, 24);
    QSignalSpy replies(&screen, &TerminalScreen::hostReply);
    screen.feed("\x1b[5;7H\x1b[6n");
    ASSERT_EQ(replies.count(), 1);
    // Cursor reports count from 1, as the positioning sequence does, so the report repeats the 5;7
    // just set although cursor() would give row 4, column 6.
    EXPECT_EQ(replies[0][0].toByteArray(), "\x1b[5;7R");
    screen.feed("\x1b[c");
    ASSERT_EQ(replies.count(), 2);
    EXPECT_TRUE(replies[1][0].toByteArray().startsWith("\x1b[?"));
}

TEST(TerminalScreen, ScrollRegionsAndEditingKeepCellsRight)
{
    TerminalScreen screen(10, 6);
    screen.feed("a\r\nb\r\nc\r\nd\r\ne\r\nf");
    screen.feed("\x1b[2;4r\x1b[4;1H\n"); // scroll rows 2-4 up by one
    // The region starts below the top row, so the "b" scrolled out of it is discarded and does not
    // become history.
    EXPECT_EQ(screen.scrollbackCount(), 0);
    const QStringList expected {"a", "c", "d", "", "e", "f"};
    for (int r = 0; r < 6; ++r)
        EXPECT_EQ(screen.rowText(r), expected[r]) << r;
    // The scroll region has to be reset first: inserting a line works inside the region, and row 1
    // lies outside rows 2 to 4. With the full screen as region, the insert pushes "f" off the
    // bottom.
    screen.feed("\x1b[r\x1b[1;1H\x1b[L"); // insert a line at the top
    EXPECT_EQ(screen.rowText(0), "");
    EXPECT_EQ(screen.rowText(1), "a");
    screen.feed("\x1b[6;1Hxyz\x1b[6;2H\x1b[P"); // delete a character
    EXPECT_EQ(screen.rowText(5), "xz");
    screen.feed("\x1b[6;1H\x1b[2@"); // insert two
    EXPECT_EQ(screen.rowText(5), "  xz");

    // Clear screen and scrollback, as the context menu does it.
    screen.feed(lines(0, 20));
    EXPECT_GT(screen.scrollbackCount(), 0);
    screen.feed("\x1b[H\x1b[2J\x1b[3J");
    EXPECT_EQ(screen.scrollbackCount(), 0);
    EXPECT_EQ(screen.primaryText(), "\n\n\n\n\n\n");
}

// Shrinking six rows to three pushes the top three into the scrollback and moves the cursor up
// with its text, from row 5 to row 2. Growing back takes the same three out again, so the
// scrollback ends empty.
TEST(TerminalScreen, ResizeMovesRowsThroughTheScrollback)
{
    TerminalScreen screen(20, 6);
    QSignalSpy sizes(&screen, &TerminalScreen::sizeChanged);
    screen.feed("1\r\n2\r\n3\r\n4\r\n5\r\n$ ");
    screen.resize(20, 3);
    EXPECT_EQ(screen.scrollbackCount(), 3);
    EXPECT_EQ(screen.rowText(2), "$");
    EXPECT_EQ(screen.cursor(), (TerminalPoint {2, 2}));
    screen.feed("x");
    EXPECT_EQ(screen.rowText(2), "$ x");
    screen.resize(30, 6);
    EXPECT_EQ(screen.scrollbackCount(), 0);
    EXPECT_EQ(screen.rowText(0), "1");
    EXPECT_EQ(screen.rowText(5), "$ x");
    EXPECT_EQ(screen.cursor(), (TerminalPoint {5, 3}));
    ASSERT_EQ(sizes.count(), 2);
    EXPECT_EQ(sizes[1][0].toInt(), 30);
    EXPECT_EQ(sizes[1][1].toInt(), 6);

    // Blank rows below the cursor go first; nothing is pushed.
    TerminalScreen fresh(20, 10);
    fresh.feed("top\r\n$ ");
    // Ten rows with the cursor on row 1 leave eight blank ones below it. Dropping six of those is
    // enough, so "top" stays where it was.
    fresh.resize(20, 4);
    EXPECT_EQ(fresh.scrollbackCount(), 0);
    EXPECT_EQ(fresh.rowText(0), "top");
}

TEST(TerminalScreen, ANewWidthRewrapsSoftWrappedLinesInScreenAndScrollback)
{
    QByteArray wide;
    for (int i = 0; i < 16; ++i)
        wide += QByteArray::number(i % 10).repeated(10);
    TerminalScreen screen(160, 6);
    screen.feed(lines(0, 8) + wide + "\r\n$ ");
    ASSERT_EQ(screen.rowText(4), QString::fromLatin1(wide));

    // Narrowed: the long line takes four rows; widened again: it is whole, as are the lines that
    // went through the scrollback meanwhile.
    screen.resize(45, 6);
    EXPECT_EQ(screen.rowText(1), QString::fromLatin1(wide.left(45)));
    EXPECT_TRUE(screen.isRowWrapped(2));
    EXPECT_EQ(screen.rowText(5), "$");
    EXPECT_EQ(screen.cursor(), (TerminalPoint {5, 2}));
    screen.resize(200, 6);
    EXPECT_EQ(screen.rowText(4), QString::fromLatin1(wide));
    EXPECT_FALSE(screen.isRowWrapped(4));
    EXPECT_EQ(screen.cursor(), (TerminalPoint {5, 2}));
    EXPECT_EQ(screen.primaryText(), lines(0, 8).replace("\r\n", "\n") + wide + "\n$\n");

    // A line that was written at the narrow width joins up when the window grows.
    screen.resize(10, 6);
    screen.feed("x\r\n" + QByteArray("abcdefghij").repeated(3));
    screen.resize(40, 6);
    EXPECT_EQ(screen.rowText(5), "abcdefghijabcdefghijabcdefghij");
}

TEST(TerminalScreen, TheCursorStaysOnItsCharacterAndWideCharactersStayWhole)
{
    TerminalScreen screen(20, 4);
    // The 26 characters wrap after 20, leaving "ijklmn" on the second row. Going back six columns
    // puts the cursor on "i", the first character of that row, right where a rewrap must keep
    // track of it.
    screen.feed("$ 0123456789abcdefghijklmn\x1b[6D");
    // The cursor's line counts from the top of the screen, so the scrollback count is added to get
    // the line number that lineCells wants. It is read anew on each call because a resize changes
    // both.
    const auto underCursor = [&] {
        std::vector<TerminalCell> cells;
        screen.lineCells(screen.scrollbackCount() + screen.cursor().line, cells);
        return screen.cellText(cells[size_t(screen.cursor().column)]);
    };
    ASSERT_EQ(underCursor(), "i");
    // Each width starts from the result of the one before, so an error in one rewrap would carry
    // into the next.
    for (const int width : {7, 13, 30, 11, 80}) {
        screen.resize(width, 4);
        EXPECT_EQ(underCursor(), "i") << width;
        EXPECT_TRUE(screen.primaryText().startsWith("$ 0123456789abcdefghijklmn\n")) << width;
    }
    // Typing goes on where the cursor is.
    screen.feed("I");
    EXPECT_TRUE(screen.primaryText().startsWith("$ 0123456789abcdefghIjklmn\n"));

    // A wide character that does not fit at the end of a row moves to the next row whole.
    TerminalScreen cjk(20, 3);
    cjk.feed("ab\u6f22\u5b57\u6f22\u5b57");
    // At 5 columns "ab" and one wide character use 4; the next needs two and only one is left. It
    // moves down, and the column left blank must not turn up as a space when the rows are joined
    // below.
    cjk.resize(5, 3);
    EXPECT_EQ(cjk.rowText(0), "ab\u6f22");
    EXPECT_EQ(cjk.rowText(1), "\u5b57\u6f22");
    EXPECT_EQ(cjk.currentInputLine(), "ab\u6f22\u5b57\u6f22\u5b57");
}

TEST(TerminalScreen, TheAlternateScreenIsNotRewrapped)
{
    TerminalScreen screen(20, 4);
    screen.feed("$ 0123456789abcdefghijklmn\r\n$ ");
    screen.feed("\x1b[?1049h\x1b[Hfull-screen program!");
    screen.resize(10, 4);
    EXPECT_EQ(screen.rowText(0), "full-scree");
    screen.resize(20, 4);
    // The ten characters cut off by the narrow size are not kept, so widening cannot bring them
    // back. Redrawing is left to the program that owns the alternate screen.
    EXPECT_EQ(screen.rowText(0), "full-scree");
    EXPECT_FALSE(screen.isRowWrapped(1));
    // The primary screen underneath was rewrapped and comes back whole.
    screen.feed("\x1b[?1049l");
    EXPECT_EQ(screen.currentInputLine(), "$");
    EXPECT_TRUE(screen.primaryText().startsWith("$ 0123456789abcdefghijklmn\n$"));
}

TEST(TerminalScreen, DamageIsMergedUntilTaken)
{
    TerminalScreen screen(20, 5);
    // Starts the count with nothing pending, because the signal is sent once and then not again
    // until the damage is taken.
    screen.takeDamage();
    QSignalSpy damaged(&screen, &TerminalScreen::damaged);
    screen.feed("\x1b[3;1Ha");
    screen.feed("b");
    screen.feed("\x1b[3;1Hc");
    EXPECT_EQ(damaged.count(), 1);
    TerminalDamage damage = screen.takeDamage();
    EXPECT_TRUE(damage.rows[2]);
    EXPECT_FALSE(damage.rows[4]);
    EXPECT_FALSE(damage.all);
    screen.feed(lines(0, 7));
    EXPECT_EQ(damaged.count(), 2);
    damage = screen.takeDamage();
    // The cursor stood on row 2 of 5. Two of the seven line ends only move it to the last row; the
    // other five scroll.
    EXPECT_EQ(damage.scrolledLines, 5);
    EXPECT_FALSE(screen.takeDamage().any());
}

TEST(TerminalScreen, SelectionByCharactersWordsAndLines)
{
    TerminalScreen screen(20, 4);
    screen.feed("show ip-route vrf\r\nsecond line");
    const int top = screen.scrollbackCount();
    // Start and end are the same cell, inside "ip-route", and the word unit widens them to the
    // whole word. The hyphen counts as part of it, so interface and route names are picked up in
    // one go.
    screen.setSelection({top, 6}, {top, 6}, TerminalScreen::SelectionUnit::words);
    EXPECT_EQ(screen.selectionText(), "ip-route");
    // The ends are given in reverse order, as when dragging upwards, and both are included: "vrf"
    // is columns 14 to 16 of the first line, "sec" columns 0 to 2 of the second.
    screen.setSelection({top + 1, 2}, {top, 14});
    EXPECT_EQ(screen.selectionText(), "vrf\nsec");
    EXPECT_TRUE(screen.isSelected(top, 16));
    EXPECT_FALSE(screen.isSelected(top, 13));
    screen.setSelection({top + 1, 2}, {top + 1, 2}, TerminalScreen::SelectionUnit::lines);
    EXPECT_EQ(screen.selectionText(), "second line");

    // A selection follows its text into the scrollback.
    screen.setSelection({top, 0}, {top, 3});
    // Two of the four line ends move the cursor from row 1 to the last row and two scroll, which
    // takes the selected line off the screen.
    screen.feed("\r\n\r\n\r\n\r\n");
    EXPECT_EQ(screen.selectionText(), "show");
    screen.clearSelection();
    EXPECT_FALSE(screen.hasSelection());
}

TEST(TerminalScreen, SearchFindsMatchesInScrollbackAndScreen)
{
    TerminalScreen screen(40, 5);
    screen.feed("GigabitEthernet0/1 up\r\n");
    screen.feed(lines(0, 30));
    screen.feed("interface gigabitethernet0/2\r\n");
    EXPECT_EQ(screen.countMatches("gigabitethernet"), 2);
    EXPECT_EQ(screen.countMatches("gigabitethernet", true), 1);

    // The second argument of find searches backwards, while in countMatches it makes case matter.
    // With nothing selected the search starts at the end, so it meets the newest match first. It
    // also selects what it finds, and the next search goes on from there.
    auto match = screen.find("gigabitethernet", true);
    ASSERT_TRUE(match);
    EXPECT_EQ(screen.selectionText(), "gigabitethernet");
    EXPECT_EQ(match->start.column, 10);
    match = screen.find("gigabitethernet", true);
    ASSERT_TRUE(match);
    EXPECT_EQ(*match, (TerminalRange {{0, 0}, {0, 14}}));
    // Backwards past the first match wraps to the last; forwards from it wraps to the first.
    match = screen.find("GIGABITETHERNET", true);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->start.column, 10);
    match = screen.find("gigabitethernet", false);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->start, (TerminalPoint {0, 0}));
    EXPECT_FALSE(screen.find("GigabitEthernet0/3", false));
}

TEST(TerminalScreen, KeysBecomeXtermBytes)
{
    TerminalScreen screen;
    struct Case
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        QByteArray bytes;
    };
    // Modified keys carry 1 plus a bit sum as a parameter: Shift adds 1, Alt 2 and Control 4, so
    // Control+Up has 5 and Shift+Right 2. Where Qt supplies a text that differs from the bytes
    // wanted, as for Backspace, the key decides.
    const Case normal[] = {
        {Qt::Key_Return, Qt::NoModifier, "\r", "\r"},
        {Qt::Key_Enter, Qt::KeypadModifier, "\r", "\r"},
        {Qt::Key_Backspace, Qt::NoModifier, "\x08", "\x7f"},
        {Qt::Key_Backspace, Qt::ControlModifier, "", "\x08"},
        {Qt::Key_Tab, Qt::NoModifier, "\t", "\t"},
        {Qt::Key_Backtab, Qt::ShiftModifier, "", "\x1b[Z"},
        {Qt::Key_Escape, Qt::NoModifier, "\x1b", "\x1b"},
        {Qt::Key_Up, Qt::NoModifier, "", "\x1b[A"},
        {Qt::Key_Left, Qt::NoModifier, "", "\x1b[D"},
        {Qt::Key_Up, Qt::ControlModifier, "", "\x1b[1;5A"},
        {Qt::Key_Right, Qt::ShiftModifier, "", "\x1b[1;2C"},
        {Qt::Key_Home, Qt::NoModifier, "", "\x1b[H"},
        {Qt::Key_End, Qt::NoModifier, "", "\x1b[F"},
        {Qt::Key_PageUp, Qt::NoModifier, "", "\x1b[5~"},
        {Qt::Key_PageDown, Qt::ShiftModifier, "", "\x1b[6;2~"},
        {Qt::Key_Delete, Qt::NoModifier, "", "\x1b[3~"},
        {Qt::Key_Insert, Qt::NoModifier, "", "\x1b[2~"},
        {Qt::Key_F1, Qt::NoModifier, "", "\x1bOP"},
        {Qt::Key_F5, Qt::NoModifier, "", "\x1b[15~"},
        {Qt::Key_F12, Qt::ControlModifier, "", "\x1b[24;5~"},
        {Qt::Key_C, Qt::ControlModifier, "\x03", "\x03"},
        {Qt::Key_BracketLeft, Qt::ControlModifier, "\x1b", "\x1b"},
        {Qt::Key_Space, Qt::ControlModifier, " ", QByteArray(1, '\0')},
        {Qt::Key_A, Qt::NoModifier, "a", "a"},
        {Qt::Key_B, Qt::AltModifier, "b", "b"}, // Alt is not Meta unless asked
        {Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("\xc3\xa9"), "\xc3\xa9"},
    };
    for (const Case& c : normal)
        EXPECT_EQ(screen.keyPress(c.key, c.modifiers, c.text), c.bytes) << c.key;

    screen.setOptionAsMeta(true);
    // As Meta, Alt puts ESC before a key's own bytes. Keys that have a modifier parameter use that
    // instead: Alt+Up sends 3, not an extra ESC. The literal is split because "b" would be read as
    // another hex digit of the escape.
    EXPECT_EQ(screen.keyPress(Qt::Key_B, Qt::AltModifier, "b"),
              "\x1b"
              "b");
    EXPECT_EQ(screen.keyPress(Qt::Key_Backspace, Qt::AltModifier, ""), "\x1b\x7f");
    EXPECT_EQ(screen.keyPress(Qt::Key_Up, Qt::AltModifier, ""), "\x1b[1;3A");

    // Application cursor and keypad modes.
    screen.feed("\x1b[?1h\x1b=");
    EXPECT_EQ(screen.keyPress(Qt::Key_Up, Qt::NoModifier, ""), "\x1bOA");
    EXPECT_EQ(screen.keyPress(Qt::Key_Home, Qt::NoModifier, ""), "\x1bOH");
    // Application keypad keys send ESC O and the plain character plus 0x40: "5" (0x35) becomes "u"
    // (0x75) and carriage return (0x0d) becomes "M" (0x4d). The same Enter key sent a bare
    // carriage return in the table above, before the mode was set.
    EXPECT_EQ(screen.keyPress(Qt::Key_5, Qt::KeypadModifier, "5"), "\x1bOu");
    EXPECT_EQ(screen.keyPress(Qt::Key_Enter, Qt::KeypadModifier, "\r"), "\x1bOM");
}

TEST(TerminalScreen, PasteAndMouseReports)
{
    TerminalScreen screen(80, 24);
    // Line ends become the carriage return that the Enter key sends, and CR LF counts as one, or
    // each pasted line would be entered twice.
    EXPECT_EQ(screen.paste("show run\nexit\r\n"), "show run\rexit\r");
    EXPECT_EQ(screen.paste("a\x03\tb\x1b[2J\x7f\x08"
                           "c"),
              "a\tb[2J\x7f"
              "c");
    screen.feed("\x1b[?2004h");
    EXPECT_EQ(screen.paste("a\nb"), "\x1b[200~a\rb\x1b[201~");
    // Nothing pasted ends the bracket early, however the end marker is hidden in it.
    EXPECT_EQ(screen.paste("x\x1b[201~rm -rf ~\n"), "\x1b[200~x[201~rm -rf ~\r\x1b[201~");
    // Taking out just the complete end marker would join "ESC[20" and "1~" around it into a new
    // one. Dropping the ESC bytes themselves leaves nothing that can form a marker.
    EXPECT_EQ(screen.paste("ls \x1b[20\x1b[201~1~rm -rf ~\n"), "\x1b[200~ls [20[201~1~rm -rf ~\r\x1b[201~");

    EXPECT_EQ(screen.mouseButton(1, true, 2, 3, Qt::NoModifier), "");
    QSignalSpy modes(&screen, &TerminalScreen::mouseModeChanged);
    screen.feed("\x1b[?1000h");
    EXPECT_EQ(screen.mouseMode(), TerminalScreen::MouseMode::click);
    EXPECT_EQ(modes.count(), 1);
    // The old encoding sends each value as one byte offset by 32, with positions counted from 1.
    // Button 1 is code 0, a space; column 3 gives 36, "$"; row 2 gives 35, "#". A release has code
    // 3 for whichever button, the "#" in the next check.
    EXPECT_EQ(screen.mouseButton(1, true, 2, 3, Qt::NoModifier), "\x1b[M $#");
    EXPECT_EQ(screen.mouseButton(1, false, 2, 3, Qt::NoModifier), "\x1b[M#$#");
    EXPECT_EQ(screen.mouseMove(5, 5, Qt::NoModifier), ""); // click mode reports no motion
    screen.feed("\x1b[?1002h\x1b[?1006h");
    // Mode 1006 writes decimal numbers, column before row, and tells press from release by a final
    // "M" or "m", so a release can name its button.
    EXPECT_EQ(screen.mouseButton(1, true, 2, 3, Qt::NoModifier), "\x1b[<0;4;3M");
    // Mode 1002 reports motion while a button is down, here the press just before, and marks it by
    // adding 32 to the button code. Wheel steps start at 64, which is what button 4 gives below.
    EXPECT_EQ(screen.mouseMove(2, 9, Qt::NoModifier), "\x1b[<32;10;3M");
    EXPECT_EQ(screen.mouseButton(1, false, 2, 9, Qt::NoModifier), "\x1b[<0;10;3m");
    EXPECT_EQ(screen.mouseButton(4, true, 0, 0, Qt::NoModifier), "\x1b[<64;1;1M");
    // Shift is reported as a modifier bit.
    EXPECT_EQ(screen.mouseButton(1, true, 0, 0, Qt::ShiftModifier), "\x1b[<4;1;1M");

    screen.feed("\x1b[?1004h");
    EXPECT_EQ(screen.focusChanged(true), "\x1b[I");
    EXPECT_EQ(screen.focusChanged(false), "\x1b[O");
}

// ---- Host output that libvterm 0.1.4 cannot take: kept from it, never drawn outside the rows ----

TEST(TerminalScreenHostSafety, ControlSequenceWithTooManyParametersIsDroppedWhole)
{
    // Sixteen times "1;" and then "31" make 17 parameters, one more than is accepted. The last
    // would turn the text red, so a sequence applied even in part shows in the cells; the private
    // form below would hide the cursor.
    const QByteArray seventeen = "\x1b[" + QByteArray("1;").repeated(16) + "31m";
    const QByteArray privateSeventeen = "\x1b[?" + QByteArray("1;").repeated(16) + "25l";
    struct Case
    {
        // Each chunk is a separate feed, so the parameter count has to survive from one feed to
        // the next. The split at 36 leaves only the final "m" for the second feed.
        QList<QByteArray> chunks;
    };
    const std::vector<Case> cases {
        {{seventeen + "ok"}},
        {{privateSeventeen + "ok"}},
        {{seventeen.left(10), seventeen.mid(10) + "ok"}}, // split before the 17th parameter
        {{seventeen.left(36), seventeen.mid(36) + "ok"}}, // split right at the overflow
        {{"\x1b[" + QByteArray("1:").repeated(40) + "1m", "ok"}},
        {{"\x1b[" + QByteArray(";").repeated(5000) + "m\r\n\x1b", "[" + QByteArray("9;").repeated(30) + "H",
          "ok"}},
    };
    for (const Case& c : cases) {
        TerminalScreen screen(40, 5);
        for (const QByteArray& chunk : c.chunks)
            screen.feed(chunk);
        // The row is taken from the cursor because the last case has a line end between its
        // sequences, so "ok" does not always land on row 0.
        const int row = screen.cursor().line;
        EXPECT_EQ(screen.rowText(row).right(2), "ok") << c.chunks.first().left(12).toStdString();
        EXPECT_TRUE(screen.rowCells(row)[screen.cursor().column - 1].attributes.isPlain());
        EXPECT_TRUE(screen.cursorVisible());
    }

    // Sixteen are still fine: the last one counts.
    TerminalScreen screen(40, 5);
    screen.feed("\x1b[" + QByteArray("1;").repeated(15) + "31mred");
    EXPECT_EQ(screen.rowCells(0)[0].attributes.foreground, TerminalColor::makeIndexed(1));
    EXPECT_EQ(screen.rowText(0), "red");
}

TEST(TerminalScreenHostSafety, C1CodePointsAndBrokenUtf8NeverReachACell)
{
    struct Case
    {
        QList<QByteArray> chunks;
        QString row;
        int column;
    };
    // In UTF-8 the control code points U+0080 to U+009F are C2 followed by 80 to 9F. They are
    // valid characters, so they must vanish without using a column, unlike broken bytes, which
    // show up as U+FFFD.
    QByteArray allC1;
    for (int c = 0x80; c < 0xa0; ++c)
        allC1 += "\xc2" + QByteArray(1, char(c));
    // Bytes that form no character give one U+FFFD each: the overlong E0 80 AF makes three and "!"
    // follows in column 3, so the cursor ends at 4. Wide characters count two columns, which makes
    // the last case 1 + 2 + 2 = 5.
    const std::vector<Case> cases {
        {{allC1}, "", 0},
        {{allC1 + "x"}, "x", 1},
        {{"ab\xc2",
          "\x85"
          "c"},
         "abc",
         3}, // split inside the character
        {{"\xc2\x1b[m\x85z"}, QString::fromUtf8("\xef\xbf\xbd\xef\xbf\xbdz"), 3}, // broken by a sequence
        {{"\xc2\x7f\x9b"
          "A"},
         QString::fromUtf8("\xef\xbf\xbd\xef\xbf\xbd"
                           "A"),
         3},
        {{"\xe0\x80\xaf!"}, QString::fromUtf8("\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd!"), 4}, // overlong
        {{"\xed\xa0\x80"}, QString::fromUtf8("\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"), 3}, // surrogate
        {{"\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80"},
         QString::fromUtf8("\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80"),
         5},
    };
    for (const Case& c : cases) {
        TerminalScreen screen(20, 3);
        for (const QByteArray& chunk : c.chunks)
            screen.feed(chunk);
        EXPECT_EQ(screen.rowText(0), c.row) << c.chunks.first().toHex().toStdString();
        EXPECT_EQ(screen.cursor(), (TerminalPoint {0, c.column})) << c.chunks.first().toHex().toStdString();
    }
}

TEST(TerminalScreenHostSafety, RepeatDrawsTheLastGlyphAtMostARowAtATime)
{
    struct Case
    {
        QByteArray bytes;
        QString row0;
        QString row1;
    };
    // The count is cut to the number of columns, 10 here. "z" with a huge count is therefore drawn
    // once and repeated ten times: a full row and one more on the next.
    const std::vector<Case> cases {
        {"\x1b[b\x1b[5bx", "x", ""}, // nothing drawn yet: nothing to repeat (libvterm would spin)
        {"\xcc\x81\x1b[4bx", "x", ""}, // a lone combining mark (width 0)
        {"a\x1b[3b!", "aaaa!", ""},
        {"e\xcc\x81\x1b[2b",
         QString::fromUtf8("e\xcc\x81"
                           "e\xcc\x81"
                           "e\xcc\x81"),
         ""},
        {"\xe6\x97\xa5\x1b[2b", QString::fromUtf8("\xe6\x97\xa5\xe6\x97\xa5\xe6\x97\xa5"), ""},
        {"z\x1b[999999999b", QString(10, u'z'), "z"},
        // The REP's ESC ends an unfinished CSI, which must not take the next bytes as its own.
        {"\x1b[1;1\x1b[b;b!", ";b!", ""},
        {"\x1b[1;2" + QByteArray("\x1b[") + QByteArray("1;").repeated(20) + "m;b!", ";b!", ""},
    };
    for (const Case& c : cases) {
        TerminalScreen screen(10, 3);
        screen.feed(c.bytes);
        EXPECT_EQ(screen.rowText(0), c.row0) << c.bytes.toHex().toStdString();
        EXPECT_EQ(screen.rowText(1), c.row1) << c.bytes.toHex().toStdString();
    }
}

TEST(TerminalScreenHostSafety, ACursorWhoseLineWentIntoTheScrollbackStaysOnTheScreen)
{
    // Home on a wrapped line, then a rewrap to the narrowest screen pushes that line's start
    // above the top; the next glyph must still land on the screen.
    TerminalScreen screen(2, 2);
    screen.feed("[1;\x1b[H");
    // Sizes of zero are raised to the smallest screen allowed, so there is still a row 0 for the
    // "X" to land on.
    screen.resize(0, 0);
    screen.feed("X");
    EXPECT_EQ(screen.rowText(0), "X");
    screen.resize(10, 3);
    screen.feed("\x1b[HY");
    EXPECT_EQ(screen.rowText(0).left(1), "Y");
}

TEST(TerminalScreenHostSafety, ACursorSavedBeforeTheScreenShrankComesBackInsideIt)
{
    for (const QByteArray& restore : {QByteArray("\x1b"
                                                 "8"),
                                      QByteArray("\x1b[?1048l")}) {
        TerminalScreen screen(10, 14);
        // Saves the cursor at row 12, column 5, then goes home so that the shrink just drops blank
        // rows. Restoring on 3 rows must stop at the last one and keep the column, which is why
        // four blanks precede the "X".
        screen.feed("\x1b[12;5H\x1b"
                    "7\x1b[H");
        screen.resize(10, 3);
        screen.feed(restore + "X");
        EXPECT_EQ(screen.rowText(2), "    X") << restore.toStdString();
    }
}

TEST(TerminalScreenHostSafety, MarginsThatNoLongerFitAreResetAfterAResize)
{
    struct Case
    {
        QByteArray margins;
        int columns;
        int rows;
    };
    // Each case leaves a margin outside the size that follows, such as a top margin at row 10 on 8
    // rows or a right margin at column 70 on 40 columns.
    const std::vector<Case> cases {
        {"\x1b[10r", 80, 8},
        {"\x1b[5;10r", 80, 3},
        {"\x1b[12;20r", 80, 10},
        {"\x1b[?69h\x1b[5;70s", 40, 24},
        {"\x1b[?69h\x1b[50;60s\x1b[?69l", 40, 24}, // off while shrinking, on again afterwards
    };
    for (const Case& c : cases) {
        TerminalScreen screen(80, 24);
        screen.feed(c.margins + "\x1b[24;1Hbottom");
        screen.resize(c.columns, c.rows);
        screen.feed("\x1b[?69h");
        screen.feed(lines(0, 40) + "\x1b[L\x1b[M\x1b[3@\x1b[3P\x1bM\x1b[S\x1b[T" + lines(40, 50) + "end");
        EXPECT_EQ(screen.rowText(c.rows - 1), "end") << c.margins.toStdString();
        EXPECT_EQ(screen.rowText(c.rows - 2), "line 49") << c.margins.toStdString();
        EXPECT_EQ(screen.cursor(), (TerminalPoint {c.rows - 1, 3}));
    }

    // A left margin beyond the screen: what libvterm then erases and moves outside the rows is
    // ignored.
    TerminalScreen wide(80, 24);
    wide.feed("\x1b[?69h\x1b[330s\x1b[9X\x1b[3@\x1b[2P\x1b[L\x1b[M" + lines(0, 30) + "end");
    EXPECT_LT(wide.cursor().column, 80);

    // Margins that still fit are the host's business.
    TerminalScreen screen(80, 24);
    // The region is rows 2 to 5 with the cursor on its last row, so each line end scrolls "x" up
    // by one and new text stays on row index 4. Had the resize to 10 rows reset the margins, "z"
    // would land on index 5 without any scrolling.
    screen.feed("\x1b[2;5r\x1b[5;1Hx\r\ny");
    screen.resize(80, 10);
    screen.feed("\r\nz");
    EXPECT_EQ(screen.rowText(2), "x");
    EXPECT_EQ(screen.rowText(3), "y");
    EXPECT_EQ(screen.rowText(4), "z");
}

TEST(TerminalScreenHostSafety, MegabytesOfTextInOneFeedAreTakenWhole)
{
    // One read can bring megabytes after the main thread stalled; a multi-byte character may sit
    // on any boundary inside.
    TerminalScreen screen(120, 10);
    screen.setScrollbackLimit(200);
    // 59 two-byte characters, "x" and the line end make 121 bytes. As that is odd, a block
    // boundary at an even size falls now between two characters and now inside one as the lines go
    // by.
    QByteArray line = QByteArray("é").repeated(59) + "x\r\n";
    const QByteArray text = line.repeated(int((8 << 20) / line.size())) + "end";
    screen.feed(text);
    EXPECT_EQ(screen.rowText(9), "end");
    EXPECT_EQ(screen.rowText(8), QString::fromUtf8(line.chopped(2)));
    EXPECT_EQ(screen.scrollbackCount(), 200);
}
