// Where a running command stands in the source an author wrote, for errors and the trace.
#pragma once

#include <string>

namespace tov {

struct ScriptContext;
struct ScriptState;

// The name of a context's script as the author knows the file: "SCRIPT/start.txt" for a loose
// file, "data.tov:start.txt" for an archived one; "" when it has no file (a macro).
std::string ScriptSourceName(const ScriptContext& context);

// "SCRIPT/start.txt:12" for the command being run: the line (1-based, as written) where it
// begins. A command of a macro is placed at the line of the outermost call in a script,
// followed by " (macro NAME)". "" without a context.
std::string CommandPosition(const ScriptState& state);

// Records why the running command fails (UTF-8), unless a cause closer to the failure was
// recorded first; the command error reports it.
void SetCommandErrorCause(ScriptState& state, const std::string& cause);

}  // namespace tov
