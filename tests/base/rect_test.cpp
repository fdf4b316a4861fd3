// Tests of the rectangle helpers.
#include "base/rect.h"

#include <gtest/gtest.h>

namespace tov {
namespace {

bool same(const Rect& a, const Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string show(const Rect& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
           std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
}

// Equal opposite edges on one axis are enough: the first rectangle has no width, the second no
// height.
TEST(Rect, Emptiness) {
    EXPECT_TRUE(isEmpty(Rect{5, 0, 5, 10}));
    EXPECT_TRUE(isEmpty(Rect{0, 3, 10, 3}));
    EXPECT_FALSE(isEmpty(Rect{10, 10, 0, 0}));  // inverted is not empty
}

TEST(Rect, UnionTable) {
    struct Case {
        Rect a, b, expected;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, {1, 2, 3, 4}, {1, 2, 3, 4}},            // empty a takes b
        {{1, 2, 3, 4}, {5, 5, 5, 9}, {1, 2, 3, 4}},            // empty b leaves a
        {{0, 0, 10, 10}, {5, -5, 20, 8}, {0, -5, 20, 10}},     // bounding box
        {{0, 0, 10, 10}, {2, 2, 3, 3}, {0, 0, 10, 10}},        // contained
        {{-10, -10, -5, -5}, {5, 5, 6, 6}, {-10, -10, 6, 6}},  // signed comparisons
    };
    for (const Case& c : cases) {
        // unionRect writes its result into its first argument, so a copy is used and the message
        // can still show the original a.
        Rect a = c.a;
        unionRect(a, c.b);
        EXPECT_TRUE(same(a, c.expected)) << show(c.a) << " + " << show(c.b) << " = " << show(a);
    }
}

TEST(Rect, UnionMoved) {
    Rect a{0, 0, 10, 10};
    // b is moved before the union: (0,0,5,5) becomes (100,50,105,55). The reference that comes
    // back is a itself, not a copy.
    Rect& r = unionRectOffset(a, 100, 50, Rect{0, 0, 5, 5});
    EXPECT_EQ(&r, &a);
    EXPECT_TRUE(same(a, Rect{0, 0, 105, 55})) << show(a);
    Rect b{0, 0, 10, 10};
    // Here the two numbers say where b's top left corner lands, whatever its own position was: b
    // becomes (-20,30,-15,32).
    unionRectAt(b, -20, 30, Rect{7, 7, 12, 9});  // 5 x 2 placed at (-20, 30)
    EXPECT_TRUE(same(b, Rect{-20, 0, 10, 32})) << show(b);
    Rect c{0, 0, 0, 0};
    unionRectAt(c, 3, 4, Rect{1, 1, 1, 9});  // empty b stays ignored wherever it goes
    EXPECT_TRUE(same(c, Rect{0, 0, 0, 0}));
}

TEST(Rect, IntersectTable) {
    struct Case {
        Rect a, b, expected;
        int result;
    };
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5, 20, 20}, {5, 5, 10, 10}, 1},
        {{0, 0, 10, 10}, {10, 0, 20, 10}, {10, 0, 10, 10}, 0},    // touching edges
        {{0, 0, 10, 10}, {20, 20, 30, 30}, {20, 20, 10, 10}, 0},  // apart: values kept
        {{0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}, 1},
    };
    for (const Case& c : cases) {
        Rect a = c.a;
        EXPECT_EQ(intersectRect(a, c.b), c.result) << show(c.a) << " * " << show(c.b);
        // a is overwritten even when the result is 0. The apart case keeps the larger left and
        // top, 20, and the smaller right and bottom, 10; isEmpty is false for such an inverted
        // rectangle, so the return value has to be used.
        EXPECT_TRUE(same(a, c.expected)) << show(a);
    }
    Rect a{0, 0, 10, 10};
    // The moved b is (8,8,13,13), which a cuts off at 10.
    EXPECT_EQ(intersectRectOffset(a, 8, 8, Rect{0, 0, 5, 5}), 1);
    EXPECT_TRUE(same(a, Rect{8, 8, 10, 10})) << show(a);
}

TEST(Rect, OffsetWrapsInsteadOfOverflowing) {
    Rect a{1, 2, 3, 4};
    offsetRect(a, 10, -20);
    EXPECT_TRUE(same(a, Rect{11, -18, 13, -16}));
    // INT32_MAX + 1 must come out as INT32_MIN. Plain signed addition would be undefined behaviour
    // here.
    Rect edge{INT32_MAX, 0, INT32_MAX, 1};
    offsetRect(edge, 1, 0);
    EXPECT_EQ(edge.left, INT32_MIN);
}

}  // namespace
}  // namespace tov
