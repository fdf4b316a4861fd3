// The assignment check shared by the variable commands.
#pragma once

#include <string>

namespace tov {

struct ScriptState;

// Assignment scopes.
enum AssignScope : int {
    kScopeNormal = 1,    // create a missing name in the normal variables
    kScopeExisting = 2,  // the variable must exist
    kScopeSystem = 3,    // create in the system variables; an existing one is left unchanged
    kScopeMacro = 4,     // create in the macro's locals; an existing one is left unchanged
};

// Checks that text is an assignment to a variable of the scope, creating the variable as the
// scope says. For scopes 3 and 4 an existing variable (or, for 4, no macro context) makes text
// be cut after the name so that evaluating it changes nothing. 1 or 0.
int CheckAssignment(ScriptState& state, std::string& text, int scope);

}  // namespace tov
