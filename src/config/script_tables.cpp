// The define and macro tables: ownership of their records and the define insertion.
#include "config/script_tables.h"

#include <cstring>

#include "base/host.h"
#include "config/field_copy.h"

namespace tov {

// Keeps the define and macro tables together with the vectors that own their records: the tables
// find a record by name, the vectors hold the unique_ptrs. define() and addMacro() insert into a
// table first and hand ownership to the vector only once the insert has succeeded. clear(), which
// the destructor runs, releases both tables before it destroys the records they refer to.
ScriptTables::~ScriptTables() {
    clear();
}

namespace {

template <class Record>
Record* findExact(const NameTable<Record>& table, const char* key) {
    if (Record* record = table.lookup(key, 1)) return record;
    // The scan follows each failed look-up, so asking for an absent name costs one compare per
    // record.
    for (uint32_t i = 0; i < table.count(); ++i) {
        if (compareNames(key, table.at(i)->name) == 0) return table.at(i);
    }
    return nullptr;
}

}  // namespace

DefineEntry* ScriptTables::findDefine(const char* name) {
    char key[kDefineNameSize];
    copyFieldText(key, sizeof key, name);
    return findExact(defines, key);
}

MacroRecord* ScriptTables::findMacro(const char* name) {
    char key[kMacroNameSize];
    copyFieldText(key, sizeof key, name);
    return findExact(macros, key);
}

int ScriptTables::define(const char* name, const char* value, size_t valueLength) {
    if (!name || !value || valueLength == 0) return 1;
    char key[kDefineNameSize];
    if (copyFieldText(key, sizeof key, name) == 0) return 1;
    if (DefineEntry* existing = findExact(defines, key)) {
        existing->value.assign(value, valueLength);
        return 1;
    }
    auto entry = std::make_unique<DefineEntry>();
    entry->value.assign(value, valueLength);
    if (!defines.insert(key, entry.get())) {
        reportOutOfMemory();
        return 0;
    }
    ownedDefines_.push_back(std::move(entry));
    return 1;
}

MacroRecord* ScriptTables::addMacro(const char* name, std::unique_ptr<MacroRecord> record) {
    MacroRecord* stored = macros.insert(name, record.get());
    if (!stored) {
        reportOutOfMemory();
        return nullptr;
    }
    ownedMacros_.push_back(std::move(record));
    return stored;
}

void ScriptTables::clear() {
    defines.release();
    macros.release();
    ownedDefines_.clear();
    // Locals have to go before the records, because the only pointer to them kept here is lost
    // with the MacroRecord.
    for (const auto& record : ownedMacros_) {
        if (record->locals && releaseLocals) releaseLocals(record->locals);
    }
    ownedMacros_.clear();
}

}  // namespace tov
