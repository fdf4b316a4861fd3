// The action store, the trigger lists and their evaluation, and the running of action steps.
#include "render/actions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "base/host.h"
#include "base/message.h"
#include "config/script_tables.h"
#include "config/text_scan.h"
#include "platform/platform.h"
#include "render/motion.h"
#include "render/render_state.h"
#include "render/sprite.h"
#include "render/sprite_tree.h"
#include "script/expression.h"
#include "script/interpreter.h"
#include "script/script_state.h"
#include "script/variables.h"

namespace tov {

namespace {

// A depth past which a chain of actions and triggers that feed each other stops: scripts that
// loop forever through their triggers end the loop instead of the stack.
bool enter(RenderState& r) {
    ActionState& a = *r.actions;
    // Actions and trigger lists share this one counter, so each nested FireTriggers and each
    // nested RunAction uses up one level.
    if (a.depth >= kMaxActionDepth) {
        if (!a.depthReported) {
            a.depthReported = true;
            // Written once however often the limit is hit, as a looping script would otherwise
            // fill the log. The 58 is the length of the text with its newline.
            writeDebugLog("tov: actions run each other too deeply; the chain was cut\n", 58);
        }
        // The depth was not raised, so a caller that gets false must return without calling leave.
        return false;
    }
    ++a.depth;
    return true;
}

void leave(RenderState& r) {
    // Pairs with an enter that answered true; an extra or a missing call would shift the limit for
    // everything that runs later.
    --r.actions->depth;
}

// The raw 32-bit word of a variable's value: numbers as they are stored, text by a hash, so
// that "changed" sees every assignment that changes something.
uint32_t valueWord(const Value& v) {
    switch (v.type) {
        case kTypeFlag:
        case kTypeInt:
            return static_cast<uint32_t>(v.i);
        case kTypeFloat: {
            uint32_t bits;
            // The bits are copied, not converted, so 1.0f gives 0x3F800000 and a change from 1.0
            // to 1.5 is seen as well.
            std::memcpy(&bits, &v.f, sizeof bits);
            return bits;
        }
        case kTypeDouble: {
            uint64_t bits;
            std::memcpy(&bits, &v.d, sizeof bits);
            // Both halves are mixed in because the low one alone misses common changes: 1.0 and
            // 2.0 both have a low half of 0 and differ only in the high half.
            return static_cast<uint32_t>(bits) ^ static_cast<uint32_t>(bits >> 32);
        }
        default: {
            // An FNV-1a hash over the bytes. Empty text gives the start value, not 0, so a
            // comparison with 0 finds it unequal. Two different texts can share a hash, in which
            // case the change between them goes unseen.
            uint32_t h = 2166136261u;
            for (char c : v.s) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
            return h;
        }
    }
}

uint32_t watchedWord(RenderState& r, const TriggerList& list, const Trigger& t) {
    const ActionInput& in = r.actions->input;
    switch (t.watch) {
        case Watch::SpriteShown:
            // A trigger whose sprite has been forgotten reads 0 instead of following a dead
            // pointer; the same goes for the next two cases.
            return t.sprite ? t.sprite->shown : 0;
        case Watch::SpriteFlags:
            return t.sprite ? t.sprite->flags : 0;
        case Watch::SpriteEffectState:
            return t.sprite ? t.sprite->effectState : 0;
        case Watch::Variable:
            // The variable comes from the list, not from the trigger. After DetachActions has cut
            // the owner the word is 0.
            return list.owner ? valueWord(list.owner->value) : 0;
        case Watch::Key: {
            if (t.key < 1 || t.key > 128) return 0;
            // Key codes start at 1 and bits at 0. Code 98 becomes 97, which is bit 1 of the fourth
            // word (97 / 32 = 3, remainder 1). The check above keeps the index within four words.
            const uint32_t k = t.key - 1;
            return (in.keysDown[k / 32] >> (k % 32)) & 1;
        }
        case Watch::Click:
            return in.clicks;
        case Watch::Wheel:
            return static_cast<uint32_t>(in.wheel);
        case Watch::Status:
            return r.script ? r.script->status : 0;
        default:
            return 0;
    }
}

// The word read with the trigger's width, as a signed or unsigned 64-bit number.
int64_t widened(uint32_t word, uint32_t flags) {
    // The width decides what the same bits mean: 0xFFFFFFF8 is -8 as Signed32 but 4294967288 as
    // Unsigned32. The 64-bit result holds both without loss, so one comparison serves signed and
    // unsigned triggers.
    switch (flags & trigger_flag::WidthBits) {
        case trigger_flag::Signed8:
            return static_cast<int8_t>(word);
        case trigger_flag::Signed16:
            return static_cast<int16_t>(word);
        case trigger_flag::Signed32:
            return static_cast<int32_t>(word);
        case trigger_flag::Unsigned8:
            return word & 0xFF;
        case trigger_flag::Unsigned16:
            return word & 0xFFFF;
        default:
            return word;
    }
}

bool compare(RenderState& r, const TriggerList& list, Trigger& t) {
    const uint32_t word = watchedWord(r, list, t);
    const uint32_t cmp = t.flags & trigger_flag::ComparisonBits;
    // The trigger's own value goes through the same width, so both sides are cut and sign-extended
    // alike before they meet.
    const int64_t a = widened(word, t.flags), b = widened(t.value, t.flags);
    if (cmp & trigger_flag::Changed) {
        const uint32_t now = static_cast<uint32_t>(a);
        if (now == static_cast<uint32_t>(b)) return false;
        // The new value becomes the base for the next check, so one change fires once: with 5
        // stored, a 7 answers true and stores 7, and the next check of 7 answers false.
        t.value = now;
        return true;
    }
    // The tests run in this order and the first bit found decides, so a trigger is meant to carry
    // one comparison bit.
    if (cmp & trigger_flag::Equal) return a == b;
    if (cmp & trigger_flag::NotEqual) return a != b;
    if (cmp & trigger_flag::Greater) return a > b;
    if (cmp & trigger_flag::Less) return a < b;
    if (cmp & trigger_flag::AnyBits) return (a & b) != 0;
    if (cmp & trigger_flag::NoBits) return (a & b) == 0;
    return false;
}

// An expression trigger holds when its text evaluates to the number 1; a text that cannot be
// evaluated does not hold.
bool expressionHolds(RenderState& r, const Trigger& t) {
    if (!r.script || t.expression.empty()) return false;
    Value v;
    // Exactly 1 is needed: a result of 2 does not hold although it is not zero, and neither does a
    // text result.
    if (!EvaluateExpression(*r.script, t.expression, &v)) return false;
    switch (v.type) {
        case kTypeFlag:
        case kTypeInt:
            return v.i == 1;
        case kTypeFloat:
            return v.f == 1.0f;
        case kTypeDouble:
            return v.d == 1.0;
        default:
            return false;
    }
}

void recordGrab(RenderState& r, Trigger& t) {
    for (Action* a : t.actions)
        for (ActionStep& s : a->steps)
            if (s.kind == step_kind::FollowPointer && s.sprite) {
                // Keeps the distance from the sprite's corner to the pointer. Pressed at 110 with
                // the sprite at 100 this is 10; when the pointer is at 150 the FollowPointer step
                // asks for 140, so the sprite does not jump to the pointer.
                s.grabX = r.actions->input.pointerX - s.sprite->x;
                s.grabY = r.actions->input.pointerY - s.sprite->y;
            }
}

bool fires(RenderState& r, TriggerList& list, Trigger& t, uint32_t event) {
    // A comparison looks only at the state and ignores the event, so it is tested again on
    // whatever event fires the list.
    if (t.flags & trigger_flag::ComparisonBits) return compare(r, list, t);
    if (const uint32_t kind = t.flags & trigger_flag::EventBits) {
        // The press that starts a drag is used only to note the grab point. The trigger itself
        // does not fire for it, as Click is not Drag; it fires on the Drag events that follow.
        if (kind == pointer_event::Drag && event == pointer_event::Click) recordGrab(r, t);
        return event == kind;
    }
    // Reached only without comparison and event bits, so an expression trigger must carry neither.
    if (t.flags & trigger_flag::ExpressionCondition) return expressionHolds(r, t);
    return false;
}

void sweep(TriggerList& list) {
    // A busy list is being walked by FireTriggers, perhaps several calls deep. It is left alone
    // with hasDead still set, so that the sweep at the end of the outermost walk does the work.
    if (list.busy || !list.hasDead) return;
    list.hasDead = false;
    auto& v = list.triggers;
    v.erase(std::remove_if(v.begin(), v.end(), [](const auto& t) { return t->dead; }), v.end());
}

void showActionError() {
    // Converted to Shift-JIS once, on first use, and kept for later messages.
    static const std::string text = platform::utf8ToSjis("数式処理に失敗しました。");
    showMessage(text.c_str(), "Action Error", kMessageOk);
}

VariableRecord* stepVariable(RenderState& r, const std::string& name) {
    if (!r.script) return nullptr;
    // Looked up by name each time the step runs, so the variable may be created after the action
    // was built. If there is none, the step does nothing.
    if (VariableRecord* v = r.script->normalVariables.lookup(name.c_str(), 1)) return v;
    return r.script->systemVariables.lookup(name.c_str(), 1);
}

uint32_t applyOperation(uint32_t kind, uint32_t old, uint32_t value) {
    switch (kind & 0xFF) {
        case step_kind::Assign:
            return value;
        case step_kind::Or:
            return old | value;
        case step_kind::And:
            return old & value;
        case step_kind::Xor:
            return old ^ value;
        default:
            // An unknown operation leaves the field as it was.
            return old;
    }
}

void runStep(RenderState& r, ActionStep& s) {
    ActionState& a = *r.actions;
    // A low byte other than 0 marks an operation on a field, which returns before the second
    // switch. The kinds handled down there must therefore have a low byte of 0, or they would
    // never be reached.
    if (s.kind & 0xFF) {
        switch (s.field) {
            case StepField::SpriteEffectState:
                if (s.sprite)
                    s.sprite->effectState = applyOperation(s.kind, s.sprite->effectState, s.value);
                break;
            case StepField::SpriteFlags:
                if (s.sprite) s.sprite->flags = applyOperation(s.kind, s.sprite->flags, s.value);
                break;
            case StepField::VariableNumber:
                if (VariableRecord* v = stepVariable(r, s.text)) {
                    const uint32_t old = valueWord(v->value);
                    // The operation works on the raw word and the result is stored as an integer:
                    // with Or and value 4, an old 3 becomes 7. On a float variable the old word is
                    // its bit pattern, not its number. The script is there, since stepVariable
                    // found a record in it.
                    AssignInt(*r.script, *v,
                              static_cast<int32_t>(applyOperation(s.kind, old, s.value)));
                }
                break;
            default:
                break;
        }
        return;
    }
    switch (s.kind) {
        case step_kind::SpriteState:
            if (!s.sprite) break;
            // The value picks one of four commands and is not a set of bits: 1 shows, 2 hides, 4
            // starts the animation, 8 stops it, and other values do nothing.
            if (s.value == 1) ShowSprite(r, s.sprite);
            if (s.value == 2) HideSprite(r, s.sprite);
            if (s.value == 4 && s.sprite->has(sprite_flag::AnimationAttached)) {
                s.sprite->flags |= sprite_flag::AnimationRuns;
                SwitchAnimation(*s.sprite, true);
            }
            if (s.value == 8) {
                // The flag is cleared even without an attached animation; only the switch itself
                // needs one.
                s.sprite->flags &= ~sprite_flag::AnimationRuns;
                if (s.sprite->has(sprite_flag::AnimationAttached))
                    SwitchAnimation(*s.sprite, false);
            }
            break;
        case step_kind::SoundPlay:
        case step_kind::SoundStop:
            r.ports.sound->soundStep(s.text, s.kind == step_kind::SoundPlay);
            break;
        case step_kind::RunNamed:
            // Runs nested, so an action that names itself ends at the depth limit.
            if (s.action) RunAction(r, *s.action);
            break;
        case step_kind::FollowPointer:
            if (s.sprite)
                MoveSprite(r, s.sprite, s.sprite, a.input.pointerX - s.grabX,
                           a.input.pointerY - s.grabY);
            break;
        case step_kind::Expression: {
            Value ignored;
            // The result is thrown away, as the expression is run for its effects. A missing
            // script is reported like a failed evaluation.
            if (!r.script || !EvaluateExpression(*r.script, s.text, &ignored)) showActionError();
            break;
        }
        case step_kind::RelativeMove:
            // Moves other in proportion to how far sprite has gone from (left, top), starting from
            // (right, bottom); here rect holds two points, not an area. With sprite at x 130, left
            // 100, fx 0.5 and right 20, the new x is 30 * 0.5 + 20 = 35. Fractions are cut toward
            // zero.
            if (s.sprite && s.other)
                MoveSprite(
                    r, s.other, s.other,
                    static_cast<int32_t>(std::trunc(
                        static_cast<float>(s.sprite->x - s.rect.left) * s.fx + s.rect.right)),
                    static_cast<int32_t>(std::trunc(
                        static_cast<float>(s.sprite->y - s.rect.top) * s.fy + s.rect.bottom)));
            break;
        case step_kind::KeepInside:
            if (s.sprite) {
                Sprite& p = *s.sprite;
                // With left 0, right 640 and a width of 100, an x of 600 becomes 540. The left and
                // top limits are applied last, so a sprite larger than the area is lined up with
                // its upper left corner.
                p.x = std::max(s.rect.left, std::min(p.x, wrapSub(s.rect.right, p.width())));
                p.y = std::max(s.rect.top, std::min(p.y, wrapSub(s.rect.bottom, p.height())));
            }
            break;
        case step_kind::ReleaseWait:
            // Sets the status bit that an ACTWAITOFF condition needs clear, so such a trigger does
            // not hold while the bit stays set.
            if (r.script) r.script->status |= kStatusActionWait;
            break;
        case step_kind::SetRect:
            if (s.sprite) SetSpriteRect(r, s.sprite, s.rect);
            break;
        case step_kind::Macro:
            // A name without a macro is passed over without a message.
            if (r.script && r.script->tables)
                if (MacroRecord* m = r.script->tables->findMacro(s.text.c_str()))
                    QueueMacro(*r.script, m);
            break;
        case step_kind::Callback:
            // The callback may clear the action that holds this step, so s must not be touched
            // after the call.
            if (s.callback) s.callback->run();
            break;
        case step_kind::SetPosition:
            // Two signed 16-bit numbers in one word, x low and y high: 0xFFF60014 is x 20, y -10.
            // The casts restore the sign.
            if (s.sprite)
                MoveSprite(r, s.sprite, s.sprite, static_cast<int16_t>(s.value & 0xFFFF),
                           static_cast<int16_t>(s.value >> 16));
            break;
        case step_kind::ColourLevel:
            if (s.sprite) {
                s.sprite->setColourLevel(s.value);
                MarkSpriteChanged(r, s.sprite);
            }
            break;
        case step_kind::SimulatedClick:
            // A sprite that is not visible cannot be clicked this way. The call nests, so a click
            // action that clicks its own sprite again is stopped by the Running flag or the depth
            // limit.
            if (s.sprite && IsSpriteVisible(s.sprite))
                FireSpriteTriggers(r, *s.sprite, pointer_event::Click);
            break;
        case step_kind::Translucency:
            if (s.sprite) {
                // Values up to 255 set the level and turn on bit 0 of mode; from 256 up the level
                // is held at 256 and the bit is turned off, so level and bit always change
                // together.
                if (s.value < 256) {
                    s.sprite->level = s.value;
                    s.sprite->mode |= 1;
                } else {
                    s.sprite->level = 256;
                    s.sprite->mode &= ~1u;
                }
                MarkSpriteChanged(r, s.sprite);
            }
            break;
        default:
            break;
    }
}

template <class Gone>
void forgetInList(TriggerList& list, Gone gone) {
    for (auto& t : list.triggers) {
        if (t->sprite && gone(t->sprite)) {
            // The pointer is cleared at once, since a trigger in a busy list lives on until the
            // sweep and must not reach the sprite in the meantime.
            t->sprite = nullptr;
            t->dead = true;
            list.hasDead = true;
        }
        // A chained trigger can depend on the sprite although its head does not. Once it is swept
        // its list is empty, and FireTriggers on an empty list does nothing, so the head no longer
        // runs anything.
        if (t->andChain) forgetInList(*t->andChain, gone);
    }
    sweep(list);
}

}  // namespace

ActionState::~ActionState() {
    // The variables hold plain pointers to these lists, which are about to be freed with this
    // state.
    for (auto& list : lists)
        if (list->owner) list->owner->triggers = nullptr;
    // Resets the port only if it still points here, so a state installed later keeps its
    // connection.
    if (render_.script && render_.script->ports.triggers == this)
        render_.script->ports.triggers = &nullTriggers();
}

void ActionState::checkTriggers(TriggerList* triggers) {
    // Event 0 matches no pointer event, so only comparison and expression triggers can fire from
    // here.
    FireTriggers(render_, triggers, 0, nullptr);
}

void InstallActions(RenderState& render, ScriptState& script) {
    // From here on the script's port points into the render state's actions. DetachActions or the
    // destructor of ActionState must undo this before either side is used without the other.
    render.script = &script;
    script.ports.triggers = render.actions.get();
}

void DetachActions(RenderState& render) {
    ActionState& a = *render.actions;
    for (auto& list : a.lists)
        if (list->owner) {
            // Both directions are cut: the variable forgets the list, and the list forgets the
            // variable so that the destructor does not write to a record that may be gone by then.
            // The lists themselves stay.
            list->owner->triggers = nullptr;
            list->owner = nullptr;
        }
    if (render.script && render.script->ports.triggers == &a)
        render.script->ports.triggers = &nullTriggers();
}

Action* FindAction(RenderState& render, std::string_view name) {
    auto& v = render.actions->named;
    // The binary search relies on named being sorted by name, which FindOrMakeAction keeps up.
    // lower_bound gives the first name not less than the wanted one, so equality still has to be
    // checked.
    auto it = std::lower_bound(v.begin(), v.end(), name,
                               [](const auto& a, std::string_view n) { return a->name < n; });
    return it != v.end() && (*it)->name == name ? it->get() : nullptr;
}

Action* FindOrMakeAction(RenderState& render, std::string_view name) {
    if (Action* a = FindAction(render, name)) return a;
    auto& v = render.actions->named;
    auto action = std::unique_ptr<Action>(new (std::nothrow) Action);
    if (!action) {
        host().fatalError = 1;
        return nullptr;
    }
    action->name = std::string(name);
    auto it = std::lower_bound(v.begin(), v.end(), name,
                               [](const auto& a, std::string_view n) { return a->name < n; });
    // Inserting at the found place keeps the order. The vector moves only the owning pointers, so
    // Action pointers held by triggers and steps stay valid.
    return v.insert(it, std::move(action))->get();
}

void ClearAction(Action& action) {
    // Only the steps go. The Action itself stays where it is, because triggers and RunNamed steps
    // point to it.
    action.steps.clear();
}

TriggerList* SpriteTriggers(RenderState& render, Sprite& sprite, bool create) {
    if (sprite.actions || !create) return static_cast<TriggerList*>(sprite.actions);
    auto list = std::unique_ptr<TriggerList>(new (std::nothrow) TriggerList);
    if (!list) {
        host().fatalError = 1;
        return nullptr;
    }
    // The way back from list to sprite, by which ForgetSpriteActions finds the list of a freed
    // sprite.
    list->sprite = &sprite;
    sprite.actions = list.get();
    // ActionState owns the list and the sprite only borrows it. The list is a separate allocation,
    // so its address stays the same when this vector grows.
    render.actions->lists.push_back(std::move(list));
    return static_cast<TriggerList*>(sprite.actions);
}

TriggerList* VariableTriggers(RenderState& render, VariableRecord& variable, bool create) {
    if (variable.triggers || !create) return variable.triggers;
    auto list = std::unique_ptr<TriggerList>(new (std::nothrow) TriggerList);
    if (!list) {
        host().fatalError = 1;
        return nullptr;
    }
    // The variable whose value the list's comparisons read, and whose pointer is cleared when the
    // state goes.
    list->owner = &variable;
    variable.triggers = list.get();
    render.actions->lists.push_back(std::move(list));
    return variable.triggers;
}

void FireTriggers(RenderState& render, TriggerList* list, uint32_t event, Sprite* eventObject) {
    (void)eventObject;
    // enter comes last in the test so that an empty list does not raise the depth and leave it
    // raised.
    if (!list || list->triggers.empty() || !enter(render)) return;
    // A count, not a flag: an action can fire the same list again, and only the end of the
    // outermost walk may sweep it.
    ++list->busy;
    // By index and with the size read anew each time, because an action may add triggers and make
    // the vector move. The reference t stays good, as each trigger is an allocation of its own.
    for (size_t i = 0; i < list->triggers.size(); ++i) {
        Trigger& t = *list->triggers[i];
        if (t.dead) continue;
        // A trigger whose actions are running stops this evaluation: its own actions changed
        // what the list watches.
        if (t.flags & trigger_flag::Running) break;
        if (!fires(render, *list, t, event)) continue;
        // The head has held; the list behind it now tests the next condition with the same event.
        if (t.andChain) {
            FireTriggers(render, t.andChain.get(), event, eventObject);
        } else {
            // Set only while the actions run, so that a nested walk of this list stops at this
            // trigger instead of running it again.
            t.flags |= trigger_flag::Running;
            for (size_t k = 0; k < t.actions.size(); ++k) RunAction(render, *t.actions[k]);
            t.flags &= ~trigger_flag::Running;
        }
        // Marked, not erased, since this walk is still using the list; the sweep below takes it
        // away.
        if (t.flags & trigger_flag::Once) t.dead = list->hasDead = true;
    }
    --list->busy;
    sweep(*list);
    leave(render);
}

void FireSpriteTriggers(RenderState& render, Sprite& sprite, uint32_t event) {
    if (sprite.actions)
        FireTriggers(render, static_cast<TriggerList*>(sprite.actions), event, &sprite);
}

void RunAction(RenderState& render, Action& action) {
    // Past the depth limit the action is skipped as a whole, and the caller is not told.
    if (!enter(render)) return;
    // Steps are run by index: a step may not add steps, but a callback could clear the action.
    for (size_t i = 0; i < action.steps.size(); ++i) runStep(render, action.steps[i]);
    leave(render);
}

namespace {

// Drops from the actions and lists every sprite for which gone says so.
template <class Gone>
void forgetSprites(ActionState& a, Gone gone) {
    auto forgetSteps = [&](Action& action) {
        for (ActionStep& s : action.steps) {
            // The step itself stays in the action; runStep skips steps whose sprite is null.
            if (s.sprite && gone(s.sprite)) s.sprite = nullptr;
            if (s.other && gone(s.other)) s.other = nullptr;
        }
    };
    for (auto& action : a.named) forgetSteps(*action);
    // The actions in own are not in the name table, so they have to be visited separately.
    for (auto& action : a.own) forgetSteps(*action);
    for (TriggerList* list : {&a.keyList, &a.mouseList, &a.actionWaitList})
        forgetInList(*list, gone);
    for (auto& list : a.lists) forgetInList(*list, gone);
}

}  // namespace

void ForgetSpriteActions(RenderState& render, const FreedSprites& freed) {
    ActionState& a = *render.actions;
    if (freed.all) {
        forgetSprites(a, [](const Sprite*) { return true; });
    } else {
        forgetSprites(a, [&](const Sprite* s) { return freed.contains(s); });
        // The lists of these sprites are erased below, so their pointers are cut first. This
        // writes to the sprites, so the function must be called while their memory is still there.
        for (size_t i = 0; i < freed.count; ++i)
            const_cast<Sprite*>(freed.sorted[i])->actions = nullptr;
    }
    auto goes = [&](TriggerList& list) {
        if (!list.sprite || !freed.contains(list.sprite)) return false;
        list.sprite = nullptr;
        // A busy list is still referenced by the FireTriggers call that walks it, so it cannot be
        // erased here. A list that is not busy goes at once.
        if (!list.busy) return true;
        // Freed while its triggers run: it stays (empty) until the state goes.
        for (auto& t : list.triggers) t->dead = true;
        list.hasDead = true;
        return false;
    };
    auto& v = a.lists;
    v.erase(std::remove_if(v.begin(), v.end(), [&](const auto& l) { return goes(*l); }), v.end());
}

void ResetTriggers(RenderState& render) {
    ActionState& a = *render.actions;
    auto reset = [](TriggerList& list) {
        for (auto& t : list.triggers) {
            // A trigger left marked as running would stop each later walk of its list.
            t->flags &= ~trigger_flag::Running;
            // Only permanent triggers outlast a reset; those made with UNNEVER go and come back
            // through their restore records.
            if (!(t->flags & trigger_flag::Permanent)) t->dead = list.hasDead = true;
        }
        sweep(list);
    };
    for (TriggerList* list : {&a.keyList, &a.mouseList, &a.actionWaitList}) reset(*list);
    for (auto& list : a.lists) reset(*list);
    // Meant for a moment when no action runs: a leave still to come would put the count out of
    // step.
    a.depth = 0;
    a.speed = 1.0f;
}

int AttachChangeCallback(RenderState& render, VariableRecord& variable, std::string_view name,
                         ActionCallback* callback) {
    TriggerList* list = VariableTriggers(render, variable, true);
    if (!list) return 0;
    ActionState& a = *render.actions;
    // Attaching again replaces the callback of a trigger of that name.
    for (auto& t : list->triggers)
        if (!t->dead && t->name == name && t->actions.size() == 1 &&
            !t->actions[0]->steps.empty() && t->actions[0]->steps[0].kind == step_kind::Callback) {
            t->actions[0]->steps[0].callback = callback;
            // The new callback starts from the present value, so it does not hear of a change made
            // before it was attached.
            t->value = valueWord(variable.value);
            return 1;
        }
    auto action = std::unique_ptr<Action>(new (std::nothrow) Action);
    auto trigger = std::unique_ptr<Trigger>(new (std::nothrow) Trigger);
    // Both objects are checked before either is linked in, so a failure leaves no half-built
    // trigger in the list.
    if (!action || !trigger) {
        host().fatalError = 1;
        return 0;
    }
    action->name = std::string(name);
    ActionStep step;
    step.kind = step_kind::Callback;
    // A plain pointer that is neither copied nor freed here, so the callback must live as long as
    // the trigger can fire.
    step.callback = callback;
    action->steps.push_back(step);
    trigger->name = std::string(name);
    // Permanent keeps the trigger through ResetTriggers. Changed makes it fire whenever the value
    // word differs from the one seen last, in either direction.
    trigger->flags = trigger_flag::Permanent | trigger_flag::Signed32 | trigger_flag::Changed;
    trigger->watch = Watch::Variable;
    // The value seen now, so that only a later change runs the callback.
    trigger->value = valueWord(variable.value);
    trigger->actions.push_back(action.get());
    // The trigger has only a plain pointer to the action, so own keeps it alive. FindAction does
    // not search own, so the name cannot clash with a script's action.
    a.own.push_back(std::move(action));
    list->triggers.push_back(std::move(trigger));
    return 1;
}

}  // namespace tov
