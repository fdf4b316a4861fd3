// The one place where the interpreter obtains the text of a script file by name.
#include "script/script_loader.h"

#include <string>

#include "data/data_index.h"

namespace tov {

int LoadScriptText(ScriptState& state, std::string_view name, LoadedScript* out) {
    if (name.empty() || !out) return 0;
    if (state.ports.scripts) return state.ports.scripts->loadScript(state, name, out);
    if (!state.dataIndex || !state.tables) return 0;
    const std::string key(name);
    LoadResult data = state.dataIndex->LoadDataFile(*state.tables, state.dataDirectory, key.c_str(),
                                                    kind::ScriptMask);
    if (!data || !data->entry->script) return 0;
    out->text = std::move(data->text);
    out->info = data->entry->script.get();
    return 1;
}

}  // namespace tov
