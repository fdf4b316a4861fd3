// What saved games keep between commands: the snapshot of the last MakeSave, the slot of the last
// Save or Load, and a load in progress with everything it read and checked before it began.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "data/save_file.h"

namespace tov {

struct EngineSystem;
struct ScriptContext;

// Stages of a pending load (ScriptState::loadRequest).
inline constexpr uint16_t kLoadRead = 1;
inline constexpr uint16_t kLoadStartFade = 2;
inline constexpr uint16_t kLoadFading = 3;
inline constexpr uint16_t kLoadFinish = 4;

// A load from its first stage to its last: the decoded snapshot and the contexts rebuilt from it
// (innermost first, each owning the next), made while the running game was still untouched.
struct PendingLoad {
    SaveSnapshot snapshot;
    std::unique_ptr<ScriptContext> contexts;
    int32_t depth = 0;
};

struct SaveState {
    SaveState();
    ~SaveState();
    SaveState(const SaveState&) = delete;
    SaveState& operator=(const SaveState&) = delete;

    // The snapshot of the last MakeSave in the clear and padded; empty before the first.
    std::vector<uint8_t> snapshot;
    uint32_t saveSlot = 0;
    std::unique_ptr<PendingLoad> pending;
    // The engine whose save directory, file key and screen the commands use (borrowed; set when
    // the subsystems are joined).
    EngineSystem* engine = nullptr;
};

}  // namespace tov
