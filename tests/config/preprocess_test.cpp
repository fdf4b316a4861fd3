// Tests of the preprocessing passes: defines, substitution, macros, scene lists, "#Start".
#include "config/preprocess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/host.h"
#include "support/config_fixture.h"

namespace tov {
namespace {

using test::sj;

// Calls the passes directly on strings in memory. The fixture is still needed, as errors are
// reported through it and read back with messages().
struct Preprocess : ::testing::Test {
    test::ConfigFixture fixture;
    ScriptTables tables;

    std::string define(const char* name) {
        const DefineEntry* entry = tables.findDefine(name);
        return entry ? entry->value : std::string("<none>");
    }
    // CollectDefines changes the text in place without altering its length, so a by-value copy is
    // handed over and returned for comparison.
    std::string collect(std::string text) {
        EXPECT_EQ(CollectDefines(tables, text.data()), 1);
        return text;
    }
    std::string substitute(std::string text, int runs = 1) {
        for (int i = 0; i < runs; ++i) EXPECT_EQ(SubstituteDefines(tables, text), 1);
        return text;
    }
};

// Directives are overwritten with blanks of equal length, so the text behind them keeps its
// offset. "#define(A,1)" is 12 bytes, the second directive 16 and the third 11. Round, square and
// curly brackets all open a block.
TEST_F(Preprocess, DefinesAreCollectedInAnyCaseAndBlankedOut) {
    const std::string text = collect("#define(A,1)\nx#Define[B,two,2]y#DEFINE{X,}z");
    EXPECT_EQ(define("A"), "1");
    EXPECT_EQ(define("B"), "two,2");   // the value runs to the end of the block
    EXPECT_EQ(define("X"), "<none>");  // an empty value defines nothing
    EXPECT_EQ(text, std::string(12, ' ') + "\nx" + std::string(16, ' ') + "y" +
                        std::string(11, ' ') + "z");
    EXPECT_TRUE(fixture.messages().empty());
}

// Names are compared in any case, so n updates the entry of N and the count stays 1.
TEST_F(Preprocess, LaterDefinitionReplacesTheValue) {
    collect("#Define(N,1)#Define(n,2)");
    EXPECT_EQ(tables.defines.count(), 1u);
    EXPECT_EQ(define("N"), "2");
}

// The line feed inside the block is blanked too: 7 bytes of "#Define" and 6 from bracket to
// bracket make 13 blanks.
TEST_F(Preprocess, BlockAfterALineFeedIsBlankedToItsClosingBracket) {
    EXPECT_EQ(collect("#Define(\nA,1)."), std::string(13, ' ') + ".");
    EXPECT_EQ(define("A"), "1");
}

TEST_F(Preprocess, UnreadableDefinitionsAreReportedAndTheRestIsProcessed) {
    const std::string longName(64, 'n');
    // Three failures in a row: no block, a name of 64 characters, and an empty name. Each gives
    // one message, and the valid define after them is still collected.
    const std::string text = collect("#Define x#Define(" + longName + ",1)#Define(,1)#Define(K,v)");
    EXPECT_EQ(define("K"), "v");
    EXPECT_EQ(tables.defines.count(), 1u);
    const auto messages = fixture.messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], "Script EventInfomation Error\nデファイン情報の取得に失敗しました。");
    EXPECT_EQ(text.substr(0, 9), "#Define x");  // a failed directive stays in the text
}

// The source line of every byte follows it through the substitution: a value stands on the line
// of the name it replaced, and the removed carriage returns leave no gap.
TEST_F(Preprocess, SourceLinesFollowTheSubstitution) {
    tables.define("LONGNAME", "x", 1);
    tables.define("Q", "a\nb", 3);
    std::string text = "LONGNAME\r\n#Jump(Q)\nend";
    // Must be taken from the untouched text. SubstituteDefines then moves the entries along with
    // the bytes, so there is still one entry per byte afterwards.
    LineOfByte lines = linesOfSource(text);
    ASSERT_EQ(SubstituteDefines(tables, text, &lines), 1);
    ASSERT_EQ(text, "x\n#Jump(a\nb)\nend");
    ASSERT_EQ(lines.size(), text.size());
    const SourceLines compact = SourceLines::from(lines);
    EXPECT_EQ(compact.lineAt(0), 1u);                                      // x
    EXPECT_EQ(compact.lineAt(static_cast<uint32_t>(text.find('#'))), 2u);  // #Jump
    EXPECT_EQ(compact.lineAt(static_cast<uint32_t>(text.find('b'))), 2u);  // inside the value
    EXPECT_EQ(compact.lineAt(static_cast<uint32_t>(text.find("end"))), 3u);
    // An offset past the end gives the last known line, while an empty table gives 0, which is no
    // valid line number.
    EXPECT_EQ(compact.lineAt(1000), 3u);
    EXPECT_EQ(SourceLines{}.lineAt(0), 0u);
}

TEST_F(Preprocess, SubstitutionCases) {
    struct Case {
        // Kept as a list and not a map, because the order of definition is part of what a case
        // tests.
        std::vector<std::pair<const char*, const char*>> defines;
        const char* text;
        int runs;
        const char* expected;
    };
    // A name matches anywhere, inside quotes and longer words too. Within one run a value is not
    // searched again for its own name: N becomes NN, and only a second run makes it NNNN. Two runs
    // resolve the chain A, B, C in either order of definition. Carriage returns go even when there
    // are no defines.
    const std::vector<Case> cases = {
        {{{"ab", "xyz"}}, "cab \"ab\" #abJump", 1, "cxyz \"xyz\" #xyzJump"},
        {{{"A", "B"}, {"B", "C"}}, "A B", 2, "C C"},
        {{{"B", "C"}, {"A", "B"}}, "A B", 2, "C C"},
        {{{"N", "NN"}}, "N", 1, "NN"},
        {{{"N", "NN"}}, "N", 2, "NNNN"},
        {{{"LONGNAME", "s"}}, "xLONGNAMEy", 1, "xsy"},
        // The padding of a shorter value keeps a later name from matching across it.
        {{{"ZZ", "A"}, {"AC", "Q"}}, "ZZC AC", 1, "AC Q"},
        {{}, "no\rdefines", 1, "nodefines"},
    };
    for (const auto& c : cases) {
        ScriptTables local;
        for (const auto& [name, value] : c.defines) local.define(name, value, strlen(value));
        std::string text = c.text;
        for (int i = 0; i < c.runs; ++i) ASSERT_EQ(SubstituteDefines(local, text), 1);
        EXPECT_EQ(text, c.expected) << c.text;
    }
}

TEST_F(Preprocess, SubstitutionThatWouldGrowWithoutBoundStops) {
    // Each name expands to 100 copies of the name handled after it: 100^4 bytes are too many.
    const char* names[] = {"A", "B", "C", "D", "E"};
    // Starts at 1, so A itself has no define and the chain ends there: B is 100 times A, C is 100
    // times B, up to E.
    for (int i = 1; i < 5; ++i) {
        const std::string value(100, names[i - 1][0]);
        tables.define(names[i], value.c_str(), value.size());
    }
    std::string text = "E!";
    EXPECT_EQ(SubstituteDefines(tables, text), 0);
    EXPECT_EQ(host().fatalError, 1);
    // A refused substitution leaves the text as it was, without a half-expanded result.
    EXPECT_EQ(text, "E!");
}

TEST_F(Preprocess, TheSubstitutionLimitBelongsToTheTables) {
    // A name that becomes 100 bytes, written n times: the limit counts the whole text.
    struct Case {
        size_t limit;
        int copies;
        int result;
    } cases[] = {{1000, 9, 1}, {1000, 10, 1}, {1000, 11, 0}, {99, 1, 0}, {kMaxSubstitutedText, 1000, 1}};
    for (const Case& c : cases) {
        ScriptTables local;
        local.substitutionLimit = c.limit;
        const std::string value(100, 'x');
        local.define("N", value.c_str(), value.size());
        const std::string before(static_cast<size_t>(c.copies), 'N');
        std::string text = before;
        host().fatalError = 0;
        EXPECT_EQ(SubstituteDefines(local, text), c.result) << c.limit << " " << c.copies;
        EXPECT_EQ(text.size(), c.result ? 100u * c.copies : before.size()) << c.copies;
        EXPECT_EQ(host().fatalError, c.result ? 0 : 1) << c.copies;
    }
}

TEST_F(Preprocess, AMacroWhoseNewBodyCannotBeSubstitutedStaysAsItWas) {
    ASSERT_EQ(RegisterMacro(tables, "Greet", "Hi#SceneName(x)", 15), 1);
    const std::string value(100, 'x');
    tables.define("N", value.c_str(), value.size());
    tables.substitutionLimit = 1000;
    const std::string grows(11, 'N');
    EXPECT_EQ(RegisterMacro(tables, "Greet", grows.c_str(), grows.size()), 0);
    EXPECT_EQ(host().fatalError, 1);
    const MacroRecord* m = tables.findMacro("Greet");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->body, "Hi#SceneName(x)");
    ASSERT_EQ(m->sceneInfo->sceneCount(), 2u);
}

// Defines are already substituted in the stored body, and labels inside a macro go to the macro's
// own scene list.
TEST_F(Preprocess, MacrosAreCutOutWithTheirOwnSceneList) {
    tables.define("WHO", "Taro", 4);
    std::string text = "a#MACRO(Greet)Hi WHO#SceneName(loop)x#endmacro b#Macro(Two,p)2#EndMacro";
    ASSERT_EQ(CollectMacros(tables, text.data()), 1);
    // Macros are overwritten with line feeds, not blanks, again at equal length: 45 bytes for the
    // first and 23 for the second.
    EXPECT_EQ(text, "a" + std::string(45, '\n') + " b" + std::string(23, '\n'));
    const MacroRecord* greet = tables.findMacro("greet");
    ASSERT_NE(greet, nullptr);
    EXPECT_EQ(greet->body, "Hi Taro#SceneName(loop)x");
    EXPECT_EQ(greet->bodyLength(), 24u);
    ASSERT_EQ(greet->sceneInfo->sceneCount(), 2u);
    EXPECT_STREQ(greet->sceneInfo->scenes[1].name, "loop");
    // The offset points just behind the label: "Hi Taro" is 7 bytes and "#SceneName(loop)" is 16.
    // It counts in the substituted body, where WHO has grown by one byte.
    EXPECT_EQ(greet->sceneInfo->scenes[1].offset, 23u);
    ASSERT_NE(tables.findMacro("Two"), nullptr);
    EXPECT_EQ(tables.findMacro("Two")->body, "2");
}

// A macro without its end, without a name or without a block returns 0 at once. What was
// registered before the error remains usable.
TEST_F(Preprocess, MacroErrorsStopThePassAndKeepEarlierMacros) {
    std::string noEnd = "#Macro(ok)1#EndMacro#Macro(open)never closed";
    EXPECT_EQ(CollectMacros(tables, noEnd.data()), 0);
    EXPECT_NE(tables.findMacro("ok"), nullptr);
    EXPECT_EQ(tables.findMacro("open"), nullptr);
    std::string noName = "#Macro()x#EndMacro";
    EXPECT_EQ(CollectMacros(tables, noName.data()), 0);
    std::string noBlock = "#Macro x#EndMacro";
    EXPECT_EQ(CollectMacros(tables, noBlock.data()), 0);
    const auto messages = fixture.messages();
    ASSERT_GE(messages.size(), 3u);
    EXPECT_EQ(messages[0], "Macro Error\nEndMacroの表現がありません。");
    EXPECT_EQ(messages.back(), "Macro Error\nMacroに引数[マクロ名]がありません。");
}

TEST_F(Preprocess, RedefinedMacroKeepsItsRecordAndLocals) {
    // Static, so that the lambda below can use it without a capture. It is set to zero again on
    // the next line because a static outlives one run of the test.
    static int released = 0;
    released = 0;
    // Only an address to compare with. It points to an int and must never be dereferenced as a
    // table.
    auto* fakeLocals = reinterpret_cast<NameTable<VariableRecord>*>(&released);
    {
        ScriptTables local;
        local.releaseLocals = [](NameTable<VariableRecord>* locals) {
            if (locals == reinterpret_cast<NameTable<VariableRecord>*>(&released)) ++released;
        };
        ASSERT_EQ(RegisterMacro(local, "m", "one#SceneName(s)", 16), 1);
        MacroRecord* first = local.findMacro("m");
        first->locals = fakeLocals;
        ASSERT_EQ(RegisterMacro(local, "M", "two", 3), 1);
        // The same record is reused, so pointers to it held elsewhere stay valid. Body and scene
        // list are replaced, while the locals survive.
        EXPECT_EQ(local.findMacro("m"), first);
        EXPECT_EQ(first->body, "two");
        EXPECT_TRUE(first->locals == fakeLocals);
        // The label s of the first body is gone and only scene 0, the start of the body, is left.
        EXPECT_EQ(first->sceneInfo->sceneCount(), 1u);
        EXPECT_EQ(local.macros.count(), 1u);
    }
    EXPECT_EQ(released, 1);  // the tables handed the locals to their owner when destroyed
}

TEST_F(Preprocess, SceneListsAndLookUp) {
    ScriptInfo info;
    const std::string text = "ab#SceneName(s1)cd#scenename[s2]#SceneName(s1)e#SceneName x";
    // An unreadable label, like the last one here, is passed over and the pass still returns 1.
    ASSERT_EQ(BuildSceneList(info, text.c_str()), 1);
    ASSERT_EQ(info.sceneCount(), 4u);  // scene 0 and three readable labels
    EXPECT_STREQ(info.scenes[0].name, "");
    EXPECT_EQ(info.scenes[0].offset, 0u);
    EXPECT_EQ(info.scenes[1].offset, 16u);
    EXPECT_EQ(FindScene(info, "s1"), &info.scenes[3]);  // the later of two equal names
    // Offsets count from the start of the text to just behind the label: 2 + 14 = 16 for the first
    // s1, and 46 for the second.
    EXPECT_EQ(FindScene(info, "s1")->offset, 46u);
    EXPECT_EQ(FindScene(info, "S1"), nullptr);  // scene names compare byte for byte
    EXPECT_EQ(FindScene(info, ""), &info.scenes[0]);
    EXPECT_EQ(FindScene(info, nullptr), &info.scenes[0]);

    ScriptInfo plain;
    BuildSceneList(plain, "no labels at all");
    EXPECT_EQ(plain.sceneCount(), 1u);
    ScriptInfo never;
    // Without BuildSceneList there is not even scene 0, so the empty name finds nothing.
    EXPECT_EQ(FindScene(never, ""), nullptr);
}

// The search for a closing bracket is limited. A define value of 10000 bytes still fits, but a
// scene label with 5000 blanks before its name is treated as unclosed and ignored.
TEST_F(Preprocess, OverlongDirectiveBlocksCountAsUnclosed) {
    const std::string longValue(10000, 'v');
    collect("#Define(BIG," + longValue + ")");
    EXPECT_EQ(define("BIG"), longValue);
    ScriptInfo info;
    const std::string text = "#SceneName(" + std::string(5000, ' ') + "far)";
    BuildSceneList(info, text.c_str());
    EXPECT_EQ(info.sceneCount(), 1u);
    // Many unclosed blocks in a long text are each looked at within the window only.
    std::string many;
    // 20000 labels of 12 bytes make 240000 bytes without one closing bracket. Searching to the end
    // of the text for each label would take time growing with the square of their number.
    for (int i = 0; i < 20000; ++i) many += "#SceneName[x";
    BuildSceneList(info, many.c_str());
    EXPECT_EQ(info.sceneCount(), 1u);
}

TEST_F(Preprocess, FindStartIgnoresCase) {
    const char* text = "#Define  x#Stop\n#START\n#Start";
    // "#Define  x#Stop" and its line feed take 16 bytes. "#Stop" shares its first letters with the
    // directive and must not match, and the first of the two starts is returned.
    EXPECT_EQ(FindStart(text), text + 16);
    EXPECT_EQ(FindStart("nothing #Sta"), nullptr);
    // The cast gives the null pointer its type, which a bare nullptr would not have.
    EXPECT_EQ(FindStart(static_cast<const char*>(nullptr)), nullptr);
}

// Each decimal digit becomes one full-width character, with no limit at four digits. Negative
// numbers are treated as 0.
TEST_F(Preprocess, ParameterNamesUseFullWidthDigits) {
    const std::vector<std::pair<int, const char*>> cases = {
        {1, "引数１"},       {9, "引数９"},          {10, "引数１０"},          {11, "引数１１"},
        {105, "引数１０５"}, {9999, "引数９９９９"}, {12345, "引数１２３４５"}, {-3, "引数０"},
    };
    for (const auto& [n, expected] : cases) EXPECT_EQ(ParameterName(n), sj(expected)) << n;
}

TEST_F(Preprocess, DoubleByteTextIsKept) {
    // A value of Shift-JIS text whose first character has the trail byte 0x5C.
    const std::string value = sj("表示");  // 0x95 0x5C: a trail byte equal to '\'
    std::string text = "#Define(NAME," + value + ")NAME";
    ASSERT_EQ(CollectDefines(tables, text.data()), 1);
    ASSERT_EQ(SubstituteDefines(tables, text), 1);
    // The directive is only blanked, so the end of the text is where NAME stood. The value must
    // arrive there byte for byte, with 0x5C not taken for a backslash.
    EXPECT_EQ(text.substr(text.size() - value.size()), value);
}

}  // namespace
}  // namespace tov
