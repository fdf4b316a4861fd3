// The input host: the input system's record, the input state the frame reads, the key table, the
// built-in input system fed by window events, and the derived clicks.
#pragma once

#include <cstdint>
#include <memory>

#include "config/configuration.h"
#include "platform/platform.h"
#include "plugin/abi.h"
#include "plugin/discovery.h"

namespace tov {

// The 100 Windows virtual-key codes handed to Init_InputSystem; entry index = key bit index.
inline constexpr uint32_t kKeyTableEntries = 100;
extern const uint8_t kKeyTable[kKeyTableEntries];

// Key bits of record 0 the host itself looks at.
inline constexpr uint32_t kKeyBitCtrl = 1u << 8;     // the skip key
inline constexpr uint32_t kKeyBitEnter = 1u << 12;   // a press counts as a left click
inline constexpr uint32_t kKeyBit137 = 1u << 13;     // likewise
inline constexpr uint32_t kKeyBitEscape = 1u << 18;  // a press counts as a right click

// inputRequest bits that ask for a device module ("DirectInput").
inline constexpr uint32_t kInputDeviceRequest = 0x20202;
inline constexpr uint32_t kInputJoystickRequest = 0x20000;

struct InputSystemEntry {
    InputSystemEntry() = default;
    // The poll record points into the entry itself.
    InputSystemEntry(const InputSystemEntry&) = delete;
    InputSystemEntry& operator=(const InputSystemEntry&) = delete;

    int32_t loaded = 0;
    uint32_t request = 0;  // inputRequest, with 0x20202 added when a device module is wanted
    char name[64] = {};
    std::unique_ptr<platform::Library> module;
    abi::InitInputSystemFn Init_InputSystem = nullptr;
    abi::ReleaseInputSystemFn Release_InputSystem = nullptr;
    abi::InputControlFn Control = nullptr;
    abi::GetInputFn GetInput = nullptr;
    abi::InputPollRecord poll{};
    ModuleKind kind = ModuleKind::None;

    // The input state the input system writes once per frame.
    abi::KeyState keys[abi::kKeyStateRecords] = {};
    abi::PointerState pointer{};
    abi::InputDeviceBlock device{};
};

// What the host hands the input system at start-up.
struct InputStart {
    uint32_t inputRequest = 0x202;
    uint16_t inputAux = 0;
    void* window = nullptr;
    void* instance = nullptr;
    // The pointer position the input system writes (the game state's two screen coordinates).
    int32_t* pointerX = nullptr;
    int32_t* pointerY = nullptr;
};

// The start record from the configuration's inputRequest and inputAux.
InputStart inputStartFrom(const Configuration& config, int32_t* pointerX, int32_t* pointerY,
                          void* window);

// Loads the input system. When the request has any bit of 0x20202 the first module in "DLL" that
// answers "DirectInput" (without regard to case) with all four exports is tried, else the native
// module (the host's own device module, fed by window events); one whose Init_InputSystem does
// not answer 1 is freed and the next tried. Without a device request, or when neither starts,
// the built-in system is used; it takes window messages through the window-input flags. Returns
// 1, or 0 when pointerX or pointerY is null or the built-in one could not start (fatalError is
// then 1). entry must not be loaded.
int loadInputSystem(InputSystemEntry& entry, const InputStart& start);

// Release_InputSystem, free the module, zero the record.
void releaseInputSystem(InputSystemEntry& entry);

// The frame's first step: GetInput when loaded, then the derived clicks (a press of Enter or key
// bit 13 counts as a press of pointer button 0, a press of Escape as one of button 1).
void pollInput(InputSystemEntry& entry);

// The derived clicks alone, on a key record 0 and a pointer state.
void applyDerivedClicks(const abi::KeyState& keys, abi::PointerState& pointer);

// ---------------------------------------------------------------------------------------------
// Window events. The main thread calls these while it holds the turn; the game thread polls only
// while it holds it, so the tables need no lock of their own.

// 1 while the built-in system takes keys / mouse buttons from window messages.
int32_t keyboardFromWindow();
int32_t mouseFromWindow();

// The built-in system's tables, as the window procedure feeds them: vk is a Windows virtual-key
// code (0..255, others ignored); button 0 left, 1 right, 2 middle (0..31, others ignored).
void builtinKeyDown(int vk);
void builtinKeyUp(int vk);
void builtinButton(int button, bool down);
// The pointer position and the wheel (signed, 120 per notch) as the window reports them.
void builtinPointer(int32_t x, int32_t y);
void builtinWheel(int32_t delta);

// Hands one platform event to whichever input system is running: the native module takes keys,
// buttons, movement and the wheel; the built-in system takes keys when keyboardFromWindow is 1,
// buttons and the wheel when mouseFromWindow is 1, and always the pointer position. Both latch
// presses: a key or button pressed and released between two polls is down at the next poll and
// released at the one after.
void inputWindowEvent(const platform::WindowEvent& event);

// Losing activation: clears the key and button tables of both systems so that no key stays held.
void clearInputTables();

}  // namespace tov
