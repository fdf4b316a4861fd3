// Tests of the font keywords, the grid of SetTextFont, and the two renderers: golden images of
// short runs with and without anti-aliasing, shadow and frame, the drawing order and clipping.
//
// Regenerate the goldens after an intended change with
//   TOV_REGENERATE_GOLDEN=1 build/tests/test_text --gtest_filter='GlyphGolden*'
// and look at the pictures in tests/text/golden before committing them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "render/blend/surface.h"
#include "support/text_window_fixture.h"
#include "support/text_window_png.h"
#include "text/glyph_render.h"
#include "text/text_state.h"

namespace tov {
namespace {

using test::sjis;
using test::TextBench;

// The path comes from the source directory fixed at build time, so the pictures are found from
// whatever directory the test is run in.
const std::string kGoldenDir = std::string(TOV_SOURCE_DIR) + "/tests/text/golden";

// Four different values, so that a pixel can be assigned to its layer by its exact value. The
// canvas stores them unchanged at 32 bits, which is why the tests below compare pixels with == and
// need no tolerance.
constexpr uint32_t kBackground = 0x305070;
constexpr uint32_t kTextColour = 0xFFFFFF;
constexpr uint32_t kShadowColour = 0x000000;
constexpr uint32_t kFrameColour = 0xC03020;

// A 32-bit image in memory.
struct Canvas {
    Canvas(int32_t w, int32_t h, uint32_t fill = kBackground)
        : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}
    // The view borrows the canvas's pixels and must not be used after the canvas is gone. The
    // pitch is in bytes, four to a pixel: 640 for a canvas 160 wide.
    SurfaceView view() {
        SurfaceView v;
        v.pixels = reinterpret_cast<uint8_t*>(pixels.data());
        v.pitch = width * 4;
        v.width = width;
        v.height = height;
        v.format = PixelFormat::xrgb8888();
        return v;
    }
    // There is no range check, so callers must keep x and y inside the canvas.
    uint32_t at(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    test::GoldenImage image() const { return {width, height, pixels}; }
    int32_t width, height;
    std::vector<uint32_t> pixels;
};

TEST(FontFlags, KeywordsAnywhereInAnyCase) {
    struct Case {
        const char* text;
        uint32_t flags;
    };
    // The words are found without separators and their bits are ORed together: "antierea" gives
    // 0x40000020 and "Shadow" 0x1, together 0x40000021. An unknown word adds nothing.
    const Case cases[] = {
        {"antierea Shadow", 0x40000021},
        {"PROPOTION", 0x10},
        {"block|fontbold", 0x20002},
        {"NOTAUTOHEIGHT", 0x10000},
        {"xxANTIEREAxx", 0x40000020},
        {"nothing here", 0},
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseFontFlags(c.text), c.flags) << c.text;
    EXPECT_EQ(ParseFontFlags(nullptr), 0u);
}

TEST(SetTextFont, SpreadsTheRowsOverTheHeight) {
    TextBench bench;
    TextWindow& w = bench.window(480, 300);
    EXPECT_EQ(w.rows, 11);
    EXPECT_EQ(w.lineHeight, 27) << "26 from 24 x 1.1, then 300 / 11";
    EXPECT_EQ(w.columns, 20);
    EXPECT_EQ(w.charWidth, 24);

    // With this flag the line keeps its 26 pixels: 11 rows take 286 of the 300, and the rest stays
    // empty below.
    TextWindow& kept = bench.window(480, 300, 24, font_flag::NotAutoHeight);
    EXPECT_EQ(kept.rows, 11);
    EXPECT_EQ(kept.lineHeight, 26);

    TextWindow& low = bench.window(480, 10);
    EXPECT_EQ(low.rows, 1) << "a window lower than a line still has a row";

    // The last argument gives the line height directly instead of 1.1 times the size: 300 / 40 = 7
    // rows, then spread to 300 / 7 = 42.
    TextWindow& given = bench.window(480, 300, 24, font_flag::Proportional, 40);
    EXPECT_EQ(given.rows, 7);
    EXPECT_EQ(given.lineHeight, 42);

    // A size of 0 must not divide by zero.
    TextWindow& zero = bench.window(480, 300, 0);
    // 300 rows in 300 pixels means that the line height has become 1, the least that can be
    // divided by.
    EXPECT_EQ(zero.rows, 300);
}

TEST(SetTextFont, ASecondSizeAtTheEndsOfTheRangeGivesTheShortestLine) {
    // The default line is 1.1 times the second size, which leaves the 32-bit range there.
    TextBench bench;
    // INT32_MAX x 1.1 is about 2362 million, above the largest 32-bit value of about 2147 million.
    // -2145000000 is inside the range itself but leaves it at the bottom once multiplied. All
    // three must end at a line of 1, not at a wrapped height.
    for (const int32_t size2 : {INT32_MAX, INT32_MIN, -2145000000}) {
        TextWindow& w = bench.window(480, 300, 24, font_flag::NotAutoHeight);
        SetTextFont(w, 24, size2, test::kGothicFace, font_flag::NotAutoHeight, 0xFFFFFF, 0, 0, 0);
        EXPECT_EQ(w.lineHeight, 1) << size2;
        EXPECT_EQ(w.rows, 300) << size2;
    }
}

TEST(SetTextFont, AnUnknownFaceFallsBackToPGothic) {
    TextBench bench;
    TextWindow& w = bench.window(480, 300);
    // An unknown face is no failure: the call still returns true and the window has a font to draw
    // with.
    ASSERT_TRUE(
        SetTextFont(w, 24, 24, "NoSuchFaceAnywhere", font_flag::Proportional, 0xFFFFFF, 0, 0, 0));
    ASSERT_TRUE(w.font);
    EXPECT_EQ(w.font->face().family, "IPAPGothic");
}

// The name serves both as the golden's name and as the test's, so it must be unique and hold only
// letters, digits and underscores. The choice of renderer is separate from the flags, so a new
// case has to set both to match.
struct GoldenCase {
    const char* name;
    uint32_t flags;
    bool antiAliased;
};

class GlyphGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GlyphGolden, RunMatchesItsGolden) {
    const GoldenCase& c = GetParam();
    TextBench bench;
    TextWindow& w = bench.window(200, 40, 24, c.flags);
    Canvas canvas(160, 36);
    const std::string run = sjis("あア漢 Ag、");
    const PixelRect all = canvas.view().fullRect();
    // Both renderers take the same arguments. The length counts bytes, not characters: the run has
    // 7 characters but 11 bytes, as the kana, the kanji and the comma take two each in Shift_JIS.
    // Starting at 4,4 leaves room around the glyphs for the frame.
    if (c.antiAliased) {
        DrawTextRun(w, canvas.view(), 4, 4, all, run.c_str(), static_cast<int32_t>(run.size()),
                    c.flags, kTextColour, kShadowColour, kFrameColour);
    } else {
        DrawTextRunPlain(w, canvas.view(), 4, 4, all, run.c_str(), static_cast<int32_t>(run.size()),
                         c.flags, kTextColour, kShadowColour, kFrameColour);
    }
    std::string message;
    EXPECT_TRUE(test::matchesGolden(kGoldenDir, c.name, canvas.image(), &message)) << message;
    // Whatever the golden says, text was drawn and only the colours asked for appear.
    bool text = false;
    // This does not depend on the stored picture, so a blank golden written by a regeneration
    // would not let a blank drawing pass.
    for (uint32_t p : canvas.pixels) text = text || p == kTextColour;
    EXPECT_TRUE(text);
    // The plain renderer blends nothing, so a fifth colour would mean a wrong coverage step.
    // Anti-aliased edges are mixtures and cannot be checked this way.
    if (!c.antiAliased) {
        for (uint32_t p : canvas.pixels) {
            ASSERT_TRUE(p == kBackground || p == kTextColour || p == kShadowColour ||
                        p == kFrameColour)
                << std::hex << p;
        }
    }
}

std::string goldenName(const ::testing::TestParamInfo<GoldenCase>& param) {
    return param.param.name;
}

// In the flags 0x1 is the shadow, 0x2 the frame and 0x20 anti-aliasing. The anti-aliased renderer
// gets all four combinations of shadow and frame, the plain one only none and both.
INSTANTIATE_TEST_SUITE_P(Runs, GlyphGolden,
                         ::testing::Values(GoldenCase{"plain", 0, false},
                                           GoldenCase{"plain_shadow_frame", 0x3, false},
                                           GoldenCase{"antialiased", 0x20, true},
                                           GoldenCase{"antialiased_shadow", 0x21, true},
                                           GoldenCase{"antialiased_frame", 0x22, true},
                                           GoldenCase{"antialiased_shadow_frame", 0x23, true}),
                         goldenName);

TEST(GlyphRender, ShadowThenFrameThenTextOnTop) {
    TextBench bench;
    TextWindow& w = bench.window(200, 40, 24, 0x23);
    // The same character is drawn at the same place with different flags, so the canvases can be
    // compared pixel by pixel: the text alone shows where it covers fully, and the text with
    // shadow shows which shadow pixels the frame may later hide.
    Canvas both(80, 36), textOnly(80, 36), shadowOnly(80, 36);
    const std::string run = sjis("漢");
    const auto n = static_cast<int32_t>(run.size());
    DrawTextRun(w, both.view(), 4, 4, both.view().fullRect(), run.c_str(), n, 0x23, kTextColour,
                kShadowColour, kFrameColour);
    DrawTextRun(w, textOnly.view(), 4, 4, textOnly.view().fullRect(), run.c_str(), n, 0x20,
                kTextColour, kShadowColour, kFrameColour);
    DrawTextRun(w, shadowOnly.view(), 4, 4, shadowOnly.view().fullRect(), run.c_str(), n, 0x21,
                kTextColour, kShadowColour, kFrameColour);
    int full = 0, framed = 0, shadowed = 0;
    for (int32_t y = 0; y < 36; ++y) {
        for (int32_t x = 0; x < 80; ++x) {
            // Where the text covers fully it is on top of everything.
            if (textOnly.at(x, y) == kTextColour) {
                EXPECT_EQ(both.at(x, y), kTextColour);
                ++full;
            }
            if (both.at(x, y) == kFrameColour) ++framed;
            // The shadow shows only where neither text nor frame covers.
            if (shadowOnly.at(x, y) == kShadowColour && both.at(x, y) == kShadowColour) ++shadowed;
        }
    }
    // The counts keep the loop from passing on empty pictures: without a fully covered pixel the
    // comparison above would never run.
    EXPECT_GT(full, 20);
    EXPECT_GT(framed, 20);
    EXPECT_GT(shadowed, 0);
}

TEST(GlyphRender, ASpaceAdvancesWithoutDrawing) {
    TextBench bench;
    TextWindow& w = bench.window(200, 40, 24, 0x20);
    Canvas plain(80, 36), spaced(80, 36);
    const std::string a = sjis("あ"), sa = sjis(" あ");
    DrawTextRun(w, plain.view(), 4, 4, plain.view().fullRect(), a.c_str(), 2, 0x20, kTextColour, 0,
                0);
    DrawTextRun(w, spaced.view(), 4, 4, spaced.view().fullRect(), sa.c_str(), 3, 0x20, kTextColour,
                0, 0);
    const int32_t space = w.font->textExtent(" ");
    // With an advance of 0 both pictures would be the same and the shifted comparison would prove
    // nothing.
    ASSERT_GT(space, 0);
    for (int32_t y = 0; y < 36; ++y) {
        // The picture with the space must be the plain one moved right by the advance. The bound
        // on x keeps the shifted column inside the canvas.
        for (int32_t x = 0; x + space < 80; ++x) {
            ASSERT_EQ(spaced.at(x + space, y), plain.at(x, y)) << x << "," << y;
        }
        // The run starts at 4 and the glyph only after the space, so nothing may be inked to the
        // left of space + 4.
        for (int32_t x = 0; x < space + 4; ++x) ASSERT_EQ(spaced.at(x, y), kBackground);
    }
}

TEST(GlyphRender, WritesOnlyInsideTheClipAndTheImage) {
    TextBench bench;
    TextWindow& w = bench.window(200, 40, 24, 0x23);
    Canvas canvas(60, 30);
    const std::string run = sjis("漢字漢字漢字");
    // Right and bottom are exclusive: the clip covers columns 10 to 39 and rows 5 to 19. It is
    // smaller than the canvas, so a write that respects only the image's edges is caught too.
    const PixelRect clip{10, 5, 40, 20};
    // Partly outside the image on the left and at the top as well.
    DrawTextRun(w, canvas.view(), -8, -6, clip, run.c_str(), static_cast<int32_t>(run.size()), 0x23,
                kTextColour, kShadowColour, kFrameColour);
    bool inside = false;
    for (int32_t y = 0; y < 30; ++y) {
        for (int32_t x = 0; x < 60; ++x) {
            const bool in = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
            // The pixels lie row after row in one array, so a write at x = -1 would land on the
            // last pixel of the row above. Checking the whole canvas outside the clip finds that
            // as well.
            if (!in) {
                ASSERT_EQ(canvas.at(x, y), kBackground) << x << "," << y;
            }
            inside = inside || (in && canvas.at(x, y) != kBackground);
        }
    }
    // A renderer that draws nothing would pass the check above, so something must have changed
    // within the clip.
    EXPECT_TRUE(inside);
}

TEST(GlyphRender, ALineOfAnyHeightDrawsTheSamePixels) {
    // The run maps are as high as the line: a huge line clears and blends only the rows that
    // glyphs wrote, and a second run shows nothing of the first.
    const std::string first = sjis("漢字"), second = sjis("あ");
    std::vector<uint32_t> expected[2];
    // 40 has to come first, since its pictures are what the taller lines are compared with. The
    // window is as high as one line, which gives one row and leaves the line height as asked.
    for (const int32_t line : {40, 600, 30000}) {
        TextBench bench;
        TextWindow& w = bench.window(200, line, 24, 0x23, line);
        ASSERT_EQ(w.lineHeight, line);
        Canvas a(80, 36), b(80, 36);
        DrawTextRun(w, a.view(), 4, 4, a.view().fullRect(), first.c_str(),
                    static_cast<int32_t>(first.size()), 0x23, kTextColour, kShadowColour,
                    kFrameColour);
        // The second run uses the same window and maps but is narrower than the first, so coverage
        // left by the first would show to the right of it.
        DrawTextRun(w, b.view(), 4, 4, b.view().fullRect(), second.c_str(),
                    static_cast<int32_t>(second.size()), 0x23, kTextColour, kShadowColour,
                    kFrameColour);
        if (line == 40) {
            expected[0] = a.pixels;
            expected[1] = b.pixels;
            continue;
        }
        EXPECT_TRUE(a.pixels == expected[0]) << line;
        EXPECT_TRUE(b.pixels == expected[1]) << line;
        // Nothing outside the rows the second run wrote is left in the maps.
        const GreyMap& map = bench.text.glyphs.coverage;
        ASSERT_LT(map.top, map.bottom);
        // The rows from top up to but not including bottom are those the run wrote. They must stay
        // few even when the line is 30000 high, or each short run would cost the time of the whole
        // map.
        EXPECT_LT(map.bottom - map.top, 40);
        // The probes are the map's first and last rows and the rows next to the written range. The
        // check below drops those outside the map or inside the range: with top at 0, both 0 and
        // -1 are passed over.
        for (int32_t y : {0, map.top - 1, map.bottom, line - 1}) {
            if (y < 0 || y >= map.height || (y >= map.top && y < map.bottom)) continue;
            for (int32_t x = 0; x < map.width; ++x) ASSERT_EQ(map.bytes[y * size_t(map.width) + x], 0);
        }
    }
}

TEST(GlyphRender, ARunWhoseFrameMapCannotBeHadHasNoFrame) {
    // 8192 x 8192 bytes of coverage are the most a map may have; the frame map is 3 larger each
    // way. The frame of the earlier run is still in it and must not be drawn again.
    TextBench bench;
    TextWindow& small = bench.window(200, 40, 24, 0x23);
    // The width 8168 plus one character of 24 makes 8192, so the coverage map just fits while a
    // frame map of 8195 each way does not. The two assertions below hold these sums in place:
    // another line height or character width would miss the limit.
    TextWindow& huge = bench.window(8192 - 24, 8192, 24, 0x23, 8192);
    ASSERT_EQ(huge.lineHeight, 8192);
    ASSERT_EQ(huge.charWidth, 24);
    const std::string wide = sjis("漢字漢字"), dot = sjis("、");
    Canvas before(120, 36), after(120, 36), plain(120, 36);
    // This run must come first and be the wider one: it fills the frame map, and a stale frame
    // would stand out beside the single comma drawn next.
    DrawTextRun(small, before.view(), 4, 4, before.view().fullRect(), wide.c_str(),
                static_cast<int32_t>(wide.size()), 0x23, kTextColour, kShadowColour, kFrameColour);
    DrawTextRun(huge, after.view(), 4, 4, after.view().fullRect(), dot.c_str(),
                static_cast<int32_t>(dot.size()), 0x23, kTextColour, kShadowColour, kFrameColour);
    // The picture to expect is drawn with 0x21, the same flags without the frame bit.
    DrawTextRun(small, plain.view(), 4, 4, plain.view().fullRect(), dot.c_str(),
                static_cast<int32_t>(dot.size()), 0x21, kTextColour, kShadowColour, kFrameColour);
    int framed = 0;
    // This shows that the earlier run did leave a frame behind that could be drawn again by
    // mistake.
    for (uint32_t p : before.pixels) framed += p == kFrameColour;
    EXPECT_GT(framed, 20);
    // The text and its shadow as without a frame.
    EXPECT_TRUE(after.pixels == plain.pixels);
}

TEST(GlyphRender, DrawsAtSixteenAndTwentyFourBits) {
    TextBench bench;
    TextWindow& w = bench.window(200, 40, 24, 0x20);
    const std::string run = sjis("漢");
    for (const PixelFormat& format : {PixelFormat::rgb565(), PixelFormat::bgr24()}) {
        const int32_t bpp = format.bytesPerPixel();
        // Four bytes a pixel is more than either format needs, so one size serves both. The zero
        // fill is the black background, so white can only come from the text.
        std::vector<uint8_t> bytes(static_cast<size_t>(40) * 36 * 4, 0);
        SurfaceView v;
        v.pixels = bytes.data();
        // Rows are rounded up to a multiple of 4 bytes: 80 at 16 bits and 120 at 24, which both
        // are already.
        v.pitch = (40 * bpp + 3) & ~3;
        v.width = 40;
        v.height = 36;
        v.format = format;
        DrawTextRun(w, v, 4, 4, v.fullRect(), run.c_str(), 2, 0x20, 0xFFFFFF, 0, 0);
        const uint32_t white = format.convertCoverageColour(0xFFFFFF);
        int whites = 0;
        for (int32_t y = 0; y < 36; ++y) {
            for (int32_t x = 0; x < 40; ++x) {
                uint32_t p = 0;
                // A pixel of 2 or 3 bytes may lie at an address unfit for a 32-bit read, so it is
                // copied. The bytes not copied stay zero, which the comparison with the converted
                // white needs.
                std::memcpy(&p, bytes.data() + y * v.pitch + x * bpp, static_cast<size_t>(bpp));
                whites += p == white;
            }
        }
        EXPECT_GT(whites, 20) << format.bitsPerPixel;
    }
}

}  // namespace
}  // namespace tov
