// The effect host: the table of screen effects, with the built-in "MixBlend" first.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/platform.h"
#include "plugin/abi.h"

namespace tov {

struct EffectEntry {
    char name[64] = {};
    std::unique_ptr<platform::Library> module;  // held by the first entry of each module only
    abi::EffectFn InitEffect = nullptr;
    abi::EffectFn Effect = nullptr;
    abi::EffectFn EndEffect = nullptr;
    uint16_t index = 0;  // the name's index within its module
};

struct EffectSystemEntry {
    int32_t loaded = 0;
    // Entries keep their addresses from loadEffects to releaseEffects (findEffect hands them
    // out), so the table is filled only there.
    std::vector<EffectEntry> table;
};

// Names one module may list at most: more is taken as a damaged answer and the module skipped.
inline constexpr uint32_t kMaxEffectsPerModule = 4096;

// Builds the table: "MixBlend" (index 0, no module), then for every module in "DLL", in
// enumeration order, that answers "Effect" (without regard to case) and exports GetDllNames,
// InitEffect, Effect and EndEffect, one entry per listed name (null names are skipped). A module
// that lists no name, lists more than kMaxEffectsPerModule, or lacks an export is freed. Returns
// 1 (a game without "DLL" has "MixBlend" alone). Any earlier table is released first.
int loadEffects(EffectSystemEntry& effects);

// The first entry whose name equals name by compareNames, or null (the caller falls back to
// table[0], "MixBlend").
EffectEntry* findEffect(EffectSystemEntry& effects, const char* name);

// Frees the modules and empties the table.
void releaseEffects(EffectSystemEntry& effects);

}  // namespace tov
