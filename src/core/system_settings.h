// The system settings: the start variables, the setting variables with their defaults and the
// "SYSTEM" change handlers that apply a new value to the running system, and the menu adaptation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script/script_ports.h"

namespace tov {

struct EngineSystem;
struct GameMenu;
struct VariableRecord;

// One setting of the table, in its order.
struct SystemSetting {
    const char* name;
    const char* description;  // UTF-8 source text; the action's description is its Shift-JIS form
    // Applies the variable's value (the variable found by name). Null: no action.
    void (*apply)(EngineSystem& engine, VariableRecord& variable);
};

// The "SYSTEM" change actions of the settings. Until the actions code keeps real change
// actions, each setting variable's trigger list points at its slot here, and checking that list
// runs the setting's handler; any other list goes on to the port that was there before.
class SettingTriggers final : public TriggerPort {
  public:
    explicit SettingTriggers(EngineSystem& engine) : e_(engine) {}
    void checkTriggers(TriggerList* triggers) override;

    struct Action {
        const SystemSetting* setting = nullptr;
        std::string description;  // Shift-JIS
    };
    // The slots, one per setting (made by attachSettingActions), and the port checked for
    // every other list.
    std::vector<Action> actions;
    TriggerPort* next = nullptr;

  private:
    EngineSystem& e_;
};

// The table in its order ("MAINVOLUME" ... "SKIPMODE", then "SystemResume" without action).
const SystemSetting* systemSettings(uint32_t* count);

// Creates the start variables: "MAINVOLUME" (the sound system's master volume, or mainVolume),
// "TitleFlag", "LoadFlag", "RGBBitCountFullScreen", "SystemReset", "AppSpeed" (1.0), "DEBUG". 1,
// or 0 when memory ran out.
int createStartVariables(EngineSystem& engine, float mainVolume);

// Runs the handlers once in the start-up order (UseVideoMemory ... FullScreenBit); a missing
// variable is passed over.
void runSettingHandlersOnce(EngineSystem& engine);

// Creates every setting missing from the system variables with its default, attaches the
// "SYSTEM" change action, and creates "SystemResume". 1, or 0 on failure.
int attachSettingActions(EngineSystem& engine);

// Runs the handler of the setting name when the variable exists (prefix look-up); nothing
// otherwise. Returns 1 when a handler ran.
int applySetting(EngineSystem& engine, const char* name);

// The menu adaptation on the first sub-menu of the bar: a separator and "オートモード設定"
// (40063) with MENUFLAG SETAUTO, "主人公名前設定" (40064) with SETNAME; 40011 and 40061 removed
// without READEDSKIP and VOICESKIP.
void adaptGameMenu(GameMenu& menu, uint32_t configFlags);

// The integer and float readings of a variable's value (strings and unset values read 0).
int32_t variableInt(const VariableRecord& variable);
float variableFloat(const VariableRecord& variable);

}  // namespace tov
