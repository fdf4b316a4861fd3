// Tests of the effect table and of the built-in cross-fade "MixBlend" with its blend.
#include "plugin/effect_host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "plugin/mix_blend.h"
#include "plugin_modules.h"
#include "support/plugin_fixture.h"

namespace tov {
namespace {

using test::PluginFixture;
using test::testModule;

// Checks the effect table and the cross-fade that is built into it. loadEffects puts MixBlend
// first and appends the effects of the modules it finds, and findEffect looks them up by name. The
// blend is compared with expected pixels worked out by hand, and its arithmetic also with a
// separate formula, on small pictures held in memory. An effect runs as init, then repeated steps
// until a step returns 0, or an early end. Partial blends draw alternate rows and remember which
// is next in state shared between calls, so tests reset that toggle before they depend on it.
TEST(EffectHost, TableStartsWithMixBlendThenEveryEffectModule) {
    PluginFixture game;
    game.installModule(testModule("effect_unnamed"), "a_unnamed.tdl");  // no GetDllNames
    game.installModule(testModule("effect_pair"), "b_pair.tdl");
    game.installModule(testModule("draw_first"), "c_draw.tdl");  // another kind
    EffectSystemEntry effects;
    ASSERT_EQ(loadEffects(effects), 1);
    EXPECT_EQ(effects.loaded, 1);
    ASSERT_EQ(effects.table.size(), 3u);
    EXPECT_STREQ(effects.table[0].name, "MixBlend");
    EXPECT_EQ(effects.table[0].module, nullptr);
    EXPECT_STREQ(effects.table[1].name, "TestWipe");
    // The index counts within the module, not within the table: TestWipe is 0 though it stands at
    // position 1.
    EXPECT_EQ(effects.table[1].index, 0);
    EXPECT_EQ(test::moduleId(effects.table[1].module.get()), 11);
    EXPECT_STREQ(effects.table[2].name, "TestFlash");
    EXPECT_EQ(effects.table[2].index, 1);
    // The second effect of a module stays usable only while the entry that owns the library lives,
    // so the entries have to be released together.
    EXPECT_EQ(effects.table[2].module, nullptr);  // borrowed from the first entry

    EffectEntry* flash = findEffect(effects, "testflash");
    ASSERT_EQ(flash, &effects.table[2]);
    abi::EffectParams params{};
    // One module serves several effects through the same functions, so the caller must pass the
    // index for it to know which is meant.
    params.nameIndex = flash->index;
    EXPECT_EQ(flash->InitEffect(&params), 1);
    // Module id 11 and index 1 give 1101, which proves that the call reached the right library
    // with the right effect.
    EXPECT_EQ(params.param3, 11 * 100 + 1);
    EXPECT_EQ(findEffect(effects, "mixblend"), &effects.table[0]);
    EXPECT_EQ(findEffect(effects, "Fade"), nullptr);
    EXPECT_EQ(findEffect(effects, nullptr), nullptr);
    releaseEffects(effects);
    EXPECT_TRUE(effects.table.empty());
}

TEST(EffectHost, WithoutAPlugInDirectoryMixBlendIsAlone) {
    PluginFixture game;
    EffectSystemEntry effects;
    // A missing directory is no failure here: the load still returns 1 with the built-in effect in
    // place.
    ASSERT_EQ(loadEffects(effects), 1);
    ASSERT_EQ(effects.table.size(), 1u);
    EXPECT_EQ(effects.table[0].Effect, &mixBlendEffect);
}

// The channel arithmetic written out from the formula, on shifted channel values.
uint32_t mixChannels(uint32_t o, uint32_t n, int level, const uint32_t (&masks)[3]) {
    uint32_t out = 0;
    for (uint32_t mask : masks) {
        // Finds the lowest set bit of the mask. The search needs a mask with at least one bit set,
        // otherwise it has nothing to stop at.
        int shift = 0;
        while (!((mask >> shift) & 1)) ++shift;
        const int oc = static_cast<int>((o & mask) >> shift);
        const int nc = static_cast<int>((n & mask) >> shift);
        int diff = (nc - oc) * level;
        // C++ division rounds toward zero, so negative values are rounded by hand. From 0x10 to
        // 0x0F at level 1 the difference is -1, and -((1 + 255) / 256) is -1, which gives 0x0F;
        // plain division would leave 0x10.
        int step = diff >= 0 ? diff / 256 : -((-diff + 255) / 256);  // toward minus infinity
        // For levels 0 to 256 the sum lies between the old and the new channel value, so it cannot
        // spill into the neighbouring channel and needs no masking.
        out |= static_cast<uint32_t>(oc + step) << shift;
    }
    return out;
}

// A small picture in memory that owns its bytes. The constructor calls pitch() to size the buffer,
// which reads bpp and width, so these must stay declared before bytes: members are initialised in
// the order of declaration.
struct Picture {
    int bpp;
    int width;
    int height;
    std::vector<uint8_t> bytes;
    // Rows are padded to a multiple of 4 bytes: one 24-bit pixel takes 3 bytes but the row takes
    // 4.
    uint32_t pitch() const { return static_cast<uint32_t>((width * bpp / 8 + 3) & ~3); }
    Picture(int bpp_, int width_, int height_)
        : bpp(bpp_), width(width_), height(height_), bytes(pitch() * height_, 0) {}
    // Stores the lowest byte first, so a 24-bit 0x302010 becomes 10 20 30 in memory, that is blue,
    // green, red. get() reads it back in the same order.
    void set(int x, int y, uint32_t v) {
        uint8_t* p = bytes.data() + y * pitch() + x * (bpp / 8);
        for (int i = 0; i < bpp / 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
    uint32_t get(int x, int y) const {
        const uint8_t* p = bytes.data() + y * pitch() + x * (bpp / 8);
        uint32_t v = 0;
        for (int i = 0; i < bpp / 8; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
        return v;
    }
    // Lends the bytes without copying them, so the picture must outlive the view. The key is given
    // as a 24-bit colour whatever the depth of the picture.
    BlendPicture view(uint32_t key) const { return {bytes.data(), pitch(), key}; }
};

abi::PixelFormatRecord formatOf(int bpp, uint32_t r, uint32_t g, uint32_t b) {
    abi::PixelFormatRecord f{};
    f.size = sizeof f;
    f.bitCount = static_cast<uint32_t>(bpp);
    f.redMask = r;
    f.greenMask = g;
    f.blueMask = b;
    return f;
}

TEST(MixBlend, ChannelArithmeticAt16_24And32Bits) {
    struct Case {
        int bpp;
        uint32_t r, g, b;  // masks (24 bits: blue, green, red bytes)
        uint32_t old, fresh;
        int level;
        uint32_t expected;
    };
    const Case cases[] = {
        {32, 0xFF0000, 0xFF00, 0xFF, 0x102030, 0x305070, 128, 0x203850},
        {32, 0xFF0000, 0xFF00, 0xFF, 0x000010, 0x00000F, 1, 0x00000F},    // rounds down
        {32, 0xFF0000, 0xFF00, 0xFF, 0xFFFFFF, 0x000001, 255, 0x000001},  // -254.004 -> -255
        {16, 0xF800, 0x07E0, 0x001F, 0x0841, 0xF81F, 128, 0x8030},        // 5-6-5
        {16, 0x7C00, 0x03E0, 0x001F, 0x0421, 0x7FFF, 64, 0x2108},         // 5-5-5
        {24, 0xFF0000, 0xFF00, 0xFF, 0x302010, 0x400020, 192, 0x3C081C},
    };
    for (const Case& c : cases) {
        const uint32_t masks[3] = {c.r, c.g, c.b};
        // Checks the table against the formula first, so a wrong expected value is not mistaken
        // for a fault in the blend.
        EXPECT_EQ(mixChannels(c.old, c.fresh, c.level, masks), c.expected) << "formula";
        Picture old(c.bpp, 1, 1), fresh(c.bpp, 1, 1), dst(c.bpp, 1, 1);
        old.set(0, 0, c.old);
        fresh.set(0, 0, c.fresh);
        const abi::PixelFormatRecord format = formatOf(c.bpp, c.r, c.g, c.b);
        // The picture has a single row, and a partial level skips every other row. Without the
        // reset an earlier blend could leave row 0 as the skipped one.
        resetMixBlendRowToggle();
        // The green key matches none of the pixels in the table, so no case is decided by
        // transparency.
        mixBlend(dst.bytes.data(), dst.pitch(), old.view(0x00FF00), fresh.view(0x00FF00), 1, 1,
                 c.bpp, c.level, &format);
        EXPECT_EQ(dst.get(0, 0), c.expected) << c.bpp << " bits, level " << c.level;
    }
}

TEST(MixBlend, KeysAndEqualPixels) {
    const abi::PixelFormatRecord format = formatOf(16, 0xF800, 0x07E0, 0x001F);
    Picture old(16, 4, 1), fresh(16, 4, 1), dst(16, 4, 1);
    // x 0: the fresh pixel is fresh's key (0x00FF00 at 5-6-5 is 0x07E0): the old one stays.
    old.set(0, 0, 0x1234);
    fresh.set(0, 0, 0x07E0);
    // x 1: equal pixels stay.
    old.set(1, 0, 0x4321);
    fresh.set(1, 0, 0x4321);
    // x 2: the old pixel is old's key (0x0000FF -> 0x001F): the fresh one fades in from black.
    old.set(2, 0, 0x001F);
    fresh.set(2, 0, 0xF800);
    // x 3: a plain mix.
    old.set(3, 0, 0x0000);
    fresh.set(3, 0, 0xFFFF);
    resetMixBlendRowToggle();
    mixBlend(dst.bytes.data(), dst.pitch(), old.view(0x0000FF), fresh.view(0x00FF00), 4, 1, 16, 128,
             &format);
    EXPECT_EQ(dst.get(0, 0), 0x1234u);
    EXPECT_EQ(dst.get(1, 0), 0x4321u);
    EXPECT_EQ(dst.get(2, 0), (15u << 11));  // 31 x 128 >> 8
    // Green has six bits in 5-6-5: 63 x 128 >> 8 is 31, while red and blue give 31 x 128 >> 8 =
    // 15.
    EXPECT_EQ(dst.get(3, 0), (15u << 11) | (31u << 5) | 15u);
}

TEST(MixBlend, PartialLevelsAlternateRowsWholeLevelsCopy) {
    Picture old(32, 2, 3), fresh(32, 2, 3), dst(32, 2, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x) {
            old.set(x, y, 0x000000);
            fresh.set(x, y, 0x0000FE);
        }
    // Captures dst by reference and reads it anew on each call, so it shows the state after the
    // latest blend.
    auto column = [&] {
        std::vector<uint32_t> v;
        for (int y = 0; y < 3; ++y) v.push_back(dst.get(1, y));
        return v;
    };
    resetMixBlendRowToggle();
    mixBlend(dst.bytes.data(), dst.pitch(), old.view(1), fresh.view(1), 2, 3, 32, 128, nullptr);
    EXPECT_EQ(column(), (std::vector<uint32_t>{0x7F, 0, 0x7F}));
    // No reset here: this call continues with the row the previous one skipped. Only row 1
    // changes, to 0xFE x 64 / 256 = 0x3F, and rows 0 and 2 keep 0x7F.
    mixBlend(dst.bytes.data(), dst.pitch(), old.view(1), fresh.view(1), 2, 3, 32, 64, nullptr);
    EXPECT_EQ(column(), (std::vector<uint32_t>{0x7F, 0x3F, 0x7F}));
    mixBlend(dst.bytes.data(), dst.pitch(), old.view(1), fresh.view(1), 2, 3, 32, 256, nullptr);
    EXPECT_EQ(column(), (std::vector<uint32_t>{0xFE, 0xFE, 0xFE}));
    mixBlend(dst.bytes.data(), dst.pitch(), old.view(1), fresh.view(1), 2, 3, 32, 0, nullptr);
    EXPECT_EQ(column(), (std::vector<uint32_t>{0, 0, 0}));
    // Unknown depths and missing pictures draw nothing.
    mixBlend(dst.bytes.data(), dst.pitch(), old.view(1), fresh.view(1), 2, 3, 8, 256, nullptr);
    mixBlend(dst.bytes.data(), dst.pitch(), {nullptr, 0, 0}, fresh.view(1), 2, 3, 32, 256, nullptr);
    // Both calls above asked for level 256, so a blend that drew would have left 0xFE in the rows.
    EXPECT_EQ(column(), (std::vector<uint32_t>{0, 0, 0}));
}

TEST(MixBlend, InitSetsTheFrameCountAndStep) {
    struct Case {
        int16_t frames;
        int16_t writtenBack;
        float step;
    };
    // Zero and negative counts become 60, and the count in use is written back. One frame gets a
    // step of 65536 instead of 256, so even a speed of 1/256 reaches the full level in a single
    // step.
    for (const Case& c : {Case{0, 60, 256.0f / 60}, Case{1, 1, 65536.0f}, Case{4, 4, 64.0f},
                          Case{-5, 60, 256.0f / 60}}) {
        abi::EffectParams p{};
        p.param1 = c.frames;
        p.flags = 0;
        EXPECT_EQ(mixBlendInitEffect(&p), 1);
        EXPECT_EQ(p.flags, abi::kEffectNeedsSavedCopy);
        EXPECT_EQ(p.param1, c.writtenBack);
        EXPECT_EQ(p.state54[0], 256);
        EXPECT_EQ(p.state54[1], 0);
        EXPECT_EQ(p.state64[0], 0.0f);
        EXPECT_FLOAT_EQ(p.state64[1], c.step) << c.frames;
    }
    EXPECT_EQ(mixBlendInitEffect(nullptr), 0);
}

TEST(MixBlend, EffectFadesOverTheFramesAndEndShowsTheNewPicture) {
    Picture shown(32, 1, 2), saved(32, 1, 2), fresh(32, 1, 2);
    for (int y = 0; y < 2; ++y) fresh.set(0, y, 0x0000C0);
    abi::EffectParams p{};
    p.param1 = 4;
    p.bitsPerPixel = 32;
    p.width = 1;
    p.height = 2;
    // With 4 frames the step is 256 / 4 = 64 levels at speed 1, and the level starts at 0.
    mixBlendInitEffect(&p);
    p.shownPixels = shown.bytes.data();
    p.shownPitch = shown.pitch();
    p.secondPixels = saved.bytes.data();
    p.secondPitch = saved.pitch();
    p.secondKey = 0x00FF00;
    p.thirdPixels = fresh.bytes.data();
    p.thirdPitch = fresh.pitch();
    p.thirdKey = 0x00FF00;
    resetMixBlendRowToggle();

    p.speed = 0.01f;  // a small step: the whole level stays 0, nothing is drawn
    EXPECT_EQ(mixBlendEffect(&p), 1);
    // The level keeps its fraction, 0.01 x 64 = 0.64. Since nothing was drawn the row toggle has
    // not moved either, and the next step still begins with the first row.
    EXPECT_FLOAT_EQ(p.state64[0], 0.64f);
    EXPECT_EQ(shown.get(0, 0), 0u);
    p.speed = 1.0f;  // level 64: the first row
    EXPECT_EQ(mixBlendEffect(&p), 1);
    // The level is now 64.64, of which the blend uses 64: 0xC0 becomes 0x30. The second row waits
    // for the next step.
    EXPECT_EQ(shown.get(0, 0), 0xC0u * 64 / 256);
    EXPECT_EQ(shown.get(0, 1), 0u);
    EXPECT_EQ(mixBlendEffect(&p), 1);  // level 128: the second row
    EXPECT_EQ(shown.get(0, 1), 0xC0u * 128 / 256);
    p.speed = 2.0f;  // past the end: capped at 256, the new picture, finished
    EXPECT_EQ(mixBlendEffect(&p), 0);
    EXPECT_EQ(shown.get(0, 0), 0xC0u);
    EXPECT_EQ(shown.get(0, 1), 0xC0u);

    // Cut short half way: the end shows the final picture at once.
    std::memset(shown.bytes.data(), 0, shown.bytes.size());
    // A new init sets the level back to 0, so the same parameters can be used for a second run.
    mixBlendInitEffect(&p);
    p.speed = 1.0f;
    EXPECT_EQ(mixBlendEffect(&p), 1);
    EXPECT_EQ(mixBlendEndEffect(&p), 0);
    EXPECT_EQ(shown.get(0, 0), 0xC0u);
    EXPECT_EQ(shown.get(0, 1), 0xC0u);
    // The end also moves the level to its full value, leaving the same state as a fade that ran to
    // completion.
    EXPECT_FLOAT_EQ(p.state64[0], 256.0f);
}

}  // namespace
}  // namespace tov
