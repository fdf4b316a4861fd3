// Script values as the engine's files keep them: the stored form of a variable record and the
// value a stored variable gives back.
#pragma once

#include "data/stored_variable.h"
#include "script/value.h"
#include "script/variables.h"

namespace tov {

// The record's name, type and text, or the first 32 bits of its number. A double is kept as the
// nearest float.
StoredVariable StoredOf(const VariableRecord& record);
// The stored variable as a value; a number's upper 32 bits are 0.
Value ValueOf(const StoredVariable& stored);

}  // namespace tov
