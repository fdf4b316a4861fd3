// A small fixture game for the engine's tests: a temporary game directory with a configuration
// and Shift-JIS scripts, and a private settings store.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/platform_temp_dir.h"

namespace tov::test {

struct CoreGame {
    // Writes "tovcfg.txt" with a script title of its own (and OTHERRUN, so that tests running
    // side by side do not share the single-instance lock), "STARTSCRIPT=start.txt", the game
    // menu, and the extra KEY=value lines; and "SCRIPT/start.txt" with startScript (UTF-8 source
    // text, written as Shift-JIS).
    // configFlags is the CONFIGFLAG value (OTHERRUN should stay in it).
    explicit CoreGame(std::string_view startScript, std::string_view extraKeys = "",
                      std::string_view configFlags = "OTHERRUN");

    // Writes a further script below "SCRIPT" (UTF-8 source, stored as Shift-JIS).
    void script(std::string_view name, std::string_view utf8) const;
    // Writes a 24-bit bitmap of one colour (0x00RRGGBB) below the game directory.
    void bitmap(std::string_view relative, int width, int height, uint32_t rgb) const;
    // Writes any file below the game directory, bytes as given.
    void file(std::string_view relative, std::string_view bytes) const;

    const std::string& dir() const { return temp.path(); }
    std::string path(std::string_view relative) const {
        return temp.path() + "/" + std::string(relative);
    }

    PlatformTempDir temp;
    std::string title;  // the script title (unique per fixture)
};

}  // namespace tov::test
