// The interpreter: the context stack, the per-frame loop, commands, macro calls and scripts.
#include "script/interpreter.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "base/buffer_pool.h"
#include "base/host.h"
#include "base/message.h"
#include "config/preprocess.h"
#include "config/script_tables.h"
#include "platform/platform.h"
#include "script/arguments.h"
#include "script/command_reference.h"
#include "script/expression.h"
#include "script/script_loader.h"
#include "script/script_position.h"
#include "script/script_scan.h"
#include "script/variables.h"

namespace tov {

namespace {

// "\"%s命令\"のエラーです"
constexpr char kCommandErrorFormat[] =
    "\"%s\x96\xbd\x97\xdf\"\x82\xcc\x83\x47\x83\x89\x81\x5b\x82\xc5\x82\xb7";

// Counts only up to the first NUL, so a script with a NUL inside ends there even if the string
// holds more. Each position check against length relies on this count.
uint32_t textLength(const std::string& text) {
    size_t n = std::strlen(text.c_str());
    return static_cast<uint32_t>(n);
}

void skipBlanksAt(ScriptContext& ctx) {
    while (ctx.pos < ctx.length && isScriptBlank(ctx.text[ctx.pos])) ++ctx.pos;
}

// Takes ownership of the context and makes it the top; the previous top becomes its next. The
// depth and the current scene change in the same step, because UpdateFurthest pairs the current
// scene with the top context's position. The depth limit is not tested here: PushMacro and
// PushScript do that first.
void pushContext(ScriptState& state, std::unique_ptr<ScriptContext> ctx) {
    ctx->next = std::move(state.contextStack);
    state.contextStack = std::move(ctx);
    ++state.contextDepth;
    ScriptContext& top = *state.contextStack;
    state.setCurrentScene(top.sceneList(), top.scene);
}

}  // namespace

// Looks up the command at the context's position through a memo of 32 slots, chosen by the low
// five bits of the position: 5, 37 and 69 share slot 5, and the latest lookup wins. A slot counts
// only if both position and command generation match, so a change of generation makes old entries
// void. The text is not part of the key, so it must stay the same for the context's life.
CommandEntry* FindCommandAt(ScriptState& state, ScriptContext& ctx, size_t* consumed) {
    ScriptContext::LookupMemo& m = ctx.memo[ctx.pos & 31];
    if (m.pos == ctx.pos && m.generation == state.commands.generation) {
        *consumed = m.consumed;
        return m.entry;
    }
    CommandEntry* entry = state.commands.FindCommandPrefix(ctx.at(), consumed);
    m.pos = ctx.pos;
    m.generation = state.commands.generation;
    // A miss is remembered too, with a null entry and 0 consumed, so plain text at this position
    // is not searched again. Callers advance by the consumed count only when an entry came back.
    m.consumed = entry ? static_cast<uint32_t>(*consumed) : 0;
    m.entry = entry;
    return entry;
}

namespace {

// Sets or clears the waiting bit to suit the command. InterpreterPreStep serves queued macros and
// loads only while that bit is set, so the bit must follow each change of the current command.
void waitingFor(ScriptState& state, const CommandEntry* cmd) {
    if (cmd && (cmd->flags & kCmdWaiting)) {
        state.status |= kStatusWaiting;
    } else {
        state.status &= ~kStatusWaiting;
    }
}

}  // namespace

void AttachScriptTables(ScriptState& state, ScriptTables* tables) {
    state.tables = tables;
    // The tables are given the function that frees macro locals, since BindParameters allocates
    // those with a plain new and the macro record holds only the pointer.
    if (tables) tables->releaseLocals = &ReleaseVariableTable;
}

int CmdNothing(CommandContext&) {
    return kCommandFinished;
}

void MarkInputClicked(ScriptState& state) {
    state.input.keysPressed |= kKeyClickA | kKeyClickB;
    state.input.buttonsPressed |= 1;
}

void PublishSkipMode(ScriptState& state) {
    if (VariableRecord* r = state.systemVariables.lookup("SKIPMODE", 1)) {
        AssignInt(state, *r, state.skipMode);
    }
}

// Raises the scene's high-water mark, counted in bytes from the scene's start: offset 100 and
// position 150 give 50. The mark never falls here, so jumping back keeps it. A position before the
// scene is left out, as the unsigned subtraction would wrap to a huge distance.
void UpdateFurthest(ScriptState& state) {
    SceneRecord* scene = state.currentScene();
    ScriptContext* ctx = state.contextStack.get();
    if (!scene || !ctx || ctx->pos < scene->offset) return;
    uint32_t d = ctx->pos - scene->offset;
    if (scene->furthest < d) scene->furthest = d;
}

// Tells whether the text being run was passed before. Option bit 0 must be set and bit 1 clear.
// Macros on top are passed over, so the script that called them decides.
bool ReadSkipActive(const ScriptState& state) {
    if ((state.skipOptions & 0x1) == 0 || (state.skipOptions & 0x2) != 0) return false;
    const ScriptContext* ctx = state.contextStack.get();
    while (ctx && ctx->isMacro()) ctx = ctx->next.get();
    if (!ctx) return false;
    const SceneRecord* scene = SceneAt(ctx->sceneList(), ctx->scene);
    if (!scene) return false;
    // The comparison is strict because InterpreterLoop raises the mark just before asking: with
    // offset 100 and mark 50, position 149 counts as read and 150 as new. The sum is made in 64
    // bits so that it cannot wrap.
    return static_cast<uint64_t>(ctx->pos) <
           static_cast<uint64_t>(scene->offset) + static_cast<uint64_t>(scene->furthest);
}

// Reports a failed command and marks the game as ending through fatalError 2, which
// ContinueCommand and InterpreterLoop test to stop running. A null slot means the current command;
// StartCommand passes its slot because the current command is still the previous one at that
// point.
void ReportCommandError(ScriptState& state, CommandEntry* slot) {
    if (!slot) slot = state.currentCommand;
    char message[256];
    std::snprintf(message, sizeof message, kCommandErrorFormat, slot ? slot->name : "");
    // The engine's text names only the command; the author also needs where and why.
    std::string cause = state.errorCause;
    // A cause set by the command itself comes first. Without one, the argument form from the
    // reference is shown as the likely reason, and a command with no such form gets the general
    // sentence.
    if (cause.empty() && slot) {
        const CommandReference* ref = findCommandReference(slot->name);
        cause = ref && *ref->arguments
                    ? std::string("its arguments are missing or wrong (") + ref->arguments + ")"
                    : "the command failed";
    }
    const std::string position = CommandPosition(state);
    const std::string detail = (position.empty() ? "" : position + ": ") + "#" +
                               platform::sjisToUtf8(slot ? slot->name : "") + ": " + cause;
    // The detail is UTF-8 for the author's notice but the engine's message is Shift-JIS, so the
    // detail is converted before the two are joined.
    const std::string shown = message + std::string("\n") + platform::utf8ToSjis(detail);
    authorNotice(detail);
    state.errorCause.clear();
    showMessage(shown.c_str(), "ScriptError", kMessageOk);
    SetFlagVar(state, state.systemVariables, "SystemReset", 1);
    host().fatalError = 2;
    state.status &= ~(kStatusWaiting | kStatusMissingPicture);
    state.step = 0;
    state.argsPresent = 0;
}

// Builds a context with its own copy of the macro's body, without pushing it. Returns null when
// memory runs out, after reporting it.
std::unique_ptr<ScriptContext> MacroContext(ScriptState& state, MacroRecord* macro) {
    auto ctx = std::unique_ptr<ScriptContext>(new (std::nothrow) ScriptContext);
    if (!ctx) {
        reportOutOfMemory();
        return nullptr;
    }
    ctx->text = macro->body;
    ctx->length = textLength(ctx->text);
    ctx->macro = macro;
    ctx->flags = 1;
    ctx->scene = SceneAt(macro->sceneInfo.get(), 0) ? 0 : -1;
    // Leading blanks are skipped here because CallMacroAt and InterpreterPreStep look for a
    // command right after the push, before InterpreterLoop has a chance to skip them.
    skipBlanksAt(*ctx);
    (void)state;
    return ctx;
}

// Returns 1 when the macro was pushed, 0 when it was refused: a null macro, a full stack, or a
// macro already anywhere on the stack. The last rule stops direct and indirect recursion; a macro
// has just one table of locals, which two running calls would have to share.
int PushMacro(ScriptState& state, MacroRecord* macro) {
    if (!macro) return 0;
    for (ScriptContext* c = state.contextStack.get(); c; c = c->next.get()) {
        if (c->isMacro() && c->macro == macro) return 0;
    }
    if (state.contextDepth >= kMaxContexts) return 0;
    auto ctx = MacroContext(state, macro);
    if (!ctx) return 0;
    pushContext(state, std::move(ctx));
    return 1;
}

// Opens a context for a macro or a script file. A name without a dot is tried as a macro first and
// falls through to the loader if none matches; a name with a dot goes straight to the loader. Null
// means that nothing could be opened, and the stack is untouched either way.
std::unique_ptr<ScriptContext> OpenScriptContext(ScriptState& state, std::string_view name) {
    if (name.find('.') == std::string_view::npos) {
        if (state.tables && !name.empty() && name.size() < 4096) {
            std::string key(name);
            if (MacroRecord* m = state.tables->macros.lookup(key.c_str(), 0)) {
                return MacroContext(state, m);
            }
        }
    }
    LoadedScript loaded;
    if (!LoadScriptText(state, name, &loaded)) return nullptr;
    auto ctx = std::unique_ptr<ScriptContext>(new (std::nothrow) ScriptContext);
    if (!ctx) {
        reportOutOfMemory();
        return nullptr;
    }
    ctx->text = std::move(loaded.text);
    ctx->length = textLength(ctx->text);
    ctx->info = loaded.info;
    ctx->lines = std::move(loaded.lines);
    ctx->scene = SceneAt(ctx->info, 0) ? 0 : -1;
    return ctx;
}

int PushScript(ScriptState& state, std::string_view name) {
    // Tested before opening, so a full stack costs no loading of the script.
    if (state.contextDepth >= kMaxContexts) return 0;
    auto ctx = OpenScriptContext(state, name);
    if (!ctx) return 0;
    pushContext(state, std::move(ctx));
    ScriptContext& top = *state.contextStack;
    if (SceneRecord* scene = SceneAt(top.sceneList(), top.scene)) {
        // Execution starts at the first scene, not at byte 0; text before it is passed over. The
        // offset is held to the text's length, so a scene table that reaches beyond the text
        // leaves the context at its end.
        top.pos = scene->offset <= top.length ? scene->offset : top.length;
    } else {
        top.pos = 0;
    }
    return 1;
}

// Moves the top context to another scene of the same script. The furthest mark is taken first,
// while position and current scene still belong to the scene being left. An index without a scene
// changes nothing else.
void JumpToScene(ScriptState& state, int32_t sceneIndex) {
    UpdateFurthest(state);
    ScriptContext* ctx = state.contextStack.get();
    if (!ctx) return;
    SceneRecord* scene = SceneAt(ctx->sceneList(), sceneIndex);
    if (!scene) return;
    ctx->pos = scene->offset <= ctx->length ? scene->offset : ctx->length;
    ctx->scene = sceneIndex;
    state.setCurrentScene(ctx->sceneList(), sceneIndex);
}

// Evaluates the arguments one by one into the macro's numbered parameters, starting at 1. The
// table of locals is made on the first call and kept for later ones, so values from an earlier
// call must be overwritten or cleared.
void BindParameters(ScriptState& state, std::string_view args, MacroRecord* macro) {
    if (!macro->locals) {
        macro->locals = new (std::nothrow) VariableTable;
        if (!macro->locals) {
            reportOutOfMemory();
            return;
        }
        if (state.tables) state.tables->releaseLocals = &ReleaseVariableTable;
        BumpVariableGeneration();
    }
    VariableTable& locals = *macro->locals;
    int n = 1;
    size_t pos = 0;
    std::string arg;
    while (pos != std::string_view::npos && pos < args.size()) {
        size_t end = ArgumentEnd(args, pos);
        size_t len = end - pos;
        // An empty argument or one over 255 bytes ends the binding; it and those after it get no
        // value, and the loop below clears their old ones.
        if (len == 0 || len > 255) break;
        arg.clear();
        for (size_t i = pos; i < end; ++i) {
            if (args[i] != '\r') arg.push_back(args[i]);
        }
        // Steps over the separator. For an argument block of 5 bytes with the separator at 2, the
        // next argument starts at 3; when that one ends at 5, npos ends the loop.
        pos = end < args.size() ? end + 1 : std::string_view::npos;
        VariableRecord* r = FindOrCreateVariable(locals, ParameterName(n));
        if (!r) {
            reportOutOfMemory();
            ++n;
            continue;
        }
        Value v;
        EvaluateExpression(state, arg, &v);
        r->value.assign(v);
        ++n;
    }
    // Clears parameters left over from a call with more arguments. After a call with four, a call
    // with two arrives here with n at 3, clears 3 and 4, and stops at 5, which does not exist.
    for (;; ++n) {
        VariableRecord* r = locals.lookup(ParameterName(n).c_str(), 1);
        if (!r) break;
        ClearVariable(*r);
    }
}

// Serves a call without an argument block, so the macro does not see the values of its previous
// call. Parameters are created in order from 1, so the first missing number ends the search.
void ClearParameters(ScriptState& state, MacroRecord* macro) {
    (void)state;
    if (!macro->locals) return;
    for (int n = 1;; ++n) {
        VariableRecord* r = macro->locals->lookup(ParameterName(n).c_str(), 1);
        if (!r) break;
        ClearVariable(*r);
    }
}

// Runs the macro call at the top context's position and returns the first command found after it,
// already stepped over. Null means the text there is neither a command nor a known macro; the top
// may by then be a macro's context, so callers must fetch it again.
CommandEntry* CallMacroAt(ScriptState& state) {
    // A macro whose text begins with another macro call goes on to that call; a loop rather
    // than recursion, so that a long run of refused calls cannot exhaust the stack.
    for (;;) {
        ScriptContext* ctx = state.contextStack.get();
        if (!ctx || !state.tables) return nullptr;
        const char* at = ctx->at();
        if (at[0] != '#') return nullptr;
        MacroRecord* macro = state.tables->macros.lookup(at + 1, 0);
        if (!macro) return nullptr;
        ctx->pos += 1 + static_cast<uint32_t>(std::strlen(macro->name));
        if (ctx->pos > ctx->length) ctx->pos = ctx->length;
        // An ordinary call has nothing to resume. Clearing these drops what InterpreterPreStep may
        // have saved for a push that was refused; otherwise CmdEnd would take this macro for an
        // interruption and bring back an old command.
        ctx->savedCommand = nullptr;
        ctx->savedStep = 0;
        // The arguments stand in the caller's text, so they are read and bound before the push
        // changes the top context.
        if (ReadArgumentBlock(state, *ctx)) {
            BindParameters(state, state.argBuffer, macro);
        } else {
            ClearParameters(state, macro);
        }
        // The result is not needed: after a refused push the top is still the caller, already past
        // the call, and the search goes on with the text that follows.
        PushMacro(state, macro);
        ScriptContext* top = state.contextStack.get();
        size_t consumed = 0;
        if (CommandEntry* slot = FindCommandAt(state, *top, &consumed)) {
            top->pos += static_cast<uint32_t>(consumed);
            return slot;
        }
    }
}

// Starts whatever stands at the top context's position: a command, a macro call or plain text. It
// reads the arguments and marks the command pending, but the handler runs only in ContinueCommand.
// Returns 0 if nothing was started.
int StartCommand(ScriptState& state) {
    ScriptContext* ctx = state.contextStack.get();
    if (!ctx) return 0;
    state.commandStart = ctx->pos;
    state.commandContext = ctx;
    state.errorCause.clear();
    size_t consumed = 0;
    CommandEntry* slot = FindCommandAt(state, *ctx, &consumed);
    if (slot) {
        ctx->pos += static_cast<uint32_t>(consumed);
    } else {
        slot = CallMacroAt(state);
    }
    ctx = state.contextStack.get();
    if (!slot) {
        if (!state.textCommand) state.textCommand = state.commands.FindCommandByName("#Text");
        MessageWindowPort& w = *state.ports.messageWindow;
        if (!w.present() || !state.textCommand) return 0;
        const char* start = ctx->at();
        // The window takes as much text as it wants and returns where it stopped. That pointer is
        // accepted only inside this context's text, since the new position is computed from it.
        const char* p = w.appendText(start);
        if (!p || p < start || p > ctx->text.c_str() + ctx->length) return 0;
        ctx->pos = static_cast<uint32_t>(p - ctx->text.c_str());
        state.status |= kStatusWaiting;
        state.currentCommand = state.textCommand;
        state.commandPending = 1;
        if (state.ports.observer) state.ports.observer->commandStarted(state, *state.textCommand);
        return 1;
    }
    if (!ReadArgumentBlock(state, *ctx)) {
        state.argCursor = std::string::npos;
        state.argsPresent = 0;
        if (slot->flags & kCmdNeedsArgs) {
            SetCommandErrorCause(state, "no arguments in brackets after the command");
            ReportCommandError(state, slot);
            return 0;
        }
    }
    waitingFor(state, slot);
    state.currentCommand = slot;
    state.commandPending = 1;
    if (state.ports.observer) state.ports.observer->commandStarted(state, *slot);
    return 1;
}

// Runs the pending command one step. Returns 0 when the loop may start the next command, 1 when
// the frame should end here, and 3 when the loop must stop. A running effect comes first: the
// command is not called until the sprites are idle, nor in the call that notices it.
int ContinueCommand(CommandContext& context) {
    ScriptState& state = context.script;
    if (state.effectRunning == 1) {
        if (state.ports.presentation->anySpriteBusy()) return 1;
        state.effectRunning = 0;
        return 1;
    }
    if (state.commandPending == 0) return 0;
    CommandEntry* cmd = state.currentCommand;
    if (!cmd || (!cmd->handler && !cmd->moduleHandler)) {
        state.commandPending = 0;
        return 0;
    }
    int r = cmd->moduleHandler ? state.ports.modules->runModuleCommand(state, *cmd)
                               : cmd->handler(context);
    if (state.status & kStatusMissingPicture) {
        ReportCommandError(state, nullptr);
        if (host().fatalError == 2) return 3;
    }
    if (r == kCommandRunning) return 1;
    if (r == kCommandFailed) {
        ReportCommandError(state, nullptr);
        if (host().fatalError == 2) return 3;
    }
    if (r == kCommandStop) return 3;
    state.status &= ~kStatusWaiting;
    state.step = 0;
    state.argsPresent = 0;
    state.commandPending = 0;
    // The current command is read again because the handler may have replaced it. CmdEnd leaves it
    // null after an ordinary macro call, which gives 0, so the caller's next command can start in
    // the same frame.
    if (state.currentCommand && !(state.currentCommand->flags & kCmdContinues)) return 1;
    return 0;
}

// Runs commands until one ends the frame, returning 1, or until there is nothing to run, a stop or
// an error, returning 0. Each pass first continues the pending command and then starts a new one,
// whose handler is first called in the next pass.
int InterpreterLoop(CommandContext& context) {
    ScriptState& state = context.script;
    if (!state.contextStack) return 0;
    if (!state.endCommand) state.endCommand = state.commands.FindCommandByName("#End");
    for (uint64_t pass = 0; pass < state.maxPassesPerFrame; ++pass) {
        if (platform::Event* lock = host().fileSignal.get()) {
            lock->wait();
            lock->set();
        }
        int r = ContinueCommand(context);
        if (r == 1) {
            // While the status is locked, a command that would wait is fed clicks and called again
            // at once instead of ending the frame. The pass limit bounds this if the command never
            // finishes.
            if (state.status & kStatusLocked) {
                MarkInputClicked(state);
                MessageWindowPort& w = *state.ports.messageWindow;
                if (w.present()) w.setClickSeen(true);
                continue;
            }
            return 1;
        }
        if (r == 3) return 0;
        ScriptContext* ctx = state.contextStack.get();
        if (!ctx) return 0;
        skipBlanksAt(*ctx);
        if (ctx->pos >= ctx->length) {
            // The end of the text acts as an #End command: it is made pending here and the next
            // pass runs it, so macros and scripts need no closing command of their own.
            state.currentCommand = state.endCommand;
            state.commandPending = state.endCommand ? 1 : 0;
            state.status &= ~kStatusWaiting;
            if (!state.endCommand) return 0;
            if (state.status & kStatusLocked) MarkInputClicked(state);
            continue;
        }
        if (!StartCommand(state)) {
            // A command error ends the game after this frame; running on would only act on
            // text the author did not mean to run.
            if (host().fatalError != 0) return 0;
            ctx = state.contextStack.get();
            // Nothing could be started here, so one byte is skipped; without this the next pass
            // would meet the same position again.
            if (ctx && ctx->pos < ctx->length) ++ctx->pos;
        }
        UpdateFurthest(state);
        if (state.status & kStatusLocked) {
            MarkInputClicked(state);
            continue;
        }
        uint32_t f = state.currentCommand ? state.currentCommand->flags : 0;
        if (f & kCmdEndsFrame) return 1;
        if (!(f & kCmdTextWait)) continue;
        // Text normally ends the frame so that it appears gradually. The fast key, skip mode, text
        // already read, or a message speed of 0 lets the loop go on at once.
        if ((state.input.keysDown & kKeyFastText) || (state.skipMode & 1) ||
            ReadSkipActive(state) || state.messageSpeed == 0) {
            continue;
        }
        return 1;
    }
    // A script that never ends a frame still gives the window its turn.
    return 1;
}

// Ends the top context and returns to the one below. If a macro had interrupted a command, that
// command and its step are restored: one stopped at step 3 goes on at step 3.
int CmdEnd(CommandContext& context) {
    ScriptState& state = context.script;
    UpdateFurthest(state);
    ScriptContext* ctx = state.contextStack.get();
    if (!ctx) return kCommandStop;
    bool resume = ctx->isMacro() && ctx->next && ctx->next->savedCommand;
    std::unique_ptr<ScriptContext> ending = std::move(state.contextStack);
    // The rest of the stack is detached first, because destroying a context also destroys all it
    // still owns through next.
    state.contextStack = std::move(ending->next);
    ending.reset();
    --state.contextDepth;
    state.setCurrentScene(nullptr, -1);
    if (!state.contextStack) {
        // Nothing is left to run; a script pushed later must not begin by ending again.
        state.currentCommand = nullptr;
        state.commandPending = 0;
        state.status &= ~kStatusWaiting;
        return kCommandStop;
    }
    ScriptContext& top = *state.contextStack;
    state.setCurrentScene(top.sceneList(), top.scene);
    state.currentCommand = top.savedCommand;
    state.step = top.savedStep;
    state.commandPending = state.currentCommand ? 1 : 0;
    waitingFor(state, state.currentCommand);
    // The saved command is given back once; a stale one must not come back after a later macro.
    top.savedCommand = nullptr;
    top.savedStep = 0;
    // A resumed command must report running: on finished, ContinueCommand would clear the step and
    // the pending mark just restored.
    return resume ? kCommandRunning : kCommandFinished;
}

// Queues a macro for InterpreterPreStep and returns its index. A macro already queued keeps its
// first index. With the queue full at 65535 entries, the last index, 65534, is returned and the
// macro is not added.
int QueueMacro(ScriptState& state, MacroRecord* macro) {
    for (uint16_t i = 0; i < state.interceptCount; ++i) {
        if (state.interceptMacros[i] == macro) return i;
    }
    if (state.interceptCount == UINT16_MAX) return state.interceptCount - 1;
    // Clearing the queue resets only the count, so the vector can still hold old entries; these
    // are overwritten before it grows.
    if (state.interceptMacros.size() > state.interceptCount) {
        state.interceptMacros[state.interceptCount] = macro;
    } else {
        state.interceptMacros.push_back(macro);
    }
    state.status |= kStatusInterceptQueued;
    return state.interceptCount++;
}

namespace {

void clearInterceptState(ScriptState& state) {
    state.interceptCount = 0;
    state.loadRequest = 0;
    state.status &= ~(kStatusInterceptQueued | kStatusLoadRequested);
}

}  // namespace

// Serves pending loads and queued macros, but only while a command is waiting. Returns 1 when a
// load was attempted and a frame presented, otherwise 0.
int InterpreterPreStep(ScriptState& state) {
    if (!(state.status & kStatusWaiting) || (state.interceptCount == 0 && state.loadRequest == 0)) {
        return 0;
    }
    if (state.status & kStatusLoadRequested) {
        int r = state.ports.persistence->runPendingLoad();
        // A load that returns 0 also drops the queued macros. With another result the request
        // stays and is tried again on the next call.
        if (r == 0) clearInterceptState(state);
        state.ports.host->presentFrame();
        return 1;
    }
    // The queue is left as it is here, so its macros run once the selection lock is gone.
    if (state.status & kStatusSelectLocked) return 0;
    if (state.status & kStatusInterceptQueued) {
        for (uint16_t i = 0; i < state.interceptCount; ++i) {
            ScriptContext* ctx = state.contextStack.get();
            if (!ctx) break;
            // Each macro interrupts whatever is current, including the first command of the macro
            // pushed before it. With A and then B queued, B runs first, then A, then the command
            // that was waiting.
            ctx->savedCommand = state.currentCommand;
            ctx->savedStep = state.step;
            if (PushMacro(state, state.interceptMacros[i])) {
                // The macro's first command starts afresh, not at the interrupted one's step.
                state.step = 0;
                if (!StartCommand(state)) {
                    // With no current command, the loop will start afresh from the macro's
                    // position instead of running the interrupted command inside the macro's
                    // context.
                    state.currentCommand = nullptr;
                    state.step = 0;
                    state.status &= ~kStatusWaiting;
                }
            }
        }
        clearInterceptState(state);
        state.commandPending = state.currentCommand ? 1 : 0;
        return 0;
    }
    clearInterceptState(state);
    return 0;
}

// Puts the interpreter back to an empty stack, with no command, no status bits and normal
// variables cleared. System variables are not cleared, which is why the skip mode is published to
// them explicitly.
void ResetScriptState(ScriptState& state) {
    if (state.cursorSprite) state.ports.presentation->hideCursorSprite(state.cursorSprite);
    state.effectRunning = 0;
    state.commandPending = 0;
    state.currentCommand = nullptr;
    state.skipMode = 0;
    PublishSkipMode(state);
    state.status = 0;
    state.autoTimer = -1.0f;
    state.autoTextLength = 0;
    MessageWindowPort& w = *state.ports.messageWindow;
    if (w.present()) {
        w.setVisible(true);
        w.clearText();
    }
    ClearAllVariables(state.normalVariables);
    state.ports.presentation->resetPresentation();
    state.interceptCount = 0;
    while (state.contextStack) state.contextStack = std::move(state.contextStack->next);
    // The contexts were unlinked directly, without CmdEnd, so the depth must be reset by hand or
    // later pushes would be refused too early.
    state.contextDepth = 0;
    state.setCurrentScene(nullptr, -1);
    state.step = 0;
    state.argsPresent = 0;
    state.argCursor = std::string::npos;
    filePool().releaseAll();
}

// The furthest mark is saved before the reset discards the stack it is computed from. The flag and
// the start script come after it, since the reset would drop the new context. If the script cannot
// be opened, the stack stays empty and InterpreterLoop returns 0.
void ReturnToTitle(ScriptState& state) {
    if (state.currentScene()) UpdateFurthest(state);
    ResetScriptState(state);
    SetFlagVar(state, state.systemVariables, "TitleFlag", 1);
    PushScript(state, state.startScript);
}

}  // namespace tov
