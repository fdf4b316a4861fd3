// The stretched copy: area averages when shrinking, exact blocks when enlarging, clipping.
#include <gtest/gtest.h>

#include <cstdint>

#include "render/blend/blend.h"
#include "support/blend_reference.h"

namespace tov {
namespace {

using test::TestSurface;

const PixelFormat k32 = PixelFormat::xrgb8888();

uint32_t grey(uint32_t v) {
    return v * 0x010101u;
}

TEST(BlendStretch, ShrinkingAveragesTheCoveredArea) {
    struct Case {
        int32_t srcWidth, destWidth;
        uint32_t values[6];  // one source row, repeated over two rows
        uint32_t expect[3];
    };
    const Case cases[] = {
        {2, 1, {0, 255}, {128}},  // 127.5 rounds up
        {3, 1, {30, 60, 90}, {60}},
        {4, 2, {0, 100, 200, 40}, {50, 120}},
        // 3 onto 2: each destination pixel covers one and a half source pixels, 2:1 weights.
        {3, 2, {30, 90, 150}, {50, 130}},
        {6, 3, {10, 20, 30, 40, 50, 60}, {15, 35, 55}},
    };
    for (const Case& c : cases) {
        TestSurface src(c.srcWidth, 2, k32), dst(c.destWidth, 1, k32);
        for (int32_t i = 0; i < c.srcWidth; ++i) {
            src.set(i, 0, grey(c.values[i]));
            src.set(i, 1, grey(c.values[i]));
        }
        ASSERT_TRUE(StretchCopy(dst.view, {0, 0, c.destWidth, 1}, src.view, {0, 0, c.srcWidth, 2}));
        for (int32_t i = 0; i < c.destWidth; ++i)
            EXPECT_EQ(dst.get(i, 0), grey(c.expect[i])) << c.srcWidth << "->" << c.destWidth;
    }
}

TEST(BlendStretch, EnlargingKeepsUniformAreasAndMakesBlocks) {
    TestSurface src(2, 2, PixelFormat::rgb565());
    src.set(0, 0, 0xF800);
    src.set(1, 0, 0x07E0);
    src.set(0, 1, 0x001F);
    src.set(1, 1, 0xFFFF);
    TestSurface dst(6, 4, PixelFormat::rgb565());
    ASSERT_TRUE(StretchCopy(dst.view, {0, 0, 6, 4}, src.view, {0, 0, 2, 2}));
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x)
            EXPECT_EQ(dst.get(x, y), src.get(x / 3, y / 2)) << x << "," << y;
    // Any ratio keeps a uniform colour exactly.
    TestSurface flat(7, 5, PixelFormat::bgr24()), big(13, 11, PixelFormat::bgr24());
    flat.fill(0x3A7FC1);
    ASSERT_TRUE(StretchCopy(big.view, {0, 0, 13, 11}, flat.view, {0, 0, 7, 5}));
    ASSERT_TRUE(StretchCopy(big.view, {1, 2, 4, 3}, flat.view, {0, 0, 7, 5}));
    for (int32_t y = 0; y < 11; ++y)
        for (int32_t x = 0; x < 13; ++x) EXPECT_EQ(big.get(x, y), 0x3A7FC1u);
}

TEST(BlendStretch, ClippingKeepsTheScaleOfTheWholeRectangle) {
    TestSurface src(9, 7, k32);
    std::mt19937 rng(4);
    test::fillRandom(src, rng, 0, 0);
    TestSurface whole(40, 30, k32), clipped(12, 10, k32);
    whole.fill(0);
    clipped.fill(0);
    // The destination (-5, -4)..(25, 21) on a 12 x 10 target shows the part (5, 4)..(17, 14)
    // of the same stretch drawn at (0, 0) on a large target.
    ASSERT_TRUE(StretchCopy(whole.view, {0, 0, 30, 25}, src.view, {0, 0, 9, 7}));
    ASSERT_TRUE(StretchCopy(clipped.view, {-5, -4, 25, 21}, src.view, {0, 0, 9, 7}));
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 12; ++x) EXPECT_EQ(clipped.get(x, y), whole.get(x + 5, y + 4));
}

TEST(BlendStretch, LongShrinksKeepTheirWeights) {
    // 5000 source pixels onto 3: some edge taps get a weight of 0 out of 4096 and the long rows
    // need many taps; the result still follows the reference and the average of a ramp.
    TestSurface src(5000, 3, k32), dst(3, 1, k32), expected(3, 1, k32);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5000; ++x)
            src.set(x, y, grey(static_cast<uint32_t>(x * 255 / 4999)));
    ASSERT_TRUE(StretchCopy(dst.view, {0, 0, 3, 1}, src.view, {0, 0, 5000, 3}));
    test::ref::stretch(expected, {0, 0, 3, 1}, src, {0, 0, 5000, 3});
    EXPECT_TRUE(dst.sameBytes(expected));
    for (int32_t i = 0; i < 3; ++i) {
        const double mean = 255.0 * (2 * i + 1) / 6;  // the ramp's mean over each third
        EXPECT_NEAR(static_cast<double>(dst.get(i, 0) & 0xFF), mean, 1.0) << i;
    }
}

TEST(BlendStretch, MismatchedImagesAndOutsideSourcesDrawNothing) {
    TestSurface s32(4, 4, k32), s16(4, 4, PixelFormat::rgb565()), s555(4, 4, PixelFormat::rgb555());
    s16.fill(0x1234);
    const TestSurface before(s16);
    EXPECT_FALSE(StretchCopy(s16.view, {0, 0, 4, 4}, s32.view, {0, 0, 4, 4}));
    EXPECT_FALSE(StretchCopy(s16.view, {0, 0, 4, 4}, s555.view, {0, 0, 4, 4}));
    EXPECT_FALSE(StretchCopy(s16.view, {0, 0, 4, 4}, s16.view, {-1, 0, 4, 4}));
    EXPECT_FALSE(StretchCopy(s16.view, {0, 0, 4, 4}, s16.view, {0, 0, 4, 5}));
    EXPECT_TRUE(s16.sameBytes(before));
    // A destination wholly outside the target succeeds without drawing.
    EXPECT_TRUE(StretchCopy(s16.view, {4, 0, 8, 4}, s16.view, {0, 0, 2, 2}));
    EXPECT_TRUE(s16.sameBytes(before));
}

}  // namespace
}  // namespace tov
