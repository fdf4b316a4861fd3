// Every kernel variant against the per-pixel reference on the same random pictures.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "render/blend/blend.h"
#include "render/blend/blend_variant.h"
#include "support/blend_reference.h"

namespace tov {
namespace {

using test::TestMask;
using test::TestSurface;

// The name is there for failure messages, where it tells which pixel layout a mismatch belongs to.
struct NamedFormat {
    const char* name;
    PixelFormat format;
};

// The braced entries give the bits per pixel and then three channel masks. They add layouts with
// unused bits (444 uses 12 of 16), reversed channel order, and channels wider than eight bits
// (0x3FF00000 is ten bits). One generator runs through the whole list, so inserting or moving an
// entry changes the random scenes of the entries after it.
const NamedFormat kFormats[] = {
    {"565", PixelFormat::rgb565()},
    {"555", PixelFormat::rgb555()},
    {"444", {16, 0x0F00, 0x00F0, 0x000F}},
    {"24", PixelFormat::bgr24()},
    {"8888", PixelFormat::xrgb8888()},
    {"8888-bgr", {32, 0x000000FF, 0x0000FF00, 0x00FF0000}},
    {"10-10-10", {32, 0x3FF00000, 0x000FFC00, 0x000003FF}},
};

// Both keys are 24-bit colours and go to the kernels in that form. Pictures need them as pixels of
// their own format, so every fill converts them with toPixel first.
constexpr uint32_t kKey = 0x00FF00;
constexpr uint32_t kTargetKey = 0xFF00FF;
// 1 and 255 sit at the ends of the range tested, and 127 and 128 on either side of its middle,
// where rounding differences are likely to show.
const uint32_t kLevels[] = {1, 2, 64, 127, 128, 200, 255};

// The portable variant is listed unconditionally and the others just where blendVariantSupported
// accepts them. On a machine without AVX2 and AVX-512 the tests therefore pass on the portable
// code alone, without reporting a skip.
std::vector<BlendVariant> variants() {
    std::vector<BlendVariant> v{BlendVariant::portable};
    if (blendVariantSupported(BlendVariant::avx2)) v.push_back(BlendVariant::avx2);
    if (blendVariantSupported(BlendVariant::avx512)) v.push_back(BlendVariant::avx512);
    return v;
}

// The chosen variant outlives a single call, so a test must put back what it found. The member
// initialiser reads it when the guard is constructed, which is why the guard has to be declared
// before the first selectBlendVariant. The destructor also runs when a failed ASSERT leaves the
// test early.
struct VariantGuard {
    BlendVariant saved = activeBlendVariant();
    ~VariantGuard() { selectBlendVariant(saved); }
};

// One random scene: a source with key pixels, a target with empty pixels, a mask.
struct Scene {
    TestSurface source;
    TestSurface target;
    TestMask mask;
    // The right and bottom edges are exclusive: the width is right - left. The same rectangle is
    // used in the source and in the mask, so it has to fit both.
    PixelRect rect;
    int32_t x, y;

    // The sizes depend on each other: the mask (45 x 31) is at least as large as the source (41 x
    // 29), and the target (53 x 37) is larger than both. The order of the draws from rng is part
    // of the scene; an extra draw here changes this scene and the ones after it.
    Scene(const PixelFormat& f, std::mt19937& rng)
        : source(41, 29, f, 5), target(53, 37, f, 3), mask(45, 31) {
        test::fillRandom(source, rng, test::ref::toPixel(f, kKey), 6);
        test::fillRandom(target, rng, test::ref::toPixel(f, kTargetKey), 5);
        test::fillRandom(mask, rng);
        const int32_t left = static_cast<int32_t>(rng() % 8), top = static_cast<int32_t>(rng() % 6);
        // The width is 17 to 33 and the height 9 to 22. At the extremes, left 7 gives a right edge
        // of 7 + 17 + 16 = 40 and top 5 gives a bottom edge of 5 + 9 + 13 = 27, both inside the
        // source. Larger moduli would need larger pictures. A braced list is evaluated left to
        // right, so the width is drawn before the height.
        rect = {left, top, left + 17 + static_cast<int32_t>(rng() % 17),
                top + 9 + static_cast<int32_t>(rng() % 14)};
        // The + 1 lets the rectangle end exactly at the target's edge: at width 33, x runs from 0
        // to 20, and 20 + 33 = 53. The copy thus stays inside the target, and the divisor is at
        // least 21, so it cannot be zero.
        x = static_cast<int32_t>(rng() % (53 - (rect.right - rect.left) + 1));
        y = static_cast<int32_t>(rng() % (37 - (rect.bottom - rect.top) + 1));
    }
};

TEST(BlendVariants, RectangleKernelsMatchTheReference) {
    VariantGuard guard;
    for (BlendVariant v : variants()) {
        ASSERT_TRUE(selectBlendVariant(v));
        // Seeding inside the variant loop gives every variant the same scenes, so a mismatch in
        // just one of them points at that kernel and not at the data.
        std::mt19937 rng(7);
        for (const NamedFormat& nf : kFormats) {
            for (uint32_t level : kLevels) {
                const std::string what = std::string(nf.name) + " level " + std::to_string(level) +
                                         " variant " + std::to_string(static_cast<int>(v));
                Scene s(nf.format, rng);
                // The generator yields 32 bits; the mask keeps a 24-bit colour. This draw follows
                // the scene's own, so it also shifts the scenes that come later.
                const uint32_t colour = rng() & 0xFFFFFF;
                // Runs one operation twice from the same starting target, once through the kernel
                // and once through the reference. The fresh copies keep one operation's result out
                // of the next. A failed ASSERT returns from this lambda alone, so the remaining
                // operations of the scene are still checked.
                auto check = [&](const char* op, auto ours, auto reference) {
                    TestSurface expected(s.target);
                    TestSurface actual(s.target);
                    ASSERT_TRUE(ours(actual)) << op << " " << what;
                    reference(expected);
                    EXPECT_TRUE(actual.sameBytes(expected)) << op << " " << what;
                };
                check(
                    "keyed copy",
                    [&](TestSurface& t) {
                        return KeyedCopy(t.view, s.x, s.y, s.source.view, s.rect, kKey);
                    },
                    [&](TestSurface& t) {
                        test::ref::keyedCopy(t, s.x, s.y, s.source, s.rect, kKey);
                    });
                check(
                    "translucent",
                    [&](TestSurface& t) {
                        return TranslucentCopy(t.view, s.x, s.y, s.source.view, s.rect, kKey,
                                               kTargetKey, level);
                    },
                    [&](TestSurface& t) {
                        test::ref::translucent(t, s.x, s.y, s.source, s.rect, kKey, kTargetKey,
                                               level);
                    });
                check(
                    "mask",
                    [&](TestSurface& t) {
                        // The rectangle is given once and picks the same area from the source and
                        // the mask, so mask byte (i, j) belongs to source pixel (i, j).
                        return MaskBlend(t.view, s.x, s.y, s.source.view, s.rect, s.mask.view,
                                         kKey);
                    },
                    [&](TestSurface& t) {
                        test::ref::maskBlend(t, s.x, s.y, s.source, s.rect, s.mask, kKey);
                    });
                check(
                    "mask translucent",
                    [&](TestSurface& t) {
                        return MaskTranslucent(t.view, s.x, s.y, s.source.view, s.rect, s.mask.view,
                                               kKey, level);
                    },
                    [&](TestSurface& t) {
                        test::ref::maskTranslucent(t, s.x, s.y, s.source, s.rect, s.mask, kKey,
                                                   level);
                    });
                check(
                    "colour scale",
                    [&](TestSurface& t) {
                        return ColourScale(t.view, s.x, s.y, s.source.view, s.rect, kKey, colour,
                                           level);
                    },
                    [&](TestSurface& t) {
                        test::ref::colourScale(t, s.x, s.y, s.source, s.rect, kKey, colour, level);
                    });
                // The fills take an area of the target instead of a position and a source
                // rectangle. This is the scene's rectangle moved to (x, y): left 3, right 20 and x
                // = 10 give 10 to 27, still 17 wide.
                const PixelRect area{s.x, s.y, s.x + s.rect.right - s.rect.left,
                                     s.y + s.rect.bottom - s.rect.top};
                check(
                    "fill", [&](TestSurface& t) { return FillRect(t.view, area, colour); },
                    [&](TestSurface& t) { test::ref::fill(t, area, colour); });
                check(
                    "translucent fill",
                    [&](TestSurface& t) { return TranslucentFill(t.view, area, colour, level); },
                    [&](TestSurface& t) { test::ref::translucentFill(t, area, colour, level); });
                check(
                    "coverage",
                    [&](TestSurface& t) {
                        // There is no source picture here: the rectangle selects from the mask,
                        // whose bytes say how much of the one colour is laid over the target.
                        return CoverageBlend(t.view, s.x, s.y, s.mask.view, s.rect, colour);
                    },
                    [&](TestSurface& t) {
                        test::ref::coverage(t, s.x, s.y, s.mask, s.rect, colour);
                    });
            }
        }
    }
}

// A copy inside one image (a sprite drawn onto its own picture) must give what the pixel-by-pixel
// order gives, also where the target row starts a few pixels after the source row.
TEST(BlendVariants, TranslucentCopyInsideOneImageMatchesTheReference) {
    VariantGuard guard;
    for (BlendVariant v : variants()) {
        ASSERT_TRUE(selectBlendVariant(v));
        std::mt19937 rng(11);
        const PixelFormat f = PixelFormat::xrgb8888();
        TestSurface base(64, 8, f, 0);
        test::fillRandom(base, rng, test::ref::toPixel(f, kKey), 6);
        // The rectangle leaves room for the largest offsets: moved by -9 it covers columns 1 to
        // 49, moved by 9 columns 19 to 58, both inside the 64-pixel row.
        const PixelRect rect{10, 2, 50, 6};
        // For a positive offset the copy reads pixels it has already written. With shift 3, pixel
        // 10 goes to 13, and pixel 13 is later read, blended, for 16. A loop that loads several
        // pixels at once would see the old value there. The offsets reach one past the eight
        // 32-bit pixels of a 256-bit register, on both sides.
        for (int32_t shift = -9; shift <= 9; ++shift) {
            for (uint32_t level : kLevels) {
                // The call overwrites its own source, so each round needs new copies of base;
                // otherwise later rounds would start from blended pixels.
                TestSurface actual(base);
                TestSurface expected(base);
                ASSERT_TRUE(TranslucentCopy(actual.view, rect.left + shift, rect.top, actual.view,
                                            rect, kKey, kTargetKey, level));
                // The reference must read from expected as well, not from base, since reading the
                // untouched picture would hide the effect of the overlap.
                test::ref::translucent(expected, rect.left + shift, rect.top, expected, rect, kKey,
                                       kTargetKey, level);
                EXPECT_TRUE(actual.sameBytes(expected)) << "shift " << shift << " level " << level
                                                        << " variant " << static_cast<int>(v);
            }
        }
    }
}

// Pictures as characters are drawn: long runs of key pixels and of transparent and opaque mask
// bytes (which the wide loops take as a whole), with short mixed stretches between them; drawn
// onto another image and inside one image at small offsets. The mask serves as text coverage too.
TEST(BlendVariants, RunsOfKeyAndMaskMatchTheReference) {
    VariantGuard guard;
    const PixelFormat f = PixelFormat::xrgb8888();
    const uint32_t key = test::ref::toPixel(f, kKey);
    for (BlendVariant v : variants()) {
        ASSERT_TRUE(selectBlendVariant(v));
        std::mt19937 rng(13);
        TestSurface source(160, 12, f, 0), target(180, 12, f, 2);
        TestMask mask(160, 12);
        test::fillRandom(source, rng, key, 6);
        test::fillRandom(target, rng, test::ref::toPixel(f, kTargetKey), 5);
        test::fillRandom(mask, rng);
        for (int32_t y = 0; y < 12; ++y) {
            // Row 0 has runs of 40: key up to column 39, opaque mask to 79, transparent to 119,
            // then mixed. Row 1 has runs of 41 and starts with opaque. Growing the run length and
            // the starting kind with y moves the run borders from row to row, so they meet the
            // wide loops at different places.
            for (int32_t x = 0; x < 160; ++x) {
                // Runs of 40 and more: key, opaque, transparent, mixed, in turn by row.
                const int32_t run = (x / (40 + y) + y) % 4;
                // Each kind overrides just one of the two pictures. In a key run the mask stays
                // random, in the mask runs the source keeps its scattered key pixels, and kind 3
                // leaves both random.
                if (run == 0) source.set(x, y, key);
                if (run == 1) mask.at(x, y) = 255;
                if (run == 2) mask.at(x, y) = 0;
            }
        }
        // With offsets of up to 9 either way the target columns stay within 1 to 158, which fits
        // the 160-pixel source as well as the wider target. The calls draw at row 1, the
        // rectangle's own top, so that the in-place copies overlap within a row.
        const PixelRect rect{10, 1, 150, 11};
        for (int32_t shift : {-9, -1, 0, 1, 5, 8, 9}) {
            for (uint32_t level : {64u, 128u, 200u}) {
                const std::string what = "shift " + std::to_string(shift) + " level " +
                                         std::to_string(level) + " variant " +
                                         std::to_string(static_cast<int>(v));
                // The callbacks receive the source as a parameter so that the same pair serves
                // both passes; in the second pass target and source are one object. That pass
                // works on copies of source, which leaves the original unchanged for the following
                // operations. If the first kernel call fails, the in-place pass is skipped.
                auto check = [&](const char* op, auto ours, auto reference) {
                    // Onto another image, then inside the source image itself.
                    TestSurface actual(target), expected(target);
                    ASSERT_TRUE(ours(actual, source, 10 + shift));
                    reference(expected, source, 10 + shift);
                    EXPECT_TRUE(actual.sameBytes(expected)) << op << " " << what;
                    TestSurface self(source), selfExpected(source);
                    ASSERT_TRUE(ours(self, self, rect.left + shift));
                    reference(selfExpected, selfExpected, rect.left + shift);
                    EXPECT_TRUE(self.sameBytes(selfExpected)) << op << " in place " << what;
                };
                check(
                    "keyed copy",
                    [&](TestSurface& t, TestSurface& from, int32_t x) {
                        return KeyedCopy(t.view, x, 1, from.view, rect, kKey);
                    },
                    [&](TestSurface& t, TestSurface& from, int32_t x) {
                        test::ref::keyedCopy(t, x, 1, from, rect, kKey);
                    });
                check(
                    "translucent",
                    [&](TestSurface& t, TestSurface& from, int32_t x) {
                        return TranslucentCopy(t.view, x, 1, from.view, rect, kKey, kTargetKey,
                                               level);
                    },
                    [&](TestSurface& t, TestSurface& from, int32_t x) {
                        test::ref::translucent(t, x, 1, from, rect, kKey, kTargetKey, level);
                    });
                check(
                    "mask",
                    [&](TestSurface& t, TestSurface& from, int32_t x) {
                        // The mask is addressed by the source rectangle and does not move with x:
                        // the offset applies to the target alone.
                        return MaskBlend(t.view, x, 1, from.view, rect, mask.view, kKey);
                    },
                    [&](TestSurface& t, TestSurface& from, int32_t x) {
                        test::ref::maskBlend(t, x, 1, from, rect, mask, kKey);
                    });
                check(
                    "mask translucent",
                    [&](TestSurface& t, TestSurface& from, int32_t x) {
                        return MaskTranslucent(t.view, x, 1, from.view, rect, mask.view, kKey,
                                               level);
                    },
                    [&](TestSurface& t, TestSurface& from, int32_t x) {
                        test::ref::maskTranslucent(t, x, 1, from, rect, mask, kKey, level);
                    });
                // Text coverage is mostly empty: the runs of zero bytes are passed over whole.
                const uint32_t colour = 0x336699 + level;
                // The source parameter is left unnamed because coverage needs none. The second
                // pass still adds something: it draws the colour over the source picture with its
                // key runs instead of over the target. The level enters just through the colour,
                // which it varies.
                check(
                    "coverage",
                    [&](TestSurface& t, TestSurface&, int32_t x) {
                        return CoverageBlend(t.view, x, 1, mask.view, rect, colour);
                    },
                    [&](TestSurface& t, TestSurface&, int32_t x) {
                        test::ref::coverage(t, x, 1, mask, rect, colour);
                    });
            }
        }
    }
}

// Rows that start at every place inside a cache line of the target and are shorter or longer
// than a line, so that the wide loops' first and last partial pieces take every size; the mask
// rows are wholly opaque, wholly transparent, random, and a run of each.
TEST(BlendVariants, RowsStartingAnywhereInALineMatchTheReference) {
    VariantGuard guard;
    const PixelFormat f = PixelFormat::xrgb8888();
    const uint32_t key = test::ref::toPixel(f, kKey);
    for (BlendVariant v : variants()) {
        ASSERT_TRUE(selectBlendVariant(v));
        std::mt19937 rng(17);
        // The widest case must fit: the rectangle ends at 3 + 190 = 193 in the source and mask,
        // and at 16 + 190 = 206 in the target.
        TestSurface source(200, 4, f, 0), target(240, 4, f, 0);
        TestMask mask(200, 4);
        test::fillRandom(source, rng, key, 5);
        test::fillRandom(target, rng, test::ref::toPixel(f, kTargetKey), 5);
        test::fillRandom(mask, rng);
        for (int32_t x = 0; x < 200; ++x) {
            mask.at(x, 0) = 255;
            mask.at(x, 1) = 0;
            // Row 3 is opaque up to column 69, transparent to 139 and random from there. Row 2 is
            // not touched, so it stays random throughout. The rectangle starts at column 3, so
            // widths up to 33 stay in the opaque run, 100 crosses into the transparent one and 190
            // reaches the random part.
            mask.at(x, 3) = x < 70 ? 255 : x < 140 ? 0 : mask.at(x, 3);
        }
        // A 64-byte line holds sixteen 32-bit pixels, so the widths lie just below, at and above
        // one line, around two lines, and well beyond.
        for (int32_t width : {1, 7, 15, 16, 17, 31, 33, 100, 190}) {
            // Sixteen neighbouring starts take each pixel position in a line, wherever the row
            // itself begins; the seventeenth repeats the first one line further on. If the row
            // begins on a line, width 33 at 5 splits into 11, 16 and 6 pixels.
            for (int32_t at = 0; at < 17; ++at) {
                const PixelRect rect{3, 0, 3 + width, 4};
                for (uint32_t level : {64u, 128u, 200u}) {
                    const std::string what = "width " + std::to_string(width) + " at " +
                                             std::to_string(at) + " level " +
                                             std::to_string(level) + " variant " +
                                             std::to_string(static_cast<int>(v));
                    auto check = [&](const char* op, auto ours, auto reference) {
                        TestSurface actual(target), expected(target);
                        ASSERT_TRUE(ours(actual));
                        reference(expected);
                        EXPECT_TRUE(actual.sameBytes(expected)) << op << " " << what;
                    };
                    check(
                        "translucent",
                        [&](TestSurface& t) {
                            return TranslucentCopy(t.view, at, 0, source.view, rect, kKey,
                                                   kTargetKey, level);
                        },
                        [&](TestSurface& t) {
                            test::ref::translucent(t, at, 0, source, rect, kKey, kTargetKey,
                                                   level);
                        });
                    check(
                        "mask",
                        [&](TestSurface& t) {
                            return MaskBlend(t.view, at, 0, source.view, rect, mask.view, kKey);
                        },
                        [&](TestSurface& t) {
                            test::ref::maskBlend(t, at, 0, source, rect, mask, kKey);
                        });
                    check(
                        "mask translucent",
                        [&](TestSurface& t) {
                            return MaskTranslucent(t.view, at, 0, source.view, rect, mask.view,
                                                   kKey, level);
                        },
                        [&](TestSurface& t) {
                            test::ref::maskTranslucent(t, at, 0, source, rect, mask, kKey, level);
                        });
                }
            }
        }
    }
}

TEST(BlendVariants, RotationMatchesTheReference) {
    VariantGuard guard;
    // Besides the right angles and values in each quadrant, the list has angles outside 0 to 359:
    // -30 is the same turn as 330, and 725 the same as 5.
    const int32_t angles[] = {0, 1, 17, 45, 90, 133, 180, 200, 270, 301, 359, -30, 725};
    for (BlendVariant v : variants()) {
        ASSERT_TRUE(selectBlendVariant(v));
        std::mt19937 rng(11);
        for (const NamedFormat& nf : kFormats) {
            for (int32_t angle : angles) {
                for (int withMask = 0; withMask < 2; ++withMask) {
                    for (RotateMode mode : {RotateMode::sharp, RotateMode::smooth}) {
                        // Each combination gets its own scene, of which the pictures and the
                        // rectangle are used. The scene's own position keeps a copy wholly inside
                        // the target, so a separate one is drawn below.
                        Scene s(nf.format, rng);
                        // Place the picture so that parts of it fall off every edge now and then.
                        const int32_t x = static_cast<int32_t>(rng() % 60) - 15;
                        // The cast comes before the subtraction so that the result can be
                        // negative: y runs from -12 to 31, and x in the same way from -15 to 44.
                        const int32_t y = static_cast<int32_t>(rng() % 44) - 12;
                        TestSurface expected(s.target), actual(s.target);
                        // A null pointer stands for rotation without a mask. The kernel takes a
                        // pointer to the view, the reference one to the test mask, so both must be
                        // chosen by the same flag.
                        const MaskView* mask = withMask ? &s.mask.view : nullptr;
                        ASSERT_TRUE(Rotate(actual.view, x, y, s.source.view, s.rect, angle, kKey,
                                           mask, mode));
                        // The reference knows the mode as a yes or no for smooth, so a further
                        // RotateMode value would be compared with the sharp result here.
                        test::ref::rotate(expected, x, y, s.source, s.rect, angle, kKey,
                                          withMask ? &s.mask : nullptr, mode == RotateMode::smooth);
                        EXPECT_TRUE(actual.sameBytes(expected))
                            << nf.name << " angle " << angle << " mask " << withMask << " mode "
                            << static_cast<int>(mode) << " variant " << static_cast<int>(v);
                    }
                }
            }
        }
    }
}

TEST(BlendVariants, StretchMatchesTheReference) {
    VariantGuard guard;
    // The source comes first in this struct but second in the calls below. Both are the same type,
    // so the compiler would not notice a swap.
    struct Case {
        PixelRect src, dest;
    };
    // Edges are exclusive, so {10, 5, 11, 6} is a single pixel. The sizes are tied to Scene: 41 x
    // 29 is its whole source and 53 x 37 its whole target.
    const Case cases[] = {
        {{0, 0, 41, 29}, {0, 0, 53, 37}},     // enlarge a little
        {{3, 2, 9, 7}, {1, 1, 50, 36}},       // enlarge a lot
        {{0, 0, 41, 29}, {5, 4, 15, 11}},     // shrink
        {{1, 1, 40, 28}, {-20, -9, 70, 50}},  // clipped on every side
        {{10, 5, 11, 6}, {0, 0, 53, 37}},     // one pixel
        {{0, 3, 41, 4}, {2, 2, 47, 30}},      // one row
        {{0, 0, 41, 29}, {7, 3, 8, 34}},      // one column wide
        {{0, 0, 41, 29}, {3, 3, 4, 4}},       // everything into one pixel
    };
    for (BlendVariant v : variants()) {
        ASSERT_TRUE(selectBlendVariant(v));
        std::mt19937 rng(5);
        for (const NamedFormat& nf : kFormats) {
            for (const Case& c : cases) {
                // Just the two pictures are used, as the cases bring their own rectangles. The
                // scene still draws its rectangle, mask and position, which keeps the generator's
                // sequence dependent on Scene.
                Scene s(nf.format, rng);
                TestSurface expected(s.target), actual(s.target);
                ASSERT_TRUE(StretchCopy(actual.view, c.dest, s.source.view, c.src));
                test::ref::stretch(expected, c.dest, s.source, c.src);
                EXPECT_TRUE(actual.sameBytes(expected))
                    << nf.name << " dest " << c.dest.left << "," << c.dest.top << " variant "
                    << static_cast<int>(v);
            }
        }
    }
}

}  // namespace
}  // namespace tov
