// The player dialogs (auto mode, hero name) and the variable editor: through the menu with
// scripted answers, and their handlers worked control by control.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/menu_ids.h"
#include "core/player_dialogs.h"
#include "core/variable_editor.h"
#include "script/variables.h"
#include "support/core_engine.h"

namespace tov {
namespace {

using platform::Answer;
using platform::Dialog;
using test::CoreEngine;

// Answers carry Shift_JIS, the encoding in which the engine keeps its strings, so the test's UTF-8
// text is converted here.
Answer text(const std::string& utf8) {
    Answer a;
    a.kind = Answer::Kind::Text;
    a.text = platform::utf8ToSjis(utf8);
    return a;
}
// A default Answer presses OK. The scripts below put it last, after the answers for the fields.
Answer ok() {
    return Answer{};
}
std::string sjis(const char* utf8) {
    return platform::utf8ToSjis(utf8);
}
std::string utf8(const std::string& s) {
    return platform::sjisToUtf8(s);
}

// The tests dereference the result directly, so the script must have created the variable before
// it is looked up.
VariableRecord* var(CoreEngine& t, const char* utf8Name) {
    return FindVariable(t.script(), sjis(utf8Name));
}

// Types into a field as the player would: the text, then the handler hears of it.
void type(Dialog& d, platform::DialogHandler& h, int id, const std::string& utf8Text) {
    d.setText(id, sjis(utf8Text.c_str()));
    h.edited(d, id);
}
// The box flips before the handler is called, because the handler works from the control's new
// state.
void toggle(Dialog& d, platform::DialogHandler& h, int id) {
    d.control(id)->checked = !d.control(id)->checked;
    h.clicked(d, id);
}

TEST(AutoModeDialog, OkStoresTheFieldsAndNegativeValuesBecomeZero) {
    // The answers are used up in order: wait 100, maximum 15, minimum -5, then OK. A change in the
    // order of the dialog's fields would send them to the wrong settings.
    CoreEngine t("#Start\n#ApearMenu(AUTOSETTING)\n#SetNumber(after=1)\n#Click\n", "",
                 {text("100"), text("15"), text("-5"), ok()});
    ASSERT_TRUE(t.start());
    for (int i = 0; i < 5; ++i) t.frame();
    EXPECT_EQ(t.systemInt("AUTOWAIT"), 100);
    EXPECT_EQ(t.systemInt("AUTOMAX"), 15);
    EXPECT_EQ(t.systemInt("AUTOMIN"), 0);
    // The variables hold seconds and the script state milliseconds, so 15 becomes 15000.
    EXPECT_EQ(t.script().autoMax, 15000u) << "the change handlers ran";
    EXPECT_EQ(t.script().autoMin, 0u);
    EXPECT_EQ(var(t, "after")->value.i, 1) << "ApearMenu finished when the dialog closed";
}

TEST(AutoModeDialog, SecondsBeyondWhatMillisecondsCanHoldAreTakenAsTheLargest) {
    // 99999999 seconds would be 99999999000 ms, far past 32 bits. The cap 2147483 is the largest
    // whole number of seconds whose milliseconds, 2147483000, still fit a signed 32-bit number
    // (2147483647).
    CoreEngine t("#Start\n#ApearMenu(AUTOSETTING)\n#Click\n", "",
                 {text("50"), text("99999999"), text("abc"), ok()});
    ASSERT_TRUE(t.start());
    for (int i = 0; i < 5; ++i) t.frame();
    EXPECT_EQ(t.systemInt("AUTOMAX"), 2147483);
    EXPECT_EQ(t.script().autoMax, 2147483000u) << "no wrap past 32 bits";
    EXPECT_EQ(t.systemInt("AUTOMIN"), 0) << "a field without a number counts as 0";
}

TEST(AutoModeDialog, TheAutoTestRevealsTheLineAndWaitsWithinTheBounds) {
    CoreEngine t("#Start\n#Click\n");
    ASSERT_TRUE(t.start());
    // The file must exist before the dialog is constructed, since the constructor already loads
    // the first line.
    t.game.file("Data/atmsg.dat", sjis("あいうえおかきくけこ\nさしすせそ\n"));
    AutoModeDialog a(t.script());
    Dialog& d = a.dialog;
    EXPECT_EQ(utf8(a.line), "あいうえおかきくけこ") << "line 0 is loaded at opening";
    d.setText(auto_dialog::WaitEdit, "100");
    d.setText(auto_dialog::MinEdit, "2");
    d.setText(auto_dialog::MaxEdit, "15");
    // The revealed count is in Shift_JIS bytes, two for each of these characters, and a tick
    // reveals one character. Nine ticks give 18 of the line's 20 bytes, and no countdown starts
    // until the last character is out.
    for (int i = 0; i < 9; ++i) a.ticked(d);
    EXPECT_EQ(a.revealed, 18);
    EXPECT_EQ(a.countdown, 0);
    a.ticked(d);
    EXPECT_EQ(a.revealed, 20);
    // Ten characters at 100 ms make 1000 ms, below the minimum of 2 seconds, so 2000 is used. The
    // statistics show the bounded wait first and the computed one in brackets.
    EXPECT_EQ(a.countdown, 2000) << "a wait of 1000 ms is raised to the minimum";
    EXPECT_EQ(utf8(d.control(auto_dialog::Stats)->text), "文字数\n10\n待ち時間\n2000 (1000)");
    EXPECT_EQ(utf8(d.control(auto_dialog::Area)->text), "あいうえおかきくけこ");
    for (int i = 0; i < 50; ++i) a.ticked(d);
    EXPECT_EQ(a.lineNumber, 1) << "the countdown over, the next line";
    EXPECT_EQ(utf8(a.line), "さしすせそ");

    // A minimum above the maximum: a wait below both ends at the minimum.
    d.setText(auto_dialog::MinEdit, "9");
    d.setText(auto_dialog::MaxEdit, "3");
    // Clearing both values reveals the current line again from its start. Its five characters take
    // five ticks and ask for 5 * 100 = 500 ms. That is below the minimum of 9000 and not above the
    // maximum of 3000, so 9000 stands; bounding the raised value a second time would give 3000.
    a.countdown = 0;
    a.revealed = 0;
    for (int i = 0; i < 5; ++i) a.ticked(d);
    EXPECT_EQ(a.countdown, 9000) << "both tests are made on the wait itself";
}

TEST(HeroNameDialog, NamesAreCutToTheMaximumWithoutHalfCharacters) {
    const std::string setUp =
        "#Start\n#SetNumber(主人公苗字=0,主人公名前=0,主人公初期名前=0)\n"
        "#SetSymbol(主人公初期名前,太郎)\n";
    // The limit counts bytes, 16 when no variable sets it. Eight kana fill it exactly. After the
    // one-byte "a", seven kana make 15 bytes and an eighth would need 17, so it is dropped whole
    // instead of being split. In the second case empty fields fall back: the name to its default
    // variable, the surname, which has none here, to a full-width space.
    struct Case {
        std::vector<Answer> answers;
        const char* surname;
        const char* name;
    } cases[] = {
        {{text("あいうえおかきくけこ"), text("a" + std::string("あいうえおかきく")), ok()},
         "あいうえおかきく",
         "aあいうえおかき"},
        {{text(""), text(""), ok()}, "　", "太郎"},
    };
    for (const Case& c : cases) {
        CoreEngine t(setUp + "#ApearMenu(HERONAME)\n#Click\n", "", c.answers);
        ASSERT_TRUE(t.start());
        for (int i = 0; i < 5; ++i) t.frame();
        EXPECT_EQ(utf8(var(t, "主人公苗字")->value.s), c.surname);
        EXPECT_EQ(utf8(var(t, "主人公名前")->value.s), c.name);
    }
}

TEST(HeroNameDialog, TheModeVariableChoosesTheFieldsAndDefaultFillsThem) {
    CoreEngine t(
        "#Start\n#SetNumber(主人公名前設定=0,主人公初期苗字=0,主人公初期名前=0,主人公名前最大数=8)"
        "\n"
        "#SetSymbol(主人公名前設定,first)\n#SetSymbol(主人公初期苗字,山田)\n"
        "#SetSymbol(主人公初期名前,花子)\n#Click\n");
    ASSERT_TRUE(t.start());
    t.frame();
    HeroNameDialog h(t.script());
    // The mode text "first" leaves only the surname open for typing.
    EXPECT_TRUE(h.dialog.control(hero_dialog::Surname)->enabled);
    EXPECT_FALSE(h.dialog.control(hero_dialog::Name)->enabled);
    // The maximum of 8 is in bytes, so the note speaks of 4 full-width characters.
    EXPECT_EQ(utf8(h.dialog.control(hero_dialog::Note)->text),
              "（デフォルト名　山田　花子）\n最大４文字");
    // The default button fills both fields, the disabled name field included.
    h.clicked(h.dialog, hero_dialog::Default);
    EXPECT_EQ(utf8(h.dialog.control(hero_dialog::Surname)->text), "山田");
    EXPECT_EQ(utf8(h.dialog.control(hero_dialog::Name)->text), "花子");
}

TEST(VariableEditor, ShowsEditsAndWritesVariables) {
    CoreEngine t("#Start\n#SetNumber(a=5,b=0,c=7)\n#Click\n");
    ASSERT_TRUE(t.start());
    t.frame();
    // With 3 in the first counter the editor opens on the script's own variables, at "a". The F8
    // test below puts 2 there and gets the system table.
    std::array<uint16_t, 3> counters{3, 0, 0};
    VariableEditor ed(t.script(), counters);
    Dialog& d = ed.dialog;
    using namespace editor_id;
    EXPECT_EQ(d.control(Name)->text, " [ a ]");
    EXPECT_EQ(d.control(Before)->text, "5(0x00000005)");
    EXPECT_EQ(utf8(d.control(BeforeType)->text), "数値");
    // The value 5 is binary 101, so just boxes 0 and 2 are ticked.
    for (int bit = 0; bit < 32; ++bit)
        EXPECT_EQ(d.control(bitBox(bit))->checked, bit == 0 || bit == 2) << bit;

    type(d, ed, Number, "12ab");
    EXPECT_EQ(d.control(Number)->text, "12") << "cut at the first character not of a number";
    // The decimal point decides the type: "1.5" turns the integer variable into a float. Apply
    // writes it and refreshes the view without closing the dialog.
    type(d, ed, Number, "1.5");
    ed.clicked(d, Apply);
    EXPECT_EQ(var(t, "a")->value.type, kTypeFloat);
    EXPECT_EQ(var(t, "a")->value.f, 1.5f);
    EXPECT_EQ(d.control(Before)->text, "1.500000") << "確認 shows the value written";

    ed.clicked(d, Next);
    EXPECT_EQ(d.control(Name)->text, " [ b ]");
    // "b" starts at 0, so the two boxes give 0x80000001. Read as a signed 32-bit integer that is
    // -2147483648 + 1 = -2147483647, the value expected after OK.
    toggle(d, ed, bitBox(0));
    toggle(d, ed, bitBox(31));
    EXPECT_EQ(d.control(Bits)->text, "0x80000001");
    ed.clicked(d, platform::kDialogOk);
    EXPECT_EQ(var(t, "b")->value.type, kTypeInt);
    EXPECT_EQ(var(t, "b")->value.i, -2147483647);
    EXPECT_EQ(d.result, platform::kDialogOk);

    // OK has set the result, but the editor object still works on "b": the first step goes to "c",
    // the second wraps round to "a".
    ed.clicked(d, Next);
    ed.clicked(d, Next);
    EXPECT_EQ(d.control(Name)->text, " [ a ]") << ">> on the last variable shows the first";
    // The field edited last decides what is written, so "a", a float since the earlier Apply, now
    // becomes a text.
    type(d, ed, Text, "文");
    ed.clicked(d, Apply);
    EXPECT_EQ(utf8(var(t, "a")->value.s), "文");
}

TEST(VariableEditor, F8OpensItOnTheSystemTableAndTheAnswersDriveIt) {
    // The empty answer leaves its field without effect, and "7" arrives as the number that OK
    // writes.
    CoreEngine t("#Start\n#Click\n", "", {text(""), text("7"), ok()});
    t.engine->options.debug = true;
    ASSERT_TRUE(t.start());
    t.frame();
    // The counters are set before F8 because the editor takes its starting table from them when it
    // opens.
    t.engine->debugCounters = {2, 0, 0};
    t.key(platform::key::F1, true);      // the debug display
    t.key(platform::key::F1 + 7, true);  // F8
    VariableRecord* first = t.script().systemVariables.at(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->value.type, kTypeInt);
    EXPECT_EQ(first->value.i, 7);
    // The title of the last recorded dialog confirms that the system table was opened, not the
    // script's variables.
    const auto shown = t.messages();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), "dialog\nシステム変数の修正");
}

}  // namespace
}  // namespace tov
