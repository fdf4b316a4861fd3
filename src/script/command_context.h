// What a command handler works on: the script state and the subsystems above the script layer.
#pragma once

namespace tov {

struct GameState;
struct RenderState;
struct ScriptState;
struct SoundState;
struct TextState;

// Handed to every built-in handler by the interpreter. The script layer only passes it on: the
// subsystem pointers are opaque here, and a subsystem's handlers use the one they own. A pointer
// is null where the owner (a test, a tool) has no such subsystem; handlers then fail.
struct CommandContext {
    ScriptState& script;
    RenderState* render = nullptr;
    TextState* text = nullptr;
    GameState* game = nullptr;
    SoundState* sound = nullptr;
};

}  // namespace tov
