// The one place where the interpreter obtains the text of a script file by name.
#pragma once

#include <string_view>

#include "script/script_state.h"

namespace tov {

// Loads the preprocessed text and scene list of the script called name: through
// state.ports.scripts when it is set, else LoadDataFile of state.dataIndex (archives first,
// then "SCRIPT"). 1 with out filled, or 0 when no such script can be loaded.
int LoadScriptText(ScriptState& state, std::string_view name, LoadedScript* out);

}  // namespace tov
