// The motion and animation script commands and their registration.
#pragma once

#include "script/command_context.h"

namespace tov {

struct CommandTable;

// Installs SetSprMtn and SetSprAnm into a table that RegisterBuiltinCommands filled.
void RegisterMotionCommands(CommandTable& commands);

int CmdSetSprMtn(CommandContext& context);
int CmdSetSprAnm(CommandContext& context);

}  // namespace tov
