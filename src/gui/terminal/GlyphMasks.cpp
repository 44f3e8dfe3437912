/*
 * Turns runs of glyphs into 32-bit pixels without going through QPainter, whenever the result
 * matches Qt's own drawing. Text passes through prepare() once; each paint then calls begin(),
 * draw() or place() and blend(), and finally end(). Mask ids and tint offsets index into shared
 * vectors that are emptied now and then, and two generation counters tell the copies held in runs
 * and masks when they have gone stale. A false result sends the caller back to QPainter.
 */
#include "gui/terminal/GlyphMasks.h"

#include "gui/terminal/GlyphBlend.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>

#include <cmath>
#include <limits>

namespace {

// Past this much coverage the masks start again (a long run of ever new glyphs).
constexpr size_t coverageLimit = 8 << 20;
// Room around a glyph's outline when it is drawn for its mask: hinting may reach past the outline.
constexpr int captureMargin = 8;
// In pixels, on either side of the drawing surface, margins included; a larger glyph gets a mask
// that is never usable.
constexpr int largestCapture = 1024;
// Past this many pixels of glyphs blended over the background, those start again.
constexpr size_t tintLimit = 1 << 20;

// Packs the three parts into separate bits: the index in 0 to 31, the font slot in 32 to 47, the
// place from 48 up. A place takes 12 bits, so nothing overlaps.
quint64 maskKey(int font, quint32 index, int place)
{
    return quint64(index) | quint64(quint16(font)) << 32 | quint64(place) << 48;
}

} // namespace

// On false, `out` may hold the glyphs collected so far and must not be drawn.
bool GlyphMasks::prepare(const QList<QGlyphRun>& runs, Run& out)
{
    out.clear();
    for (const QGlyphRun& glyphs : runs) {
        // QPainter draws these lines along with the glyphs.
        if (glyphs.flags() & (QGlyphRun::Overline | QGlyphRun::Underline | QGlyphRun::StrikeOut))
            return false;
        const QRawFont font = glyphs.rawFont();
        if (!font.isValid())
            return false;
        const int slot = fontSlot(font);
        const QList<quint32> indexes = glyphs.glyphIndexes();
        const QList<QPointF> positions = glyphs.positions();
        if (indexes.size() != positions.size())
            return false;
        for (qsizetype i = 0; i < indexes.size(); ++i) {
            Glyph glyph;
            glyph.x = float(positions[i].x());
            glyph.y = float(positions[i].y());
            // Comparing the float with the original double shows whether narrowing lost anything:
            // 10.5 survives, 0.1 does not. An inexact position could land in another 64th of a
            // pixel than QPainter's.
            if (glyph.x != positions[i].x() || glyph.y != positions[i].y())
                return false;
            glyph.index = indexes[i];
            glyph.font = quint16(slot);
            out.push_back(glyph);
        }
    }
    return true;
}

// Anything left from an earlier paint is dropped first, so after a false return active() is false
// and place() refuses.
bool GlyphMasks::begin(QPainter& painter, const QRegion& clip)
{
    end();
    // The limit is tested only here, between paints, so mask ids found by place() stay good until
    // blend() has used them. Fonts are kept, which leaves the slots in prepared runs valid; the
    // new generation makes those runs look their masks up again.
    if (m_coverage.size() > coverageLimit) {
        m_masks.clear();
        m_coverage.clear();
        m_maskIndex.clear();
        ++m_generation;
        dropTints();
    }
    QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster)
        return false;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return false;
    auto* image = static_cast<QImage*>(device);
    // A shared image would be copied by bits(), away from the one the painter draws into.
    if ((image->format() != QImage::Format_RGB32 && image->format() != QImage::Format_ARGB32_Premultiplied)
        || !image->isDetached())
        return false;
    // Masks are made for unscaled glyphs, and reach() takes the offset away as an integer, so only
    // whole-pixel translations pass.
    const QTransform& transform = painter.deviceTransform();
    if (transform.type() > QTransform::TxTranslate || transform.dx() != std::floor(transform.dx())
        || transform.dy() != std::floor(transform.dy()))
        return false;
    // The blend writes straight to memory and knows nothing of the painter's state, so opacity,
    // other composition modes and the painter's own clip all rule it out.
    if (painter.opacity() != 1.0 || painter.compositionMode() != QPainter::CompositionMode_SourceOver
        || painter.hasClipping())
        return false;
    m_offset = QPointF(transform.dx(), transform.dy());
    const QPoint shift(int(transform.dx()), int(transform.dy()));
    m_clip.clear();
    for (const QRect& rect : clip) {
        // Cutting to the image here is what keeps blend() inside the pixel buffer, since it tests
        // glyphs against these rectangles alone.
        const QRect part = rect.translated(shift) & image->rect();
        if (!part.isEmpty())
            m_clip.push_back(part);
    }
    m_image = image;
    m_bits = image->bits();
    m_stride = image->bytesPerLine() / qsizetype(sizeof(quint32));
    return true;
}

void GlyphMasks::end()
{
    m_image = nullptr;
    m_bits = nullptr;
}

bool GlyphMasks::draw(Run& run, const QPointF& baseline, quint32 rgb, quint32 background)
{
    if (!place(run, baseline))
        return false;
    blend(run, rgb, background);
    return true;
}

// Nothing is drawn here, so a glyph without a usable mask can still stop the whole run. The pixels
// go to m_placed, which blend() reads by the same index; blend() therefore has to follow with the
// same run before another is placed.
bool GlyphMasks::place(Run& run, const QPointF& baseline)
{
    if (!m_image)
        return false;
    m_reach = std::numeric_limits<int>::min();
    // Each glyph's place as QPainter::drawGlyphRun works it out: the baseline point plus the
    // glyph's, moved to the device, in 64ths of a pixel (QFixed, truncated).
    m_placed.resize(run.size());
    for (size_t i = 0; i < run.size(); ++i) {
        Glyph& glyph = run[i];
        const QPointF point = baseline + QPointF(glyph.x, glyph.y);
        const qreal x = point.x() + m_offset.x();
        const qreal y = point.y() + m_offset.y();
        const int x64 = int(x * 64);
        const int y64 = int(y * 64);
        // The low six bits hold the x fraction, the next six the y fraction. An x of 10.5 gives
        // x64 = 672, so fraction 32 and pixel 10; an x of -0.25 gives -16, so fraction 48 and
        // pixel -1. The value is at most 4095 and never meets the -1 of a glyph not yet placed.
        const auto place = qint16((x64 & 63) | (y64 & 63) << 6);
        // The look-up is skipped while a run keeps its subpixel place, as when it moves by whole
        // pixels.
        if (glyph.place != place || glyph.generation != m_generation) {
            glyph.mask = maskFor(glyph.font, glyph.index, place);
            glyph.place = place;
            glyph.generation = m_generation;
        }
        const Mask& mask = m_masks[size_t(glyph.mask)];
        if (!mask.usable)
            return false;
        m_placed[i] = {x64 >> 6, y64 >> 6};
        // Blank glyphs such as spaces have a usable mask of width 0 and do not count towards the
        // reach.
        if (mask.width > 0)
            m_reach = std::max(m_reach, (y64 >> 6) + mask.top + mask.height);
    }
    return true;
}

int GlyphMasks::reach() const
{
    // INT_MIN is passed on as it is, because subtracting an offset from it could overflow.
    return m_reach == std::numeric_limits<int>::min() ? m_reach : m_reach - int(m_offset.y());
}

void GlyphMasks::blend(const Run& run, quint32 rgb, quint32 background)
{
    const quint32 colour = 0xff000000u | rgb;
    background |= 0xff000000u;
    // Tints hold for one background only. The size is tested once per call, before any offset is
    // taken, so a single run may grow the store past the limit.
    if (background != m_tintBackground || m_tinted.size() > tintLimit) {
        dropTints();
        m_tintBackground = background;
    }
    const GlyphBlend::Tinted blendTinted = GlyphBlend::widestTinted();
    for (size_t i = 0; i < run.size(); ++i) {
        Mask& mask = m_masks[size_t(run[i].mask)];
        if (mask.width == 0)
            continue;
        // The mask's own two slots are tried before the hash. A slot from an older generation is
        // skipped even if its colour matches, as its offset points into emptied storage.
        qsizetype tint;
        if (mask.tints[0].colour == colour && mask.tints[0].generation == m_tintGeneration)
            tint = mask.tints[0].offset;
        else if (mask.tints[1].colour == colour && mask.tints[1].generation == m_tintGeneration)
            tint = mask.tints[1].offset;
        else
            tint = tintFor(mask, run[i].mask, colour);
        const uchar* coverage = m_coverage.data() + mask.offset;
        // Taken afresh for each glyph, after tintFor(), which may grow m_tinted and move its
        // storage.
        const quint32* tinted = m_tinted.data() + tint;
        const int left = m_placed[i].first + mask.left;
        const int top = m_placed[i].second + mask.top;
        const int right = left + mask.width; // past the glyph
        const int bottom = top + mask.height;
        for (const QRect& clip : m_clip) {
            const int partLeft = std::max(left, clip.left());
            const int partTop = std::max(top, clip.top());
            // QRect::right() is the last column inside, so one is added to compare with the
            // exclusive `right`: a clip of 80 columns from 0 has right() 79 and ends at 80.
            const int partRight = std::min(right, clip.right() + 1);
            const int partBottom = std::min(bottom, clip.bottom() + 1);
            if (partLeft >= partRight || partTop >= partBottom)
                continue;
            // Mostly the whole glyph, with its padding: whole groups of pixels all along.
            const bool whole
                = partLeft == left && partRight == right && left + mask.stride <= clip.right() + 1;
            // Coverage and tint share one row layout, so one offset serves both. With a stride of
            // 8, a glyph cut by 2 rows and 3 columns starts at 2 * 8 + 3 = 19.
            const qsizetype from = (partTop - top) * mask.stride + (partLeft - left);
            blendTinted(reinterpret_cast<quint32*>(m_bits) + partTop * m_stride + partLeft, m_stride,
                        coverage + from, tinted + from, mask.stride,
                        whole ? mask.stride : partRight - partLeft, partBottom - partTop, colour, background);
        }
    }
}

// Expects m_tintBackground to be set already, since new tints are made over it.
qsizetype GlyphMasks::tintFor(Mask& mask, int maskId, quint32 colour)
{
    const quint64 key = quint64(quint32(maskId)) << 32 | colour;
    auto found = m_tintIndex.constFind(key);
    if (found == m_tintIndex.cend()) {
        const auto offset = qsizetype(m_tinted.size());
        // The new pixels start as plain background and the mask is blended onto them, padding
        // included, which stays background where coverage is 0.
        m_tinted.resize(m_tinted.size() + size_t(mask.stride) * size_t(mask.height), m_tintBackground);
        GlyphBlend::widestMask()(m_tinted.data() + offset, mask.stride, m_coverage.data() + mask.offset,
                                 mask.stride, mask.stride, mask.height, colour);
        found = m_tintIndex.insert(key, offset);
    }
    // The slots are filled in turn: a third colour replaces the first, a fourth the second. The
    // replaced tint stays in m_tintIndex and is found there.
    mask.tints[mask.older] = {colour, m_tintGeneration, found.value()};
    mask.older ^= 1;
    return found.value();
}

// Raising the generation voids the slots in every mask at once, without walking them.
void GlyphMasks::dropTints()
{
    m_tinted.clear();
    m_tintIndex.clear();
    ++m_tintGeneration;
}

// Font slots start over too, unlike in begin(), so runs prepared before this call need prepare()
// again.
void GlyphMasks::clear()
{
    m_fonts.clear();
    m_masks.clear();
    m_coverage.clear();
    m_maskIndex.clear();
    ++m_generation;
    dropTints();
}

int GlyphMasks::fontSlot(const QRawFont& font)
{
    for (size_t i = 0; i < m_fonts.size(); ++i)
        if (m_fonts[i] == font)
            return int(i);
    m_fonts.push_back(font);
    return int(m_fonts.size() - 1);
}

// Unusable masks are stored as well, so a glyph Qt must draw is captured once, not at each paint.
int GlyphMasks::maskFor(int font, quint32 index, int place)
{
    const quint64 key = maskKey(font, index, place);
    if (const auto found = m_maskIndex.constFind(key); found != m_maskIndex.cend())
        return found.value();
    m_masks.push_back(capture(m_fonts[size_t(font)], index, place));
    const int id = int(m_masks.size() - 1);
    m_maskIndex.insert(key, id);
    return id;
}

GlyphMasks::Mask GlyphMasks::capture(const QRawFont& font, quint32 index, int place)
{
    Mask mask;
    const QRectF outline = font.boundingRect(index);
    // Puts the outline's left edge at the margin even when it is negative: a left of -1.2 floors
    // to -2 and gives an origin of 10, and a right of 6.3 then gives a width of 7 + 10 + 8 = 25.
    const int originX = captureMargin - int(std::floor(outline.left()));
    const int originY = captureMargin - int(std::floor(outline.top()));
    const int width = std::max(1, int(std::ceil(outline.right())) + originX + captureMargin);
    const int height = std::max(1, int(std::ceil(outline.bottom())) + originY + captureMargin);
    if (width > largestCapture || height > largestCapture)
        return mask;
    QGlyphRun one;
    one.setRawFont(font);
    one.setGlyphIndexes({index});
    one.setPositions({QPointF()});
    // The glyph at the same fractions of a pixel as where it is drawn: Qt places it by them.
    const QPointF at(originX + (place & 63) / 64.0, originY + (place >> 6) / 64.0);
    auto drawn = [&](QRgb background, QRgb foreground) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(background);
        QPainter painter(&image);
        painter.setPen(QColor::fromRgb(foreground));
        painter.drawGlyphRun(at, one);
        return image;
    };

    // White on black: each pixel's red is the coverage, if the glyph is a plain grey mask.
    const QImage white = drawn(0xff000000, 0xffffffff);
    int left = width;
    int top = height;
    int right = -1;
    int bottom = -1;
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(white.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = line[x];
            if (qRed(pixel) != qGreen(pixel) || qGreen(pixel) != qBlue(pixel))
                return mask; // colour or subpixel glyphs
            if (qRed(pixel) == 0)
                continue;
            if (x == 0 || y == 0 || x == width - 1 || y == height - 1)
                return mask; // reaches past what was drawn
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    // Coverage is appended at the end of the shared vector; the check below relies on that to take
    // it back. A blank glyph skips the block and keeps width 0.
    mask.offset = qsizetype(m_coverage.size());
    if (right >= 0) {
        mask.left = left - originX;
        mask.top = top - originY;
        mask.width = right - left + 1;
        mask.height = bottom - top + 1;
        // Rounds up to a multiple of four: 5 becomes 8, 8 stays 8. The resize fills with zeros, so
        // the padding has no coverage.
        mask.stride = (mask.width + 3) & ~3;
        m_coverage.resize(m_coverage.size() + size_t(mask.stride) * size_t(mask.height));
        uchar* coverage = m_coverage.data() + mask.offset;
        for (int y = 0; y < mask.height; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(white.constScanLine(top + y)) + left;
            for (int x = 0; x < mask.width; ++x)
                coverage[y * mask.stride + x] = uchar(qRed(line[x]));
        }
    }

    // Checked against Qt's own drawing in two colour pairs, light on dark and dark on light: text
    // blended any other way (gamma-corrected) is left to QPainter.
    static constexpr QRgb pairs[][2] = {{0xff101820, 0xffe8d0a0}, {0xffd27441, 0xff3c2a5e}};
    for (const auto& pair : pairs) {
        const QImage expected = drawn(pair[0], pair[1]);
        QImage blended(width, height, QImage::Format_RGB32);
        blended.fill(pair[0]);
        if (mask.width > 0)
            GlyphBlend::widestMask()(reinterpret_cast<quint32*>(blended.bits()) + (originY + mask.top) * width
                                         + (originX + mask.left),
                                     width, m_coverage.data() + mask.offset, mask.stride, mask.width,
                                     mask.height, pair[1]);
        // One differing pixel rejects the mask. Its coverage is still the tail of the vector, so
        // shrinking to the offset removes just that.
        if (blended != expected) {
            m_coverage.resize(size_t(mask.offset));
            mask = Mask();
            return mask;
        }
    }
    mask.usable = true;
    return mask;
}
