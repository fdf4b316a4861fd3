// The variable editor of debug mode (dialog 117): one variable of the normal or system table at
// a time, its value and type, and a new value typed or set bit by bit.
#pragma once

#include <array>
#include <cstdint>

#include "core/engine_system.h"
#include "platform/platform.h"

namespace tov {

struct VariableRecord;

namespace editor_id {
inline constexpr int Name = 1061, Previous = 1027, Next = 1026, Apply = 1000, Text = 1005,
                     Number = 1006, Before = 1020, BeforeType = 1022, Bits = 1023, AfterType = 1024,
                     After = 1025;
}  // namespace editor_id

// The check box of bit i (0..31).
int bitBox(int bit);

struct VariableEditor final : platform::DialogHandler {
    // counters: the debug counters (1: the table, 2: the index), moved by the navigation.
    VariableEditor(ScriptState& state, std::array<uint16_t, 3>& counters);
    void edited(platform::Dialog& dialog, int id) override;
    void clicked(platform::Dialog& dialog, int id) override;

    platform::Dialog dialog;
    ScriptState& script;
    std::array<uint16_t, 3>& counters;

  private:
    VariableRecord* current();
    void show(platform::Dialog& dialog);
    void write(platform::Dialog& dialog);
};

// Command 40007.
void variableEditorDialog(EngineSystem& engine);

}  // namespace tov
