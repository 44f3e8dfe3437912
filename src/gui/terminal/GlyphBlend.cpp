/*
 * Blends one colour into 32-bit premultiplied pixels through a mask of 8-bit coverage, one, four
 * or eight pixels at a step. The wider functions take whole groups and pass the rest of a row to
 * narrower ones. findWidest() chooses once at program start, and the public getters return the
 * pointers from that choice, while widths() lists each width the machine can run. The colour must
 * be opaque: the group steps rely on it, and with it they give the same pixels as the single-pixel
 * code.
 */
#include "gui/terminal/GlyphBlend.h"

#include "core/platform/CpuFeatures.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// The target attribute used below lets single functions use AVX2 while the rest of the file is
// built for any x86-64 processor.
#define GLYPH_BLEND_AVX2 1
#endif

namespace {

// x·a/255 per 8-bit channel, rounded as Qt's raster engine does.
inline quint32 byteMul(quint32 x, quint32 a)
{
    // Two channels share one multiplication, as each product fits the 16 bits up to the next
    // channel. For 200 at 128: 25600 + 100 + 128 = 25828, and the shift by 8 gives 100.
    quint32 t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    // The other two channels are moved down to be multiplied; their results land in the high
    // bytes, where they belong, so masking replaces the last shift.
    x = ((x >> 8) & 0xff00ff) * a;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080);
    x &= 0xff00ff00;
    return x | t;
}

// Zero coverage leaves the pixel and full coverage gives the colour, both exactly.
void rowByPixel(quint32* pixels, const uchar* coverage, int count, quint32 colour)
{
    for (int i = 0; i < count; ++i) {
        if (coverage[i] == 0)
            continue;
        // The inverted alpha is what remains of the old pixel. Opaque black at coverage 128 over
        // white: the source has alpha 128, the pixel keeps 127 parts, and the result is
        // 0xff7f7f7f.
        const quint32 source = byteMul(colour, coverage[i]);
        pixels[i] = source + byteMul(pixels[i], (~source) >> 24);
    }
}

void maskByPixel(quint32* pixels, qsizetype stride, const uchar* coverage, int coverageStride, int width,
                 int height, quint32 colour)
{
    // Both strides count elements, not bytes: pixels of 32 bits for the target, single bytes for
    // the coverage.
    for (int y = 0; y < height; ++y)
        rowByPixel(pixels + y * stride, coverage + y * coverageStride, width, colour);
}

void tintedRowByPixel(quint32* pixels, const uchar* coverage, const quint32* tinted, int count,
                      quint32 colour, quint32 background)
{
    for (int i = 0; i < count; ++i) {
        if (coverage[i] == 0)
            continue;
        // A pixel that still is plain background takes its ready-made value, so tinted must hold
        // the colour blended over exactly this background at the same coverage. Where something
        // else was drawn before, the blend is computed.
        if (pixels[i] == background) {
            pixels[i] = tinted[i];
            continue;
        }
        const quint32 source = byteMul(colour, coverage[i]);
        pixels[i] = source + byteMul(pixels[i], (~source) >> 24);
    }
}

void tintedByPixel(quint32* pixels, qsizetype stride, const uchar* coverage, const quint32* tinted,
                   int coverageStride, int width, int height, quint32 colour, quint32 background)
{
    // The tinted pixels are laid out like the coverage, so one stride serves both.
    for (int y = 0; y < height; ++y)
        tintedRowByPixel(pixels + y * stride, coverage + y * coverageStride, tinted + y * coverageStride,
                         width, colour, background);
}

#if defined(__SSE2__)
// byteMul on 16-bit lanes: x·a is at most 255·255, so the rounding terms fit too.
inline __m128i byteMul16(__m128i x, __m128i a)
{
    __m128i t = _mm_mullo_epi16(x, a);
    t = _mm_add_epi16(t, _mm_srli_epi16(t, 8));
    t = _mm_add_epi16(t, _mm_set1_epi16(0x80));
    // The shift must be a logical one: products above 32767 would count as negative in an
    // arithmetic shift.
    return _mm_srli_epi16(t, 8);
}

// The colour in the forms the four-pixel steps use, made once per row or mask.
struct Colour4
{
    explicit Colour4(quint32 colour)
        : solid(_mm_set1_epi32(int(colour)))
        , colour16(_mm_unpacklo_epi8(solid, _mm_setzero_si128()))
    { }
    // Must stay declared before colour16, whose initialiser reads it. colour16 holds two pixels,
    // one channel to a 16-bit lane.
    __m128i solid;
    __m128i colour16;
};

// Whole groups of four pixels; returns how many pixels it blended.
inline int groupsOf4(quint32* pixels, const uchar* coverage, int count, const Colour4& colour)
{
    int i = 0;
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(255);
    for (; i + 4 <= count; i += 4) {
        quint32 four;
        // Reads four coverage bytes as one number, at any alignment, so that a single comparison
        // finds the groups that are wholly empty or wholly covered. Byte order does not matter for
        // those two values.
        std::memcpy(&four, coverage + i, 4);
        if (four == 0)
            continue;
        auto* at = reinterpret_cast<__m128i*>(pixels + i);
        if (four == 0xffffffffu) {
            _mm_storeu_si128(at, colour.solid);
            continue;
        }
        // Each pixel's coverage in its four channels. The colour is opaque, so the scaled colour's
        // alpha is the coverage itself and what is left of the pixel is 255 minus it.
        __m128i a = _mm_cvtsi32_si128(int(four));
        // Doubling twice turns the bytes c0 c1 c2 c3 into four of c0, four of c1 and so on, one
        // for each channel.
        a = _mm_unpacklo_epi8(a, a);
        a = _mm_unpacklo_epi16(a, a);
        const __m128i aLow = _mm_unpacklo_epi8(a, zero);
        const __m128i aHigh = _mm_unpackhi_epi8(a, zero);
        const __m128i old = _mm_loadu_si128(at);
        const __m128i low = _mm_add_epi16(byteMul16(colour.colour16, aLow),
                                          byteMul16(_mm_unpacklo_epi8(old, zero), _mm_sub_epi16(full, aLow)));
        const __m128i high
            = _mm_add_epi16(byteMul16(colour.colour16, aHigh),
                            byteMul16(_mm_unpackhi_epi8(old, zero), _mm_sub_epi16(full, aHigh)));
        // The two parts reach at most a and 255 - a, so their sum fits a byte and the saturating
        // pack never has to clip.
        _mm_storeu_si128(at, _mm_packus_epi16(low, high));
    }
    return i;
}

void rowBy4(quint32* pixels, const uchar* coverage, int count, quint32 colour)
{
    // At most three pixels are left for the single-pixel code.
    const int i = groupsOf4(pixels, coverage, count, Colour4(colour));
    if (i < count)
        rowByPixel(pixels + i, coverage + i, count - i, colour);
}

void maskBy4(quint32* pixels, qsizetype stride, const uchar* coverage, int coverageStride, int width,
             int height, quint32 colour)
{
    // Prepared once for the mask instead of once per row, which is what calling rowBy4() for each
    // row would cost.
    const Colour4 prepared(colour);
    for (int y = 0; y < height; ++y, pixels += stride, coverage += coverageStride) {
        const int i = groupsOf4(pixels, coverage, width, prepared);
        if (i < width)
            rowByPixel(pixels + i, coverage + i, width - i, colour);
    }
}
#endif

#if defined(GLYPH_BLEND_AVX2)
__attribute__((target("avx2"))) inline __m256i byteMul16x2(__m256i x, __m256i a)
{
    // The same arithmetic as byteMul16() on sixteen lanes, which is four pixels.
    __m256i t = _mm256_mullo_epi16(x, a);
    t = _mm256_add_epi16(t, _mm256_srli_epi16(t, 8));
    t = _mm256_add_epi16(t, _mm256_set1_epi16(0x80));
    return _mm256_srli_epi16(t, 8);
}

struct Colour8
{
    // Made by colour8(). Here colour16 holds four pixels, against two in Colour4.
    __m256i solid;
    __m256i colour16;
};

__attribute__((target("avx2"))) inline Colour8 colour8(quint32 colour)
{
    return {_mm256_set1_epi32(int(colour)), _mm256_cvtepu8_epi16(_mm_set1_epi32(int(colour)))};
}

// Eight pixels at a time: a glyph row of a common text size in one step. Returns how many pixels
// it blended.
__attribute__((target("avx2"))) inline int groupsOf8(quint32* pixels, const uchar* coverage, int count,
                                                     const Colour8& colour)
{
    int i = 0;
    const __m256i full = _mm256_set1_epi16(255);
    const __m256i solid = colour.solid;
    const __m256i colour16 = colour.colour16;
    for (; i + 8 <= count; i += 8) {
        quint64 eight;
        std::memcpy(&eight, coverage + i, 8);
        if (eight == 0)
            continue;
        auto* at = reinterpret_cast<__m256i*>(pixels + i);
        if (eight == ~quint64(0)) {
            _mm256_storeu_si256(at, solid);
            continue;
        }
        __m128i a = _mm_cvtsi64_si128(qint64(eight));
        // After this each coverage byte stands twice; the 16-bit unpacks below double it again,
        // and widening from 128 bits keeps the pixels in order.
        a = _mm_unpacklo_epi8(a, a);
        // 16-bit lanes: pixels 0–3 and 4–7, each pixel's coverage in its four channels.
        const __m256i aLow = _mm256_cvtepu8_epi16(_mm_unpacklo_epi16(a, a));
        const __m256i aHigh = _mm256_cvtepu8_epi16(_mm_unpackhi_epi16(a, a));
        const __m256i old = _mm256_loadu_si256(at);
        const __m256i low = _mm256_add_epi16(
            byteMul16x2(colour16, aLow),
            byteMul16x2(_mm256_cvtepu8_epi16(_mm256_castsi256_si128(old)), _mm256_sub_epi16(full, aLow)));
        const __m256i high
            = _mm256_add_epi16(byteMul16x2(colour16, aHigh),
                               byteMul16x2(_mm256_cvtepu8_epi16(_mm256_extracti128_si256(old, 1)),
                                           _mm256_sub_epi16(full, aHigh)));
        // The pack works per 128-bit half: pixels 0–1, 4–5, 2–3, 6–7, put back in order.
        const __m256i packed = _mm256_packus_epi16(low, high);
        _mm256_storeu_si256(at, _mm256_permute4x64_epi64(packed, _MM_SHUFFLE(3, 1, 2, 0)));
    }
    return i;
}

__attribute__((target("avx2"))) void rowBy8(quint32* pixels, const uchar* coverage, int count, quint32 colour)
{
    // A row of 15 is done as 8 here, 4 in rowBy4() and 3 one by one. x86-64 includes SSE2, so
    // rowBy4() is there to call.
    const int i = groupsOf8(pixels, coverage, count, colour8(colour));
    if (i < count)
        rowBy4(pixels + i, coverage + i, count - i, colour);
}

__attribute__((target("avx2"))) void maskBy8(quint32* pixels, qsizetype stride, const uchar* coverage,
                                             int coverageStride, int width, int height, quint32 colour)
{
    const Colour8 prepared = colour8(colour);
    for (int y = 0; y < height; ++y, pixels += stride, coverage += coverageStride) {
        const int i = groupsOf8(pixels, coverage, width, prepared);
        if (i < width)
            rowBy4(pixels + i, coverage + i, width - i, colour);
    }
}

__attribute__((target("avx2"))) void tintedBy8(quint32* pixels, qsizetype stride, const uchar* coverage,
                                               const quint32* tinted, int coverageStride, int width,
                                               int height, quint32 colour, quint32 background)
{
    const Colour8 prepared = colour8(colour);
    const __m256i plain = _mm256_set1_epi32(int(background));
    for (int y = 0; y < height; ++y, pixels += stride, coverage += coverageStride, tinted += coverageStride) {
        int i = 0;
        // A whole group is copied without a look at its coverage, so tinted must equal the
        // background wherever the coverage is zero. In a mixed group the background pixels are
        // blended too, which gives the same values as long as tinted was made with the same
        // arithmetic.
        for (; i + 8 <= width; i += 8) {
            auto* at = reinterpret_cast<__m256i*>(pixels + i);
            // Eight pixels of background take the tinted ones whole; those with anything else on
            // them are blended.
            if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_loadu_si256(at), plain)) == -1)
                _mm256_storeu_si256(at, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tinted + i)));
            else
                groupsOf8(pixels + i, coverage + i, 8, prepared);
        }
        if (i < width)
            tintedRowByPixel(pixels + i, coverage + i, tinted + i, width - i, colour, background);
    }
}
#endif

GlyphBlend::Width findWidest()
{
#if defined(GLYPH_BLEND_AVX2)
    // Asked at run time, as the AVX2 functions would stop a processor without it on an illegal
    // instruction. The four-pixel width has no tinted function of its own and uses the
    // single-pixel one.
    if (cpuHasAvx2())
        return {"eight pixels", rowBy8, maskBy8, tintedBy8};
#endif
#if defined(__SSE2__)
    return {"four pixels", rowBy4, maskBy4, tintedByPixel};
#else
    return {"one pixel", rowByPixel, maskByPixel, tintedByPixel};
#endif
}

// Set before main() starts. Static initialisers in other source files must not depend on it, since
// the order between files is not defined.
const GlyphBlend::Width widestWidth = findWidest();

} // namespace

GlyphBlend::Row GlyphBlend::widest()
{
    // Row, mask and tinted come from the same entry and so belong to the same width.
    return widestWidth.row;
}

GlyphBlend::Mask GlyphBlend::widestMask()
{
    return widestWidth.mask;
}

GlyphBlend::Tinted GlyphBlend::widestTinted()
{
    return widestWidth.tinted;
}

std::vector<GlyphBlend::Width> GlyphBlend::widths()
{
    // Goes from narrow to wide, so the last entry is the one findWidest() picks; a new width has
    // to be added in both places.
    std::vector<Width> all {{"one pixel", rowByPixel, maskByPixel, tintedByPixel}};
#if defined(__SSE2__)
    all.push_back({"four pixels", rowBy4, maskBy4, tintedByPixel});
#endif
#if defined(GLYPH_BLEND_AVX2)
    if (cpuHasAvx2())
        all.push_back({"eight pixels", rowBy8, maskBy8, tintedBy8});
#endif
    return all;
}
