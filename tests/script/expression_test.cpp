// Tests of the expression evaluator: operators, precedence, promotion, literals and limits.
#include <gtest/gtest.h>

#include <string>

#include "script/expression.h"
#include "support/script_harness.h"

namespace tov {
namespace {

using testing::describeValue;
using testing::ScriptHarness;


// Evaluates expression texts against a harness state and compares the outcome as text, so one
// string checks both type and value. Plain cases run from tables; the others first run a script
// that sets variables, then evaluate on the same state, so each step sees the assignments of the
// steps before it. A failed evaluation becomes the word fail, and CheckTypes is tested apart
// because it must judge an expression without running it.
std::string eval(ScriptHarness& h, const std::string& text) {
    Value v;
    if (!EvaluateExpression(h.state, text, &v)) return "fail";
    return describeValue(v);
}

// The expected text is a type letter and a value: i for integers, F for floating point, s for
// strings, f for the results of comparisons, && and ||. TypeCheckRules stores just the digit 0 or
// 1 in it.
struct Case {
    const char* text;
    const char* expected;
};

TEST(Expression, OperatorsPrecedenceAndPromotion) {
    // Several results differ from C. Bitwise operators bind tighter than comparisons, so 4&6==4 is
    // (4&6)==4 and true. 1|2^3 takes 1|2 first, and 3^3 is 0. Unary + gives the magnitude, turning
    // -5 into 5. A shift count wraps at 32, so 1<<33 shifts by one.
    const Case cases[] = {
        {"1+2*3", "i:7"},
        {"(1+2)*3", "i:9"},
        {"7/2", "i:3"},
        {"-7/2", "i:-3"},
        {"7%-2", "i:1"},
        {"-7%2", "i:-1"},
        {"1+2.5", "F:3.500000"},
        {"7/2.0", "F:3.500000"},
        {"\"a\"+1", "s:a1"},
        {"1+\"a\"", "s:1a"},
        {"2.0+\"x\"", "s:2.000000x"},
        {"+(-5)", "i:5"},
        {"!0", "i:1"},
        {"!7", "i:0"},
        {"~0", "i:-1"},
        {"--5", "i:4"},
        {"++5", "i:6"},
        {"-(2.5)", "F:-2.500000"},
        {"!(0.0)", "F:1.000000"},
        {"3&5", "i:1"},
        {"1|2^3", "i:0"},
        {"1<<2+1", "i:8"},
        {"4&6==4", "f:1"},
        {"1<<33", "i:2"},
        {"-8>>1", "i:-4"},
        {"\"abc\"&\"abd\"", "i:2"},
        {"1<>2", "f:1"},
        {"1><2", "f:1"},
        {"1!=2", "f:1"},
        {"2=<2", "f:1"},
        {"2<=2", "f:1"},
        {"3=>4", "f:0"},
        {"1==1.0", "f:1"},
        {"\"ABC\"==\"abc\"", "f:1"},
        {"\"a\"<\"b\"", "f:1"},
        {"1&&0", "f:0"},
        {"1||0", "f:1"},
        {"2.5&&1", "f:1"},
        {"(1==1)+(2==2)", "f:2"},
        {"2147483647+1", "i:-2147483648"},
        {"65536*65536", "i:0"},
        {"1.5*2", "F:3.000000"},
        {"0x1F", "i:31"},
        {"0xffffffff", "i:-1"},
        {"0x", "s:0x"},
        {"3abc", "s:3abc"},
        {"1.2.3", "F:1.200000"},
        {"\"\"", "s:\"\""},
        {"opening", "s:opening"},
        {"\"a b\"", "s:a b"},
    };
    ScriptHarness h;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(eval(h, c.text), c.expected);
    }
}

TEST(Expression, FailuresAreCleanResults) {
    const char* failures[] = {
        "",         "1+",  "+",     "*2",    "- -5",    "1 +",        "-(\"a\")", "~(1.5)",
        "1/0",      "1%0", "1.5%2", "1.5/0", "\"a\"-1", "\"a\"*2",    "1.5&1",    "1.5|1",
        "\"a\"<<1", "5=x", "x=5",   "(1",    "(1)2",    "\"a\"\"b\"", "(1)(2)",   "1=+",
    };
    ScriptHarness h;
    for (const char* text : failures) {
        SCOPED_TRACE(text);
        Value v;
        // The old 99 shows that a failure resets the result to kTypeNone instead of leaving the
        // caller's earlier value in place.
        v.setInt(99);
        EXPECT_EQ(EvaluateExpression(h.state, text, &v), 0);
        EXPECT_EQ(v.type, kTypeNone);
    }
}

TEST(Expression, MinimumIntegerByMinusOneDoesNotTrap) {
    ScriptHarness h;
    // The true quotient, 2147483648, does not fit in 32 bits, and the plain division traps on x86.
    // The result wraps to the minimum instead, as does the magnitude taken by unary + below.
    EXPECT_EQ(eval(h, "-2147483648/-1"), "i:-2147483648");
    EXPECT_EQ(eval(h, "-2147483648%-1"), "i:0");
    EXPECT_EQ(eval(h, "(-2147483647-1)/(-1)"), "i:-2147483648");
    EXPECT_EQ(eval(h, "+(-2147483648)"), "i:-2147483648");
}

TEST(Expression, NestingDepthIsBounded) {
    ScriptHarness h;
    auto nested = [](int depth) {
        return std::string(static_cast<size_t>(depth), '(') + "1" +
               std::string(static_cast<size_t>(depth), ')');
    };
    // The expression outside the brackets takes up one level itself, so kMaxExprDepth - 1 brackets
    // are the most that pass.
    EXPECT_EQ(eval(h, nested(kMaxExprDepth - 1)), "i:1");
    EXPECT_EQ(eval(h, nested(kMaxExprDepth)), "fail");
    // Far deeper than any stack could take when recursing per bracket.
    EXPECT_EQ(eval(h, nested(100000)), "fail");
    // The depth has to unwind on the failure path too, since it lives in the state and the next
    // evaluation starts from it.
    EXPECT_EQ(h.state.evalDepth, 0);
    EXPECT_EQ(eval(h, "1+1"), "i:2");
}

TEST(Expression, NodeLimitFailsTheEvaluation) {
    ScriptHarness h;
    auto sum = [](int terms) {
        std::string s = "1";
        for (int i = 1; i < terms; ++i) s += "+1";
        return s;
    };
    // n terms take 2n - 1 nodes.
    EXPECT_EQ(eval(h, sum(5000)), "i:5000");
    // 5000 terms take 9999 nodes and pass, while 5001 take 10001 and fail.
    EXPECT_EQ(eval(h, sum(5001)), "fail");
    // Nodes of nested groups count toward the same evaluation.
    EXPECT_EQ(eval(h, "(" + sum(2600) + ")+(" + sum(2600) + ")"), "fail");
    // Each group of 2400 terms takes 4799 nodes, 9598 for both, which leaves room for the joining
    // plus. Two groups of 2600 need 10398.
    EXPECT_EQ(eval(h, "(" + sum(2400) + ")+(" + sum(2400) + ")"), "i:4800");
}

TEST(Expression, VariablesAssignmentAndUnarySideEffects) {
    ScriptHarness h;
    ASSERT_TRUE(h.start("#SetNumber(a=1,b=a+1,n=5,opening=3,s=\"ab\")"));
    h.run();
    EXPECT_EQ(h.show("a"), "i:1");
    EXPECT_EQ(h.show("b"), "i:2");
    // Without a variable of that name the word evaluates to its own text, as in the operator
    // table; once set, the variable wins.
    EXPECT_EQ(eval(h, "opening"), "i:3");
    EXPECT_EQ(eval(h, "++n"), "i:6");
    EXPECT_EQ(h.show("n"), "i:6");
    // A compound assignment can change the variable's type: integer 1 plus 2.5 is stored back as
    // floating point.
    EXPECT_EQ(eval(h, "a+=2.5"), "F:3.500000");
    EXPECT_EQ(h.show("a"), "F:3.500000");
    EXPECT_EQ(eval(h, "s+=1"), "s:ab1");
    EXPECT_EQ(eval(h, "b<<=3"), "i:16");
    // a=b=3 reduces a=b first, then fails because the left side is no longer a variable.
    EXPECT_EQ(eval(h, "a=b=3"), "fail");
    // The failure does not roll back what was already done: a=b had stored 16 in a before the
    // second = was rejected.
    EXPECT_EQ(h.show("a"), "i:16");
    EXPECT_EQ(h.show("b"), "i:16");
    EXPECT_EQ(eval(h, "(b=7)+1"), "i:8");
    EXPECT_EQ(h.show("b"), "i:7");
    EXPECT_EQ(eval(h, "n=\"text\""), "s:text");
    EXPECT_EQ(h.show("n"), "s:text");
}

TEST(Expression, TypeCheckRules) {
    ScriptHarness h;
    ASSERT_TRUE(h.start("#SetNumber(i=1,f=1.5,s=\"t\")"));
    h.run();
    // Passing the check does not promise a result: i=f%2.0 is accepted here, although 1.5%2 fails
    // when evaluated.
    const Case cases[] = {
        {"i=s-1", "0"}, {"i=f&1", "0"},   {"i=1", "1"},    {"i=s+1", "1"},   {"i+=f", "1"},
        {"i*=s", "0"},  {"i|=f", "0"},    {"5=i", "0"},    {"i=f%2.0", "1"}, {"i=\"a\"&\"b\"", "0"},
        {"i=s<1", "1"}, {"i=(s-1)", "0"}, {"i=s&&1", "1"}, {"i=-s", "0"},    {"i=~f", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CheckTypes(h.state, c.text), c.expected[0] - '0');
    }
    // The check computes nothing.
    EXPECT_EQ(h.show("i"), "i:1");
    // Evaluating ++i would store 2 in i, so an unchanged i shows that the check has no side
    // effects.
    EXPECT_EQ(CheckTypes(h.state, "i=++i"), 1);
    EXPECT_EQ(h.show("i"), "i:1");
}

TEST(Expression, EvaluatingACounterDoesNotAllocate) {
    ScriptHarness h;
    ASSERT_TRUE(h.start("#SetNumber(a=0)"));
    h.run();
    EXPECT_EQ(eval(h, "a=a+1"), "i:1");  // the node pool exists from here on
    const ExprNode* pool = h.state.nodePool.get();
    // A null result pointer discards the value, but the assignment still happens, so a goes from 1
    // to 1001.
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(EvaluateExpression(h.state, "a=a+1", nullptr));
    EXPECT_EQ(h.state.nodePool.get(), pool);
    EXPECT_EQ(h.show("a"), "i:1001");
}

}  // namespace
}  // namespace tov
