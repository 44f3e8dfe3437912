#include "gui/terminal/GlyphBlend.h"

#include <gtest/gtest.h>

#include <vector>

// The wider blends must give the one-pixel blend's result to the bit (GlyphMasks' tests hold the
// widest against QPainter): every coverage, over pixels of every kind, in rows whose lengths and
// starts leave partial groups at either end.
TEST(GlyphBlend, EveryWidthGivesTheOnePixelResult)
{
    const std::vector<GlyphBlend::Width> widths = GlyphBlend::widths();
    ASSERT_GE(widths.size(), 1u);
    const quint32 colours[] = {0xffffffff, 0xff000000, 0xff50fa7b, 0xff3c2a5e, 0xff7f8081};
    // Coverage: all 256 values, then runs of none and full among partial ones, as glyph rows have.
    std::vector<uchar> coverage;
    for (int value = 0; value < 256; ++value)
        coverage.push_back(uchar(value * 7 % 256));
    for (int i = 0; i < 64; ++i)
        coverage.push_back(i % 16 < 8 ? 0 : i % 16 < 12 ? 255 : uchar(i * 37));
    std::vector<quint32> pixels(coverage.size());
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = i % 3 == 0 ? 0xff000000u | quint32(i * 0x010307u)
            : i % 3 == 1       ? 0xffffffffu
                               : 0x80402010u;
    for (const quint32 colour : colours) {
        for (const int start : {0, 1, 3, 5}) {
            for (const int count : {1, 3, 4, 7, 8, 9, 13, 300}) {
                std::vector<quint32> expected = pixels;
                widths.front().row(expected.data() + start, coverage.data() + start, count, colour);
                for (const GlyphBlend::Width& width : widths) {
                    std::vector<quint32> blended = pixels;
                    width.row(blended.data() + start, coverage.data() + start, count, colour);
                    EXPECT_EQ(blended, expected)
                        << width.name << ", colour " << std::hex << colour << std::dec << ", from " << start
                        << ", " << count << " pixels";
                }
            }
        }
    }
}

// A whole mask in one call gives each of its rows blended on its own, in image and mask rows wider
// than the blended part, and leaves everything outside it alone. So does the copy of the mask
// blended over the background before, over pixels of which some hold that background and some
// not, alone and in whole groups.
TEST(GlyphBlend, EveryMaskBlendGivesItsRowsBlendedOneByOne)
{
    constexpr int stride = 40; // pixels
    constexpr int coverageStride = 24;
    constexpr int height = 7;
    constexpr quint32 background = 0xff202030;
    std::vector<uchar> coverage(size_t(coverageStride) * height);
    for (size_t i = 0; i < coverage.size(); ++i)
        coverage[i] = i % 11 == 0 ? 255 : i % 5 == 0 ? 0 : uchar(i * 29);
    std::vector<quint32> pixels(size_t(stride) * (height + 2));
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = i % 40 < 12 || i % 7 == 0 ? background : 0xff000000u | quint32(i * 0x030507u);
    const GlyphBlend::Row onePixel = GlyphBlend::widths().front().row;
    for (const GlyphBlend::Width& width : GlyphBlend::widths()) {
        for (const int count : {1, 4, 7, 8, 12, 13, 20}) {
            for (const quint32 colour : {0xff50fa7bu, 0xff3c2a5eu}) {
                // One row down and three pixels in.
                std::vector<quint32> expected = pixels;
                std::vector<quint32> tinted(coverage.size(), background);
                for (int y = 0; y < height; ++y) {
                    onePixel(expected.data() + (y + 1) * stride + 3, coverage.data() + y * coverageStride,
                             count, colour);
                    onePixel(tinted.data() + y * coverageStride, coverage.data() + y * coverageStride,
                             coverageStride, colour);
                }
                std::vector<quint32> blended = pixels;
                width.mask(blended.data() + stride + 3, stride, coverage.data(), coverageStride, count,
                           height, colour);
                EXPECT_EQ(blended, expected) << width.name << ", " << count << " pixels wide";
                blended = pixels;
                width.tinted(blended.data() + stride + 3, stride, coverage.data(), tinted.data(),
                             coverageStride, count, height, colour, background);
                EXPECT_EQ(blended, expected) << width.name << ", tinted, " << count << " pixels wide";
            }
        }
    }
}
