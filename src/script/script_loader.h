// The one place where the interpreter obtains the text of a script file by name.
#pragma once

#include <string_view>

#include "script/script_state.h"

namespace tov {

struct DataIndex;
struct ScriptTables;

// Loads the preprocessed text and scene list of the script called name: through
// state.ports.scripts when it is set, else LoadDataFile of state.dataIndex (archives first,
// then "SCRIPT"). 1 with out filled, or 0 when no such script can be loaded.
int LoadScriptText(ScriptState& state, std::string_view name, LoadedScript* out);

// The data-index half of LoadScriptText, for loaders that hold the index themselves: the text,
// its scene list and its source lines; on a damaged entry the command error's cause is set.
int LoadScriptFromIndex(ScriptState& state, DataIndex& index, ScriptTables& tables,
                        std::string_view dataDirectory, std::string_view name, LoadedScript* out);

}  // namespace tov
