// Golden frames: small fixture scenes composed through the native draw module at 16 (5-6-5), 24
// and 32 bits, compared pixel for pixel with the PNG files in tests/render/golden.
//
// To regenerate the files after an intended change of the drawing, run the test with
//   TOV_REGENERATE_GOLDEN=1 build/tests/test_render --gtest_filter='Golden*'
// which writes every frame to tests/render/golden/<scene>_<depth>.png instead of comparing, and
// look at the changed pictures before committing them.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "render/composition.h"
#include "render/picture.h"
#include "render/sprite_tree.h"
#include "support/golden_frames.h"
#include "support/render_fixture.h"

namespace tov {
namespace {

using testing::RenderFixture;

// Builds small sprite scenes, composes them at a given colour depth and checks the resulting
// screens. The table from scenes() pairs a name with a builder; the test makes a fresh
// GoldenScene, which already shows the background sprite, and hands it to the builder to add
// figures, fills and masks. The scene is composed twice natively and once through the module
// calls, and the second native frame is the reference for the checks. The screen is cleared before
// each composition, so no frame can lean on pixels left by the last.
constexpr int kWidth = 48, kHeight = 32;
constexpr uint32_t kKey = 0x00FF00;

// Channels are cut to their low byte, so the sums in figure() may leave 0 to 255 without spilling
// into the next channel. At x = 29 its red is 255 - 261 = -6, which becomes 250.
uint32_t rgb(int r, int g, int b) {
    return static_cast<uint32_t>((r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF));
}

// The background: a gradient with a key-coloured (still empty) band at the bottom.
uint32_t background(int x, int y) {
    if (y >= 26) return kKey;
    return rgb(x * 5, y * 7, 200 - x * 3);
}

// A picture with a key-coloured frame and checkerboard holes, so keyed routines show them.
uint32_t figure(int x, int y, int w, int h) {
    if (x == 0 || y == 0 || x == w - 1 || y == h - 1) return kKey;
    // Integer division makes blocks of 3 by 3 pixels, and every fifth diagonal of blocks is a
    // hole. Blocks (0, 0) and (5, 0) qualify, so a 7 by 5 figure has one hole, at its top left.
    if ((x / 3 + y / 3) % 5 == 0) return kKey;
    return rgb(255 - x * 9, 40 + y * 11, 30 + (x * y) % 200);
}

struct GoldenScene {
    RenderFixture f;
    // Bound to the state inside f, so f must stay declared first.
    RenderState& r;

    explicit GoldenScene(int depth) : f(depth, kWidth, kHeight), r(f.state()) {
        f.addPicture("bg.bmp", kWidth, kHeight, background);
        Sprite* bg = CreateSprite(r, "bg", "", 0, 0, 0, "bg.bmp", nullptr, 0, load_option::File);
        if (bg) ShowSprite(r, bg);
    }

    // Registers a drawn picture as name.bmp and creates a top-level sprite from it. The result is
    // null when the creation fails, so builders that use it check it before they set modes or
    // levels.
    Sprite* figureSprite(const char* name, int x, int y, int w, int h, uint32_t options = 0,
                         uint32_t load = load_option::File) {
        const std::string file = std::string(name) + ".bmp";
        f.addPicture(file, w, h, [w, h](int px, int py) { return figure(px, py, w, h); });
        Sprite* s = CreateSprite(r, name, "", 0, x, y, file.c_str(), nullptr, options, load);
        if (s) ShowSprite(r, s);
        return s;
    }
    Sprite* colourSprite(const char* name, const char* parent, Rect rect, int x, int y,
                         uint32_t colour, uint32_t level = 256) {
        Sprite* s = CreateSprite(r, name, parent, 0, x, y, "", &rect, 0, load_option::Colour);
        if (!s) return nullptr;
        s->setColour(colour);
        s->setColourLevel(level);
        if (level < 256) s->mode = draw_mode::TranslucentFill;
        ShowSprite(r, s);
        return s;
    }
    // Gives the sprite's image a mask of its own size. The sprite and its image must exist; a mask
    // that can't be made leaves the image as it was.
    void gradientMask(Sprite* s) {
        SpriteMask* m = NewMask(r, s->image->width(), s->image->height());
        if (!m) return;
        // The first two columns are 0 and the last two 255, so both extremes are covered; between
        // them the cast wraps the sum to a byte, as at (10, 6), where 260 becomes 4.
        for (int y = 0; y < m->height; ++y)
            for (int x = 0; x < m->width; ++x)
                m->bytes[static_cast<size_t>(y * m->width + x)] =
                    static_cast<uint8_t>(x < 2              ? 0
                                         : x > m->width - 3 ? 255
                                                            : (x * 23 + y * 5));
        // The image gets the mask before this function gives up its own hold on it, so the release
        // stays last and m is not used after it.
        AttachMask(r, s->image, m);
        ReleaseMask(r, m);
    }
};

using SceneBuilder = std::function<void(GoldenScene&)>;

// The name becomes part of the golden file's name, so renaming a scene makes the test look for
// another file.
struct SceneCase {
    const char* name;
    SceneBuilder build;
};

const std::vector<SceneCase>& scenes() {
    static const std::vector<SceneCase> all = {
        {"copy",
         [](GoldenScene& g) {
             g.figureSprite("a", 3, 2, 20, 14);
             g.figureSprite("b", 30, 20, 24, 16, sprite_flag::Clip);  // runs off the edges
         }},
        {"translucent",
         [](GoldenScene& g) {
             // One sprite is loaded as translucent and keeps the mode it gets, the other is a
             // plain one switched by hand. Both reach row 29, so they also blend over the empty
             // band that starts at row 26.
             Sprite* a =
                 g.figureSprite("a", 4, 4, 22, 26, 0, load_option::File | load_option::Translucent);
             Sprite* b = g.figureSprite("b", 26, 10, 20, 20);
             if (!a || !b) return;
             a->level = 100;
             b->mode = draw_mode::Translucent;
             b->level = 200;
         }},
        {"mask",
         [](GoldenScene& g) {
             Sprite* a =
                 g.figureSprite("a", 2, 3, 30, 24, 0, load_option::File | load_option::Mask);
             if (a) g.gradientMask(a);
         }},
        {"mask_translucent",
         [](GoldenScene& g) {
             Sprite* a =
                 g.figureSprite("a", 8, 3, 30, 27, 0,
                                load_option::File | load_option::Mask | load_option::Translucent);
             if (!a) return;
             g.gradientMask(a);
             a->level = 160;
         }},
        {"fills",
         [](GoldenScene& g) {
             // "half" and "solid" share 4 by 4 pixels, "low" and "half" 14 by 10, so translucent
             // fills are also tried where sprites overlap.
             g.colourSprite("solid", "", {0, 0, 12, 10}, 2, 2, 0x3366CC);
             g.colourSprite("half", "", {0, 0, 30, 20}, 10, 8, 0xFFCC00, 96);
             g.colourSprite("low", "", {0, 0, 20, 12}, 26, 18, 0x8000FF, 40);
         }},
        {"colour_scale",
         [](GoldenScene& g) {
             Sprite* a = g.figureSprite("a", 2, 2, 20, 20);
             Sprite* b = g.figureSprite("b", 24, 6, 22, 22, 0,
                                        load_option::File | load_option::Translucent);
             if (!a || !b) return;
             a->mode = draw_mode::ColourScale;
             a->setColour(0x4080C0);
             a->setColourLevel(100);
             b->mode = draw_mode::ColourScaleTranslucent;
             b->level = 180;
             b->setColour(0xFF2000);
             b->setColourLevel(200);
         }},
        {"stretch",
         [](GoldenScene& g) {
             Sprite* a = g.figureSprite("a", 0, 0, 7, 5);
             Sprite* b = g.figureSprite("b", 0, 0, 40, 30);
             if (!a || !b) return;
             a->mode = draw_mode::Stretch;
             // In this mode reRect is the destination: a grows from 7 by 5 to 25 by 21, while b
             // shrinks from 40 by 30 to 17 by 13.
             a->reRect = {1, 1, 26, 22};
             b->mode = draw_mode::Stretch;
             b->reRect = {28, 4, 45, 17};
         }},
        {"rotate_sharp",
         [](GoldenScene& g) {
             Sprite* a = g.figureSprite("a", 2, 6, 20, 12);
             Sprite* b = g.figureSprite("b", 26, 4, 16, 22);
             if (!a || !b) return;
             a->mode = draw_mode::RotateSharp;
             // The rotate modes take the angle from reRect.left, so it is no edge here.
             a->reRect.left = 30;
             b->mode = draw_mode::RotateSharp;
             b->reRect.left = 90;
         }},
        {"rotate_smooth",
         [](GoldenScene& g) {
             Sprite* a = g.figureSprite("a", 2, 6, 20, 12);
             Sprite* b = g.figureSprite("b", 26, 4, 18, 22);
             if (!a || !b) return;
             a->mode = draw_mode::RotateSmooth;
             a->reRect.left = -40;
             b->mode = draw_mode::RotateSmooth;
             b->reRect.left = 200;
             g.gradientMask(b);
         }},
        {"tile",
         [](GoldenScene& g) {
             Sprite* t = g.figureSprite("t", 3, 2, 7, 6, sprite_flag::Tile);
             // The area is 38 by 22, no whole number of 7 by 6 tiles either way, so cut tiles
             // occur at its border.
             if (t) t->reRect = {2, 2, 40, 24};
         }},
        {"drawme",
         [](GoldenScene& g) {
             const Rect frame{0, 0, 30, 22};
             Sprite* win = CreateSprite(g.r, "win", "", 0, 6, 4, "", &frame,
                                        sprite_flag::DrawMe | sprite_flag::ClearMe,
                                        load_option::New | load_option::ClearBlack);
             if (!win) return;
             ShowSprite(g.r, win);
             FillImage(g.r, win->image, 0x202040);
             g.colourSprite("panel", "win", {0, 0, 14, 10}, 2, 2, 0x80FF80, 128);
             // Creating this one also registers mark.bmp, which the second creation loads by name.
             Sprite* mark = g.figureSprite("mark", 0, 0, 12, 12);
             if (!mark) return;
             // Re-created as a child of the window: drawn into its image.
             mark = CreateSprite(g.r, "mark", "win", 0, 14, 6, "mark.bmp", nullptr, 0,
                                 load_option::File | load_option::Translucent);
             if (!mark) return;
             mark->level = 180;
             ShowSprite(g.r, mark);
         }},
    };
    return all;
}

class Golden : public ::testing::TestWithParam<int> {};

TEST_P(Golden, ScenesMatchTheirFrames) {
    const int depth = GetParam();
    for (const SceneCase& scene : scenes()) {
        SCOPED_TRACE(scene.name);
        GoldenScene g(depth);
        scene.build(g);
        // The screen starts key-coloured (empty), so the band the background leaves empty
        // shows how each routine treats an empty target; a second frame on a fresh screen must
        // give the same picture, so nothing carries over between frames but the sprites.
        g.f.clearScreen(kKey);
        ASSERT_EQ(ComposeFrame(g.r), 1);
        g.f.clearScreen(kKey);
        ASSERT_EQ(ComposeFrame(g.r), 1);
        const std::vector<uint32_t> frame = g.f.colours(g.r.screen);
        ASSERT_EQ(frame.size(), size_t{kWidth} * kHeight);
        // The module's own copy and fill give the same frame as the routines the composition
        // uses on the host module's memory surfaces.
        g.f.draw.kind = ModuleKind::External;
        g.f.clearScreen(kKey);
        // The background spans the whole screen, so marking it changed has the full frame drawn
        // again through the module.
        MarkSpriteChanged(g.r, FindSprite(g.r, "bg"));
        ASSERT_EQ(ComposeFrame(g.r), 1);
        // Switched back before the pixels are read, so both frames are read the same way.
        g.f.draw.kind = ModuleKind::Native;
        EXPECT_TRUE(g.f.colours(g.r.screen) == frame) << "module calls differ from the routines";
        testing::expectGoldenFrame(std::string(scene.name) + "_" + std::to_string(depth), frame,
                                   kWidth, kHeight);
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, Golden, ::testing::Values(16, 24, 32),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return "bpp" + std::to_string(param.param);
                         });

}  // namespace
}  // namespace tov
