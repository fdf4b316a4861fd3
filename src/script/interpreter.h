// The interpreter: the context stack, the per-frame loop, commands, macro calls and scripts.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "script/command_context.h"
#include "script/script_state.h"

namespace tov {

// Before pacing and composition: runs queued intercept macros and a pending load. 1 when the
// frame is finished.
int InterpreterPreStep(ScriptState& state);
// At the end of the frame: runs commands until one ends the frame. 0 when the script has ended
// (no context, ScriptEnd, or a command error).
int InterpreterLoop(CommandContext& context);
// The command whose name begins the text at the context's position (a leading '#' skipped; the
// longest name wins); *consumed gets the bytes it takes. Null when none. Answers are remembered
// per position of the context's text until the command table changes.
CommandEntry* FindCommandAt(ScriptState& state, ScriptContext& ctx, size_t* consumed);
// 1 when a command was started at the current position, else 0.
int StartCommand(ScriptState& state);
// 0 no command or it finished and the next follows in this frame; 1 the frame ends; 3 stop.
int ContinueCommand(CommandContext& context);
// Shows ""%s命令"のエラーです" for slot (null: the running command), sets "SystemReset" and
// the stop code 2.
void ReportCommandError(ScriptState& state, CommandEntry* slot);

// A new context for a script file or (a name without '.') a macro; null when none is found.
std::unique_ptr<ScriptContext> OpenScriptContext(ScriptState& state, std::string_view name);
// Opens name on top of the stack at its scene 0; 1, or 0 with the stack unchanged.
int PushScript(ScriptState& state, std::string_view name);
// Moves the innermost context to scene index of its own list (ignored when out of range).
void JumpToScene(ScriptState& state, int32_t sceneIndex);

std::unique_ptr<ScriptContext> MacroContext(ScriptState& state, MacroRecord* macro);
// Pushes a context for macro; 0 when the macro already runs somewhere on the stack.
int PushMacro(ScriptState& state, MacroRecord* macro);
// A macro call at the current position: binds its arguments, pushes it and returns the command
// its text begins with (null when none, or when there is no macro call here).
CommandEntry* CallMacroAt(ScriptState& state);
void BindParameters(ScriptState& state, std::string_view arguments, MacroRecord* macro);
void ClearParameters(ScriptState& state, MacroRecord* macro);
// Appends macro to the intercept queue (once); its position in the queue.
int QueueMacro(ScriptState& state, MacroRecord* macro);

// True when the read-skip option is on and the text at hand has been executed before.
bool ReadSkipActive(const ScriptState& state);
// Raises the furthest position of the current scene to the innermost context's position.
void UpdateFurthest(ScriptState& state);
// Sets SKIPMODE to skipMode when that system variable exists.
void PublishSkipMode(ScriptState& state);
// Marks this frame's input as clicked (keys 0x1000, 0x2000, pointer button 0).
void MarkInputClicked(ScriptState& state);

void ResetScriptState(ScriptState& state);
void ReturnToTitle(ScriptState& state);

// Makes tables the state's define and macro tables and lets them free macro locals.
void AttachScriptTables(ScriptState& state, ScriptTables* tables);

// The handlers of Null/Start/Macro/EndMacro/Define and of End.
int CmdNothing(CommandContext& context);
int CmdEnd(CommandContext& context);

}  // namespace tov
