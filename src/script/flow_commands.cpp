// The commands that wait for clicks or time, jump within and between scripts, and set modes.
#include <string>

#include "base/host.h"
#include "base/message.h"
#include "base/name_table.h"
#include "config/preprocess.h"
#include "platform/platform.h"
#include "script/arguments.h"
#include "script/commands.h"
#include "script/expression.h"
#include "script/interpreter.h"
#include "script/script_position.h"
#include "script/script_state.h"
#include "script/variables.h"

namespace tov {

namespace {

// "IfJump命令に条件文がありません"
constexpr char kIfJumpNoCondition[] =
    "IfJump\x96\xbd\x97\xdf\x82\xc9\x8f\xf0\x8c\x8f\x95\xb6\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb9"
    "\x82\xf1";

constexpr uint32_t kMenuScriptReset = 40004;

// A jump to a scene of the current context's list, else to a script (or macro) by name.
int jumpTo(ScriptState& st, const std::string& target) {
    ScriptContext* ctx = st.contextStack.get();
    // Scenes of the running script are tried before script files, so a scene hides a script file
    // of the same name. With no context, or a context without a scene list, the name goes straight
    // to PushScript.
    if (ctx) {
        if (ScriptInfo* list = ctx->sceneList()) {
            if (SceneRecord* scene = FindScene(*list, target.c_str())) {
                // The distance from the start of the scene array turns the found record into the
                // index that JumpToScene takes.
                JumpToScene(st, static_cast<int32_t>(scene - list->scenes.data()));
                return kCommandFinished;
            }
        }
    }
    if (PushScript(st, target)) return kCommandFinished;
    // The target is held in Shift-JIS and has to be converted before it joins the UTF-8 error
    // text.
    SetCommandErrorCause(st, "scene \"" + platform::sjisToUtf8(target) +
                                 "\" not found (no scene of that name here and no script file)");
    return kCommandFailed;
}

}  // namespace

// Polled until it finishes. Bit 0 of skipMode ends the wait at once: mode 3 (CmdSkipOn) has it,
// mode 2 (CmdAutoOn) does not, so in mode 2 this still waits for one of the two lowest button
// bits.
int CmdClick(CommandContext& context) {
    ScriptState& st = context.script;
    if (st.skipMode & 1) return kCommandFinished;
    return (st.input.buttonsPressed & 0x3) ? kCommandFinished : kCommandRunning;
}

// The first call (step 0) reads the duration and starts the wait; each later call takes appSpeed
// off it. With 100 and an appSpeed of 16, six such calls leave 4 and the seventh gives -12, which
// finishes. A duration of 0 still costs the first call, because that one returns kCommandRunning
// without looking at the remainder.
int CmdTime(CommandContext& context) {
    ScriptState& st = context.script;
    if (st.skipMode & 1) return kCommandFinished;
    if (st.step == 0) {
        int32_t n = 0;
        if (!GetArgInt(st, &n)) return kCommandFailed;
        st.timeWaitRemaining = static_cast<float>(n);
        st.step = 1;
        return kCommandRunning;
    }
    st.timeWaitRemaining -= host().frameTimer.appSpeed;
    // Bit 0 alone cuts the wait short, whereas CmdClick also accepts bit 1. The remainder is
    // zeroed so that no time is left over in the shared state.
    if (st.input.buttonsPressed & 1) {
        st.timeWaitRemaining = 0;
        return kCommandFinished;
    }
    return st.timeWaitRemaining > 0 ? kCommandRunning : kCommandFinished;
}

int CmdJump(CommandContext& context) {
    ScriptState& st = context.script;
    if (st.step != 0) return kCommandFinished;
    std::string target;
    if (!GetArgString(st, target, 256)) return kCommandFailed;
    // The target NULL means "stay here": the command succeeds and the script goes on after it.
    if (compareNames(target.c_str(), "NULL") == 0) return kCommandFinished;
    return jumpTo(st, target);
}

// The first argument is the target and each further one a condition. They are joined by a logical
// and, evaluated from left to right, and the first that does not hold ends the command without a
// jump.
int CmdIfJump(CommandContext& context) {
    ScriptState& st = context.script;
    if (st.step != 0) return kCommandFinished;
    std::string target;
    if (!GetArgString(st, target, 256)) return kCommandFailed;
    std::string condition;
    // Without a condition the message is shown and the jump is then taken as if the condition
    // held.
    if (!GetArgRaw(st, condition, 1025)) {
        showMessage(kIfJumpNoCondition, "Script Error", kMessageOk);
        return jumpTo(st, target);
    }
    Value v;
    do {
        // An expression that cannot be evaluated fails the command, unlike a false one, which
        // finishes it normally.
        if (!EvaluateExpression(st, condition, &v)) return kCommandFailed;
        // A text result counts as false whatever it contains, so isTrue is not asked about
        // strings.
        if (v.type == kTypeString || !v.isTrue()) return kCommandFinished;
    } while (GetArgRaw(st, condition, 1025));
    return jumpTo(st, target);
}

// Picks among the targets without repeating one until each has been used. The variable named first
// keeps the used ones as bits, bit i for target i, so the order of the targets must stay the same
// between calls that share a variable.
int CmdRandomJump(CommandContext& context) {
    ScriptState& st = context.script;
    if (st.step != 0) return kCommandFinished;
    std::string name;
    if (!GetArgRaw(st, name, 64)) return kCommandFailed;
    VariableRecord* history = FindVariable(st, name);
    if (!history) return kCommandFailed;
    // The history is a bit set: a text or a real number cannot hold one.
    uint32_t type = history->value.type;
    if (type != kTypeNone && type != kTypeFlag && type != kTypeInt) return kCommandFailed;
    // 32 is the number of bits in the history value, so a longer list could not be recorded.
    std::string targets[32];
    int count = 0;
    while (count < 32 && GetArgString(st, targets[count], 64)) ++count;
    if (count == 0) return kCommandFailed;
    uint32_t bits = type == kTypeNone ? 0u : static_cast<uint32_t>(history->value.i);
    int open = 0;
    for (int i = 0; i < count; ++i) {
        if (!(bits & (1u << i))) ++open;
    }
    // Once each target has been used the history is cleared and a new round starts. The last
    // target of one round can therefore be the first of the next.
    if (open == 0) {
        bits = 0;
        open = count;
    }
    // The remainder is taken unsigned so that a negative random value cannot give a negative
    // index. The divisor is at least 1, since count is not 0 and a used-up round was just
    // reopened.
    int32_t r =
        static_cast<int32_t>(static_cast<uint32_t>(st.random()) % static_cast<uint32_t>(open));
    int chosen = 0;
    // Walks to the r-th unused target. With three targets, bits 0b010 and r = 1, target 0 lowers r
    // to 0, target 1 is skipped, and target 2 lowers it to -1 and is chosen; the bits become
    // 0b110.
    for (int i = 0; i < count; ++i) {
        if (bits & (1u << i)) continue;
        if (--r < 0) {
            chosen = i;
            break;
        }
    }
    bits |= 1u << chosen;
    // The type stays (a never-assigned variable becomes an integer so that its bits are read).
    if (history->value.type == kTypeNone) history->value.type = kTypeInt;
    // Stored before the jump is tried, so a NULL target or a failed jump also uses up its turn.
    history->value.i = static_cast<int32_t>(bits);
    if (compareNames(targets[chosen].c_str(), "NULL") == 0) return kCommandFinished;
    return jumpTo(st, targets[chosen]);
}

// Marks the point where a scene begins: makes it the current scene in both the script state and
// the context. The name must be in the context's scene list, otherwise the command fails.
int CmdSceneName(CommandContext& context) {
    ScriptState& st = context.script;
    std::string name;
    if (!GetArgRaw(st, name, 64)) return kCommandFailed;
    ScriptContext* ctx = st.contextStack.get();
    ScriptInfo* list = ctx ? ctx->sceneList() : nullptr;
    SceneRecord* scene = list ? FindScene(*list, name.c_str()) : nullptr;
    if (!scene) {
        SetCommandErrorCause(st, "no scene \"" + platform::sjisToUtf8(name) + "\" in this script");
        return kCommandFailed;
    }
    // Called while the previous scene is still the current one; setCurrentScene below replaces it.
    UpdateFurthest(st);
    int32_t index = static_cast<int32_t>(scene - list->scenes.data());
    st.setCurrentScene(list, index);
    // ctx cannot be null here, because a scene was found and its list came from ctx.
    ctx->scene = index;
    // Scenes inside a macro do not cause a write of the system data.
    if (!ctx->isMacro()) st.ports.persistence->writeSystemData();
    return kCommandFinished;
}

int CmdScriptEnd(CommandContext& context) {
    return kCommandStop;
}

int CmdScriptReset(CommandContext& context) {
    ScriptState& st = context.script;
    if (!st.ports.host->postMenuCommand(kMenuScriptReset)) {
        return kCommandFailed;
    }
    return kCommandFinished;
}

// Mode 3 has bit 0 set, which makes CmdClick and CmdTime finish at once. Button bit 0 is cleared
// first so that the press is not seen again by a later command.
int CmdSkipOn(CommandContext& context) {
    ScriptState& st = context.script;
    st.input.buttonsPressed &= static_cast<uint8_t>(~1u);
    st.skipMode = 3;
    PublishSkipMode(st);
    return kCommandFinished;
}

// Leaves mode 3 alone, so mode 2 set by CmdAutoOn survives; CmdAutoOff does the reverse.
int CmdSkipOff(CommandContext& context) {
    ScriptState& st = context.script;
    if (st.skipMode == 3) {
        st.skipMode = 0;
        PublishSkipMode(st);
    }
    return kCommandFinished;
}

int CmdAutoOn(CommandContext& context) {
    ScriptState& st = context.script;
    st.skipMode = 2;
    PublishSkipMode(st);
    return kCommandFinished;
}

int CmdAutoOff(CommandContext& context) {
    ScriptState& st = context.script;
    if (st.skipMode == 2) {
        st.skipMode = 0;
        PublishSkipMode(st);
    }
    return kCommandFinished;
}

int CmdLock(CommandContext& context) {
    context.script.status |= kStatusLocked;
    return kCommandFinished;
}

// Besides lifting the lock, drops the click keys and button bit 0 already recorded, which would
// otherwise end a following CmdClick or CmdTime at once.
int CmdUnlock(CommandContext& context) {
    ScriptState& st = context.script;
    st.status &= ~kStatusLocked;
    st.input.keysPressed &= ~(kKeyClickA | kKeyClickB);
    st.input.buttonsPressed &= static_cast<uint8_t>(~1u);
    return kCommandFinished;
}

int CmdLockSelect(CommandContext& context) {
    context.script.status |= kStatusSelectLocked;
    return kCommandFinished;
}

int CmdUnlockSelect(CommandContext& context) {
    context.script.status &= ~kStatusSelectLocked;
    return kCommandFinished;
}

int CmdNoSave(CommandContext& context) {
    return kCommandFinished;
}

// The count, the load request and their two status flags are cleared together, so that no flag
// announces work that has been dropped.
int CmdClearInterseptMacro(CommandContext& context) {
    ScriptState& st = context.script;
    st.interceptCount = 0;
    st.loadRequest = 0;
    st.status &= ~(kStatusInterceptQueued | kStatusLoadRequested);
    return kCommandFinished;
}

}  // namespace tov
