/*
 * Drives a shown TerminalView with synthetic key, mouse and input method events and checks the
 * bytes it sends, the text it selects, the place it scrolls to and the pixels it paints. Output
 * goes the other way: a test feeds bytes to the TerminalScreen, and the view catches up when its
 * frame runs. That frame waits on a manual clock, so a test has to call settle() after feeding
 * before it relies on the scroll position or the picture. Bytes for the host are collected by a
 * signal spy and emptied at each reading.
 */
#include "ManualWaitScheduler.h"

#include "gui/terminal/TerminalView.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Runs the view's frame on `clock` and lets it paint.
void settle(ManualWaitScheduler& clock)
{
    // Both steps are needed, in this order: the clock makes the frame due, then the event loop
    // delivers the paint it asked for.
    clock.advance(TerminalView::frameMs);
    QApplication::processEvents();
}

// The view is given a pointer to the screen and shares the clock, so both are declared before it
// and outlive it on destruction.
struct ViewFixture : ::testing::Test
{
    std::shared_ptr<ManualWaitScheduler> clock = std::make_shared<ManualWaitScheduler>();
    TerminalScreen screen {80, 24};
    TerminalView view {&screen, nullptr, clock};
    QSignalSpy sent {&view, &TerminalView::sendBytes};

    void SetUp() override
    {
        view.resize(800, 500);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.setFocus();
        // Anything sent while the window was shown and focused is dropped, so each test starts
        // with no bytes collected.
        sent.clear();
    }

    // Joins everything sent since the last call and empties the spy, so successive checks in one
    // test don't see each other's bytes.
    QByteArray sentBytes()
    {
        QByteArray all;
        for (const auto& args : sent)
            all += args[0].toByteArray();
        sent.clear();
        return all;
    }

    // Rows and columns count from zero at the top left of the visible area: row 2, column 5 is 5.5
    // cell widths across and 2.5 heights down. The centre keeps rounding from reaching a
    // neighbouring cell.
    QPointF cellCentre(int row, int column) const
    {
        const QSizeF cell = view.cellSize();
        return {(column + 0.5) * cell.width(), (row + 0.5) * cell.height()};
    }

    // `button` is the one that changed and `buttons` those held after the event, as Qt reports
    // them: a left release has LeftButton and NoButton. Events go to the viewport, whose
    // coordinates `at` uses.
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QMouseEvent event(type, at, view.viewport()->mapToGlobal(at), button, buttons, modifiers);
        QApplication::sendEvent(view.viewport(), &event);
    }

    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, modifiers);
        // Moves name no changed button but keep the left one held, which is what marks them as a
        // drag. The stop halfway gives more than a single jump.
        mouse(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton, modifiers);
        mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, modifiers);
        mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, modifiers);
    }

    // The qualifier is needed: inside the class this member hides the free function of the same
    // name.
    void settle() { ::settle(*clock); }
};

} // namespace

TEST_F(ViewFixture, KeysBecomeBytesAndCommandKeysStayInTheView)
{
    struct Case
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QByteArray bytes;
    };
    // An empty byte string means that the view handles the key itself and nothing may reach the
    // host.
    const Case cases[] = {
        {Qt::Key_A, Qt::NoModifier, "a"},
        {Qt::Key_Return, Qt::NoModifier, "\r"},
        {Qt::Key_Backspace, Qt::NoModifier, "\x7f"},
        {Qt::Key_Tab, Qt::NoModifier, "\t"}, // not a focus change
        {Qt::Key_Up, Qt::NoModifier, "\x1b[A"},
        {Qt::Key_F2, Qt::NoModifier, "\x1bOQ"},
        {Qt::Key_C, Qt::ControlModifier, "\x03"}, // plain Ctrl+C goes to the host
        {Qt::Key_D, Qt::ControlModifier, "\x04"},
        {Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, ""}, // copy, nothing sent
        {Qt::Key_PageUp, Qt::ShiftModifier, ""}, // scrolls the view
    };
    for (const Case& c : cases) {
        QTest::keyClick(&view, c.key, c.modifiers);
        EXPECT_EQ(sentBytes(), c.bytes) << c.key;
    }
    // Text typed through an input method.
    QInputMethodEvent compose;
    // An input method delivers finished text without a key press; it has to go out as UTF-8, here
    // two bytes for one letter.
    compose.setCommitString(QString::fromUtf8("\xc3\xbc"));
    QApplication::sendEvent(&view, &compose);
    EXPECT_EQ(sentBytes(), "\xc3\xbc");
}

TEST_F(ViewFixture, MouseSelectsByDragWordAndLineAndCopies)
{
    screen.feed("hello brave world\r\nsecond line here");
    settle();
    // Both end cells belong to the selection: columns 0 to 4 give five letters.
    drag(cellCentre(0, 0), cellCentre(0, 4));
    EXPECT_EQ(view.selectedText(), "hello");
    // Dragged upwards, from the later point to the earlier one. The selection runs from column 14
    // of the first row, the r of "world", to column 3 of the second, with no padding blanks before
    // the line break.
    drag(cellCentre(1, 3), cellCentre(0, 14));
    EXPECT_EQ(view.selectedText(), "rld\nseco");

    // A click without a drag clears it.
    mouse(QEvent::MouseButtonPress, cellCentre(0, 2), Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, cellCentre(0, 2), Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(screen.hasSelection());

    // A double click arrives as press, release, double click, release, so the whole sequence is
    // sent. Column 8 lies inside "brave", which covers columns 6 to 10.
    mouse(QEvent::MouseButtonPress, cellCentre(0, 8), Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, cellCentre(0, 8), Qt::LeftButton, Qt::NoButton);
    mouse(QEvent::MouseButtonDblClick, cellCentre(0, 8), Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, cellCentre(0, 8), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(view.selectedText(), "brave");
    // Shift-click extends it.
    mouse(QEvent::MouseButtonPress, cellCentre(1, 5), Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
    // The start of "brave" stays fixed and the end moves to column 5 of the second row, the last
    // letter of "second".
    mouse(QEvent::MouseButtonRelease, cellCentre(1, 5), Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier);
    EXPECT_EQ(view.selectedText(), "brave world\nsecond");
    // The third click of a triple click takes the whole line.
    mouse(QEvent::MouseButtonDblClick, cellCentre(1, 8), Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, cellCentre(1, 8), Qt::LeftButton, Qt::NoButton);
    // This press follows the double click on the same cell and so counts as the third click.
    mouse(QEvent::MouseButtonPress, cellCentre(1, 8), Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, cellCentre(1, 8), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(view.selectedText(), "second line here");

    QSignalSpy copied(&view, &TerminalView::copied);
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "second line here");
    EXPECT_EQ(copied.count(), 1);
    // The copy shortcut is used up by the view, so the host sees no Ctrl+C.
    EXPECT_TRUE(sentBytes().isEmpty());
}

TEST_F(ViewFixture, MouseGoesToTheHostWhenAskedAndShiftStillSelects)
{
    // Mode 1000 asks for button presses and releases, mode 1006 for the SGR form of the reports.
    screen.feed("text\x1b[?1000h\x1b[?1006h");
    settle();
    mouse(QEvent::MouseButtonPress, cellCentre(2, 5), Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, cellCentre(2, 5), Qt::LeftButton, Qt::NoButton);
    // Reports count cells from one and give the column first, so row 2, column 5 becomes 6;3.
    // Button 0 is the left one; M ends a press and m a release.
    EXPECT_EQ(sentBytes(), "\x1b[<0;6;3M\x1b[<0;6;3m");
    drag(cellCentre(0, 0), cellCentre(0, 3), Qt::ShiftModifier);
    EXPECT_EQ(view.selectedText(), "text");
    EXPECT_TRUE(sentBytes().isEmpty());
}

TEST_F(ViewFixture, PasteEntersTheClipboardAsInput)
{
    QGuiApplication::clipboard()->setText("show version\nexit\n");
    QTest::keyClick(&view, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    // Line feeds go out as carriage returns, the byte the Return key sends.
    EXPECT_EQ(sentBytes(), "show version\rexit\r");
    screen.feed("\x1b[?2004h");
    view.paste();
    // With bracketed paste switched on by the host, the same text is wrapped in start and end
    // markers, so the program can tell it from typing.
    EXPECT_EQ(sentBytes(), "\x1b[200~show version\rexit\r\x1b[201~");
}

TEST_F(ViewFixture, FindBarFindsAWordInTheScrollback)
{
    screen.feed("the Needle is here\r\n");
    // Enough lines to push the first one off the screen, so the word can only be found in the
    // scrollback.
    for (int i = 0; i < 200; ++i)
        screen.feed("filler " + QByteArray::number(i) + "\r\n");
    settle();
    ASSERT_EQ(view.scrollOffset(), 0);
    QTest::keyClick(&view, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(view.isFindBarVisible());
    auto* field = view.findChild<QLineEdit*>();
    ASSERT_TRUE(field);
    QTest::keyClicks(field, "needle");
    // The lower-case search matches regardless of case, and the selection keeps the text as it was
    // written.
    EXPECT_EQ(view.selectedText(), "Needle");
    // Rows count from the oldest scrollback line, so the first line fed is row 0, and "Needle"
    // starts after the four characters of "the ".
    EXPECT_EQ(screen.selection()->start, (TerminalPoint {0, 4}));
    // The match is scrolled into view.
    EXPECT_GT(view.scrollOffset(), 0);
    // The first visible line, in the same numbering as the match: the view has to be at the very
    // top for row 0 to show.
    const int top = screen.scrollbackCount() - view.scrollOffset();
    EXPECT_LE(top, 0);
    // The count is 1 + 10 + 100 matches, so "filler 1" matches as a part of longer numbers too.
    EXPECT_EQ(view.findText("filler 1"), 111); // filler 1, 10-19, 100-199
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(view.isFindBarVisible());
    EXPECT_TRUE(view.hasFocus());
}

TEST_F(ViewFixture, ResizingReportsColumnsAndRows)
{
    QSignalSpy resized(&view, &TerminalView::terminalResized);
    const QSizeF cell = view.cellSize();
    const int scrollBar = view.verticalScrollBar()->sizeHint().width();
    // The scroll bar takes its width from the view, so it is added to that of the hundred columns.
    // Cell sizes can be fractional and int() cuts the product down; the two extra pixels make up
    // for that without adding another cell.
    view.resize(int(100 * cell.width()) + scrollBar + 2, int(30 * cell.height()) + 2);
    ASSERT_GE(resized.count(), 1);
    EXPECT_EQ(resized.last()[0].toInt(), 100);
    EXPECT_EQ(resized.last()[1].toInt(), 30);
    EXPECT_EQ(screen.columns(), 100);
    EXPECT_EQ(screen.rows(), 30);
}

TEST_F(ViewFixture, PaintsColoursAndKeepsItsPlaceWhileOutputArrives)
{
    TerminalPalette palette;
    palette.background = 0x101010;
    palette.ansi[1] = 0xc00000;
    palette.ansi[4] = 0x0000c0;
    screen.setPalette(palette);
    // Blanks, so a cell's centre shows its background alone: columns 0 to 3 use ANSI colour 1, 4
    // and 5 the default, 6 to 9 colour 4 by its index, 10 and 11 a direct RGB value whose green of
    // 200 is 0xc8.
    screen.feed("\x1b[41m    \x1b[0m  \x1b[48;5;4m    \x1b[0m\x1b[48;2;0;200;0m  \x1b[0m");
    settle();
    const QImage image = view.viewport()->grab().toImage();
    auto pixel = [&](int row, int column) {
        // The mask drops the alpha byte, so the values compare with plain 0xRRGGBB colours.
        return image.pixelColor(cellCentre(row, column).toPoint()).rgb() & 0xffffff;
    };
    EXPECT_EQ(pixel(0, 1), 0xc00000u);
    EXPECT_EQ(pixel(0, 5), 0x101010u);
    EXPECT_EQ(pixel(0, 7), 0x0000c0u);
    EXPECT_EQ(pixel(0, 11), 0x00c800u);

    screen.feed("\r\n");
    for (int i = 0; i < 100; ++i)
        screen.feed("line " + QByteArray::number(i) + "\r\n");
    settle();
    view.scrollLines(10);
    // The offset counts back from the live screen, so subtracting it from the scrollback length
    // gives the line at the top of the view.
    const int top = screen.scrollbackCount() - view.scrollOffset();
    const QString shown = screen.lineText(top);
    const int before = view.scrollOffset();
    for (int i = 100; i < 150; ++i)
        screen.feed("line " + QByteArray::number(i) + "\r\n");
    settle();
    // Fifty more lines arrived below, so the offset has to change for the same line to stay on
    // top; an unchanged offset would let the text slide by.
    EXPECT_NE(view.scrollOffset(), before);
    EXPECT_EQ(screen.lineText(screen.scrollbackCount() - view.scrollOffset()), shown);
    // Typing returns to the live screen.
    QTest::keyClick(&view, Qt::Key_A);
    EXPECT_EQ(view.scrollOffset(), 0);
}

// A screen that was set up (and damaged) before its view exists still gets painted and followed.
TEST(TerminalViewStandalone, AdoptsAScreenThatChangedBeforeTheViewExisted)
{
    // Written without the fixture, which would create the view before anything was fed to the
    // screen.
    auto clock = std::make_shared<ManualWaitScheduler>();
    TerminalScreen screen(80, 24);
    screen.setScrollbackLimit(5000);
    screen.feed("before\r\n");
    TerminalView view(&screen, nullptr, clock);
    view.resize(600, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    settle(*clock);
    view.scrollLines(0);
    for (int i = 0; i < 100; ++i)
        screen.feed("line " + QByteArray::number(i) + "\r\n");
    // The frame runs: the scroll bar learns the new scrollback.
    settle(*clock);
    EXPECT_EQ(view.verticalScrollBar()->maximum(), screen.scrollbackCount());
    // Rules out that the comparison above passed with both values at zero.
    EXPECT_GT(screen.scrollbackCount(), 0);
}

// Not a check: writes a picture of coloured output for a person to look at. Run by
// tests/support/terminal-view-screenshot under Xvfb; skipped otherwise.
TEST_F(ViewFixture, Screenshot)
{
    const QString path = qEnvironmentVariable("VORNHELM_TERMINAL_SCREENSHOT");
    if (path.isEmpty())
        GTEST_SKIP() << "VORNHELM_TERMINAL_SCREENSHOT not set";
    view.resize(1100, 700);
    settle();
    QProcess ls;
    // The relative names passed to ls below are looked up from the source directory.
    ls.setWorkingDirectory(QStringLiteral(VORNHELM_SOURCE_DIR));
    ls.start("ls", {"--color=always", "-la", "/usr/bin/X11", "/dev/null", "scripts", "src", "src/core"});
    ls.waitForFinished();
    screen.feed("\x1b[1m$ ls --color -la\x1b[0m\r\n");
    // ls writes to a pipe, where no terminal driver adds carriage returns; without them each line
    // would start where the last one ended. Only the first 1800 bytes are shown.
    screen.feed(ls.readAllStandardOutput().left(1800).replace("\n", "\r\n"));
    screen.feed("\x1b[1m$ 256 colours\x1b[0m\r\n");
    for (int i = 0; i < 256; ++i) {
        screen.feed("\x1b[48;5;" + QByteArray::number(i) + "m" + QByteArray::number(i).rightJustified(4)
                    + "\x1b[0m");
        // Breaks after the first 16 colours and then after every 24: the first such row ends at 39
        // and the tenth at 255.
        if (i == 15 || (i > 15 && (i - 15) % 24 == 0))
            screen.feed("\r\n");
    }
    screen.feed(
        "\r\n\x1b[1mbold\x1b[0m \x1b[3mitalic\x1b[0m \x1b[4munderline\x1b[0m \x1b[7minverse\x1b[0m "
        "\x1b[9mstrike\x1b[0m \x1b[38;2;255;128;0mtrue colour\x1b[0m \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e "
        "\x1b]8;;https://example.com\x1b\\a link\x1b]8;;\x1b\\\r\n$ ");
    settle();
    // Saving can fail, for instance on a path that can't be written, and then the test fails
    // instead of passing without a picture.
    ASSERT_TRUE(view.grab().save(path));
}
