// Tests of the message commands run as scripts: Text with its hit and page waits, Return, Page,
// Hit and Wait under skip, auto and lock, the text-window commands and String's display.
#include <gtest/gtest.h>

#include <string>

#include "base/host.h"
#include "script/variables.h"
#include "support/text_window_fixture.h"
#include "text/text_state.h"

namespace tov {
namespace {

using test::revealedOf;
using test::sjis;
using test::TextBench;

// A message window 20 characters wide and 4 rows high on the sprite "msg".
const std::string kSetUp =
    "#SetSprMsg(msg,0,0,\"ＭＳ ゴシック\",24,454,104)\n"
    "#SetMsgHit(hit,textpos)\n"
    "#SetMsgPage(page)\n";

// The bench adds the sprites that kSetUp refers to by name, so the names here and there must stay
// the same. Both marks start hidden, so that a mark found shown was put up by a command.
struct MessageBench : TextBench {
    MessageBench() {
        msg = addSprite("msg", 454, 104);
        hit = addSprite("hit", 8, 8);
        page = addSprite("page", 8, 8);
        hit->shown = page->shown = 0;
        harness.state.messageSpeed = -100;
    }
    // The scripts are written in UTF-8 here and converted to Shift_JIS before the interpreter gets
    // them.
    bool start(const std::string& utf8) { return harness.start(sjis(utf8)); }
    // Runs n frames; false when the script ended before.
    bool frames(int n) {
        // The result says whether the script is still running. A test that expects true after n
        // frames thus checks that a wait holds, and one that expects false that the script came to
        // its end in time.
        for (int i = 0; i < n; ++i)
            if (runFrame() == 0) return false;
        return true;
    }
    // The click is set for the frame about to run, so it has no effect until frames or runFrame is
    // called afterwards.
    void clickNow() { harness.clickAt(harness.frame); }
    // There is no message window until #SetSprMsg has run, so this may be called only after that.
    TextWindow& window() { return *text.messageWindow; }
    Sprite* msg;
    Sprite* hit;
    Sprite* page;
};

TEST(TextCommand, WaitsWithTheHitMarkAtLineEndsAndThePageMarkAtPage) {
    MessageBench b;
    ASSERT_TRUE(b.start(kSetUp + "あいう\nかき\n#Page\n#ScriptEnd\n"));
    // Six frames are enough to set up the window and reveal the line. The script still running
    // after them means that it has stopped at the hit wait.
    ASSERT_TRUE(b.frames(6));
    ASSERT_TRUE(b.text.messageWindow);
    EXPECT_EQ(revealedOf(b.window()), "あいう");
    EXPECT_EQ(b.hit->shown, 1) << "the hit mark waits for the click";
    // Each of the three characters advances 22 pixels, which puts the mark at 66 - 1 = 65.
    EXPECT_EQ(b.hit->x, 3 * 22 - 1) << "TEXTPOS: the mark follows the text";

    b.clickNow();
    // The bar in the expected text stands for a line break in the window: the click has moved the
    // text on to the second row.
    ASSERT_TRUE(b.frames(6));
    // "#Page" leaves the last line open: no hit wait there, the page wait instead.
    EXPECT_EQ(revealedOf(b.window()), "あいう|かき");
    EXPECT_EQ(b.hit->shown, 0);
    EXPECT_EQ(b.page->shown, 1) << "#Page waits with the page mark";
    EXPECT_GT(b.window().length, 0u) << "the text stays until the click";

    b.clickNow();
    // Two things have to follow from one click: the page is emptied, and the script runs on to its
    // end within four frames.
    EXPECT_FALSE(b.frames(4)) << "the click clears the page and the script ends";
    EXPECT_EQ(b.window().length, 0u);
    EXPECT_EQ(b.page->shown, 0);
    EXPECT_EQ(host().fatalError, 0);
}

TEST(TextCommand, APageFullOfTextWaitsAndGoesOnOnTheNextPage) {
    MessageBench b;
    // Five lines for a window of four rows: the fifth does not fit, so the page wait comes without
    // a #Page in the script.
    ASSERT_TRUE(b.start(kSetUp + "一\n二\n三\n四\n五\n#ScriptEnd\n"));
    int clicks = 0;
    bool sawPage = false;
    // The limit of 200 frames turns a wait that no click ends into a failed check instead of an
    // endless loop.
    for (int frame = 0; frame < 200 && b.runFrame() != 0; ++frame) {
        if (b.page->shown) {
            sawPage = true;
            EXPECT_EQ(revealedOf(b.window()), "一|二|三|四");
        }
        if (b.hit->shown || b.page->shown) {
            b.clickNow();
            ++clicks;
        }
    }
    EXPECT_TRUE(sawPage);
    // The bar after the last character is the line break its click made. Nothing clears the
    // window, as no #Page follows.
    EXPECT_EQ(revealedOf(b.window()), "五|") << "the last page stays after its last click";
    // Each of the five lines has a wait at its end, so fewer clicks would mean that one was passed
    // over.
    EXPECT_GE(clicks, 5);
}

TEST(TextCommand, SkipModeNeverWaitsButTextTakesFrames) {
    MessageBench b;
    ASSERT_TRUE(b.start(kSetUp + "#SkipOn\nあ\n#Return\nい\n#Return\nう\n#Page\n#ScriptEnd\n"));
    // Nothing clicks in this test, so a wait that skip mode failed to pass would use up all 100
    // frames.
    const int frames = b.run(100);
    EXPECT_LT(frames, 20) << "no click was needed";
    // The script shows three pieces of text, hence at least three frames.
    EXPECT_GE(frames, 3) << "each piece of text takes a frame";
    EXPECT_EQ(host().fatalError, 0);
}

TEST(TextCommand, WaitIsEndedOnlyByAClick) {
    MessageBench b;
    ASSERT_TRUE(b.start(kSetUp + "#SkipOn\nあいう#Wait\n#ScriptEnd\n"));
    // The page mark is still up after 30 frames, although skip mode passes the other waits at
    // once.
    ASSERT_TRUE(b.frames(30)) << "skip mode does not end #Wait";
    EXPECT_EQ(b.page->shown, 1);
    b.clickNow();
    // This click is used up by leaving skip mode and the wait goes on, so a second click is needed
    // to end it.
    ASSERT_TRUE(b.frames(4)) << "the first click ends skip mode";
    EXPECT_EQ(b.harness.state.skipMode, 0);
    b.clickNow();
    EXPECT_FALSE(b.frames(4));

    MessageBench autoMode;
    ASSERT_TRUE(autoMode.start(kSetUp + "#AutoOn\nあいう#Wait\n#ScriptEnd\n"));
    // 300 frames are five seconds at 60 per second.
    EXPECT_TRUE(autoMode.frames(300)) << "nor does auto mode";
}

TEST(TextCommand, AutoModeEndsTheHitWaitAfterItsDelay) {
    MessageBench b;
    b.harness.state.autoWait = 100;
    // 500 milliseconds x 60 / 1000 = 30 frames. The check after 20 frames falls within the delay,
    // the one after 40 more well past it.
    b.harness.state.autoMin = 500;  // 30 frames at 60 per second
    b.harness.state.autoMax = 2000;
    ASSERT_TRUE(b.start(kSetUp + "#AutoOn\nあいう\n#ScriptEnd\n"));
    ASSERT_TRUE(b.frames(20)) << "the delay runs";
    EXPECT_EQ(b.hit->shown, 1);
    EXPECT_FALSE(b.frames(40)) << "and then the text goes on by itself";
}

TEST(TextCommand, LockedPagesEndAtOnce) {
    MessageBench b;
    ASSERT_TRUE(b.start(kSetUp + "#Lock\nあいう\n#Page\n#Unlock\n#ScriptEnd\n"));
    // The script has a line end and a #Page, and either would hold it for all ten frames if the
    // lock did not pass the waits.
    EXPECT_LE(b.run(10), 3);
    EXPECT_EQ(b.window().length, 0u) << "the page was cleared";
    EXPECT_EQ(host().fatalError, 0);
}

TEST(TextCommand, HitKeepsTheTextAndWaitClearsIt) {
    MessageBench b;
    // Three waits follow one another, and each needs its own click: the line end, #Hit and #Wait.
    // The first two show the same mark, so only the click between them tells them apart.
    ASSERT_TRUE(b.start(kSetUp + "あいう#Hit\n#Wait\n#ScriptEnd\n"));
    ASSERT_TRUE(b.frames(6));
    EXPECT_EQ(b.hit->shown, 1) << "the line end of the text";
    b.clickNow();
    ASSERT_TRUE(b.frames(3));
    EXPECT_EQ(b.hit->shown, 1) << "#Hit";
    b.clickNow();
    ASSERT_TRUE(b.frames(3));
    EXPECT_EQ(revealedOf(b.window()), "あいう|") << "Hit keeps the text";
    EXPECT_EQ(b.hit->shown, 0);
    // #Wait shows the page mark, not the hit mark, and its click clears the text.
    EXPECT_EQ(b.page->shown, 1);
    b.clickNow();
    EXPECT_FALSE(b.frames(3));
    EXPECT_EQ(b.window().length, 0u);
}

TEST(TextCommand, CommandsWithoutWhatTheyNeedAreErrors) {
    // The sprite "hit" exists but has no text window, which is what the last two scripts run into.
    // "nosuch" is no sprite at all, and the others lack a message window.
    const char* scripts[] = {
        "#Hit\n",
        "#Wait\n",
        "#SetMsgHit(hit)\n",
        "#SetSprMsg(nosuch,0,0,\"ＭＳ ゴシック\",24)\n",
        "#SetSprTextFontFlag(hit,SHADOW)\n",
        "#SprWriteText(hit,あ)\n",
    };
    for (const char* script : scripts) {
        // A new bench for each script, so that no window or error of the one before carries over.
        MessageBench b;
        ASSERT_TRUE(b.start(std::string(script) + "#ScriptEnd\n"));
        b.run(5);
        EXPECT_EQ(host().fatalError, 2) << script;
    }
    // Text, Return and Page without a message window just go on.
    MessageBench b;
    // This script leaves out kSetUp, so there is no message window here and window() must not be
    // called.
    ASSERT_TRUE(b.start("#Return\n#Page\n#ClearMessage\n#ScriptEnd\n"));
    b.run(5);
    EXPECT_EQ(host().fatalError, 0);
}

TEST(SetSprMsg, TheNextMessageWindowKeepsThePlayersFontBits) {
    MessageBench b;
    b.addSprite("msg2", 454, 104);
    ASSERT_TRUE(
        b.start("#SetSprMsg(msg,0,0,\"ＭＳ ゴシック\",24,454,104,ANTIEREA SHADOW)\n"
                "#SetSprMsg(msg2,0,0,\"ＭＳ ゴシック\",24,454,104,PROPOTION NOTAUTOHEIGHT)\n"
                "#ScriptEnd\n"));
    b.run(5);
    ASSERT_EQ(host().fatalError, 0);
    TextWindow* first = TextWindowOf(b.msg);
    TextWindow* second = TextWindowOf(FindSprite(b.render, "msg2"));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(b.text.messageWindow, second);
    EXPECT_EQ(first->fontFlags, 0x40000021u);
    // The window's own words give 0x10010. The bits 0x33 are the player's and are replaced by the
    // 0x21 published from the first window: 0x10000 | 0x21 = 0x10021. The bit 0x40000000 lies
    // outside them and is not carried over.
    EXPECT_EQ(second->fontFlags, 0x10021u);
    EXPECT_EQ(b.harness.show("FontFlag"), "i:33") << "0x21 published for the player";
}

TEST(SetSprMsg, ThePlayersSettingReplacesTheFontBitsOfTheFirstWindow) {
    struct Case {
        int32_t setting;
        uint32_t flags;
    };
    // The setting 0x2 replaces the bits 0x33 of 0x40000021 and leaves 0x40000002. With the top bit
    // set the value counts as no setting, and the window keeps the flags of its own words.
    const Case cases[] = {{0x2, 0x40000002u}, {static_cast<int32_t>(0x80000002u), 0x40000021u}};
    for (const Case& c : cases) {
        MessageBench b;
        // The variable has to be set before the script starts, since #SetSprMsg reads it when it
        // makes the window.
        SetIntVar(b.harness.state, b.harness.state.systemVariables, "FontFlag", c.setting);
        ASSERT_TRUE(
            b.start("#SetSprMsg(msg,0,0,\"ＭＳ ゴシック\",24,454,104,ANTIEREA SHADOW)\n"
                    "#ScriptEnd\n"));
        b.run(5);
        ASSERT_TRUE(b.text.messageWindow);
        EXPECT_EQ(b.text.messageWindow->fontFlags, c.flags) << c.setting;
    }
}

TEST(SetSprMsg, DefaultsTakeEqualMarginsAndTheEngineColours) {
    MessageBench b;
    ASSERT_TRUE(b.start("#SetSprMsg(msg,10,8,\"ＭＳ ゴシック\",24)\n#ScriptEnd\n"));
    b.run(5);
    TextWindow* w = b.text.messageWindow;
    ASSERT_TRUE(w);
    EXPECT_EQ(w->left, 10);
    EXPECT_EQ(w->top, 8);
    // The offset is taken off on both sides: 454 - 2 x 10 = 434 wide and 104 - 2 x 8 = 88 high.
    EXPECT_EQ(w->width, 454 - 20);
    EXPECT_EQ(w->height, 104 - 16);
    EXPECT_EQ(w->fontFlags, 0x10u);
    EXPECT_EQ(w->textColour, 0xFFFFFFu);
    EXPECT_EQ(w->shadowColour, 0u);
    EXPECT_TRUE(b.msg->flags & sprite_flag::MessageWindow);
}

TEST(SetSprMsg, MarginsOfAnySizeGiveTheWindowTheSizeItCanHave) {
    // Without a width and height the window is the sprite less twice the offset; offsets near
    // the ends of the range make sizes beyond any window's, which keep to the largest.
    struct Case {
        const char* offsets;
        int32_t width, height;
    } cases[] = {
        {"10,8", 454 - 20, 104 - 16},
        {"-1285418553,-1285418553", 32767, 32767},
        {"1285418553,2147483647", -32768, -32768},
    };
    // The sums must be made in more than 32 bits and only then cut to the 16-bit range. 104 - 2 x
    // 2147483647 is -4294967190, which would wrap to 106 and pass for an ordinary height.
    for (const Case& c : cases) {
        MessageBench b;
        ASSERT_TRUE(b.start(std::string("#SetSprMsg(msg,") + c.offsets +
                            ",\"ＭＳ ゴシック\",24)\n#ScriptEnd\n"));
        b.run(3);
        TextWindow* w = b.text.messageWindow;
        ASSERT_TRUE(w) << c.offsets;
        EXPECT_EQ(w->width, c.width) << c.offsets;
        EXPECT_EQ(w->height, c.height) << c.offsets;
    }
}

TEST(SprWriteText, WritesEveryLineAtOnce) {
    MessageBench b;
    ASSERT_TRUE(
        b.start("#SetSprText(msg,0,0,\"ＭＳ ゴシック\",24,454,104)\n"
                "#SprWriteText(msg,\"あい\\nう\\N\\nえ\")\n#ScriptEnd\n"));
    b.run(5);
    ASSERT_EQ(host().fatalError, 0);
    TextWindow* w = TextWindowOf(b.msg);
    ASSERT_TRUE(w);
    EXPECT_EQ(b.text.messageWindow, nullptr) << "a text sprite is not the message window";
    // Both \n and \N break the line, so the two in a row leave an empty line between the second
    // text and the last. That makes four lines, the last with index 3.
    EXPECT_EQ(revealedOf(*w), "あい|う||え");
    EXPECT_EQ(w->lineIndex, 3);
}

// A title screen that re-creates its text sprite and sets its text again in a loop once made a
// new window each time and kept the old ones (with an owner pointer to the sprite) for ever.
TEST(SetSprText, ReCreatingTheSpriteKeepsItsOneWindow) {
    MessageBench b;
    const Rect rect{0, 0, 454, 104};
    for (int i = 0; i < 20; ++i) {
        // Each round creates the sprite anew under the same name. The checks go by the pointer
        // returned here, as b.msg was taken before the loop.
        Sprite* sprite =
            CreateSprite(b.render, "msg", nullptr, 0, 0, 0, "", &rect, 0, load_option::NoPicture);
        ASSERT_TRUE(sprite);
        ASSERT_TRUE(
            b.start("#SetSprText(msg,0,0,\"ＭＳ ゴシック\",24,454,104)\n"
                    "#SprWriteText(msg,\"あい\")\n#ScriptEnd\n"));
        b.run(3);
        ASSERT_EQ(b.text.windows.size(), 1u) << "after " << i + 1 << " rounds";
        TextWindow* w = TextWindowOf(sprite);
        ASSERT_TRUE(w);
        // The one window must belong to the new sprite; a pointer to the replaced one would be
        // used at the next drawing.
        EXPECT_EQ(w->owner, sprite);
        EXPECT_EQ(revealedOf(*w), "あい");
    }
    DeleteSpriteTree(b.render, FindSprite(b.render, "msg"));
    EXPECT_TRUE(b.text.windows.empty());
}

TEST(SetSprTextFontFlag, ReplacesTheFlags) {
    MessageBench b;
    ASSERT_TRUE(
        b.start("#SetSprText(msg,0,0,\"ＭＳ ゴシック\",24,454,104,PROPOTION)\n"
                "#SetSprTextFontFlag(msg,antierea block)\n#ScriptEnd\n"));
    b.run(5);
    ASSERT_TRUE(TextWindowOf(b.msg));
    // The flags are replaced, not added to: 0x40000020 | 0x2, without the 0x10 that PROPOTION had
    // set.
    EXPECT_EQ(TextWindowOf(b.msg)->fontFlags, 0x40000022u);
}

TEST(StringCommand, ShowsAVariableInTheMessageWindow) {
    MessageBench b;
    ASSERT_TRUE(b.start(kSetUp + "#SetNumber(v=12)\n#String(v)\n#Hit\n#ScriptEnd\n"));
    // After six frames the script is still at the line end of #String. The mark seen below is that
    // one, not yet the one of #Hit.
    ASSERT_TRUE(b.frames(6));
    EXPECT_EQ(revealedOf(b.window()), "12");
    EXPECT_EQ(b.hit->shown, 1) << "a line of text waits at its end";
    EXPECT_EQ(host().fatalError, 0);
}

TEST(ClearMessage, EmptiesTheWindowAndTheAutoCount) {
    MessageBench b;
    b.harness.state.autoTextLength = 7;
    // Without a click the script stays in #Wait, so the window still holds its text when the
    // command is called by hand.
    ASSERT_TRUE(b.start(kSetUp + "あいう#Wait\n"));
    ASSERT_TRUE(b.frames(3));
    // The command itself, on the running state.
    b.harness.state.step = 0;
    // The look-up is checked first, because the result is dereferenced in the call that follows.
    ASSERT_TRUE(b.harness.state.commands.FindCommandByName("#ClearMessage"));
    EXPECT_EQ(
        b.harness.state.commands.FindCommandByName("#ClearMessage")->handler(b.harness.context), 0);
    EXPECT_EQ(b.window().length, 0u);
    EXPECT_EQ(b.harness.state.autoTextLength, 0);
}

}  // namespace
}  // namespace tov
