// The script commands of saved games: MakeSave, Save, Load, CheckSaveData and ReSetSaveData.
#pragma once

namespace tov {

struct EngineSystem;

// Installs their handlers into the game's command table (filled by RegisterBuiltinCommands) and
// lets them reach the engine's save directory and file key.
void RegisterSaveCommands(EngineSystem& engine);

}  // namespace tov
