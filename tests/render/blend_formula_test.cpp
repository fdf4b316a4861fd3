// Pixel values of every blending routine, stated from the formulas, in each pixel format.
#include <gtest/gtest.h>

#include <cstdint>

#include "render/blend/blend.h"
#include "support/blend_reference.h"

namespace tov {
namespace {

using test::TestMask;
using test::TestSurface;

// A pixel from channel values in the format's own range (24/32 bits: 0..255).
uint32_t pack(const PixelFormat& f, uint32_t r, uint32_t g, uint32_t b) {
    const PixelChannel cr = f.channel(0), cg = f.channel(1), cb = f.channel(2);
    return (r << cr.shift) | (g << cg.shift) | (b << cb.shift);
}

struct Rgb {
    uint32_t r, g, b;
};

// The colours of the cases below in each format's channel range: the source s = (200, 100, 50),
// the target d = (10, 250, 100) and the colour C = (0x40, 0x80, 0xC0) as 8-bit values; in 5-6-5
// they convert to s = (24, 24, 6), d = (1, 61, 12), C = (7, 31, 23).
struct FormatCase {
    const char* name;
    PixelFormat format;
    Rgb s, d, c;
};

const FormatCase kByteFormats[] = {
    {"32", PixelFormat::xrgb8888(), {200, 100, 50}, {10, 250, 100}, {0x40, 0x80, 0xC0}},
    {"24", PixelFormat::bgr24(), {200, 100, 50}, {10, 250, 100}, {0x40, 0x80, 0xC0}},
};

constexpr uint32_t kS = 0xC86432, kD = 0x0AFA64, kC = 0x4080C0;
constexpr uint32_t kKey = 0x00FF00;

// One-pixel scene: source pixel s over target pixel d.
struct OnePixel {
    TestSurface source, target;
    TestMask mask;
    explicit OnePixel(const PixelFormat& f, uint32_t s = kS, uint32_t d = kD)
        : source(1, 1, f), target(1, 1, f), mask(1, 1) {
        source.set(0, 0, f.convertColour(s));
        target.set(0, 0, f.convertColour(d));
    }
    uint32_t result() const { return target.get(0, 0); }
};

const PixelRect kOne{0, 0, 1, 1};

TEST(BlendFormulas, ColourConversion) {
    struct Case {
        PixelFormat f;
        uint32_t colour, pixel, coverage;
    };
    const Case cases[] = {
        {PixelFormat::rgb565(), 0xFF0000, 0xF800, 0xF800},
        {PixelFormat::rgb565(), 0x00FF00, 0x07E0, 0x07E0},
        {PixelFormat::rgb565(), 0x808080, (15u << 11) | (31u << 5) | 15u, 0x7BEF},
        {PixelFormat::rgb555(), 0x808080, (15u << 10) | (15u << 5) | 15u, 0x3DEF},
        {PixelFormat::rgb555(), 0x00FF00, 0x03E0, 0x03E0},
        {PixelFormat::xrgb8888(), 0x123456, 0x123456, 0x123456},
        {PixelFormat::bgr24(), 0x123456, 0x123456, 0x123456},
        {{32, 0x3FF00000, 0x000FFC00, 0x000003FF}, 0x80FF00, (513u << 20) | (1023u << 10), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.f.convertColour(c.colour), c.pixel) << std::hex << c.colour;
        if (c.coverage != 0) {
            EXPECT_EQ(c.f.convertCoverageColour(c.colour), c.coverage);
        }
    }
    // Only 16, 24 and 32 bits with sound masks are drawn.
    EXPECT_FALSE((PixelFormat{8, 0xE0, 0x1C, 0x03}.drawable()));
    EXPECT_FALSE((PixelFormat{16, 0xF800, 0x0FE0, 0x001F}.drawable()));    // overlapping
    EXPECT_FALSE((PixelFormat{16, 0xF800, 0x07A0, 0x001F}.drawable()));    // not contiguous
    EXPECT_FALSE((PixelFormat{16, 0x1F0000, 0x07E0, 0x001F}.drawable()));  // outside the pixel
    EXPECT_TRUE(PixelFormat::rgb555().drawable());
}

TEST(BlendFormulas, TranslucentCopy) {
    struct Case {
        uint32_t level;
        bool emptyTarget;
        Rgb expect32;  // 24 and 32 bits
        Rgb expect565;
    };
    const Case cases[] = {
        // d + (((s - d) * L) >> 8) with a sign-preserving shift: 250 + (-15000 >> 8) = 191.
        {100, false, {84, 191, 80}, {9, 46, 9}},
        {128, false, {105, 175, 75}, {12, 42, 9}},
        // Over an empty (key-coloured) target: half the source, not a blend with the key.
        {128, true, {100, 50, 25}, {12, 12, 3}},
        {256, false, {200, 100, 50}, {24, 24, 6}},
        {999, false, {200, 100, 50}, {24, 24, 6}},
        {0, false, {10, 250, 100}, {1, 61, 12}},
    };
    const uint32_t targetKey = 0xFF00FF;
    for (const Case& c : cases) {
        for (const FormatCase& fc : kByteFormats) {
            OnePixel p(fc.format, kS, c.emptyTarget ? targetKey : kD);
            ASSERT_TRUE(TranslucentCopy(p.target.view, 0, 0, p.source.view, kOne, kKey, targetKey,
                                        c.level));
            EXPECT_EQ(p.result(), pack(fc.format, c.expect32.r, c.expect32.g, c.expect32.b))
                << fc.name << " level " << c.level;
        }
        OnePixel p(PixelFormat::rgb565(), kS, c.emptyTarget ? targetKey : kD);
        ASSERT_TRUE(
            TranslucentCopy(p.target.view, 0, 0, p.source.view, kOne, kKey, targetKey, c.level));
        EXPECT_EQ(p.result(),
                  pack(PixelFormat::rgb565(), c.expect565.r, c.expect565.g, c.expect565.b))
            << "565 level " << c.level;
    }
    // A key pixel of the source is never drawn, at any level.
    for (uint32_t level : {1u, 128u, 256u}) {
        OnePixel p(PixelFormat::rgb565(), kKey, kD);
        ASSERT_TRUE(
            TranslucentCopy(p.target.view, 0, 0, p.source.view, kOne, kKey, targetKey, level));
        EXPECT_EQ(p.result(), PixelFormat::rgb565().convertColour(kD));
    }
}

TEST(BlendFormulas, FiveFiveFiveAndFiveSixFiveDiffer) {
    // The same colours in 5-5-5: s = (24, 12, 6), d = (1, 30, 12); level 100.
    OnePixel p(PixelFormat::rgb555());
    ASSERT_TRUE(TranslucentCopy(p.target.view, 0, 0, p.source.view, kOne, kKey, 0xFF00FF, 100));
    // r 1 + (2300 >> 8) = 9; g 30 + (-1800 >> 8) = 22; b 12 + (-600 >> 8) = 9.
    EXPECT_EQ(p.result(), pack(PixelFormat::rgb555(), 9, 22, 9));
    // The 5-6-5 key does not match in 5-5-5 and the reverse: keys are converted per format.
    EXPECT_NE(PixelFormat::rgb555().convertColour(kKey), PixelFormat::rgb565().convertColour(kKey));
    OnePixel k(PixelFormat::rgb555(), kKey);
    ASSERT_TRUE(KeyedCopy(k.target.view, 0, 0, k.source.view, kOne, kKey));
    EXPECT_EQ(k.result(), PixelFormat::rgb555().convertColour(kD));
}

TEST(BlendFormulas, MaskBlend) {
    struct Case {
        uint8_t m;
        Rgb expect;
    };
    const Case cases[] = {
        {0, {10, 250, 100}},    // mask 0 leaves the target even where the source is opaque
        {255, {200, 100, 50}},  // mask 255 copies the source unchanged
        {128, {105, 175, 75}},  // d + (((s - d) * m) >> 8)
        {1, {10, 249, 99}},
    };
    for (const FormatCase& fc : kByteFormats) {
        for (const Case& c : cases) {
            OnePixel p(fc.format);
            p.mask.at(0, 0) = c.m;
            ASSERT_TRUE(MaskBlend(p.target.view, 0, 0, p.source.view, kOne, p.mask.view, kKey));
            EXPECT_EQ(p.result(), pack(fc.format, c.expect.r, c.expect.g, c.expect.b))
                << fc.name << " m " << int{c.m};
        }
    }
    // Mask 255 copies the whole source pixel, bits outside the channels included.
    TestSurface s(1, 1, PixelFormat::xrgb8888()), t(1, 1, PixelFormat::xrgb8888());
    TestMask m(1, 1);
    s.set(0, 0, 0xAB123456);
    m.at(0, 0) = 255;
    ASSERT_TRUE(MaskBlend(t.view, 0, 0, s.view, kOne, m.view, kKey));
    EXPECT_EQ(t.get(0, 0), 0xAB123456u);
}

TEST(BlendFormulas, MaskTranslucentUsesOneProductAtTwentyFourBits) {
    struct Case {
        uint8_t m;
        uint32_t level;
        Rgb expect32, expect24;
    };
    const Case cases[] = {
        // f = ((m + 1) * L) >> 8 = 50 at 32 bits; (s - d) * 101 * 128 >> 16 at 24 bits.
        {100, 128, {47, 220, 90}, {47, 220, 90}},
        // f = (2 * 200) >> 8 = 1 loses what 24 bits keep: 190 * 2 * 200 >> 16 = 1.
        {1, 200, {10, 249, 99}, {11, 249, 99}},
        {0, 200, {10, 250, 100}, {10, 250, 100}},
        {128, 256, {105, 175, 75}, {105, 175, 75}},  // full level: the mask blend
        {255, 0, {10, 250, 100}, {10, 250, 100}},    // level 0: nothing
    };
    for (const Case& c : cases) {
        for (const FormatCase& fc : kByteFormats) {
            OnePixel p(fc.format);
            p.mask.at(0, 0) = c.m;
            ASSERT_TRUE(MaskTranslucent(p.target.view, 0, 0, p.source.view, kOne, p.mask.view, kKey,
                                        c.level));
            const Rgb& e = fc.format.bitsPerPixel == 24 ? c.expect24 : c.expect32;
            EXPECT_EQ(p.result(), pack(fc.format, e.r, e.g, e.b))
                << fc.name << " m " << int{c.m} << " level " << c.level;
        }
    }
}

TEST(BlendFormulas, ColourScalePaintsKeyPixelsToo) {
    struct Case {
        uint32_t source, level;
        Rgb expect;
    };
    const Case cases[] = {
        {kS, 128, {132, 114, 121}},       // (s * (256 - T) + C * T) >> 8
        {kKey, 128, {0x20, 0x40, 0x60}},  // a key pixel becomes (C * T) >> 8
        {kS, 0, {200, 100, 50}},          // level 0: the plain copy
        {kKey, 0, {10, 250, 100}},        // ... which leaves key pixels out
        {kS, 256, {0x40, 0x80, 0xC0}},    // full level: a fill with C
        {kKey, 300, {0x40, 0x80, 0xC0}},
    };
    for (const FormatCase& fc : kByteFormats) {
        for (const Case& c : cases) {
            OnePixel p(fc.format, c.source);
            ASSERT_TRUE(ColourScale(p.target.view, 0, 0, p.source.view, kOne, kKey, kC, c.level));
            EXPECT_EQ(p.result(), pack(fc.format, c.expect.r, c.expect.g, c.expect.b))
                << fc.name << " level " << c.level;
        }
    }
}

TEST(BlendFormulas, FillsAndCoverage) {
    for (const FormatCase& fc : kByteFormats) {
        struct Case {
            uint32_t level;
            Rgb expect;
        };
        for (const Case& c : {Case{64, {23, 219, 123}}, Case{0, {10, 250, 100}},
                              Case{256, {0x40, 0x80, 0xC0}}, Case{1000, {0x40, 0x80, 0xC0}}}) {
            OnePixel p(fc.format);
            ASSERT_TRUE(TranslucentFill(p.target.view, kOne, kC, c.level));
            EXPECT_EQ(p.result(), pack(fc.format, c.expect.r, c.expect.g, c.expect.b))
                << fc.name << " fill level " << c.level;
        }
        OnePixel f(fc.format);
        ASSERT_TRUE(FillRect(f.target.view, kOne, kC));
        EXPECT_EQ(f.result(), pack(fc.format, 0x40, 0x80, 0xC0));

        struct Cov {
            uint8_t a;
            Rgb expect;
        };
        // d + (((C - d) * a) >> 8): 250 + ((-122 * 64) >> 8) = 219.5 -> 219.
        for (const Cov& c : {Cov{0, {10, 250, 100}}, Cov{255, {0x40, 0x80, 0xC0}},
                             Cov{64, {23, 219, 123}}, Cov{128, {37, 189, 146}}}) {
            OnePixel p(fc.format);
            TestMask a(1, 1);
            a.at(0, 0) = c.a;
            ASSERT_TRUE(CoverageBlend(p.target.view, 0, 0, a.view, kOne, kC));
            EXPECT_EQ(p.result(), pack(fc.format, c.expect.r, c.expect.g, c.expect.b))
                << fc.name << " coverage " << int{c.a};
        }
    }
}

// A fill over whole rows of an image without row padding is one run of stores: every pixel,
// and not one byte past the image.
TEST(BlendFormulas, FillOfWholeUnpaddedRowsCoversExactlyTheImage) {
    for (const PixelFormat& format :
         {PixelFormat::xrgb8888(), PixelFormat::bgr24(), PixelFormat::rgb565()}) {
        for (int32_t width : {4, 6, 8}) {
            TestSurface t(width, 3, format, 0);
            t.fill(0);
            const size_t bytes = t.storage.size() * 4;
            // The storage ends in a word of 0xA5 bytes after the last row.
            const size_t rows = static_cast<size_t>(t.view.pitch) * 3;
            ASSERT_TRUE(FillRect(t.view, {0, 1, width, 3}, 0x4080C0));
            const uint32_t pixel = format.convertColour(0x4080C0);
            for (int32_t y = 0; y < 3; ++y)
                for (int32_t x = 0; x < width; ++x)
                    EXPECT_EQ(t.get(x, y), y == 0 ? 0u : pixel)
                        << format.bitsPerPixel << " bits, width " << width << " at " << x << ", "
                        << y;
            const auto* raw = reinterpret_cast<const uint8_t*>(t.storage.data());
            for (size_t i = rows; i < bytes; ++i) EXPECT_EQ(raw[i], 0xA5) << "past the image";
        }
    }
}

TEST(BlendFormulas, BlendedPixelsClearBitsOutsideTheChannels) {
    TestSurface s(1, 1, PixelFormat::xrgb8888()), t(1, 1, PixelFormat::xrgb8888());
    s.set(0, 0, 0xFF000000 | kS);
    t.set(0, 0, 0x7F000000 | kD);
    ASSERT_TRUE(TranslucentCopy(t.view, 0, 0, s.view, kOne, kKey, 0xFF00FF, 128));
    EXPECT_EQ(t.get(0, 0), pack(PixelFormat::xrgb8888(), 105, 175, 75));
    // A key pixel whose unused bits are set is still the key.
    s.set(0, 0, 0x5A000000 | kKey);
    const uint32_t before = t.get(0, 0);
    ASSERT_TRUE(TranslucentCopy(t.view, 0, 0, s.view, kOne, kKey, 0xFF00FF, 128));
    EXPECT_EQ(t.get(0, 0), before);
}

}  // namespace
}  // namespace tov
