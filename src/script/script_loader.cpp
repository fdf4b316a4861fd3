// The one place where the interpreter obtains the text of a script file by name.
#include "script/script_loader.h"

namespace tov {

int LoadScriptText(ScriptState& state, std::string_view name, LoadedScript* out) {
    if (name.empty() || !state.hooks.loadScript) return 0;
    return state.hooks.loadScript(state, name, out);
}

}  // namespace tov
