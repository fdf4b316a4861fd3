// The text subsystem's state: the text windows, the message window and the shared glyph work.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "text/text_window.h"

namespace tov {

struct ScriptState;
struct RenderState;
struct Sprite;

// An 8-bit grey map reused from run to run; grows only (capacity), never shrinks.
struct GreyMap {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> bytes;  // at least width x height

    // Sets the size and clears the map; false when memory runs out (the map is then empty).
    bool prepare(int32_t w, int32_t h);
    uint8_t* row(int32_t y) { return bytes.data() + static_cast<size_t>(y) * width; }
};

// The glyph work shared by every window: the coverage map of one run, the frame map (3 pixels
// wider and higher) and the table of the 65 glyph levels to coverage.
struct GlyphWork {
    GreyMap coverage;
    GreyMap frame;
    uint8_t levels[65] = {};
    GlyphWork();
};

struct TextState {
    TextState() = default;
    TextState(const TextState&) = delete;
    TextState& operator=(const TextState&) = delete;

    // Every text window; sprites borrow theirs through `extra`.
    std::vector<std::unique_ptr<TextWindow>> windows;
    // The window set last by SetSprMsg, or null.
    TextWindow* messageWindow = nullptr;
    GlyphWork glyphs;

    // A new zeroed window owned here; null with fatalError 1 when memory runs out.
    TextWindow* newWindow();
    // Frees a window (its sprite is going); the message window pointer is cleared with it.
    void freeWindow(TextWindow* window);
};

// The process-wide text state; its owner (the game state, or a test) sets and clears it. The
// text code also reaches the script state (gScript) and the render state (gRender).
extern TextState* gText;

// The window a sprite carries (flags 0x4000000 with extra), or null.
TextWindow* TextWindowOf(const Sprite* sprite);

// Installs the text subsystem: the handlers of the message and text-window commands in the
// script's command table, the message window link of the script state and the render hooks that
// draw text. Call once the three states are set (gScript, gRender, gText). The render state's
// freeAttachments hook is set only when it is still null; a core that sets its own must call
// FreeTextAttachment from it.
void RegisterTextCommands(ScriptState& script, RenderState& render);

// Frees the text window of a sprite that is being freed (nothing when it has none).
void FreeTextAttachment(Sprite& sprite);

// The message window's font flags for the game menu's font setting: -1 without a message
// window. Setting replaces the bits 0x33 and asks for a repaint.
int32_t MessageFontFlags();
void SetMessageFontFlags(int32_t flags);
// A skip mode ended: the message window is repainted.
void MessageModeEnded();

// Where the backlog hears of revealed text: every revealed character of the message window and
// every line end goes through here. It keeps nothing yet.
void BacklogNote(const TextWindow& window, const char* text, size_t length, bool endLine);

}  // namespace tov
