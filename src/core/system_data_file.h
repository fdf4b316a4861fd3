// The system data file of the running game: where "SAVEDATA" is, reading it at start-up (which
// settles the data index) and writing it.
#pragma once

#include <string>

namespace tov {

struct EngineSystem;

// The host path of the game's "SAVEDATA", created when missing. When the game directory cannot
// be written (a game installed read-only), the player's own
// $XDG_DATA_HOME/tov/<game title or directory name>/SAVEDATA. Empty when neither can be made.
std::string saveDataDirectory(EngineSystem& engine);

// The start-up sequence of the data index: the system data file is read unless the index must
// be rebuilt anyway; its system variables overwrite the defaults; a "SystemReset" left set, a
// changed data file or INITRUN rebuild the index, which is then written at once. 1, or 0 when
// the start-up must fail (memory).
int startSystemData(EngineSystem& engine);

// Writes the file (atomically: the old one stays until the new one is complete). 1, or 0 after
// telling the player, once per run, that it could not be written.
int writeSystemDataFile(EngineSystem& engine);

}  // namespace tov
