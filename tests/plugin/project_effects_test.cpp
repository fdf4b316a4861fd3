// Tests of the project's own effect module, loaded like any game's effect module.
#include <gtest/gtest.h>

#include <vector>

#include "plugin/effect_host.h"
#include "support/plugin_fixture.h"

namespace tov {
namespace {

using test::PluginFixture;

// Loads the project's effect module through the host and checks its transitions by counting
// pixels. Pictures holds a shown picture filled with 0x11 and a new one filled with 0xEE, so the
// bytes in the shown buffer tell how far a transition has come. Its params() builds a record
// pointing into those buffers, which must therefore outlive it. Loaded installs and loads the
// module; a test then finds an effect by name, calls InitEffect, and passes the same record on to
// Effect or EndEffect.
struct Pictures {
    // Rows are padded to four bytes: 9 pixels at 24 bits take 27 and get 28. Members are
    // initialised in the order they are declared, so pitch must stay declared ahead of the two
    // buffers sized from it.
    Pictures(int bpp_, int width_, int height_)
        : bpp(bpp_),
          width(width_),
          height(height_),
          pitch((width_ * bpp_ / 8 + 3) & ~3),
          shown(static_cast<size_t>(pitch) * height_, 0x11),
          fresh(static_cast<size_t>(pitch) * height_, 0xEE) {}
    // 1 when pixel (x, y) of the shown picture is the new one's.
    int isNew(int x, int y) const { return shown[y * pitch + x * (bpp / 8)] == 0xEE ? 1 : 0; }
    int countNew() const {
        int n = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) n += isNew(x, y);
        return n;
    }
    // The new picture goes in the second slot, which fits an effect that asks for no saved copy. A
    // frames value of 0 leaves the length to the effect, which sets 30.
    abi::EffectParams params(uint16_t index, int16_t frames) {
        abi::EffectParams p{};
        p.nameIndex = index;
        p.param1 = frames;
        p.bitsPerPixel = static_cast<int16_t>(bpp);
        p.width = static_cast<int16_t>(width);
        p.height = static_cast<int16_t>(height);
        p.shownPixels = shown.data();
        p.shownPitch = static_cast<uint32_t>(pitch);
        p.secondPixels = fresh.data();
        p.secondPitch = static_cast<uint32_t>(pitch);
        p.speed = 1.0f;
        return p;
    }
    int bpp, width, height, pitch;
    std::vector<uint8_t> shown, fresh;
};

struct Loaded {
    Loaded() {
        // The module must be in the game's folder before loadEffects looks for it.
        game.installModule(std::string(TOV_BINARY_DIR) + "/plugins/tov_effects.tdl",
                           "tov_effects.tdl");
        loadEffects(effects);
    }
    // Runs before the members are destroyed, so the effects are released while the game fixture
    // still exists.
    ~Loaded() { releaseEffects(effects); }
    PluginFixture game;
    EffectSystemEntry effects;
};

TEST(ProjectEffects, ModuleListsItsEffects) {
    Loaded loaded;
    // The count is exact, so adding an effect to the module means changing it here.
    ASSERT_EQ(loaded.effects.table.size(), 10u);
    for (const char* name : {"WipeRight", "WipeDown", "Blinds"})
        EXPECT_NE(findEffect(loaded.effects, name), nullptr) << name;
    EXPECT_EQ(findEffect(loaded.effects, "blinds")->index, 2);
}

TEST(ProjectEffects, WipeRightUncoversColumnsAtEveryDepth) {
    Loaded loaded;
    EffectEntry* wipe = findEffect(loaded.effects, "WipeRight");
    ASSERT_NE(wipe, nullptr);
    for (int bpp : {16, 24, 32}) {
        Pictures pictures(bpp, 8, 2);
        abi::EffectParams p = pictures.params(wipe->index, 4);
        ASSERT_EQ(wipe->InitEffect(&p), 1);
        EXPECT_EQ(p.flags, 0);
        // Effect answers 1 while frames remain. Four frames over 8 columns uncover 2 each, and 2
        // columns of 2 rows make the 4 new pixels counted below.
        EXPECT_EQ(wipe->Effect(&p), 1);  // a quarter: two columns
        EXPECT_EQ(pictures.countNew(), 4) << bpp;
        EXPECT_EQ(pictures.isNew(1, 1), 1);
        EXPECT_EQ(pictures.isNew(2, 0), 0);
        EXPECT_EQ(wipe->Effect(&p), 1);
        EXPECT_EQ(wipe->Effect(&p), 1);
        EXPECT_EQ(wipe->Effect(&p), 0);  // done after the fourth frame
        EXPECT_EQ(pictures.countNew(), 16) << bpp;
    }
}

TEST(ProjectEffects, EndShowsTheNewPictureAndBadRecordsAreHarmless) {
    Loaded loaded;
    for (const char* name : {"WipeDown", "Blinds"}) {
        EffectEntry* effect = findEffect(loaded.effects, name);
        ASSERT_NE(effect, nullptr);
        Pictures pictures(32, 3, 40);
        abi::EffectParams p = pictures.params(effect->index, 0);
        ASSERT_EQ(effect->InitEffect(&p), 1);
        EXPECT_EQ(p.param1, 30);
        EXPECT_EQ(effect->Effect(&p), 1);
        // One frame of thirty must leave part of the old picture, or the check after EndEffect
        // would prove nothing.
        EXPECT_LT(pictures.countNew(), 3 * 40);
        EXPECT_EQ(effect->EndEffect(&p), 0);
        EXPECT_EQ(pictures.countNew(), 3 * 40) << name;

        // With no new picture and a depth of 12 bits the calls must still return. InitEffect's
        // answer is left unchecked here.
        abi::EffectParams broken = pictures.params(effect->index, 2);
        broken.secondPixels = nullptr;
        broken.bitsPerPixel = 12;
        effect->InitEffect(&broken);
        EXPECT_EQ(effect->EndEffect(&broken), 0);
        EXPECT_EQ(effect->Effect(nullptr), 0);
    }
}

TEST(ProjectEffects, EachTransitionAsksForWhatItNeedsAndEndsOnTheNewPicture) {
    Loaded loaded;
    const struct {
        const char* name;
        uint16_t flags;
    } cases[] = {{"WipeRight", 0},
                 {"WipeLeft", 0},
                 {"WipeUp", 0},
                 {"WipeDown", 0},
                 {"Blinds", 0},
                 {"ZoomIn", 0},
                 {"CrossFade", abi::kEffectNeedsSavedCopy},
                 {"Mosaic", abi::kEffectNeedsSavedCopy},
                 {"MaskWipe", abi::kEffectNeedsSavedCopy | abi::kEffectNeedsMask}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EffectEntry* e = findEffect(loaded.effects, c.name);
        ASSERT_NE(e, nullptr);
        for (int bpp : {16, 24, 32}) {
            // Nine pixels leave padding at the end of a row at 16 and 24 bits, so an effect that
            // took rows as packed would miss pixels.
            Pictures pictures(bpp, 9, 5);
            Pictures old(bpp, 9, 5);
            abi::EffectParams p = pictures.params(e->index, 0);
            ASSERT_EQ(e->InitEffect(&p), 1);
            EXPECT_EQ(p.flags, c.flags);
            EXPECT_EQ(p.param1, 30);
            if (p.flags & abi::kEffectNeedsSavedCopy) {
                // Without the copy it asked for, it touches nothing.
                p.flags = 0;
                EXPECT_EQ(e->EndEffect(&p), 0);
                EXPECT_EQ(pictures.countNew(), 0);
                p.flags = c.flags;
                // With a saved copy the slots shift: the old picture takes the second and the new
                // one moves to the third. The move comes first, since the second slot is
                // overwritten just after.
                p.thirdPixels = p.secondPixels;
                p.thirdPitch = p.secondPitch;
                p.secondPixels = old.shown.data();
            }
            // A missing mask record: the new picture at once rather than nothing.
            p.mask = nullptr;
            EXPECT_EQ(e->EndEffect(&p), 0);
            // 9 * 5 = 45, the whole picture.
            EXPECT_EQ(pictures.countNew(), 45) << bpp;
        }
    }
}

}  // namespace
}  // namespace tov
