// Tests of Result: the held side, moves of values that cannot be copied, and TOV_TRY.
#include "base/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tov {
namespace {

enum class Why { Short, Damaged };

// The sign of the input picks the outcome: negative fails as Damaged, 0 fails as Short, and a
// positive number comes back doubled.
Result<int, Why> parse(int input) {
    if (input < 0) return Failure{Why::Damaged};
    if (input == 0) return Failure{Why::Short};
    return input * 2;
}

// Runs parse twice through the helpers; `steps` counts how far it came.
Result<int, Why> twice(int first, int second, int& steps) {
    TOV_TRY_ASSIGN(const int a, parse(first));
    ++steps;
    TOV_TRY_ASSIGN(int b, parse(second));
    ++steps;
    return a + b;
}

Result<void, Why> check(int input, int& steps) {
    // The parsed value is dropped. A failure leaves check at once and passes from a Result<int,
    // Why> into a Result<void, Why>.
    TOV_TRY(parse(input));
    ++steps;
    return {};
}

TEST(Result, HoldsOneSideAndTryReturnsTheFirstFailure) {
    const Result<int, Why> good = parse(4);
    ASSERT_TRUE(good);
    EXPECT_EQ(*good, 8);
    EXPECT_EQ(good.value_or(-1), 8);
    const Result<int, Why> bad = parse(-1);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), Why::Damaged);
    EXPECT_EQ(bad.value_or(-1), -1);
    EXPECT_THROW((void)bad.value(), std::bad_variant_access);

    // steps tells where twice stopped: 0 for a failure in the first parse, 1 in the second, 2 for
    // none. why is not compared where ok is true.
    const struct {
        int first, second;
        bool ok;
        Why why;
        int steps;
    } cases[] = {
        {1, 2, true, Why::Short, 2}, {0, 2, false, Why::Short, 0}, {1, -3, false, Why::Damaged, 1}};
    for (const auto& c : cases) {
        int steps = 0;
        const Result<int, Why> r = twice(c.first, c.second, steps);
        EXPECT_EQ(static_cast<bool>(r), c.ok) << c.first << "," << c.second;
        if (r) {
            EXPECT_EQ(*r, 2 * (c.first + c.second));
        } else {
            EXPECT_EQ(r.error(), c.why);
        }
        EXPECT_EQ(steps, c.steps);
    }

    // The count runs on over both calls: check(3) raises it to 1, and check(0) returns before its
    // increment.
    int steps = 0;
    EXPECT_TRUE(check(3, steps));
    const Result<void, Why> failed = check(0, steps);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), Why::Short);
    EXPECT_EQ(steps, 1);
}

TEST(Result, MovesValuesThatCannotBeCopied) {
    auto make = [](bool ok) -> Result<std::unique_ptr<std::string>, Why> {
        if (!ok) return Failure{Why::Short};
        return std::make_unique<std::string>("held");
    };
    Result<std::unique_ptr<std::string>, Why> r = make(true);
    ASSERT_TRUE(r);
    // The first star reaches the held unique_ptr, the second the string it owns.
    EXPECT_EQ(**r, "held");
    EXPECT_EQ(r->get()->size(), 4u);
    // The value is taken from an rvalue, because a unique_ptr can be moved out but not copied.
    std::unique_ptr<std::string> taken = std::move(r).value();
    EXPECT_EQ(*taken, "held");
    EXPECT_EQ(make(false).error(), Why::Short);
}

}  // namespace
}  // namespace tov
