#pragma once

#include <QtGlobal>

#include <vector>

// Blending a glyph's coverage in an opaque colour over 32-bit pixels, as Qt's raster engine blends
// its text: the colour scaled by the coverage, over the pixel scaled by what is left, each 8-bit
// product rounded as Qt rounds it. Several widths of the same arithmetic; widest() is the widest
// this processor runs.
namespace GlyphBlend {

using Row = void (*)(quint32* pixels, const uchar* coverage, int count, quint32 colour);
// A whole mask, `height` rows of `width` pixels: the row blend with its setup done once per mask.
using Mask = void (*)(quint32* pixels, qsizetype stride, const uchar* coverage, int coverageStride, int width,
                      int height, quint32 colour);

// A mask over pixels that mostly hold one background: `tinted` is the mask already blended over
// that background (rows as long as the coverage's). Where the pixels hold the background they take
// it, elsewhere the mask is blended; the result is the mask blend's, in a copy's time.
using Tinted = void (*)(quint32* pixels, qsizetype stride, const uchar* coverage, const quint32* tinted,
                        int coverageStride, int width, int height, quint32 colour, quint32 background);

Row widest();
Mask widestMask();
Tinted widestTinted();

// Every width this build and processor have, one pixel at a time first.
struct Width
{
    const char* name;
    Row row;
    Mask mask;
    Tinted tinted;
};
std::vector<Width> widths();

} // namespace GlyphBlend
