// Tests of the native draw module: memory surfaces, keyed copies, fills, and presenting frames.
#include "plugin/native_draw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "base/host.h"
#include "support/plugin_fixture.h"

namespace tov {
namespace {

using test::PluginFixture;

// A native draw system started for a 64 x 48 window at the given depth.
struct NativeDraw {
    // The entry has to be installed before Init_DrawSystem can be called through it. The flags
    // offer both modes but ask for window mode, and kDrawDepthBits goes with the depth given in
    // bitCount. Tests declare their PluginFixture first, so this object is destroyed, and its draw
    // system released, while the fixture still exists.
    explicit NativeDraw(int bitCount = 32) {
        installNativeDrawSystem(entry);
        abi::DrawInitRecord record{};
        record.clientWidth = 64;
        record.clientHeight = 48;
        record.requestFlags = abi::kDrawDepthBits | abi::kDrawWindowAvailable |
                              abi::kDrawFullScreenAvailable | abi::kDrawWindowMode;
        record.bitCount = static_cast<uint16_t>(bitCount);
        result = entry.Init_DrawSystem(&record);
    }
    ~NativeDraw() { releaseDrawSystem(entry); }

    // CreateData fills in the handle, pitch and full rectangle; a refused surface comes back with
    // handle 0. Green is set as the key colour here, which the keyed copies below rely on. The
    // caller releases the surface with ReleaseData.
    abi::DrawSurface surface(int width, int height, int bpp) {
        abi::DrawSurface s{};
        s.width = static_cast<int16_t>(width);
        s.height = static_cast<int16_t>(height);
        s.bitsPerPixel = static_cast<int16_t>(bpp);
        s.colorKey = 0x00FF00;
        entry.CreateData(&s);
        return s;
    }
    // The data field works both ways: it takes the rectangle in, null meaning the whole surface,
    // and brings the pixel address out. The surface is unlocked at once, yet tests go on reading
    // through the returned pointer, so it is good only until ReleaseData.
    uint8_t* lock(abi::DrawSurface& s, abi::Rect32* rect = nullptr) {
        s.data = rect;
        entry.Control(&s, abi::kDrawOpLock);
        uint8_t* p = static_cast<uint8_t*>(s.data);
        entry.Control(&s, abi::kDrawOpUnlock);
        // Cleared so that no later operation takes the pixel address for a rectangle or for upload
        // data.
        s.data = nullptr;
        return p;
    }
    // A fill takes its colour from colorKey, so the field is borrowed for the call and then set to
    // the green key. A screen whose key started at 0 therefore has a green key after its first
    // fill.
    void fill(abi::DrawSurface& s, uint32_t rgb, abi::Rect32* rect = nullptr) {
        s.colorKey = rgb;
        s.data = rect;
        entry.Control(&s, abi::kDrawOpFill);
        s.data = nullptr;
        s.colorKey = 0x00FF00;
    }

    DrawSystemEntry entry;
    uint32_t result = 0;
};

uint32_t pixel32(const uint8_t* row, int x) {
    uint32_t v;
    // Copying the bytes avoids reading through a cast pointer, which would break the aliasing
    // rules. The offset counts 4 bytes per pixel, so this suits 32-bit rows only.
    std::memcpy(&v, row + 4 * x, 4);
    return v;
}

// Returns what the window shows, row after row. The size is dropped, so callers index with the
// known width: pixel (5, 5) of a 64-wide window is element 5 * 64 + 5.
std::vector<uint32_t> shown(platform::Backend& backend) {
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    backend.readBack(&pixels, &w, &h);
    return pixels;
}

TEST(NativeDraw, ReportsBothModesAndEveryDepth) {
    PluginFixture game;
    NativeDraw draw;
    EXPECT_EQ(draw.result, 0x300u | abi::kDrawDepthBits | abi::kDrawWindowMode);
    // Only what the game allows is offered: FULLSCREEN alone makes it choose full screen.
    releaseDrawSystem(draw.entry);
    // The entry is used a second time after its release; the destructor of draw then releases this
    // second system.
    installNativeDrawSystem(draw.entry);
    abi::DrawInitRecord record{};
    record.requestFlags = abi::kDrawDepth16 | abi::kDrawFullScreenAvailable | abi::kDrawWindowMode;
    record.bitCount = 16;
    // Window mode is asked for but not offered as available, so the answer names full screen only,
    // and the window has really been switched by then.
    EXPECT_EQ(draw.entry.Init_DrawSystem(&record),
              abi::kDrawFullScreenAvailable | abi::kDrawDepth16 | abi::kDrawFullScreenMode);
    EXPECT_TRUE(game.backend->fullScreen());
}

TEST(NativeDraw, SurfacesAreMadeOnlyForSoundSizesAndDepths) {
    PluginFixture game;
    NativeDraw draw;
    abi::DrawSurface s = draw.surface(5, 3, 16);
    EXPECT_NE(s.handle, 0u);
    EXPECT_EQ(s.pitch, 12);  // 10 bytes rounded up to 4
    EXPECT_EQ(s.full.right, 5);
    EXPECT_EQ(s.full.bottom, 3);
    struct Case {
        int width, height, bpp;
    };
    // One case each for an empty width, a negative height and a depth that is not offered. The
    // last fits its 16-bit fields, but 32767 * 32767 * 4 is 4294705156 bytes, more than a signed
    // 32-bit size can hold.
    for (const Case& c : {Case{0, 3, 16}, Case{5, -1, 32}, Case{5, 3, 8}, Case{32767, 32767, 32}}) {
        abi::DrawSurface bad = draw.surface(c.width, c.height, c.bpp);
        EXPECT_EQ(bad.handle, 0u) << c.width << "x" << c.height << "x" << c.bpp;
    }
    draw.entry.ReleaseData(&s);
    EXPECT_EQ(s.handle, 0u);
}

TEST(NativeDraw, LockAnswersTheRectanglesFirstPixelOrNone) {
    PluginFixture game;
    NativeDraw draw;
    abi::DrawSurface s = draw.surface(8, 4, 24);
    uint8_t* base = draw.lock(s);
    ASSERT_NE(base, nullptr);
    // Right and bottom are exclusive, so 8 and 4 on an 8 x 4 surface still lie inside. With a
    // pitch of 24 the expected offset is 24 + 6 = 30 bytes.
    abi::Rect32 inside{2, 1, 8, 4};
    EXPECT_EQ(draw.lock(s, &inside), base + 1 * s.pitch + 2 * 3);
    // The rectangles break the left, bottom and right limits in turn. A lock refuses such a
    // rectangle whole, whereas a fill clips it.
    for (abi::Rect32 r :
         {abi::Rect32{-1, 0, 2, 2}, abi::Rect32{0, 4, 2, 5}, abi::Rect32{0, 0, 9, 4}}) {
        EXPECT_EQ(draw.lock(s, &r), nullptr) << r.left << "," << r.top << "," << r.right;
    }
    abi::DrawSurface unknown{};
    unknown.handle = 999;
    EXPECT_EQ(draw.lock(unknown), nullptr);
    draw.entry.ReleaseData(&s);
}

TEST(NativeDraw, FillConvertsTheColourAndClips) {
    PluginFixture game;
    NativeDraw draw;
    abi::DrawSurface s = draw.surface(4, 2, 16);
    // Reaches past the 4 x 2 surface on purpose: after clipping only (2, 1) and (3, 1) are left to
    // fill.
    abi::Rect32 r{2, 1, 10, 10};
    draw.fill(s, 0xFF0000, &r);
    const uint8_t* p = draw.lock(s);
    auto at = [&](int x, int y) {
        // Puts the 16-bit pixel together from its low byte first. The layout is 5-6-5, so full red
        // is 31 << 11 = 0xF800 and full green is 63 << 5 = 0x07E0.
        return static_cast<uint16_t>(p[y * s.pitch + 2 * x] | (p[y * s.pitch + 2 * x + 1] << 8));
    };
    // Relies on a new surface starting out as zeros, since nothing has drawn here.
    EXPECT_EQ(at(1, 1), 0);
    EXPECT_EQ(at(2, 1), 0xF800);
    EXPECT_EQ(at(3, 1), 0xF800);
    EXPECT_EQ(at(2, 0), 0);
    draw.fill(s, 0x00FF00);
    EXPECT_EQ(at(0, 0), 0x07E0);
    draw.entry.ReleaseData(&s);
}

TEST(NativeDraw, BltLeavesKeyPixelsOutAndClips) {
    PluginFixture game;
    NativeDraw draw;
    abi::DrawSurface src = draw.surface(3, 1, 32);
    abi::DrawSurface dst = draw.surface(4, 2, 32);
    const uint32_t row[3] = {0x00FF00, 0x123456, 0x00FF00};
    // Sized by the surface's pitch, so that whole rows can be read from it even where a pitch is
    // wider than its pixels.
    std::vector<uint8_t> upload(static_cast<size_t>(src.pitch) * src.height);
    std::memcpy(upload.data(), row, sizeof row);
    src.data = upload.data();
    ASSERT_EQ(draw.entry.Control(&src, abi::kDrawOpUpload), 1u);
    src.data = nullptr;
    draw.fill(dst, 0x111111);

    abi::Rect32 all{0, 0, 3, 1};
    // Source columns 0 to 2 land on columns 1 to 3 of row 1. Both outer ones hold the key colour,
    // so column 2 alone changes.
    draw.entry.Blt(&dst, 1, 1, &src, &all);
    const uint8_t* d = draw.lock(dst);
    const uint8_t* row1 = d + dst.pitch;
    EXPECT_EQ(pixel32(row1, 0), 0x111111u);
    EXPECT_EQ(pixel32(row1, 1), 0x111111u);  // key pixel left out
    EXPECT_EQ(pixel32(row1, 2), 0x123456u);
    EXPECT_EQ(pixel32(row1, 3), 0x111111u);
    EXPECT_EQ(pixel32(d, 2), 0x111111u);

    // Column 0 falls off the left edge, column 1 lands on 0 and the key pixel of column 2 lands on
    // 1, which keeps its old colour.
    draw.entry.Blt(&dst, -1, 0, &src, &all);  // the part left of the surface is cut off
    EXPECT_EQ(pixel32(d, 0), 0x123456u);
    EXPECT_EQ(pixel32(d, 1), 0x111111u);

    abi::DrawSurface other = draw.surface(3, 1, 16);
    EXPECT_EQ(draw.entry.Blt(&other, 0, 0, &src, &all), 0);  // depths differ
    for (abi::DrawSurface* s : {&src, &dst, &other}) draw.entry.ReleaseData(s);
}

TEST(NativeDraw, FlipPresentsTheScreenAtEveryDepth) {
    // The depth is settled when the system starts, so each depth gets a fixture and a system of
    // its own.
    for (int bpp : {16, 24, 32}) {
        PluginFixture game;
        NativeDraw draw(bpp);
        abi::DrawSurface screen{};
        screen.width = 64;
        screen.height = 48;
        ASSERT_EQ(draw.entry.Control(&screen, abi::kDrawOpCreateScreen), 1u);
        EXPECT_EQ(screen.bitsPerPixel, bpp);
        draw.fill(screen, 0xFF0000);
        // One blue corner on red shows up swapped colour channels as well as a flipped picture.
        // Channels of only 0 or 0xFF come back exact even from 16 bits, so one set of expected
        // values serves every depth.
        abi::Rect32 corner{0, 0, 1, 1};
        draw.fill(screen, 0x0000FF, &corner);
        EXPECT_EQ(draw.entry.Flip(), 1);
        const std::vector<uint32_t> pixels = shown(*game.backend);
        ASSERT_EQ(pixels.size(), 64u * 48u);
        EXPECT_EQ(pixels[0], 0x0000FFu) << bpp;
        EXPECT_EQ(pixels[1], 0xFF0000u) << bpp;
        EXPECT_EQ(pixels[64 * 48 - 1], 0xFF0000u) << bpp;
        draw.entry.ReleaseData(&screen);
    }
}

TEST(NativeDraw, FlipOnAnotherThreadIsHandedToTheMainLoop) {
    PluginFixture game;
    NativeDraw draw;
    abi::DrawSurface screen{};
    screen.width = 64;
    screen.height = 48;
    ASSERT_EQ(draw.entry.Control(&screen, abi::kDrawOpCreateScreen), 1u);
    draw.fill(screen, 0x336699);
    EXPECT_FALSE(presentPendingFrame());
    const uint64_t before = nativeFramesPresented();
    std::thread gameThread([&] { draw.entry.Flip(); });
    // Joining first makes sure that Flip has returned, so the black window below proves that the
    // frame is waiting and not merely late.
    gameThread.join();
    EXPECT_EQ(shown(*game.backend)[0], 0u);  // not yet on screen
    EXPECT_TRUE(presentPendingFrame());
    EXPECT_EQ(shown(*game.backend)[0], 0x336699u);
    EXPECT_EQ(nativeFramesPresented(), before + 1);
    // The waiting frame is used up by the first call that presents it.
    EXPECT_FALSE(presentPendingFrame());
    draw.entry.ReleaseData(&screen);
}

TEST(NativeDraw, AnUnchangedScreenIsNotPresentedAgain) {
    PluginFixture game;
    NativeDraw draw;
    abi::DrawSurface screen{};
    screen.width = 64;
    screen.height = 48;
    ASSERT_EQ(draw.entry.Control(&screen, abi::kDrawOpCreateScreen), 1u);
    draw.fill(screen, 0x102030);
    // Only differences from this count are checked, so frames presented earlier do not matter.
    const uint64_t before = nativeFramesPresented();
    draw.entry.Flip();
    draw.entry.Flip();
    EXPECT_EQ(nativeFramesPresented(), before + 1);
    abi::Rect32 pixel{5, 5, 6, 6};
    draw.fill(screen, 0x405060, &pixel);
    draw.entry.Flip();
    EXPECT_EQ(nativeFramesPresented(), before + 2);
    EXPECT_EQ(shown(*game.backend)[5 * 64 + 5], 0x405060u);
    // Presents again although nothing was drawn since the last Flip, so the count still rises.
    EXPECT_TRUE(presentVisibleFrame());
    EXPECT_EQ(nativeFramesPresented(), before + 3);
    draw.entry.ReleaseData(&screen);
}

// The headless window shows a 32-bit screen's own pixels, lent without a copy: what is drawn
// next goes to the screen's second buffer, brought up to date where the frames differ (or not,
// where the caller covers that part), and the window keeps the frame flipped last.
TEST(NativeDraw, ALentFrameStaysShownWhileTheNextIsDrawn) {
    PluginFixture game;
    NativeDraw draw;
    abi::DrawSurface screen{};
    screen.width = 64;
    screen.height = 48;
    ASSERT_EQ(draw.entry.Control(&screen, abi::kDrawOpCreateScreen), 1u);
    std::vector<uint32_t> expected(64 * 48, 0xFF0000);
    // Draws the same rectangle on the screen and in the expected picture, which gives a reference
    // that does not depend on the module's two buffers.
    auto fillBoth = [&](uint32_t rgb, abi::Rect32 r) {
        draw.fill(screen, rgb, &r);
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) expected[static_cast<size_t>(y) * 64 + x] = rgb;
    };
    draw.fill(screen, 0xFF0000);
    draw.entry.Flip();
    ASSERT_TRUE(nativeScreenLent(screen));
    // Each step draws a rectangle (declared covered first or not); the frame is checked before
    // and after its Flip.
    struct Step {
        abi::Rect32 rect;
        uint32_t rgb;
        bool covered;
    };
    const Step steps[] = {
        {{2, 2, 10, 10}, 0x0000FF, false},   // the second buffer is made: all of it brought up
        {{20, 5, 30, 40}, 0x00FF00, false},  // only where the last frame changed
        {{0, 0, 64, 48}, 0x123456, true},    // all of it covered: nothing brought up
        {{40, 30, 50, 35}, 0x654321, false},
        {{1, 1, 3, 3}, 0xABCDEF, false},    // a small change after another small one
        {{0, 20, 64, 30}, 0x777777, true},  // covered, but the last change lies outside it
    };
    for (const Step& step : steps) {
        const std::vector<uint32_t> before = expected;
        // The promise to overwrite the rectangle has to come before the drawing, because it
        // decides what is brought over from the last frame.
        if (step.covered) nativeScreenCovers(screen, step.rect);
        fillBoth(step.rgb, step.rect);
        // An empty rectangle takes the promise back, so it cannot apply to the next step's
        // drawing.
        nativeScreenCovers(screen, {0, 0, 0, 0});
        EXPECT_EQ(shown(*game.backend), before) << "the frame shown is the one flipped";
        draw.entry.Flip();
        EXPECT_TRUE(nativeScreenLent(screen));
        // (The window shows the screen's own pixels now: a lock to look at them would count as
        // a write and bring the whole of the next frame up to date.)
        EXPECT_EQ(shown(*game.backend), expected) << std::hex << step.rgb;
    }
    // Freeing the screen takes the lent frame back first: the window keeps showing it.
    draw.entry.ReleaseData(&screen);
    EXPECT_EQ(shown(*game.backend), expected);
}

TEST(NativeDraw, BackBufferToTheVisibleScreenShowsTheFrame) {
    PluginFixture game;
    NativeDraw draw;
    abi::DrawSurface screen{};
    screen.width = 64;
    screen.height = 48;
    ASSERT_EQ(draw.entry.Control(&screen, abi::kDrawOpCreateScreen), 1u);
    draw.fill(screen, 0x00AA00);
    abi::Rect32 client{0, 0, 64, 48};
    // A null destination means the visible screen. Pixel 0 has the frame's colour although the
    // copy names y = 20, so the frame is shown from the window's top.
    EXPECT_EQ(draw.entry.Blt(nullptr, 0, 20, abi::backBufferSource(), &client), 1);
    EXPECT_EQ(shown(*game.backend)[0], 0x00AA00u);
    draw.entry.ReleaseData(&screen);
}

TEST(NativeDraw, PreparingForADialogShowsTheBackBufferOnce) {
    PluginFixture game;
    NativeDraw draw;
    abi::DrawSurface screen{};
    screen.width = 64;
    screen.height = 48;
    ASSERT_EQ(draw.entry.Control(&screen, abi::kDrawOpCreateScreen), 1u);
    draw.fill(screen, 0x0A0B0C);
    uint8_t* pixels = nullptr;
    uint32_t flags = kDrawFlagFlip;  // parity clear: the frame has not been shown
    const uint64_t before = nativeFramesPresented();
    // Shows the frame, sets the parity bit in flags and stores the screen's pixel address. The
    // second call finds the bit set and presents nothing.
    prepareScreenForDialog(draw.entry, flags, &screen, &pixels, 64, 48, 0);
    EXPECT_EQ(flags, kDrawFlagFlip | kDrawFlagParity);
    EXPECT_EQ(pixels, draw.lock(screen));
    EXPECT_EQ(shown(*game.backend)[0], 0x0A0B0Cu);
    EXPECT_EQ(nativeFramesPresented(), before + 1);  // the Flip after the Blt had nothing new
    prepareScreenForDialog(draw.entry, flags, &screen, &pixels, 64, 48, 0);
    EXPECT_EQ(nativeFramesPresented(), before + 1);
    uint32_t noFlip = 0;
    pixels = nullptr;
    // Without the flip flag the call leaves the pixel pointer alone, hence the reset to null just
    // before.
    prepareScreenForDialog(draw.entry, noFlip, &screen, &pixels, 64, 48, 0);
    EXPECT_EQ(pixels, nullptr);
    draw.entry.ReleaseData(&screen);
}

TEST(NativeDraw, ModeOperationsSwitchTheWindowAndTheDepth) {
    PluginFixture game;
    NativeDraw draw;
    // The record changes the depth along with the mode: the system started at 32 bits, but the
    // screen created after this call has 16.
    abi::DrawModeRecord full{abi::kDrawDepth16 | abi::kDrawFullScreenMode};
    EXPECT_EQ(draw.entry.Control(&full, abi::kDrawOpFullScreen), 1u);
    EXPECT_TRUE(game.backend->fullScreen());
    abi::DrawSurface screen{};
    screen.width = 64;
    screen.height = 48;
    ASSERT_EQ(draw.entry.Control(&screen, abi::kDrawOpCreateScreen), 1u);
    EXPECT_EQ(screen.bitsPerPixel, 16);
    EXPECT_EQ(draw.entry.Control(nullptr, abi::kDrawOpWindow), 1u);
    EXPECT_FALSE(game.backend->fullScreen());
    EXPECT_EQ(draw.entry.Control(&screen, abi::kDrawOpRestore), abi::kDrawContentsKept);
    // An unknown operation is answered with 0, even with no record given.
    EXPECT_EQ(draw.entry.Control(nullptr, 99), 0u);
    draw.entry.ReleaseData(&screen);
}

}  // namespace
}  // namespace tov
