// The effective configuration of a game as JSON: what "tov --config GAME_DIR" prints.
#pragma once

#include <string>

#include "config/configuration.h"
#include "config/script_tables.h"

namespace tov {

struct ConfigReportOptions {
    std::string gameDirectory;  // host path of the game directory
    int desktopWidth = 1920;    // the headless desktop that Middle, Right and Bottom use
    int desktopHeight = 1080;
};

// The configuration as one JSON object (strings converted to UTF-8), with the keys scriptTitle,
// registryKey, mouseMode, keyboardMode, joystickMode, soundSystemName, musicMode,
// drawSystemName, frameMs, clientWidth, clientHeight, windowX, windowY, windowStyle,
// fullScreenStyle, menu, drawFlags, configFlags, otherRun, defaultSystemCursor, screenMode,
// bitCount, startScript, saveFileKey (32 hex digits), dataDirectory, defines (name -> value) and
// macros (name -> body). frameMs is the nominal frame duration.
std::string configurationJson(const Configuration& config, const ScriptTables& tables,
                              float frameMs);

// Runs the configuration step as at start-up (the compiled file first, written when missing)
// for the game directory with a headless backend (messages go to stderr) and puts the JSON
// into *json. Returns 0 on success, 2 when no configuration could be read (*error says why).
// Resets host() and leaves it without a backend.
int runConfigReport(const ConfigReportOptions& options, std::string* json, std::string* error);

}  // namespace tov
