// The script dialog commands answered through the headless backend's scripted answers, the
// text input dialog, the safe answer where no box or dialog can be shown, and the backlog view
// in a running engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/menu_ids.h"
#include "render/sprite_tree.h"
#include "script/variables.h"
#include "support/core_engine.h"
#include "text/backlog.h"
#include "text/text_state.h"

namespace tov {
namespace {

using platform::Answer;
using test::CoreEngine;

Answer text(const std::string& utf8) {
    Answer a;
    a.kind = Answer::Kind::Text;
    // The engine's strings are Shift-JIS while these sources are UTF-8, so typed text is converted
    // on the way in. The entry only fills the field: a further answer, OK or Cancel, has to close
    // the dialog.
    a.text = platform::utf8ToSjis(utf8);
    return a;
}
Answer kind(Answer::Kind k) {
    Answer a;
    a.kind = k;
    return a;
}
const Answer kYes = kind(Answer::Kind::Yes), kNo = kind(Answer::Kind::No),
             kOk = kind(Answer::Kind::Ok), kCancel = kind(Answer::Kind::Cancel);

// Runs frames until the script ends (at most n).
void runFrames(CoreEngine& t, int n) {
    // The condition does the work: each check runs one frame, and a 0 from it ends the loop early.
    for (int i = 0; i < n && t.frame() != 0; ++i) {
    }
}

const Value& valueOf(CoreEngine& t, const char* name) {
    VariableRecord* r = FindVariable(t.script(), name);
    // Static, because a reference to it is returned. A missing variable then fails the caller's
    // comparison instead of dereferencing null.
    static const Value none;
    return r ? r->value : none;
}

TEST(DialogCommands, YesNoQuestionsStoreTheAnswerAsAFlag) {
    // The answers are used up in order, one for each box. Both variables start as the number 5, so
    // the flag type and the new value can only come from the question.
    CoreEngine t(
        "#Start\n#SetNumber(a=5,b=5)\n#GetYesNoMessage(YESNO,進みますか,確認,a)\n"
        "#GetYesNoMessage(YESNO,本当に,確認,b)\n#ScriptEnd\n",
        "", {kNo, kYes});
    ASSERT_TRUE(t.start());
    runFrames(t, 20);
    EXPECT_EQ(valueOf(t, "a").type, kTypeFlag);
    EXPECT_EQ(valueOf(t, "a").i, 0) << "no";
    EXPECT_EQ(valueOf(t, "b").i, 1) << "yes";
    const auto shown = t.messages();
    ASSERT_EQ(shown.size(), 2u);
    // A recorded message is the caption, a line feed and the text, although the command takes the
    // text first.
    EXPECT_EQ(shown[0], "確認\n進みますか");
}

TEST(DialogCommands, MessageBoxShowsAStringVariableOrTheTextItself) {
    // The first argument is looked up as a variable and, if there is none of that name, shown as
    // it stands. An unknown name is therefore no script error here, unlike the variable that
    // receives an answer.
    CoreEngine t(
        "#Start\n#SetNumber(msg=0)\n#SetSymbol(msg,変数の文)\n#MessageBox(msg,題)\n"
        "#MessageBox(nosuch)\n#ScriptEnd\n");
    ASSERT_TRUE(t.start());
    runFrames(t, 20);
    const auto shown = t.messages();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], "題\n変数の文");
    EXPECT_EQ(shown[1], "\nnosuch") << "no caption: an empty one";
    EXPECT_EQ(host().fatalError, 0);
}

TEST(DialogCommands, TextInputByKindOfAnswer) {
    struct Case {
        const char* script;
        std::vector<Answer> answers;
        uint32_t type;
        int32_t integer;
        float real;
        // The type decides which of the three value fields is compared; the others are fillers.
        // Text that is no number is stored as 0, and an emptied string field as a single blank
        // rather than an empty string.
        const char* text;
    } cases[] = {
        // The field shows 42; OK as it is keeps it.
        {"#SetNumber(v=42)\n#GetStringMessage(NUMBER,数は,v)\n", {kOk}, kTypeInt, 42, 0, ""},
        {"#SetNumber(v=42)\n#GetStringMessage(number,数は,v)\n",
         {text("abc"), kOk},
         kTypeInt,
         0,
         0,
         ""},
        {"#SetNumber(v=1)\n#GetStringMessage(FLOAT,小数,v)\n",
         {text("2.5"), kOk},
         kTypeFloat,
         0,
         2.5f,
         ""},
        {"#SetNumber(v=0)\n#SetSymbol(v,前)\n#GetStringMessage(STRING,名前,v)\n",
         {kOk},
         kTypeString,
         0,
         0,
         "前"},
        {"#SetNumber(v=0)\n#GetStringMessage(STRING,名前,v)\n",
         {text(""), kOk},
         kTypeString,
         0,
         0,
         " "},
        {"#SetNumber(v=0)\n#GetStringMessage(STRING,名前,v)\n",
         {text("太郎"), kOk},
         kTypeString,
         0,
         0,
         "太郎"},
        // Cancel, and the two numbers at once, store nothing.
        {"#SetNumber(v=7)\n#GetStringMessage(NUMBER,数,v)\n",
         {text("9"), kCancel},
         kTypeInt,
         7,
         0,
         ""},
        {"#SetNumber(v=7)\n#GetStringMessage(NUMBERFLOAT,数,v)\n",
         {text("9"), kOk},
         kTypeInt,
         7,
         0,
         ""},
    };
    for (const Case& c : cases) {
        // Each case has its own engine, so neither v nor an unused answer carries over to the
        // next.
        CoreEngine t(std::string("#Start\n") + c.script + "#ScriptEnd\n", "", c.answers);
        ASSERT_TRUE(t.start());
        runFrames(t, 20);
        const Value& v = valueOf(t, "v");
        EXPECT_EQ(v.type, c.type) << c.script;
        if (c.type == kTypeInt) {
            EXPECT_EQ(v.i, c.integer) << c.script;
        }
        if (c.type == kTypeFloat) {
            // 2.5 has an exact binary form, so comparing for equality is sound.
            EXPECT_EQ(v.f, c.real) << c.script;
        }
        if (c.type == kTypeString) {
            EXPECT_EQ(platform::sjisToUtf8(v.s), c.text) << c.script;
        }
        EXPECT_EQ(host().fatalError, 0) << c.script;
    }
}

TEST(DialogCommands, ALockInForceBeforeADialogIsInForceAfterIt) {
    // The closing click keeps the script waiting, so its status can still be read after the dialog
    // is done.
    CoreEngine t("#Start\n#SetNumber(a=0)\n#Lock\n#GetYesNoMessage(Q,q,c,a)\n#Click\n", "", {kYes});
    ASSERT_TRUE(t.start());
    // One frame carries the script up to the question. The lock bit must be off by now and return
    // only in the frames after it.
    t.frame();
    EXPECT_EQ(t.script().status & kStatusLocked, 0u) << "suspended while the box is up";
    runFrames(t, 5);
    EXPECT_NE(t.script().status & kStatusLocked, 0u);
    EXPECT_EQ(valueOf(t, "a").i, 1);
}

TEST(DialogCommands, MissingArgumentsAndUnknownMenusFailBeforeAnythingIsShown) {
    // In order: a variable that does not exist, no variable given, an unknown menu name, and no
    // text at all.
    for (const char* script : {"#GetYesNoMessage(Q,q,c,nosuch)\n", "#GetStringMessage(STRING,p)\n",
                               "#ApearMenu(SOMETHING)\n", "#MessageBox()\n"}) {
        CoreEngine t(std::string("#Start\n") + script + "#ScriptEnd\n");
        ASSERT_TRUE(t.start());
        runFrames(t, 10);
        EXPECT_EQ(host().fatalError, 2) << script;
        const auto shown = t.messages();
        ASSERT_FALSE(shown.empty()) << script;
        // rfind with position 0 can match only at the very start, so this is a prefix test. The
        // same form below makes sure that no dialog was recorded before the error.
        EXPECT_EQ(shown.back().rfind("ScriptError", 0), 0u) << script;
        for (const std::string& m : shown) EXPECT_NE(m.rfind("dialog", 0), 0u) << script;
    }
}

// A display on which no box and no dialog can be shown.
void failBoxes(CoreEngine& t) {
    platform::HeadlessOptions options;
    options.boxesFail = true;
    // Both places must change together: the engine owns the backend, while the host keeps a bare
    // pointer that would otherwise still lead to the replaced one.
    t.engine->backend = platform::createHeadlessBackend(options);
    host().backend = t.engine->backend.get();
}

TEST(SafeAnswer, ConfirmationsNeverPassWhenNoBoxCanBeShown) {
    CoreEngine t(
        "#Start\n#SetNumber(a=5,v=3)\n#GetYesNoMessage(Q,q,c,a)\n"
        "#GetStringMessage(NUMBER,n,v)\n#Click\n");
    // The backend is exchanged before the start, so already the first question of the script meets
    // a display without boxes.
    failBoxes(t);
    ASSERT_TRUE(t.start());
    runFrames(t, 5);
    // The 5 is overwritten: an unseen question still stores an answer, while the unseen input
    // below leaves its variable untouched.
    EXPECT_EQ(valueOf(t, "a").i, 0) << "a question no one saw is answered no";
    EXPECT_EQ(valueOf(t, "v").i, 3) << "an input dialog no one saw is cancelled";

    t.menu(static_cast<int>(kCmdClose));
    EXPECT_FALSE(t.engine->quitPosted) << "終了 is not confirmed by itself";
    t.menu(static_cast<int>(kCmdReturnToTitle));
    runFrames(t, 2);
    // A return to the title would drop the script's variables, and valueOf would then give an
    // empty value whose type is no flag.
    EXPECT_EQ(valueOf(t, "a").type, kTypeFlag) << "no return to the title: the variables stay";

    auto log = platform::readFile(t.game.dir() + "/DebugLog/tov_log.txt");
    ASSERT_TRUE(log.has_value());
    const std::string text = platform::sjisToUtf8(std::string(log->begin(), log->end()));
    // The log records the question together with the answer chosen for it, the only trace left
    // when nothing was shown.
    EXPECT_NE(text.find("ゲームを終了しますか？ -> No"), std::string::npos) << text;
    EXPECT_NE(text.find("タイトルへ戻りますか？ -> No"), std::string::npos) << text;
}

TEST(SafeAnswer, TheSafeAnswerOfEachBoxType) {
    using namespace platform;
    // Of the types checked here only 0 is answered with OK. The others get Cancel or No, and the
    // 0x100 added to type 4 must not change that.
    EXPECT_EQ(safeAnswer(0), kAnswerOk);
    EXPECT_EQ(safeAnswer(1), kAnswerCancel);
    EXPECT_EQ(safeAnswer(3), kAnswerCancel);
    EXPECT_EQ(safeAnswer(4), kAnswerNo);
    EXPECT_EQ(safeAnswer(4 | 0x100), kAnswerNo) << "whatever the default button";
    EXPECT_EQ(safeAnswer(5), kAnswerCancel);
}

}  // namespace
}  // namespace tov

namespace tov {
namespace {

// Hears the voices the backlog plays again.
struct Voices final : VoiceReplayPort {
    std::vector<std::string> played;
    // The name arrives as a view that may not outlive the call, so it is stored as a string.
    void playVoice(std::string_view name, float) override { played.emplace_back(name); }
    void stopVoice() override {}
};

// The backlog view in a running engine: the pointer, the wheel and the buttons come from the
// window's events through the input system.
TEST(BacklogInEngine, OpensScrollsReplaysAVoiceAndCloses) {
    // The voice is attached before the page's text, so both enter the backlog together. The line
    // setting closed runs only once the view has let the script go on, which makes that variable
    // the proof of closing.
    test::CoreEngine t(
        "#Start\n"
        "#SetSprite(msgwin,,FORWORD,0,300,none,0,0,640,180,DISPON,NOTEREA)\n"
        "#SetSprMsg(msgwin,0,0,\"ＭＳ ゴシック\",20,600,160)\n"
        "#SetSprite(log,,FORWORD,0,0,none,0,0,640,300,NORMAL,NOTEREA)\n"
        "#SetSprText(log,0,0,\"ＭＳ ゴシック\",20,600,300)\n"
        "#SetSprite(hide,,FORWORD,0,0,none,0,0,10,10,DISPON,NOTEREA)\n"
        "#SetSprite(zone,,FORWORD,0,0,none,0,0,10,10,DISPON,NOTEREA)\n"
        "#SetBackLog(SOUND,\"v1\")\n"
        "あいう\n"
        "#Page\n"
        "#BackLog(hide,log,zone,0,0,1,1,0,0,0,0,1,1,0,0,0,0,1,1,0,0,0,0,1,1,0,0)\n"
        "#SetNumber(closed=1)\n"
        "#Click\n");
    ASSERT_TRUE(t.start());
    Voices voices;
    // The engine now points at a local object that is destroyed before the engine itself, since it
    // was declared later. The last line of the test therefore puts the null port back.
    t.engine->game.text.voices = &voices;
    SetFloatVar(t.script(), t.script().systemVariables, "VOICEVOLUME", 1.0f);
    auto mouse = [&](platform::EventType type, int x, int y, int button = 1) {
        platform::WindowEvent ev;
        ev.type = type;
        ev.x = x;
        ev.y = y;
        ev.button = button;
        t.send(ev);
        // A frame after every event lets the input system see the press and the release separately
        // instead of both at once.
        t.frame();
    };
    // Enough frames for the script to show its text and reach the wait of the page before the
    // click comes.
    for (int i = 0; i < 10; ++i) t.frame();
    // The page's click: the text goes to the backlog and the view opens.
    mouse(platform::EventType::MouseMove, 320, 240);
    mouse(platform::EventType::MouseDown, 320, 240);
    mouse(platform::EventType::MouseUp, 320, 240);
    for (int i = 0; i < 5; ++i) t.frame();
    TextState& text = t.engine->game.text;
    ASSERT_NE(t.script().status & kStatusSelectLocked, 0u) << "the view is open";
    Sprite* log = FindSprite(t.engine->game.render, "log");
    ASSERT_TRUE(log);
    TextWindow* w = TextWindowOf(log);
    ASSERT_TRUE(w);
    EXPECT_EQ(platform::sjisToUtf8(w->text()), "あいう");
    EXPECT_STREQ(text.backlog.voices[0], "v1");

    platform::WindowEvent wheel;
    wheel.type = platform::EventType::MouseWheel;
    wheel.value = 1;
    t.send(wheel);
    for (int i = 0; i < 3; ++i) t.frame();
    // The log holds a single page, so a turn of the wheel has nowhere to go and must not empty the
    // window.
    EXPECT_EQ(platform::sjisToUtf8(w->text()), "あいう") << "nothing older: the page stays";

    // Half a line height is the middle of the first line. The log sprite and its text both start
    // at 0,0, so window coordinates can be used directly.
    const int y = w->lineHeight / 2;
    mouse(platform::EventType::MouseMove, 10, y);
    mouse(platform::EventType::MouseDown, 10, y);
    mouse(platform::EventType::MouseUp, 10, y);
    // One click must replay the voice once. The size is asserted first because the next line reads
    // element 0.
    ASSERT_EQ(voices.played.size(), 1u);
    EXPECT_EQ(voices.played[0], "v1");

    // Button 2 closes the view, in contrast to button 1, which replayed the voice.
    mouse(platform::EventType::MouseDown, 320, 240, 2);
    mouse(platform::EventType::MouseUp, 320, 240, 2);
    for (int i = 0; i < 3; ++i) t.frame();
    EXPECT_EQ(t.script().status & kStatusSelectLocked, 0u);
    VariableRecord* closed = FindVariable(t.script(), "closed");
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->value.i, 1);
    t.engine->game.text.voices = &nullVoiceReplay();
}

}  // namespace
}  // namespace tov
