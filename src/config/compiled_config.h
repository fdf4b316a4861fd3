// The compiled configuration "tovcfg.ecf" (versions 1.00, 1.10 and 1.20) and the registry value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "config/configuration.h"
#include "config/script_tables.h"

namespace tov {

// The fixed word shared by the writer and the reader: the seed of the masking of the first
// eleven payload words and the parameter of the chained exclusive-or of the key block.
inline constexpr uint32_t kCompiledConfigConstant = 0x5A3C96E1;

inline constexpr char kCompiledConfigName[] = "tovcfg.ecf";
inline constexpr size_t kCompiledTagSize = 16;
inline constexpr char kCompiledTag[] = "TOVSYS_VER1.20";
inline constexpr size_t kCompiledHeaderSize = 68;      // a macro's or define's name and length
inline constexpr size_t kCompiledOldRecordSize = 604;  // the fixed record of versions 1.00 and 1.10
inline constexpr size_t kCompiledOldPayloadMinimum = 40 + kCompiledOldRecordSize;

// The version of a compiled file from its 16-byte tag: "TOV" or "XVT", "SYS_VER", then the
// digits with the dots skipped (1.20 gives 120). 0 when the tag is not one. tag must hold
// kCompiledTagSize bytes.
int compiledVersion(const uint8_t* tag);

// Reads "tovcfg.ecf" from the base directory and applies it to config and tables (then the
// window title, the text defaults and the registry value). 1 when it was read and applied; 0
// when it is missing, of an unknown version, too short, or its text length runs past its end.
// Damaged macro or define lists show "データが正常ではありません。" and keep what was read.
int loadCompiledConfig(Configuration& config, ScriptTables& tables);

// loadCompiledConfig on the size bytes of a file already in memory.
int applyCompiledConfig(Configuration& config, ScriptTables& tables, const uint8_t* data,
                        size_t size);

// The version 1.20 file of config.configText and the tables (exposed for tests).
std::string buildCompiledConfig(const Configuration& config, const ScriptTables& tables);

// Writes "tovcfg.ecf" in the base directory when a "#Config" section was seen (and clears that
// flag), replacing the old file only once the new one is complete. 1 written, 0 otherwise.
int writeCompiledConfig(Configuration& config, const ScriptTables& tables);

// The settings key of the value "InstallCheck": "SoftWare\" + registryKey + "\InstallCheck".
std::string installCheckKey(const Configuration& config);

// Reads "InstallCheck"; a non-zero value with bit 0 sets config.rebuildDataIndex, and any
// non-zero value is stored back with bit 0 cleared.
void applyRegistrySettings(Configuration& config);

}  // namespace tov
