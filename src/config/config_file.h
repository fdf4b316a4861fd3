// The text configuration "tovcfg.txt": locating it, reading it with its includes, and its keys.
#pragma once

#include <cstddef>

#include "config/configuration.h"
#include "config/script_tables.h"

namespace tov {

// Deepest chain of "#Include" files that is followed; a deeper include is refused with a
// message naming the file. A file that includes itself (directly or through others) is refused
// at its first repetition, and one configuration reads at most kMaxIncludeFiles included files
// (a file including another several times could otherwise multiply the reads without end).
inline constexpr int kMaxIncludeDepth = 16;
inline constexpr int kMaxIncludeFiles = 256;

// The whole configuration step of start-up: the compiled configuration when it loads, else
// "tovcfg.txt" from the subdirectory "Config" or else from the base directory (then the compiled
// file is written and the registry value applied). config must hold the defaults
// (Configuration::setDefaults). 1 on success, 0 when no configuration could be read. The current
// directory is the base directory afterwards.
// The compiled file wins even when the text is newer (games ship both and rely on it); then a
// notice for the author names "tov --rebuild-config". rebuildCompiled skips the compiled file:
// the text is read and compiled afresh.
int loadConfiguration(Configuration& config, ScriptTables& tables, bool rebuildCompiled = false);

// The host path of the text configuration that loadConfiguration would read ("Config" first,
// then the base directory); empty when there is none.
std::string textConfigPath();

// Reads one configuration file (a game path relative to the current directory) with its
// includes: defines and macros go to tables, the first "#Config" section (across all files) is
// kept in config.configText and its keys applied. 0 when the file cannot be read or when an
// include has no bracketed name; 1 otherwise (an include that fails or is refused only shows
// its message).
int readConfigFile(Configuration& config, ScriptTables& tables, const char* path);

// Applies every configuration key found in text (the text after "#Config"; keys are found as a
// line feed, the upper-case key and "="). Resets the four text defaults first.
void applyConfigKeys(Configuration& config, const char* text);

// Zeroes the size bytes of buffer and copies the length bytes of value into it without the
// double quotes that surround it (both the first and the last byte, at least two bytes), cut to
// size - 1 bytes, never inside a double-byte character. size 0 does nothing.
void copyValue(char* buffer, size_t size, const char* value, size_t length);

}  // namespace tov
