// Pixel tests of the composition: each drawing mode's values from its formula, the update pass
// rules (hidden subtrees, DRAWME redraws), tiling, clipping, the depth sort and restores.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/blend/blend.h"
#include "render/composition.h"
#include "render/motion.h"
#include "render/sprite_tree.h"
#include "support/render_fixture.h"

namespace tov {
namespace {

// A motion that changes nothing and never ends: its elapsed time counts its steps (one time
// unit per frame at speed 1).
Motion* countingMotion(Sprite* sprite) {
    // The speed lives in the host, not in the sprite, so this setting outlasts the call and
    // applies to whatever the test steps afterwards.
    host().frameTimer.appSpeed = 1.0f;
    auto m = std::make_unique<Motion>();
    m->kind = motion_kind::Turn;
    // The duration is far beyond the handful of frames a test composes, so the motion does not
    // finish and the returned pointer can still be read after them.
    m->duration = 1e6f;
    // The raw pointer has to be taken before the move, because m is empty afterwards and the
    // sprite holds the motion.
    Motion* raw = m.get();
    AppendMotion(*sprite, std::move(m));
    return raw;
}

// Stand-ins for the subsystems that attach to sprites: they count their calls.
struct CountingEffects final : EffectPort {
    int steps = 0;
    int startEffect(Sprite&, const char*, int32_t, int32_t, int32_t) override { return 0; }
    void stepEffect(Sprite&) override { ++steps; }
    void stopEffect(Sprite&) override {}
    void release(Sprite&) override {}
};

// Answers for each sprite alike: no transform, no projected rectangle, depth 100. drawPerspective
// paints nothing and returns 1, so a test sees its effect in the counter and in pixels that stay
// untouched.
struct FixedProjection final : ProjectionPort {
    int draws = 0;
    Transform* transform(Sprite&, bool) override { return nullptr; }
    void release(Sprite&) override {}
    bool projectedRect(Sprite&, Rect*) override { return false; }
    int drawPerspective(Sprite&, int32_t, int32_t, const Rect&) override {
        ++draws;
        return 1;
    }
    int32_t depthKey(Sprite&) override { return 100; }
};

using testing::RenderFixture;

// Sprites freed with the scene release their attachments through the ports: a test's own port
// object, which goes first, is taken out again before.
struct RestorePorts {
    SpritePorts& ports;
    // Locals are destroyed in reverse order, so the guard must be declared after both the Scene
    // and the port object. It then runs first and puts the null ports back while both still exist.
    ~RestorePorts() {
        ports.effect = &nullEffects();
        ports.projection = &nullProjection();
    }
};

constexpr uint32_t kKey = 0x00FF00;

struct Scene {
    // A 32-bit screen of 16 x 16 pixels. The fixture must stay declared before r, since members
    // are initialised in declaration order and r is bound to the fixture's state.
    RenderFixture f{32, 16, 16};
    RenderState& r = f.state();

    // A shown sprite at (x, y) from a picture of one colour (key-coloured where keyAt says so).
    Sprite* picture(const char* name, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour,
                    uint32_t loadOptions = load_option::File, uint32_t spriteOptions = 0) {
        const std::string file = std::string(name) + ".bmp";
        // Column 0 is key-coloured in each row and the other columns carry the colour, so tests
        // read x = 0 for the key behaviour and x >= 1 for the drawn value.
        f.addPicture(file, w, h, [=](int px, int) { return px == 0 ? kKey : colour; });
        Sprite* s =
            CreateSprite(r, name, "", 0, x, y, file.c_str(), nullptr, spriteOptions, loadOptions);
        // A failed creation comes back as null without being shown, so callers check the pointer
        // before they touch the sprite.
        if (s) ShowSprite(r, s);
        return s;
    }
};

TEST(Composition, TranslucentCopyFollowsItsFormula) {
    Scene s;
    s.f.clearScreen(kKey);
    Sprite* t = s.picture("t", 0, 0, 4, 1, 0xC86420);
    ASSERT_NE(t, nullptr);
    t->mode = draw_mode::Translucent;
    // Levels run from 0 to 256 here, so 128 is exactly half.
    t->level = 128;
    ASSERT_EQ(ComposeFrame(s.r), 1);
    // Over the empty (key-coloured) target: half the source, not a blend with green.
    EXPECT_EQ(s.f.screenAt(1, 0), 0x643210u);
    EXPECT_EQ(s.f.screenAt(0, 0), kKey) << "source key pixels are skipped";
    s.f.clearScreen(0x204060);
    ComposeFrame(s.r);
    // Red: 32 + ((200 - 32) * 128 >> 8) = 32 + 84 = 116 = 0x74. Blue falls instead of rising: 96 +
    // ((32 - 96) * 128 >> 8) = 96 - 32 = 64 = 0x40, so the difference must be handled as a signed
    // value.
    EXPECT_EQ(s.f.screenAt(1, 0), 0x745240u);  // d + (((s - d) * 128) >> 8) per channel
    t->level = 256;
    ComposeFrame(s.r);
    EXPECT_EQ(s.f.screenAt(1, 0), 0xC86420u) << "full level is the exact copy";
    t->level = 0;
    // The previous frame left the full copy on the screen, so the target is painted again.
    // Otherwise a level of 0 that draws nothing would leave 0xC86420 behind.
    s.f.clearScreen(0x204060);
    ComposeFrame(s.r);
    EXPECT_EQ(s.f.screenAt(1, 0), 0x204060u);
}

TEST(Composition, MaskModesBlendThroughTheMask) {
    Scene s;
    Sprite* m = s.picture("m", 0, 0, 4, 1, 0xFF8040, load_option::File | load_option::Mask);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->mode, draw_mode::Mask);
    s.f.clearScreen(0x000000);
    ComposeFrame(s.r);
    EXPECT_EQ(s.f.screenAt(2, 0), 0xFF8040u) << "no mask: a plain copy";
    // The mask has one byte per picture pixel. Byte 0 is left unset because it belongs to the
    // key-coloured column, which this test does not read.
    SpriteMask* mask = NewMask(s.r, 4, 1);
    ASSERT_NE(mask, nullptr);
    mask->bytes[1] = 255;
    mask->bytes[2] = 0;
    mask->bytes[3] = 128;
    AttachMask(s.r, m->image, mask);
    // The test gives up its own hold on the mask right after attaching it. The frames below still
    // blend through it, so from here on the image keeps it alive.
    ReleaseMask(s.r, mask);
    s.f.clearScreen(0x204060);
    ComposeFrame(s.r);
    // Mask 255 must give the exact source. Using 255 as the factor in d + (((s - d) * f) >> 8)
    // would give red 32 + 222 = 254, one short of 0xFF.
    EXPECT_EQ(s.f.screenAt(1, 0), 0xFF8040u);
    EXPECT_EQ(s.f.screenAt(2, 0), 0x204060u) << "mask 0 leaves the target";
    // Here the mask value itself is the factor: red is 32 + ((255 - 32) * 128 >> 8) = 32 + 111 =
    // 143 = 0x8F. A factor of m + 1 = 129 would give 0x90.
    EXPECT_EQ(s.f.screenAt(3, 0), 0x8F6050u);
    m->mode = draw_mode::MaskTranslucent;
    m->level = 128;
    s.f.clearScreen(0x204060);
    ComposeFrame(s.r);
    // f = ((m + 1) * L) >> 8: 128 for m = 255, 64 for m = 128.
    EXPECT_EQ(s.f.screenAt(1, 0), 0x8F6050u);
    // The factor is (129 * 128) >> 8 = 64, rounded down from 64.5. Red is 32 + (223 * 64 >> 8) =
    // 32 + 55 = 87 = 0x57, and blue is 96 - 8 = 88 = 0x58.
    EXPECT_EQ(s.f.screenAt(3, 0), 0x575058u);
}

TEST(Composition, FillsAndColourScale) {
    Scene s;
    // Right and bottom are exclusive: placed at (2, 2), the 3 x 2 rectangle covers columns 2 to 4
    // and rows 2 to 3. The checks below read its first and last pixel and the first one past its
    // right edge.
    const Rect rect{0, 0, 3, 2};
    Sprite* fill = CreateSprite(s.r, "fill", "", 0, 2, 2, "", &rect, 0, load_option::Colour);
    ASSERT_NE(fill, nullptr);
    ShowSprite(s.r, fill);
    EXPECT_EQ(fill->mode, draw_mode::Fill);
    fill->setColour(0x123456);
    s.f.clearScreen(0x000000);
    ComposeFrame(s.r);
    EXPECT_EQ(s.f.screenAt(2, 2), 0x123456u);
    EXPECT_EQ(s.f.screenAt(4, 3), 0x123456u);
    EXPECT_EQ(s.f.screenAt(5, 3), 0u);
    fill->mode = draw_mode::TranslucentFill;
    fill->setColour(0xFF0000);
    fill->setColourLevel(64);
    s.f.clearScreen(0x0000FF);
    ComposeFrame(s.r);
    // Red is 255 * 64 >> 8 = 63 = 0x3F and blue is 255 * 192 >> 8 = 191 = 0xBF; both are rounded
    // down.
    EXPECT_EQ(s.f.screenAt(3, 3), 0x3F00BFu);  // (d * 192 + C * 64) >> 8

    Sprite* scaled = s.picture("scaled", 8, 0, 3, 1, 0x808080);
    ASSERT_NE(scaled, nullptr);
    scaled->mode = draw_mode::ColourScale;
    scaled->setColour(0xFF0000);
    scaled->setColourLevel(64);
    s.f.clearScreen(0x000000);
    ComposeFrame(s.r);
    // A key pixel counts as black in the formula, leaving 255 * 64 >> 8 = 0x3F in red. Were its
    // green taken as a source value, 0xBF would appear in the green channel.
    EXPECT_EQ(s.f.screenAt(8, 0), 0x3F0000u) << "key pixels become the scaled colour";
    // Red is (128 * 192 + 255 * 64) >> 8 = 159 = 0x9F. Green and blue are 128 * 192 >> 8 = 96 =
    // 0x60.
    EXPECT_EQ(s.f.screenAt(9, 0), 0x9F6060u);  // (s * 192 + C * 64) >> 8
    // 0x11 multiplies the colour level by the translucency level.
    scaled->mode = draw_mode::ColourScaleTranslucent;
    scaled->level = 128;
    s.f.clearScreen(0x000000);
    ComposeFrame(s.r);
    // T = (64 * 128) >> 8 = 32, so red is (128 * 224 + 255 * 32) >> 8 = 143 = 0x8F and green is
    // 128 * 224 >> 8 = 0x70. The black target does not darken the result: the level only weakens
    // the colour's share.
    EXPECT_EQ(s.f.screenAt(9, 0), 0x8F7070u);  // T = 32
}

TEST(Composition, InvalidModesReportOnceAndAreRewritten) {
    Scene s;
    const Rect rect{0, 0, 2, 2};
    Sprite* fill = CreateSprite(s.r, "fill", "", 0, 0, 0, "", &rect, 0, load_option::Colour);
    ASSERT_NE(fill, nullptr);
    ShowSprite(s.r, fill);
    fill->setColour(0x00FFFF);
    // The two kinds of sprite recover differently. A fill with an invalid mode is rewritten to
    // Fill, while the picture further down ends up with mode 2 and stays undrawn for one frame.
    fill->mode = 6;
    s.f.clearScreen(0);
    ComposeFrame(s.r);
    ComposeFrame(s.r);
    // Two frames give one report because the first rewrites the mode, so the second finds a valid
    // one.
    EXPECT_EQ(s.r.invalidModeReports, 1u);
    EXPECT_EQ(fill->mode, draw_mode::Fill);
    EXPECT_EQ(s.f.screenAt(1, 1), 0x00FFFFu) << "drawn as a fill";
    Sprite* p = s.picture("p", 4, 4, 2, 2, 0xFF0000);
    ASSERT_NE(p, nullptr);
    p->mode = 0x12;
    s.f.clearScreen(0);
    ComposeFrame(s.r);
    EXPECT_EQ(s.f.screenAt(5, 4), 0u) << "nothing drawn in the frame of the report";
    EXPECT_EQ(p->mode, 2u);
    ComposeFrame(s.r);
    EXPECT_EQ(s.f.screenAt(5, 4), 0xFF0000u);
    // The counter adds up over sprites: one report for the fill and one for the picture. The
    // picture's second frame adds none.
    EXPECT_EQ(s.r.invalidModeReports, 2u);
}

TEST(Composition, NothingModesAndHideOnDraw) {
    Scene s;
    Sprite* p = s.picture("p", 0, 0, 2, 2, 0xFF0000);
    ASSERT_NE(p, nullptr);
    // The sprite stays shown through this loop, so the empty pixel comes from the mode and not
    // from visibility.
    for (uint32_t mode : {0x20u, 0x43u, 0x400u, 0x800u, 0x102u, 0x1008u, 0x40000u}) {
        p->mode = mode;
        s.f.clearScreen(0);
        ComposeFrame(s.r);
        EXPECT_EQ(s.f.screenAt(1, 1), 0u) << mode;
    }
    p->mode = draw_mode::HideOnDraw;
    ComposeFrame(s.r);
    // Drawing in this mode changes the sprite itself: it is hidden once the frame has been
    // composed.
    EXPECT_EQ(p->shown, 0);
    for (uint32_t mode : {0x9u, 0x14u, 0x1234u}) {
        p->mode = mode;
        // HideOnDraw left the sprite hidden, so it is shown again by hand before these modes can
        // be seen drawing.
        p->shown = 1;
        s.f.clearScreen(0);
        ComposeFrame(s.r);
        EXPECT_EQ(s.f.screenAt(1, 1), 0xFF0000u) << "unlisted modes copy: " << mode;
    }
}

TEST(Composition, StretchAndRotation) {
    Scene s;
    s.f.addPicture("quad.bmp", 2, 2, [](int x, int y) {
        return x == 0 ? (y == 0 ? 0xFF0000u : 0x0000FFu) : (y == 0 ? 0xFFFFFFu : 0x000000u);
    });
    Sprite* q = CreateSprite(s.r, "q", "", 0, 0, 0, "quad.bmp", nullptr, 0, load_option::File);
    ASSERT_NE(q, nullptr);
    ShowSprite(s.r, q);
    q->mode = draw_mode::Stretch;
    // In this mode reRect is the destination in target coordinates. Each pixel of the 2 x 2
    // picture becomes a 2 x 2 block: (7, 5) lies in the upper right block, (5, 7) in the lower
    // left one.
    q->reRect = {4, 4, 8, 8};
    s.f.clearScreen(0x808080);
    ComposeFrame(s.r);
    EXPECT_EQ(s.f.screenAt(4, 4), 0xFF0000u);
    EXPECT_EQ(s.f.screenAt(7, 5), 0xFFFFFFu);
    EXPECT_EQ(s.f.screenAt(5, 7), 0x0000FFu);
    EXPECT_EQ(s.f.screenAt(0, 0), 0x808080u) << "the stretch adds no sprite offset";

    // A quarter turn of a 4 x 2 bar covers 2 x 4 around the same centre.
    s.f.addPicture("bar.bmp", 4, 2, [](int, int) { return 0xFFFF00u; });
    Sprite* bar = CreateSprite(s.r, "bar", "", 0, 4, 9, "bar.bmp", nullptr, 0, load_option::File);
    ASSERT_NE(bar, nullptr);
    ShowSprite(s.r, bar);
    q->shown = 0;
    bar->mode = draw_mode::RotateSharp;
    // The rotating mode reads reRect.left as an angle in degrees, not as a coordinate.
    bar->reRect.left = 90;
    s.f.clearScreen(0);
    ComposeFrame(s.r);
    // The start values lie outside the 16 x 16 screen, so the first yellow pixel replaces all four
    // limits.
    int covered = 0, minX = 99, maxX = -1, minY = 99, maxY = -1;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if (s.f.screenAt(x, y) == 0xFFFF00u) {
                ++covered;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    // Eight pixels in a box of 2 x 4 mean that the turned bar has no holes.
    EXPECT_EQ(covered, 8);
    EXPECT_EQ(maxX - minX + 1, 2);
    EXPECT_EQ(maxY - minY + 1, 4);
    // The bar lies on columns 4 to 7 and rows 9 to 10, so its centre is (6, 10). Turned around
    // that point it covers columns 5 to 6 and rows 8 to 11.
    EXPECT_EQ(minX, 5);
    EXPECT_EQ(minY, 8);
}

TEST(Composition, FiveFiveFiveScreensUseTheirOwnMasks) {
    // A module reporting 5-5-5 for its 16-bit screen: pictures, keys and blending follow the
    // reported masks (the host's module keeps its memory as it is told).
    RenderFixture f(16, 8, 8);
    RenderState& r = f.state();
    // The format is set before the picture is added and loaded, so that its pixels and the key are
    // converted with the 5-5-5 masks.
    r.screenFormat = PixelFormat::rgb555();
    f.addPicture("p.bmp", 4, 1, [](int x, int) { return x == 0 ? kKey : 0xFF0000u; });
    Sprite* p = CreateSprite(r, "p", "", 0, 0, 0, "p.bmp", nullptr, 0, load_option::File);
    ASSERT_NE(p, nullptr);
    ShowSprite(r, p);
    {
        // The lock lives only inside this block, so the screen is unlocked again before
        // ComposeFrame draws to it.
        ImageLock lock(r, r.screen);
        ASSERT_TRUE(lock.ok());
        ASSERT_TRUE(FillRect(lock.view, lock.view.fullRect(), kKey));
    }
    ComposeFrame(r);
    {
        ImageLock lock(r, r.screen);
        EXPECT_EQ(ReadViewPixel(lock.view, 1, 0), 0x7C00u) << "red 31 in 5-5-5";
        EXPECT_EQ(ReadViewPixel(lock.view, 0, 0), 0x03E0u) << "the key pixel was skipped";
    }
    p->mode = draw_mode::Translucent;
    p->level = 128;
    {
        ImageLock lock(r, r.screen);
        FillRect(lock.view, lock.view.fullRect(), kKey);
    }
    ComposeFrame(r);
    ImageLock lock(r, r.screen);
    // 31 * 128 >> 8 = 15 in red, shifted to bit 10. The target holds the key colour, which counts
    // as empty, so none of its green shows up in the result.
    EXPECT_EQ(ReadViewPixel(lock.view, 1, 0), 15u << 10) << "(31 * 128) >> 8 over the empty target";
}

TEST(Composition, StretchBetweenDepthsDrawsNothing) {
    RenderFixture f(32, 16, 16);
    RenderState& r = f.state();
    f.addPicture("p.bmp", 2, 2, [](int, int) { return 0xFF0000u; });
    Sprite* p = CreateSprite(r, "p", "", 0, 0, 0, "p.bmp", nullptr, 0, load_option::File);
    ASSERT_NE(p, nullptr);
    // A 16-bit image stretched onto the 32-bit screen: the depths differ.
    SpriteImage* low = CreateImage(r, 2, 2, 16, nullptr);
    ASSERT_NE(low, nullptr);
    // The sprite's reference is moved by hand: one is added for the new image, and the old image
    // is released before the sprite's pointer to it is overwritten.
    AddImageRef(low);
    ReleaseImage(r, p->image);
    p->image = low;
    FillImage(r, low, 0xFFFFFF);
    ShowSprite(r, p);
    p->mode = draw_mode::Stretch;
    p->reRect = {0, 0, 8, 8};
    f.clearScreen(0);
    // DrawSprite is called directly because its return value is part of the check: 0 reports that
    // nothing was drawn. The white fill would show at (3, 3) if the stretch had gone ahead.
    EXPECT_EQ(DrawSprite(r, p, 0, 0, p->rect), 0);
    EXPECT_EQ(f.screenAt(3, 3), 0u);
}

TEST(Composition, ClipFlagDrawsThePartInsideTheTarget) {
    Scene s;
    // At x = -2 the picture's columns 2 and 3 fall on screen columns 0 and 1. The key-coloured
    // column is outside, so an empty pixel here cannot be the result of a skipped key.
    Sprite* plain = s.picture("plain", -2, 0, 4, 1, 0xFF0000);
    Sprite* clipped =
        s.picture("clipped", -2, 2, 4, 1, 0xFF0000, load_option::File, sprite_flag::Clip);
    ASSERT_TRUE(plain && clipped);
    for (Sprite* p : {plain, clipped}) {
        p->mode = draw_mode::Translucent;
        p->level = 128;
    }
    s.f.clearScreen(0);
    ComposeFrame(s.r);
    // The plain routine needs the whole rectangle inside the target; the clipping one draws
    // the part that is.
    EXPECT_EQ(s.f.screenAt(0, 0), 0u);
    // 255 * 128 >> 8 = 127 = 0x7F over the black target.
    EXPECT_EQ(s.f.screenAt(0, 2), 0x7F0000u);
    EXPECT_EQ(s.f.screenAt(1, 2), 0x7F0000u);
}

TEST(Composition, HiddenSubtreesNeitherUpdateNorDraw) {
    Scene s;
    Sprite* g = CreateGroupSprite(s.r, "g", "", 0, 0, 0);
    ASSERT_NE(g, nullptr);
    const Rect rect{0, 0, 2, 2};
    Sprite* c = CreateSprite(s.r, "c", "g", 0, 0, 0, "", &rect, 0, load_option::Colour);
    ASSERT_NE(c, nullptr);
    Motion* counter = countingMotion(c);
    auto steps = [&] { return static_cast<int>(counter->elapsed); };
    c->setColour(0xFFFFFF);
    c->flags |= sprite_flag::MotionsRun;
    // The child itself is shown and its motion runs, but the group has not been shown yet. The
    // hidden parent alone keeps the child from updating and drawing.
    c->shown = 1;
    s.f.clearScreen(0);
    ComposeFrame(s.r);
    EXPECT_EQ(steps(), 0);
    EXPECT_EQ(s.f.screenAt(0, 0), 0u);
    g->shown = 1;
    ComposeFrame(s.r);
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(s.f.screenAt(0, 0), 0xFFFFFFu);
    // A pending hide still draws nothing in the frame it is carried out.
    HideSprite(s.r, g);
    s.f.clearScreen(0);
    ComposeFrame(s.r);
    EXPECT_EQ(s.f.screenAt(0, 0), 0u);
    EXPECT_EQ(steps(), 2) << "the update of that frame still ran";
    ComposeFrame(s.r);
    // With the hide carried out, the next frame skips the update as well, so the counter stays at
    // 2.
    EXPECT_EQ(steps(), 2);
}

TEST(Composition, DrawMeRedrawsOnlyWhatItsChildrenChanged) {
    Scene s;
    const Rect winRect{0, 0, 8, 8};
    Sprite* win =
        CreateSprite(s.r, "win", "", 0, 4, 4, "", &winRect, sprite_flag::DrawMe, load_option::New);
    ASSERT_NE(win, nullptr);
    ShowSprite(s.r, win);
    FillImage(s.r, win->image, 0x000080);
    const Rect dot{0, 0, 2, 2};
    Sprite* c = CreateSprite(s.r, "c", "win", 0, 1, 1, "", &dot, 0, load_option::Colour);
    ASSERT_NE(c, nullptr);
    c->setColour(0xFF0000);
    ShowSprite(s.r, c);
    ComposeFrame(s.r);
    // The child is drawn into the window's own image at (1, 1). The window at (4, 4) is then
    // copied to the screen, which puts the same pixel at (5, 5).
    EXPECT_EQ(s.f.colourAt(*win->image, 1, 1), 0xFF0000u);
    EXPECT_EQ(s.f.screenAt(5, 5), 0xFF0000u);
    EXPECT_EQ(s.f.screenAt(4, 4), 0x000080u);
    // Nothing changed: the image is left as it is (a pixel painted meanwhile stays).
    Rect spot{1, 1, 2, 2};
    FillImage(s.r, win->image, 0x00FF00FF, &spot);
    ComposeFrame(s.r);
    // The painted pixel serves as a probe: had the child been drawn again without a change, it
    // would be red here.
    EXPECT_EQ(s.f.colourAt(*win->image, 1, 1), 0xFF00FFu);
    // A move redraws the child inside the changed area only; CLEARME would clear it first.
    MoveSprite(s.r, c, c, 4, 1);
    ComposeFrame(s.r);
    EXPECT_EQ(s.f.colourAt(*win->image, 4, 1), 0xFF0000u);
    EXPECT_EQ(s.f.colourAt(*win->image, 1, 1), 0xFF00FFu) << "the old place is not cleared";
    win->flags |= sprite_flag::ClearMe;
    // Positions are absolute within the parent: the child goes from (4, 1) to (0, 5), not by that
    // distance.
    MoveSprite(s.r, c, c, 0, 5);
    ComposeFrame(s.r);
    EXPECT_EQ(s.f.colourAt(*win->image, 0, 5), 0xFF0000u);
    EXPECT_EQ(s.f.colourAt(*win->image, 4, 1), kKey) << "CLEARME cleared the changed area";
}

TEST(Composition, TiledSpritesRepeatTheirPictureOverTheTileRectangle) {
    Scene s;
    s.f.addPicture("tile.bmp", 2, 2, [](int x, int y) { return (x + y) % 2 ? 0xFFFFFFu : 0x0u; });
    Sprite* t = CreateSprite(s.r, "t", "", 0, 1, 1, "tile.bmp", nullptr, sprite_flag::Tile,
                             load_option::File);
    ASSERT_NE(t, nullptr);
    ShowSprite(s.r, t);
    // The rectangle limits the area in target coordinates, with right and bottom exclusive, while
    // the sprite's position only shifts the pattern. Pixel (0, 0) lies before the anchor and shows
    // picture pixel (1, 1). Both shifts are by one, so the parity of x + y stays the same.
    t->reRect = {0, 0, 6, 4};
    s.f.clearScreen(0x0000FF);
    ComposeFrame(s.r);
    // Anchored at (1, 1): screen (x, y) shows picture ((x - 1) mod 2, (y - 1) mod 2).
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(s.f.screenAt(x, y), ((x + y) % 2) ? 0xFFFFFFu : 0u) << x << "," << y;
    EXPECT_EQ(s.f.screenAt(6, 0), 0x0000FFu);
    EXPECT_EQ(s.f.screenAt(0, 4), 0x0000FFu);
    // Without a tile rectangle the whole target is tiled.
    t->reRect = {0, 0, 0, 0};
    ComposeFrame(s.r);
    // The sum 15 + 15 is even and gives black, 14 + 15 is odd and gives white. Neither is the blue
    // the screen was cleared to, so the tiling did reach the far corner.
    EXPECT_EQ(s.f.screenAt(15, 15), 0u);
    EXPECT_EQ(s.f.screenAt(14, 15), 0xFFFFFFu);
}

TEST(Composition, EffectOnlyWithoutAnEffectDrawsNormally) {
    Scene s;
    Sprite* p = s.picture("p", 0, 0, 2, 2, 0xFF0000, load_option::File, sprite_flag::EffectOnly);
    ASSERT_NE(p, nullptr);
    s.f.clearScreen(0);
    ComposeFrame(s.r);
    EXPECT_EQ(s.f.screenAt(1, 0), 0xFF0000u);
    CountingEffects effects;
    s.r.ports.effect = &effects;
    RestorePorts restore{s.r.ports};
    const int& effectSteps = effects.steps;
    p->effectState = 1;
    s.f.clearScreen(0);
    ComposeFrame(s.r);
    EXPECT_EQ(effectSteps, 1);
    EXPECT_EQ(s.f.screenAt(1, 0), 0u) << "with a running effect only the effect draws";
}

TEST(Composition, ZSortDrawsDeepChildrenFirstAndKeepsTheRest) {
    Scene s;
    Sprite* g = CreateGroupSprite(s.r, "g", "", 0, 0, 0);
    ASSERT_NE(g, nullptr);
    g->zsort = 1;
    const Rect rect{0, 0, 1, 1};
    Sprite* a = CreateSprite(s.r, "a", "g", 0, 0, 0, "", &rect, 0, load_option::Colour);
    Sprite* d = CreateSprite(s.r, "d", "g", 0, 0, 0, "", &rect, 0, load_option::Colour);
    Sprite* b = CreateSprite(s.r, "b", "g", 0, 0, 0, "", &rect, 0, load_option::Colour);
    ASSERT_TRUE(a && b && d);
    // The port would answer depth 100 for any sprite, and the three children are otherwise created
    // alike, so it is this mode that sets d apart in the sort.
    d->mode = draw_mode::PseudoThreeD;
    FixedProjection projection;
    s.r.ports.projection = &projection;
    RestorePorts restore{s.r.ports};
    SetSpriteState(s.r, g, 1, 1);
    // The update pass alone reorders the children list; no drawing is needed to see the result.
    UpdateSprites(s.r);
    std::vector<std::string> names;
    for (Sprite* c : g->children) names.emplace_back(c->name);
    // The creation order was a, d, b. The sort moves d to the end, while a and b keep their order
    // relative to each other.
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "d"}));
}

TEST(Composition, PortsOfMotionsAnimationsAndPseudo3D) {
    Scene s;
    Sprite* p = s.picture("p", 0, 0, 2, 2, 0xFF0000);
    ASSERT_NE(p, nullptr);
    FixedProjection projection;
    s.r.ports.projection = &projection;
    RestorePorts restore{s.r.ports};
    const int& perspectiveDraws = projection.draws;
    host().frameTimer.appSpeed = 1.0f;
    // A timer whose delay of 1.5 runs out in the second frame, where it ends.
    auto timer = std::make_unique<Motion>();
    timer->kind = motion_kind::Timer;
    timer->duration = 1.0f;
    timer->increment = 1.5f;
    AppendMotion(*p, std::move(timer));
    // Two frames of one time unit each: every step shows the other one.
    auto animation = std::make_unique<Animation>();
    animation->sequences.resize(1);
    animation->sequences[0].frames.resize(2);
    animation->sequences[0].frames[0].duration = 1;
    animation->sequences[0].frames[0].rect = {0, 0, 1, 2};
    animation->sequences[0].frames[1].duration = 1;
    animation->sequences[0].frames[1].rect = {1, 0, 2, 2};
    AttachAnimation(s.r, *p, std::move(animation));
    // Only the motions are started here. The animation has a flag of its own, set further down,
    // which keeps the two apart in the first three frames.
    p->flags |= sprite_flag::MotionsRun;
    ComposeFrame(s.r);
    EXPECT_TRUE(p->flags & sprite_flag::MotionsRun);
    ComposeFrame(s.r);
    EXPECT_FALSE(p->flags & sprite_flag::MotionsRun) << "the list ran empty in the second frame";
    ComposeFrame(s.r);
    EXPECT_EQ(p->rect.left, 0) << "attached but not running";
    p->flags |= sprite_flag::AnimationRuns;
    // A mode a little above PseudoThreeD must still go to the projection port.
    p->mode = draw_mode::PseudoThreeD + 2;
    s.f.clearScreen(0);
    ComposeFrame(s.r);
    // The step leaves frame 0 after its single time unit and takes over the rectangle of frame 1,
    // whose left edge is 1.
    EXPECT_EQ(p->rect.left, 1) << "the animation stepped";
    // The three earlier frames used the plain mode and did not reach this port call, so the count
    // belongs to the last frame alone.
    EXPECT_EQ(perspectiveDraws, 1);
    EXPECT_EQ(s.f.screenAt(1, 1), 0u) << "the transform draws, not the plain copy";
}

TEST(Composition, RestoreRebuildsLostImages) {
    Scene s;
    Sprite* p = s.picture("p", 0, 0, 3, 1, 0xFF0000, load_option::File, sprite_flag::Back);
    const Rect rect{0, 0, 2, 2};
    Sprite* blank = CreateSprite(s.r, "b", "", 0, 8, 8, "", &rect, 0, load_option::New);
    ASSERT_TRUE(p && blank);
    ASSERT_NE(p->backImage, nullptr);
    FillImage(s.r, blank->image, 0x00FFFF);
    ShowSprite(s.r, blank);
    // Kept contents: nothing is reloaded.
    Rect spot{2, 0, 3, 1};
    // The blue pixel exists only in the image, not in the picture file, so it shows whether a
    // restore kept the contents or loaded them again.
    FillImage(s.r, p->image, 0x0000FF, &spot);
    ASSERT_EQ(RestoreDisplay(s.r, 0), 1);
    EXPECT_EQ(s.f.colourAt(*p->image, 2, 0), 0x0000FFu);
    // New surfaces: the picture is reloaded from its file and the fill is made again.
    ASSERT_EQ(RestoreDisplay(s.r, 1), 1);
    EXPECT_EQ(s.f.colourAt(*p->image, 2, 0), 0xFF0000u);
    // This sprite has no file to load from. Its colour can only return if the earlier fill is
    // repeated on the new surface.
    EXPECT_EQ(s.f.colourAt(*blank->image, 1, 1), 0x00FFFFu);
    EXPECT_EQ(p->image->state, kImageInUse);
    EXPECT_EQ(p->backImage->state, kImageInUse);
    // The back image gets a new surface as well and keeps its size.
    EXPECT_NE(p->backImage->surface.handle, 0u);
    EXPECT_EQ(p->backImage->width(), 3);
    EXPECT_TRUE(p->flags & sprite_flag::Changed);
    // A picture that is gone fails the restore.
    s.f.pictures.clear();
    // With the fixture's pictures removed, the file behind p cannot be loaded again, and the
    // restore reports that with 0.
    EXPECT_EQ(RestoreDisplay(s.r, 1), 0);
}

}  // namespace
}  // namespace tov
