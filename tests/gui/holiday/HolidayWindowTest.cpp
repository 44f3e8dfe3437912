#include "ManualWaitScheduler.h"
#include "TestAppModel.h"

#include "core/holiday/HolidayShow.h"
#include "core/session/TerminalTyping.h"
#include "core/terminal/TerminalScreen.h"
#include "gui/holiday/HolidayOverlay.h"
#include "gui/terminal/TerminalView.h"
#include "gui/window/ContentView.h"

#include <QCoreApplication>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct Differences
{
    int inBands = 0;
    int outsideBands = 0;
    int overText = 0;
};

Differences compare(const QImage& off, const QImage& on, const QRegion& bands, const QRect& text)
{
    Differences d;
    for (int y = 0; y < off.height(); ++y)
        for (int x = 0; x < off.width(); ++x) {
            if (off.pixel(x, y) == on.pixel(x, y))
                continue;
            const QPoint p(x, y);
            (bands.contains(p) ? d.inBands : d.outsideBands)++;
            if (text.contains(p))
                ++d.overText;
        }
    return d;
}

} // namespace

// A 1440×900 main window with a terminal tab full of text, grabbed without decorations and with
// the Halloween and Christmas ones: only the edge bands change, never the terminal's text.
TEST(HolidayWindow, DecorationsChangeOnlyTheEdgeBands)
{
    TestAppModel app;
    ManualWaitScheduler clock;
    clock.advance(clock.now().msecsTo(QDateTime(QDate(2026, 6, 1), QTime(12, 0))));
    TerminalTyping typing(clock);
    HolidayShow show({app.defaults, clock, typing});

    ContentView view(mainWindowID, *app.model);
    HolidayOverlay::attach(view, *view.centralWidget(), show);
    view.resize(1440, 900);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    Session session = app.make(QStringLiteral("core-sw1"));
    session.proto = ConnProtocol::telnet;
    app.model->tabsAndWindows().openSession(session, mainWindowID);
    auto tab = app.model->tabsAndWindows().selectedTab(mainWindowID);
    ASSERT_TRUE(tab);
    QByteArray text;
    for (int line = 0; line < 80; ++line)
        text += "GigabitEthernet1/0/" + QByteArray::number(line) + "  up  up  a-full a-1000 "
            + QByteArray(100, char('a' + line % 26)) + "\r\n";
    tab->screen().feed(text + "core-sw1# ");
    // The tab's frame runs on the tab's clock; the window lays the view and the status bar out from
    // queued calls, the last of them giving the address at least its shortest form.
    app.clock->advance(TerminalView::frameMs);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto* shown = view.findChild<TerminalView*>();
        const auto* address = view.findChild<QWidget*>(QStringLiteral("addressText"));
        return shown && shown->isVisible() && shown->viewport()->width() > 900 && address
            && address->width() >= address->minimumSizeHint().width();
    }));
    auto* terminal = view.findChild<TerminalView*>();
    ASSERT_TRUE(terminal && terminal->isVisible());
    const QRect textArea(terminal->viewport()->mapTo(&view, QPoint(0, 0)), terminal->viewport()->size());
    ASSERT_GT(textArea.width(), 900);

    const auto grab = [&] {
        QCoreApplication::processEvents();
        return view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    const QImage off = grab();
    EXPECT_FALSE(HolidayOverlay::of(view));

    show.setMode(QStringLiteral("decor"));
    for (const QString& holiday : {QStringLiteral("halloween"), QStringLiteral("christmas")}) {
        show.setPick(holiday);
        HolidayOverlay* overlay = HolidayOverlay::of(view);
        ASSERT_TRUE(overlay);
        EXPECT_EQ(overlay->geometry(), view.centralWidget()->geometry());
        const QRegion bands = overlay->decorationRegion().translated(overlay->pos());
        const QImage on = grab();
        ASSERT_EQ(on.size(), off.size());
        const Differences d = compare(off, on, bands, textArea);
        EXPECT_GT(d.inBands, 500) << holiday.toStdString();
        EXPECT_EQ(d.outsideBands, 0) << holiday.toStdString();
        EXPECT_EQ(d.overText, 0) << holiday.toStdString();
    }

    show.setMode(QStringLiteral("off"));
    EXPECT_EQ(compare(off, grab(), {}, textArea).outsideBands, 0);
}
