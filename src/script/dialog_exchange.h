// What a script dialog command and the main window's dialog handlers exchange: the request's
// texts, the kind of answer and the answer itself.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tov {

struct VariableRecord;

// The main window's commands that the dialog commands post (the game menu's identifiers).
namespace dialog_command {
inline constexpr uint32_t TextInput = 40005;
inline constexpr uint32_t YesNoBox = 40006;
inline constexpr uint32_t AutoMode = 40063;
inline constexpr uint32_t HeroName = 40064;
}  // namespace dialog_command

// ScriptState::dialogFlags bit: a dialog was asked for and is not closed yet (the main window
// clears it when it has handled the command).
inline constexpr uint32_t kDialogRequested = 0x10000;

// The answer kinds of the text input dialog.
namespace dialog_mode {
inline constexpr uint32_t Text = 0;
inline constexpr uint32_t Integer = 1;
inline constexpr uint32_t Float = 2;
inline constexpr uint32_t None = 3;  // cancelled (or asked for both numbers): nothing stored
}  // namespace dialog_mode

// Two texts of up to 260 bytes with their terminators; the input dialog's prompt, initial text
// and answer use the first 256 bytes.
inline constexpr size_t kDialogTextSize = 2 * 261;
inline constexpr size_t kDialogInputSize = 256;

struct DialogExchange {
    uint32_t mode = dialog_mode::Text;
    int32_t integer = 0;
    float real = 0.0f;
    // Text, zero, caption (or initial text), zero.
    char text[kDialogTextSize + 2] = {};
    VariableRecord* variable = nullptr;

    const char* second() const;
};

}  // namespace tov
