// The slot files "Save%03d.dat" of the running game: where they are read from and written to,
// the info items a save menu shows (made from script arguments and read back into variables and
// sprites), and the messages that tell the player when a file cannot be had.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/save_file.h"

namespace tov {

struct EngineSystem;
struct GameState;

// The slot's file: from the save directory, or, when that is the player's copy of a game
// installed read-only and holds no such file, from the game's own "SAVEDATA". nullopt when
// there is none.
std::optional<std::vector<uint8_t>> ReadSlotFile(EngineSystem& engine, uint32_t slot);

// Replaces the slot's file atomically. false after telling the player; the old file then stays.
bool WriteSlotFile(EngineSystem& engine, uint32_t slot, const std::vector<uint8_t>& bytes);

// "Save%03d.datの保存に失敗しました": the slot's file could not be written.
void ShowSaveFailure(uint32_t slot);

// The message boxes about a slot: the text (UTF-8 here) with the file's name on a line of its
// own, so that the player knows which save it was.
void ShowSlotMessage(uint32_t slot, const char* utf8Text, const char* caption);

// The info block from the remaining arguments of the running command: "THUMBNAIL" with a sprite
// and a rectangle (or "Default") gives a picture of that part of its image, "REALTIME_TYPEA"
// and "REALTIME_TYPEB" the local time as text, anything else the value of the expression.
// nullopt when an item cannot be made (a missing sprite or rectangle, a failed expression).
std::optional<std::vector<uint8_t>> BuildSaveInfo(GameState& game);

// CheckSaveData's reading of info items into the remaining arguments: items, or none when the
// slot's info could not be read. The command's result.
int ApplySaveInfo(GameState& game, const std::vector<InfoItem>* items);

}  // namespace tov
