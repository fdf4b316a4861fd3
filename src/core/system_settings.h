// The system settings: the start variables, the setting variables with their defaults and the
// "SYSTEM" change handlers that apply a new value to the running system, and the menu adaptation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/actions.h"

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

// The "SYSTEM" change action of one setting: the callback step of a trigger on the setting
// variable's list that applies the variable's new value whenever it changed.
class SettingAction final : public ActionCallback {
  public:
    SettingAction(EngineSystem& engine, const SystemSetting& setting)
        : engine_(engine), setting_(setting) {}
    void run() override;
    const SystemSetting& setting() const { return setting_; }

  private:
    EngineSystem& engine_;
    const SystemSetting& setting_;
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
