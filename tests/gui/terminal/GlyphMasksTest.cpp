#include "gui/terminal/GlyphMasks.h"

#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <gtest/gtest.h>

// Glyphs drawn from masks must give the very pixels QPainter gives: each case draws the same laid-out
// text both ways and compares the images.
namespace {

QList<QGlyphRun> laidOut(const QString& text, bool bold, bool italic)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setBold(bold);
    font.setItalic(italic);
    // As the terminal sets it: a spacing that puts glyphs at fractions of a pixel.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    return layout.lineAt(0).glyphRuns();
}

struct Case
{
    const char* name;
    QString text;
    bool bold = false;
    bool italic = false;
};

const Case cases[] = {
    {"plain", QStringLiteral("Gi1/0/12 connected {a-full} |_@W#"), false, false},
    {"bold", QStringLiteral("Wg@ bold 1234"), true, false},
    {"italic", QStringLiteral("italic fjord"), false, true},
    {"bold italic", QStringLiteral("Wfj bold italic"), true, true},
    // Wide characters and a box drawing line come from fallback fonts; Greek and Hebrew too.
    {"fallback fonts", QStringLiteral("日本語 ─│▒ Ωπ שלום"), false, false},
    {"combining marks", QStringLiteral("e\u0301 a\u0308\u0323 n\u0303"), false, false},
};

// Background and text colours, with rounding that differs between blends.
const QRgb colours[][2] = {
    {0xff000000, 0xffffffff}, {0xffffffff, 0xff000000}, {0xff282a36, 0xff50fa7b},
    {0xffd27441, 0xff3c2a5e}, {0xff202030, 0xfff8f8f2}, {0xff808080, 0xff7f7f7f},
};

} // namespace

TEST(GlyphMasks, DrawnAsQPainterDrawsForEveryCaseColourAndSubpixelPlace)
{
    for (const Case& c : cases) {
        const QList<QGlyphRun> runs = laidOut(c.text, c.bold, c.italic);
        GlyphMasks masks;
        GlyphMasks::Run run;
        ASSERT_TRUE(masks.prepare(runs, run)) << c.name;
        for (const auto& colour : colours) {
            for (const QPointF baseline : {QPointF(4, 20), QPointF(4.25, 20.5), QPointF(7.75, 21.140625)}) {
                // The background the masks expect: the one there, or another, all pixels blended.
                for (const auto& [format, expecting] :
                     {std::pair {QImage::Format_RGB32, colour[0]},
                      std::pair {QImage::Format_ARGB32_Premultiplied, colour[0]},
                      std::pair {QImage::Format_RGB32, colour[1]}}) {
                    QImage expected(360, 32, format);
                    expected.fill(colour[0]);
                    {
                        QPainter painter(&expected);
                        painter.setPen(QColor::fromRgb(colour[1]));
                        for (const QGlyphRun& glyphs : runs)
                            painter.drawGlyphRun(baseline, glyphs);
                    }
                    QImage drawn(360, 32, format);
                    drawn.fill(colour[0]);
                    {
                        QPainter painter(&drawn);
                        ASSERT_TRUE(masks.begin(painter, QRegion(drawn.rect())));
                        EXPECT_TRUE(masks.draw(run, baseline, colour[1] & 0xffffff, expecting & 0xffffff))
                            << c.name << " at " << baseline.x() << "," << baseline.y();
                        masks.end();
                    }
                    EXPECT_EQ(drawn, expected) << c.name << " colour " << std::hex << colour[1] << " on "
                                               << colour[0] << " at " << baseline.x() << "," << baseline.y();
                }
            }
        }
    }
}

TEST(GlyphMasks, OneTextInManyColoursOverOneBackground)
{
    // The same glyphs in more colours than each mask keeps at hand, in lines of their own and then
    // once more over the first lines (over glyphs, not the background), and over a new background.
    const QList<QGlyphRun> runs = laidOut(QStringLiteral("Gi1/0/12 eeee"), false, false);
    GlyphMasks masks;
    GlyphMasks::Run run;
    ASSERT_TRUE(masks.prepare(runs, run));
    const quint32 colours[] = {0xf8f8f2, 0x50fa7b, 0xffb86c, 0xff5555};
    for (const quint32 background : {0x282a36u, 0x303040u}) {
        QImage expected(160, 100, QImage::Format_RGB32);
        expected.fill(0xff000000u | background);
        QImage drawn = expected.copy();
        QPainter qpainter(&expected);
        QPainter painter(&drawn);
        ASSERT_TRUE(masks.begin(painter, QRegion(drawn.rect())));
        for (int pass = 0; pass < 2; ++pass) {
            for (int i = 0; i < 4; ++i) {
                const QPointF baseline(2, 14 + 20 * ((i + pass) % 4) + pass * 0.5);
                qpainter.setPen(QColor::fromRgb(colours[i]));
                for (const QGlyphRun& glyphs : runs)
                    qpainter.drawGlyphRun(baseline, glyphs);
                EXPECT_TRUE(masks.draw(run, baseline, colours[i], background));
            }
        }
        masks.end();
        qpainter.end();
        painter.end();
        EXPECT_EQ(drawn, expected) << std::hex << background;
    }
}

TEST(GlyphMasks, KeepsToTheClipAndThePaintersOffset)
{
    const QList<QGlyphRun> runs = laidOut(QStringLiteral("Wg@|_ clipped text"), false, false);
    GlyphMasks masks;
    GlyphMasks::Run run;
    ASSERT_TRUE(masks.prepare(runs, run));
    // Two bands cutting through the glyphs across and along, in the painter's translated frame.
    QRegion clip(QRect(10, 0, 23, 40));
    clip += QRect(60, 14, 80, 5);
    const QPointF baseline(3.5, 16);
    QImage expected(200, 40, QImage::Format_RGB32);
    expected.fill(0xff101820);
    {
        QPainter painter(&expected);
        painter.translate(5, 3);
        painter.setClipRegion(clip);
        painter.setPen(QColor(0xe8d0a0));
        for (const QGlyphRun& glyphs : runs)
            painter.drawGlyphRun(baseline, glyphs);
    }
    QImage blank(200, 40, QImage::Format_RGB32);
    blank.fill(0xff101820);
    QImage drawn = blank.copy();
    {
        QPainter painter(&drawn);
        painter.translate(5, 3);
        ASSERT_TRUE(masks.begin(painter, clip));
        EXPECT_TRUE(masks.draw(run, baseline, 0xe8d0a0, 0x101820));
    }
    EXPECT_EQ(drawn, expected);
    EXPECT_NE(drawn, blank);
}

TEST(GlyphMasks, LeavesToQPainterWhatItCannotDrawTheSame)
{
    GlyphMasks masks;
    QImage image(100, 40, QImage::Format_RGB32);
    {
        QPainter scaled(&image);
        scaled.scale(2, 2);
        EXPECT_FALSE(masks.begin(scaled, QRegion(image.rect())));
    }
    {
        QPainter halfPixel(&image);
        halfPixel.translate(0.5, 0);
        EXPECT_FALSE(masks.begin(halfPixel, QRegion(image.rect())));
    }
    QImage other(100, 40, QImage::Format_RGB888);
    {
        QPainter painter(&other);
        EXPECT_FALSE(masks.begin(painter, QRegion(other.rect())));
    }
    // Decorations drawn by QPainter with the glyphs.
    QList<QGlyphRun> runs = laidOut(QStringLiteral("under"), false, false);
    runs.first().setUnderline(true);
    GlyphMasks::Run run;
    EXPECT_FALSE(masks.prepare(runs, run));
    // Not begun: nothing to draw into.
    runs.first().setUnderline(false);
    ASSERT_TRUE(masks.prepare(runs, run));
    EXPECT_FALSE(masks.draw(run, QPointF(2, 20), 0xffffff, 0));
}
