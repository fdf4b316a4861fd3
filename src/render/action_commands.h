// The action script commands and their registration into the command table.
#pragma once

#include "script/command_context.h"

namespace tov {

struct CommandTable;

// Installs SetAction, DelAction, SetRunAction, RunAction, DelRunAction and ActionWait into a
// table that RegisterBuiltinCommands filled. The handlers fail without a render state.
void RegisterActionCommands(CommandTable& commands);

int CmdSetAction(CommandContext& context);
int CmdDelAction(CommandContext& context);
int CmdSetRunAction(CommandContext& context);
int CmdRunAction(CommandContext& context);
int CmdDelRunAction(CommandContext& context);
int CmdActionWait(CommandContext& context);

}  // namespace tov
