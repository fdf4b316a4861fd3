// The handlers of the built-in commands that the script layer carries out itself.
#pragma once

namespace tov {

// Variables.
int CmdSetNumber();
int CmdSetSysNumber();
int CmdSetMacroNumber();
int CmdNumber();
int CmdIfNumber();
int CmdRandomNumber();
int CmdSetSymbol();
int CmdGetStrLen();
int CmdSetOnListStr();
int CmdSetOnCalListNumber();
int CmdString();

// Waits, jumps and modes.
int CmdClick();
int CmdTime();
int CmdJump();
int CmdIfJump();
int CmdRandomJump();
int CmdSceneName();
int CmdScriptEnd();
int CmdScriptReset();
int CmdSkipOn();
int CmdSkipOff();
int CmdAutoOn();
int CmdAutoOff();
int CmdLock();
int CmdUnlock();
int CmdLockSelect();
int CmdUnlockSelect();
int CmdNoSave();
int CmdClearInterseptMacro();

}  // namespace tov
