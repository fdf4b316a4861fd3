// Rotation: quarter turns move every pixel exactly, the covered area, keys, masks, smoothing.
#include <gtest/gtest.h>

#include <cstdint>

#include "render/blend/blend.h"
#include "render/blend/cosine_table.h"
#include "support/blend_reference.h"

namespace tov {
namespace {

using test::TestMask;
using test::TestSurface;

constexpr uint32_t kKey = 0x00FF00;
constexpr uint32_t kEmpty = 0xA0A0A0;

// A picture whose pixel (i, j) is 0x010000 + 0x100 * j + i (all distinct, none the key).
TestSurface picture(int32_t w, int32_t h, const PixelFormat& f) {
    TestSurface s(w, h, f);
    for (int32_t j = 0; j < h; ++j)
        for (int32_t i = 0; i < w; ++i) s.set(i, j, 0x010000u + 0x100u * j + i);
    return s;
}

TEST(BlendRotate, CosineTableAndQuadrants) {
    const auto& t = cosineTable();
    EXPECT_EQ(t[0], 1.0f);
    EXPECT_NEAR(t[60], 0.5f, 1e-7);
    EXPECT_NEAR(t[90], 0.0f, 1e-7);
    struct Case {
        int64_t degrees;
        float sine, cosine;
    };
    const Case cases[] = {{0, 0, 1},    {90, 1, 0},        {180, 0, -1},
                          {270, -1, 0}, {30, 0.5f, t[30]}, {120, t[30], -0.5f},
                          {-90, -1, 0}, {450, 1, 0},       {-720, 0, 1}};
    for (const Case& c : cases) {
        const TableSinCos sc = tableSinCos(c.degrees);
        EXPECT_NEAR(sc.sine, c.sine, 1e-6) << c.degrees;
        EXPECT_NEAR(sc.cosine, c.cosine, 1e-6) << c.degrees;
    }
    EXPECT_EQ(normaliseDegrees(-1), 359);
    EXPECT_EQ(normaliseDegrees(INT64_MIN), normaliseDegrees(INT64_MIN % 360 + 360));
}

TEST(BlendRotate, QuarterTurnsMoveEveryPixelExactly) {
    const int32_t w = 6, h = 4, x = 3, y = 5;
    for (const PixelFormat& f : {PixelFormat::xrgb8888(), PixelFormat::bgr24()}) {
        const TestSurface src = picture(w, h, f);
        for (int32_t turn = 0; turn < 4; ++turn) {
            for (int32_t extra : {0, 360, -720}) {
                TestSurface t(14, 14, f);
                t.fill(kEmpty);
                ASSERT_TRUE(Rotate(t.view, x, y, src.view, {0, 0, w, h}, turn * 90 + extra, kKey,
                                   nullptr, RotateMode::sharp));
                int drawn = 0;
                for (int32_t j = 0; j < h; ++j) {
                    for (int32_t i = 0; i < w; ++i) {
                        // Pixel centre offsets from the picture's centre, in half pixels, turned
                        // clockwise on the y-down screen.
                        const int32_t ox = 2 * i + 1 - w, oy = 2 * j + 1 - h;
                        const int32_t rx[4] = {ox, -oy, -ox, oy}, ry[4] = {oy, ox, -oy, -ox};
                        const int32_t dx = (2 * x + w + rx[turn] - 1) / 2;
                        const int32_t dy = (2 * y + h + ry[turn] - 1) / 2;
                        EXPECT_EQ(t.get(dx, dy), src.get(i, j))
                            << "turn " << turn << " " << i << "," << j;
                        ++drawn;
                    }
                }
                int changed = 0;
                for (int32_t py = 0; py < 14; ++py)
                    for (int32_t px = 0; px < 14; ++px) changed += t.get(px, py) != kEmpty;
                EXPECT_EQ(changed, drawn) << "turn " << turn;
            }
        }
    }
}

TEST(BlendRotate, AQuarterTurnOfOneHundredByFiftyCoversFiftyByOneHundred) {
    const PixelFormat f = PixelFormat::rgb565();
    TestSurface src(100, 50, f);
    src.fill(0x1234);
    TestSurface t(200, 200, f);
    t.fill(0);
    // Centred on (50 + 50, 75 + 25) = (100, 100).
    ASSERT_TRUE(
        Rotate(t.view, 50, 75, src.view, {0, 0, 100, 50}, 90, kKey, nullptr, RotateMode::sharp));
    for (int32_t py = 0; py < 200; ++py) {
        for (int32_t px = 0; px < 200; ++px) {
            const bool inside = px >= 75 && px < 125 && py >= 50 && py < 150;
            ASSERT_EQ(t.get(px, py), inside ? 0x1234u : 0u) << px << "," << py;
        }
    }
}

TEST(BlendRotate, KeyPixelsAndMaskBytesLeaveTheTarget) {
    const PixelFormat f = PixelFormat::xrgb8888();
    TestSurface src = picture(4, 3, f);
    src.set(1, 1, kKey);
    TestMask mask(4, 3);
    const uint8_t bytes[3][4] = {{255, 0, 128, 255}, {255, 255, 255, 1}, {0, 255, 255, 255}};
    for (int32_t j = 0; j < 3; ++j)
        for (int32_t i = 0; i < 4; ++i) mask.at(i, j) = bytes[j][i];
    // At 0 degrees a masked rotation is the mask blend, key and mask 0 included.
    TestSurface base(8, 8, f);
    std::mt19937 rng(2);
    test::fillRandom(base, rng, 0, 0);
    TestSurface rotated(base), blended(base);
    ASSERT_TRUE(
        Rotate(rotated.view, 2, 3, src.view, {0, 0, 4, 3}, 0, kKey, &mask.view, RotateMode::sharp));
    ASSERT_TRUE(MaskBlend(blended.view, 2, 3, src.view, {0, 0, 4, 3}, mask.view, kKey));
    EXPECT_TRUE(rotated.sameBytes(blended));
    EXPECT_EQ(rotated.get(3, 3), base.get(3, 3));  // mask 0
    EXPECT_EQ(rotated.get(3, 4), base.get(3, 4));  // key
}

TEST(BlendRotate, SmoothedSamplesWeighTheirNeighbours) {
    const PixelFormat f = PixelFormat::xrgb8888();
    TestSurface src(4, 4, f);
    src.fill(0xC86432);
    src.set(0, 0, kKey);
    TestSurface t(6, 6, f);
    t.fill(kEmpty);
    ASSERT_TRUE(Rotate(t.view, 1, 1, src.view, {0, 0, 4, 4}, 0, kKey, nullptr, RotateMode::smooth));
    // At 0 degrees each sample is its own pixel with weight (65535 * 65535) >> 24 = 255, so
    // every channel is (255 * c) >> 8; a key sample (transparent weight 255 > 136) is skipped;
    // the last column and row have no right or lower neighbour inside the picture.
    const uint32_t darker =
        ((255u * 0xC8) >> 8 << 16) | ((255u * 0x64) >> 8 << 8) | ((255u * 0x32) >> 8);
    for (int32_t py = 0; py < 6; ++py) {
        for (int32_t px = 0; px < 6; ++px) {
            const bool sampled = px >= 1 && px < 4 && py >= 1 && py < 4 && !(px == 1 && py == 1);
            EXPECT_EQ(t.get(px, py), sampled ? darker : kEmpty) << px << "," << py;
        }
    }
    // Half a pixel between opaque and key columns: sampled pixels whose key weight is above
    // 136 of 255 stay as they were, so the edge stays clean.
    TestSurface half(8, 2, f);
    for (int32_t i = 0; i < 8; ++i) {
        half.set(i, 0, i < 4 ? 0xFFFFFF : kKey);
        half.set(i, 1, i < 4 ? 0xFFFFFF : kKey);
    }
    TestSurface ref(12, 12, f), ours(12, 12, f);
    ref.fill(kEmpty);
    ours.fill(kEmpty);
    ASSERT_TRUE(
        Rotate(ours.view, 2, 5, half.view, {0, 0, 8, 2}, 45, kKey, nullptr, RotateMode::smooth));
    test::ref::rotate(ref, 2, 5, half, {0, 0, 8, 2}, 45, kKey, nullptr, true);
    EXPECT_TRUE(ours.sameBytes(ref));
}

TEST(BlendRotate, FailsOnlyForBadInput) {
    const PixelFormat f = PixelFormat::xrgb8888();
    TestSurface src = picture(4, 4, f), t(8, 8, f), t24(8, 8, PixelFormat::bgr24());
    EXPECT_FALSE(
        Rotate(t24.view, 0, 0, src.view, {0, 0, 4, 4}, 10, kKey, nullptr, RotateMode::sharp));
    EXPECT_FALSE(
        Rotate(t.view, 0, 0, src.view, {0, 0, 5, 4}, 10, kKey, nullptr, RotateMode::sharp));
    // Far outside the target: nothing to draw, and no overflow on the way.
    EXPECT_TRUE(Rotate(t.view, INT32_MAX, INT32_MIN, src.view, {0, 0, 4, 4}, INT32_MIN, kKey,
                       nullptr, RotateMode::smooth));
}

}  // namespace
}  // namespace tov
