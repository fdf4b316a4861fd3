// Script variables: look-up across the tables, creation and the engine-side setters.
#include "script/variables.h"

#include <cstring>
#include <new>

#include "base/host.h"
#include "base/sjis.h"
#include "config/script_tables.h"
#include "script/script_state.h"

namespace tov {

namespace {

// "引数", the prefix of macro parameter names.
constexpr char kParameterPrefix[] = "\x88\xf8\x90\x94";

// Copies a name into a NameTable key; false when it is empty or longer than 63 bytes.
bool makeKey(std::string_view name, char (&key)[64]) {
    // 63 bytes is the limit because the key's 64th byte holds the terminating zero.
    if (name.empty() || name.size() > 63) return false;
    std::memcpy(key, name.data(), name.size());
    key[name.size()] = 0;
    // A zero byte inside the name would make a different key than the text it stands for.
    if (std::strlen(key) != name.size()) return false;
    // Nor may the name end inside a double-byte character: the table would store it cut.
    size_t i = 0;
    while (i < name.size()) i += isLeadByte(static_cast<uint8_t>(name[i])) ? 2 : 1;
    // A lead byte at the very end makes the step of 2 overshoot: a 3-byte name ending in one
    // leaves i at 4, not 3, and is refused.
    return i == name.size();
}

// Starts at 1 so that memo entries, whose generation is initialised to 0, do not match before they
// are filled. The counter is shared by every ScriptState.
uint32_t gGeneration = 1;

// FNV-1a hash folded to 0..63, one slot for each entry of variableMemo. Names that collide
// overwrite each other, which costs only a new look-up.
uint32_t memoSlot(std::string_view name) {
    uint32_t h = 2166136261u;
    for (char c : name) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
    return (h ^ (h >> 16)) & 63u;
}

// The look-up itself, in the fixed order of the tables.
VariableRecord* lookUp(ScriptState& state, std::string_view name, const char* key,
                       bool* cacheable) {
    // Passing false keeps a plain look-up from creating a locals table for the macro.
    if (VariableTable* locals = CurrentLocals(state, false)) {
        if (VariableRecord* r = locals->lookup(key, 1)) return r;
    }
    if (VariableRecord* r = state.systemVariables.lookup(key, 1)) return r;
    // A parameter name found in neither table so far is created on first use. The answer is not
    // remembered, so a failed creation is tried again on the next call; after a success the
    // look-ups above find the record.
    if (name.size() >= 4 && std::memcmp(name.data(), kParameterPrefix, 4) == 0) {
        *cacheable = false;
        ScriptContext* ctx = state.contextStack.get();
        // Outside a macro the parameter becomes a system variable. From then on the system look-up
        // finds it inside macros too, unless their locals already hold that name.
        VariableTable* table = &state.systemVariables;
        if (ctx && ctx->isMacro()) {
            table = CurrentLocals(state, true);
            if (!table) return nullptr;
        }
        Value zero;
        zero.setFlag(0);
        return CreateVariable(state, *table, name, zero);
    }
    // Searched last, so a local or system variable hides a normal one of the same name.
    return state.normalVariables.lookup(key, 1);
}

}  // namespace

uint32_t VariableGeneration() {
    return gGeneration;
}

void BumpVariableGeneration() {
    ++gGeneration;
}

void FreeVariableRecords(VariableTable& table) {
    // Makes every remembered record pointer stale, since the memo may point at the records deleted
    // here.
    BumpVariableGeneration();
    for (uint32_t i = 0; i < table.count(); ++i) delete table.at(i);
    table.release();
}

void ReleaseVariableTable(VariableTable* table) {
    if (!table) return;
    FreeVariableRecords(*table);
    delete table;
}

void ClearVariable(VariableRecord& record) {
    record.value.clearToFlag();
}

// The records stay in their table, so pointers to them remain valid and the generation need not
// change. Triggers are not re-evaluated.
void ClearAllVariables(VariableTable& table) {
    for (uint32_t i = 0; i < table.count(); ++i) ClearVariable(*table.at(i));
}

VariableTable* CurrentLocals(ScriptState& state, bool create) {
    // Only the top of the stack counts: while a script context lies above a macro, that macro's
    // locals are out of scope.
    ScriptContext* ctx = state.contextStack.get();
    if (!ctx || !ctx->isMacro() || !ctx->macro) return nullptr;
    MacroRecord* macro = ctx->macro;
    if (!macro->locals && create) {
        macro->locals = new (std::nothrow) VariableTable;
        if (!macro->locals) {
            reportOutOfMemory();
            return nullptr;
        }
        if (state.tables) state.tables->releaseLocals = &ReleaseVariableTable;
        BumpVariableGeneration();
    }
    return macro->locals;
}

VariableRecord* FindVariable(ScriptState& state, std::string_view name) {
    // Checked before the memo is used: the length must fit its uint8_t field and the bytes its
    // 64-byte name.
    if (name.empty() || name.size() > 63) return nullptr;
    ScriptContext* ctx = state.contextStack.get();
    // The macro is part of the memo's key because one name can mean different locals in different
    // macros; it is null in a script context.
    const MacroRecord* scope = ctx && ctx->isMacro() ? ctx->macro : nullptr;
    ScriptState::VariableMemo& m = state.variableMemo[memoSlot(name)];
    if (m.generation == gGeneration && m.scope == scope && m.length == name.size() &&
        std::memcmp(m.name, name.data(), name.size()) == 0) {
        // May be null: a name that was not found is remembered as well, until the generation
        // changes.
        return m.record;
    }
    char key[64];
    if (!makeKey(name, key)) return nullptr;
    bool cacheable = true;
    VariableRecord* r = lookUp(state, name, key, &cacheable);
    if (cacheable) {
        std::memcpy(m.name, name.data(), name.size());
        m.length = static_cast<uint8_t>(name.size());
        m.generation = gGeneration;
        m.scope = scope;
        m.record = r;
    }
    return r;
}

VariableRecord* FindOrCreateVariable(VariableTable& table, std::string_view name) {
    char key[64];
    if (!makeKey(name, key)) return nullptr;
    if (VariableRecord* r = table.lookup(key, 1)) {
        // Only strings are cleared; an existing number keeps its value until the caller assigns a
        // new one.
        if (r->value.type == kTypeString) ClearVariable(*r);
        return r;
    }
    // The table replaces the record of an equal name on insertion; should the look-up's probes
    // miss one, the old record must be kept rather than lost (and leaked).
    if (VariableRecord* r = table.lookupSorted(key)) {
        if (r->value.type == kTypeString) ClearVariable(*r);
        return r;
    }
    auto* record = new (std::nothrow) VariableRecord;
    if (!record) {
        reportOutOfMemory();
        return nullptr;
    }
    // The table has not taken the record when insertion fails, so it is freed here.
    if (!table.insert(key, record)) {
        delete record;
        reportOutOfMemory();
        return nullptr;
    }
    // A new record can change earlier answers: a name remembered as missing now exists, or a new
    // local hides the normal variable remembered for it.
    BumpVariableGeneration();
    return record;
}

// v must not be the string value of the same variable, because FindOrCreateVariable clears an
// existing string before v is copied.
VariableRecord* CreateVariable(ScriptState& state, VariableTable& table, std::string_view name,
                               const Value& v) {
    VariableRecord* r = FindOrCreateVariable(table, name);
    if (!r) return nullptr;
    r->value.assign(v);
    ReevaluateTriggers(state, *r);
    return r;
}

void ReevaluateTriggers(ScriptState& state, VariableRecord& record) {
    // A record with triggers needs the triggers port to be set, as it is used without a check.
    if (record.triggers) state.ports.triggers->checkTriggers(record.triggers);
}

namespace {

// Looks only in the given table, so a macro's local of the same name is neither seen nor changed.
// An unusable name is ignored without a message.
void setNumberVar(ScriptState& state, VariableTable& table, std::string_view name, const Value& v) {
    char key[64];
    if (!makeKey(name, key)) return;
    if (VariableRecord* r = table.lookup(key, 1)) {
        r->value.assign(v);
        ReevaluateTriggers(state, *r);
        return;
    }
    CreateVariable(state, table, name, v);
}

}  // namespace

void SetFlagVar(ScriptState& state, VariableTable& table, std::string_view name, int32_t v) {
    Value value;
    value.setFlag(v);
    setNumberVar(state, table, name, value);
}

void SetIntVar(ScriptState& state, VariableTable& table, std::string_view name, int32_t v) {
    Value value;
    value.setInt(v);
    setNumberVar(state, table, name, value);
}

void SetFloatVar(ScriptState& state, VariableTable& table, std::string_view name, float v) {
    Value value;
    value.setFloat(v);
    setNumberVar(state, table, name, value);
}

float GetFloatVar(const VariableTable& table, std::string_view name) {
    char key[64];
    if (!makeKey(name, key)) return 0.0f;
    const VariableRecord* r = table.lookup(key, 1);
    if (!r) return 0.0f;
    // The type selects the union member to read: integer 1 gives 1.0, while its bits read as a
    // float would give about 1.4e-45.
    switch (r->value.type) {
        case kTypeFloat:
            return r->value.f;
        case kTypeDouble:
            return static_cast<float>(r->value.d);
        case kTypeFlag:
        case kTypeInt:
            return static_cast<float>(r->value.i);
        default:
            return 0.0f;
    }
}

// Works on a record already found, so no look-up is made and the generation stays. Triggers are
// re-evaluated even when the value is unchanged.
void AssignValue(ScriptState& state, VariableRecord& record, const Value& v) {
    record.value.assign(v);
    ReevaluateTriggers(state, record);
}

void AssignInt(ScriptState& state, VariableRecord& record, int32_t v) {
    record.value.setInt(v);
    ReevaluateTriggers(state, record);
}

void AssignString(ScriptState& state, VariableRecord& record, std::string_view text) {
    record.value.setString(text);
    ReevaluateTriggers(state, record);
}

}  // namespace tov
