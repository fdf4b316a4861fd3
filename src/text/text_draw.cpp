// Drawing a text window into its owner's target image, the changed area, and the click marks.
#include <algorithm>
#include <cstring>

#include "render/render_state.h"
#include "render/sprite_image.h"
#include "render/sprite_tree.h"
#include "text/glyph_render.h"
#include "text/text_state.h"
#include "text/text_window.h"

namespace tov {

namespace {

// The start of the line after the one that starts at start, or -1 past the text.
int32_t nextLineStart(const TextWindow& w, uint32_t start) {
    if (start >= w.length) return -1;
    const void* end = std::memchr(w.buffer.get() + start, 0, w.length - start);
    if (!end) return -1;
    return static_cast<int32_t>(static_cast<const char*>(end) - w.buffer.get()) + 1;
}

// The start of the index-th zero-terminated line of the laid-out text, or -1 past the text.
int32_t lineStartOf(const TextWindow& w, int32_t index) {
    int32_t p = 0;
    for (int32_t i = 0; i < index && p >= 0; ++i) p = nextLineStart(w, static_cast<uint32_t>(p));
    return p;
}

// The drawable bytes of a line from its start: up to its end, a pending line end or a stop.
int32_t lineLengthAt(const TextWindow& w, uint32_t start) {
    const char* b = w.buffer.get();
    uint32_t e = start;
    while (e < w.length && b[e] != 0 && b[e] != kPendingLineEnd && b[e] != kStop) ++e;
    return static_cast<int32_t>(e - start);
}

RenderState* renderOf(const TextWindow& w) {
    return w.textState ? w.textState->render : nullptr;
}

// Without followBit in the window's state, or without an owner, the mark keeps its position and is
// only switched on. hideMark tests the shown field set here before it acts.
void placeMark(TextWindow& w, Sprite* mark, uint32_t followBit) {
    RenderState* render = renderOf(w);
    if (!render) return;
    if ((w.state & followBit) && mark && w.owner) {
        int32_t x = 0, y = 0;
        MarkPosition(w, &x, &y);
        MoveSprite(*render, mark, w.owner, x, y);
    }
    if (mark) {
        mark->shown = 1;
        SetSpriteState(*render, mark, 0x10000, 1);
    }
}

void hideMark(TextWindow& w, Sprite* mark) {
    RenderState* render = renderOf(w);
    if (render && mark && mark->shown) SetSpriteState(*render, mark, 0x20000, 1);
}

}  // namespace

// Gives the point just behind the revealed text of the current line, in the owner's coordinates.
// With top 20, lineHeight 24 and lineIndex 2, y is 68.
void MarkPosition(TextWindow& w, int32_t* outX, int32_t* outY) {
    int32_t x = w.left;
    int32_t y = w.lineIndex * w.lineHeight + w.top;
    if (w.lineChars != 0 && w.buffer) {
        const int32_t start = lineStartOf(w, w.lineIndex);
        int32_t measured = -1;
        if (start >= 0 && w.font) {
            // The start can equal w.length when the text ends in a zero; the limit then makes n 0
            // instead of reading past the text.
            const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(w.lineChars),
                                                  w.length - static_cast<uint32_t>(start));
            measured = w.font->textExtent(std::string_view(w.buffer.get() + start, n)) - 1;
        }
        // Also reached when the measured extent is 0, since 1 was taken off it. Each byte counts
        // as half a charWidth, so a double-byte character fills a whole one: 5 bytes at charWidth
        // 24 give 60.
        if (measured < 0) measured = w.charWidth * w.lineChars / 2;
        x = w.left + measured;
        // A mark without room for one more charWidth goes to the start of the next line. With left
        // 10, width 300 and charWidth 24, that happens beyond x 286.
        if (x > w.left + w.width - w.charWidth) {
            x = w.left;
            y += w.lineHeight;
        }
    }
    if (outX) *outX = x;
    if (outY) *outY = y;
}

void ShowHitMark(TextWindow& w) {
    placeMark(w, w.hitMark, text_state::HitFollows);
}
void HideHitMark(TextWindow& w) {
    hideMark(w, w.hitMark);
}
void ShowPageMark(TextWindow& w) {
    placeMark(w, w.pageMark, text_state::PageFollows);
}
void HidePageMark(TextWindow& w) {
    hideMark(w, w.pageMark);
}

// Must be asked before DrawTextWindow, which clears Repaint and brings drawnLine and drawnChars up
// to date.
Rect ChangedTextArea(const TextWindow& w) {
    const int32_t right = w.left + w.width + w.charWidth;
    if (w.state & text_state::Repaint) return {w.left, w.top, right, w.top + w.height};
    if (w.drawnLine == w.lineIndex && w.drawnChars == w.lineChars) return {0, 0, 0, 0};
    // The text went back to its start after something was drawn, so the old text may cover any
    // line of the window.
    if (w.lineIndex == 0 && w.lineChars == 0) return {w.left, w.top, right, w.top + w.height};
    // Runs from the last drawn line through the current one: top 20, lineHeight 24, drawnLine 1
    // and lineIndex 2 give 44 to 92.
    return {w.left, w.top + w.drawnLine * w.lineHeight, right,
            w.top + (w.lineIndex + 1) * w.lineHeight};
}

int DrawTextWindow(TextWindow& w, const Rect* clip, int32_t dx, int32_t dy) {
    if (w.visible == 0) return 1;
    if (!w.owner) return 0;
    const bool atOnce = IsMessageWindow(w) && ShowTextAtOnce(w);
    const uint32_t flags = w.fontFlags & (atOnce ? font_flag::Proportional : font_flag::PlayerBits);
    const int32_t ox = dx + w.owner->x;
    const int32_t oy = dy + w.owner->y;
    const int32_t lineHeight = std::max<int32_t>(1, w.lineHeight);

    int32_t firstLine = 0;
    if (clip) {
        // A line's pixels reach a row above it (the frame) and two below it (the shadow), and a
        // line may run past the area's right edge: so only the rows decide whether the clip
        // meets the text, and a line just above the clip may still reach into it.
        const int32_t lines = std::max<int32_t>(w.lineIndex + 1, 1);
        const int64_t textTop = int64_t{w.top} - kTextReachAbove;
        const int64_t textBottom = std::max<int64_t>(int64_t{w.top} + w.height,
                                                     int64_t{w.top} + int64_t{lines} * lineHeight) +
                                   kTextReachBelow;
        const bool meets = clip->left < clip->right && clip->top < clip->bottom &&
                           clip->bottom > textTop && clip->top < textBottom;
        if (!meets && w.drawnLine == w.lineIndex && w.drawnChars == w.lineChars) return 1;
        if (meets) {
            const int64_t rows = int64_t{clip->top} - w.top - kTextReachBelow;
            const int64_t line = rows >= 0 ? rows / lineHeight : -1;
            firstLine = static_cast<int32_t>(std::clamp<int64_t>(line, 0, INT16_MAX));
        } else {
            firstLine = w.drawnLine;
        }
    }
    if (w.drawnLine >= firstLine) {
        w.drawnLine = static_cast<int16_t>(firstLine);
        w.drawnChars = 0;
    }
    w.state &= ~text_state::Repaint;

    SpriteImage* target = w.owner->target;
    RenderState* render = renderOf(w);
    if (render && target && w.buffer && w.font && w.length > 0) {
        ImageLock lock(*render, *target);
        if (lock.ok()) {
            // The clip is in the owner's coordinates, as the text area is.
            PixelRect writable = lock.view.fullRect();
            if (clip) {
                writable = intersectRects(writable, PixelRect{clip->left + ox, clip->top + oy,
                                                              clip->right + ox, clip->bottom + oy});
            }
            int32_t line = w.drawnLine;
            int32_t skip = w.drawnChars;
            int32_t start = lineStartOf(w, line);
            if (start >= 0 && skip > 0) {
                const char c = w.buffer[static_cast<uint32_t>(start + skip)];
                if (c == 0 || c == kStop) {
                    ++line;
                    skip = 0;
                    start = nextLineStart(w, static_cast<uint32_t>(start));
                }
            }
            const bool antiAliased = (flags & 0x30) == 0x20 || (flags & 0x30) == 0x30;
            for (; start >= 0 && line <= w.lineIndex; ++line) {
                // Lines below the clip cannot reach into it.
                if (clip &&
                    int64_t{w.top} + int64_t{line} * lineHeight - kTextReachAbove >= clip->bottom)
                    break;
                int32_t bytes = lineLengthAt(w, static_cast<uint32_t>(start));
                if (line == w.lineIndex) bytes = std::min<int32_t>(bytes, w.lineChars);
                if (skip > bytes) skip = bytes;
                const char* run = w.buffer.get() + start + skip;
                const int32_t offset = skip > 0
                                           ? w.font->textExtent(std::string_view(
                                                 w.buffer.get() + start, static_cast<size_t>(skip)))
                                           : 0;
                const int32_t x = w.left + ox + offset;
                const int32_t y = w.top + oy + line * lineHeight;
                if (bytes > skip) {
                    if (antiAliased) {
                        DrawTextRun(w, lock.view, x, y, writable, run, bytes - skip, flags,
                                    w.textColour, w.shadowColour, w.frameColour);
                    } else {
                        DrawTextRunPlain(w, lock.view, x, y, writable, run, bytes - skip, flags,
                                         w.textColour, w.shadowColour, w.frameColour);
                    }
                }
                skip = 0;
                // From this line's start: from the text's start, each line cost them all.
                if (line < w.lineIndex) start = nextLineStart(w, static_cast<uint32_t>(start));
            }
        }
    }
    w.drawnChars = w.lineChars;
    w.drawnLine = w.lineIndex;
    return 1;
}

}  // namespace tov
