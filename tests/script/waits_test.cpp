// Tests of the click and auto-mode waits.
#include <gtest/gtest.h>

#include "base/host.h"
#include "script/waits.h"
#include "support/script_harness.h"

namespace tov {
namespace {

using testing::ScriptHarness;

TEST(Waits, ClickWaitEndsOnSkipClickOrReadText) {
    ScriptHarness h;
    h.useMessageWindow();
    ASSERT_TRUE(h.start("#Click"));
    EXPECT_EQ(ClickWait(h.state), 1);
    EXPECT_EQ(ClickOnlyWait(h.state), 1);
    h.window->clickSeen_ = true;
    EXPECT_EQ(ClickWait(h.state), 0);
    EXPECT_EQ(ClickOnlyWait(h.state), 0);
    h.window->clickSeen_ = false;
    h.state.skipMode = 3;
    EXPECT_EQ(ClickWait(h.state), 0);
    EXPECT_EQ(ClickOnlyWait(h.state), 1);  // skip mode does not end this one
    h.state.skipMode = 1;
    EXPECT_EQ(ClickWait(h.state), 0);
}

TEST(Waits, AutoDelayGrowsWithTheTextAndStaysWithinItsBounds) {
    struct Case {
        int32_t revealed;
        int frames;  // calls until the delay has run out
    };
    // 60 frames per second: AUTOWAIT 100 ms per character (halved), AUTOMIN 0.5 s, AUTOMAX 2 s.
    const Case cases[] = {{0, 30}, {10, 30}, {20, 60}, {30, 90}, {100, 120}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.revealed);
        ScriptHarness h;
        h.useMessageWindow();
        h.state.skipMode = 2;
        h.state.autoWait = 100;
        h.state.autoMin = 500;
        h.state.autoMax = 2000;
        h.window->revealed = c.revealed;
        int calls = 1;
        while (AutoWaitPending(h.state) == 1 && calls < 1000) ++calls;
        EXPECT_NEAR(calls, c.frames, 1);  // float frame counts may need one call more
        EXPECT_EQ(h.state.autoTimer, -1.0f);
        EXPECT_EQ(h.state.autoTextLength, c.revealed);
    }
}

TEST(Waits, AutoModeWaitsOutItsDelayAndOutsideItOnlyClicksCount) {
    ScriptHarness h;
    h.state.autoMin = 100;
    h.state.autoMax = 300;
    EXPECT_EQ(AutoWaitPending(h.state), 1);
    EXPECT_EQ(h.state.autoTimer, -1.0f);
    h.state.skipMode = 2;
    // No window: the middle of the bounds, 200 ms = 12 frames.
    int calls = 1;
    while (ClickWait(h.state) == 1 && calls < 100) ++calls;
    EXPECT_EQ(calls, 12);
}

}  // namespace
}  // namespace tov
