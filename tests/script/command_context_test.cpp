// Tests that a command handler works on the context it is handed and on nothing else.
#include <gtest/gtest.h>

#include "script/command_context.h"
#include "script/commands.h"
#include "support/script_harness.h"

namespace tov {
namespace {

using testing::ScriptHarness;

TEST(CommandContext, TwoStatesSideBySideEachSeeOnlyTheirOwn) {
    // With state passed and none kept process-wide, two games interleaved frame by frame must
    // not see each other's variables, random numbers or waits.
    ScriptHarness a, b;
    ASSERT_TRUE(a.start("#SetNumber(x=1)#Click#SetNumber(x=x+10)"));
    ASSERT_TRUE(b.start("#SetNumber(x=2)#Click#SetNumber(x=x+20)"));
    a.clickAt(1);
    b.clickAt(3);
    for (int frame = 0; frame < 3; ++frame) {
        a.runFrame();
        b.runFrame();
    }
    EXPECT_EQ(a.show("x"), "i:11");
    EXPECT_EQ(b.show("x"), "i:2") << "b's click has not come";
    for (int frame = 3; frame < 6; ++frame) b.runFrame();
    EXPECT_EQ(b.show("x"), "i:22");
    EXPECT_EQ(a.show("x"), "i:11");
    a.state.random.seed(3);
    b.state.random.seed(3);
    EXPECT_EQ(a.state.random(), b.state.random()) << "each state has its own generator";
}

TEST(CommandContext, AHandlerCalledDirectlyUsesTheGivenState) {
    ScriptState state;
    CommandContext context{state};
    EXPECT_EQ(context.render, nullptr);
    state.skipMode = 1;
    EXPECT_EQ(CmdClick(context), kCommandFinished) << "skip mode passes a click wait";
    state.skipMode = 0;
    EXPECT_EQ(CmdClick(context), kCommandRunning);
    state.input.buttonsPressed = 1;
    EXPECT_EQ(CmdClick(context), kCommandFinished);
    EXPECT_EQ(CmdLock(context), kCommandFinished);
    EXPECT_NE(state.status & kStatusLocked, 0u);
}

}  // namespace
}  // namespace tov
