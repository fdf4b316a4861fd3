// Tests of DrawTextWindow into the owner's target image: what is drawn where, the clip and the
// repaint, the renderer chosen while text is shown at once, and the changed area.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/text_window_fixture.h"
#include "text/text_state.h"
#include "text/text_window.h"

namespace tov {
namespace {

using test::sjis;
using test::TextBench;

// Differs from the white text and the black shadow, so any pixel of another colour was drawn by
// the window.
constexpr uint32_t kBack = 0x102030;

// The owner stands at (10, 5) and the text area begins at (4, 6) inside it, so text starts at (14,
// 11) in the target. The target is narrower than the window, which is 454 wide.
struct DrawBench : TextBench {
    DrawBench(uint32_t flags = font_flag::AntiAliased) {
        w = &messageWindow(454, 104, 24, flags);
        owner = w->owner;
        target = attachTarget(owner, 200, 120, kBack);
        w->left = 4;
        w->top = 6;
        owner->x = 10;
        owner->y = 5;
    }
    // The bounding box of the pixels that differ from the background.
    Rect inked() {
        const std::vector<uint32_t> p = pixelsOf(target);
        // The box starts inside out, and right and bottom are exclusive. If no pixel differs,
        // right stays at INT32_MIN, which the tests take as the sign that nothing was drawn.
        Rect r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        // The limits 120 and 200 must match the size given to attachTarget, as the pixels are
        // indexed row by row with a width of 200.
        for (int32_t y = 0; y < 120; ++y)
            for (int32_t x = 0; x < 200; ++x)
                if (p[static_cast<size_t>(y) * 200 + x] != kBack) {
                    r.left = std::min(r.left, x);
                    r.top = std::min(r.top, y);
                    r.right = std::max(r.right, x + 1);
                    r.bottom = std::max(r.bottom, y + 1);
                }
        return r;
    }
    // Only the pixels are reset. The window keeps its record of what it has drawn, so a test can
    // see what the next call paints by itself.
    void clearTarget() { FillImage(render, target, kBack); }
    TextWindow* w;
    Sprite* owner;
    SpriteImage* target;
};

TEST(DrawTextWindow, DrawsTheRevealedTextAtTheOwnersPosition) {
    DrawBench b;
    ASSERT_TRUE(b.target);
    const std::string text = sjis("漢字\n漢");
    AppendText(*b.w, text.c_str());
    EXPECT_EQ(DrawTextWindow(*b.w, nullptr, 0, 0), 1);
    EXPECT_EQ(b.inked().right, INT32_MIN) << "nothing revealed, nothing drawn";

    TypeText(*b.w);  // one character
    EXPECT_EQ(DrawTextWindow(*b.w, nullptr, 0, 0), 1);
    const Rect one = b.inked();
    EXPECT_GE(one.left, 10 + 4);
    EXPECT_GE(one.top, 5 + 6);
    // One character must stay inside its cell: from 14 to 38 across, and from 11 to 38 down.
    EXPECT_LE(one.right, 10 + 4 + 24);
    EXPECT_LE(one.bottom, 5 + 6 + 27);
    // The count is in bytes: one kanji takes two in Shift-JIS.
    EXPECT_EQ(b.w->drawnChars, 2);
    EXPECT_EQ(b.w->drawnLine, 0);

    // Without a clip the whole revealed text is drawn again: the frame repaints everything.
    ShowAllText(*b.w);
    // The text is revealed line by line, so NewLine has to move on before the second ShowAllText
    // can show the last character.
    NewLine(*b.w, 0);
    ShowAllText(*b.w);
    b.clearTarget();
    DrawTextWindow(*b.w, nullptr, 0, 0);
    const Rect all = b.inked();
    EXPECT_EQ(all.left, one.left);
    EXPECT_GT(all.right, one.right) << "both characters of the first line";
    EXPECT_GT(all.bottom, 5 + 6 + b.w->lineHeight) << "and the second line";
    EXPECT_EQ(b.w->drawnLine, 1);
}

// More lines than the text buffer first holds: the layout grows it, and every line is drawn
// in its own rows, the last one too.
TEST(DrawTextWindow, APageOfManyShortLinesIsLaidOutAndDrawnLineByLine) {
    constexpr int32_t kLines = 700;
    constexpr int32_t kLineHeight = 10;
    TextBench b;
    TextWindow& w = b.messageWindow(60, kLines * kLineHeight, 8, font_flag::AntiAliased,
                                    kLineHeight);
    SpriteImage* target = b.attachTarget(w.owner, 60, kLines * kLineHeight, kBack);
    ASSERT_TRUE(target);
    std::string page;
    for (int32_t i = 0; i < kLines; ++i) page += i % 2 ? "ab\n" : "\xe3\x81\x82\n";
    page = sjis(page);
    AppendText(w, page.c_str());
    for (int32_t i = 0; i <= kLines && ShowAllText(w) == kRevealRoom; ++i) NewLine(w, 0);
    ASSERT_EQ(w.lineIndex, kLines - 1);
    ASSERT_GT(w.length, kInitialTextCapacity);
    DrawTextWindow(w, nullptr, 0, 0);
    const std::vector<uint32_t> p = b.pixelsOf(target);
    for (int32_t line = 0; line < kLines; ++line) {
        int32_t inked = 0;
        for (int32_t y = line * kLineHeight; y < (line + 1) * kLineHeight; ++y)
            for (int32_t x = 0; x < 60; ++x) inked += p[static_cast<size_t>(y) * 60 + x] != kBack;
        ASSERT_GT(inked, 0) << "line " << line;
    }
}

TEST(DrawTextWindow, AClipAwayFromTheTextDrawsNothingNew) {
    DrawBench b;
    const std::string text = sjis("漢字");
    AppendText(*b.w, text.c_str());
    ShowAllText(*b.w);
    DrawTextWindow(*b.w, nullptr, 0, 0);
    b.clearTarget();
    // The text area ends at 6 + 104 = 110, well above this clip. All the text was drawn before, so
    // the cleared target must stay empty.
    const Rect away{0, 200, 50, 210};  // below the text area, in the owner's coordinates
    EXPECT_EQ(DrawTextWindow(*b.w, &away, 0, 0), 1);
    EXPECT_EQ(b.inked().right, INT32_MIN);

    // A clip over the first line draws that line again, only inside the clip.
    const Rect half{0, 0, 4 + 24, 40};
    DrawTextWindow(*b.w, &half, 0, 0);
    const Rect r = b.inked();
    ASSERT_NE(r.right, INT32_MIN);
    EXPECT_LE(r.right, 10 + 4 + 24);
}

// A frame drawn in part repaints what lies under the clip and draws the text over it: every
// line whose pixels reach into the clip must be drawn again, also a line above it whose shadow
// reaches down two rows (here the line height cuts the glyphs, so their shadow falls into the
// next line's rows).
TEST(DrawTextWindow, AClipGetsTheWholeDrawsPixelsAlsoWhereALineAboveReachesIn) {
    constexpr int32_t kLine = 18;
    const uint32_t flags = font_flag::AntiAliased | font_flag::Shadow | font_flag::NotAutoHeight;
    struct Bench : TextBench {
        Bench(uint32_t f) {
            w = &messageWindow(180, 100, 24, f, kLine);
            target = attachTarget(w->owner, 200, 120, kBack);
            w->left = 4;
            w->top = 6;
        }
        TextWindow* w;
        SpriteImage* target;
    } b(flags);
    ASSERT_TRUE(b.target);
    ASSERT_EQ(b.w->lineHeight, kLine);
    const std::string text = sjis("漢字漢字\n漢字漢字");
    AppendText(*b.w, text.c_str());
    ShowAllText(*b.w);
    NewLine(*b.w, 0);
    ShowAllText(*b.w);
    ASSERT_EQ(b.w->lineIndex, 1);
    auto drawWhole = [&] {
        FillImage(b.render, b.target, kBack);
        DrawTextWindow(*b.w, nullptr, 0, 0);
    };
    drawWhole();
    const std::vector<uint32_t> whole = b.pixelsOf(b.target);
    // Clips starting on the last rows of the first line, on the rows its shadow reaches, and on
    // the rows after them; one over the second line alone.
    for (int32_t top : {kLine - 1, kLine, kLine + 1, kLine + 2, kLine + 3, 2 * kLine - 1}) {
        drawWhole();
        const Rect clip{0, b.w->top + top, 200, b.w->top + top + 4};
        Rect under = clip;  // in the target, where the owner lies
        offsetRect(under, b.w->owner->x, b.w->owner->y);
        FillImage(b.render, b.target, kBack, &under);
        DrawTextWindow(*b.w, &clip, 0, 0);
        EXPECT_EQ(b.pixelsOf(b.target), whole) << "clip from row " << top << " of the text";
    }
}

TEST(DrawTextWindow, InvisibleOrOwnerlessWindows) {
    DrawBench b;
    const std::string text = sjis("漢字");
    AppendText(*b.w, text.c_str());
    ShowAllText(*b.w);
    b.w->visible = 0;
    // A hidden window still counts as success and returns 1; only a window without an owner
    // returns 0.
    EXPECT_EQ(DrawTextWindow(*b.w, nullptr, 0, 0), 1);
    EXPECT_EQ(b.inked().right, INT32_MIN);
    b.w->visible = 1;
    Sprite* owner = b.w->owner;
    b.w->owner = nullptr;
    EXPECT_EQ(DrawTextWindow(*b.w, nullptr, 0, 0), 0);
    // The owner is put back so that the window and its sprite are linked again when the bench is
    // torn down.
    b.w->owner = owner;
}

TEST(DrawTextWindow, SkippingDrawsSolidText) {
    DrawBench b(font_flag::AntiAliased | font_flag::Shadow | font_flag::Block);
    const std::string text = sjis("漢字");
    AppendText(*b.w, text.c_str());
    ShowAllText(*b.w);
    // The font flags stay the same for both drawings, so the difference in the pixels comes from
    // the skip mode alone.
    b.harness.state.skipMode = 3;
    DrawTextWindow(*b.w, nullptr, 0, 0);
    // The plain renderer without shadow and frame: only the text colour and the background.
    for (uint32_t p : b.pixelsOf(b.target))
        ASSERT_TRUE(p == kBack || p == 0xFFFFFF) << std::hex << p;
    b.harness.state.skipMode = 0;
    b.clearTarget();
    DrawTextWindow(*b.w, nullptr, 0, 0);
    bool grey = false, shadow = false;
    for (uint32_t p : b.pixelsOf(b.target)) {
        // Black is left out of the greys, so that a shadow cannot pass for a smoothed edge.
        grey = grey || (p != kBack && p != 0xFFFFFF && p != 0);
        shadow = shadow || p == 0;
    }
    EXPECT_TRUE(grey) << "anti-aliased edges";
    EXPECT_TRUE(shadow);
}

TEST(ChangedTextArea, RowsFromTheLastDrawnLineOrTheWholeArea) {
    DrawBench b;
    TextWindow& w = *b.w;
    // The expected right edge lies 24 beyond the text area: 4 + 454 + 24 = 482.
    const int32_t right = 4 + 454 + 24;
    w.state &= ~text_state::Repaint;
    Rect r = ChangedTextArea(w);
    EXPECT_TRUE(isEmpty(r)) << "nothing revealed since the last drawing";
    w.state |= text_state::Repaint;
    r = ChangedTextArea(w);
    EXPECT_EQ(r.left, 4);
    EXPECT_EQ(r.right, right);
    EXPECT_EQ(r.bottom, 6 + 104);
    const std::string text = sjis("漢字\n漢");
    AppendText(w, text.c_str());
    ShowAllText(w);
    DrawTextWindow(w, nullptr, 0, 0);
    NewLine(w, 0);
    TypeText(w);
    r = ChangedTextArea(w);
    EXPECT_EQ(r.top, 6);
    // One character on the second line is enough to take in that whole row. The area still starts
    // at row 0, the last line drawn, since more of it may have been revealed.
    EXPECT_EQ(r.bottom, 6 + 2 * w.lineHeight);
    EXPECT_EQ(r.right, right);
}

}  // namespace
}  // namespace tov

namespace tov {
namespace {

TEST(TextWindowLife, FreeingSpritesFreesTheirWindowsAndForgetsMarks) {
    TextBench b;
    TextWindow& w = b.messageWindow(454, 104);
    Sprite* mark = b.addSprite("mark", 8, 8);
    w.hitMark = mark;
    w.pageMark = mark;
    DeleteSpriteTree(b.render, mark);
    EXPECT_EQ(w.hitMark, nullptr);
    EXPECT_EQ(w.pageMark, nullptr);
    ASSERT_EQ(b.text.windows.size(), 1u);
    DeleteSpriteTree(b.render, b.render.sprites.front());
    EXPECT_TRUE(b.text.windows.empty());
    EXPECT_EQ(b.text.messageWindow, nullptr);
    EXPECT_FALSE(b.harness.state.ports.messageWindow->present()) << "the interpreter's link too";
}

TEST(TextWindowLife, ThePlayersFontSettingReachesTheMessageWindow) {
    TextBench b;
    EXPECT_EQ(MessageFontFlags(b.text), -1) << "no message window yet";
    TextWindow& w = b.messageWindow(454, 104, 24, 0x40010010);
    w.state &= ~text_state::Repaint;
    EXPECT_EQ(MessageFontFlags(b.text), 0x40010010);
    SetMessageFontFlags(b.text, 0x23);
    // The old 0x10 lies inside the mask 0x33 and is replaced by 0x23, while 0x40010000 lies
    // outside it and stays.
    EXPECT_EQ(w.fontFlags, 0x40010023u) << "only the bits 0x33 change";
    EXPECT_TRUE(w.state & text_state::Repaint);
    // The flag is cleared again so that the next check can only pass if MessageModeEnded sets it.
    // Text drawn plainly while skipping would otherwise keep that look.
    w.state &= ~text_state::Repaint;
    MessageModeEnded(b.text);
    EXPECT_TRUE(w.state & text_state::Repaint);
}

// Freeing several sprites at once (a window's owner, another window's marks, plain sprites)
// frees exactly their windows and marks; a reset frees every window a sprite owned.
TEST(TextWindowLife, FreeingManySpritesAtOnceFreesTheirWindowsOnly) {
    TextBench b;
    TextWindow& kept = b.window(100, 40);
    TextWindow& inside = b.window(100, 40);
    TextWindow& message = b.messageWindow(100, 40);
    Sprite* group = b.addSprite("group", 8, 8);
    Sprite* mark = b.addSprite("mark", 8, 8);
    Sprite* keptMark = b.addSprite("keptMark", 8, 8);
    // The group holds the owner of "inside" and the mark; the rest stays top-level.
    for (Sprite* child : {inside.owner, mark}) {
        b.render.topLevel.erase(
            std::find(b.render.topLevel.begin(), b.render.topLevel.end(), child));
        child->parent = group;
        group->children.push_back(child);
    }
    kept.hitMark = mark;
    kept.pageMark = keptMark;
    message.hitMark = keptMark;
    message.pageMark = mark;
    Sprite* keptOwner = kept.owner;
    DeleteSpriteTree(b.render, group);
    ASSERT_EQ(b.text.windows.size(), 2u);
    EXPECT_EQ(b.text.windows[0].get(), &kept);
    EXPECT_EQ(b.text.windows[1].get(), &message);
    EXPECT_EQ(kept.hitMark, nullptr);
    EXPECT_EQ(kept.pageMark, keptMark);
    EXPECT_EQ(message.hitMark, keptMark);
    EXPECT_EQ(message.pageMark, nullptr);
    EXPECT_EQ(TextWindowOf(keptOwner), &kept);
    EXPECT_EQ(b.text.messageWindow, &message);
    DeleteAllSprites(b.render);
    EXPECT_TRUE(b.text.windows.empty());
    EXPECT_EQ(b.text.messageWindow, nullptr);
}

}  // namespace
}  // namespace tov
