// Script variables: the record, the three kinds of table, look-up, creation and the setters.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/name_table.h"
#include "script/value.h"

namespace tov {

// The action triggers watching a variable; defined and owned by the actions code.
struct TriggerList;

struct VariableRecord {
    char name[64] = {};
    Value value;
    TriggerList* triggers = nullptr;  // borrowed: the actions code owns the list
};

using VariableTable = NameTable<VariableRecord>;

struct ScriptState;

// Variable records are created and freed only through the functions below: each of them
// raises the generation that tells remembered look-ups they may be stale.
uint32_t VariableGeneration();
void BumpVariableGeneration();

// Frees every record of the table (the table itself is emptied, not freed).
void FreeVariableRecords(VariableTable& table);
// Frees the records of a heap table and the table (the release of a macro's locals).
void ReleaseVariableTable(VariableTable* table);

// Clearing a variable: no text, flag 0.
void ClearVariable(VariableRecord& record);
void ClearAllVariables(VariableTable& table);

// The look-up order: the current macro's locals, the system variables, a macro parameter name
// ("引数..." is created as a flag 0 here), the normal variables. Names longer than 63 bytes are
// never variables. Null when not found.
VariableRecord* FindVariable(ScriptState& state, std::string_view name);
// The record of that name in the table, or a new zeroed record inserted into it; an existing
// string value is cleared first. Null (and fatalError 1) when memory runs out or the name is
// empty or longer than 63 bytes.
VariableRecord* FindOrCreateVariable(VariableTable& table, std::string_view name);
// FindOrCreateVariable, then the value (a copy of v) and the trigger re-evaluation.
VariableRecord* CreateVariable(ScriptState& state, VariableTable& table, std::string_view name,
                               const Value& v);

// Engine-side setters: exact look-up in the table, assignment (or creation) and the triggers.
void SetFlagVar(ScriptState& state, VariableTable& table, std::string_view name, int32_t v);
void SetIntVar(ScriptState& state, VariableTable& table, std::string_view name, int32_t v);
void SetFloatVar(ScriptState& state, VariableTable& table, std::string_view name, float v);
// The stored float, or 0.0 when the variable does not exist or holds no float-sized number
// (an integer is converted rather than read as float bits).
float GetFloatVar(const VariableTable& table, std::string_view name);

// The record's value becomes a copy of v; then its triggers are re-evaluated.
void AssignValue(ScriptState& state, VariableRecord& record, const Value& v);
void AssignInt(ScriptState& state, VariableRecord& record, int32_t v);
void AssignString(ScriptState& state, VariableRecord& record, std::string_view text);

// Hands the variable's triggers to the actions code (nothing while no trigger is attached).
void ReevaluateTriggers(ScriptState& state, VariableRecord& record);

// The macro-local table of the innermost context when it is a macro context, creating it when
// create is set; null otherwise (or when memory runs out, with fatalError 1).
VariableTable* CurrentLocals(ScriptState& state, bool create);

}  // namespace tov
