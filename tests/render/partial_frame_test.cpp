// Frames drawn only where they changed: the pixels an idle or a one-sprite frame touches, and a
// run of scripted changes that must give exactly the screen a whole redraw gives.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/host.h"
#include "platform/platform.h"
#include "plugin/native_draw.h"
#include "render/composition.h"
#include "render/sprite_tree.h"
#include "support/render_fixture.h"

namespace tov {
namespace {

using testing::RenderFixture;

constexpr uint32_t kKey = 0x00FF00;
constexpr int32_t kWidth = 64, kHeight = 48;

struct Scene {
    RenderFixture f{32, kWidth, kHeight};
    RenderState& r = f.state();

    Sprite* picture(const char* name, int32_t x, int32_t y, int32_t w, int32_t h,
                    uint32_t loadOptions, bool keyed = true) {
        const std::string file = std::string(name) + ".bmp";
        const uint32_t seed = static_cast<uint32_t>(file.size() * 40503u + name[0] * 977u);
        f.addPicture(file, w, h, [=](int px, int py) {
            if (keyed && (px + py) % 7 == 0) return kKey;
            return (seed * 2654435761u + static_cast<uint32_t>(px * 13 + py * 71)) & 0xFFFFFF;
        });
        Sprite* s = CreateSprite(r, name, "", 0, x, y, file.c_str(), nullptr, 0, loadOptions);
        if (s) ShowSprite(r, s);
        return s;
    }

    // A background over the whole screen, so that every frame paints every pixel afresh.
    void build() {
        namespace lo = load_option;
        bg = picture("bg", 0, 0, kWidth, kHeight, lo::File, false);
        ASSERT_NE(bg, nullptr);
        a = picture("a", 4, 6, 20, 14, lo::File | lo::Translucent);
        b = picture("b", 20, 10, 18, 22, lo::File | lo::Mask);
        const Rect area{0, 0, 30, 10};
        c = CreateSprite(r, "c", "", 0, 10, 30, "", &area, 0, lo::Colour);
        ASSERT_TRUE(a && b && c);
        a->level = 160;
        c->setColour(0x405060);
        c->setColourLevel(100);
        c->mode = draw_mode::TranslucentFill;
        ShowSprite(r, c);
        // A group with a child, and a stretch whose reach is its destination.
        g = CreateGroupSprite(r, "g", "", 0, 30, 4);
        ASSERT_NE(g, nullptr);
        ShowSprite(r, g);
        const std::string file = "d.bmp";
        f.addPicture(file, 6, 5, [](int px, int py) { return 0x102030u * (px + 1) + py; });
        d = CreateSprite(r, "d", "g", 0, 2, 3, file.c_str(), nullptr, 0, lo::File);
        ASSERT_NE(d, nullptr);
        ShowSprite(r, d);
        e = picture("e", 0, 0, 3, 3, lo::File);
        ASSERT_NE(e, nullptr);
        e->mode = draw_mode::Stretch;
        e->reRect = {40, 30, 52, 44};
        SpriteMask* m = NewMask(r, 18, 22);
        ASSERT_NE(m, nullptr);
        for (size_t i = 0; i < size_t{18} * 22; ++i) m->bytes[i] = static_cast<uint8_t>(i * 37);
        AttachMask(r, b->image, m);
        ReleaseMask(r, m);
    }

    // The screen's pixels, read without counting as a write of the screen (a test's look must
    // not make the next frame whole).
    std::vector<uint32_t> screen() {
        std::vector<uint32_t> out = f.colours(r.screen);
        r.screenVersionAfter = nativeSurfaceVersion(r.screen.surface);
        return out;
    }

    Sprite* bg = nullptr;
    Sprite* a = nullptr;
    Sprite* b = nullptr;
    Sprite* c = nullptr;
    Sprite* g = nullptr;
    Sprite* d = nullptr;
    Sprite* e = nullptr;
};

TEST(PartialFrame, IdleFrameTouchesNoPixelAndAMovedSpriteOnlyItsOldAndNewRectangles) {
    Scene s;
    s.build();
    ASSERT_EQ(ComposeFrame(s.r), 1);
    ASSERT_EQ(s.r.framesWhole, 1u);
    // (A look at the screen is a lock of it, which the module counts as a write: the Flip after
    // it sends that out, so that each frame below starts with nothing changed.)
    const std::vector<uint32_t> before = s.screen();
    s.r.draw->Flip();
    const uint64_t presented = nativeFramesPresented();

    ASSERT_EQ(ComposeFrame(s.r), 1);
    EXPECT_EQ(s.r.framesLeft, 1u);
    EXPECT_EQ(s.r.pixelsDrawn, 0);
    EXPECT_EQ(nativeScreenPixelsChanged(), 0) << "an idle frame writes no pixel of the screen";
    s.r.draw->Flip();
    EXPECT_EQ(nativeFramesPresented(), presented) << "and presents nothing";
    EXPECT_EQ(s.screen(), before);
    s.r.draw->Flip();

    // One sprite moved by (3, 2): its old rectangle (4, 6)-(24, 20) and new one (7, 8)-(27, 22).
    MoveSprite(s.r, s.a, s.a, 7, 8);
    ASSERT_EQ(ComposeFrame(s.r), 1);
    EXPECT_EQ(s.r.framesPartial, 1u);
    const int64_t both = int64_t{27 - 4} * (22 - 6);
    EXPECT_EQ(s.r.pixelsDrawn, both);
    EXPECT_EQ(nativeScreenPixelsChanged(), both);
    s.r.draw->Flip();
    EXPECT_EQ(nativeScreenPixelsChanged(), 0);

    // A change without any flag (a level set directly) is seen as well.
    s.b->level = 90;
    s.b->mode = draw_mode::MaskTranslucent;
    ASSERT_EQ(ComposeFrame(s.r), 1);
    EXPECT_EQ(s.r.pixelsDrawn, int64_t{18} * 22);
}

// One scripted change of a kind a frame can see (or none).
void changeSomething(Scene& s, std::mt19937& rng) {
    Sprite* pick[] = {s.a, s.b, s.c, s.g, s.d, s.e};
    Sprite* sprite = pick[rng() % 6];
    switch (rng() % 10) {
        case 0:
            MoveSprite(s.r, sprite, sprite, static_cast<int32_t>(rng() % 60) - 10,
                       static_cast<int32_t>(rng() % 40) - 5);
            break;
        case 1:
            sprite->x += 1;  // a move without the moved flag
            break;
        case 2:
            sprite->level = rng() % 257;
            break;
        case 3:
            if (sprite->shown)
                HideSprite(s.r, sprite);
            else
                ShowSprite(s.r, sprite);
            break;
        case 4:
            sprite->flags ^= sprite_flag::Clip;
            break;
        case 5:
            if (sprite == s.c) sprite->setColourLevel(rng() % 256);
            break;
        case 6:
            if (sprite == s.e) {
                const int32_t x = static_cast<int32_t>(rng() % 50), y = rng() % 30;
                sprite->reRect = {x, y, x + 4 + static_cast<int32_t>(rng() % 20), y + 9};
            }
            break;
        case 7:
            // All of it drawn again, with something in it moved.
            MarkSpriteChanged(s.r, s.bg);
            MoveSprite(s.r, sprite, sprite, sprite->x + 3, sprite->y);
            break;
        case 8:
            // The background drawn the same way by another mode, which does not cover the
            // frame's part for the module.
            if (s.bg->mode == draw_mode::Copy) {
                s.bg->level = 256;
                s.bg->mode = draw_mode::Translucent;
            } else {
                s.bg->mode = draw_mode::Copy;
            }
            break;
        default:
            break;  // nothing changes
    }
}

// Scripted changes of every kind a frame can see, each frame drawn in part and then compared
// with the same frame drawn whole.
TEST(PartialFrame, PartFramesGiveTheScreenOfWholeFrames) {
    Scene s;
    s.build();
    ASSERT_EQ(ComposeFrame(s.r), 1);
    std::mt19937 rng(5);
    int partial = 0;
    for (int step = 0; step < 200; ++step) {
        changeSomething(s, rng);
        const uint64_t partBefore = s.r.framesPartial + s.r.framesLeft;
        ComposeFrame(s.r);
        partial += static_cast<int>(s.r.framesPartial + s.r.framesLeft - partBefore);
        const std::vector<uint32_t> part = s.screen();
        s.r.composed = false;  // the next frame is drawn whole
        ComposeFrame(s.r);
        ASSERT_EQ(s.screen(), part) << "step " << step;
    }
    EXPECT_GT(partial, 100) << "the frames were drawn in part";
}

// The frames a window shows are the frames composed, whether it is lent the screen's own
// pixels (and the screen draws into its second buffer, brought up to date or covered by the
// background) or copies each frame: the same changes give the same pictures, frame by frame.
TEST(PartialFrame, FramesShownWithoutACopyAreTheFramesComposed) {
    std::vector<std::vector<uint32_t>> shown[2];
    for (const bool lend : {true, false}) {
        platform::HeadlessOptions options;
        options.keepLentFrames = lend;
        std::unique_ptr<platform::Backend> backend = platform::createHeadlessBackend(options);
        platform::WindowSetup setup;
        setup.clientWidth = kWidth;
        setup.clientHeight = kHeight;
        ASSERT_TRUE(backend->openWindow(setup));
        host().backend = backend.get();
        {
            Scene s;
            s.build();
            std::mt19937 rng(9);
            for (int step = 0; step < 150; ++step) {
                if (step > 0) changeSomething(s, rng);
                ComposeFrame(s.r);
                s.r.draw->Flip();
                EXPECT_EQ(nativeScreenLent(s.r.screen.surface), lend);
                std::vector<uint32_t> pixels;
                int w = 0, h = 0;
                ASSERT_TRUE(backend->readBack(&pixels, &w, &h));
                shown[lend ? 0 : 1].push_back(std::move(pixels));
            }
        }
        host().backend = nullptr;
    }
    ASSERT_EQ(shown[0].size(), shown[1].size());
    for (size_t i = 0; i < shown[0].size(); ++i)
        ASSERT_EQ(shown[0][i], shown[1][i]) << "frame " << i;
}

}  // namespace
}  // namespace tov
