// The headless runner's command trace: one line per started command.
#pragma once

#include <string>

namespace tov {

struct EngineSystem;

// Wraps every registered command's handler so that each start of a command writes
// "SCRIPT OFFSET COMMAND" (UTF-8; OFFSET is the position after the command and its arguments in
// the script or macro text) to the host path. A call that continues a running command (same
// command, same context and position, previous call answered "still running") writes nothing.
// Returns false when the file cannot be created.
bool installTrace(EngineSystem& engine, const std::string& path);

// Closes the trace file (and restores nothing: the engine is ending).
void finishTrace(EngineSystem& engine);

}  // namespace tov
