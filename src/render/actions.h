// Actions and triggers: the named-action store, the trigger lists of sprites, variables and the
// three global lists, their evaluation (FireTriggers) and the running of action steps.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/rect.h"
#include "script/script_ports.h"

namespace tov {

struct FreedSprites;
struct RenderState;
struct ScriptState;
struct Sprite;
struct VariableRecord;

// Step kinds (ActionStep::kind). A non-zero low byte is a memory operation on the step's field:
// 1 assign, 0x20 OR, 0x40 AND, 0x80 XOR.
namespace step_kind {
inline constexpr uint32_t Assign = 0x01;
inline constexpr uint32_t Or = 0x20;
inline constexpr uint32_t And = 0x40;
inline constexpr uint32_t Xor = 0x80;
inline constexpr uint32_t SoundPlay = 0x1000;
inline constexpr uint32_t SoundStop = 0x2000;
inline constexpr uint32_t RunNamed = 0x4000;  // runs another named action
inline constexpr uint32_t FollowPointer = 0x8000;
inline constexpr uint32_t Expression = 0x10000;
inline constexpr uint32_t RelativeMove = 0x20000;
inline constexpr uint32_t KeepInside = 0x40000;
inline constexpr uint32_t ReleaseWait = 0x80000;
inline constexpr uint32_t SetRect = 0x100000;
inline constexpr uint32_t Macro = 0x200000;
inline constexpr uint32_t SpriteState = 0x400000;
inline constexpr uint32_t Callback = 0x800000;
inline constexpr uint32_t SetPosition = 0x1000000;
inline constexpr uint32_t ColourLevel = 0x2000000;
inline constexpr uint32_t SimulatedClick = 0x4000000;
inline constexpr uint32_t Translucency = 0x8000000;
}  // namespace step_kind

// What a memory operation writes: a sprite's effect state or flags, or a variable's number.
enum class StepField : uint8_t { None, SpriteEffectState, SpriteFlags, VariableNumber };

// Trigger flag bits (Trigger::flags).
namespace trigger_flag {
inline constexpr uint32_t Equal = 0x1;
inline constexpr uint32_t NotEqual = 0x2;
inline constexpr uint32_t Greater = 0x4;
inline constexpr uint32_t Less = 0x8;
inline constexpr uint32_t AnyBits = 0x10;
inline constexpr uint32_t NoBits = 0x20;
inline constexpr uint32_t Changed = 0x40;
inline constexpr uint32_t ComparisonBits = 0x7F;
inline constexpr uint32_t Signed8 = 0x100;
inline constexpr uint32_t Signed16 = 0x200;
inline constexpr uint32_t Signed32 = 0x400;
inline constexpr uint32_t Unsigned8 = 0x900;
inline constexpr uint32_t Unsigned16 = 0xA00;
inline constexpr uint32_t Unsigned32 = 0xC00;
inline constexpr uint32_t WidthBits = 0xF00;
inline constexpr uint32_t EventBits = 0x1F000;
inline constexpr uint32_t ExpressionCondition = 0x2000000;
inline constexpr uint32_t Running = 0x10000000;
inline constexpr uint32_t Once = 0x20000000;
inline constexpr uint32_t Permanent = 0x40000000;
}  // namespace trigger_flag

// Pointer events (the event kinds of triggers).
namespace pointer_event {
inline constexpr uint32_t Click = 0x1000;
inline constexpr uint32_t Enter = 0x2000;
inline constexpr uint32_t Leave = 0x4000;
inline constexpr uint32_t Moved = 0x8000;
inline constexpr uint32_t Drag = 0x10000;
}  // namespace pointer_event

// An internal function an action step calls (the settings' change actions).
struct ActionCallback {
    virtual ~ActionCallback() = default;
    virtual void run() = 0;
};

struct Action;

// One step of an action.
struct ActionStep {
    uint32_t kind = 0;
    StepField field = StepField::None;
    uint32_t value = 0;
    Sprite* sprite = nullptr;  // borrowed; cleared when the sprite is freed
    Sprite* other = nullptr;   // relative move: the sprite that follows
    std::string text;          // expression, macro, sound or variable name
    Action* action = nullptr;  // RunNamed (named actions never move or go)
    Rect rect{};               // relative move, keep inside, set rectangle
    float fx = 0, fy = 0;
    int32_t grabX = 0, grabY = 0;  // follow pointer: the pointer's offset at the grab
    uint32_t sound = 0;            // the prepared sound (0: none)
    ActionCallback* callback = nullptr;
};

// A named action: its steps, run in order. An action with no steps is an empty slot.
struct Action {
    std::string name;
    std::vector<ActionStep> steps;
};

// What a trigger watches besides events.
enum class Watch : uint8_t {
    None,
    SpriteShown,        // the sprite's shown byte
    SpriteFlags,        // the sprite's flags word
    SpriteEffectState,  // the sprite's effectState
    Variable,           // the list owner's number
    Expression,         // an expression text
    Key,                // one key's bit of the frame's key state
    Click,              // the frame's click byte
    Wheel,              // the frame's wheel value
    Status,             // the script state's status word
};

struct TriggerList;

// The 132-byte record from which a saved game re-creates a trigger that is not permanent.
struct RestoreRecord {
    char triggerName[64] = {};  // byte 63 holds a key trigger's key code
    char objectName[64] = {};
    uint32_t keywords = 0;
};
inline constexpr size_t kRestoreRecordSize = 132;

struct Trigger {
    std::string name;
    uint32_t flags = 0;
    Watch watch = Watch::None;
    Sprite* sprite = nullptr;  // sprite triggers; cleared when the sprite is freed
    uint32_t key = 0;          // key triggers: the key code (1..98)
    std::string expression;    // expression triggers
    uint32_t value = 0;
    std::unique_ptr<RestoreRecord> restore;
    std::unique_ptr<TriggerList> andChain;
    std::vector<Action*> actions;  // run in order (named actions, or a setting's own)
    bool dead = false;             // removed while its list was being evaluated
};

struct TriggerList {
    std::vector<std::unique_ptr<Trigger>> triggers;
    VariableRecord* owner = nullptr;  // a variable's list: the variable
    const Sprite* sprite = nullptr;   // a sprite's list: the sprite (compared, never read)
    int busy = 0;                     // evaluations in progress (removal waits for 0)
    bool hasDead = false;             // a trigger waits to be removed
};

// The input side's state the global lists watch, filled each frame by the core.
struct ActionInput {
    std::array<uint32_t, 4> keysDown{};  // key code k is bit (k - 1) % 32 of word (k - 1) / 32
    uint8_t clicks = 0;                  // 1 left, 2 right, 4 middle
    int32_t wheel = 0;
    int32_t pointerX = 0;  // client coordinates
    int32_t pointerY = 0;
};

// The actions of a render state.
class ActionState final : public TriggerPort {
  public:
    explicit ActionState(RenderState& render) : render_(render) {}
    ~ActionState() override;
    ActionState(const ActionState&) = delete;
    ActionState& operator=(const ActionState&) = delete;

    // The variable store's port: evaluates a variable's list with event 0.
    void checkTriggers(TriggerList* triggers) override;

    // Named actions sorted by name (byte-wise); they are never freed before the state.
    std::vector<std::unique_ptr<Action>> named;
    // Actions that belong to one trigger (the settings' change actions).
    std::vector<std::unique_ptr<Action>> own;
    // The lists of sprites and variables (looked up through the owner's pointer).
    std::vector<std::unique_ptr<TriggerList>> lists;
    TriggerList keyList, mouseList, actionWaitList;
    ActionInput input;
    // The motion speed factor (ActionWait sets it: 3.0 while skipping).
    float speed = 1.0f;
    // Nesting of trigger evaluations and action runs; past the limit nothing more runs.
    int depth = 0;
    bool depthReported = false;
    // ActionWait: SELECTOFF was given.
    bool waitSelectOff = false;

  private:
    RenderState& render_;
};

inline constexpr int kMaxActionDepth = 32;

// Joins the actions to the script: the variable store's trigger port. The script state must
// outlive the render state or be detached first (DetachActions).
void InstallActions(RenderState& render, ScriptState& script);
void DetachActions(RenderState& render);

// The named-action store.
Action* FindAction(RenderState& render, std::string_view name);
// The action of that name, or an empty slot taken over, or a new one in sorted position.
Action* FindOrMakeAction(RenderState& render, std::string_view name);
void ClearAction(Action& action);

// The trigger list of a sprite or a variable (made on first use; null when memory ran out).
TriggerList* SpriteTriggers(RenderState& render, Sprite& sprite, bool create);
TriggerList* VariableTriggers(RenderState& render, VariableRecord& variable, bool create);

// Evaluates a list: every trigger whose condition holds runs its actions, in list order.
void FireTriggers(RenderState& render, TriggerList* list, uint32_t event, Sprite* eventObject);
void FireSpriteTriggers(RenderState& render, Sprite& sprite, uint32_t event);
// Runs an action's steps now.
void RunAction(RenderState& render, Action& action);

// The sprites are being freed (FreedSprites): their lists go, and no step or trigger keeps
// pointing at any of them; one pass over the actions and lists however many go.
void ForgetSpriteActions(RenderState& render, const FreedSprites& freed);
// The reset of the game state: non-permanent triggers go, nothing is running any more.
void ResetTriggers(RenderState& render);

// Builds the trigger(s) that SetAction's keywords describe, on the lists they name, and attaches
// the actions to each (actions may be empty: DelAction's selection). 0 with a reason when the
// keywords name no trigger or the object does not exist.
struct TriggerRequest {
    std::string_view name;
    std::string_view keywords;
    std::string_view object;
};
// True when the keywords need an object word.
bool KeywordsNeedObject(std::string_view keywords);
int MakeTriggers(RenderState& render, const TriggerRequest& request,
                 const std::vector<Action*>& actions, std::string* error);
// Removes the triggers of that name from the lists the keywords and object select; the number
// removed.
int RemoveTriggers(RenderState& render, const TriggerRequest& request);

// A trigger that runs a callback whenever the variable's value changed (the settings).
int AttachChangeCallback(RenderState& render, VariableRecord& variable, std::string_view name,
                         ActionCallback* callback);

// Restore records: the 132 bytes of every trigger that carries one, with its action names, in
// the order saved games keep them (key, mouse, action-wait lists, then variables and sprites
// as listed); and the re-creation from such a record.
struct SavedTrigger {
    std::array<uint8_t, kRestoreRecordSize> record{};
    std::vector<std::string> actionNames;
};
std::vector<SavedTrigger> CollectRestoreRecords(RenderState& render);
// 1, or 0 when the record names nothing that exists now (or an action is unknown).
int RestoreTrigger(RenderState& render, const SavedTrigger& saved);
void WriteRestoreRecord(const RestoreRecord& record, uint8_t out[kRestoreRecordSize]);
RestoreRecord ReadRestoreRecord(const uint8_t in[kRestoreRecordSize]);

// The key code a word names (the longest key name it contains), 0 when none.
uint32_t KeyCodeOf(std::string_view word);

}  // namespace tov
