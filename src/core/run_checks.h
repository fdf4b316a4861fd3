// What a run is checked for before start-up, and why a game found no configuration.
#pragma once

#include <string>

#include "core/run_options.h"

namespace tov {

// The game directory and the output files of a run, checked before anything starts so that a
// long headless run does not end with nothing written. Empty when all are usable; otherwise what
// is wrong, naming the path (the run is then a bad invocation): a game directory that is missing
// or cannot be read, an output file whose directory is missing or that is a directory.
std::string checkRunPaths(const RunOptions& options);

// Why loadConfiguration found nothing usable in host().baseDirectory: no configuration at all,
// or a text configuration that could not be read (UTF-8).
std::string configurationFailure();

// Why the start script could not be pushed, given the configuration that was read (UTF-8): a
// text configuration without its "#Config" section (not a configuration file), no STARTSCRIPT
// key, or the named script missing.
std::string startScriptFailure(const std::string& startScript, bool textConfigLoaded,
                               bool sectionFound);

}  // namespace tov
