// Tests of the interpreter: contexts, frames, macros, scripts, intercept macros and errors.
#include <gtest/gtest.h>

#include <string>

#include "base/host.h"
#include "config/script_tables.h"
#include "script/interpreter.h"
#include "script/variables.h"
#include "support/script_harness.h"

namespace tov {
namespace {

using testing::ScriptHarness;

TEST(Interpreter, MessageTextOnlyShowsAndEnds) {
    ScriptHarness h;
    h.useMessageWindow();
    ASSERT_TRUE(h.start("Hello, world"));
    EXPECT_EQ(h.runFrame(), 1);  // the frame ends when text starts at a non-zero speed
    EXPECT_EQ(h.runFrame(), 0);
    EXPECT_EQ(h.window->shown, "Hello,world");
    EXPECT_EQ(h.state.contextStack, nullptr);
}

TEST(Interpreter, UnknownNamesAndCommandNamesInText) {
    ScriptHarness h;
    h.useMessageWindow();
    // An unknown '#name' is message text with its '#'; text after a command that begins with a
    // command name runs that command ("Endgame" runs End and the script ends).
    ASSERT_TRUE(h.start("#Nobody,here#Textabc#SetNumber(a=1)Endgame#SetNumber(b=1)"));
    h.run();
    EXPECT_EQ(h.window->shown, "#Nobody,hereabc");
    EXPECT_EQ(h.show("a"), "i:1");
    EXPECT_EQ(h.show("b"), "<none>");
    EXPECT_EQ(host().fatalError, 0);
}

TEST(Interpreter, WithoutMessageWindowTextIsPassedOver) {
    ScriptHarness h;
    ASSERT_TRUE(h.start("xyz#SetNumber(a=1)"));
    h.run();
    EXPECT_EQ(h.show("a"), "i:1");
}

TEST(Interpreter, FrameEndsAfterCommandsWithoutContinueFlag) {
    ScriptHarness h;
    ASSERT_TRUE(h.start("#SetNumber(a=1)#Null#SetNumber(b=1)#Null()#SetNumber(c=1)"));
    EXPECT_EQ(h.runFrame(), 1);
    EXPECT_EQ(h.show("a"), "i:1");
    EXPECT_EQ(h.show("b"), "<none>");
    EXPECT_EQ(h.runFrame(), 1);
    EXPECT_EQ(h.show("b"), "i:1");
    EXPECT_EQ(h.show("c"), "<none>");
    // "#Null()" had an empty block: the data-block message, then Null ran without arguments and
    // left "()" behind, which is passed over byte by byte.
    EXPECT_EQ(h.runFrame(), 0);
    EXPECT_EQ(h.show("c"), "i:1");
}

TEST(Interpreter, JumpToAnotherScriptReturnsAfterTheJump) {
    ScriptHarness h;
    h.addScript("second.txt", "#SetNumber(inSecond=order)#SetNumber(order=order+1)");
    ASSERT_TRUE(h.start("#SetNumber(order=1)#Jump(second.txt)#SetNumber(after=order)"));
    h.run();
    EXPECT_EQ(h.show("inSecond"), "i:1");
    EXPECT_EQ(h.show("after"), "i:2");
    EXPECT_EQ(h.lastResult, 0);
}

TEST(Interpreter, ScenesLoopAcrossFrames) {
    ScriptHarness h;
    ASSERT_TRUE(
        h.start("#SetNumber(i=0)#SceneName(top)#SetNumber(i=i+1)#IfJump(top,i<5)"
                "#SetNumber(done=i)"));
    int frames = h.run();
    EXPECT_EQ(h.show("done"), "i:5");
    // SceneName ends the frame each round: it ran at the first pass only, jumps skip it.
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(h.systemDataWrites, 1);
}

TEST(Interpreter, SceneNamesAreSearchedInTheCurrentList) {
    ScriptHarness h;
    ASSERT_TRUE(
        h.start("#Macro(Inner)#SceneName(loop)#SetNumber(k=k+1)#IfJump(loop,k<3)"
                "#EndMacro#Start#SetNumber(k=0)#Inner#SetNumber(after=k)#Jump(loop)"));
    h.run();
    EXPECT_EQ(h.show("after"), "i:3");
    // "loop" is a scene of the macro only; outside it names a script that does not exist.
    EXPECT_EQ(host().fatalError, 2);
    EXPECT_EQ(h.show("SystemReset"), "f:1");
}

TEST(Interpreter, NestedMacrosAndScriptsRunAsSpecified) {
    ScriptHarness h;
    h.addScript("sub.txt",
                "#Macro(FromSub)#SetNumber(log=log+\"S\")#EndMacro#Start"
                "#SetNumber(log=log+\"B\")#Outer(1)#FromSub");
    ASSERT_TRUE(
        h.start("#Macro(Outer)#SetNumber(log=log+\"O\"+\x88\xf8\x90\x94\x82\x50)#Inner"
                "#EndMacro"
                "#Macro(Inner)#SetNumber(log=log+\"I\")#Outer(9)#EndMacro#Start"
                "#SetNumber(log=\"-\")#Outer(2)#Jump(sub.txt)#SetNumber(log=log+\"E\")"));
    h.run();
    // Outer calls Inner, whose call of Outer is passed over (its parameter already rebound to 9).
    EXPECT_EQ(h.show("log"), "s:-O2IBO1ISE");
    EXPECT_EQ(host().fatalError, 0);
}

TEST(Interpreter, MacroCallingItselfIsPassedOverAfterRebinding) {
    ScriptHarness h;
    ASSERT_TRUE(
        h.start("#Macro(M)#SetNumber(c=c+1)#M(5)#SetNumber(d=\x88\xf8\x90\x94\x82\x50)"
                "#EndMacro#Start#SetNumber(c=0)#M(1)"));
    h.run();
    EXPECT_EQ(h.show("c"), "i:1");
    EXPECT_EQ(h.show("d"), "i:5");
}

TEST(Interpreter, MacroBeginningWithAnotherMacroCall) {
    ScriptHarness h;
    h.useMessageWindow();
    ASSERT_TRUE(
        h.start("#Macro(A)#B(3)#EndMacro#Macro(B)#SetNumber(v=\x88\xf8\x90\x94\x82\x50)"
                "#EndMacro#Macro(T)Said#EndMacro#Start#A#T"));
    h.run();
    EXPECT_EQ(h.show("v"), "i:3");
    EXPECT_EQ(h.window->shown, "Said");
}

TEST(Interpreter, InterceptMacroInterruptsAClickWaitAndResumesIt) {
    ScriptHarness h;
    ASSERT_TRUE(
        h.start("#Macro(Tick)#SetNumber(ticks=ticks+1)#EndMacro#Start#SetNumber(ticks=0)"
                "#Click#SetNumber(after=ticks)"));
    EXPECT_EQ(h.runFrame(), 1);  // Click waits
    EXPECT_EQ(h.queueMacro("Tick"), 0);
    EXPECT_EQ(h.queueMacro("Tick"), 0);  // queued once
    EXPECT_EQ(h.runFrame(), 1);          // the macro runs, Click resumes and waits on
    EXPECT_EQ(h.show("ticks"), "i:1");
    EXPECT_EQ(h.show("after"), "<none>");
    EXPECT_EQ(h.state.currentCommand, h.state.commands.FindCommandByName("#Click"));
    h.clickAt(h.frame);
    h.run();
    EXPECT_EQ(h.show("after"), "i:1");
}

TEST(Interpreter, LockSelectHoldsInterceptMacros) {
    ScriptHarness h;
    ASSERT_TRUE(
        h.start("#Macro(Tick)#SetNumber(ticks=ticks+1)#EndMacro#Start#SetNumber(ticks=0)"
                "#LockSelect#Click#UnlockSelect#Null#Click#SetNumber(done=1)"));
    h.runFrame();
    h.queueMacro("Tick");
    h.runFrame();
    h.runFrame();
    EXPECT_EQ(h.show("ticks"), "i:0");
    h.clickAt(h.frame);
    h.runFrame();  // the first Click ends, and with it the frame (it lacks flag 0x2)
    h.runFrame();  // UnlockSelect and Null run
    EXPECT_EQ(h.show("ticks"), "i:0");
    h.runFrame();  // the second Click starts and waits
    EXPECT_EQ(h.show("ticks"), "i:0");
    h.runFrame();  // the next frame with a waiting command runs the held macro
    EXPECT_EQ(h.show("ticks"), "i:1");
    EXPECT_EQ(h.show("done"), "<none>");
}

TEST(Interpreter, InterceptMacroIsNotRunWhileNoCommandWaits) {
    ScriptHarness h;
    ASSERT_TRUE(
        h.start("#Macro(Tick)#SetNumber(ticks=ticks+1)#EndMacro#Start#SetNumber(ticks=0)"
                "#Null#Null#ClearInterseptMacro#Click"));
    h.runFrame();
    h.queueMacro("Tick");
    h.runFrame();
    h.runFrame();
    EXPECT_EQ(h.show("ticks"), "i:0");
    h.runFrame();
    EXPECT_EQ(h.show("ticks"), "i:0");
    EXPECT_EQ(h.state.interceptCount, 0);
}

TEST(Interpreter, CommandErrorEndsTheGame) {
    ScriptHarness h;
    ASSERT_TRUE(h.start("#SetNumber(a=1)#SetSprite(bg,x.bmp)#SetNumber(b=1)"));
    h.run();
    EXPECT_EQ(host().fatalError, 2);
    EXPECT_EQ(h.show("SystemReset"), "f:1");
    EXPECT_EQ(h.show("b"), "<none>");
    EXPECT_EQ(h.lastResult, 0);
}

TEST(Interpreter, MissingRequiredBlockIsACommandErrorAndStopsTheFrame) {
    ScriptHarness h;
    ASSERT_TRUE(h.start("#SetNumber#SetNumber(a=1)"));
    EXPECT_EQ(h.runFrame(), 0);
    EXPECT_EQ(host().fatalError, 2);
    EXPECT_EQ(h.show("a"), "<none>");
}

TEST(Interpreter, MissingPictureFlagReportsAfterTheHandler) {
    ScriptHarness h;
    h.state.commands.SetCommandHandler("SetSprite", [](CommandContext& context) {
        context.script.status |= kStatusMissingPicture;
        return static_cast<int>(kCommandFinished);
    });
    ASSERT_TRUE(h.start("#SetSprite(bg,1,2,3,4,missing.bmp)#SetNumber(b=1)"));
    h.run();
    EXPECT_EQ(host().fatalError, 2);
    EXPECT_EQ(h.state.status & kStatusMissingPicture, 0u);
    EXPECT_EQ(h.show("b"), "<none>");
}

TEST(Interpreter, SelfJumpingScriptIsBoundedNotUnbounded) {
    ScriptHarness h;
    h.addScript("loop.txt", "#Jump(loop.txt)");
    ASSERT_TRUE(h.startFile("loop.txt"));
    h.run(3);
    EXPECT_EQ(host().fatalError, 2);
    EXPECT_LE(h.state.contextDepth, kMaxContexts);
}

TEST(Interpreter, EndlessLoopInOneFrameGivesTheTurnBack) {
    ScriptHarness h;
    ASSERT_TRUE(h.start("#Lock#SceneName(l)#SetNumber(i=i+1)#Jump(l)"));
    EXPECT_EQ(h.runFrame(), 1);
    EXPECT_EQ(host().fatalError, 0);
    const Value* i = h.var("i");
    ASSERT_NE(i, nullptr);
    EXPECT_GT(i->i, 1000);
}

TEST(Interpreter, FurthestAndReadSkip) {
    ScriptHarness h;
    h.useMessageWindow();
    ASSERT_TRUE(h.start("#SceneName(s)#SetNumber(a=1)Hello#Jump(s)"));
    h.runFrame();  // SceneName
    h.runFrame();  // SetNumber, then "Hello" starts
    ScriptInfo* info = h.state.contextStack->info;
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->sceneCount(), 2u);
    uint32_t firstPass = info->scenes[1].furthest;
    EXPECT_EQ(firstPass, 20u);  // "#SetNumber(a=1)Hello"
    h.state.skipOptions = 0x1;
    EXPECT_FALSE(ReadSkipActive(h.state));  // new text is never read-skipped
    h.state.skipOptions = 0;
    h.runFrame();  // the jump raises furthest to the end; the second "Hello" starts
    EXPECT_EQ(info->scenes[1].furthest, 28u);
    EXPECT_FALSE(ReadSkipActive(h.state));
    h.state.skipOptions = 0x1;
    EXPECT_TRUE(ReadSkipActive(h.state));
    h.state.skipOptions = 0x3;
    EXPECT_FALSE(ReadSkipActive(h.state));
}

TEST(Interpreter, ResetAndReturnToTitle) {
    ScriptHarness h;
    h.addScript("title.txt", "#SetNumber(titleRan=1)#Click");
    h.state.startScript = "title.txt";
    SetIntVar(h.state, h.state.systemVariables, "SKIPMODE", 0);
    ASSERT_TRUE(h.start("#SetNumber(a=5)#SkipOn#Lock#Click"));
    h.runFrame();
    EXPECT_EQ(h.show("SKIPMODE"), "i:3");
    ReturnToTitle(h.state);
    EXPECT_EQ(h.show("a"), "f:0");
    EXPECT_EQ(h.show("TitleFlag"), "f:1");
    EXPECT_EQ(h.show("SKIPMODE"), "i:0");
    EXPECT_EQ(h.state.status, 0u);
    h.runFrame();
    EXPECT_EQ(h.show("titleRan"), "i:1");
    EXPECT_EQ(h.state.contextDepth, 1);
}

}  // namespace
}  // namespace tov
