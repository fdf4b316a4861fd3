// Start-up pieces: the instance name, the command-line words, the order's failures.
#include <gtest/gtest.h>

#include "core/engine.h"
#include "core/menu_ids.h"
#include "support/core_engine.h"

namespace tov {
namespace {

using test::CoreEngine;

// The first argument decides whether the title takes part. With 0 the title "A" is ignored, so
// games with different titles share one instance name; with 1 the title follows in parentheses,
// and an empty title still leaves "()".
TEST(StartUp, InstanceNameCarriesTheScriptTitleOnlyWithOtherRun) {
    // The names are compared as Shift-JIS bytes, so the expected text is converted from the UTF-8
    // of this source before the title is appended.
    const std::string engine = platform::utf8ToSjis("とばるエンジンＥＸＥ");
    EXPECT_EQ(makeInstanceName(0, "A"), engine);
    EXPECT_EQ(makeInstanceName(1, "A"), engine + "(A)");
    EXPECT_EQ(makeInstanceName(1, ""), engine + "()");
}

// The words are matched as plain substrings with their case: a path that ends in "my-debug\" turns
// debug mode on, and "-noflipy" counts as "-noflip". The two words work independently of each
// other.
TEST(StartUp, CommandLineWordsAreFoundInsideOtherWords) {
    struct Case {
        const char* line;
        bool debug, flip;
    } cases[] = {
        {"", false, true},
        {"-debug", true, true},
        {"C:\\games\\my-debug\\", true, true},
        {"--debug", true, true},
        {"-noflip", false, false},
        {"x-noflipy -debug", true, false},
        {"-DEBUG -NoFlip", false, true},  // case-sensitive
    };
    for (const Case& c : cases) {
        EngineSystem e;
        // 31 sets the five lowest bits before the words are applied. A case with flip false thus
        // shows a bit that "-noflip" cleared, and the other cases show that it was left set.
        e.config.drawFlags = 31;
        applyCommandLine(e, c.line);
        EXPECT_EQ((e.debugFlags & 1) != 0, c.debug) << c.line;
        // Debug mode is held in two places, bit 0 of debugFlags and a bit of configFlags; the word
        // has to change both together.
        EXPECT_EQ((e.config.configFlags & kConfigFlagDebug) != 0, c.debug) << c.line;
        EXPECT_EQ((e.config.drawFlags & kDrawFlagFlip) != 0, c.flip) << c.line;
    }
}

// The test takes the lock that start() will want, in place of another running process. start() has
// to fail with one message and before a window is opened.
TEST(StartUp, ASecondInstanceOfTheSameGameIsRefused) {
    CoreEngine t("#Start\n#Click\n");
    // The name must match, byte for byte, the one start() builds. The 1 puts the title into it, as
    // the expected message below also shows it in parentheses.
    const std::string name = makeInstanceName(1, platform::utf8ToSjis(t.game.title).c_str());
    // The lock object has to stay in scope until start() has returned, or the name would be free
    // again.
    auto held = platform::InstanceLock::acquire(name);
    ASSERT_NE(held, nullptr);
    EXPECT_FALSE(t.start());
    ASSERT_EQ(t.messages().size(), 1u);
    // A recorded message is the caption, a line feed and the text.
    EXPECT_EQ(t.messages()[0],
              "起動エラー\nとばるエンジンＥＸＥ(" + t.game.title + ")はすでに起動中です");
    EXPECT_FALSE(t.engine->backend->windowOpen());
}

TEST(StartUp, WithoutFlipNothingIsFlippedAndTheGameStillRuns) {
    CoreEngine t("#Start\n#SetNumber(a=1)\n#Click\n");
    // Options are read during start(), so this has to be set before it.
    t.engine->options.noFlip = true;
    ASSERT_TRUE(t.start());
    EXPECT_EQ(t.engine->config.drawFlags & kDrawFlagFlip, 0u);
    // frame() returns 1 while the game goes on. Three frames are enough for the script to get past
    // #SetNumber, which creates "a", and stop at #Click.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(t.frame(), 1);
    EXPECT_NE(FindVariable(t.script(), "a"), nullptr);
}

TEST(StartUp, MissingStartScriptIsReportedByName) {
    CoreEngine t("#Start\n");
    // Replaces the configuration the fixture wrote, so it has to come before start(). Only
    // STARTSCRIPT points to a file that is not there.
    t.game.file("tovcfg.txt", "#Config\nSCRIPTTITLE=" + t.game.title +
                                  "\nCONFIGFLAG=OTHERRUN\nSTARTSCRIPT=nothere.txt\n#ConfigEnd\n");
    EXPECT_FALSE(t.start());
    // back() on an empty vector is undefined, so the test stops here when nothing was reported.
    ASSERT_FALSE(t.messages().empty());
    // Only the last message is looked at, and only for the file name, so the wording around it may
    // change.
    EXPECT_NE(t.messages().back().find("nothere.txt"), std::string::npos) << t.messages().back();
}

// MENUFLAG works both ways at start: SETAUTO and SETNAME bring in their dialog items, and a skip
// item whose word is absent is taken out of the menu.
TEST(StartUp, MenuFlagsAdaptTheMenuAtStart) {
    CoreEngine t("#Start\n#Click\n", "MENUFLAG=SETAUTO SETNAME\n");
    ASSERT_TRUE(t.start());
    EngineSystem& e = *t.engine;
    EXPECT_TRUE(e.menu.exists(kCmdAutoModeDialog));
    EXPECT_TRUE(e.menu.exists(kCmdHeroNameDialog));
    // Without READEDSKIP and VOICESKIP in MENUFLAG both skip items are gone.
    EXPECT_FALSE(e.menu.exists(kCmdReadSkip));
    EXPECT_FALSE(e.menu.exists(kCmdSkipVoice));
}

}  // namespace
}  // namespace tov

namespace tov {
namespace {

// A draw module the plug-in tests build, copied into the fixture's "DLL"; empty when not built.
bool copyTestModule(const test::CoreGame& game, const char* name) {
    // Returns false when the built module cannot be read; callers then skip their test instead of
    // failing it.
    const std::string from = std::string(TOV_BINARY_DIR) + "/plugins/test/" + name + ".tdl";
    std::optional<std::vector<uint8_t>> bytes = platform::readFile(from, 64u << 20);
    if (!bytes) return false;
    // The size is passed along because the module is binary: a string made from the pointer alone
    // would end at the first zero byte.
    game.file(std::string("DLL/") + name + ".tdl",
              std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    return true;
}

// The module may overrule the configured screen mode, and the engine then adapts its own state to
// it: screenMode, the window's menu and the check mark. USEDRAWMODE asks for "TestDraw", which is
// not the file's name. The copy has to be in place before start() looks for modules.
TEST(StartUp, ADrawModuleThatChoseFullScreenIsFollowed) {
    CoreEngine t("#Start\n#Click\n", "USEDRAWMODE=TestDraw\n");
    if (!copyTestModule(t.game, "draw_full_screen")) GTEST_SKIP() << "test modules not built";
    ASSERT_TRUE(t.start());
    EngineSystem& e = *t.engine;
    EXPECT_EQ(e.plugins.draw.kind, ModuleKind::External);
    EXPECT_EQ(e.config.screenMode, 2);  // the module chose full screen although window was asked
    EXPECT_FALSE(e.window.hasMenu);
    EXPECT_TRUE(e.menu.isChecked(kCmdFullScreenMode));
    // Both mode bits stay set, so choosing full screen does not withdraw the window mode.
    EXPECT_NE(e.config.drawFlags & kDrawFlagWindow, 0u);
    EXPECT_NE(e.config.drawFlags & kDrawFlagFullScreen, 0u);
}

// The configuration asks for 24 bits but the module offers 16 alone. The engine falls back to 16,
// writes that to the FullScreenBit system variable, and greys the 24 and 32 bit items so the
// player cannot ask for them.
TEST(StartUp, ADrawModuleWithSixteenBitsOnlyGreysTheOtherDepths) {
    CoreEngine t("#Start\n#Click\n", "USEDRAWMODE=TestDraw\nDEFAULT_USEBITCOUNT=24\n");
    if (!copyTestModule(t.game, "draw_first")) GTEST_SKIP() << "test modules not built";
    ASSERT_TRUE(t.start());
    EngineSystem& e = *t.engine;
    EXPECT_EQ(e.plugins.draw.kind, ModuleKind::External);
    EXPECT_EQ(e.config.bitCount, 16);
    EXPECT_EQ(t.systemInt("FullScreenBit"), 16);
    EXPECT_FALSE(e.menu.isGreyed(kCmdDepth16));
    EXPECT_TRUE(e.menu.isGreyed(kCmdDepth24));
    EXPECT_TRUE(e.menu.isGreyed(kCmdDepth32));
    EXPECT_TRUE(e.menu.isChecked(kCmdDepth16));
    EXPECT_EQ(e.config.screenMode, 1);
}

}  // namespace
}  // namespace tov
