// The player dialogs of the game menu: the auto-mode settings (120) with its auto test, and the
// hero's name (121). Each is a dialog description and the handler that works it.
#pragma once

#include <cstdint>
#include <string>

#include "core/engine_system.h"
#include "platform/platform.h"

namespace tov {

namespace auto_dialog {
inline constexpr int WaitEdit = 1005, MaxEdit = 1060, MinEdit = 1006, Run = 1002, Area = 1020,
                     Stats = 1021;
}  // namespace auto_dialog

namespace hero_dialog {
inline constexpr int Default = 1000, Surname = 1005, Name = 1006, Note = 1020;
}  // namespace hero_dialog

// Dialog 120 over the auto-mode settings of a script state.
struct AutoModeDialog final : platform::DialogHandler {
    explicit AutoModeDialog(ScriptState& state);
    void clicked(platform::Dialog& dialog, int id) override;
    void ticked(platform::Dialog& dialog) override;

    platform::Dialog dialog;
    ScriptState& script;
    // The auto test: the values read from the fields, the countdown in ms, the bytes of the
    // sample line shown and the line's number in "Data/atmsg.dat".
    int32_t waitMs = 0, minimum = 0, maximum = 0;
    int32_t countdown = 0;
    int32_t revealed = 0;
    int32_t lineNumber = 0;
    std::string line;

  private:
    void readFields(platform::Dialog& dialog, bool clampValues);
    void readLine(int number);
};

// Dialog 121 over the hero-name variables of a script state.
struct HeroNameDialog final : platform::DialogHandler {
    explicit HeroNameDialog(ScriptState& state);
    void clicked(platform::Dialog& dialog, int id) override;

    platform::Dialog dialog;
    ScriptState& script;
    size_t maximum = 16;
};

// Commands 40063 and 40064.
void autoModeDialog(EngineSystem& engine);
void heroNameDialog(EngineSystem& engine);

}  // namespace tov
