// Start-up pieces: the instance name, the command-line words, the order's failures.
#include <gtest/gtest.h>

#include "core/engine.h"
#include "core/menu_ids.h"
#include "support/core_engine.h"

namespace tov {
namespace {

using test::CoreEngine;

TEST(StartUp, InstanceNameCarriesTheScriptTitleOnlyWithOtherRun) {
    const std::string engine = platform::utf8ToSjis("とばるエンジンＥＸＥ");
    EXPECT_EQ(makeInstanceName(0, "A"), engine);
    EXPECT_EQ(makeInstanceName(1, "A"), engine + "(A)");
    EXPECT_EQ(makeInstanceName(1, ""), engine + "()");
}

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
        e.config.drawFlags = 31;
        applyCommandLine(e, c.line);
        EXPECT_EQ((e.debugFlags & 1) != 0, c.debug) << c.line;
        EXPECT_EQ((e.config.configFlags & kConfigFlagDebug) != 0, c.debug) << c.line;
        EXPECT_EQ((e.config.drawFlags & kDrawFlagFlip) != 0, c.flip) << c.line;
    }
}

TEST(StartUp, WithoutFlipNothingIsFlippedAndTheGameStillRuns) {
    CoreEngine t("#Start\n#SetNumber(a=1)\n#Click\n");
    t.engine->options.noFlip = true;
    ASSERT_TRUE(t.start());
    EXPECT_EQ(t.engine->config.drawFlags & kDrawFlagFlip, 0u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(t.frame(), 1);
    EXPECT_NE(FindVariable(t.script(), "a"), nullptr);
}

TEST(StartUp, MissingStartScriptIsReportedByName) {
    CoreEngine t("#Start\n");
    t.game.file("tovcfg.txt", "#Config\nSCRIPTTITLE=" + t.game.title +
                                  "\nCONFIGFLAG=OTHERRUN\nSTARTSCRIPT=nothere.txt\n#ConfigEnd\n");
    EXPECT_FALSE(t.start());
    ASSERT_FALSE(t.messages().empty());
    EXPECT_NE(t.messages().back().find("nothere.txt"), std::string::npos) << t.messages().back();
}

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
