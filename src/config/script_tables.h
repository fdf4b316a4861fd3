// The define table and the macro table that the preprocessing passes fill and every script shares.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/name_table.h"
#include "config/script_info.h"

namespace tov {

struct VariableRecord;  // a variable of the script layer (src/script)

inline constexpr size_t kDefineNameSize = 64;
inline constexpr size_t kMacroNameSize = 64;
// Largest text a substitution of the defines produces: chained definitions could otherwise grow
// a text without bound (each run can multiply its length).
inline constexpr size_t kMaxSubstitutedText = 32u << 20;

// One "#Define(name,value)".
struct DefineEntry {
    char name[kDefineNameSize] = {};
    std::string value;  // the replacement text, never empty
};

// One "#Macro(name) ... #EndMacro" block.
struct MacroRecord {
    char name[kMacroNameSize] = {};
    std::string body;  // the macro's text with the defines substituted; bodyLength() bytes
    // The macro's own variables, created by the script layer on first use and kept across a
    // redefinition of the macro; released through ScriptTables::releaseLocals.
    NameTable<VariableRecord>* locals = nullptr;
    // Only the scene list is used: the labels of the body.
    std::unique_ptr<ScriptInfo> sceneInfo;

    uint32_t bodyLength() const { return static_cast<uint32_t>(body.size()); }
};

// Owns every DefineEntry and MacroRecord of its two tables and frees them when destroyed.
// Nothing removes a record before then; a redefinition updates the record in place. Records are
// added through define() and RegisterMacro only, which keep the ownership lists.
struct ScriptTables {
    NameTable<DefineEntry> defines;
    NameTable<MacroRecord> macros;
    // Frees a macro's locals table; set by the script layer, which owns the variable records.
    // Null while no layer creates locals (a non-null locals table is then never freed here).
    void (*releaseLocals)(NameTable<VariableRecord>* locals) = nullptr;
    // The largest text a substitution may produce with these tables.
    size_t substitutionLimit = kMaxSubstitutedText;

    ScriptTables() = default;
    ~ScriptTables();
    ScriptTables(const ScriptTables&) = delete;
    ScriptTables& operator=(const ScriptTables&) = delete;

    // Exact look-ups (names compare without regard to ASCII case, cut to 63 bytes); null when
    // absent. A name the binary search misses (names of stray bytes need not sort consistently)
    // is still found when a record of an equal name exists.
    DefineEntry* findDefine(const char* name);
    MacroRecord* findMacro(const char* name);

    // Adds a new macro record under name (which must not be registered yet) and owns it. Null
    // with host().fatalError = 1 when the table cannot grow.
    MacroRecord* addMacro(const char* name, std::unique_ptr<MacroRecord> record);

    // Adds or replaces a definition. An empty value defines nothing and returns 1. Returns 0
    // with host().fatalError = 1 when memory runs out. A name longer than 63 bytes is cut.
    int define(const char* name, const char* value, size_t valueLength);

    // Frees every record (and the locals through releaseLocals) and empties both tables.
    void clear();

  private:
    std::vector<std::unique_ptr<DefineEntry>> ownedDefines_;
    std::vector<std::unique_ptr<MacroRecord>> ownedMacros_;
};

}  // namespace tov
