// The effect host: loading the effect modules into the table and finding effects by name.
#include "plugin/effect_host.h"

#include "base/name_table.h"
#include "plugin/discovery.h"
#include "plugin/mix_blend.h"

namespace tov {

namespace {

template <class Fn>
Fn as(void* symbol) {
    return reinterpret_cast<Fn>(symbol);
}

}  // namespace

int loadEffects(EffectSystemEntry& effects) {
    releaseEffects(effects);
    EffectEntry mix;
    copyName64(mix.name, "MixBlend");
    mix.InitEffect = mixBlendInitEffect;
    mix.Effect = mixBlendEffect;
    mix.EndEffect = mixBlendEndEffect;
    effects.table.push_back(std::move(mix));

    // Every effect module is kept, not only the first: search the files one by one.
    const ModuleList list = listModuleFiles();
    constexpr const char* kExports[] = {"GetDllNames", "InitEffect", "Effect", "EndEffect"};
    for (const std::string& file : list.files) {
        ModuleList one;
        one.directoryFound = true;
        one.files.push_back(file);
        FoundModule found;
        if (!findModule(one, "Effect", NameMatch::NoCase, kExports, 4, &found)) continue;
        uint32_t count = 0;
        const char* const* names = as<abi::GetDllNamesFn>(found.symbols[0])(&count);
        if (!names || count == 0 || count > kMaxEffectsPerModule) continue;
        bool first = true;
        for (uint32_t i = 0; i < count; ++i) {
            if (!names[i]) continue;
            EffectEntry entry;
            copyName64(entry.name, names[i]);
            entry.InitEffect = as<abi::EffectFn>(found.symbols[1]);
            entry.Effect = as<abi::EffectFn>(found.symbols[2]);
            entry.EndEffect = as<abi::EffectFn>(found.symbols[3]);
            entry.index = static_cast<uint16_t>(i);
            if (first) entry.module = std::move(found.library);
            first = false;
            effects.table.push_back(std::move(entry));
        }
    }
    effects.loaded = 1;
    return 1;
}

EffectEntry* findEffect(EffectSystemEntry& effects, const char* name) {
    if (!name) return nullptr;
    for (EffectEntry& entry : effects.table)
        if (compareNames(entry.name, name) == 0) return &entry;
    return nullptr;
}

void releaseEffects(EffectSystemEntry& effects) {
    // Later entries borrow the first entry's module: drop them before it.
    while (!effects.table.empty()) effects.table.pop_back();
    effects.loaded = 0;
}

}  // namespace tov
