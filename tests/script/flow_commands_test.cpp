// Tests of the wait, jump and mode commands, written as small scripts.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/host.h"
#include "script/interpreter.h"
#include "script/variables.h"
#include "support/script_harness.h"

namespace tov {
namespace {

using testing::ScriptHarness;

// Runs short scripts through a ScriptHarness and checks what they leave behind: variables as text
// from show(), the number of frames used and the code in host().fatalError, where 2 is the command
// error. Clicks, modes and ports are set on the harness before the frames that need them run, and
// start() must succeed before run() or runFrame() means anything. Rows of a table get a fresh
// harness each, and the tables rely on an error in one row not being seen in the next. Frame
// counts are exact, so they also pin down which commands let a frame go on.
TEST(FlowCommands, ClickWaitsForAButtonPress) {
    ScriptHarness h;
    ASSERT_TRUE(h.start("#Click#SetNumber(a=1)"));
    h.clickAt(4, 2);  // the right button counts too
    h.run();
    EXPECT_EQ(h.show("a"), "i:1");
    EXPECT_EQ(h.frame, 6);  // frame 4 ends the Click (no flag 0x2), frame 5 runs on
}

TEST(FlowCommands, TimeCountsFramesAndEndsOnClickOrSkip) {
    struct Case {
        int clickFrame;  // -1: none
        bool skip;
        int frames;
    };
    // The last frame counts too. A click at frame 10 gives frames 0 to 10, so 11, and Time(60)
    // left alone gives 60 waiting frames and one more. SetNumber runs in the frame that ends Time,
    // unlike after a Click; otherwise the skip row would need 2 frames instead of 1.
    const Case cases[] = {{-1, false, 61}, {10, false, 11}, {-1, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clickFrame);
        ScriptHarness h;
        // 3 is the mode that #SkipOn sets; it is put in place before the script starts so that
        // Time meets it in its first frame.
        if (c.skip) h.state.skipMode = 3;
        if (c.clickFrame >= 0) h.clickAt(c.clickFrame);
        ASSERT_TRUE(h.start("#Time(60)#SetNumber(a=1)"));
        EXPECT_EQ(h.run(), c.frames);
        EXPECT_EQ(h.show("a"), "i:1");
    }
    // An empty bracket gives Time no frame count, which is a command error and not a wait of zero
    // frames.
    ScriptHarness h;
    ASSERT_TRUE(h.start("#Time()"));
    h.run();
    EXPECT_EQ(host().fatalError, 2);
}

TEST(FlowCommands, LockRunsEverythingInOneFrame) {
    ScriptHarness h;
    ASSERT_TRUE(
        h.start("#Lock#Click#Time(60)#Null#Click#Unlock#SetNumber(a=1)#Click"
                "#SetNumber(b=1)"));
    // One frame must pass two Clicks, a Time(60) and a Null, each of which would end or hold the
    // frame without Lock. The result is 1, not 0, because the script is still waiting at its last
    // Click.
    EXPECT_EQ(h.runFrame(), 1);
    EXPECT_EQ(h.show("a"), "i:1");
    // Unlock took the lock's clicks back: the last Click waits.
    EXPECT_EQ(h.show("b"), "<none>");
    // Bit 0 left set here would pass for a click and end the Click after Unlock.
    EXPECT_EQ(h.state.input.buttonsPressed & 1, 0);
}

TEST(FlowCommands, JumpsAndConditions) {
    struct Case {
        const char* script;
        const char* expect;  // value of r
        bool error = false;
    };
    // In the jump rows r starts at 0 and the command after the jump sets it to 1, so "i:0" means
    // that the jump was taken or that the run stopped there; the error field tells the two apart.
    // IfJump without conditions jumps, with several it needs each to hold (1,2>1 jumps, 1,0 does
    // not), and a text value counts as false.
    const Case cases[] = {
        {"#SetNumber(r=0)#Jump(NULL)#SetNumber(r=1)", "i:1"},
        {"#SetNumber(r=0)#Jump(null)#SetNumber(r=1)", "i:1"},
        {"#SetNumber(r=0)#Jump(s1)#SetNumber(r=1)#SceneName(s1)", "i:0"},
        {"#SetNumber(r=0)#IfJump(s1)#SetNumber(r=1)#SceneName(s1)", "i:0"},
        {"#SetNumber(r=0,flag=0)#IfJump(s1,flag)#SetNumber(r=1)#SceneName(s1)", "i:1"},
        {"#SetNumber(r=0,flag=1)#IfJump(s1,flag)#SetNumber(r=1)#SceneName(s1)", "i:0"},
        {"#SetNumber(r=0,flag=\"x\")#IfJump(s1,flag)#SetNumber(r=1)#SceneName(s1)", "i:1"},
        {"#SetNumber(r=0)#IfJump(s1,1,2>1)#SetNumber(r=1)#SceneName(s1)", "i:0"},
        {"#SetNumber(r=0)#IfJump(s1,1,0)#SetNumber(r=1)#SceneName(s1)", "i:1"},
        {"#SetNumber(r=0)#IfJump(s1,1/0)#SetNumber(r=1)#SceneName(s1)", "i:0", true},
        {"#SetNumber(r=0)#Jump(nowhere)#SetNumber(r=1)", "i:0", true},
        {"#SetNumber(r=0)#Jump()#SetNumber(r=1)", "i:0", true},
        // The target is evaluated: a variable of that name gives the real target.
        {"#SetNumber(r=0,where=\"s2\")#Jump(where)#SceneName(s1)#SetNumber(r=1)"
         "#SceneName(s2)",
         "i:0"},
        {"#SetNumber(r=0)#SceneName(nosuch)", "i:0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ScriptHarness h;
        ASSERT_TRUE(h.start(c.script));
        h.run();
        EXPECT_EQ(h.show("r"), c.expect);
        // Compared in both directions, so a row without an expected error also fails if the run
        // ends with code 2.
        EXPECT_EQ(host().fatalError == 2, c.error);
    }
}

TEST(FlowCommands, SceneNameMustNameASceneOfTheList) {
    ScriptHarness h;
    // A scene that no jump uses is no error, as SceneName(nosuch) in the table above shows; the
    // empty bracket at the end is one.
    ASSERT_TRUE(h.start("#SetNumber(r=0)#SceneName(a)#Null#SceneName()"));
    h.run();
    EXPECT_EQ(host().fatalError, 2);
}

TEST(FlowCommands, RandomJumpVisitsEveryTargetBeforeRepeating) {
    ScriptHarness h;
    // A fixed seed makes the order of the jumps the same in each run of the test.
    h.state.random.seed(7);
    // The script loops until n reaches 6 and each scene adds its letter to seen. Starting seen as
    // "-" makes it text from the outset, so that + appends; the test cuts that first character off
    // again.
    ASSERT_TRUE(
        h.start("#SetNumber(hist=0,n=0,seen=\"-\")#SceneName(again)"
                "#IfJump(done,n>=6)#SetNumber(n=n+1)#RandomJump(hist,a,b,c)"
                "#SceneName(a)#SetNumber(seen=seen+\"a\")#Jump(again)"
                "#SceneName(b)#SetNumber(seen=seen+\"b\")#Jump(again)"
                "#SceneName(c)#SetNumber(seen=seen+\"c\")#Jump(again)"
                "#SceneName(done)"));
    h.run();
    ASSERT_EQ(host().fatalError, 0);
    const Value* seen = h.var("seen");
    ASSERT_NE(seen, nullptr);
    std::string order = seen->s.substr(1);
    ASSERT_EQ(order.size(), 6u);
    // Sets are compared because the order within a round is free; three letters that form the set
    // a, b, c prove that none came twice.
    EXPECT_EQ(std::set<char>(order.begin(), order.begin() + 3), (std::set<char>{'a', 'b', 'c'}));
    EXPECT_EQ(std::set<char>(order.begin() + 3, order.end()), (std::set<char>{'a', 'b', 'c'}));
    // hist keeps one bit per visited target: 1+2+4 = 7 after the third jump. The fourth starts a
    // new round with a single bit, and the sixth fills it to 7 again.
    EXPECT_EQ(h.show("hist"), "i:7");
}

TEST(FlowCommands, RandomJumpRefusesWhatItCannotUse) {
    // In order: a history variable that does not exist, no targets at all, a history holding text,
    // and one holding a fraction. The history must be an existing integer since its bits are the
    // record.
    const char* failing[] = {
        "#RandomJump(nosuch,a)",
        "#SetNumber(h=0)#RandomJump(h)",
        "#SetNumber(h=\"text\")#RandomJump(h,a)#SceneName(a)",
        "#SetNumber(h=1.5)#RandomJump(h,a)#SceneName(a)",
    };
    for (const char* script : failing) {
        SCOPED_TRACE(script);
        ScriptHarness h;
        ASSERT_TRUE(h.start(script));
        h.run();
        EXPECT_EQ(host().fatalError, 2);
    }
    // Only the first 32 targets are used: with 32 bits taken, the history starts over.
    std::string script = "#SetNumber(h=-1)#RandomJump(h";
    // 33 targets, t0 to t32, are one more than the history has bits; h=-1 has all 32 bits set, so
    // each usable target already counts as visited.
    for (int i = 0; i < 33; ++i) script += ",t" + std::to_string(i);
    script += ")";
    // Each scene stores its own number in hit and leaves for the end, so hit tells which target
    // was picked.
    for (int i = 0; i < 33; ++i) {
        script += "#SceneName(t" + std::to_string(i) + ")#SetNumber(hit=" + std::to_string(i) +
                  ")#Jump(end)";
    }
    script += "#SceneName(end)";
    ScriptHarness h;
    ASSERT_TRUE(h.start(script));
    h.run(100);
    EXPECT_EQ(host().fatalError, 0);
    const Value* hit = h.var("hit");
    ASSERT_NE(hit, nullptr);
    EXPECT_LT(hit->i, 32);
    // The history was emptied before the pick, so just the new bit is set: hit 5 would give h =
    // 32.
    EXPECT_EQ(h.var("h")->i, 1 << hit->i);
}

TEST(FlowCommands, SkipAndAutoModesArePublished) {
    struct Case {
        const char* script;
        int32_t mode;
    };
    // SkipOn gives 3 and AutoOn gives 2, the later one replacing the earlier. Each Off command
    // clears its own mode alone: AutoOn followed by SkipOff stays at 2.
    const Case cases[] = {
        {"#SkipOn", 3},         {"#SkipOn#SkipOff", 0}, {"#AutoOn#SkipOff", 2},
        {"#SkipOn#AutoOff", 3}, {"#AutoOn#AutoOff", 0}, {"#SkipOn#AutoOn", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ScriptHarness h;
        // No row expects -1, so SKIPMODE can match only if the commands wrote it, even where the
        // mode is 0.
        SetIntVar(h.state, h.state.systemVariables, "SKIPMODE", -1);
        // The added Click closes the frame in each row, by waiting or, in skip mode, by ending at
        // once without flag 0x2. The commands before it must therefore all take effect in that
        // first frame.
        ASSERT_TRUE(h.start(std::string(c.script) + "#Click"));
        h.runFrame();
        EXPECT_EQ(h.state.skipMode, c.mode);
        EXPECT_EQ(h.var("SKIPMODE")->i, c.mode);
    }
}

TEST(FlowCommands, SkipModeEndsClickAndTimeAtOnce) {
    ScriptHarness h;
    // No button is pressed in this test, so without skip mode the run would stay at Click and
    // never reach SetNumber.
    ASSERT_TRUE(h.start("#SkipOn#Click#Time(100)#SetNumber(a=1)"));
    h.run(5);
    EXPECT_EQ(h.show("a"), "i:1");
}

TEST(FlowCommands, ScriptEndAndScriptReset) {
    ScriptHarness h;
    ASSERT_TRUE(h.start("#ScriptReset#ScriptEnd#SetNumber(a=1)"));
    // ScriptReset lets the script go on, and ScriptEnd finishes it in the same frame, before
    // SetNumber. The reset shows up as one posted command, not as work done on the spot.
    EXPECT_EQ(h.runFrame(), 0);
    EXPECT_EQ(h.show("a"), "<none>");
    ASSERT_EQ(h.postedCommands.size(), 1u);
    EXPECT_EQ(h.postedCommands[0], 40004u);
    // Without a window to post to, ScriptReset cannot do its work and says so.
    ScriptHarness h2;
    h2.state.ports.host = &nullHostPort();
    ASSERT_TRUE(h2.start("#ScriptReset"));
    h2.run();
    EXPECT_EQ(host().fatalError, 2);
}

TEST(FlowCommands, StringShowsAVariableInTheMessageWindow) {
    struct Case {
        const char* set;
        const char* shown;
    };
    // The text follows the type of the value: a comparison gives a flag, shown as ON or OFF, and a
    // fraction is shown with six decimals. In v=1==1 the first = assigns and the rest is the
    // value.
    const Case cases[] = {
        {"v=12", "12"},        {"v=1==1", "ON"},     {"v=1==2", "OFF"},
        {"v=1.5", "1.500000"}, {"v=\"abc\"", "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        ScriptHarness h;
        h.useMessageWindow();
        ASSERT_TRUE(h.start(std::string("#SetNumber(") + c.set + ")#String(v)"));
        h.run();
        EXPECT_EQ(h.window->shown, c.shown);
        EXPECT_EQ(host().fatalError, 0);
    }
    ScriptHarness h;
    ASSERT_TRUE(h.start("#SetNumber(v=1)#String(v)"));
    h.run();
    EXPECT_EQ(host().fatalError, 2);  // no message window
}

TEST(FlowCommands, NoSaveAndClearIntercept) {
    ScriptHarness h;
    ASSERT_TRUE(
        h.start("#Macro(M)#SetNumber(m=1)#EndMacro#Start#NoSaveOn#NoSaveOff#Null"
                "#LockSelect#Click#ClearInterseptMacro#UnlockSelect#Null#Click"));
    h.runFrame();  // NoSaveOff lacks flag 0x2: the frame ends after it
    h.runFrame();  // Null
    h.runFrame();  // Click waits
    // LockSelect is in force, so M is held back in the queue instead of interrupting the waiting
    // Click.
    h.queueMacro("M");
    // The load request is planted by hand with its status bit clear; at the end both must be
    // clear.
    h.state.loadRequest = 1;
    h.state.status &= ~kStatusLoadRequested;
    // h.frame is the number of the frame about to run, so the click arrives in the very next
    // runFrame().
    h.clickAt(h.frame);
    h.runFrame();  // Click ends
    h.runFrame();  // ClearInterseptMacro, UnlockSelect, Null
    h.runFrame();  // Click waits
    // A held macro runs in a frame that begins with a waiting command, once selection is unlocked.
    // This extra frame gives M that chance, so a missing m proves that it was dropped and not
    // merely delayed.
    h.runFrame();
    EXPECT_EQ(h.state.interceptCount, 0);
    EXPECT_EQ(h.state.loadRequest, 0);
    EXPECT_EQ(h.state.status & (kStatusInterceptQueued | kStatusLoadRequested), 0u);
    EXPECT_EQ(h.show("m"), "<none>");
}

}  // namespace
}  // namespace tov
