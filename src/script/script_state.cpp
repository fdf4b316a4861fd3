// The script state's construction and release.
#include "script/script_state.h"

#include "base/message.h"
#include "config/script_tables.h"
#include "script/expression.h"
#include "script/script_scan.h"

namespace tov {

ScriptInfo* ScriptContext::sceneList() const {
    if (isMacro()) return macro ? macro->sceneInfo.get() : nullptr;
    return info;
}

SceneRecord* SceneAt(ScriptInfo* info, int32_t index) {
    if (!info || index < 0 || static_cast<uint32_t>(index) >= info->sceneCount()) return nullptr;
    return &info->scenes[static_cast<size_t>(index)];
}

SceneRecord* ScriptState::currentScene() const {
    return SceneAt(currentSceneInfo, currentSceneIndex);
}

ScriptState::ScriptState() {
    argBuffer.reserve(64);
}

ScriptState::~ScriptState() {
    // Unlink the stack one context at a time: a deep stack must not recurse in destructors.
    while (contextStack) contextStack = std::move(contextStack->next);
    FreeVariableRecords(normalVariables);
    FreeVariableRecords(systemVariables);
}

void ShowScriptMessage(const char* sjisText, const char* sjisCaption) {
    showMessage(sjisText, sjisCaption, kMessageOk);
}

}  // namespace tov
