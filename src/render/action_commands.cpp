// The action commands: SetAction, DelAction, SetRunAction, RunAction, DelRunAction, ActionWait.
#include "render/action_commands.h"

#include <string>
#include <vector>

#include "config/script_tables.h"
#include "config/text_scan.h"
#include "render/actions.h"
#include "render/motion.h"
#include "render/render_state.h"
#include "render/sprite_tree.h"
#include "script/arguments.h"
#include "script/command_table.h"
#include "script/script_state.h"
#include "script/variables.h"

namespace tov {

namespace {

// Turns the action commands of a script into triggers and step lists. SetRunAction fills a named
// action with steps, one keyword group at a time through readGroup; SetAction ties such actions to
// triggers, which DelAction removes, and RunAction runs them directly. Arguments are consumed
// strictly from left to right, so the order of the reads is the syntax of the command. The
// handlers fail when there is no render state. ActionWait alone spans several calls, keeping its
// place in the script state's step.
constexpr size_t kWordSize = 64;

// False once GetArgRaw answers 0, which is what ends the argument loops below.
bool word(ScriptState& s, std::string& out) {
    return GetArgRaw(s, out, kWordSize) != 0;
}

// Matches anywhere in the word and ignores case, so one word can hold several keywords.
bool contains(const std::string& w, const char* keyword) {
    return findTextNoCase(w.c_str(), keyword) != nullptr;
}

// The sprite-state keywords, which one word may combine for one sprite, with their steps.
struct StateKeyword {
    const char* word;
    uint32_t kind;
    StepField field;
    uint32_t value;
};
// No keyword here is part of another, so each matches only where it is written. The And masks are
// the complements of the Or values: 0x800000 sets the bit that 0xFF7FFFFF clears.
constexpr StateKeyword kStateKeywords[] = {
    {"SPRON", step_kind::SpriteState, StepField::None, 1},
    {"SPROFF", step_kind::SpriteState, StepField::None, 2},
    {"SPRANMON", step_kind::SpriteState, StepField::None, 4},
    {"SPRANMOFF", step_kind::SpriteState, StepField::None, 8},
    {"SPREFCON", step_kind::Assign, StepField::SpriteEffectState, 1},
    {"SPRMTNON", step_kind::Or, StepField::SpriteFlags, 0x800000},
    {"SPRMTNOFF", step_kind::And, StepField::SpriteFlags, 0xFF7FFFFF},
    {"SPRSELECTON", step_kind::Or, StepField::SpriteFlags, 0x10},
    {"SPRSELECTOFF", step_kind::And, StepField::SpriteFlags, 0xFFFFFFEF},
};

// Null stands both for a missing argument and for an unknown sprite; in the second case the
// argument is already used up.
Sprite* spriteArg(ScriptState& s, RenderState& r) {
    std::string name;
    if (!word(s, name)) return nullptr;
    return FindSprite(r, name.c_str());
}

// A rectangle, or "Default"/nothing (false in *given).
bool rectArg(ScriptState& s, Rect* out, bool* given) {
    int32_t four[4] = {};
    const int got = GetArgRect(s, four);
    *given = got == 1;
    if (got == 1) *out = {four[0], four[1], four[2], four[3]};
    // Results 0 and 2 also count as valid but leave *out alone, so the caller decides:
    // SETSPRITERECT and SPREREA insist on a rectangle, SPRRELMOVE makes its own.
    return got == 1 || got == 2 || got == 0;
}

// Reads one keyword group's arguments into steps; false when the keyword is unknown or its
// arguments are missing or name nothing.
bool readGroup(ScriptState& s, RenderState& r, const std::string& w, std::vector<ActionStep>& out,
               std::string* lastSound) {
    // State keywords take precedence: a word holding one is read as a state group, and other
    // keywords in it are ignored.
    bool anyState = false;
    for (const StateKeyword& k : kStateKeywords) anyState = anyState || contains(w, k.word);
    if (anyState) {
        Sprite* sprite = spriteArg(s, r);
        if (!sprite) return false;
        // Adds one step per keyword, all for the same sprite and in the order of the table, not of
        // the word: "SPROFFSPRON" gives the SPRON step first.
        for (const StateKeyword& k : kStateKeywords) {
            if (!contains(w, k.word)) continue;
            ActionStep step;
            step.kind = k.kind;
            step.field = k.field;
            step.value = k.value;
            step.sprite = sprite;
            out.push_back(step);
        }
        return true;
    }
    // The chain takes the first branch that matches, so the order of the tests decides when a word
    // holds several of these keywords.
    ActionStep step;
    if (contains(w, "SETSPRITECOLORSCALE") || contains(w, "SETSPRITETRANCE")) {
        int32_t level = 0;
        step.sprite = spriteArg(s, r);
        if (!step.sprite || !GetArgInt(s, &level)) return false;
        step.kind =
            contains(w, "SETSPRITETRANCE") ? step_kind::Translucency : step_kind::ColourLevel;
        step.value = static_cast<uint32_t>(level);
    } else if (contains(w, "SETSPRITEPOS")) {
        int32_t x = 0, y = 0;
        step.sprite = spriteArg(s, r);
        if (!step.sprite || !GetArgInt(s, &x) || !GetArgInt(s, &y)) return false;
        step.kind = step_kind::SetPosition;
        // Packs both coordinates as 16-bit halves, x low and y high. The mask keeps a negative x
        // from spilling into y: x = -5, y = 10 gives 0x000AFFFB.
        step.value = (static_cast<uint32_t>(x) & 0xFFFF) | (static_cast<uint32_t>(y) << 16);
    } else if (contains(w, "SETSPRITERECT") || contains(w, "SPREREA")) {
        bool given = false;
        step.sprite = spriteArg(s, r);
        if (!step.sprite || !rectArg(s, &step.rect, &given) || !given) return false;
        step.kind = contains(w, "SPREREA") ? step_kind::KeepInside : step_kind::SetRect;
    } else if (contains(w, "SPRITESELECTRUN")) {
        step.sprite = spriteArg(s, r);
        if (!step.sprite) return false;
        step.kind = step_kind::SimulatedClick;
    } else if (contains(w, "SPRMOUSEMOVE")) {
        step.sprite = spriteArg(s, r);
        if (!step.sprite || !GetArgInt(s, &step.grabX) || !GetArgInt(s, &step.grabY)) return false;
        step.kind = step_kind::FollowPointer;
    } else if (contains(w, "SPRRELMOVE")) {
        step.sprite = spriteArg(s, r);
        step.other = spriteArg(s, r);
        if (!step.sprite || !step.other || !GetArgFloat(s, &step.fx) || !GetArgFloat(s, &step.fy))
            return false;
        bool given = false;
        if (!rectArg(s, &step.rect, &given)) return false;
        // Without a rectangle the move goes from the first sprite's position to the second's, as
        // they stand while the command is read, not when the action runs.
        if (!given) step.rect = {step.sprite->x, step.sprite->y, step.other->x, step.other->y};
        step.kind = step_kind::RelativeMove;
    } else if (contains(w, "FLAGON") || contains(w, "FLAGOFF")) {
        std::string name;
        if (!word(s, name)) return false;
        // The variable must be found in one of the two sets now, but the step keeps its name, not
        // a pointer to it.
        if (!s.normalVariables.lookup(name.c_str(), 1) &&
            !s.systemVariables.lookup(name.c_str(), 1))
            return false;
        step.kind = step_kind::Assign;
        step.field = StepField::VariableNumber;
        step.text = name;
        step.value = contains(w, "FLAGON") ? 1 : 0;
    } else if (contains(w, "NUMBER")) {
        // Expressions may be longer than names, hence a limit of 256 instead of kWordSize.
        if (!GetArgRaw(s, step.text, 256) || step.text.empty()) return false;
        step.kind = step_kind::Expression;
    } else if (contains(w, "SOUNDPLAY")) {
        if (!word(s, step.text)) return false;
        *lastSound = step.text;
        step.kind = step_kind::SoundPlay;
    } else if (contains(w, "SOUNDSTOP")) {
        // Takes no argument: it stops the sound named by the latest SOUNDPLAY group of the same
        // command, so the order of the groups matters.
        step.text = *lastSound;
        step.kind = step_kind::SoundStop;
    } else if (contains(w, "ACTWAITOFF")) {
        step.kind = step_kind::ReleaseWait;
    } else if (contains(w, "MACRO")) {
        if (!word(s, step.text) || !s.tables || !s.tables->findMacro(step.text.c_str()))
            return false;
        step.kind = step_kind::Macro;
    } else if (contains(w, "ACTION")) {
        std::string name;
        if (!word(s, name)) return false;
        // The step holds a pointer to the action, which therefore has to exist when this group is
        // read.
        step.action = FindAction(r, name);
        if (!step.action) return false;
        step.kind = step_kind::RunNamed;
    } else {
        return false;
    }
    // Reached only when every argument was good, so a failed group adds no half-filled step.
    out.push_back(std::move(step));
    return true;
}

// All or nothing: one unknown name gives an empty list and *ok false. No names at all is *ok true
// with an empty list, which the caller has to test for itself.
std::vector<Action*> actionNames(ScriptState& s, RenderState& r, bool* ok) {
    std::vector<Action*> actions;
    std::string name;
    *ok = true;
    while (word(s, name)) {
        Action* a = FindAction(r, name);
        if (!a) {
            *ok = false;
            return {};
        }
        actions.push_back(a);
    }
    return actions;
}

}  // namespace

int CmdSetAction(CommandContext& context) {
    if (!context.render) return kCommandFailed;
    ScriptState& s = context.script;
    RenderState& r = *context.render;
    std::string name, keywords, object;
    if (!word(s, name) || !word(s, keywords)) return kCommandFailed;
    // The object is read only for keywords that need one; otherwise the next word is already the
    // first action name.
    if (KeywordsNeedObject(keywords) && !word(s, object)) return kCommandFailed;
    bool ok = false;
    const std::vector<Action*> actions = actionNames(s, r, &ok);
    if (!ok || actions.empty()) return kCommandFailed;
    return MakeTriggers(r, {name, keywords, object}, actions, nullptr) ? kCommandFinished
                                                                       : kCommandFailed;
}

// Reads name, keywords and object just as CmdSetAction does, so that both describe a trigger in
// the same way. It finishes normally whatever RemoveTriggers finds.
int CmdDelAction(CommandContext& context) {
    if (!context.render) return kCommandFailed;
    ScriptState& s = context.script;
    RenderState& r = *context.render;
    std::string name, keywords, object;
    if (!word(s, name) || !word(s, keywords)) return kCommandFailed;
    if (KeywordsNeedObject(keywords) && !word(s, object)) return kCommandFailed;
    RemoveTriggers(r, {name, keywords, object});
    return kCommandFinished;
}

int CmdSetRunAction(CommandContext& context) {
    if (!context.render) return kCommandFailed;
    ScriptState& s = context.script;
    RenderState& r = *context.render;
    std::string name, keyword, lastSound;
    if (!word(s, name)) return kCommandFailed;
    Action* action = FindOrMakeAction(r, name);
    if (!action) return kCommandFailed;
    // The new groups replace the old steps. A command with no groups leaves the action empty.
    ClearAction(*action);
    while (word(s, keyword)) {
        // The steps made before a bad group stay.
        if (!readGroup(s, r, keyword, action->steps, &lastSound)) return kCommandFailed;
    }
    return kCommandFinished;
}

int CmdRunAction(CommandContext& context) {
    if (!context.render) return kCommandFailed;
    ScriptState& s = context.script;
    RenderState& r = *context.render;
    std::string name;
    while (word(s, name)) {
        Action* a = FindAction(r, name);
        if (!a) return kCommandFailed;
        // Runs each action as its name is read, so those before an unknown name have already run
        // when the command fails.
        RunAction(r, *a);
    }
    return kCommandFinished;
}

int CmdDelRunAction(CommandContext& context) {
    if (!context.render) return kCommandFailed;
    ScriptState& s = context.script;
    RenderState& r = *context.render;
    std::string name;
    // Unknown names are passed over. The action is emptied, not deleted, because steps of other
    // actions may point to it.
    while (word(s, name))
        if (Action* a = FindAction(r, name)) ClearAction(*a);
    return kCommandFinished;
}

// Called again for as long as it answers kCommandRunning: the first call sets up the wait, later
// ones steer the speed until kStatusActionWait appears in the status.
int CmdActionWait(CommandContext& context) {
    if (!context.render) return kCommandFailed;
    ScriptState& s = context.script;
    RenderState& r = *context.render;
    ActionState& a = *r.actions;
    if (s.step == 0) {
        std::string option;
        a.waitSelectOff = word(s, option) && contains(option, "SELECTOFF");
        // Clears a release left from earlier, which would otherwise end this wait at once.
        s.status &= ~kStatusActionWait;
        s.status |= kStatusWaiting;
        s.step = 1;
        return kCommandRunning;
    }
    if (s.status & kStatusActionWait) {
        // The last waiting call may have left the speed at 3, so it goes back to normal here.
        a.speed = 1.0f;
        // Cleared before the triggers fire, so that a flag set while they run is not wiped out.
        s.status &= ~(kStatusActionWait | kStatusWaiting);
        FireTriggers(r, &a.actionWaitList, 0, nullptr);
        if (a.waitSelectOff) s.status |= kStatusSelectLocked;
        return kCommandFinished;
    }
    if (s.input.buttonsPressed & 1) FinishAllMotions(r);
    // Worked out anew on every call, so letting go of the button or key returns to normal speed.
    a.speed = ((s.input.buttonsDown & 2) || (s.input.keysDown & kKeySkip)) ? 3.0f : 1.0f;
    return kCommandRunning;
}

void RegisterActionCommands(CommandTable& commands) {
    commands.SetCommandHandler("SetAction", &CmdSetAction);
    commands.SetCommandHandler("DelAction", &CmdDelAction);
    commands.SetCommandHandler("SetRunAction", &CmdSetRunAction);
    commands.SetCommandHandler("RunAction", &CmdRunAction);
    commands.SetCommandHandler("DelRunAction", &CmdDelRunAction);
    commands.SetCommandHandler("ActionWait", &CmdActionWait);
}

}  // namespace tov
