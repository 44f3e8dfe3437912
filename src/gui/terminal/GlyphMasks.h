#pragma once

#include <QGlyphRun>
#include <QHash>
#include <QRawFont>
#include <QRect>

#include <vector>

class QImage;
class QPainter;
class QRegion;

// Draws glyphs from coverage masks kept per glyph and subpixel place, blended straight into the
// painter's 32-bit image four or eight pixels at a time.
//
// Repainting a screen of text in new colours through QPainter spends most of its time in Qt's
// per-pixel glyph blend. The blend here is the same arithmetic, so the picture is the same to the
// bit: each mask is taken from Qt's own drawing of the glyph (white on black) and checked by drawing
// the glyph both ways over two colour pairs. A glyph whose mask does not give Qt's pixels (colour
// glyphs, subpixel or gamma-corrected text) is left to QPainter, as is any painter that does not draw
// into a plain 32-bit image at a whole-pixel offset (a scaled high-DPI surface, a printer).
class GlyphMasks
{
public:
    // One glyph of a run laid out for drawing, with the mask of the place it was last drawn at.
    struct Glyph
    {
        // From the run's baseline point. Laid-out places are whole 64ths of a pixel, which a float
        // holds exactly.
        float x = 0;
        float y = 0;
        quint32 index = 0; // in its font
        quint16 font = 0; // a slot in this object's fonts
        qint16 place = -1; // subpixel place of the mask: x and y fractions in 64ths; -1: none yet
        int mask = -1;
        quint32 generation = 0; // of the masks `mask` belongs to
    };
    using Run = std::vector<Glyph>;

    // The glyphs of laid-out text in drawing order; false if some part needs QPainter (decorations
    // drawn with the glyphs).
    bool prepare(const QList<QGlyphRun>& runs, Run& out);

    // Takes the painter's image and the paint's clip (in the painter's logical coordinates) for
    // the draws that follow, until end(); false if the painter draws anywhere else than a plain
    // 32-bit image at a whole-pixel offset.
    bool begin(QPainter& painter, const QRegion& clip);
    void end();
    bool active() const { return m_image != nullptr; }

    // Draws a prepared run in an opaque RGB colour, its baseline point at `baseline` (logical
    // coordinates); false, and nothing drawn, if a glyph has no usable mask. `background` is the
    // RGB most pixels under the text hold: glyphs over it are copied from the glyph blended over it
    // once (kept until the next background), any other pixels blended as they are.
    bool draw(Run& run, const QPointF& baseline, quint32 rgb, quint32 background);
    // draw() in two steps, for a caller that prepares the pixels under the glyphs in between:
    // place() finds each glyph's mask and pixel (false, as draw(), if one has none), reach() is then
    // the logical line below the lowest pixel the glyphs cover (INT_MIN: none), and blend() draws
    // them.
    bool place(Run& run, const QPointF& baseline);
    int reach() const;
    void blend(const Run& run, quint32 rgb, quint32 background);

    // Drops every mask (a new font, a new resolution).
    void clear();

private:
    struct Mask
    {
        int left = 0; // from the glyph's pixel (its place rounded down)
        int top = 0;
        int width = 0;
        int height = 0;
        int stride = 0; // the width padded with blanks to whole groups of four pixels
        qsizetype offset = 0; // in m_coverage
        bool usable = false;
        // The last two colours it was blended over the background in (text mostly has one or two),
        // found without a look-up; valid in their generation of the tints.
        struct Tint
        {
            quint32 colour = 0;
            quint32 generation = 0;
            qsizetype offset = 0; // in m_tinted
        };
        Tint tints[2];
        quint8 older = 0;
    };
    int fontSlot(const QRawFont& font);
    // The mask blended over the background in `colour`, made if there is none yet.
    qsizetype tintFor(Mask& mask, int maskId, quint32 colour);
    void dropTints();
    int maskFor(int font, quint32 index, int place);
    Mask capture(const QRawFont& font, quint32 index, int place);

    std::vector<QRawFont> m_fonts;
    std::vector<Mask> m_masks;
    std::vector<uchar> m_coverage;
    QHash<quint64, int> m_maskIndex; // font, glyph and place to a mask
    quint32 m_generation = 1;
    // Masks blended over m_tintBackground, by mask and colour (for masks in more than two).
    std::vector<quint32> m_tinted;
    QHash<quint64, qsizetype> m_tintIndex;
    quint32 m_tintBackground = 0;
    quint32 m_tintGeneration = 1;

    // The current paint's target
    QImage* m_image = nullptr;
    uchar* m_bits = nullptr;
    qsizetype m_stride = 0; // in pixels
    QPointF m_offset; // logical to device
    std::vector<QRect> m_clip; // device pixels, not overlapping
    std::vector<std::pair<int, int>> m_placed; // per glyph of the run being drawn: its pixel
    int m_reach = 0; // device line below the placed glyphs
};
