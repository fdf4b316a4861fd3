// The one place where the interpreter obtains the text of a script file by name.
#include "script/script_loader.h"

#include <string>

#include "data/data_index.h"
#include "script/script_position.h"

namespace tov {

int LoadScriptFromIndex(ScriptState& state, DataIndex& index, ScriptTables& tables,
                        std::string_view dataDirectory, std::string_view name, LoadedScript* out) {
    if (name.empty() || !out) return 0;
    const std::string key(name);
    LoadResult data = index.LoadDataFile(tables, dataDirectory, key.c_str(), kind::ScriptMask);
    if (!data) {
        // A missing file is the caller's to name (it may have meant a scene); damage is not.
        if (data.error().error != LoadError::NotFound)
            SetCommandErrorCause(state, DescribeLoadFailure(index, key.c_str(), kind::ScriptMask,
                                                            data.error(), "script"));
        return 0;
    }
    if (!data->entry->script) return 0;
    out->text = std::move(data->text);
    out->info = data->entry->script.get();
    out->lines = std::move(data->lines);
    return 1;
}

int LoadScriptText(ScriptState& state, std::string_view name, LoadedScript* out) {
    if (name.empty() || !out) return 0;
    if (state.ports.scripts) return state.ports.scripts->loadScript(state, name, out);
    if (!state.dataIndex || !state.tables) return 0;
    return LoadScriptFromIndex(state, *state.dataIndex, *state.tables, state.dataDirectory, name,
                               out);
}

}  // namespace tov
