#include "ManualWaitScheduler.h"
#include "TestAppModel.h"

#include "core/breaktime/BreakPreset.h"
#include "core/breaktime/BreakPresetStore.h"
#include "core/breaktime/BreakTime.h"
#include "core/model/WindowIDs.h"
#include "gui/breaktime/BreakArtScenes.h"
#include "gui/breaktime/BreakArtView.h"
#include "gui/breaktime/BreakTimeOverlay.h"
#include "gui/window/ContentView.h"
#include "gui/window/WindowRegistry.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Pixels that differ by more than `shades` in a colour between two pictures of the same size.
int differentPixels(const QImage& a, const QImage& b, int shades = 16)
{
    const QImage left = a.convertToFormat(QImage::Format_RGB32);
    const QImage right = b.convertToFormat(QImage::Format_RGB32);
    int different = 0;
    for (int y = 0; y < left.height(); ++y) {
        const auto* one = reinterpret_cast<const QRgb*>(left.constScanLine(y));
        const auto* two = reinterpret_cast<const QRgb*>(right.constScanLine(y));
        for (int x = 0; x < left.width(); ++x)
            if (std::abs(qRed(one[x]) - qRed(two[x])) > shades
                || std::abs(qGreen(one[x]) - qGreen(two[x])) > shades
                || std::abs(qBlue(one[x]) - qBlue(two[x])) > shades)
                ++different;
    }
    return different;
}

// A main window of 1000 × 700 with the break overlay, made the active window.
struct OverlaidWindow
{
    explicit OverlaidWindow(WaitScheduler& clock)
        : breakTime {{app.defaults, store, clock, {}}}
    {
        window->resize(1000, 700);
        window->show();
        overlay = BreakTimeOverlay::install(*window, {breakTime, app.model->tabsAndWindows(), clock});
        QApplication::setActiveWindow(window);
    }

    void start(const QString& message, const QString& background)
    {
        BreakPreset preset;
        preset.message = message;
        preset.background = background;
        breakTime.start(preset);
    }

    TestAppModel app;
    bool breaksOn = (app.defaults.set(BreakTime::onKey, true), true);
    BreakPresetStore store {app.defaults};
    BreakTime breakTime;
    WindowRegistry windows {*app.model};
    ContentView* window = windows.open(mainWindowID);
    BreakTimeOverlay* overlay = nullptr;
};

// Each frame draws only what changed since the picture on screen; whatever moved, reacted to a click
// or ended in between, the window must show what a full drawing of that moment shows.
TEST(BreakArtFrames, DrawingOnlyWhatChangedKeepsThePictureWhole)
{
    for (const QString& key : BreakPreset::artBackgrounds()) {
        ManualWaitScheduler clock;
        BreakArtView art(clock);
        art.resize(820, 470);
        art.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&art));
        art.play(key, clock.now());
        QApplication::processEvents();
        const auto frames = [&](int count) {
            for (int i = 0; i < count; ++i) {
                clock.advance(1000 / BreakArtView::framesPerSecond);
                if (i == 5)
                    art.click(QPointF(300, 200));
                if (i == 20)
                    art.click(QPointF(700, 420));
                // Paints come when the event loop gets to them: sometimes after several frames.
                if (i % 3 != 1)
                    QApplication::processEvents();
            }
            QApplication::processEvents();
        };
        frames(60);
        const QImage shown = art.screen()->grabWindow(art.winId()).toImage();
        const QImage whole = art.grab().toImage();
        ASSERT_EQ(shown.size(), whole.size()) << qPrintable(key);
        EXPECT_EQ(differentPixels(shown, whole), 0) << qPrintable(key) << " after clicks";

        // Past the end of every reaction, and past a minute for the clock's time.
        clock.advance(53000);
        frames(10);
        EXPECT_EQ(differentPixels(art.screen()->grabWindow(art.winId()).toImage(), art.grab().toImage()), 0)
            << qPrintable(key) << " after a minute";

        // What a scene keeps from frame to frame (pictures it brings up to date, the last frame's
        // places) draws the same as a start that jumps straight to that moment, once the last
        // clicks' reactions are over.
        clock.advance(7000);
        QApplication::processEvents();
        const QImage kept = art.grab().toImage();
        ManualWaitScheduler jumping;
        BreakArtView fresh(jumping);
        fresh.resize(art.size());
        fresh.play(key, jumping.now());
        jumping.advance(clock.elapsedMs());
        EXPECT_EQ(fresh.elapsedMs(), art.elapsedMs());
        EXPECT_EQ(differentPixels(fresh.grab().toImage(), kept, 0), 0) << qPrintable(key) << " kept";
    }
}

// Pictures a scene keeps and brings up to date frame after frame (the fish tank's weeds keep the rows
// whose place did not change) draw the same as a start that jumps straight to that moment, however
// little moved between two frames.
TEST(BreakArtFrames, PicturesKeptFrameAfterFrameMatchAFreshStart)
{
    for (const QString& key : BreakPreset::artBackgrounds()) {
        ManualWaitScheduler clock;
        BreakArtView art(clock);
        art.resize(820, 470);
        art.play(key, clock.now());
        for (const int frames : {1, 7, 40}) {
            for (int i = 0; i < frames; ++i) {
                clock.advance(1000 / BreakArtView::framesPerSecond);
                art.grab();
            }
            ManualWaitScheduler jumping;
            BreakArtView fresh(jumping);
            fresh.resize(art.size());
            fresh.play(key, jumping.now());
            jumping.advance(clock.elapsedMs());
            EXPECT_EQ(differentPixels(fresh.grab().toImage(), art.grab().toImage(), 0), 0)
                << qPrintable(key) << " after " << frames << " frames";
        }
    }
}

// The art covers whatever the window held under it (the view paints opaque): a piece drawn over
// two different pictures comes out the same, whatever its clip cuts through.
TEST(BreakArtFrames, APieceCoversEveryPixelUnderItsClip)
{
    const QSize size(820, 470);
    const QList<QRect> clips {QRect(QPoint(0, 0), size), QRect(0, 96, 820, 32), QRect(117, 5, 61, 430),
                              QRect(803, 441, 40, 40), QRect(-8, -8, 30, 500)};
    for (const QString& key : BreakPreset::artBackgrounds()) {
        const std::unique_ptr<breakart::Scene> scene = breakart::makeScene(key, 7);
        const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000);
        for (const double t : {0.4, 9.7, 31.3}) {
            for (const QRect& clip : clips) {
                const auto drawn = [&](QColor under) {
                    QImage image(size, QImage::Format_ARGB32_Premultiplied);
                    image.fill(under);
                    QPainter painter(&image);
                    painter.setRenderHint(QPainter::Antialiasing, scene->smooth());
                    painter.setClipRect(clip);
                    scene->paint(painter, size, t, now.addMSecs(qint64(t * 1000)));
                    painter.end();
                    return image.copy(clip & QRect(QPoint(0, 0), size));
                };
                EXPECT_EQ(differentPixels(drawn(Qt::magenta), drawn(Qt::green), 0), 0)
                    << qPrintable(key) << " at " << t << " in " << clip.x() << "," << clip.y();
            }
        }
    }
}

// What a scene says changed between two moments holds every pixel that differs between their full
// drawings: a frame, from a moment to the next, and across a whole second of the time of day, where
// the clock's minute and hour hands step.
TEST(BreakArtFrames, TheChangedRegionHoldsEveryPixelThatDiffers)
{
    const QSize size(820, 470);
    const QDateTime base = QDateTime::fromSecsSinceEpoch(1'800'000'000).addMSecs(-40);
    const auto drawn = [&](const QString& key, double t) {
        const std::unique_ptr<breakart::Scene> scene = breakart::makeScene(key, 7);
        QImage image(size, QImage::Format_RGB32);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, scene->smooth());
        scene->paint(painter, size, t, base.addMSecs(qint64(std::round(t * 1000))));
        return image;
    };
    const QList<std::pair<double, double>> steps {{9.7, 9.733}, {0.02, 0.053}, {3.02, 5.1}};
    for (const QString& key : BreakPreset::artBackgrounds()) {
        for (const auto& [from, to] : steps) {
            const std::unique_ptr<breakart::Scene> scene = breakart::makeScene(key, 7);
            const QRegion changed
                = scene->changed(size, from, to, base.addMSecs(qint64(std::round(from * 1000))),
                                 base.addMSecs(qint64(std::round(to * 1000))));
            const QImage before = drawn(key, from);
            const QImage after = drawn(key, to);
            int outside = 0;
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x)
                    if (before.pixel(x, y) != after.pixel(x, y) && !changed.contains(QPoint(x, y)))
                        ++outside;
            EXPECT_EQ(outside, 0) << qPrintable(key) << " from " << from << " to " << to;
        }
    }
}

// Where a scene draws on an image's pixels itself (the starfield lays its near streaks' colour over
// their pixels), it draws exactly what the raster engine draws on a pixmap, which it cannot reach:
// moved as the view moves an art inside a window, and cut into pieces.
TEST(BreakArtFrames, DrawnOnAnImageAsOnAPixmap)
{
    const QSize size(820, 470);
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    for (const QString& key : BreakPreset::artBackgrounds()) {
        const std::unique_ptr<breakart::Scene> onImage = breakart::makeScene(key, 7);
        const std::unique_ptr<breakart::Scene> onPixmap = breakart::makeScene(key, 7);
        for (const double t : {0.4, 9.7, 31.3}) {
            const auto draw = [&](QPaintDevice& device, breakart::Scene& scene) {
                QPainter painter(&device);
                painter.translate(13, 7);
                painter.setRenderHint(QPainter::Antialiasing, scene.smooth());
                for (int top = -7; top < size.height(); top += 32) {
                    painter.setClipRect(QRect(0, top, size.width(), 32));
                    scene.paint(painter, size, t, now);
                    painter.setPen(QPen());
                    painter.setBrush(Qt::NoBrush);
                    painter.setRenderHint(QPainter::Antialiasing, scene.smooth());
                }
            };
            QImage image(size + QSize(13, 7), QImage::Format_RGB32);
            image.fill(Qt::black);
            draw(image, *onImage);
            QPixmap pixmap(image.size());
            pixmap.fill(Qt::black);
            draw(pixmap, *onPixmap);
            EXPECT_EQ(differentPixels(image, pixmap.toImage(), 0), 0) << qPrintable(key) << " at " << t;
        }
    }
}

// A scene brings what it keeps (pictures of the last frame) to any moment it is drawn at, whether
// or not it was asked what changed since: it draws as a fresh scene does.
TEST(BreakArtFrames, AKeptPictureDrawsAnyMomentAsAFreshOne)
{
    const QSize size(820, 470);
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    const auto drawn = [&](breakart::Scene& scene, double t) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, scene.smooth());
        scene.paint(painter, size, t, now);
        return image;
    };
    for (const QString& key : BreakPreset::artBackgrounds()) {
        const std::unique_ptr<breakart::Scene> kept = breakart::makeScene(key, 7);
        // Asked about the next frame, about a frame after one it was not drawn at, and not at all.
        const QList<std::pair<double, double>> steps {
            {0.4, 0.4}, {0.4, 0.433}, {10, 10.033}, {-1, 2.9}, {-1, 31.3}};
        for (const auto& [asked, t] : steps) {
            if (asked >= 0)
                kept->changed(size, asked, t, now, now);
            const std::unique_ptr<breakart::Scene> fresh = breakart::makeScene(key, 7);
            EXPECT_EQ(differentPixels(drawn(*kept, t), drawn(*fresh, t), 0), 0)
                << qPrintable(key) << " at " << t;
        }
    }
}

// Under a sign the art is dimmed by a quarter all over, and the card lies over the art's changes:
// the screen, drawn a frame's changes at a time, shows what a full drawing shows. Code rain and fish
// tank draw in tall pieces.
TEST(BreakArtFrames, UnderASignTheDimmedArtAndTheCardStayWhole)
{
    for (const QString key : {QStringLiteral("codeRain"), QStringLiteral("fishTank")}) {
        ManualWaitScheduler clock;
        BreakArtView art(clock);
        art.resize(820, 470);
        art.play(key, clock.now());
        clock.advance(9000);
        QImage expected = art.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QPainter dim(&expected);
        dim.fillRect(expected.rect(), QColor(0, 0, 0, 64));
        dim.end();
        art.setDimmed(true);
        EXPECT_EQ(differentPixels(art.grab().toImage(), expected, 0), 0) << qPrintable(key) << " dimmed";

        OverlaidWindow main(clock);
        ASSERT_TRUE(QTest::qWaitForWindowActive(main.window));
        main.start(QStringLiteral("brb"), key);
        ASSERT_TRUE(main.overlay->artView() && main.overlay->sign());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !main.overlay->graphicsEffect(); }));
        for (int i = 0; i < 40; ++i) {
            clock.advance(1000 / BreakArtView::framesPerSecond);
            QApplication::processEvents();
        }
        const QImage shown = main.window->screen()->grabWindow(main.window->winId()).toImage();
        EXPECT_EQ(differentPixels(shown, main.window->grab().toImage(), 0), 0)
            << qPrintable(key) << " under the sign";
        main.breakTime.stop();
        QTest::qWaitFor([&] { return !main.overlay->isVisible(); });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// An art inside a window (as under a break's overlay) draws where it lies in the window's picture:
// each frame's changes land on the art's own pixels, and the window around it is left alone.
TEST(BreakArtFrames, AnArtInsideAWindowDrawsWhereItLies)
{
    for (const QString& key : BreakPreset::artBackgrounds()) {
        ManualWaitScheduler clock;
        QWidget window;
        window.resize(900, 540);
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, Qt::magenta);
        window.setPalette(palette);
        BreakArtView art(clock, &window);
        art.setGeometry(47, 31, 820, 470);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        art.play(key, clock.now());
        QApplication::processEvents();
        for (int i = 0; i < 30; ++i) {
            clock.advance(1000 / BreakArtView::framesPerSecond);
            if (i == 5)
                art.click(QPointF(300, 200));
            QApplication::processEvents();
        }
        const QImage shown = window.screen()->grabWindow(window.winId()).toImage();
        EXPECT_EQ(differentPixels(shown.copy(art.geometry()), art.grab().toImage()), 0) << qPrintable(key);
        QImage around = shown.convertToFormat(QImage::Format_RGB32);
        QImage plain(around.size(), QImage::Format_RGB32);
        plain.fill(Qt::magenta);
        QPainter hole(&around);
        hole.fillRect(art.geometry(), Qt::magenta);
        hole.end();
        EXPECT_EQ(differentPixels(around, plain, 0), 0) << qPrintable(key) << " around the art";
    }
}

// Counts the paints of the widgets it watches.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// The art covers the window's content: its frames repaint none of the widgets below it, except while
// a fade lets them show through.
TEST(BreakArtFrames, FramesRepaintNothingBelowTheArt)
{
    ManualWaitScheduler clock;
    OverlaidWindow main(clock);
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.window));

    main.start(QStringLiteral("hidden"), QStringLiteral("starfield"));
    ASSERT_TRUE(main.overlay->artView());
    PaintCounter below;
    PaintCounter art;
    main.overlay->artView()->installEventFilter(&art);
    for (QWidget* widget : main.window->findChildren<QWidget*>())
        if (widget != main.overlay && !main.overlay->isAncestorOf(widget))
            widget->installEventFilter(&below);
    // The fade in is an animation: once it is over the overlay drops its effect.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !main.overlay->graphicsEffect(); }));
    QApplication::processEvents();
    below.paints = 0;
    art.paints = 0;
    for (int i = 0; i < 30; ++i) {
        clock.advance(1000 / BreakArtView::framesPerSecond);
        QApplication::processEvents();
    }
    EXPECT_GT(art.paints, 5);
    EXPECT_EQ(below.paints, 0);

    // Fading out, the content shows through again and is drawn.
    main.breakTime.stop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !main.overlay->isVisible(); }));
    QApplication::processEvents();
    EXPECT_GT(below.paints, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// Aurora works its picture out eight columns at a time where the processor can and a pixel at a
// time elsewhere (the test's run without AVX2): frame after frame, through its curtains' moves and
// light steps, its stars and hills and a width not a multiple of eight, both give these pictures.
TEST(BreakArtFrames, AuroraDrawsTheSamePicturesOnEitherPath)
{
    const QSize size(820, 470);
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    const std::unique_ptr<breakart::Scene> scene = breakart::makeScene(QStringLiteral("aurora"), 7);
    QCryptographicHash frames(QCryptographicHash::Sha1);
    for (int frame = 0; frame <= 15; ++frame) {
        const double t = 10 + frame / 30.0;
        if (frame > 0)
            scene->changed(size, 10 + (frame - 1) / 30.0, t, now, now);
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        scene->paint(painter, size, t, now);
        painter.end();
        frames.addData(QByteArrayView(image.constBits(), image.sizeInBytes()));
    }
    EXPECT_EQ(frames.result().toHex().toStdString(), "4135b3f00b281f430b8f0cd71b15d77eb99898ad");
}
