// A text window's laid-out text put back from a saved game: the reveal position found again.
#include <gtest/gtest.h>

#include <string>

#include "text/text_window.h"

namespace tov {
namespace {

TEST(TextRestore, TheRevealIsFoundAgainLineByLine) {
    // Three laid-out lines of two bytes each.
    const std::string text("ab\0cd\0ef", 8);
    struct Case {
        uint32_t shown;
        int16_t line, chars;
    } cases[] = {
        {0, 0, 0}, {1, 0, 1},   {2, 0, 2},  // inside and at the end of the first line
        {3, 1, 0}, {4, 1, 1},   {6, 2, 0},  // past a line end
        {8, 2, 2}, {500, 2, 2},             // all of it; a stored count past the text is cut
    };
    for (const Case& c : cases) {
        TextWindow w;
        w.capacity = 4;  // smaller than the text: the buffer grows
        w.lineIndex = 9;
        w.drawnLine = 3;
        ASSERT_TRUE(RestoreTextWindow(w, text, c.shown));
        EXPECT_EQ(w.length, 8u);
        EXPECT_EQ(std::string(w.text(), w.length), text);
        EXPECT_EQ(w.text()[w.length], 0) << "the buffer ends in a zero";
        EXPECT_EQ(w.shown, std::min<uint32_t>(c.shown, 8)) << c.shown;
        EXPECT_EQ(w.lineIndex, c.line) << c.shown;
        EXPECT_EQ(w.lineChars, c.chars) << c.shown;
        EXPECT_EQ(w.drawnLine, 0);
        EXPECT_NE(w.state & text_state::Repaint, 0u) << "everything is drawn anew";
    }
}

TEST(TextRestore, AShorterTextLeavesNothingOfTheOldBehindIt) {
    TextWindow w;
    ASSERT_TRUE(RestoreTextWindow(w, std::string(100, 'x'), 100));
    ASSERT_TRUE(RestoreTextWindow(w, "yz", 1));
    EXPECT_EQ(w.capacity, 100u) << "the larger buffer is kept";
    EXPECT_EQ(std::string(w.text()), "yz");
    EXPECT_EQ(w.text()[50], 0);
}

}  // namespace
}  // namespace tov
