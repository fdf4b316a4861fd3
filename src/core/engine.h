// The entry point of a run and the start-up and shut-down sequences.
#pragma once

#include "core/engine_system.h"
#include "core/run_options.h"

namespace tov {

// Exit statuses of a run.
inline constexpr int kExitOk = 0;  // the script ended, the game quit, --frames ran out
// A bad invocation: an unknown option, a missing or unreadable game directory, an output
// (screenshot, variables, trace) that cannot be written.
inline constexpr int kExitBadInvocation = 1;
inline constexpr int kExitGameError = 2;  // a script error, a fatal error, a failed start-up

// The whole run: creates the EngineSystem and the backend (headless or SDL), starts up, runs the
// message loop with the game thread, shuts down, and writes the headless outputs. Returns the
// exit status.
int runEngine(const RunOptions& options);

// The start-up sequence on an EngineSystem whose backend and options are set: defaults,
// configuration, command line, single instance, window, input, sound and draw systems, game
// state, window shown. 1, or 0 at the first failing step (after its own message).
int initialise(EngineSystem& engine);

// The game-state start-up: seed, commands, menu adaptation, variables, effects, screen image,
// system data and data index, start script, setting handlers. 1, or 0.
int initGameState(EngineSystem& engine);

// Writes the system data, releases the game state and the plug-ins. Returns 1.
int shutdown(EngineSystem& engine);

// The message loop of a windowed run and of a headless run (one frame per step on the virtual
// clock, with the input script's events delivered before their frame).
void messageLoop(EngineSystem& engine);
void headlessLoop(EngineSystem& engine, struct InputScript& input);

// Handles every posted command and queued event now (the main thread holds the turn).
void dispatchPending(EngineSystem& engine, bool countsAsStall);

// The instance name: "とばるエンジンＥＸＥ", followed by "(script title)" with OTHERRUN.
std::string makeInstanceName(int32_t otherRun, const char* scriptTitle);

// Applies the command line: "-noflip" clears FLIP, "-debug" sets debug mode (substring search
// of the whole line, as the original did).
void applyCommandLine(EngineSystem& engine, const std::string& commandLine);

}  // namespace tov
