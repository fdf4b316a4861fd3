// The game thread: turn-taking with the main thread, the frame and its pre-frame step.
#pragma once

#include "core/engine_system.h"

namespace tov {

// Creates loopSignal (not signalled: the main thread holds the turn) and activeSignal
// (signalled), and starts the game thread. In a headless run the thread runs one frame per
// stepSignal. 1, or 0 when the thread could not be started.
int startGameThread(EngineSystem& engine);

// Stops the game thread cooperatively: every wait it may be in returns at once and it leaves its
// loop without running another frame. Call with the turn held (the thread is then between frames
// or in a message box). Idempotent.
void stopGameThread(EngineSystem& engine);

// One frame: input, pre-frame step, interpreter pre-step, pacing, composition, flip, the
// interpreter loop. 1 to go on, 0 to end the game thread.
int runFrame(EngineSystem& engine);

// Pointer band, cursor sprite, keyboard selection, hit-testing and pointer triggers, the global
// actions, the skip key. 1 when the frame ends here.
int preFrameStep(EngineSystem& engine);

// Copies the input system's record 0 and pointer state into the script side's input state.
void copyFrameInput(EngineSystem& engine);

}  // namespace tov
