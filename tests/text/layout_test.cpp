// Tests of the text layout and its reveal: line breaking with both line-start tables and the
// margin, the page move of a wrapped line, "#Wait"/"#Page" joining, the reveal speeds and marks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/host.h"
#include "support/text_window_fixture.h"
#include "text/text_state.h"
#include "text/text_window.h"

namespace tov {
namespace {

using test::layoutOf;
using test::revealedOf;
using test::sjis;
using test::TextBench;

// IPAGothic at a cell height of 24: full-width characters advance 22 pixels, the window's
// character width is the size, 24, so the margin is 36 pixels.
constexpr int32_t kAdvance = 22;
constexpr int32_t kSize = 24;

// The width at which a line holds exactly n full-width characters: n - 1 fit within the width
// less the margin of 1.5 characters, and one more always goes on the line.
constexpr int32_t widthFor(int32_t n) {
    // For 20 characters this gives 19 x 22 + 36 = 454. Less the margin, 418 pixels hold exactly 19
    // characters, and the one that always follows makes 20.
    return (n - 1) * kAdvance + (3 * kSize) / 2;
}

std::string rep(const char* utf8, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += utf8;
    return s;
}

struct LayoutCase {
    const char* what;
    int32_t width;
    std::string source;    // UTF-8
    std::string expected;  // "|" line end, "~" pending line end, "$" stop
};

TEST(TextLayout, BreaksLinesByTheFitAndTheLineStartTables) {
    // In the second row 10 x 22 = 220 less the margin of 36 leaves 184, where 8 characters fit,
    // and one more makes 9. In the rows with marks the break lands beside a character that may not
    // start a line: it either stays on the full line or takes the character before it down.
    const LayoutCase cases[] = {
        {"a 40-character line in a 20-character window", widthFor(20), rep("あ", 40),
         rep("あ", 20) + "~" + rep("あ", 20) + "$"},
        {"the margin: a window 10 advances wide holds 9", 10 * kAdvance, rep("あ", 10),
         rep("あ", 9) + "~あ$"},
        {"a line ending before 、 keeps it", widthFor(20), rep("あ", 20) + "、いい",
         rep("あ", 20) + "、~いい$"},
        {"ー followed by 。 both stay on the line", widthFor(20), rep("あ", 19) + "ー。いい",
         rep("あ", 19) + "ー。~いい$"},
        {"a character followed by ー moves with it", widthFor(20), rep("あ", 20) + "ーい",
         rep("あ", 19) + "~あーい$"},
        {"a closing bracket after a small kana comes along", widthFor(20),
         rep("あ", 19) + "っ」いい", rep("あ", 19) + "っ」~いい$"},
        {"half-width marks are in the tables too", widthFor(20), rep("あ", 20) + "!い",
         rep("あ", 20) + "!~い$"},
        {"an empty source line is a pending line end", widthFor(20), "あ\n\nい", "あ|~い$"},
        {"text before another command ends its line", widthFor(20), "あいう#Hit", "あいう|"},
        {"so does text on the line before the command", widthFor(20), "あいう\n#Hit", "あいう|"},
        {"#Wait leaves the line open", widthFor(20), "あいう#Wait", "あいう"},
        {"#page in any case too, from the next line", widthFor(20), "あいう\n#page", "あいう"},
        {"leading blanks are skipped", widthFor(20), "\n \tあ", "あ$"},
    };
    for (const LayoutCase& c : cases) {
        TextBench bench;
        TextWindow& w = bench.window(c.width, 240);
        // The expected breaks are worked out from an advance of 22, so a font with another advance
        // has to fail here and not as a puzzling layout.
        ASSERT_EQ(TextBench::fullWidth(w), kAdvance);
        const std::string source = sjis(c.source);
        const char* end = AppendText(w, source.c_str());
        EXPECT_EQ(layoutOf(w), c.expected) << c.what;
        // Searching bytes is enough: the second byte of a Shift-JIS character is 0x40 or higher,
        // so it is never mistaken for '#' (0x23).
        const size_t hash = source.find('#');
        if (hash != std::string::npos) {
            EXPECT_EQ(end, source.c_str() + hash) << c.what << ": the layout stops at the '#'";
        } else {
            EXPECT_EQ(end, source.c_str() + source.size()) << c.what;
        }
    }
}

TEST(TextLayout, AWrappedLineThatDoesNotFitThePageMovesWhole) {
    TextBench bench;
    TextWindow& w = bench.window(widthFor(20), 52);  // two rows of 26
    ASSERT_EQ(w.rows, 2);
    const std::string source = sjis("いい\n" + rep("あ", 30));
    const char* end = AppendText(w, source.c_str());
    // "いい" takes one row and the 30 characters need two, but only one row is left. So none of the
    // long line is placed, and the line before it gets the stop.
    EXPECT_EQ(layoutOf(w), "いい$");
    EXPECT_EQ(std::string(end), sjis(rep("あ", 30))) << "the long line is left for the next page";

    // The next page takes it whole.
    ClearText(w);
    end = AppendText(w, end);
    EXPECT_EQ(layoutOf(w), rep("あ", 20) + "~" + rep("あ", 10) + "$");
    EXPECT_EQ(*end, 0);
}

TEST(TextLayout, AFullPageStopsAtItsLastLine) {
    TextBench bench;
    TextWindow& w = bench.window(widthFor(20), 52);
    const std::string source = sjis("いち\nに\nさん");
    const char* end = AppendText(w, source.c_str());
    EXPECT_EQ(layoutOf(w), "いち|に$");
    // The pointer is past the line break after "に", so the next page starts with "さん" and not with
    // an empty line.
    EXPECT_EQ(std::string(end), sjis("さん"));
}

TEST(TextLayout, TextAfterWaitContinuesTheRevealedLine) {
    TextBench bench;
    TextWindow& w = bench.messageWindow(widthFor(20), 240);
    const std::string first = sjis("あいう#Wait");
    AppendText(w, first.c_str());
    // "#Wait" leaves neither a line end nor a stop, so revealing everything ends in kRevealDone
    // and the line stays open for the next append.
    EXPECT_EQ(ShowAllText(w), kRevealDone);
    const std::string second = sjis("えお");
    AppendText(w, second.c_str());
    EXPECT_EQ(layoutOf(w), "あいうえお$");
    EXPECT_EQ(w.lineIndex, 0);
}

TEST(TextLayout, JoinedTextCanPullARevealedCharacterToTheNextLine) {
    TextBench bench;
    TextWindow& w = bench.messageWindow(widthFor(20), 240);
    const std::string first = sjis(rep("あ", 20) + "#Wait");
    AppendText(w, first.c_str());
    ShowAllText(w);
    ASSERT_EQ(w.lineChars, 40);
    // "ー" may not start a line, so the last revealed character goes down with it.
    const std::string second = sjis("ーい");
    AppendText(w, second.c_str());
    EXPECT_EQ(layoutOf(w), rep("あ", 19) + "|あーい$");
    EXPECT_EQ(w.lineIndex, 1);
    // Counted in bytes: 19 x 2 on the first line, 1 for the line end and 2 for the character moved
    // down make 41. That character was already on view and stays revealed.
    EXPECT_EQ(w.shown, 41u);
    EXPECT_EQ(w.lineChars, 2);
}

TEST(TextLayout, AWrappedLineWhoseStartIsShownIsCutAtThePageEnd) {
    TextBench bench;
    TextWindow& w = bench.messageWindow(widthFor(20), 26);  // one row
    ASSERT_EQ(w.rows, 1);
    const std::string first = sjis("いい#Wait");
    AppendText(w, first.c_str());
    ShowAllText(w);
    const std::string second = sjis(rep("あ", 30));
    const char* end = AppendText(w, second.c_str());
    // The row holds 20 characters, 2 of them shown before, so 18 of the 30 go on it and 12 are
    // left for the next page. A line not yet begun would move whole, but the start of this one is
    // already on the screen.
    EXPECT_EQ(layoutOf(w), "いい" + rep("あ", 18) + "$");
    EXPECT_EQ(std::string(end), sjis(rep("あ", 12)));
}

TEST(TextLayout, GrowsTheBufferForLongText) {
    TextBench bench;
    // 1200 x 22 = 26400 pixels fit in this width, so no line end is added and the length depends
    // on the characters alone.
    TextWindow& w = bench.window(30000, 240);
    const std::string source = sjis(rep("あ", 1200));
    AppendText(w, source.c_str());
    EXPECT_GE(w.capacity, 2400u);
    EXPECT_EQ(w.length, 2401u);
    EXPECT_EQ(w.buffer[2400], kStop);
}

TEST(TextReveal, SpeedThreeRevealsACharacterEveryThreeFrames) {
    TextBench bench;
    bench.harness.state.messageSpeed = 3;
    TextWindow& w = bench.messageWindow(widthFor(20), 240);
    const std::string source = sjis("あいう");
    AppendText(w, source.c_str());
    std::vector<uint32_t> shown;
    int last = 0;
    for (int frame = 0; frame < 7; ++frame) {
        last = TypeText(w);
        shown.push_back(w.shown);
    }
    // The value grows by two bytes for each character, on calls 1, 4 and 7. The last call also
    // returns the stop, so no extra frame passes after the final character.
    EXPECT_EQ(shown, (std::vector<uint32_t>{2, 2, 2, 4, 4, 4, 6}));
    EXPECT_EQ(last, kRevealStop);
}

TEST(TextReveal, NegativeSpeedRevealsSeveralPerFrameAndZeroAllAtOnce) {
    {
        TextBench bench;
        // A speed of -2 means two characters for each call, so five take three calls: 2, 2 and 1.
        bench.harness.state.messageSpeed = -2;
        TextWindow& w = bench.messageWindow(widthFor(20), 240);
        const std::string source = sjis("あいうえお");
        AppendText(w, source.c_str());
        EXPECT_EQ(TypeText(w), kRevealRunning);
        EXPECT_EQ(revealedOf(w), "あい");
        EXPECT_EQ(TypeText(w), kRevealRunning);
        EXPECT_EQ(revealedOf(w), "あいうえ");
        EXPECT_EQ(TypeText(w), kRevealStop);
        EXPECT_EQ(revealedOf(w), "あいうえお");
    }
    {
        TextBench bench;
        bench.harness.state.messageSpeed = 0;
        TextWindow& w = bench.messageWindow(widthFor(20), 240);
        const std::string source = sjis(rep("あ", 30));
        AppendText(w, source.c_str());
        EXPECT_EQ(TypeText(w), kRevealStop);
        EXPECT_EQ(revealedOf(w), rep("あ", 20) + "|" + rep("あ", 10));
    }
}

TEST(TextReveal, HoldingTheFastKeyRevealsTheRestOfThePage) {
    TextBench bench;
    TextWindow& w = bench.messageWindow(widthFor(20), 240);
    const std::string source = sjis("あいうえお");
    AppendText(w, source.c_str());
    // At the default speed one call leaves text unrevealed, so the stop below comes from the key.
    EXPECT_EQ(TypeText(w), kRevealRunning);
    bench.harness.state.input.keysDown |= kKeyFastText;
    EXPECT_EQ(TypeText(w), kRevealStop);
    EXPECT_EQ(revealedOf(w), "あいうえお");
}

TEST(TextReveal, AWrappedLineIsTypedWithoutAWait) {
    TextBench bench;
    TextWindow& w = bench.messageWindow(widthFor(20), 240);
    const std::string source = sjis(rep("あ", 40));
    AppendText(w, source.c_str());
    std::vector<int> results;
    for (int frame = 0; frame < 60 && (results.empty() || results.back() == kRevealRunning);
         ++frame) {
        results.push_back(TypeText(w));
    }
    // 40 characters and the frame that passes the line end.
    ASSERT_EQ(results.size(), 41u);
    // Passing the wrapped line end gives kRevealRunning like any character; kRevealRoom there
    // would ask for a click in the middle of a source line.
    for (size_t i = 0; i + 1 < results.size(); ++i) EXPECT_EQ(results[i], kRevealRunning) << i;
    EXPECT_EQ(results.back(), kRevealStop);
    EXPECT_EQ(w.lineIndex, 1);
    EXPECT_EQ(revealedOf(w), rep("あ", 20) + "|" + rep("あ", 20));
}

TEST(TextReveal, LineEndsAskForAClickAndNewLineGoesOn) {
    TextBench bench;
    // With up to 100 characters a call, each call runs on to the next line end, so the calls below
    // follow lines and not frames.
    bench.harness.state.messageSpeed = -100;
    TextWindow& w = bench.messageWindow(widthFor(20), 52);
    const std::string source = sjis("あいう\nかき\n#Hit");
    AppendText(w, source.c_str());
    EXPECT_EQ(TypeText(w), kRevealRoom);
    EXPECT_EQ(revealedOf(w), "あいう");
    EXPECT_EQ(PageHasRoom(w), kRevealRoom);
    EXPECT_EQ(NewLine(w, 0), kRevealRunning);
    EXPECT_EQ(w.lineIndex, 1);
    EXPECT_EQ(PageHasRoom(w), kRevealStop) << "the second row is the last";
    EXPECT_EQ(TypeText(w), kRevealStop) << "the page is full after the second line";
    EXPECT_EQ(revealedOf(w), "あいう|かき");
    ClearText(w);
    EXPECT_EQ(w.length, 0u);
    EXPECT_EQ(w.lineIndex, 0);
    EXPECT_TRUE(w.state & text_state::Repaint);
}

TEST(TextReveal, EmptyLinesArePassedAndOneByteLinesWait) {
    struct Case {
        const char* what;
        const char* source;
        std::vector<int> results;  // TypeText, and NewLine after each 3, until 5 or 8
        int16_t lineIndex;
    };
    // In the results 3 is kRevealRoom, 1 kRevealRunning, 5 kRevealStop and 8 kRevealDone. In the
    // first row both lines give 3 from TypeText; NewLine then gives 1 after "a" and 8 after "b",
    // where no text is left. In the second row the two empty lines give no 3 of their own, yet
    // they count as rows, so lineIndex ends at 4.
    const Case cases[] = {
        {"a one-byte line waits at its end like any line", "a\nb#Hit", {3, 1, 3, 8}, 2},
        {"empty lines between two lines are passed over", "あ\n\n\nい#Hit", {3, 1, 3, 8}, 4},
        {"a stop after a one-byte line is waited for", "a\n\n", {5}, 0},
    };
    for (const Case& c : cases) {
        TextBench bench;
        bench.harness.state.messageSpeed = -100;
        TextWindow& w = bench.messageWindow(widthFor(20), 240);
        const std::string source = sjis(c.source);
        AppendText(w, source.c_str());
        std::vector<int> results;
        for (int i = 0; i < 20; ++i) {
            int r = TypeText(w);
            results.push_back(r);
            if (r == kRevealRoom) {
                r = NewLine(w, 0);
                // NewLine's result replaces TypeText's, so the check below also ends the loop when
                // kRevealDone comes from NewLine.
                results.push_back(r);
            }
            if (r == kRevealStop || r == kRevealDone) break;
        }
        EXPECT_EQ(results, c.results) << c.what << ": " << test::layoutOf(w);
        EXPECT_EQ(w.lineIndex, c.lineIndex) << c.what;
    }
}

TEST(TextReveal, ReturnAfterALineAddsAnEmptyLine) {
    TextBench bench;
    TextWindow& w = bench.messageWindow(widthFor(20), 240);
    const std::string source = sjis("あい#Return");
    AppendText(w, source.c_str());
    EXPECT_EQ(ShowAllText(w), kRevealRoom);
    EXPECT_EQ(NewLine(w, 1), kRevealRunning);
    EXPECT_EQ(w.lineIndex, 1);
    const std::string more = sjis("う");
    AppendText(w, more.c_str());
    // NewLine's second argument of 1 adds the empty line: the first "|" ends "あい", the second ends
    // the empty row, and "う" lands on the third.
    EXPECT_EQ(layoutOf(w), "あい||う$");
}

TEST(TextMarks, MarkPositionFollowsTheTextAndWrapsWithoutRoom) {
    TextBench bench;
    TextWindow& w = bench.messageWindow(widthFor(20), 240);
    int32_t x = -1, y = -1;
    MarkPosition(w, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    const std::string source = sjis(rep("あ", 20) + "\nい");
    AppendText(w, source.c_str());
    for (int i = 0; i < 3; ++i) TypeText(w);
    MarkPosition(w, &x, &y);
    // Three calls have typed three characters, and the mark stands on their last pixel column: 3 x
    // 22 - 1 = 65.
    EXPECT_EQ(x, 3 * kAdvance - 1);
    EXPECT_EQ(y, 0);
    ShowAllText(w);
    ASSERT_EQ(w.lineChars, 40);
    // Not a character's width left on the line: the mark goes to the next line's start.
    MarkPosition(w, &x, &y);
    // The 20 characters use 440 of the 454 pixels, and the 14 left are less than the advance of
    // 22.
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, w.lineHeight);
}

TEST(TextMarks, ShowingAndHidingTheMarks) {
    TextBench bench;
    TextWindow& w = bench.messageWindow(widthFor(20), 240);
    Sprite* hit = bench.addSprite("hit", 8, 8);
    // Hidden first, so that the 1 expected below can only come from ShowHitMark.
    hit->shown = 0;
    w.hitMark = hit;
    w.state |= text_state::HitFollows;
    // The mark's place is the owner's position plus the position in the text, so x becomes 100 + 2
    // x 22 - 1 = 143. With the owner at 0, 0 a forgotten offset would go unnoticed.
    bench.render.sprites.front()->x = 100;  // the window's owner
    bench.render.sprites.front()->y = 50;
    const std::string source = sjis("あい");
    AppendText(w, source.c_str());
    ShowAllText(w);
    ShowHitMark(w);
    EXPECT_EQ(hit->shown, 1);
    EXPECT_EQ(hit->x, 100 + 2 * kAdvance - 1);
    EXPECT_EQ(hit->y, 50);
    HideHitMark(w);
    EXPECT_TRUE(hit->flags & 0x20000u) << "the hide is requested for the next update";
}

}  // namespace
}  // namespace tov
