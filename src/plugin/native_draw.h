// The host's own draw module: memory surfaces presented through the platform backend.
#pragma once

#include <cstdint>

#include "plugin/draw_host.h"

namespace tov {

// Fills entry with the native module's entry points (no library behind them). Its
// Init_DrawSystem answers 0 when host().backend is null, so that the Default system takes over.
//
// The module keeps every surface in memory at 16 (5-6-5), 24 (B, G, R bytes) or 32 (0x00RRGGBB)
// bits per pixel and reports window and full screen (as far as the request allows them) and all
// three depths. The screen surface (Control 10) takes the module's current depth: the wanted
// bitCount when it is 16, 24 or 32, else 32; a full-screen operation with a depth bit changes it
// for the next Control 10. Flip and a Blt to the visible screen put the part of the screen
// surface written since the last Flip (copies, fills, uploads and locks into it count) into the
// frame shown, as 0x00RRGGBB, and present its changed rows: directly when called on the thread
// that ran Init_DrawSystem (the thread that owns the backend), otherwise through the one
// hand-over frame that the main loop presents with presentPendingFrame. GetHDC answers null:
// this host draws text without device contexts.
void installNativeDrawSystem(DrawSystemEntry& entry);

// Presents the frame a Flip on another thread left in the hand-over slot; true when there was
// one. Call on the thread that owns the backend.
bool presentPendingFrame();

// Presents the frame shown last once more (after the window was exposed or resized); false when
// there is none. Call on the thread that owns the backend. A Flip of a screen surface that did
// not change since the frame shown last presents nothing, so the window must keep or re-present
// its picture itself.
bool presentVisibleFrame();

// The stamp of the native module's last write into the surface (copies and fills into it,
// uploads, locks, its making), unique over all surfaces; 0 for no surface. Unchanged means the
// surface's pixels are as they were.
uint64_t nativeSurfaceVersion(const abi::DrawSurface& surface);

// The pixels of the screen surface's area written since the last Flip (0: none).
int64_t nativeScreenPixelsChanged();

// Whether the surface is the screen and its pixels are the frame last lent to the backend (the
// next write switches to its second buffer).
bool nativeScreenLent(const abi::DrawSurface& surface);

// The caller's next writes into the screen surface cover `area` (empty: nothing) without
// reading what it holds there, until it says otherwise: a screen whose last frame was lent to the
// backend need not bring that part up to date before they write. Ignored for other surfaces.
void nativeScreenCovers(const abi::DrawSurface& surface, const abi::Rect32& area);

// Frames the native module has presented (directly or through the slot) since it started.
uint64_t nativeFramesPresented();

}  // namespace tov
