// Saving and loading inside one engine, frame by frame: the stages of a load with its
// cross-fade, what comes back (triggers, macro locals, the message window's text) and what goes
// (the backlog), and the info items a save menu reads and rewrites.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/script_tables.h"
#include "core/save_state.h"
#include "platform/platform.h"
#include "render/actions.h"
#include "render/sprite_image.h"
#include "render/sprite_tree.h"
#include "script/interpreter.h"
#include "support/core_engine.h"
#include "text/text_state.h"

namespace tov {
namespace {

using test::CoreEngine;

// Plays a small script to a save and then loads, inspects or rewrites that save in the same
// engine. MakeSave fixes the point a load returns to and Save writes the slot, so the script goes
// on past the point being saved. The helper struct steps frames until the script waits behind the
// save; a test then changes the live state, posts a load request and steps frames until the
// request is back at 0. Menu tests swap in a second script instead, and the remaining ones bring
// their own script or a hand-made save file. Names and texts are compared in Shift-JIS, hence the
// conversions.
constexpr const char* kGame =
    "#Macro(Keep)\n"
    "#SetNumber(inside=引数１)\n"
    "#MakeSave\n"
    "#Save(2,REALTIME_TYPEB,chapter,THUMBNAIL,box,Default,title)\n"
    "#Click\n"
    "#EndMacro\n"
    "#Start\n"
    "#SetSprite(メイン,,BACK,0,0,NULL,0,0,640,480,DRAWME|DISPON,NEW)\n"
    "#SetSprite(box,メイン,FORWORD,10,10,box.bmp,Default,DISPON|SELECT)\n"
    "#SetSprite(msgwin,,FORWORD,0,300,none,0,0,640,180,DISPON,NOTEREA)\n"
    "#SetSprMsg(msgwin,0,0,\"ＭＳ ゴシック\",20,600,160)\n"
    "#SetNumber(chapter=3,title=\"第三章\",pressed=0)\n"
    "#SetRunAction(go,FLAGON,pressed)\n"
    "#SetAction(press,SPRCLICK|UNNEVER,box,go)\n"
    "文字を#Keep(9)\n";

// Adds to the core fixture what a save test needs: the picture the script's box sprite loads,
// written before start(), and the steps to reach a save and ask for a load. After runToTheSave()
// slot 2 is on disk and the macro's context is still on the stack.
struct Engine : CoreEngine {
    explicit Engine(const char* script = kGame) : CoreEngine(script) {
        game.bitmap("DATA/box.bmp", 40, 30, 0xE0C020);
    }
    GameState& g() { return engine->game; }
    // Frames until the script waits in the macro's Click (the text's wait is clicked through).
    void runToTheSave() {
        // The limit turns a script that hangs into a failed test instead of an endless loop.
        // FAIL() leaves just this helper, which must return void for it.
        for (int i = 0; i < 200; ++i) {
            const CommandEntry* c = script().currentCommand;
            if (c && std::string(c->name) == "Click" && script().contextStack->isMacro()) return;
            // The point (600, 20) lies outside the box, which covers x 10 to 49 and y 10 to 39, so
            // this click moves the text on without hitting the box's SPRCLICK action.
            if (i == 5) click(600, 20);
            frame();
        }
        const CommandEntry* c = script().currentCommand;
        FAIL() << "the script never reached the save: " << (c ? c->name : "-");
    }
    // Press and release fall into different frames: the press is handled by the frame() in here,
    // the release waits for the next frame() of the caller.
    void click(int x, int y) {
        platform::WindowEvent e;
        e.type = platform::EventType::MouseDown;
        e.button = 1;
        e.x = x;
        e.y = y;
        send(e);
        frame();
        e.type = platform::EventType::MouseUp;
        send(e);
    }
    // What the Load command asks for.
    void requestLoad(uint32_t slot) {
        // Nothing is read yet at this point. The frames that follow carry the request through its
        // stages, and loadRequest returns to 0 when the load is over.
        g().saves.saveSlot = slot;
        script().status |= kStatusLoadRequested | kStatusWaiting;
        script().loadRequest = kLoadRead;
    }
    // A missing variable gives -12345, which no script here assigns, so it can't pass for a
    // cleared variable's 0. The value is read as an integer whatever its type, so tests that care
    // about the type look at the record itself.
    int32_t number(const char* name) {
        VariableRecord* v = FindVariable(script(), name);
        return v ? v->value.i : -12345;
    }
    TextWindow& window() { return *g().text.messageWindow; }
};

// Flattens each trigger into its record bytes followed by its action names, so that two states can
// be compared with ==. The order of the triggers counts as well as their content.
std::vector<std::vector<uint8_t>> records(RenderState& r) {
    std::vector<std::vector<uint8_t>> out;
    for (const SavedTrigger& t : CollectRestoreRecords(r)) {
        std::vector<uint8_t> bytes(t.record.begin(), t.record.end());
        for (const std::string& name : t.actionNames)
            bytes.insert(bytes.end(), name.begin(), name.end());
        out.push_back(std::move(bytes));
    }
    return out;
}

TEST(SaveLoad, ALoadRestoresTheStateAndCrossFadesOnTheMainSprite) {
    Engine t;
    ASSERT_TRUE(t.start());
    t.runToTheSave();
    ASSERT_TRUE(platform::fileExists(t.game.path("SAVEDATA/Save002.dat")));
    // Text, shown count and triggers are copied by value here, because the test clears or removes
    // the originals before it loads.
    const std::string savedText(t.window().text(), t.window().length);
    const uint32_t savedShown = t.window().shown;
    ASSERT_GT(savedShown, 0u);
    const auto savedTriggers = records(t.g().render);
    ASSERT_FALSE(savedTriggers.empty());
    // A load goes on right after the MakeSave.
    const ScriptContext& macro = *t.script().contextStack;
    // "#MakeSave" is 9 characters long, so adding 9 to where it starts gives the position just
    // behind it. The script itself already stands further on, at the macro's Click.
    const uint32_t resumeAt = static_cast<uint32_t>(macro.text.find("#MakeSave") + 9);
    ASSERT_GT(t.g().text.backlog.write, 0u) << "the backlog holds the text";

    // The game moves on: other values, no trigger, other text.
    SetIntVar(t.script(), t.script().normalVariables, "chapter", 8);
    // Each change below touches something the save holds, so the later checks fail if the load
    // leaves that part alone: chapter 3 becomes 8, the trigger list loses its entry, the text is
    // emptied and the box moves from 10 to 200.
    RemoveTriggers(t.g().render, {"press", "SPRCLICK|UNNEVER", "box"});
    ClearText(t.window());
    Sprite* box = FindSprite(t.g().render, "box");
    box->x = 200;

    t.requestLoad(2);
    std::vector<uint16_t> stages;
    bool busyWhileFading = false;
    Sprite* main = FindSprite(t.g().render, platform::utf8ToSjis("メイン").c_str());
    // The stage is noted after a frame, and just when it differs from the last one. kLoadRead is
    // therefore not in the expected list: the first frame has already moved on to kLoadStartFade.
    for (int i = 0; i < 200 && t.script().loadRequest != 0; ++i) {
        t.frame();
        if (stages.empty() || stages.back() != t.script().loadRequest)
            stages.push_back(t.script().loadRequest);
        // The busy flag is gathered over all fading frames, since it need not be set in every one
        // of them.
        if (t.script().loadRequest == kLoadFading) busyWhileFading |= main->has(kSpriteEffectBusy);
    }
    EXPECT_EQ(stages, (std::vector<uint16_t>{kLoadStartFade, kLoadFading, 0}));
    EXPECT_TRUE(busyWhileFading) << "no cross-fade ran";
    EXPECT_EQ(t.systemInt("LoadFlag"), 1);
    EXPECT_EQ(t.number("chapter"), 3);
    // This is the pointer found before the load, so the check also expects the load to restore the
    // sprite in place rather than replace it.
    EXPECT_EQ(box->x, 10);
    EXPECT_EQ(records(t.g().render), savedTriggers);
    EXPECT_EQ(std::string(t.window().text(), t.window().length), savedText);
    EXPECT_EQ(t.window().shown, savedShown);
    EXPECT_EQ(t.g().text.backlog.write, 0u) << "a load starts a new backlog";
    ASSERT_TRUE(t.script().contextStack && t.script().contextStack->isMacro());
    // The loop stopped on the frame that cleared loadRequest, so the position is still the
    // restored one.
    EXPECT_EQ(t.script().contextStack->pos, resumeAt);
    MacroRecord* keep = t.script().contextStack->macro;
    ASSERT_TRUE(keep->locals);
    // The 9 is the argument of #Keep(9). It exists only as a local of the macro call, so finding
    // it shows that the locals were saved along with the position.
    VariableRecord* parameter = keep->locals->lookup(platform::utf8ToSjis("引数１").c_str(), 1);
    ASSERT_TRUE(parameter);
    EXPECT_EQ(parameter->value.i, 9);
    EXPECT_EQ(t.script().status & kStatusSelectLocked, 0u);
    EXPECT_EQ(host().fatalError, 0);
}

TEST(SaveLoad, WithoutAMainSpriteTheLoadFinishesWithoutAFade) {
    std::string script = kGame;
    // Both strings must match the text of kGame exactly. If that script is reworded, find() gives
    // npos and erase() or replace() throws, so the test can't run by mistake with the main sprite
    // still there.
    const std::string main = "#SetSprite(メイン,,BACK,0,0,NULL,0,0,640,480,DRAWME|DISPON,NEW)\n";
    script.erase(script.find(main), main.size());
    const std::string child = "box,メイン,";
    // The box loses its parent name too, because the sprite it named is no longer created.
    script.replace(script.find(child), child.size(), "box,,");
    Engine t(script.c_str());
    ASSERT_TRUE(t.start());
    t.runToTheSave();
    SetIntVar(t.script(), t.script().normalVariables, "chapter", 8);
    t.requestLoad(2);
    t.frame();
    // One frame reads the save and goes straight to kLoadFinish, and the next one ends the load,
    // without the two fade stages of the test above.
    EXPECT_EQ(t.script().loadRequest, kLoadFinish);
    t.frame();
    EXPECT_EQ(t.script().loadRequest, 0);
    EXPECT_EQ(t.number("chapter"), 3);
}

TEST(SaveLoad, CheckSaveDataReadsTheItemsInOrderAndClearsWhatIsMissing) {
    Engine t;
    ASSERT_TRUE(t.start());
    t.runToTheSave();
    // A save menu of its own, run in the same engine: the items of slot 2 in the order saved,
    // then a slot that does not exist.
    t.game.script("menu.txt",
                  "#Start\n"
                  "#SetNumber(when=0,ch=0,name=0,extra=5,none1=4,none2=\"x\")\n"
                  "#SetSprite(thumb,,FORWORD,0,0,NULL,0,0,80,60,NORMAL,NEW)\n"
                  "#CheckSaveData(2,when,ch,THUMBNAIL,thumb,4,4,40,30,name,extra)\n"
                  "#CheckSaveData(7,none1,NULL,THUMBNAIL,thumb,0,0,8,8,none2)\n"
                  "#ScriptEnd\n");
    // The menu replaces the waiting game in the same engine, so the slot it reads is the one just
    // written.
    ResetScriptState(t.script());
    ASSERT_TRUE(PushScript(t.script(), "menu.txt"));
    for (int i = 0; i < 50 && t.frame() != 0; ++i) {
    }
    VariableRecord* when = FindVariable(t.script(), "when");
    ASSERT_TRUE(when);
    EXPECT_EQ(when->value.type, kTypeString);
    EXPECT_EQ(when->value.s.size(), 14u) << "yy/mm/dd hh:mm";
    EXPECT_EQ(t.number("ch"), 3);
    EXPECT_EQ(FindVariable(t.script(), "name")->value.s, platform::utf8ToSjis("第三章"));
    // The save has four items: time, chapter, picture and title. The variable extra asks for a
    // fifth, and its change from the integer 5 to a flag shows that it was cleared, not skipped.
    EXPECT_EQ(FindVariable(t.script(), "extra")->value.type, kTypeFlag) << "past the items";
    EXPECT_EQ(t.number("none1"), 0);
    EXPECT_EQ(FindVariable(t.script(), "none2")->value.type, kTypeFlag);
    // The saved picture of the box went in at (4, 4); the empty slot's place, the corner, shows
    // the colour key.
    SpriteImage* image = FindSprite(t.g().render, "thumb")->image;
    // The 40 x 30 picture covers x 4 to 43 and y 4 to 33, so (20, 20) is inside and (60, 50) is
    // outside. The second command then clears the 8 x 8 corner, where (2, 2) lies. The masks drop
    // the top byte, leaving the colour.
    ImageLock lock(t.g().render, *image);
    ASSERT_TRUE(lock.ok());
    EXPECT_EQ(ReadViewPixel(lock.view, 20, 20) & 0xFFFFFF, 0xE0C020u);
    EXPECT_EQ(ReadViewPixel(lock.view, 2, 2) & 0xFFFFFF, image->surface.colorKey & 0xFFFFFF);
    EXPECT_NE(ReadViewPixel(lock.view, 60, 50) & 0xFFFFFF, 0xE0C020u) << "past the picture";
    EXPECT_EQ(host().fatalError, 0);
}

TEST(SaveLoad, ReSetSaveDataReplacesTheInfoAndTheSaveStillLoads) {
    Engine t;
    ASSERT_TRUE(t.start());
    t.runToTheSave();
    // Read before the menu runs, because the command rewrites the same file. The old info held a
    // time, a number, a picture and a title, the new one a single short string.
    const auto before = platform::readFile(t.game.path("SAVEDATA/Save002.dat"));
    t.game.script("menu.txt",
                  "#Start\n#ReSetSaveData(2,\"改\")\n#SetNumber(got=0)\n"
                  "#CheckSaveData(2,got)\n#ScriptEnd\n");
    ResetScriptState(t.script());
    ASSERT_TRUE(PushScript(t.script(), "menu.txt"));
    for (int i = 0; i < 50 && t.frame() != 0; ++i) {
    }
    EXPECT_EQ(FindVariable(t.script(), "got")->value.s, platform::utf8ToSjis("改"));
    const auto after = platform::readFile(t.game.path("SAVEDATA/Save002.dat"));
    ASSERT_TRUE(before && after);
    EXPECT_LT(after->size(), before->size()) << "the shorter info leaves nothing behind";
    t.requestLoad(2);
    for (int i = 0; i < 200 && t.script().loadRequest != 0; ++i) t.frame();
    EXPECT_EQ(t.systemInt("LoadFlag"), 1);
    EXPECT_EQ(t.number("chapter"), 3);
}

TEST(SaveLoad, CheckSaveDataOnAFileItCannotReadSaysSoAndClearsTheItems) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* told;
    } cases[] = {
        {"another game's", std::string(16, 'x') + std::string(44, '\0'),
         "セーブファイルが破損しています。"},
        {"cut short", std::string(20, '\0'), "データの読み込みに失敗しました。"},
        // An item that says it is longer than the info.
        {"an item past its end",
         std::string(56, '\0') + std::string("\x14\0\0\0", 4) +
             std::string("\xFF\0\0\0\x10\0\0\0", 8) + std::string(12, '\0'),
         "データの読み込みに失敗しました。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CoreEngine t("#Start\n#SetNumber(a=9)\n#CheckSaveData(5,a)\n#ScriptEnd\n");
        // Slot 5 maps to Save005.dat, the number padded to three digits. The file is in place
        // before the engine starts.
        t.game.file("SAVEDATA/Save005.dat", c.bytes);
        ASSERT_TRUE(t.start());
        for (int i = 0; i < 20 && t.frame() != 0; ++i) {
        }
        VariableRecord* a = FindVariable(t.script(), "a");
        ASSERT_TRUE(a);
        // The variable held 9, so a flag of 0 shows the same clearing as for an item that is
        // missing. One message naming the file is expected, and the engine goes on without a fatal
        // error.
        EXPECT_EQ(a->value.type, kTypeFlag);
        EXPECT_EQ(a->value.i, 0);
        const std::vector<std::string> shown = t.messages();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].find(c.told), std::string::npos) << shown[0];
        EXPECT_NE(shown[0].find("Save005.dat"), std::string::npos) << shown[0];
        EXPECT_EQ(host().fatalError, 0);
    }
}

// A MakeSave that ends its macro leaves the macro's position at the end of its text; such a save
// loads, and the game goes on after the macro's call.
TEST(SaveLoad, ASaveAtTheEndOfAMacroLoads) {
    // No line break stands between #MakeSave and #EndMacro, so nothing of the macro's text is left
    // behind the save point. Save(3) runs after the macro has returned, yet the load still resumes
    // at the MakeSave.
    Engine t(
        "#Macro(Last)\n#SetNumber(v=1)\n#MakeSave#EndMacro\n"
        "#Start\n#Last\n#Save(3)\n#SetNumber(after=after+1)\n#Click\n");
    ASSERT_TRUE(t.start());
    for (int i = 0; i < 20; ++i) t.frame();
    ASSERT_TRUE(platform::fileExists(t.game.path("SAVEDATA/Save003.dat")));
    ASSERT_EQ(t.number("after"), 1);
    t.requestLoad(3);
    for (int i = 0; i < 100 && t.script().loadRequest != 0; ++i) t.frame();
    // The load is over, but the script still has to leave the macro, pass Save(3) again and count
    // before it waits in Click.
    for (int i = 0; i < 5; ++i) t.frame();
    EXPECT_TRUE(t.messages().empty()) << t.messages()[0];
    EXPECT_EQ(t.systemInt("LoadFlag"), 1);
    // The count was 1 before the load. Restored to its state at the save and counted once more it
    // is 1 again; had the variable kept its value, it would be 2.
    EXPECT_EQ(t.number("after"), 1) << "the save was made before the first count";
    EXPECT_EQ(std::string(t.script().currentCommand->name), "Click");
}

}  // namespace
}  // namespace tov
