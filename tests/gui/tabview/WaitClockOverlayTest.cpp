#include "ManualWaitScheduler.h"

#include "core/platform/Defaults.h"
#include "core/waitclock/BigClockRules.h"
#include "core/waitclock/WaitClock.h"
#include "core/waitclock/WaitHistoryStore.h"
#include "gui/waitclock/BigWaitClock.h"
#include "gui/waitclock/WaitClockOverlay.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QtMath>

#include <gtest/gtest.h>

namespace {

// The clock drawn on black, as over a dark terminal.
QImage drawn(const BigClockFace& face, double d = 96)
{
    QImage image(int(d) + 20, int(d) + 20, QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    BigWaitClock::paintClock(painter, face, d, QRectF(10.5, 10.5, d, d), QRectF(), false);
    return image;
}

// The pixel `radius` × d from the dial's centre, `degrees` clockwise from twelve o'clock.
QColor at(const QImage& image, double degrees, double radius, double d = 96)
{
    const double a = qDegreesToRadians(degrees);
    const QPointF p = QPointF(10.5 + d / 2, 10.5 + d / 2) + QPointF(std::sin(a), -std::cos(a)) * radius * d;
    return image.pixelColor(int(std::floor(p.x())), int(std::floor(p.y())));
}

bool isBlue(const QColor& c)
{
    return c.blue() > 180 && c.red() < 120;
}
bool isOrange(const QColor& c)
{
    return c.red() > 180 && c.green() > 80 && c.green() < 180 && c.blue() < 60;
}

} // namespace

TEST(BigWaitClock, DrawsMinuteDotsHandAndRing)
{
    // Dots under the hand (at nine o'clock here) and the time label are covered; the rest show.
    const QImage thirteen = drawn({13 * 60 + 45, std::nullopt, QString(), false});
    for (int i : {0, 1, 2, 3, 10, 11})
        EXPECT_TRUE(isOrange(at(thirteen, i * 30, 0.34))) << "dot " << i;
    const QImage eleven = drawn({11 * 60 + 45, std::nullopt, QString(), false});
    EXPECT_TRUE(isOrange(at(eleven, 10 * 30, 0.34)));
    EXPECT_FALSE(isOrange(at(eleven, 11 * 30, 0.34)));

    // 65 s: one lit dot and the hand at 30°.
    const QImage hand = drawn({65, std::nullopt, QString(), false});
    EXPECT_TRUE(isBlue(at(hand, 30, 0.25)));
    EXPECT_FALSE(isBlue(at(hand, 0, 0.25)));
    EXPECT_FALSE(isBlue(at(hand, 60, 0.25)));

    // The ring's middle radius: inside the 0.02 d inset, half its width in.
    const double ring = 0.5 - 0.02 - std::max(3.0, 0.045 * 96) / 2 / 96;
    const QImage nine = drawn({9, 10.0, QString(), false});
    EXPECT_TRUE(isBlue(at(nine, 90, ring)));
    EXPECT_TRUE(isBlue(at(nine, 300, ring)));
    EXPECT_FALSE(isBlue(at(nine, 340, ring)));
    const QImage over = drawn({11, 10.0, QString(), false});
    EXPECT_TRUE(isOrange(at(over, 340, ring)));
    EXPECT_TRUE(isOrange(at(over, 90, ring)));
    EXPECT_TRUE(isOrange(at(over, 66, 0.25))) << "the hand turns orange too";
    // No usual time: no ring.
    const QImage first = drawn({9, std::nullopt, QString(), false});
    EXPECT_FALSE(isBlue(at(first, 90, ring)));
    EXPECT_EQ(durationText(3723), "1:02:03");
}

TEST(BigWaitClock, SmallClockHasACaptionOnlyWhenDone)
{
    QWidget host;
    BigWaitClock clock(&host, &host);
    clock.setFace({20, 10.0, "show tech", false}, 64);
    EXPECT_TRUE(clock.captionRect().isEmpty());
    clock.setFace({20, std::nullopt, "show tech", true}, 64);
    EXPECT_FALSE(clock.captionRect().isEmpty());
    clock.setFace({20, 10.0, "show tech", false}, 96);
    const QRectF caption = clock.captionRect();
    EXPECT_FALSE(caption.isEmpty());
    EXPECT_LE(caption.width(), 160);
    // A long command is cut, the box no wider than its limit.
    clock.setFace({20, 10.0, QString(200, QLatin1Char('x')), false}, 140);
    EXPECT_EQ(clock.captionRect().width(), 252);
}

namespace {

// Stands in for the terminal view and counts the clicks it gets.
class FakeTerminal : public QWidget
{
public:
    using QWidget::QWidget;
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

class OverlayTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    Defaults defaults {dir.filePath("settings.json")};
    WaitHistoryStore history {dir.path()};
    std::shared_ptr<ManualWaitScheduler> time = std::make_shared<ManualWaitScheduler>();
    WaitClock clock {defaults, history, time};
    QUuid session = QUuid::createUuid();
    QWidget host;
    FakeTerminal* terminal = new FakeTerminal(&host);
    WaitClockOverlay* overlay = nullptr;

    void SetUp() override
    {
        defaults.set("waitClockOn", true);
        defaults.set("waitClockMinSeconds", 5.0);
        clock.setSessionID(session);
        host.resize(1000, 600);
        terminal->setGeometry(0, 0, 1000, 600);
        overlay = new WaitClockOverlay(clock, session, defaults, &host);
        overlay->follow(terminal);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    }

    void tick()
    {
        time->advance(WaitClockOverlay::tickMs);
        overlay->refresh();
    }

    void prompt()
    {
        clock.outputArrived([] { return QStringLiteral("sw1#"); });
        time->advance(WaitClock::checkDelayMs);
    }

    QPoint inHost(const QPointF& clockPoint) const
    {
        return overlay->clock()->mapTo(&host, clockPoint.toPoint());
    }

    // Presses the dial, moves by each of `steps` (from the press) and lets go at the last; the
    // dial moves under the pointer, so the events carry screen positions.
    void drag(const QList<double>& steps)
    {
        QWidget* input = overlay->clock()->input();
        const QPointF start = host.mapToGlobal(inHost(overlay->clock()->dialRect().center()));
        auto send = [input](QEvent::Type type, QPointF global, Qt::MouseButtons buttons) {
            QMouseEvent event(type, input->mapFromGlobal(global), global, Qt::LeftButton, buttons, {});
            QApplication::sendEvent(input, &event);
        };
        send(QEvent::MouseButtonPress, start, Qt::LeftButton);
        for (double dx : steps)
            send(QEvent::MouseMove, start + QPointF(dx, 0), Qt::LeftButton);
        send(QEvent::MouseButtonRelease, start + QPointF(steps.last(), 0), Qt::NoButton);
    }
};

} // namespace

TEST_F(OverlayTest, ShowsFromTheThresholdThenDoneAndTicksOnlyWhileRunning)
{
    EXPECT_FALSE(overlay->isClockShown());
    EXPECT_FALSE(overlay->isTicking());
    clock.start("write memory");
    EXPECT_TRUE(overlay->isTicking()) << "the threshold is noticed by the redraw";
    for (int i = 0; i < 49; ++i)
        tick();
    EXPECT_FALSE(overlay->isClockShown());
    tick();
    EXPECT_TRUE(overlay->isClockShown());
    EXPECT_EQ(overlay->clock()->face().command, "write memory");
    // Resting in the top-right corner, 14 points in.
    const QRectF dial = overlay->clock()->dialRect().translated(overlay->clock()->pos());
    EXPECT_NEAR(dial.right(), 1000 - 14, 1);
    EXPECT_NEAR(dial.top(), 14, 1);

    for (int i = 0; i < 15; ++i)
        tick();
    prompt();
    EXPECT_FALSE(overlay->isTicking());
    EXPECT_TRUE(overlay->isClockShown());
    EXPECT_TRUE(overlay->clock()->face().done);
    time->advance(WaitClock::finishedShowMs);
    EXPECT_FALSE(overlay->isClockShown());

    // Hidden for the session: neither shown nor ticking.
    WaitClock::setHidden(session, true, defaults);
    clock.start("write memory");
    EXPECT_FALSE(overlay->isTicking());
    WaitClock::setHidden(session, false, defaults);
    EXPECT_TRUE(overlay->isTicking());
    // Another tab in front: no redraws until this one shows again.
    host.hide();
    EXPECT_FALSE(overlay->isTicking());
    host.show();
    EXPECT_TRUE(overlay->isTicking());
    defaults.set("waitClockBigSize", "off");
    EXPECT_FALSE(overlay->isTicking());
}

TEST_F(OverlayTest, CloseTurnsTheWaitClockOffEverywhere)
{
    WaitClock second {defaults, history, time};
    FakeTerminal otherTerminal;
    otherTerminal.resize(800, 500);
    auto* other = new WaitClockOverlay(second, QUuid::createUuid(), defaults, &otherTerminal);
    clock.start("write memory");
    second.start("reload");
    time->advance(6000);
    overlay->refresh();
    other->refresh();
    ASSERT_TRUE(overlay->isClockShown());
    ASSERT_TRUE(other->isClockShown());

    // Through the close button, as the user clicks it.
    QWidget* input = overlay->clock()->input();
    ASSERT_TRUE(input->isVisible());
    const QPoint close = input->mapFrom(&host, inHost(overlay->clock()->closeRect().center()));
    QTest::mouseClick(input, Qt::LeftButton, {}, close);

    EXPECT_FALSE(defaults.boolean("waitClockOn"));
    EXPECT_TRUE(clock.bigClockDismissed());
    EXPECT_FALSE(overlay->isClockShown());
    EXPECT_FALSE(other->isClockShown());
    EXPECT_FALSE(input->isVisible());
    clock.outputArrived([] { return QStringLiteral("sw1#"); });
    time->advance(WaitClock::checkDelayMs);
    clock.start("show version");
    EXPECT_FALSE(clock.isRunning()) << "no later Enter is timed";

    // Turned on again at once, the dismissed clock stays away for the rest of this wait.
    defaults.set("waitClockOn", true);
    second.start("reload");
    time->advance(6000);
    other->refresh();
    EXPECT_TRUE(other->isClockShown());
}

TEST_F(OverlayTest, DragStoresTheWholeTranslationAndDrawsItClamped)
{
    clock.start("write memory");
    time->advance(6000);
    overlay->refresh();
    ASSERT_TRUE(overlay->isClockShown());
    const int restingX = overlay->clock()->x();

    drag({-1000, -2000});
    EXPECT_EQ(defaults.doubleValue("waitClockOffsetX"), -2000);
    EXPECT_EQ(defaults.doubleValue("waitClockOffsetY"), 0);
    EXPECT_EQ(overlay->appliedOffset(), QPointF(-876, 0));
    EXPECT_NEAR(overlay->clock()->x(), restingX - 876, 1);

    drag({250, 500});
    EXPECT_EQ(defaults.doubleValue("waitClockOffsetX"), -1500);
    EXPECT_NEAR(overlay->clock()->x(), restingX - 876, 1) << "still pinned at the left margin";

    // At the bottom the stored downward offset counts as none.
    defaults.set("waitClockOffsetX", 0.0);
    defaults.set("waitClockOffsetY", 300.0);
    defaults.set("waitClockBigPosition", "bottom");
    EXPECT_EQ(overlay->appliedOffset(), QPointF(0, 0))
        << overlay->appliedOffset().x() << " stored " << defaults.doubleValue("waitClockOffsetX");
    const QRectF stack(overlay->clock()->pos() + QPointF(BigWaitClock::inset, BigWaitClock::inset),
                       overlay->clock()->stackSize());
    EXPECT_NEAR(stack.bottom(), 600 - 14, 1);

    // A press without a 2-point move is no drag.
    drag({1});
    EXPECT_EQ(defaults.doubleValue("waitClockOffsetX"), 0);
    EXPECT_EQ(defaults.doubleValue("waitClockOffsetY"), 300);
}

TEST_F(OverlayTest, ClicksOnTheCaptionReachTheTerminalAndOnTheDialTheClock)
{
    clock.start("write memory");
    time->advance(6000);
    overlay->refresh();
    ASSERT_TRUE(overlay->isClockShown());
    const QRectF caption = overlay->clock()->captionRect();
    ASSERT_FALSE(caption.isEmpty());

    const QPoint onCaption = inHost(caption.center());
    EXPECT_EQ(host.childAt(onCaption), terminal);
    QTest::mouseClick(host.windowHandle(), Qt::LeftButton, {}, onCaption);
    EXPECT_EQ(terminal->presses, 1);

    EXPECT_EQ(host.childAt(inHost(overlay->clock()->dialRect().center())), overlay->clock()->input());
    // The dial's square corner, outside its circle, is the terminal's.
    EXPECT_EQ(host.childAt(inHost(overlay->clock()->dialRect().bottomLeft() + QPointF(2, -2))), terminal);
}
