// Tests of the draw host: loading and falling back, the outcome the core applies, flip parity.
#include "plugin/draw_host.h"

#include <gtest/gtest.h>

#include "base/host.h"
#include "plugin/mix_blend.h"
#include "plugin_modules.h"
#include "support/plugin_fixture.h"

namespace tov {
namespace {

using test::PluginFixture;
using test::testModule;

// Loads draw systems from a DrawStart and checks both results of the load: the DrawSystemEntry
// with its function table, and the DrawOutcome that the core copies back into its configuration.
// The loader tries external modules first, then the native one, then an inert default, and the
// load returns 1 in each of these cases, so the tests tell them apart by entry.kind. The helpers
// that build request flags, pick a bit count and keep the flip parity are also tested directly,
// with hand-made input. A loaded entry is given back with releaseDrawSystem.
DrawStart startFor(const char* name, int32_t bitCount = 24) {
    DrawStart start;
    start.drawSystemName = name;
    // 31 sets the five lowest flag bits. The request flags test below shows what that asks for:
    // window, full screen, video memory and flip.
    start.drawFlags = 31;
    start.screenMode = 1;
    start.bitCount = bitCount;
    start.clientWidth = 800;
    start.clientHeight = 600;
    return start;
}

uint32_t menuState(const DrawOutcome& outcome, int command) {
    for (const MenuEnable& item : outcome.menu)
        if (item.command == command) return item.state;
    // ADD_FAILURE does not leave the function, so a value must still be returned. The test has
    // failed by then, whatever the caller compares 99 with.
    ADD_FAILURE() << "no menu item " << command;
    return 99;
}

TEST(DrawHost, FirstFittingModuleInEnumerationOrderIsInitialised) {
    PluginFixture game;
    game.installModule(testModule("draw_no_blt"), "a_noblt.tdl");  // matches, lacks Blt
    game.installModule(testModule("draw_first"), "b_first.tdl");
    game.installModule(testModule("draw_upper"), "c_upper.tdl");  // matches too, comes later
    DrawSystemEntry entry;
    DrawStart start = startFor("testdraw");
    // Serves only as a unique address: the module must receive this very pointer, and nothing here
    // uses it as a real window.
    int window = 0;
    start.window = &window;
    DrawOutcome outcome;
    ASSERT_EQ(loadDrawSystem(entry, start, &outcome), 1);
    EXPECT_EQ(entry.kind, ModuleKind::External);
    EXPECT_EQ(test::moduleId(entry.module.get()), 1);
    // The expected spelling is that of the request.
    EXPECT_STREQ(entry.name, "testdraw");
    EXPECT_EQ(entry.ready, 1);

    // The module exports a view of the record it was initialised with. The pointer comes from the
    // library, so it is read before releaseDrawSystem lets the library go.
    auto record = test::moduleFunction<const abi::DrawInitRecord*(TOV_STDCALL*)()>(
        entry.module.get(), "TestLastInitRecord")();
    EXPECT_EQ(record->clientWidth, 800);
    EXPECT_EQ(record->clientHeight, 600);
    EXPECT_EQ(record->bitCount, 24);
    EXPECT_EQ(record->window, &window);
    // All three depths, WINDOW, FULLSCREEN, VIDEOMEMORY, window mode, FLIP.
    EXPECT_EQ(record->requestFlags, 0xEu | 0x100 | 0x200 | 0x1000 | 0x400 | 0x4000);

    // The module answered window and full screen, 16 bits only, no video memory.
    EXPECT_EQ(menuState(outcome, kMenuWindowMode), kMenuEnabled);
    EXPECT_EQ(menuState(outcome, kMenuFullScreenMode), kMenuEnabled);
    EXPECT_EQ(menuState(outcome, kMenuDepth16), kMenuEnabled);
    EXPECT_EQ(menuState(outcome, kMenuDepth24), kMenuGrey);
    EXPECT_EQ(menuState(outcome, kMenuDepth32), kMenuGrey);
    // Starting from the requested 31, the flag for video memory is taken away because the module
    // did not offer it, and the parity bit is added.
    EXPECT_EQ(outcome.drawFlags, (31u & ~kDrawFlagVideoMemory) | kDrawFlagParity);
    // 24 bits were requested but the module offers 16 only, so the outcome drops to 16, as
    // adjustBitCount(24, 0x2) does.
    EXPECT_EQ(outcome.bitCount, 16);
    EXPECT_FALSE(outcome.followPluginMode);
    releaseDrawSystem(entry);
}

TEST(DrawHost, FailingInitFallsBackToTheNativeModule) {
    PluginFixture game;
    game.installModule(testModule("draw_failing"), "failing.tdl");
    DrawSystemEntry entry;
    DrawOutcome outcome;
    // The result is 1 although the wanted module failed. A caller that needs to know what is
    // running must look at entry.kind.
    ASSERT_EQ(loadDrawSystem(entry, startFor("TestDraw"), &outcome), 1);
    EXPECT_EQ(entry.kind, ModuleKind::Native);
    // The handle of the library that failed must not stay behind in the entry, which now describes
    // the native module.
    EXPECT_EQ(entry.module, nullptr);
    EXPECT_EQ(entry.ready, 1);
    for (const MenuEnable& item : outcome.menu) EXPECT_EQ(item.state, kMenuEnabled);
    EXPECT_EQ(outcome.bitCount, 24);
    EXPECT_EQ(outcome.drawFlags & (kDrawFlagWindow | kDrawFlagFullScreen),
              kDrawFlagWindow | kDrawFlagFullScreen);
    EXPECT_FALSE(outcome.followPluginMode);
    releaseDrawSystem(entry);
    EXPECT_FALSE(entry.loaded());
}

TEST(DrawHost, WithoutAPlugInDirectoryTheNativeModuleRuns) {
    PluginFixture game;
    DrawSystemEntry entry;
    DrawOutcome outcome;
    EXPECT_EQ(loadDrawSystem(entry, startFor("DirectDraw"), &outcome), 1);
    EXPECT_EQ(entry.kind, ModuleKind::Native);
    releaseDrawSystem(entry);
}

TEST(DrawHost, WithoutABackendTheInertDefaultSystemIsTheLastFallback) {
    PluginFixture game(false);
    DrawSystemEntry entry;
    DrawOutcome outcome;
    ASSERT_EQ(loadDrawSystem(entry, startFor("DirectDraw", 32), &outcome), 1);
    EXPECT_EQ(entry.kind, ModuleKind::Default);
    // The same start that yields the native module under a default fixture ends here, because this
    // fixture was built with false.
    EXPECT_EQ(entry.resultFlags, 1u);
    for (const MenuEnable& item : outcome.menu) EXPECT_EQ(item.state, kMenuGrey);
    EXPECT_EQ(outcome.drawFlags & (kDrawFlagWindow | kDrawFlagFullScreen | kDrawFlagVideoMemory),
              0u);
    // It names no mode, so the host keeps its own.
    EXPECT_FALSE(outcome.followPluginMode);
    // 32 bits were wanted and no depth is offered, which gives 16, as in the {32, 0x0, 16} row of
    // the bit count test.
    EXPECT_EQ(outcome.bitCount, 16);
    // Its lock answers no address, so no caller writes through the rectangle it handed in.
    abi::DrawSurface surface{};
    abi::Rect32 rect{0, 0, 4, 4};
    // The data field carries the lock rectangle in and the pixel address out. A lock that left it
    // alone would make the caller take the rectangle for pixels.
    surface.data = &rect;
    entry.Control(&surface, abi::kDrawOpLock);
    EXPECT_EQ(surface.data, nullptr);
    EXPECT_EQ(entry.GetHDC(&surface), nullptr);
    releaseDrawSystem(entry);
}

// The start asks for mode 1, the window, while this module settles on full screen. The outcome
// reports that difference through followPluginMode, so the core can switch its own mode.
TEST(DrawHost, AModuleThatChoseTheOtherModeIsFollowed) {
    PluginFixture game;
    game.installModule(testModule("draw_full_screen"), "full.tdl");
    DrawSystemEntry entry;
    DrawOutcome outcome;
    ASSERT_EQ(loadDrawSystem(entry, startFor("TestDraw"), &outcome), 1);
    EXPECT_EQ(test::moduleId(entry.module.get()), 5);
    EXPECT_TRUE(outcome.followPluginMode);
    releaseDrawSystem(entry);
}

TEST(DrawHost, ReleaseCallsTheModuleAndClearsTheRecord) {
    PluginFixture game;
    game.installModule(testModule("draw_first"), "first.tdl");
    // A second handle on the same library keeps its counters readable after the host let go.
    auto witness = platform::Library::open(game.dir + "/DLL/first.tdl");
    ASSERT_NE(witness, nullptr);
    auto releases =
        test::moduleFunction<int32_t(TOV_STDCALL*)()>(witness.get(), "TestReleaseCount");
    // The counter lives in the library, so the test compares against a value taken beforehand
    // instead of assuming that it starts at 0.
    const int32_t before = releases();
    DrawSystemEntry entry;
    // The outcome pointer is optional; null means the caller does not want the result.
    ASSERT_EQ(loadDrawSystem(entry, startFor("TestDraw"), nullptr), 1);
    ASSERT_EQ(entry.kind, ModuleKind::External);
    EXPECT_EQ(canRestoreDisplay(entry), 0);  // it answers 0x30: no bit of 0x3
    releaseDrawSystem(entry);
    EXPECT_EQ(releases(), before + 1);
    EXPECT_EQ(entry.module, nullptr);
    // The function pointers must go together with the module handle, since they point into code
    // that may be unloaded.
    EXPECT_EQ(entry.Flip, nullptr);
    EXPECT_EQ(entry.ready, 0);
    EXPECT_STREQ(entry.name, "");
}

// Mode 1 adds 0x400 and mode 2 adds 0x800, while the 60 Hz wish adds 0x8000. The system cursor
// flag contributes nothing to the request. Depth bits are not part of this result; depthRequestBit
// supplies them separately, and 0x2, 0x4 and 0x8 together make the 0xE seen in the init record
// above.
TEST(DrawHost, RequestFlagsFollowDrawFlagsModeAndRefresh) {
    struct Case {
        uint32_t drawFlags;
        int32_t screenMode;
        bool refresh60;
        uint32_t flags;
    };
    const Case cases[] = {
        {31, 1, false, 0x100 | 0x200 | 0x1000 | 0x400 | 0x4000},
        {31, 2, true, 0x100 | 0x200 | 0x1000 | 0x800 | 0x4000 | 0x8000},
        {kDrawFlagFlip, 1, false, 0x400 | 0x4000},
        {kDrawFlagWindow | kDrawFlagSystemCursor, 2, false, 0x100 | 0x800},
    };
    for (const Case& c : cases)
        EXPECT_EQ(drawRequestFlags(c.drawFlags, c.screenMode, c.refresh60), c.flags)
            << c.drawFlags << " " << c.screenMode;
    EXPECT_EQ(depthRequestBit(8), 0x1u);
    EXPECT_EQ(depthRequestBit(16), 0x2u);
    EXPECT_EQ(depthRequestBit(24), 0x4u);
    EXPECT_EQ(depthRequestBit(32), 0x8u);
    // A depth without a bit of its own gives 0, so combining it into a request changes nothing.
    EXPECT_EQ(depthRequestBit(15), 0u);
}

// The offered bits are those of depthRequestBit: 0x2 for 16, 0x4 for 24, 0x8 for 32. An offered
// depth is kept, and a missing one is replaced by one that is offered: 24 goes down to 16 with 0x2
// and up to 32 with 0x8. 8 is kept though it is not offered, and an empty offer turns 32 into 16.
TEST(DrawHost, BitCountFollowsTheOfferedDepths) {
    struct Case {
        int32_t wanted;
        uint32_t offered;
        int32_t result;
    };
    const Case cases[] = {
        {24, 0x2, 16},
        {8, 0x2, 8},
        {32, 0x0, 16},
        {16, 0x4 | 0x8, 24},
        {32, 0x2 | 0x8, 32},
        {32, 0x4, 24},
        {16, 0xE, 16},
        {24, 0x8, 32},
        // An offered 24 is kept though 32 is missing (a fall-through read would give 16).
        {24, 0x2 | 0x4, 24},
    };
    for (const Case& c : cases)
        EXPECT_EQ(adjustBitCount(c.wanted, c.offered), c.result)
            << c.wanted << " with " << c.offered;
}

TEST(DrawHost, ConfigurationFeedsTheStartAndTakesTheOutcome) {
    Configuration config;
    config.drawSystemName = {'D', 'D', 0};
    config.drawFlags = kDrawFlagFlip | kDrawFlagWindow;
    // Mode 0 is requested as 0x800, just like mode 2 in the table above; 0x400 is seen for mode 1.
    config.screenMode = 0;
    config.bitCount = 32;
    config.window.clientWidth = 320;
    config.window.clientHeight = 240;
    int window = 0;
    const DrawStart start = drawStartFrom(config, true, &window);
    EXPECT_STREQ(start.drawSystemName, "DD");
    EXPECT_EQ(start.clientWidth, 320);
    EXPECT_EQ(start.window, &window);
    EXPECT_EQ(drawRequestFlags(start.drawFlags, start.screenMode, start.refresh60),
              0x100u | 0x800 | 0x4000 | 0x8000);
    // Filled in by hand, so that applyDrawOutcome is checked without loading a module.
    DrawOutcome outcome;
    outcome.drawFlags = 0x8009;
    outcome.bitCount = 16;
    applyDrawOutcome(config, outcome);
    EXPECT_EQ(config.drawFlags, 0x8009u);
    EXPECT_EQ(config.bitCount, 16);
}

// Flip is a plain function pointer and cannot carry state, so the count has to be global. The test
// resets it before use.
int gFlips = 0;
int32_t TOV_STDCALL countFlip() {
    return ++gFlips;
}

TEST(DrawHost, FlipParity) {
    DrawSystemEntry entry;
    entry.Flip = countFlip;
    entry.kind = ModuleKind::Native;
    gFlips = 0;

    uint32_t flags = kDrawFlagFlip;  // parity clear: the back buffer is ahead of the screen
    flipParity(entry, flags);
    EXPECT_EQ(gFlips, 1);
    EXPECT_TRUE(flags & kDrawFlagParity);
    flipParity(entry, flags);  // already current: no second flip
    EXPECT_EQ(gFlips, 1);

    flipFrame(entry, flags);  // the frame flips and toggles
    EXPECT_EQ(gFlips, 2);
    EXPECT_FALSE(flags & kDrawFlagParity);
    flipFrame(entry, flags);
    EXPECT_TRUE(flags & kDrawFlagParity);

    uint32_t noFlip = 0;  // without FLIP nothing is flipped, the parity is still set
    flipParity(entry, noFlip);
    flipFrame(entry, noFlip);
    // Counts the one flip of flipParity and the two of flipFrame above; the two calls without the
    // flip flag added none.
    EXPECT_EQ(gFlips, 3);
    EXPECT_EQ(noFlip, kDrawFlagParity);
}

TEST(DrawHost, ScreenSurfaceSetUpRecordsAddressAndShifts) {
    PluginFixture game;
    DrawSystemEntry entry;
    ASSERT_EQ(loadDrawSystem(entry, startFor("Default", 16), nullptr), 1);
    ASSERT_EQ(entry.kind, ModuleKind::Native);
    EXPECT_EQ(canRestoreDisplay(entry), 1);
    abi::DrawSurface screen{};
    screen.width = 64;
    screen.height = 48;
    abi::PixelFormatRecord format{};
    uint8_t* pixels = nullptr;
    ASSERT_EQ(setUpScreenSurface(entry, screen, format, &pixels), 1);
    EXPECT_NE(screen.handle, 0u);
    EXPECT_NE(pixels, nullptr);
    EXPECT_EQ(screen.bitsPerPixel, 16);
    // 64 pixels of 2 bytes each make 128 bytes per row.
    EXPECT_EQ(screen.pitch, 128);
    EXPECT_EQ(format.bitCount, 16u);
    EXPECT_EQ(format.redMask, 0xF800u);
    // The fourCC bytes hold the channel shifts here: red mask 0xF800 starts at bit 11, green
    // 0x07E0 at bit 5 and blue at bit 0.
    EXPECT_EQ(format.fourCC[0], 11);
    EXPECT_EQ(format.fourCC[1], 5);
    EXPECT_EQ(format.fourCC[2], 0);
    EXPECT_EQ(format.fourCC[3], 0);
    EXPECT_EQ(screenPixelFormat(), &format);
    // The set-up left a global pointer to the local format record. It must be cleared before this
    // function returns, or later code would read a dead stack object.
    setScreenPixelFormat(nullptr);
    // The surface goes back first, because releaseDrawSystem clears the function pointers of the
    // entry, this one included.
    entry.ReleaseData(&screen);
    releaseDrawSystem(entry);
}

}  // namespace
}  // namespace tov
