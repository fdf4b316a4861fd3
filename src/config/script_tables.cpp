// The define and macro tables: ownership of their records and the define insertion.
#include "config/script_tables.h"

#include <cstring>

#include "base/host.h"
#include "config/field_copy.h"

namespace tov {

ScriptTables::~ScriptTables() {
    clear();
}

DefineEntry* ScriptTables::findDefine(const char* name) {
    char key[kDefineNameSize];
    copyFieldText(key, sizeof key, name);
    return defines.lookup(key, 1);
}

MacroRecord* ScriptTables::findMacro(const char* name) {
    char key[kMacroNameSize];
    copyFieldText(key, sizeof key, name);
    return macros.lookup(key, 1);
}

int ScriptTables::define(const char* name, const char* value, size_t valueLength) {
    if (!name || !value || valueLength == 0) return 1;
    char key[kDefineNameSize];
    if (copyFieldText(key, sizeof key, name) == 0) return 1;
    if (DefineEntry* existing = defines.lookup(key, 1)) {
        existing->value.assign(value, valueLength);
        return 1;
    }
    auto entry = std::make_unique<DefineEntry>();
    entry->value.assign(value, valueLength);
    if (!defines.insert(key, entry.get())) {
        host().fatalError = 1;
        return 0;
    }
    entry.release();  // the table's slot now holds it; clear() frees it
    return 1;
}

void ScriptTables::clear() {
    for (uint32_t i = 0; i < defines.count(); ++i) delete defines.at(i);
    defines.release();
    for (uint32_t i = 0; i < macros.count(); ++i) {
        MacroRecord* record = macros.at(i);
        if (record->locals && releaseLocals) releaseLocals(record->locals);
        delete record;
    }
    macros.release();
}

}  // namespace tov
