#include "ManualWaitScheduler.h"

#include "gui/terminal/TerminalView.h"

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// The view keeps the text it laid out between paints. What it shows must not depend on what it
// painted before: every picture here is compared with a paint that keeps nothing from earlier
// ones (a hidden view has let its laid-out text go, and its first paint draws text as it comes).
namespace {

// Colour runs, bold and italic, wide and combined characters, a character from a fallback font,
// underlines, a link, a background run and right-to-left text; the cursor hidden (it follows focus).
const QByteArray sample
    = "\x1b[?25l"
      "\x1b[32mGi1/0/12\x1b[0m  connected  \x1b[1;33m1234\x1b[0m  a-full  \x1b[3mauto\x1b[0m auto\r\n"
      "\x1b[44m blue \x1b[0m \x1b[1;3mbold italic\x1b[0m \x1b[4munder\x1b[0m "
      "\x1b[21mdouble\x1b[0m \x1b[9mstrike\x1b[0m \x1b[2mdim\x1b[0m\r\n"
      "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e e\xcc\x81 \xe2\x94\x80\xe2\x94\x82\xe2\x96\x92 "
      "\xce\xa9\xcf\x80 \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d abc\r\n"
      "\x1b]8;;https://example.com\x1b\\a link\x1b]8;;\x1b\\ \x1b[7minverse\x1b[0m\r\n";

struct Shown
{
    std::shared_ptr<ManualWaitScheduler> clock = std::make_shared<ManualWaitScheduler>();
    TerminalScreen screen {60, 8};
    TerminalView view {&screen, nullptr, clock};

    explicit Shown(const TerminalPalette& palette, const QByteArray& bytes)
    {
        screen.setPalette(palette);
        screen.feed(bytes);
        view.resize(600, 200);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        settle();
    }

    // Runs the view's frame and lets it paint.
    void settle()
    {
        clock->advance(TerminalView::frameMs);
        QApplication::processEvents();
    }

    QImage picture() { return view.viewport()->grab().toImage(); }
    QImage firstPicture()
    {
        view.hide();
        return picture();
    }
};

// Counts the paints a widget gets.
struct PaintCount : QObject
{
    int count = 0;
    explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::Paint;
        return false;
    }
};

TerminalPalette otherPalette()
{
    TerminalPalette palette;
    palette.background = 0x202a44;
    palette.foreground = 0xf0e0a0;
    palette.ansi[2] = 0x40ff80;
    palette.ansi[3] = 0xffa000;
    palette.ansi[4] = 0x3050ff;
    return palette;
}

} // namespace

TEST(TerminalViewPaint, TextPaintedAgainLooksAsOnItsFirstPaint)
{
    Shown shown(TerminalPalette {}, sample);
    const QImage first = shown.firstPicture();
    // The second paint lays the runs out for keeping, the third draws what was kept.
    EXPECT_EQ(shown.picture(), first);
    EXPECT_EQ(shown.picture(), first);
    // Something was drawn: not just the background.
    EXPECT_NE(first.pixel(30, 8), first.pixel(590, 190));
}

TEST(TerminalViewPaint, NewColoursAndRewrittenTextShowAsInANewView)
{
    Shown shown(TerminalPalette {}, sample);
    for (int i = 0; i < 3; ++i)
        shown.picture();

    // A new scheme: the kept runs are drawn in the new colours.
    shown.screen.setPalette(otherPalette());
    shown.settle();
    shown.picture();
    {
        Shown fresh(otherPalette(), sample);
        EXPECT_EQ(shown.picture(), fresh.firstPicture());
    }

    // The same places written with other text of the same attributes and length.
    const QByteArray rewrite = "\x1b[1;1H\x1b[32mGi1/0/13\x1b[0m  notconnect \x1b[1;33m4321";
    shown.screen.feed(rewrite);
    shown.settle();
    shown.picture();
    Shown fresh(otherPalette(), sample + rewrite);
    EXPECT_EQ(shown.picture(), fresh.firstPicture());
    fresh.view.show();

    // Scrolled into the scrollback and back: lines read from the scrollback look the same.
    for (int i = 0; i < 20; ++i) {
        shown.screen.feed("line " + QByteArray::number(i) + "\r\n");
        fresh.screen.feed("line " + QByteArray::number(i) + "\r\n");
    }
    shown.settle();
    fresh.settle();
    shown.view.scrollLines(20);
    fresh.view.scrollLines(20);
    shown.settle();
    fresh.settle();
    shown.picture();
    EXPECT_EQ(shown.picture(), fresh.firstPicture());
}

TEST(TerminalViewPaint, KeptTextInTheWindowLooksAsOnItsFirstPaint)
{
    // Kept runs are drawn straight into the window's image when the view paints on screen: those
    // pictures, read back from the window, must match the paint that drew the text as it came
    // (the first after the font was set). Each case adds to the sample (colours, bold, wide and
    // combined characters, underlines): a selection across two lines, the cursor with and without
    // the focus, bold text in a second palette.
    struct Case
    {
        const char* name;
        QByteArray extra;
        bool select = false;
        bool focus = false;
        bool otherColours = false;
    };
    const Case cases[] = {
        {"sample", ""},
        {"selection", "", true},
        {"cursor", "\x1b[?25hcursor"},
        {"focused cursor on text", "\x1b[?25h\x1b[1mbold\x1b[0m\x1b[4D", false, true},
        {"other colours", "\x1b[1;34mbold blue\x1b[0m", true, false, true},
        // A dot under a letter reaches into the next row, over its plain background and under a
        // background run drawn later: the row below is filled before the dot is drawn.
        {"marks into the row below", "g\xcc\xa3 \x1b[41mj\xcc\xa3\x1b[0m\r\n \x1b[42m   \x1b[0m"},
    };
    for (const Case& c : cases) {
        Shown shown(c.otherColours ? otherPalette() : TerminalPalette {}, sample + c.extra);
        if (c.select)
            shown.screen.setSelection({1, 3}, {2, 12});
        if (c.focus) {
            shown.view.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&shown.view)) << c.name;
            shown.view.setFocus();
        } else {
            shown.view.clearFocus();
        }
        shown.settle();
        ASSERT_EQ(shown.view.hasFocus(), c.focus) << c.name;
        PaintCount paints(shown.view.viewport());
        auto window = [&] {
            shown.settle();
            const QRect area = shown.view.viewport()->geometry();
            return shown.view.QWidget::screen()
                ->grabWindow(shown.view.winId(), area.x(), area.y(), area.width(), area.height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        };
        // The same font again: the view lets its laid-out text go and draws it as it comes.
        shown.view.setTerminalFont(shown.view.terminalFont());
        const QImage first = window();
        ASSERT_EQ(paints.count, 1) << c.name;
        // The second paint lays the runs out for keeping, the third draws what was kept.
        for (int paint = 2; paint <= 3; ++paint) {
            shown.view.viewport()->update();
            EXPECT_EQ(window(), first) << c.name << ", paint " << paint;
            ASSERT_EQ(paints.count, paint) << c.name;
        }
    }
}
