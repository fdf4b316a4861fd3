// Tests of the variable store and the variable commands, written as small scripts.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/host.h"
#include "script/variables.h"
#include "support/script_harness.h"

namespace tov {
namespace {

using testing::ScriptHarness;

// Runs tables of small scripts and compares the variables they leave, then tests the variable
// tables directly through their C++ functions. A ScriptCase pairs a script with the expected
// variables, and runCases() plays each one in a fresh harness, so no variable passes from row to
// row. Values are compared as text with the type in front, which means that a right number of the
// wrong type fails too.
struct ScriptCase {
    const char* script;
    std::vector<std::pair<const char*, const char*>> expect;
    bool error = false;  // the run ends with the command error
};

void runCases(const std::vector<ScriptCase>& cases) {
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.script);
        ScriptHarness h;
        // Planted in the system table before the script starts, so that a row can show SetNumber
        // changing a system variable.
        SetIntVar(h.state, h.state.systemVariables, "sysx", 1);
        ASSERT_TRUE(h.start(c.script));
        h.run();
        EXPECT_EQ(host().fatalError == 2, c.error);
        for (const auto& [name, value] : c.expect) EXPECT_EQ(h.show(name), value) << name;
    }
}

// A failing assignment keeps those before it: in a=1,5=3,b=2 a stays 1 and b is never created,
// while an empty entry (a=1,,b=2) ends the list without an error. SetSysNumber assigns only when
// it creates, so vol stays 50, whereas SetNumber changes it to 80. Number changes existing
// variables only: nosuch=4 creates nothing, and 1/0 there is no error.
TEST(VariableCommands, AssignmentsAndScopes) {
    // IfNumber assigns when each condition holds, and a condition that fails to evaluate counts as
    // false there, although leaving out the conditions is an error. List positions start at 0:
    // index 1 of alpha,beta,gamma is beta, and 3 is out of range. In SetOnCalListNumber $ stands
    // for the entry being tried, and -1 means that none matched. GetStrLen counts bytes, so two
    // double-byte characters give 4.
    runCases({
        {"#SetNumber(a=1,b=a+1)", {{"a", "i:1"}, {"b", "i:2"}}},
        {"#SetNumber(a=1;b=2:c=3\nd=4)", {{"a", "i:1"}, {"b", "i:2"}, {"c", "i:3"}, {"d", "i:4"}}},
        {"#SetNumber(a=a+1)", {{"a", "i:1"}}},
        {"#SetNumber(a=1,5=3,b=2)", {{"a", "i:1"}, {"b", "<none>"}}, true},
        {"#SetNumber(a)", {}, true},
        {"#SetNumber(a=)", {}, true},
        {"#SetNumber(a=\"x\"-1)", {{"a", "0:"}}, true},
        {"#SetNumber(a=1,,b=2)", {{"a", "i:1"}, {"b", "<none>"}}},
        {"#SetNumber(sysx=5)", {{"sysx", "i:5"}}},
        {"#SetSysNumber(vol=50)#SetSysNumber(vol=80)", {{"vol", "i:50"}}},
        {"#SetSysNumber(vol=50)#SetNumber(vol=80)", {{"vol", "i:80"}}},
        {"#SetMacroNumber(n=0)", {{"n", "<none>"}}},
        {"#SetNumber(s=\"a\")#SetNumber(s+=1)", {{"s", "s:a1"}}},
        {"#SetNumber(i=1)#SetNumber(i+=0.5)", {{"i", "F:1.500000"}}},
        {"#SetNumber(count=1)#Number(++count,nosuch=4,1/0)",
         {{"count", "i:2"}, {"nosuch", "<none>"}}},
        {"#SetNumber(a=0)#IfNumber(a=1,xyz)", {{"a", "i:0"}}},
        {"#SetNumber(a=0)#IfNumber(a=1,1,2)", {{"a", "i:1"}}},
        {"#SetNumber(a=0)#IfNumber(a=1,1,0)", {{"a", "i:0"}}},
        {"#SetNumber(a=0)#IfNumber(a=1,1/0)", {{"a", "i:0"}}},
        {"#SetNumber(a=0)#IfNumber(a=1)", {}, true},
        {"#SetNumber(r=9)#RandomNumber(r,1)", {{"r", "i:0"}}},
        {"#SetNumber(r=9)#RandomNumber(r,0)", {}, true},
        {"#RandomNumber(nosuch,5)", {}, true},
        {"#SetNumber(s=0)#SetOnListStr(s,1,alpha,beta,gamma)", {{"s", "s:beta"}}},
        {"#SetNumber(s=0)#SetOnListStr(s,0,\"a,b\",c)", {{"s", "s:a,b"}}},
        {"#SetNumber(s=0)#SetOnListStr(s,3,alpha,beta,gamma)", {}, true},
        {"#SetNumber(s=0)#SetOnListStr(s,-1,alpha)", {}, true},
        {"#SetNumber(name=\"\x82\xa0\x82\xa2\",len=0)#GetStrLen(name,len)", {{"len", "i:4"}}},
        {"#SetNumber(name=3,len=0)#GetStrLen(name,len)", {}, true},
        {"#SetNumber(name=\"ab\")#GetStrLen(name,nolen)", {}, true},
        {"#SetNumber(answer=\"green\",pos=0)#SetOnCalListNumber(pos,$,$==answer,red,green,blue)",
         {{"pos", "i:1"}}},
        {"#SetNumber(answer=\"white\",pos=0)#SetOnCalListNumber(pos,$,$==answer,red,green)",
         {{"pos", "i:-1"}}},
        {"#SetNumber(answer=12,pos=0)#SetOnCalListNumber(pos,$,$==answer,7,12)", {{"pos", "i:1"}}},
        {"#SetNumber(pos=0)#SetOnCalListNumber(pos,$)", {}, true},
    });
}

// The value decides how a conversion is carried out: %d prints text as text and cuts 2.75 to 2,
// and %s accepts a number. Conversions that are not supported, such as %n, %*d and %f, stay in the
// result as plain characters. A conversion without an argument is an error, but the text built up
// to there is kept, here "x".
TEST(VariableCommands, SetSymbolFormatsSafely) {
    runCases({
        {"#SetNumber(t=0)#SetSymbol(t,abc)", {{"t", "s:abc"}}},
        {"#SetNumber(msg=0,hp=10,maxhp=20)#SetSymbol(msg,HP%d/%d,hp,maxhp)",
         {{"msg", "s:HP10/20"}}},
        {"#SetNumber(t=0)#SetSymbol(t,%d,5)", {{"t", "s:5"}}},
        {"#SetNumber(t=0,n=255)#SetSymbol(t,<%04x|%-4d|%+d>,n,n,n)", {{"t", "s:<00ff|255 |+255>"}}},
        {"#SetNumber(t=0)#SetSymbol(t,%s!,7)", {{"t", "s:7!"}}},
        {"#SetNumber(t=0,s=\"name\")#SetSymbol(t,[%d],s)", {{"t", "s:[name]"}}},
        {"#SetNumber(t=0,s=\"name\")#SetSymbol(t,[%.2s],s)", {{"t", "s:[na]"}}},
        {"#SetNumber(t=0,f=2.75)#SetSymbol(t,%d,f)", {{"t", "s:2"}}},
        {"#SetNumber(t=0)#SetSymbol(t,a%nb,1)", {{"t", "s:a%nb"}}},
        {"#SetNumber(t=0)#SetSymbol(t,%*d,1)", {{"t", "s:%*d"}}},
        {"#SetNumber(t=0)#SetSymbol(t,%f,1)", {{"t", "s:%f"}}},
        {"#SetNumber(t=0)#SetSymbol(t,%c,65)", {{"t", "s:A"}}},
        {"#SetNumber(t=0)#SetSymbol(t,x%d)", {{"t", "s:x"}}, true},
        {"#SetNumber(t=0)#SetSymbol(t)", {}, true},
        {"#SetSymbol(nosuch,abc)", {}, true},
    });
    // A width far beyond the format buffer is bounded.
    ScriptHarness h;
    ASSERT_TRUE(h.start("#SetNumber(t=0)#SetSymbol(t,%9999d,1)"));
    h.run();
    ASSERT_NE(h.var("t"), nullptr);
    // The width of 9999 is cut so that 255 characters remain; the digit still comes last, which
    // shows that the padding was shortened and not the number.
    EXPECT_EQ(h.var("t")->s.size(), 255u);
    EXPECT_EQ(h.var("t")->s.back(), '1');
}

TEST(VariableCommands, MacroParametersAndLocals) {
    const char* sjisArg3 = "\x88\xf8\x90\x94\x82\x52";  // 引数３
    // r adds the first two parameters and third shows the one that may be unbound. The second
    // SetMacroNumber finds calls already there and leaves it at 0, so seen is 0 however often Add
    // runs.
    std::string macro =
        "#Macro(Add)#SetNumber(r=\x88\xf8\x90\x94\x82\x50+\x88\xf8\x90\x94\x82\x51)"
        "#SetNumber(third=" +
        std::string(sjisArg3) +
        ")#SetMacroNumber(calls=0)#SetMacroNumber(calls=calls+1)"
        "#SetNumber(seen=calls)#EndMacro#Start";
    // The c_str() pointers refer to temporary strings that live until this call of runCases() has
    // finished. Kept in a named vector first, they would dangle. In the third row x is 4, so the
    // parameters are 8 and 4 and r is 12.
    runCases({
        {(macro + "#Add(2,3)").c_str(), {{"r", "i:5"}, {"third", "f:0"}, {"seen", "i:0"}}},
        // Locals survive between calls; SetMacroNumber assigns only when it creates.
        {(macro + "#Add(2,3)#Add(1,1)").c_str(), {{"r", "i:2"}, {"seen", "i:0"}}},
        // Parameters are evaluated in the caller's scope.
        {(macro + "#SetNumber(x=4)#Add(x*2,x)").c_str(), {{"r", "i:12"}}},
        // A later call with fewer arguments clears the parameters it does not bind.
        {(macro + "#Add(1,2,3)#Add(1,2)").c_str(), {{"third", "f:0"}}},
        {(macro + "#Add(1,2,3)").c_str(), {{"third", "i:3"}}},
    });
}

TEST(VariableCommands, EngineSettersAndLookupOrder) {
    ScriptHarness h;
    SetFlagVar(h.state, h.state.systemVariables, "TitleFlag", 1);
    SetFloatVar(h.state, h.state.systemVariables, "AppSpeed", 1.5f);
    SetIntVar(h.state, h.state.normalVariables, "score", 3);
    EXPECT_EQ(h.show("TitleFlag"), "f:1");
    // A float variable is read back as a number; a name that is not in the table gives 0 and not
    // an error.
    EXPECT_FLOAT_EQ(GetFloatVar(h.state.systemVariables, "AppSpeed"), 1.5f);
    EXPECT_FLOAT_EQ(GetFloatVar(h.state.systemVariables, "missing"), 0.0f);
    // Names compare without regard to ASCII case.
    EXPECT_EQ(h.show("SCORE"), "i:3");
    // Now both tables hold a score; the normal one keeps its 3 but is hidden by the 9.
    SetIntVar(h.state, h.state.systemVariables, "score", 9);
    EXPECT_EQ(h.show("score"), "i:9");  // system before normal
    // A parameter name outside any macro is created in the system table.
    EXPECT_EQ(h.show("\x88\xf8\x90\x94\x82\x50"), "f:0");
    // Looked up in the system table itself, because show() searches several tables and would not
    // tell where the name was created.
    EXPECT_NE(h.state.systemVariables.lookup("\x88\xf8\x90\x94\x82\x50", 1), nullptr);
    // Names longer than 63 bytes are never variables.
    EXPECT_EQ(FindOrCreateVariable(h.state.normalVariables, std::string(64, 'a')), nullptr);
    // Nor are names that end inside a double-byte character: stored cut, they would break
    // the table's order and hide other variables.
    EXPECT_EQ(FindOrCreateVariable(h.state.normalVariables, "ab\x82"), nullptr);
    // Repeated after each refused name, since a damaged order in a table would show as a known
    // variable that can no longer be found.
    EXPECT_EQ(h.show("score"), "i:9");
    EXPECT_EQ(h.show("\x88\xf8\x90\x94\x82"), "<none>");  // not even as a parameter
    EXPECT_EQ(h.show("score"), "i:9");
    ClearAllVariables(h.state.normalVariables);
    // Clearing keeps the entry and resets its value to a flag, so the lookup must still return a
    // pointer.
    EXPECT_EQ(h.state.normalVariables.lookup("score", 1)->value.type, kTypeFlag);
}

}  // namespace
}  // namespace tov
