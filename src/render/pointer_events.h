// The pointer's part of the pre-frame step: capture and drag, hover enter and leave, clicks, the
// mask-select report, the global lists, and keyboard navigation between selectable sprites.
#pragma once

#include <cstdint>

namespace tov {

struct RenderState;
struct Sprite;

// One frame's pointer, in client coordinates.
struct PointerFrame {
    int32_t x = 0;
    int32_t y = 0;
    bool moved = false;    // the pointer moved this frame
    bool pressed = false;  // the left button went down this frame
    bool held = false;     // the left button is down
    bool selectLocked = false;
};

// Sends the pointer events of a frame to the sprites' lists, then evaluates the key and mouse
// lists with event 0 (the frame's input must be in the action state's input already).
void RunPointerEvents(RenderState& render, const PointerFrame& frame);

// Keyboard navigation from the hovered sprite: the selectable sprite after (forward) or before
// it. True with the client point 4 pixels inside the chosen sprite's bottom-right corner; true
// with (-1, -1) when nothing is chosen from a hovered sprite (the caller goes to the corner of
// the client area); false when nothing qualifies and nothing is hovered.
bool SelectNext(RenderState& render, int32_t* x, int32_t* y);
bool SelectPrevious(RenderState& render, int32_t* x, int32_t* y);

}  // namespace tov
