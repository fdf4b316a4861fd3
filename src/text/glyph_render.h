// Font keywords, the font set-up of a text window and the two text renderers (anti-aliased
// through the coverage map, plain with solid glyphs).
#pragma once

#include <cstdint>
#include <string_view>

#include "render/blend/surface.h"
#include "text/text_window.h"

namespace tov {

struct GlyphWork;

// The font keywords of one argument ("PROPOTION", "ANTIEREA", "SHADOW", "BLOCK",
// "NOTAUTOHEIGHT", "FONTBOLD"), found anywhere in it without regard to case, ORed. Null or
// empty text gives 0.
uint32_t ParseFontFlags(const char* text);

// (Re)creates the window's font and derives the grid. lineHeight 0 is automatic
// (fontSize2 x 1.1). The face falls back to "ＭＳ Ｐゴシック" and then to the system's face for
// Japanese when it cannot be had; false only when no face at all can be had (the window then has
// no font and lays nothing out). A size of 0 or less is taken as 1 for the grid.
bool SetTextFont(TextWindow& window, int32_t fontSize, int32_t fontSize2, const char* face,
                 uint32_t flags, uint32_t textColour, uint32_t shadowColour, uint32_t frameColour,
                 int32_t lineHeight);

// Makes sure the coverage and frame maps can hold a run of this window; without them the window
// loses the anti-aliasing bit and is drawn plain.
void PrepareGlyphWork(TextWindow& window);

// How far a run's pixels reach outside its line's rows (lineHeight from its top): the frame one
// row above, the shadow (two pixels down) two rows below.
constexpr int32_t kTextReachAbove = 1;
constexpr int32_t kTextReachBelow = 2;

// Draws one run of Shift-JIS text (length bytes) into the locked target with its top-left at
// (x, y), writing only inside clip (target coordinates; further limited to the target). The
// anti-aliased form assembles the run in the coverage map (and the frame map) from 65-level
// glyphs and blends shadow, frame and text in that order; the plain form draws the same three
// with solid glyphs. Nothing is drawn when the window has no font. An unusable view draws
// nothing.
void DrawTextRun(TextWindow& window, const SurfaceView& target, int32_t x, int32_t y,
                 const PixelRect& clip, const char* text, int32_t length, uint32_t flags,
                 uint32_t textColour, uint32_t shadowColour, uint32_t frameColour);
void DrawTextRunPlain(TextWindow& window, const SurfaceView& target, int32_t x, int32_t y,
                      const PixelRect& clip, const char* text, int32_t length, uint32_t flags,
                      uint32_t textColour, uint32_t shadowColour, uint32_t frameColour);

// Frees the maps (shut-down).
void ReleaseGlyphWork(TextState& text);

// After the screen's surfaces were lost: nothing to rebuild here, since glyph work lives in
// host memory; kept for the restore walk. Always 1.
int RestoreGlyphWork(TextWindow& window, int recreate);

}  // namespace tov
