// The game thread: turn-taking with the main thread, the pause while inactive, the cooperative
// stop, the end after a fatal error, and the skip key of the pre-frame step.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/host.h"
#include "core/menu_ids.h"
#include "render/sprite_tree.h"
#include "support/core_engine.h"

namespace tov {
namespace {

using test::CoreEngine;

// Gives the game thread the turn for a while and takes it back, as the message loop does.
void runFor(EngineSystem& e, int ms) {
    e.loopSignal->set();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    e.mainWantsTurn = true;
    e.loopSignal->wait();
    e.mainWantsTurn = false;
}

TEST(GameThread, TakesTurnsAndPausesWhileInactive) {
    CoreEngine t("#Start\n#Click\n");
    ASSERT_TRUE(t.start());
    EngineSystem& e = *t.engine;
    ASSERT_EQ(startGameThread(e), 1);
    const uint64_t before = e.framesRun;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(e.framesRun, before);  // the main thread holds the turn
    runFor(e, 30);
    const uint64_t ran = e.framesRun;
    EXPECT_GT(ran, before);

    t.activate(false);
    runFor(e, 30);
    const uint64_t paused = e.framesRun;
    EXPECT_LE(paused, ran + 1);  // at most the frame that was already under way
    runFor(e, 30);
    EXPECT_EQ(e.framesRun, paused);

    t.activate(true);
    runFor(e, 30);
    EXPECT_GT(e.framesRun, paused);

    // The stop wakes the thread wherever it waits; it is never killed.
    t.activate(false);
    runFor(e, 10);
    const auto start = std::chrono::steady_clock::now();
    stopGameThread(e);
    EXPECT_FALSE(e.gameThread.joinable());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_TRUE(e.gameThreadEnded);
    // A stopped thread sends no quit command of its own.
    PostedCommand c;
    bool quit = false;
    while (e.takeCommand(&c)) quit = quit || c.id == kCmdQuit;
    EXPECT_FALSE(quit);
}

TEST(GameThread, UnactiveRunKeepsTheGameRunningWhileInactive) {
    CoreEngine t("#Start\n#Click\n", "CONFIGFLAG=OTHERRUN UNACTIVERUN\n");
    // The fixture's own CONFIGFLAG line comes first; give the one that asks for both.
    t.game.file("tovcfg.txt", "#Config\nSCRIPTTITLE=" + t.game.title +
                                  "\nCONFIGFLAG=OTHERRUN UNACTIVERUN\nSTARTSCRIPT=start.txt\n"
                                  "#ConfigEnd\n");
    ASSERT_TRUE(t.start());
    EngineSystem& e = *t.engine;
    ASSERT_NE(e.config.configFlags & kConfigFlagUnactiveRun, 0u);
    ASSERT_EQ(startGameThread(e), 1);
    t.activate(false);
    const uint64_t before = e.framesRun;
    runFor(e, 30);
    EXPECT_GT(e.framesRun, before);
    stopGameThread(e);
}

TEST(GameThread, AFatalErrorEndsTheGameWithItsMessageAndTheQuitCommand) {
    CoreEngine t("#Start\n#Click\n");
    ASSERT_TRUE(t.start());
    EngineSystem& e = *t.engine;
    ASSERT_EQ(startGameThread(e), 1);
    runFor(e, 10);
    host().fatalError = 1;
    e.loopSignal->set();
    for (int i = 0; i < 200 && !e.gameThreadEnded; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(e.gameThreadEnded);
    e.loopSignal->wait();
    dispatchPending(e, false);
    EXPECT_TRUE(e.quitPosted);
    ASSERT_FALSE(t.messages().empty());
    EXPECT_EQ(t.messages().back(),
              "エラーが発生しました。\nメモリの取得に失敗しました。\n強制終了します。");
    EXPECT_EQ(e.end, RunEnd::Error);
    stopGameThread(e);
}

TEST(GameThread, SkipKeyMovesBetweenTheSkipModes) {
    CoreEngine t("#Start\n#Click\n");
    ASSERT_TRUE(t.start());
    EngineSystem& e = *t.engine;
    ScriptState& s = t.script();
    struct Case {
        int32_t mode;
        bool skipHeld, click;
        int32_t after;
    } cases[] = {
        {0, true, false, 1},  {0, false, false, 0}, {0, true, true, 0},  {1, true, false, 1},
        {1, false, false, 0}, {1, false, true, 0},  {2, false, true, 0}, {2, true, false, 1},
        {2, false, false, 2}, {3, false, true, 0},  {3, true, false, 1}, {3, false, false, 3},
    };
    for (const Case& c : cases) {
        s.skipMode = c.mode;
        s.input = InputState{};
        if (c.skipHeld) s.input.keysDown = kKeySkip;
        if (c.click) s.input.buttonsPressed = 1;
        ASSERT_EQ(preFrameStep(e), 0);
        EXPECT_EQ(s.skipMode, c.after) << c.mode << c.skipHeld << c.click;
        if (c.after != c.mode) {
            EXPECT_EQ(t.systemInt("SKIPMODE"), c.after) << c.mode;
        }
    }
}

// The pre-frame step sends the frame's pointer and keys to the actions: a drag moves the grabbed
// sprite, a key trigger sees its key, and the navigation keys put the pointer on a sprite.
TEST(GameThread, PointerAndKeysReachTheActions) {
    CoreEngine t(
        "#Start\n"
        "#SetNumber(k=0)\n"
        "#SetSprite(s,,FORWORD,10,10,NULL,0,0,20,20,DISPON|SELECT,COLOR)\n"
        "#SetSprite(u,,FORWORD,100,10,NULL,0,0,20,20,DISPON|SELECT,COLOR)\n"
        "#SetRunAction(drag,SPRMOUSEMOVE,s,0,0)#SetAction(t,SPRDRAG,s,drag)\n"
        "#SetRunAction(key,FLAGON,k)#SetAction(t,KEYCLICK|KEY_A,key)\n"
        "#ActionWait\n");
    ASSERT_TRUE(t.start());
    EngineSystem& e = *t.engine;
    for (int i = 0; i < 3; ++i) t.frame();
    auto mouse = [&](platform::EventType type, int x, int y) {
        platform::WindowEvent ev;
        ev.type = type;
        ev.x = x;
        ev.y = y;
        ev.button = 1;
        t.send(ev);
        t.frame();
    };
    mouse(platform::EventType::MouseMove, 15, 15);
    mouse(platform::EventType::MouseDown, 15, 15);
    mouse(platform::EventType::MouseMove, 35, 25);
    Sprite* s = FindSprite(e.game.render, "s");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->x, 30) << "grabbed 5 pixels inside, the sprite keeps the grab point";
    EXPECT_EQ(s->y, 20);
    mouse(platform::EventType::MouseUp, 35, 25);
    EXPECT_EQ(e.game.render.pressedSprite, nullptr);

    t.key('A', true);
    t.frame();
    t.key('A', false);
    EXPECT_EQ(t.script().normalVariables.lookup("k", 1)->value.i, 1);

    // Down arrow from the hovered s: the pointer goes 4 pixels inside u's bottom-right corner.
    t.key(0x28, true);
    t.frame();
    t.key(0x28, false);
    EXPECT_EQ(e.game.pointerX - e.window.clientRect.left, 116);
    EXPECT_EQ(e.game.pointerY - e.window.clientRect.top, 26);
    t.frame();
    EXPECT_EQ(e.game.pointerX - e.window.clientRect.left, 116) << "the system pointer went too";
    EXPECT_EQ(e.game.render.hoveredSprite, FindSprite(e.game.render, "u"));
}

}  // namespace
}  // namespace tov
