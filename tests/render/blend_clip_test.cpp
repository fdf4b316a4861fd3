// Rectangles at and beyond the edges of both images, empty ones, and views the routines refuse.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "render/blend/blend.h"
#include "support/blend_reference.h"

namespace tov {
namespace {

using test::TestMask;
using test::TestSurface;

constexpr uint32_t kKey = 0x00FF00;
const PixelFormat k32 = PixelFormat::xrgb8888();

// A source whose pixel (x, y) is 0x0100 * y + x + 1 (never the key) and a zero target.
struct Scene {
    TestSurface source{5, 4, k32, 8};
    TestSurface target{6, 5, k32, 8};
    // Source pixels start at 1, so a drawn pixel always differs from the zero target. This formula
    // and the one in src must stay the same, since the tests work out their expected pixels with
    // src.
    Scene() {
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 5; ++x) source.set(x, y, 0x0100u * y + x + 1);
        target.fill(0);
    }
    uint32_t src(int32_t x, int32_t y) const { return 0x0100u * y + x + 1; }
};

// A plain routine does not cut anything: if part of the rectangle lies outside, it returns false
// and leaves the target as it was. Callers who want the overlap use the Clip variants.
TEST(BlendClip, PlainRoutinesRefuseRectanglesOutsideEitherImage) {
    struct Case {
        int32_t x, y;
        PixelRect rect;
    };
    // The first four rows miss the target and the next three the source. At x = 5 a width of 2
    // needs columns 5 and 6, but the target ends at 5. In the last two rows adding the width or
    // taking off the position can overflow 32 bits, which must not make the rectangle look valid.
    const Case cases[] = {
        {-1, 0, {0, 0, 2, 2}}, {0, -1, {0, 0, 2, 2}},        {5, 0, {0, 0, 2, 2}},
        {0, 4, {0, 0, 2, 2}},  {0, 0, {-1, 0, 2, 2}},        {0, 0, {4, 0, 6, 2}},
        {0, 0, {0, 3, 2, 5}},  {INT32_MAX, 0, {0, 0, 2, 2}}, {INT32_MIN, INT32_MIN, {0, 0, 5, 4}},
    };
    for (const Case& c : cases) {
        Scene s;
        const TestSurface before(s.target);
        TestMask m(5, 4);
        EXPECT_FALSE(KeyedCopy(s.target.view, c.x, c.y, s.source.view, c.rect, kKey));
        EXPECT_FALSE(
            TranslucentCopy(s.target.view, c.x, c.y, s.source.view, c.rect, kKey, kKey, 100));
        EXPECT_FALSE(MaskBlend(s.target.view, c.x, c.y, s.source.view, c.rect, m.view, kKey));
        EXPECT_FALSE(ColourScale(s.target.view, c.x, c.y, s.source.view, c.rect, kKey, 0, 10));
        EXPECT_TRUE(s.target.sameBytes(before)) << c.x << "," << c.y;
    }
    Scene s;
    EXPECT_FALSE(FillRect(s.target.view, {-1, 0, 2, 2}, 0x123456));
    EXPECT_FALSE(TranslucentFill(s.target.view, {0, 0, 7, 2}, 0x123456, 20));
    TestMask a(3, 3);
    // Three columns from x = 4 end at 7, one past the target's width of 6.
    EXPECT_FALSE(CoverageBlend(s.target.view, 4, 0, a.view, {0, 0, 3, 3}, 0xFFFFFF));
}

TEST(BlendClip, ClippingRoutinesDrawTheOverlapAtTheRightPlace) {
    struct Case {
        int32_t x, y;
        PixelRect rect, clip;
    };
    const Case cases[] = {
        {-2, -1, {0, 0, 5, 4}, {0, 0, 6, 5}},    // off the top-left corner
        {3, 3, {0, 0, 5, 4}, {0, 0, 6, 5}},      // off the bottom-right corner
        {1, 1, {-2, -1, 3, 9}, {0, 0, 6, 5}},    // source rectangle beyond its image
        {0, 0, {0, 0, 5, 4}, {1, 1, 4, 3}},      // a clip smaller than the target
        {0, 0, {0, 0, 5, 4}, {-9, -9, 99, 99}},  // a clip larger than the target
        {6, 0, {0, 0, 5, 4}, {0, 0, 6, 5}},      // wholly outside: nothing
        {INT32_MIN, INT32_MAX, {0, 0, 5, 4}, {0, 0, 6, 5}},
    };
    for (const Case& c : cases) {
        Scene s;
        // The result is true even when nothing is visible: being wholly clipped is not a failure.
        ASSERT_TRUE(KeyedCopyClip(s.target.view, c.clip, c.x, c.y, s.source.view, c.rect, kKey));
        // A clip may reach beyond the target, so the area that can change is the overlap of the
        // two.
        const PixelRect visible = intersectRects(c.clip, s.target.view.fullRect());
        for (int32_t ty = 0; ty < 5; ++ty) {
            for (int32_t tx = 0; tx < 6; ++tx) {
                // This goes back from the target pixel to its source pixel. With x = 1 and a left
                // edge of -2, target column 3 gives 3 - 1 - 2 = 0, the first source column. The
                // sum is done in 64 bits because the last case subtracts INT32_MIN.
                const int64_t sx = int64_t{tx} - c.x + c.rect.left;
                const int64_t sy = int64_t{ty} - c.y + c.rect.top;
                const bool drawn = tx >= visible.left && tx < visible.right && ty >= visible.top &&
                                   ty < visible.bottom && sx >= c.rect.left && sx < c.rect.right &&
                                   sy >= c.rect.top && sy < c.rect.bottom && sx >= 0 && sx < 5 &&
                                   sy >= 0 && sy < 4;
                const uint32_t expect =
                    drawn ? s.src(static_cast<int32_t>(sx), static_cast<int32_t>(sy)) : 0u;
                EXPECT_EQ(s.target.get(tx, ty), expect)
                    << "case " << c.x << "," << c.y << " at " << tx << "," << ty;
            }
        }
        // The padding after each row is never written.
        TestSurface untouched(6, 5, k32, 8);
        untouched.fill(0);
        for (size_t i = 0; i < untouched.storage.size(); ++i) {
            // The pitch is in bytes and a pixel takes four, so this is the row length in words.
            // Words from index 6 on lie behind the six pixels.
            const size_t rowWords = static_cast<size_t>(s.target.view.pitch) / 4;
            if (i % rowWords >= 6) {
                EXPECT_EQ(s.target.storage[i], untouched.storage[i]);
            }
        }
    }
}

TEST(BlendClip, EveryClippingRoutineCutsTheSameWay) {
    // At the edges each routine only touches the overlap; compare with the unclipped routine
    // drawn from the matching sub-rectangle.
    TestSurface source(8, 6, PixelFormat::rgb565());
    TestMask mask(8, 6);
    std::mt19937 rng(3);
    // The surface stores 16-bit pixels, so the key is converted for filling, while the routines
    // below are given the key as a 24-bit colour.
    test::fillRandom(source, rng, PixelFormat::rgb565().convertColour(kKey), 5);
    test::fillRandom(mask, rng);
    TestSurface base(6, 5, PixelFormat::rgb565());
    // A random target matters for the translucent routines, whose result depends on what is
    // already there.
    test::fillRandom(base, rng, 0, 0);
    const PixelRect clip = base.view.fullRect();
    // What is left is 5 x 4 pixels, starting at target (0, 0), so the plain call has to begin at
    // source (3, 2).
    const PixelRect whole{0, 0, 8, 6}, part{3, 2, 8, 6};  // (-3, -2) cuts three columns, two rows
    // Both copies start from the same base. A failed ASSERT leaves just this lambda, so the
    // comparisons after it still run.
    auto compare = [&](const char* what, auto clipped, auto plain) {
        TestSurface a(base), b(base);
        ASSERT_TRUE(clipped(a));
        ASSERT_TRUE(plain(b));
        EXPECT_TRUE(a.sameBytes(b)) << what;
    };
    compare(
        "translucent",
        [&](TestSurface& t) {
            return TranslucentCopyClip(t.view, clip, -3, -2, source.view, whole, kKey, 0, 90);
        },
        [&](TestSurface& t) {
            return TranslucentCopy(t.view, 0, 0, source.view, {3, 2, 8, 6}, kKey, 0, 90);
        });
    // The plain call gets the full mask together with the partial rectangle, so mask and picture
    // are read at the same coordinates. Clipping has to move both by the same amount.
    compare(
        "mask",
        [&](TestSurface& t) {
            return MaskBlendClip(t.view, clip, -3, -2, source.view, whole, mask.view, kKey);
        },
        [&](TestSurface& t) {
            return MaskBlend(t.view, 0, 0, source.view, part, mask.view, kKey);
        });
    compare(
        "mask translucent",
        [&](TestSurface& t) {
            return MaskTranslucentClip(t.view, clip, -3, -2, source.view, whole, mask.view, kKey,
                                       70);
        },
        [&](TestSurface& t) {
            return MaskTranslucent(t.view, 0, 0, source.view, part, mask.view, kKey, 70);
        });
    compare(
        "colour scale",
        [&](TestSurface& t) {
            return ColourScaleClip(t.view, clip, -3, -2, source.view, whole, kKey, 0xFF8000, 99);
        },
        [&](TestSurface& t) {
            return ColourScale(t.view, 0, 0, source.view, part, kKey, 0xFF8000, 99);
        });
    compare(
        "coverage",
        [&](TestSurface& t) {
            return CoverageBlendClip(t.view, clip, -3, -2, mask.view, whole, 0x20FF40);
        },
        [&](TestSurface& t) { return CoverageBlend(t.view, 0, 0, mask.view, part, 0x20FF40); });
    // Cut to the 6 x 5 target, the rectangle from (-3, -2) to (4, 9) becomes (0, 0) to (4, 5).
    compare(
        "fill",
        [&](TestSurface& t) {
            return FillRectClip(t.view, clip, {-3, -2, 4, 9}, 0xFF);
        },
        [&](TestSurface& t) {
            return FillRect(t.view, {0, 0, 4, 5}, 0xFF);
        });
    compare(
        "translucent fill",
        [&](TestSurface& t) {
            return TranslucentFillClip(t.view, clip, {2, 1, 99, 99}, 0xFF, 9);
        },
        [&](TestSurface& t) {
            return TranslucentFill(t.view, {2, 1, 6, 5}, 0xFF, 9);
        });
}

// An empty rectangle is a success with nothing to draw, unlike one outside the image. Emptiness is
// decided first: the last rectangle has corners far outside both images and still gives true. Its
// width would overflow 32 bits, so the edges have to be compared rather than subtracted
// carelessly.
TEST(BlendClip, EmptyAndReversedRectanglesDrawNothing) {
    for (const PixelRect& r : {PixelRect{2, 2, 2, 4}, PixelRect{2, 2, 4, 2}, PixelRect{4, 3, 1, 1},
                               PixelRect{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN}}) {
        Scene s;
        const TestSurface before(s.target);
        TestMask m(5, 4);
        EXPECT_TRUE(KeyedCopy(s.target.view, 0, 0, s.source.view, r, kKey));
        EXPECT_TRUE(TranslucentCopyClip(s.target.view, s.target.view.fullRect(), 0, 0,
                                        s.source.view, r, kKey, kKey, 100));
        EXPECT_TRUE(MaskBlend(s.target.view, 0, 0, s.source.view, r, m.view, kKey));
        EXPECT_TRUE(FillRect(s.target.view, r, 0xFFFFFF));
        EXPECT_TRUE(TranslucentFillClip(s.target.view, s.target.view.fullRect(), r, 0xFF, 9));
        // For stretching, an empty rectangle on either side is enough to draw nothing.
        EXPECT_TRUE(StretchCopy(s.target.view, r, s.source.view, {0, 0, 2, 2}));
        EXPECT_TRUE(StretchCopy(s.target.view, {0, 0, 3, 3}, s.source.view, r));
        EXPECT_TRUE(
            Rotate(s.target.view, 0, 0, s.source.view, r, 45, kKey, nullptr, RotateMode::smooth));
        EXPECT_TRUE(s.target.sameBytes(before));
    }
}

TEST(BlendClip, AMaskSmallerThanThePictureCountsAsZeroOutsideIt) {
    Scene s;
    TestMask m(2, 3);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 2; ++x) m.at(x, y) = 255;
    // The rectangle is larger than the mask, yet the call is not refused. With the picture at (1,
    // 1), the 2 x 3 mask lets through target columns 1 and 2 and rows 1 to 3.
    ASSERT_TRUE(MaskBlend(s.target.view, 1, 1, s.source.view, {0, 0, 5, 4}, m.view, kKey));
    for (int32_t y = 0; y < 5; ++y) {
        for (int32_t x = 0; x < 6; ++x) {
            const bool drawn = x >= 1 && x < 3 && y >= 1 && y < 4;
            EXPECT_EQ(s.target.get(x, y), drawn ? s.src(x - 1, y - 1) : 0u) << x << "," << y;
        }
    }
}

TEST(BlendClip, RefusedViewsAndFormats) {
    Scene s;
    const TestSurface before(s.target);
    TestSurface other(5, 4, PixelFormat::bgr24());
    EXPECT_FALSE(KeyedCopy(s.target.view, 0, 0, other.view, {0, 0, 1, 1}, kKey));
    // Both formats use 16 bits per pixel but divide them differently, so an equal pixel size is
    // not enough.
    TestSurface s565(5, 4, PixelFormat::rgb565()), s555(5, 4, PixelFormat::rgb555());
    EXPECT_FALSE(TranslucentCopy(s565.view, 0, 0, s555.view, {0, 0, 1, 1}, kKey, kKey, 9));

    // Each check starts from the good view and spoils one field, so the refusal has a single
    // cause. Copying a view does not copy pixels: it still points at the target's memory.
    SurfaceView bad = s.target.view;
    bad.format.bitsPerPixel = 8;
    EXPECT_FALSE(FillRect(bad, {0, 0, 1, 1}, 0));
    bad = s.target.view;
    bad.pitch = 4 * 5;  // narrower than a row of six pixels
    EXPECT_FALSE(FillRect(bad, {0, 0, 1, 1}, 0));
    bad = s.target.view;
    bad.pixels += 2;  // not aligned to the pixel size
    EXPECT_FALSE(FillRect(bad, {0, 0, 1, 1}, 0));
    bad = s.target.view;
    bad.pixels = nullptr;
    EXPECT_FALSE(FillRect(bad, {0, 0, 1, 1}, 0));
    bad = s.target.view;
    // The clipping routine has to check the view as well, instead of treating a negative height as
    // an empty area and returning true.
    bad.height = -1;
    EXPECT_FALSE(FillRectClip(bad, {0, 0, 9, 9}, {0, 0, 1, 1}, 0));
    MaskView badMask{nullptr, 5, 5, 4};
    EXPECT_FALSE(MaskBlend(s.target.view, 0, 0, s.source.view, {0, 0, 1, 1}, badMask, kKey));
    EXPECT_FALSE(CoverageBlend(s.target.view, 0, 0, badMask, {0, 0, 1, 1}, 0));
    // The spoiled views share the target's memory, so this also shows that the refused calls wrote
    // nothing there.
    EXPECT_TRUE(s.target.sameBytes(before));
}

}  // namespace
}  // namespace tov
