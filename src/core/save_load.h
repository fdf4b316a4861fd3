// Loading a saved game between frames: reading and checking the slot's file while the running
// game is untouched, then the reset and restore, the cross-fade on the main sprite, and the end.
#pragma once

#include <cstdint>
#include <memory>

#include "core/save_state.h"

namespace tov {

struct EngineSystem;

// The slot's file read, decoded and checked in full, and its contexts rebuilt, without changing
// the running game. Null after telling the player (naming the slot) why it cannot be loaded.
std::unique_ptr<PendingLoad> ReadPendingLoad(EngineSystem& engine, uint32_t slot);

// One stage of the load the script state's loadRequest names; 1 to be called again next frame,
// 0 when the load is over (finished, or refused with the game as it was).
int RunPendingLoad(EngineSystem& engine);

}  // namespace tov
