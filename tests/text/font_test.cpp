// Tests of the platform fonts: face look-up by Windows name, the Windows cell height, glyphs
// with 65 levels, extents with the fit, and the glyph cache.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "support/text_window_fixture.h"

namespace tov {
namespace {

using test::sjis;

std::unique_ptr<platform::Font> gothic(int32_t height) {
    platform::FontRequest request;
    const std::string face = sjis("ＭＳ ゴシック");
    request.face = face;
    request.height = height;
    return platform::Font::create(request);
}

TEST(Fonts, WindowsFacesMapToTheirIpaStandIns) {
    struct Case {
        const char* windowsName;
        const char* family;
    };
    const Case cases[] = {
        {"ＭＳ ゴシック", "IPAGothic"}, {"ＭＳ Ｐゴシック", "IPAPGothic"},
        {"ＭＳ 明朝", "IPAMincho"},     {"ＭＳ Ｐ明朝", "IPAPMincho"},
        {"ms pgothic", "IPAPGothic"},   {"IPAMincho", "IPAMincho"},
    };
    for (const Case& c : cases) {
        std::optional<platform::FaceMatch> m = platform::findFace(sjis(c.windowsName));
        ASSERT_TRUE(m) << c.windowsName;
        EXPECT_EQ(m->family, c.family) << c.windowsName;
    }
    EXPECT_FALSE(platform::findFace("No Such Face At All"));
    // The fall-back face is whatever the system has for Japanese; it must exist.
    EXPECT_TRUE(platform::findFace(""));
}

TEST(Fonts, AnswersStayRightPastAnyNumberOfNamesAsked) {
    // Answers are remembered up to a bound; a script naming ever new faces passes it many times.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 300; ++i) {
            ASSERT_FALSE(platform::findFace("No Such Face " + std::to_string(i))) << i;
            if (i % 97 != 0) continue;
            const auto m = platform::findFace(sjis("ＭＳ Ｐ明朝"));
            ASSERT_TRUE(m) << i;
            EXPECT_EQ(m->family, "IPAPMincho") << i;
            EXPECT_FALSE(m->file.empty());
        }
    }
    EXPECT_TRUE(platform::findFace(""));
}

TEST(Fonts, PositiveHeightIsTheCellNegativeTheEm) {
    // IPAGothic: 2048 units per em, winAscent 1802, winDescent 401 (cell 2203 units).
    auto cell = gothic(24);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->metrics().height, 24);
    EXPECT_EQ(cell->metrics().emPixels, 22);  // 24 x 2048 / 2203 = 22.3
    EXPECT_EQ(cell->metrics().ascent, 20);    // 1802 at that scale = 19.6
    EXPECT_EQ(cell->metrics().descent, 4);
    auto em = gothic(-24);
    ASSERT_TRUE(em);
    EXPECT_EQ(em->metrics().emPixels, 24);
    EXPECT_EQ(em->metrics().height, 26);  // 2203 units at 24 pixels per em = 25.8
    EXPECT_FALSE(gothic(5000)) << "an absurd height is refused";
}

TEST(Fonts, GlyphsHaveSixtyFiveLevelsAndPaddedRows) {
    auto font = gothic(24);
    ASSERT_TRUE(font);
    const std::string a = sjis("あ");
    const uint16_t code = platform::sjisCodeAt(a, 0, nullptr);
    const platform::Glyph* g = font->glyph(code, platform::GlyphMode::Grey);
    ASSERT_TRUE(g);
    EXPECT_GT(g->blackBoxX, 10);
    EXPECT_GT(g->blackBoxY, 10);
    EXPECT_EQ(g->pitch % 4, 0);
    EXPECT_GE(g->pitch, g->blackBoxX);
    EXPECT_EQ(g->size(), static_cast<size_t>(g->pitch) * g->blackBoxY);
    bool full = false, partial = false;
    for (uint8_t v : g->bits) {
        ASSERT_LE(v, 64);
        full = full || v == 64;
        partial = partial || (v > 0 && v < 64);
    }
    EXPECT_TRUE(full);
    EXPECT_TRUE(partial) << "anti-aliased edges";
    EXPECT_EQ(g->advance, 22);
    // The same glyph again is the cached one, not rasterised anew.
    EXPECT_EQ(font->glyph(code, platform::GlyphMode::Grey), g);

    const platform::Glyph* solid = font->glyph(code, platform::GlyphMode::Mono);
    ASSERT_TRUE(solid);
    for (uint8_t v : solid->bits) ASSERT_TRUE(v == 0 || v == 64);

    const platform::Glyph* space = font->glyph(' ', platform::GlyphMode::Grey);
    ASSERT_TRUE(space);
    EXPECT_EQ(space->size(), 0u);
    EXPECT_EQ(space->advance, 11);
}

TEST(Fonts, ExtentAndFitCountWholeCharacters) {
    auto font = gothic(24);
    ASSERT_TRUE(font);
    const std::string text = sjis("あいa");  // 22 + 22 + 11
    int32_t fit = -1;
    EXPECT_EQ(font->textExtent(text, 43, &fit), 55);
    EXPECT_EQ(fit, 2) << "the second character ends at 44";
    font->textExtent(text, 44, &fit);
    EXPECT_EQ(fit, 4);
    font->textExtent(text, 1000, &fit);
    EXPECT_EQ(fit, 5);
    font->textExtent(text, -1, &fit);
    EXPECT_EQ(fit, 0);
    // A lead byte at the very end is a character of its own and does not read past the text.
    EXPECT_GT(font->textExtent(std::string_view(text.data(), 1)), 0);
}

}  // namespace
}  // namespace tov
