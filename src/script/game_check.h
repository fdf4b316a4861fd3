// The authors' lint: a game's configuration and scripts checked without running them.
#pragma once

#include <string>
#include <vector>

namespace tov {

struct CheckFinding {
    std::string file;  // as the author knows it: "SCRIPT/start.txt", "data.tov:start.txt"
    int line = 0;      // 1-based, in the file as written
    std::string message;
};

struct GameCheck {
    bool gameFound = false;  // false: the directory is missing; nothing was checked
    int scriptsChecked = 0;
    std::vector<CheckFinding> findings;  // in file order, then line order
};

// Reads the configuration (the text when there is one, else the compiled file; nothing is
// written) and every script, loose in "SCRIPT" or in an archive of the game or data directory,
// and reports: unknown commands and macros, argument counts outside a command's range, jumps to
// scenes that no script holds, pictures, sounds and scripts that no archive or directory holds,
// unclosed brackets and quotes, and bytes that are not Shift-JIS. Resets host() and leaves its
// base directory on the game.
GameCheck checkGame(const std::string& gameDirectory);

// "file:line: message" lines (UTF-8), one per finding.
std::string formatFindings(const GameCheck& check);

}  // namespace tov
