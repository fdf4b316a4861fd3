// The window procedure through the headless backend's injected events: Alt+Enter, the menu
// commands, activation, the close confirmation, the debug keys and the pointer band.
#include <gtest/gtest.h>

#include "base/message.h"
#include "core/menu_ids.h"
#include "support/core_engine.h"
#include "render/motion.h"
#include "render/sprite_tree.h"
#include "text/backlog.h"

namespace tov {
namespace {

using platform::Answer;
using test::CoreEngine;

// The script sets a, then stops at #Click, so the engine stays in a running game while a test
// sends its events. The second #SetNumber lies beyond the click.
constexpr const char* kWaiting = "#Start\n#SetNumber(a=1)\n#Click\n#SetNumber(b=2)\n#ScriptEnd\n";

TEST(Window, StartUpLeavesTheWindowModeCheckedAndTheGameInitialised) {
    CoreEngine t(kWaiting);
    ASSERT_TRUE(t.start());
    EngineSystem& e = *t.engine;
    EXPECT_EQ(e.initialised.load(), 1);
    // config.screenMode is 1 for the window and 2 for full screen, so the mode and the two check
    // marks must agree from the start.
    EXPECT_EQ(e.config.screenMode, 1);
    EXPECT_TRUE(e.backend->windowOpen());
    EXPECT_TRUE(e.menu.isChecked(kCmdWindowMode));
    EXPECT_FALSE(e.menu.isChecked(kCmdFullScreenMode));
    // The native draw module offers both modes and all three depths.
    for (uint32_t id : {kCmdWindowMode, kCmdFullScreenMode, kCmdDepth16, kCmdDepth24, kCmdDepth32})
        EXPECT_FALSE(e.menu.isGreyed(id)) << id;
    EXPECT_EQ(e.plugins.draw.ready, 1);
    EXPECT_NE(e.game.screenAddress, nullptr);
}

TEST(Window, AltEnterTogglesFullScreenAndBack) {
    CoreEngine t(kWaiting);
    ASSERT_TRUE(t.start());
    EngineSystem& e = *t.engine;
    // The modifier 0x4 is what makes this Return an Alt+Enter. The press toggles the mode and the
    // release must not toggle it back, which the full-screen checks after both events show.
    t.key(platform::key::Return, true, 0x4);
    t.key(platform::key::Return, false, 0x4);
    // The script's variable counts from 0 and the configuration from 1: full screen is 1 here and
    // 2 in config.screenMode, the window 0 and 1.
    EXPECT_EQ(t.systemInt("ScreenMode"), 1);
    EXPECT_EQ(e.config.screenMode, 2);
    EXPECT_TRUE(e.backend->fullScreen());
    EXPECT_TRUE(e.menu.isChecked(kCmdFullScreenMode));
    // Full screen takes the menu off the window, and the way back must attach it again.
    EXPECT_FALSE(e.window.hasMenu);
    EXPECT_EQ(t.systemInt("SystemResume"), 1);
    // The system key never reaches the game's key table.
    EXPECT_EQ(e.plugins.input.keys[0].keysDown, 0u);

    t.key(platform::key::Return, true, 0x4);
    t.key(platform::key::Return, false, 0x4);
    EXPECT_EQ(t.systemInt("ScreenMode"), 0);
    EXPECT_EQ(e.config.screenMode, 1);
    EXPECT_FALSE(e.backend->fullScreen());
    EXPECT_TRUE(e.menu.isChecked(kCmdWindowMode));
    EXPECT_TRUE(e.window.hasMenu);
}

TEST(Window, ScreenModeMenuItemsAndAFullScreenThatIsNotOffered) {
    CoreEngine t(kWaiting);
    ASSERT_TRUE(t.start());
    EngineSystem& e = *t.engine;
    t.menu(kCmdFullScreenMode);
    EXPECT_EQ(e.config.screenMode, 2);
    t.menu(kCmdFullScreenMode);  // already there: nothing changes
    EXPECT_EQ(e.config.screenMode, 2);
    t.menu(kCmdWindowMode);
    EXPECT_EQ(e.config.screenMode, 1);

    // Without FULLSCREEN in drawFlags the toggle succeeds without a change.
    e.config.drawFlags &= ~kDrawFlagFullScreen;
    // The toggle goes straight to menuCommand instead of through t.menu, with no block attached to
    // the command.
    PostedCommand toggle{kCmdToggleScreen, 0, nullptr};
    menuCommand(e, toggle);
    EXPECT_EQ(e.config.screenMode, 1);
    // A mode that is not offered must not be handled like a failed display change: the engine
    // neither quits nor loses its window.
    EXPECT_FALSE(e.quitPosted);
    EXPECT_TRUE(e.window.open);
}

TEST(Window, ClosingAsksAndNoKeepsTheGameRunning) {
    // The scripted answers are used up in order: no for the Quit event, yes for the menu item
    // further down.
    CoreEngine t(kWaiting, "", {Answer{Answer::Kind::No, {}}, Answer{Answer::Kind::Yes, {}}});
    ASSERT_TRUE(t.start());
    platform::WindowEvent close;
    close.type = platform::EventType::Quit;
    t.send(close);
    EXPECT_FALSE(t.engine->quitPosted);
    EXPECT_TRUE(t.engine->backend->windowOpen());
    // Exactly one box was shown for one Quit event, recorded as its title, a line feed and the
    // question.
    ASSERT_EQ(t.messages().size(), 1u);
    EXPECT_EQ(t.messages()[0], "終了\nゲームを終了しますか？");
    // The quit menu item asks the same question; yes destroys the window.
    t.menu(kCmdClose);
    EXPECT_TRUE(t.engine->quitPosted);
    EXPECT_FALSE(t.engine->backend->windowOpen());
}

TEST(Window, ActivationPausesAndResumes) {
    CoreEngine t(kWaiting);
    ASSERT_TRUE(t.start());
    EngineSystem& e = *t.engine;
    // The test supplies the signal itself, manual reset and already set. Waiting on such an event
    // does not clear it, so the Timeout and Signalled results below can only come from the
    // activation changes.
    e.activeSignal = std::make_unique<platform::Event>(platform::Event::Reset::Manual, true);
    // A key held when the application loses activation does not stay held.
    t.key('Z', true);
    // A frame runs before the key table is read, and the ASSERT proves that Z is really down.
    // Without that, the zero after the deactivation would show nothing.
    t.frame();
    ASSERT_NE(e.plugins.input.keys[0].keysDown, 0u);
    // Cleared here so that the 1 read below comes from the deactivation and not from the start-up
    // or the key.
    host().frameTimer.timingReset = 0;
    t.activate(false);
    EXPECT_EQ(e.appActive, 0);
    EXPECT_EQ(host().frameTimer.timingReset, 1);
    // A wait of 0 only polls: Timeout means that losing activation has reset the signal.
    EXPECT_EQ(e.activeSignal->wait(0), platform::WaitResult::Timeout);
    t.frame();
    EXPECT_EQ(e.plugins.input.keys[0].keysDown, 0u);

    // Cleared first, or a 1 left by an earlier display change would pass for the one that
    // activation sets.
    t.setSystem("SystemResume", 0);
    t.activate(true);
    EXPECT_EQ(e.appActive, 1);
    EXPECT_EQ(e.activeSignal->wait(0), platform::WaitResult::Signalled);
    EXPECT_EQ(t.systemInt("SystemResume"), 1);  // the display was restored
}

TEST(Window, PointerMovementIsNotAStallButOtherMessagesAre) {
    CoreEngine t(kWaiting);
    ASSERT_TRUE(t.start());
    // The flag is cleared once for both checks, so the order matters: the move has to leave it at
    // 0 before the key press sets it.
    host().frameTimer.timingReset = 0;
    platform::WindowEvent move;
    move.type = platform::EventType::MouseMove;
    move.x = 10;
    move.y = 10;
    t.send(move);
    EXPECT_EQ(host().frameTimer.timingReset, 0);
    t.key('Z', true);
    EXPECT_EQ(host().frameTimer.timingReset, 1);
}

TEST(Window, SettingCommandsToggleTheirVariablesAndCheckMarks) {
    CoreEngine t(kWaiting);
    ASSERT_TRUE(t.start());
    EngineSystem& e = *t.engine;
    ScriptState& s = t.script();

    t.menu(kCmdReadSkip);
    // One setting lives in three places that must agree: the system variable, the menu's check
    // mark and the script's skipOptions. Only bit 0 is compared, so other bits of ReadedSkip do
    // not disturb the test.
    EXPECT_EQ(t.systemInt("ReadedSkip") & 1, 1);
    EXPECT_TRUE(e.menu.isChecked(kCmdReadSkip));
    EXPECT_EQ(s.skipOptions & 1, 1u);
    t.menu(kCmdReadSkip);
    EXPECT_EQ(t.systemInt("ReadedSkip") & 1, 0);
    EXPECT_FALSE(e.menu.isChecked(kCmdReadSkip));

    t.menu(kCmdSkipVoice);
    EXPECT_EQ(t.systemInt("SkipVoice"), 1);
    // Each skip item has a bit of its own in skipOptions: 1 for read text, 0x40 for voices and
    // 0x80 for flag A.
    EXPECT_EQ(s.skipOptions & 0x40, 0x40u);
    EXPECT_TRUE(e.menu.isChecked(kCmdSkipVoice));
    t.menu(kCmdSkipFlagA);
    EXPECT_EQ(s.skipOptions & 0x80, 0x80u);

    t.menu(kCmdDepth16);
    // The depth is a choice and not a toggle: picking 16 sets both the configuration and the
    // script's variable to 16, and the check mark is on 16 and not on 32.
    EXPECT_EQ(e.config.bitCount, 16);
    EXPECT_EQ(t.systemInt("FullScreenBit"), 16);
    EXPECT_TRUE(e.menu.isChecked(kCmdDepth16));
    EXPECT_FALSE(e.menu.isChecked(kCmdDepth32));

    // Video memory: the bit follows the setting and the display is applied again.
    const bool had = (e.config.drawFlags & kDrawFlagVideoMemory) != 0;
    // Cleared so that the 1 read after the command shows that this command applied the display
    // again.
    t.setSystem("SystemResume", 0);
    t.menu(kCmdVideoMemory);
    // Compared with the opposite of the earlier state, so the test holds whether the bit starts
    // set or clear.
    EXPECT_EQ((e.config.drawFlags & kDrawFlagVideoMemory) != 0, !had);
    EXPECT_EQ(e.menu.isChecked(kCmdVideoMemory), !had);
    EXPECT_EQ(t.systemInt("SystemResume"), 1);

    t.menu(kCmdRefresh60);
    EXPECT_EQ(t.systemInt("Refresh60"), 1);
    EXPECT_TRUE(e.menu.isChecked(kCmdRefresh60));
    t.menu(kCmdRefresh60);
    EXPECT_EQ(t.systemInt("Refresh60"), 0);

    // Without a cursor sprite the system-cursor item only turns the system cursor on.
    e.config.drawFlags &= ~kDrawFlagSystemCursor;
    // Only the change of the count matters, so the starting value is kept and compared against.
    const int32_t count = e.cursorCount;
    t.menu(kCmdUseSystemCursor);
    EXPECT_NE(e.config.drawFlags & kDrawFlagSystemCursor, 0u);
    EXPECT_TRUE(e.menu.isChecked(kCmdUseSystemCursor));
    EXPECT_EQ(e.cursorCount, count + 1);
    // The second choice cannot turn the system cursor off again, as no sprite could take its
    // place. The count must not rise twice either, or one later hide would no longer balance it.
    t.menu(kCmdUseSystemCursor);
    EXPECT_NE(e.config.drawFlags & kDrawFlagSystemCursor, 0u);
    EXPECT_EQ(e.cursorCount, count + 1);
}

TEST(Window, GreyedItemsCannotBeChosen) {
    CoreEngine t(kWaiting);
    ASSERT_TRUE(t.start());
    // Greying the item must block the command itself and not just change its look, so both the
    // configuration and the script's variable are checked for the unchanged window mode.
    t.engine->menu.enable(kCmdFullScreenMode, kMenuStateGreyed);
    t.menu(kCmdFullScreenMode);
    EXPECT_EQ(t.engine->config.screenMode, 1);
    EXPECT_EQ(t.systemInt("ScreenMode"), 0);
}

TEST(Window, ReturnToTitleAsksFirstAndRestartsTheStartScript) {
    // The script adds to a instead of setting it, which makes the clearing visible: a is 1 after a
    // restart with cleared variables, but would be 2 if the old value had survived. Only one
    // answer is scripted, for the first question.
    CoreEngine t("#Start\n#SetNumber(a=a+1)\n#Click\n", "", {Answer{Answer::Kind::No, {}}});
    ASSERT_TRUE(t.start());
    // These frames let the script run as far as #Click, so that a exists before it is looked up.
    for (int i = 0; i < 3; ++i) t.frame();
    VariableRecord* a = FindVariable(t.script(), "a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->value.i, 1);
    t.menu(kCmdReturnToTitle);  // answered no
    EXPECT_EQ(t.systemInt("TitleFlag"), 0);
    t.menu(kCmdReturnToTitle);  // the answers are used up: the first button, yes
    EXPECT_EQ(t.systemInt("TitleFlag"), 1);
    for (int i = 0; i < 3; ++i) t.frame();
    // The record is looked up again, because the one found earlier belongs to the variables that
    // the restart cleared.
    a = FindVariable(t.script(), "a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->value.i, 1);  // the normal variables were cleared, the script ran again
}

TEST(Window, ReturningToTheTitleStopsEveryMotion) {
    CoreEngine t(
        "#Start\n#SetSprite(box,,FORWORD,0,0,NULL,0,0,64,48,DRAWME|DISPON,NEW)\n"
        "#SetSprMtn(box,STRAIGHT|DISPON,0,10,10,300,200,90)\n#Click\n");
    ASSERT_TRUE(t.start());
    for (int i = 0; i < 3; ++i) t.frame();
    Sprite* box = FindSprite(t.engine->game.render, "box");
    ASSERT_NE(box, nullptr);
    // Without a running motion at this point, the checks after the command would pass for nothing.
    ASSERT_TRUE(box->flags & sprite_flag::MotionsRun);
    // No frame is run before the checks, so the command itself must stop the motion. The sprite is
    // still read through the old pointer: only its motions go, the box stays.
    t.menu(kCmdReturnToTitleNow);
    EXPECT_FALSE(box->flags & sprite_flag::MotionsRun);
    EXPECT_EQ(MotionsOf(*box), nullptr);
}

TEST(Window, DialogCommandsReleaseTheWaitingScript) {
    CoreEngine t(kWaiting);
    ASSERT_TRUE(t.start());
    for (uint32_t id :
         {kCmdTextInputDialog, kCmdVariableEditor, kCmdAutoModeDialog, kCmdHeroNameDialog}) {
        // The flag is set by hand in place of a script that has opened a dialog and waits for it.
        // It is set anew for each command, since the one before has cleared it.
        t.script().dialogFlags |= kDialogShown;
        t.menu(static_cast<int>(id));
        EXPECT_EQ(t.script().dialogFlags & kDialogShown, 0u) << id;
    }
    // The yes/no box clears the poster's text on "no".
    char block[] = "Question\0Caption";
    t.script().dialogFlags |= kDialogShown;
    // The block holds two strings one after the other, each with its own zero. The handler answers
    // by writing into this array, so it has to stay alive until dispatchPending has run the
    // command.
    t.engine->postBlockCommand(kCmdYesNoBox, block);
    dispatchPending(*t.engine, false);
    EXPECT_EQ(block[0], 'Q');  // no scripted answer: the first button, yes
    EXPECT_EQ(t.script().dialogFlags & kDialogShown, 0u);
}

TEST(Window, DebugKeysOnlyInDebugMode) {
    {
        CoreEngine t(kWaiting);
        ASSERT_TRUE(t.start());
        // Without the debug option neither key does anything; the same two keys set a pause and
        // quit at the end of this test. The inner scope destroys this engine before the second one
        // is built.
        t.key(platform::key::F1 + 4, true);  // F5
        EXPECT_EQ(host().frameTimer.pauseMs, 0);
        t.key(platform::key::Escape, true);
        EXPECT_FALSE(t.engine->quitPosted);
    }
    CoreEngine t(kWaiting);
    // Set before start(), which turns the option into bit 0 of debugFlags and the debug bit of the
    // configuration.
    t.engine->options.debug = true;
    ASSERT_TRUE(t.start());
    EngineSystem& e = *t.engine;
    EXPECT_EQ(e.debugFlags & 1, 1);
    EXPECT_NE(e.config.configFlags & kConfigFlagDebug, 0u);
    t.key(platform::key::F1 + 1, true);  // F2 without the debug display: nothing
    EXPECT_EQ(e.debugCounters[0], 0);
    // F1 switches on the debug display, bit 2 of debugFlags, which the counter keys need: F2
    // counted nothing before it and counts now.
    t.key(platform::key::F1, true);
    EXPECT_EQ(e.debugFlags & 2, 2);
    t.key(platform::key::F1 + 1, true);
    t.key(platform::key::F1 + 1, true);
    t.key(platform::key::F1 + 2, true);
    t.key(platform::key::F1 + 5, true);
    t.key(platform::key::F1 + 6, true);
    t.key(platform::key::F1 + 6, true);
    EXPECT_EQ(e.debugCounters[0], 2);
    EXPECT_EQ(e.debugCounters[1], 1);
    // The counters are unsigned 16-bit numbers, so one step below zero wraps to 65535, the value
    // of the cast.
    EXPECT_EQ(e.debugCounters[2], static_cast<uint16_t>(-1));
    t.key(platform::key::F1 + 7, true);  // F8 with counter 1 = 2: the variable editor
    EXPECT_EQ(t.script().dialogFlags & kDialogShown, 0u);  // posted, shown, released
    t.key(platform::key::F1 + 4, true);
    EXPECT_EQ(host().frameTimer.pauseMs, 30);
    t.key(platform::key::Escape, true);
    EXPECT_TRUE(e.quitPosted);
}

TEST(Window, PointerLeavingTheClientShowsTheSystemCursor) {
    CoreEngine t(kWaiting);
    ASSERT_TRUE(t.start());
    EngineSystem& e = *t.engine;
    // Taken as the reference: the count must go up by exactly one outside and return to this value
    // inside.
    const int32_t count = e.cursorCount;
    // An x of -5 lies left of the client area while y stays within it, so one coordinate is enough
    // to count as outside.
    e.game.pointerX = -5;  // outside
    e.game.pointerY = 10;
    EXPECT_EQ(preFrameStep(e), 0);
    // The pending commands are run before the checks, so that whatever preFrameStep has posted has
    // taken effect.
    dispatchPending(e, false);
    EXPECT_EQ(e.cursorCount, count + 1);
    EXPECT_NE(e.window.stateFlags & kWindowPointerOutside, 0);
    e.game.pointerX = 10;
    EXPECT_EQ(preFrameStep(e), 1);  // back inside: the frame ends there
    dispatchPending(e, false);
    EXPECT_EQ(e.cursorCount, count);
}

TEST(Window, FullScreenTopBandShowsTheMenuAndFreezesTheGame) {
    CoreEngine t(kWaiting);
    ASSERT_TRUE(t.start());
    EngineSystem& e = *t.engine;
    t.menu(kCmdFullScreenMode);
    ASSERT_EQ(e.config.screenMode, 2);
    e.game.pointerX = 100;
    e.game.pointerY = 5;
    // The steps return 1, 1, 1 and 0 in this test: the pointer enters the band, stays, leaves, and
    // only then does the frame run on. The menu changes on entering and on leaving.
    EXPECT_EQ(preFrameStep(e), 1);
    dispatchPending(e, false);
    EXPECT_TRUE(e.window.hasMenu);
    // The window's own state and the backend's bar are two separate values, and both must follow
    // the pointer.
    EXPECT_TRUE(platform::menuBarVisibleFlag(*e.backend));
    host().frameTimer.timingReset = 0;
    EXPECT_EQ(preFrameStep(e), 1);  // still in the band: the game stands still
    EXPECT_EQ(host().frameTimer.timingReset, 1);
    // A y of 200 is below the band, but the step that takes the menu away still ends its frame.
    e.game.pointerY = 200;
    EXPECT_EQ(preFrameStep(e), 1);
    dispatchPending(e, false);
    EXPECT_FALSE(e.window.hasMenu);
    EXPECT_FALSE(platform::menuBarVisibleFlag(*e.backend));
    EXPECT_EQ(preFrameStep(e), 0);
}

TEST(Window, TheBackendShowsTheGameMenuAndItsChanges) {
    CoreEngine t(kWaiting);
    ASSERT_TRUE(t.start());
    EngineSystem& e = *t.engine;
    std::vector<platform::MenuItem> bar = platform::menuModel(*e.backend);
    ASSERT_EQ(bar.size(), 3u);
    // The backend holds its labels in Shift-JIS, so the UTF-8 literal is converted before it is
    // compared.
    EXPECT_EQ(bar[0].text, platform::utf8ToSjis("ゲームメニュー"));
    EXPECT_TRUE(platform::menuBarVisibleFlag(*e.backend));
    // Taken before the choice, so that a higher number proves the menu was handed over again.
    const int updates = platform::menuUpdates(*e.backend);
    // A player's choice through the backend's menu, and the changed check marks handed back.
    ASSERT_TRUE(platform::chooseMenuItem(*e.backend, kCmdReadSkip));
    // The player's choice arrives as a pending command; the check mark changes when it is
    // dispatched.
    dispatchPending(e, false);
    EXPECT_TRUE(e.menu.isChecked(kCmdReadSkip));
    EXPECT_GT(platform::menuUpdates(*e.backend), updates);
    // bar is a copy of the model made before the choice and would still show the old mark, so it
    // is fetched again.
    bar = platform::menuModel(*e.backend);
    // Starts false, so an item missing from the first menu fails the test just as an unchecked one
    // does.
    bool checked = false;
    for (const platform::MenuItem& item : bar[0].children)
        if (item.id == kCmdReadSkip) checked = item.checked;
    EXPECT_TRUE(checked);
    // The depth label is greyed: the player cannot choose it.
    EXPECT_FALSE(platform::chooseMenuItem(*e.backend, kCmdDepthLabel));
}

TEST(Window, WithoutWindowMenuTheWindowHasNoMenu) {
    CoreEngine t(kWaiting);
    // The configuration is written before start() reads it. Its CONFIGFLAG names only OTHERRUN, so
    // nothing asks for the window menu.
    t.game.file("tovcfg.txt", "#Config\nSCRIPTTITLE=" + t.game.title +
                                  "\nCONFIGFLAG=OTHERRUN\nSTARTSCRIPT=start.txt\n#ConfigEnd\n");
    ASSERT_TRUE(t.start());
    EngineSystem& e = *t.engine;
    EXPECT_TRUE(platform::menuModel(*e.backend).empty());
    // In full screen the top band then freezes nothing: there is no bar to show.
    t.menu(kCmdFullScreenMode);
    ASSERT_EQ(e.config.screenMode, 2);
    // In the band test a pointer this high ends the frame with 1; here the step returns 0 and the
    // game runs on.
    e.game.pointerY = 0;
    EXPECT_EQ(preFrameStep(e), 0);
}

}  // namespace
}  // namespace tov

namespace tov {
namespace {

TEST(Window, F9WritesTheWholeBacklogRingToTheDebugLog) {
    test::CoreEngine t(kWaiting);
    t.engine->options.debug = true;
    ASSERT_TRUE(t.start());
    // logStarted lives outside the engine, so a value left by an earlier test would carry over
    // into this one's log.
    logStarted = 0;
    t.engine->game.text.backlog.appendLine("abc", 3);
    t.key(platform::key::F9, true);
    auto log = platform::readFile(t.game.dir() + "/DebugLog/tov_log.txt");
    ASSERT_TRUE(log.has_value());
    // The ring goes out at its full capacity, unused bytes included, and not just the three
    // letters that were appended.
    ASSERT_EQ(log->size(), size_t{kBacklogCapacity} + 1) << "the ring and a line feed";
    // The length 5 is given because the expected text contains a zero byte, where a plain C string
    // would end: three letters, the zero, a line feed.
    EXPECT_EQ(std::string(log->begin(), log->begin() + 5), std::string("abc\0\n", 5));
}

}  // namespace
}  // namespace tov
