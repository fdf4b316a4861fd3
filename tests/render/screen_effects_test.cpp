// Tests of the screen-effect calling sequence on the sprite tree: the prepared state, start, step,
// the ways an effect ends, the fallbacks to "MixBlend" and faulty effect modules.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/host.h"
#include "plugin/discovery.h"
#include "plugin/effect_host.h"
#include "plugin/mix_blend.h"
#include "render/composition.h"
#include "render/screen_effects.h"
#include "render/sprite_commands.h"
#include "render/sprite_tree.h"
#include "script/command_table.h"
#include "script/script_state.h"
#include "support/golden_frames.h"
#include "support/plugin_fixture.h"
#include "support/render_fixture.h"
#include "support/script_harness.h"

namespace tov {
namespace {

using testing::RenderFixture;

// Runs screen effects from the prepared state to their last frame and compares the screen with
// stored frames or with the new scene drawn plainly. A fixture holds a full-screen sprite whose
// child is the scene. Preparing redirects the child to a back image, the new scene is composed
// there, and ending the preparation hands the shown image back before the effect starts. Each
// composed frame then advances the effect by one step. Made-up table entries stand for faulty
// modules, and a second fixture starts effects through script commands.
constexpr int kWidth = 48, kHeight = 32;
constexpr uint32_t kKey = 0x00FF00;

uint32_t rgb(int r, int g, int b) {
    return static_cast<uint32_t>((r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF));
}

// Blue is fixed at 90, so no pixel of the old scene equals the key colour.
uint32_t oldScene(int x, int y) {
    return rgb(40 + x * 4, 200 - y * 5, 90);
}
uint32_t newScene(int x, int y) {
    // The hole is 6 x 4 pixels. Outside it blue stays between 180 and 239, so no other pixel is
    // keyed.
    if (x >= 20 && x < 26 && y >= 10 && y < 14) return kKey;  // a hole: keyed pixels fade in
    return rgb(230 - x * 3, 30 + y * 6, 180 + (x + y) % 60);
}

// Entries a faulty module would give: one that never finishes, one with garbage flags, one that
// asks for a mask.
int32_t TOV_STDCALL neverInit(abi::EffectParams* p) {
    // Flags of 0 ask for nothing, and returning 1 reports success.
    p->flags = 0;
    return 1;
}
// Returning 1 means the effect is still running, so this step by itself would go on without end.
int32_t TOV_STDCALL neverStep(abi::EffectParams*) {
    return 1;
}
int32_t TOV_STDCALL garbageInit(abi::EffectParams* p) {
    p->flags = 0xFFF6;  // neither of the two known requests
    return 1;
}
int32_t TOV_STDCALL maskInit(abi::EffectParams* p) {
    p->flags = abi::kEffectNeedsMask;
    return 1;
}
int32_t TOV_STDCALL copyEnd(abi::EffectParams* p) {
    // The final picture: the new one, whole rows.
    const int bytes = p->bitsPerPixel / 8;
    // Rows are copied one at a time because the two images may have different pitches. At 32 bits
    // a row of 48 pixels is 192 bytes, and any padding after it is left alone.
    for (int y = 0; y < p->height; ++y)
        std::memcpy(static_cast<uint8_t*>(p->shownPixels) + y * p->shownPitch,
                    static_cast<uint8_t*>(p->secondPixels) + y * p->secondPitch,
                    static_cast<size_t>(p->width * bytes));
    return 0;
}

// Appends an entry to the table under the given name. Sprites refer to a running effect by a
// pointer to its entry, so the fixture adds entries before it starts anything.
void addEntry(EffectSystemEntry& table, const char* name, abi::EffectFn init, abi::EffectFn step,
              abi::EffectFn end) {
    EffectEntry e;
    copyName64(e.name, name);
    e.InitEffect = init;
    e.Effect = step;
    e.EndEffect = end;
    table.table.push_back(std::move(e));
}

// A full-screen DRAWME sprite "main" holding a scene child; the screen shows it.
struct EffectScene {
    // With a module: a game directory holding tov_effects.tdl in "DLL" (made before the rest).
    std::unique_ptr<test::PluginFixture> game;
    ScriptState script;  // outlives the sprites, which clear their hold on it when freed
    RenderFixture f;
    RenderState& r;
    EffectSystemEntry table;
    ScreenEffects effects;
    int depth;

    // The members are built in declaration order: the module directory comes first, so that it
    // exists when loadEffects runs, and effects is made from the render state that f owns.
    explicit EffectScene(int bpp, bool withModule = false)
        : game(withModule ? installModule() : nullptr),
          f(bpp, kWidth, kHeight),
          r(f.state()),
          effects(r),
          depth(bpp) {
        r.script = &script;
        r.ports.effect = &effects;
        loadEffects(table);  // "MixBlend"; the test directory has no modules
        addEntry(table, "Never", neverInit, neverStep, copyEnd);
        addEntry(table, "Garbage", garbageInit, neverStep, copyEnd);
        addEntry(table, "NeedsMask", maskInit, neverStep, copyEnd);
        effects.setTable(&table);
        // Frame speed and the row toggle of MixBlend live outside the fixture. Both are reset so
        // that the golden frames do not depend on which test ran before.
        host().frameTimer.appSpeed = 1.0f;
        resetMixBlendRowToggle();
        f.addPicture("old.bmp", kWidth, kHeight, oldScene);
        f.addPicture("new.bmp", kWidth, kHeight, newScene);
        const Rect frame{0, 0, kWidth, kHeight};
        // With DrawMe the sprite has an image of its own that its children draw into; the effects
        // work on that image.
        Sprite* main = CreateSprite(r, "main", "", 0, 0, 0, "", &frame, sprite_flag::DrawMe,
                                    load_option::New | load_option::ClearBlack);
        ShowSprite(r, main);
        scene("old.bmp");
        // The old scene has to reach the image before an effect can start from it.
        compose();
    }
    ~EffectScene() { releaseEffects(table); }

    // Static, because it runs in the initializer list before the other members exist.
    static std::unique_ptr<test::PluginFixture> installModule() {
        auto g = std::make_unique<test::PluginFixture>();
        g->installModule(std::string(TOV_BINARY_DIR) + "/plugins/tov_effects.tdl",
                         "tov_effects.tdl");
        return g;
    }

    Sprite* main() { return FindSprite(r, "main"); }
    void scene(const char* file) {
        // Scenes are found by name, so the previous one is deleted before its successor takes the
        // name.
        if (Sprite* old = FindSprite(r, "scene")) DeleteSpriteTree(r, old);
        Sprite* s = CreateSprite(r, "scene", "main", 0, 0, 0, file, nullptr, 0, load_option::File);
        ShowSprite(r, s);
    }
    // Composes one frame, which is one step of a running effect. A failed ASSERT returns from this
    // function alone; the calling test goes on.
    void compose() {
        ASSERT_EQ(ComposeFrame(r), 1);
        // A click counts for one frame, so it is cleared once the frame has seen it.
        script.input.buttonsPressed = 0;
    }
    std::vector<uint32_t> screen() { return f.colours(r.screen); }
    // SetEffectReady, the new scene built, then Effect.
    int prepareAndStart(const char* name, int p1, int p2 = 0, int p3 = 0) {
        // The order matters. Preparing first keeps the old picture on the screen, composing then
        // puts the new scene into the back image, and EndPreparation returns the shown image to
        // the children before the start. A result of 0 means the preparation or the start was
        // refused.
        if (!PrepareEffect(r, main())) return 0;
        scene("new.bmp");
        compose();
        EndPreparation(r, main());
        return effects.startEffect(*main(), name, p1, p2, p3);
    }
    std::string golden(const char* name) const {
        return std::string("effect_") + name + "_" + std::to_string(depth);
    }
};

// The new scene composed with no effect, for comparison (never while another scene is alive:
// the fixtures share the draw module).
std::vector<uint32_t> newSceneFrame(int depth) {
    EffectScene plain(depth);
    // Replaces the old scene with no effect running, so the frame shows what each effect has to
    // end on.
    plain.scene("new.bmp");
    plain.compose();
    return plain.screen();
}

class Effects : public ::testing::TestWithParam<int> {};

TEST_P(Effects, PreparedSpriteKeepsItsPictureWhileTheNewSceneIsDrawnOffScreen) {
    EffectScene g(GetParam());
    const std::vector<uint32_t> before = g.screen();
    ASSERT_EQ(PrepareEffect(g.r, g.main()), 1);
    EXPECT_TRUE(g.main()->has(sprite_flag::EffectReady));
    g.scene("new.bmp");
    // A child created after the preparation draws into the back image, which is why the frame
    // composed next leaves the screen as it was.
    EXPECT_EQ(FindSprite(g.r, "scene")->target, g.main()->backImage);
    g.compose();
    EXPECT_TRUE(g.screen() == before);
    // Effect gives the children the shown image back before it starts.
    EndPreparation(g.r, g.main());
    EXPECT_FALSE(g.main()->has(sprite_flag::EffectReady));
    EXPECT_EQ(FindSprite(g.r, "scene")->target, g.main()->image);
}

TEST_P(Effects, CrossFadeAtFixedFramesAndItsFallbacks) {
    const std::vector<uint32_t> final = newSceneFrame(GetParam());
    EffectScene g(GetParam());
    ASSERT_EQ(g.prepareAndStart("MixBlend", 4), 1);
    EXPECT_EQ(g.main()->effectState, 1u);
    // The running effect holds an extra image; it must be gone again once the effect has ended.
    EXPECT_NE(g.main()->savedImage, nullptr);
    g.compose();
    g.compose();
    // This second frame of four is also the yardstick for the fallbacks below, which have to match
    // it pixel for pixel.
    const std::vector<uint32_t> second = g.screen();
    testing::expectGoldenFrame(g.golden("mixblend_f2"), second, kWidth, kHeight);
    // Allows three more frames, so an effect of length 4 has to be over by the fifth.
    for (int i = 0; i < 3 && g.main()->effectState == 1; ++i) g.compose();
    EXPECT_EQ(g.main()->effectState, 0u);
    EXPECT_EQ(g.main()->savedImage, nullptr);
    g.compose();
    EXPECT_TRUE(g.screen() == final);

    // An unknown name and a mask that cannot be read both fall back to the same cross-fade.
    for (const char* name : {"NoSuchEffect", "NeedsMask"}) {
        SCOPED_TRACE(name);
        EffectScene f(GetParam());
        // The second parameter is 7 and the fixture has no mask picture for it, so "NeedsMask"
        // cannot get what it asks for. The start still succeeds, with another effect in its place.
        ASSERT_EQ(f.prepareAndStart(name, 4, 7, 9), 1);
        EXPECT_STREQ(static_cast<EffectEntry*>(f.main()->effectPlugin)->name, "MixBlend");
        f.compose();
        f.compose();
        EXPECT_TRUE(f.screen() == second);
    }
}

TEST_P(Effects, NoWorkImageFadesFromTheShownPicture) {
    const std::vector<uint32_t> final = newSceneFrame(GetParam());
    EffectScene g(GetParam());
    const abi::CreateDataFn create = g.f.draw.CreateData;
    ASSERT_EQ(PrepareEffect(g.r, g.main()), 1);
    g.scene("new.bmp");
    g.compose();
    EndPreparation(g.r, g.main());
    // Image creation fails from here until the original is put back. It is replaced only after the
    // preparation, which needs a working CreateData for its own image.
    g.f.draw.CreateData = [](abi::DrawSurface*) -> int32_t { return 0; };
    const int started = g.effects.startEffect(*g.main(), "MixBlend", 4, 0, 0);
    // Restored before the ASSERT, which would otherwise leave the failing function in place for
    // the later tests.
    g.f.draw.CreateData = create;
    ASSERT_EQ(started, 1);
    EXPECT_EQ(g.main()->savedImage, nullptr);
    g.compose();
    g.compose();
    // This fade has a stored frame of its own: without the saved image it blends from what is
    // already shown, so its frames are kept apart from the normal ones.
    testing::expectGoldenFrame(g.golden("no_work_image_f2"), g.screen(), kWidth, kHeight);
    for (int i = 0; i < 4; ++i) g.compose();
    EXPECT_EQ(g.main()->effectState, 0u);
    EXPECT_TRUE(g.screen() == final);
}

TEST_P(Effects, ClickSkipAndTheSettingEndWithTheFinalPicture) {
    const std::vector<uint32_t> final = newSceneFrame(GetParam());
    enum How { Click, Skip, Setting, Hide };
    for (How how : {Click, Skip, Setting, Hide}) {
        SCOPED_TRACE(how);
        EffectScene g(GetParam());
        int32_t mode = 0;
        // The setting is handed over as a pointer, so the change to mode made later, while the
        // effect runs, is noticed.
        g.effects.setEffectMode(&mode);
        // Thirty frames are far more than this test composes, so an early end can come only from
        // the four causes tried.
        ASSERT_EQ(g.prepareAndStart("MixBlend", 30), 1);
        // Sets by hand the wait and lock marks of a scripted effect, to see that an early end
        // takes them back.
        g.main()->flags |= kSpriteEffectBusy | kSpriteEffectLocked;
        g.script.status |= kStatusSelectLocked;
        g.compose();
        EXPECT_EQ(g.main()->effectState, 1u);
        if (how == Click) g.script.input.buttonsPressed = 1;
        if (how == Skip) g.script.skipMode = 1;
        if (how == Setting) mode = 1;
        // The hidden sprite must stay hidden through a frame. It is shown again so that the final
        // picture can be compared.
        if (how == Hide) {
            HideSprite(g.r, g.main());
            g.compose();
            EXPECT_EQ(g.main()->shown, 0);
            ShowSprite(g.r, g.main());
        }
        // One frame after the cause, the effect has to be over and the marks on the sprite and the
        // script lifted.
        ASSERT_EQ(ComposeFrame(g.r), 1);
        EXPECT_EQ(g.main()->effectState, 0u);
        EXPECT_FALSE(g.main()->flags & (kSpriteEffectBusy | kSpriteEffectLocked));
        EXPECT_FALSE(g.script.status & kStatusSelectLocked);
        EXPECT_FALSE(AnySpriteBusy(g.r));
        // Skipping is switched off again before the plain frame that is compared.
        g.script.skipMode = 0;
        g.compose();
        EXPECT_TRUE(g.screen() == final);
    }
}

TEST_P(Effects, FaultyModulesAndDeletedSpritesEndCleanly) {
    const std::vector<uint32_t> final = newSceneFrame(GetParam());
    {
        // Never reports its end: ended after the bound, with the final picture.
        EffectScene g(GetParam());
        ASSERT_EQ(g.prepareAndStart("Never", 0), 1);
        // Exactly kMaxEffectSteps frames leave the effect running; the next one ends it, which
        // fixes the limit to the step. The final picture then comes from copyEnd.
        for (uint32_t i = 0; i < kMaxEffectSteps; ++i) g.compose();
        EXPECT_EQ(g.main()->effectState, 1u);
        g.compose();
        EXPECT_EQ(g.main()->effectState, 0u);
        g.compose();
        EXPECT_TRUE(g.screen() == final);
    }
    {
        // Stray flag bits ask for nothing.
        EffectScene g(GetParam());
        ASSERT_EQ(g.prepareAndStart("Garbage", 0), 1);
        // The unknown bits are removed from the stored parameters, so the module's later calls do
        // not see them either.
        EXPECT_EQ(g.effects.recordOf(*g.main())->params.flags, 0);
        EXPECT_EQ(g.main()->savedImage, nullptr);
    }
    {
        // Deleted while running: the lock goes with it.
        EffectScene g(GetParam());
        ASSERT_EQ(g.prepareAndStart("MixBlend", 30), 1);
        g.main()->flags |= kSpriteEffectBusy | kSpriteEffectLocked;
        g.script.status |= kStatusSelectLocked;
        g.compose();
        DeleteSpriteTree(g.r, g.main());
        // The lock lies in the script's status, not in the sprite. Were it to stay after the
        // deletion, nothing would be left to lift it.
        EXPECT_FALSE(g.script.status & kStatusSelectLocked);
        g.compose();
    }
    {
        // A sprite without a back image, or an Effect without a name and no earlier effect.
        EffectScene g(GetParam());
        // Nothing was prepared, so there is no back image with a new picture to go to.
        EXPECT_EQ(g.effects.startEffect(*g.main(), "MixBlend", 4, 0, 0), 0);
        ASSERT_EQ(PrepareEffect(g.r, g.main()), 1);
        // Without a name the last effect would be repeated, and this sprite has had none. The
        // refusal leaves the prepared state usable, as the next start shows.
        EXPECT_EQ(g.effects.startEffect(*g.main(), nullptr, 4, 0, 0), 0);
        EXPECT_EQ(g.effects.startEffect(*g.main(), "MixBlend", 4, 0, 0), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, Effects, ::testing::Values(16, 24, 32),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return "bpp" + std::to_string(param.param);
                         });

// Each transition of our module at a fixed frame of eight, and its end on the new picture.
TEST_P(Effects, ModuleTransitionsAtFixedFrames) {
    const std::vector<uint32_t> final = newSceneFrame(GetParam());
    for (const char* name : {"WipeRight", "WipeDown", "Blinds", "WipeLeft", "WipeUp", "CrossFade",
                             "MaskWipe", "Mosaic", "ZoomIn"}) {
        SCOPED_TRACE(name);
        EffectScene g(GetParam(), true);
        // An unknown name would quietly turn into "MixBlend", so the test first makes sure that
        // the module supplied this one.
        ASSERT_NE(findEffect(g.table, name), nullptr);
        // A radial grey mask of another size than the sprite (scaled to it).
        g.f.addPicture("mask_03.bmp", 24, 16, [](int x, int y) {
            // Grey grows with the squared distance from the centre (12, 8) and stops at 255: (12,
            // 0) gives 64 * 2 = 128, and the corner (0, 0) would give 416.
            const int d = std::min(255, ((x - 12) * (x - 12) + (y - 8) * (y - 8)) * 2);
            return rgb(d, d, d);
        });
        // Length 8, mask number 3 (the picture mask_03.bmp added above) and 40 as the third
        // parameter. The transitions that use no mask get the same values.
        ASSERT_EQ(g.prepareAndStart(name, 8, 3, 40), 1);
        EXPECT_STREQ(static_cast<EffectEntry*>(g.main()->effectPlugin)->name, name);
        for (int i = 0; i < 3; ++i) g.compose();
        testing::expectGoldenFrame(g.golden((std::string(name) + "_f3").c_str()), g.screen(),
                                   kWidth, kHeight);
        // With the three frames before, this allows nine in total for an effect of eight.
        for (int i = 0; i < 6 && g.main()->effectState == 1; ++i) g.compose();
        EXPECT_EQ(g.main()->effectState, 0u);
        g.compose();
        EXPECT_TRUE(g.screen() == final);
    }
}

// The commands as a script writes them.
struct EffectScript {
    // The script state is declared before the render fixture and so outlives the sprites, which
    // let go of it when they are freed.
    testing::ScriptHarness h;
    RenderFixture f{32, kWidth, kHeight};
    RenderState& r = f.state();
    ScreenEffects effects{r};

    EffectScript() {
        RegisterSpriteCommands(h.state.commands);
        RegisterEffectCommands(h.state.commands);
        h.context.render = &r;
        r.script = &h.state;
        // No effect table is set here; "MixBlend" can be started without one.
        r.ports.effect = &effects;
        host().frameTimer.appSpeed = 1.0f;
        f.addPicture("old.bmp", kWidth, kHeight, oldScene);
        f.addPicture("new.bmp", kWidth, kHeight, newScene);
    }
    bool run(const std::string& script) {
        host().fatalError = 0;
        if (!h.start(script)) return false;
        h.run();
        return host().fatalError == 0;
    }
};

TEST(EffectCommands, OptionsSetTheWaitAndTheLock) {
    struct Case {
        const char* effect;
        // What the command should leave behind: busy unless NOWAIT is given, locked unless NOLOCK
        // is given.
        bool busy, locked;
        int p1;
    };
    // Default as the first parameter stands for 60. In the last case a number takes the place of
    // the name, so 5 becomes the first parameter and the earlier effect is repeated.
    const Case cases[] = {
        {"#Effect(main,MixBlend,12)", true, true, 12},
        {"#Effect(main,\"MixBlend\",Default,NOWAIT)", false, true, 60},
        {"#Effect(main,MixBlend,20,0,0,NOLOCK)", true, false, 20},
        {"#Effect(main,5,1,2,NOWAIT|NOLOCK)", false, false, 5},  // no name: MixBlend again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.effect);
        EffectScript s;
        // The script first runs a one-frame "MixBlend" without wait or lock. It gives the last
        // case an effect to repeat and leaves no marks that could be mistaken for those of the
        // tested command.
        ASSERT_TRUE(
            s.h.start("#SetSprite(main,,FORWORD,0,0,NULL,0,0,48,32,DRAWME|DISPON,NEW|CLEARBLACK)\n"
                      "#SetEffectReady(main)\n"
                      "#SetSprite(scene,main,FORWORD,0,0,new.bmp,Default,DISPON)\n"
                      "#Effect(main,MixBlend,1,0,0,NOWAIT|NOLOCK)\n" +
                      std::string(c.effect) +
                      "\n"
                      "#SetSprite(after,,FORWORD,0,0,NULL,0,0,4,4,DISPON,COLOR)\n"));
        s.h.run(5);
        Sprite* main = FindSprite(s.r, "main");
        ASSERT_NE(main, nullptr);
        EXPECT_EQ(host().fatalError, 0);
        EXPECT_EQ(main->effectState, 1u);
        EXPECT_EQ((main->flags & kSpriteEffectBusy) != 0, c.busy);
        // The lock is read from the script's status, while the wait is a flag on the sprite
        // itself.
        EXPECT_EQ((s.h.state.status & kStatusSelectLocked) != 0, c.locked);
        EXPECT_EQ(s.effects.recordOf(*main)->params.param1, c.p1);
        // A waiting effect holds the script until it ends.
        EXPECT_EQ(FindSprite(s.r, "after") == nullptr, c.busy);
    }
}

}  // namespace
}  // namespace tov
