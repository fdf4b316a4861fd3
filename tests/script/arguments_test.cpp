// Tests of the argument block and the getters.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "script/arguments.h"
#include "support/script_harness.h"

namespace tov {
namespace {

using testing::ScriptHarness;

// Makes text the running command's argument block.
void setArguments(ScriptHarness& h, const std::string& text) {
    h.state.argBuffer = text;
    h.state.argCursor = 0;
    h.state.argsPresent = 1;
}

TEST(Arguments, RawTextsQuotesAndSeparators) {
    ScriptHarness h;
    setArguments(h, "\"a,b\",\"\",plain;x:y\n\"q\"\r");
    std::string s;
    ASSERT_TRUE(GetArgRaw(h.state, s, 64));
    EXPECT_EQ(s, "a,b");
    ASSERT_TRUE(GetArgRaw(h.state, s, 64));
    EXPECT_EQ(s, "");  // an empty pair of quotes is an empty text here
    ASSERT_TRUE(GetArgRaw(h.state, s, 64));
    EXPECT_EQ(s, "plain");
    ASSERT_TRUE(GetArgRaw(h.state, s, 64));
    EXPECT_EQ(s, "x");
    ASSERT_TRUE(GetArgRaw(h.state, s, 64));
    EXPECT_EQ(s, "y");
    ASSERT_TRUE(GetArgRaw(h.state, s, 64));
    EXPECT_EQ(s, "q");  // carriage returns are dropped
    EXPECT_FALSE(GetArgRaw(h.state, s, 64));
    EXPECT_EQ(h.state.argCursor, std::string::npos);
}

TEST(Arguments, EmptyOrTooLongArgumentsStopTheGetters) {
    ScriptHarness h;
    setArguments(h, "1,,2");
    int32_t v = 0;
    ASSERT_TRUE(GetArgInt(h.state, &v));
    EXPECT_EQ(v, 1);
    EXPECT_FALSE(GetArgInt(h.state, &v));
    EXPECT_FALSE(GetArgInt(h.state, &v));  // the cursor stays at the empty argument
    setArguments(h, "abcdef,1");
    std::string s;
    EXPECT_FALSE(GetArgRaw(h.state, s, 6));  // six bytes need a size of seven
    ASSERT_TRUE(GetArgRaw(h.state, s, 7));
    char small[4];
    setArguments(h, "abc,abcd");
    ASSERT_TRUE(GetArgRaw(h.state, small, sizeof small));
    EXPECT_STREQ(small, "abc");
    EXPECT_FALSE(GetArgRaw(h.state, small, sizeof small));
}

TEST(Arguments, EvaluatedGetters) {
    ScriptHarness h;
    setArguments(h, "1+2,\"x\",2.5,7/2,name,0x1f,12abc,ff");
    int32_t i = 0;
    ASSERT_TRUE(GetArgInt(h.state, &i));
    EXPECT_EQ(i, 3);
    EXPECT_FALSE(GetArgInt(h.state, &i));  // a string fails and is consumed
    float f = 0;
    ASSERT_TRUE(GetArgFloat(h.state, &f));
    EXPECT_FLOAT_EQ(f, 2.5f);
    double d = 0;
    ASSERT_TRUE(GetArgDouble(h.state, &d));
    EXPECT_DOUBLE_EQ(d, 3.0);
    std::string s;
    ASSERT_TRUE(GetArgString(h.state, s, 64));
    EXPECT_EQ(s, "name");
    ASSERT_TRUE(GetArgDecimal(h.state, &i));
    EXPECT_EQ(i, 31);  // not a decimal text, so evaluated again: 0x1f
    ASSERT_TRUE(GetArgDecimal(h.state, &i));
    EXPECT_EQ(i, 12);  // "%d" reads the leading digits of 12abc
    uint32_t u = 0;
    ASSERT_TRUE(GetArgHex(h.state, &u));
    EXPECT_EQ(u, 0xffu);
    setArguments(h, "1.5,\"text\",9");
    char text[8];
    ASSERT_TRUE(GetArgTyped(h.state, &i, kTypeInt, 0));
    EXPECT_EQ(i, 1);
    ASSERT_TRUE(GetArgTyped(h.state, text, kTypeString, 3));
    EXPECT_STREQ(text, "te");  // cut to size - 1
    std::strcpy(text, "keep");
    ASSERT_TRUE(GetArgTyped(h.state, text, kTypeString, 1));
    EXPECT_STREQ(text, "keep");  // below 2 bytes nothing is stored
}

TEST(Arguments, Rectangles) {
    ScriptHarness h;
    int32_t r[4] = {0, 0, 0, 0};
    setArguments(h, "Default,1,2,3");
    EXPECT_EQ(GetArgRect(h.state, r), 2);
    setArguments(h, "msgsize");
    EXPECT_EQ(GetArgRect(h.state, r), 4);
    setArguments(h, "10,20,-30,-40");
    ASSERT_EQ(GetArgRect(h.state, r), 1);
    EXPECT_EQ(r[0], 10);
    EXPECT_EQ(r[1], 20);
    EXPECT_EQ(r[2], 40);
    EXPECT_EQ(r[3], 60);
    setArguments(h, "10,20,30,40");
    ASSERT_EQ(GetArgRect(h.state, r), 1);
    EXPECT_EQ(r[2], 30);
    EXPECT_EQ(r[3], 40);
    setArguments(h, "10,20,30");
    EXPECT_EQ(GetArgRect(h.state, r), 0);
}

int effectCalls = 0;
int countingEffect(CommandContext&) {
    ++effectCalls;
    return 0;
}

TEST(Arguments, EffectEndsTheFrameRightAfterItStarts) {
    ScriptHarness h;
    h.state.commands.SetCommandHandler("Effect", &countingEffect);
    ASSERT_TRUE(h.start("#SetNumber(a=1)#Effect(x)#SetNumber(b=1)"));
    effectCalls = 0;
    EXPECT_EQ(h.runFrame(), 1);
    EXPECT_EQ(effectCalls, 0);  // started, not yet called
    EXPECT_EQ(h.show("b"), "<none>");
    h.run();
    EXPECT_EQ(effectCalls, 1);
    EXPECT_EQ(h.show("b"), "i:1");
}

}  // namespace
}  // namespace tov
