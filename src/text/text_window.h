// The text window of a sprite: its layout buffer, the reveal state, the font and the operations
// that lay text out, reveal it, move the click-wait marks and draw it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/rect.h"
#include "platform/platform.h"
#include "text/glyph_work.h"

namespace tov {

struct TextState;

struct Sprite;

// FontFlags bits.
namespace font_flag {
inline constexpr uint32_t Shadow = 0x1;
inline constexpr uint32_t Block = 0x2;  // the frame
inline constexpr uint32_t Proportional = 0x10;
inline constexpr uint32_t AntiAliased = 0x20;
inline constexpr uint32_t NotAutoHeight = 0x10000;
inline constexpr uint32_t Bold = 0x20000;
inline constexpr uint32_t WorkSurface = 0x40000000;
// The bits the player's font setting replaces.
inline constexpr uint32_t PlayerBits = 0x33;
}  // namespace font_flag

// TextWindow::state bits.
namespace text_state {
inline constexpr uint32_t ClickSeen = 0x2;
inline constexpr uint32_t Repaint = 0x8;
inline constexpr uint32_t HitFollows = 0x1000;
inline constexpr uint32_t PageFollows = 0x2000;
inline constexpr uint32_t PageStart = 0x10000;
inline constexpr uint32_t LineEmpty = 0x20000;
}  // namespace text_state

// Results of the reveal operations.
inline constexpr int kRevealRunning = 1;  // call again next frame
inline constexpr int kRevealRoom = 3;     // the laid-out text is revealed, the page has room
inline constexpr int kRevealStop = 5;     // a click is needed (a stop or a full page)
inline constexpr int kRevealDone = 8;     // everything laid out is revealed

// The bytes that structure the laid-out text.
inline constexpr char kLineEnd = 0x00;
inline constexpr char kPendingLineEnd = 0x09;  // a line end not revealed yet
inline constexpr char kStop = 0x0D;

inline constexpr uint32_t kInitialTextCapacity = 1024;

// One text window. Owned by the TextState (its windows list); the owner sprite's `extra`
// borrows it. The buffer holds `capacity` + 1 bytes and always ends in a 0.
struct TextWindow {
    int16_t left = 0, top = 0, width = 0, height = 0;
    uint16_t columns = 0, rows = 0;
    // The face drawn with; the plain renderer takes the solid glyphs of the same face.
    std::unique_ptr<platform::Font> font;
    uint32_t fontFlags = 0;
    uint32_t shadowColour = 0, textColour = 0, frameColour = 0;
    int16_t fontSize = 0, fontSize2 = 0, charWidth = 0, lineHeight = 0;
    uint32_t visible = 0;
    uint32_t state = 0;
    float typeTimer = 0;
    uint32_t capacity = kInitialTextCapacity;
    uint32_t length = 0;
    std::unique_ptr<char[]> buffer;
    uint32_t shown = 0;
    int16_t lineChars = 0;
    int16_t lineIndex = 0;
    int16_t drawnChars = 0, drawnLine = 0;
    Sprite* hitMark = nullptr;
    Sprite* pageMark = nullptr;
    Sprite* owner = nullptr;
    // The text state that owns the window (null for a window made on its own, as in tests).
    TextState* textState = nullptr;
    // The glyph work of a window without a text state, made when first needed.
    std::unique_ptr<GlyphWork> ownGlyphs;
    std::string faceName;  // the face asked for (Shift-JIS)
    // A glyph the font engine could not render was reported (once per font, not every frame).
    bool glyphFailureShown = false;

    const char* text() const { return buffer.get(); }
};

// Set-up. 0 with fatalError 1 when the buffer cannot be had. A window that has a buffer keeps its
// text (reallocated to capacity + 1 bytes); a new one starts empty without marks.
int InitTextWindow(TextWindow& window, int32_t left, int32_t top, int32_t width, int32_t height,
                   Sprite* owner);

// Lays source text out after the text in the buffer (up to the first '#' after the first byte,
// or the end). Returns the position in source up to which text was taken (source itself when
// nothing was). Needs a font (SetTextFont); without one nothing is taken.
const char* AppendText(TextWindow& window, const char* source);

// The bytes of text (n bytes) that go on one line, by the extent of the font and the line-start
// rules. 0 when the window has no width or no font.
int32_t FitLine(TextWindow& window, const char* text, int32_t n);

// Reveal: 1, 3, 5 or 8 (above).
int TypeText(TextWindow& window);
int ShowAllText(TextWindow& window);
int NewLine(TextWindow& window, int insert);
int PageHasRoom(const TextWindow& window);
void ClearText(TextWindow& window);
// Puts a saved window's laid-out text back with `shown` bytes of it revealed (cut to the text's
// length), finds the line the reveal stands in, and has everything drawn anew. The state bits
// stay. false (fatalError 1) when the buffer cannot be had; the window is then unchanged.
bool RestoreTextWindow(TextWindow& window, std::string_view laidOut, uint32_t shown);

// Where the next character goes, in the owner sprite's coordinates.
void MarkPosition(TextWindow& window, int32_t* x, int32_t* y);
void ShowHitMark(TextWindow& window);
void HideHitMark(TextWindow& window);
void ShowPageMark(TextWindow& window);
void HidePageMark(TextWindow& window);

// Draws what was revealed since the last call (everything from the clip's first line when a
// clip is given; everything without one) into the owner's target image at the owner's position
// offset by (dx, dy). 1, or 0 when the window has no owner.
int DrawTextWindow(TextWindow& window, const Rect* clip, int32_t dx, int32_t dy);

// The part of the window that changed since it was drawn, in the owner's coordinates; empty
// when nothing did.
Rect ChangedTextArea(const TextWindow& window);

// True when text is shown at once: a skip mode (1 or 3) or text that was read before.
bool ShowTextAtOnce(const TextWindow& window);

// True when the window is the message window of the text state.
bool IsMessageWindow(const TextWindow& window);

}  // namespace tov
