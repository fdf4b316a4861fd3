// The handlers of the built-in commands that the script layer carries out itself.
#pragma once

#include "script/command_context.h"

namespace tov {

// Variables.
int CmdSetNumber(CommandContext& context);
int CmdSetSysNumber(CommandContext& context);
int CmdSetMacroNumber(CommandContext& context);
int CmdNumber(CommandContext& context);
int CmdIfNumber(CommandContext& context);
int CmdRandomNumber(CommandContext& context);
int CmdSetSymbol(CommandContext& context);
int CmdGetStrLen(CommandContext& context);
int CmdSetOnListStr(CommandContext& context);
int CmdSetOnCalListNumber(CommandContext& context);
int CmdString(CommandContext& context);

// Waits, jumps and modes.
int CmdClick(CommandContext& context);
int CmdTime(CommandContext& context);
int CmdJump(CommandContext& context);
int CmdIfJump(CommandContext& context);
int CmdRandomJump(CommandContext& context);
int CmdSceneName(CommandContext& context);
int CmdScriptEnd(CommandContext& context);
int CmdScriptReset(CommandContext& context);
int CmdSkipOn(CommandContext& context);
int CmdSkipOff(CommandContext& context);
int CmdAutoOn(CommandContext& context);
int CmdAutoOff(CommandContext& context);
int CmdLock(CommandContext& context);
int CmdUnlock(CommandContext& context);
int CmdLockSelect(CommandContext& context);
int CmdUnlockSelect(CommandContext& context);
int CmdNoSave(CommandContext& context);
int CmdClearInterseptMacro(CommandContext& context);

// Dialog commands (dialog_commands.cpp).
int CmdMessageBox(CommandContext& context);
// Step 0 reads four arguments and fails unless the fourth names an existing variable. Once the
// window has closed the dialog, that variable gets flag 1 when the exchange's text is not empty,
// else flag 0.
int CmdGetYesNoMessage(CommandContext& context);
// The kind argument picks the answer: NUMBER stores an integer, FLOAT a float, neither a text. An
// empty text is stored as flag 0, not as an empty string.
int CmdGetStringMessage(CommandContext& context);
// Looks for AUTOSETTING before HERONAME, in any letter case; another argument fails the command.
// No variable is written.
int CmdApearMenu(CommandContext& context);

}  // namespace tov
