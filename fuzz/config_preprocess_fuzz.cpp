// Fuzz target: the preprocessing passes in the order the script loaders run them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "base/host.h"
#include "config/preprocess.h"
#include "config/text_scan.h"
#include "platform/platform.h"
#include "fuzz_limits.h"

// Takes each input as text through comment removal, define substitution, macro collection and
// scene listing, which share one buffer and one set of tables. It traps when the resulting scene
// or macro records break a basic rule.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tov::resetHost();
    auto backend = tov::platform::createHeadlessBackend();
    tov::host().backend = backend.get();
    tov::ScriptTables tables;
    tables.substitutionLimit = tov::fuzz::kSubstitutionLimit;
    tov::TextBuffer text(reinterpret_cast<const char*>(data), size);
    // Cuts at the first zero byte, so the size agrees with what a C string reader sees: ten bytes
    // with a zero at index 4 leave four.
    text.resize(std::strlen(text.c_str()));
    text.resize(tov::stripComments(text.data()));
    tov::CollectDefines(tables, text.data());
    tov::SubstituteDefines(tables, text);
    tov::SubstituteDefines(tables, text);
    tov::FindStart(text.data());
    tov::CollectMacros(tables, text.data());
    tov::ScriptInfo info;
    tov::BuildSceneList(info, text.c_str());
    for (const tov::SceneRecord& scene : info.scenes) {
        const tov::SceneRecord* found = tov::FindScene(info, scene.name);
        // Compares names, not addresses, so a duplicate name that resolves to another record still
        // passes.
        if (!found || std::strcmp(found->name, scene.name) != 0) __builtin_trap();
        if (scene.offset > text.size()) __builtin_trap();
    }
    for (uint32_t i = 0; i < tables.macros.count(); ++i) {
        const tov::MacroRecord* macro = tables.macros.at(i);
        if (macro->sceneInfo->sceneCount() == 0) __builtin_trap();
    }
    tov::host().backend = nullptr;
    return 0;
}
