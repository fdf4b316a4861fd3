// The input host: loading the input system, polling it, the built-in system and the native module.
#include "plugin/input_host.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/host.h"

namespace tov {

// clang-format off
const uint8_t kKeyTable[kKeyTableEntries] = {
    0x25, 0x27, 0x26, 0x28, 0x64, 0x66, 0x68, 0x62,  // arrows, numeric pad 4 6 8 2
    0x11, 0x10, 0x65, 0x60, 0x0D, 0x89, 0x21, 0x22,  // Ctrl Shift pad5 pad0 Enter 137 PgUp PgDn
    'Z',  'X',  0x1B, 0x20, 0x70, 0x7B, 0x08, 0x09,  // Z X Escape Space F1 F12 Back Tab
    0x63, 0x69, 0x61, 0x67, 'C',  'A',  'S',  'D',   // pad3 pad9 pad1 pad7 C A S D
    0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78,  // F2..F9
    0x79, 0x7A, 0x12, 0xA4, 0xA5, 0x6F, 0x23, 0x24,  // F10 F11 Alt LAlt RAlt divide End Home
    0x2D, 0x2E, '0',  '1',  '2',  '3',  '4',  '5',   // Insert Delete digits
    '6',  '7',  '8',  '9',  'B',  'E',  'F',  'G',
    'H',  'I',  'J',  'K',  'L',  'M',  'N',  'O',
    'P',  'Q',  'R',  'T',  'U',  'V',  'W',  'Y',
    0x90, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 186,  187,   // NumLock * + separator - . and OEM keys
    188,  189,  190,  191,  192,  221,  220,  219,
    222,  223,  0,    0,
};
// clang-format on

namespace {

constexpr int32_t kWheelDelta = 120;  // one notch, as Windows counts it

// The left and right variants of the shift keys, and code 137, are seen as the plain keys.
uint8_t translateKey(uint8_t vk) {
    // Applied to the key table at start-up, not to arriving events: table entries 12 (0x0D) and 13
    // (0x89) both end up as 13, so one Enter press sets both bits.
    switch (vk) {
        case 137:
            return 13;
        case 160:
        case 161:
            return 16;
        case 162:
        case 163:
            return 17;
        case 164:
        case 165:
            return 18;
        default:
            return vk;
    }
}

// A press that came and went between two polls (a quick tap, a touchpad click) must still be
// seen: each table keeps, beside the down bit, a latch set by every press and cleared by the poll,
// so such a press counts as down for one poll and as released at the next.
constexpr uint8_t kDownBit = 0x80;
// A quick tap traced: the press stores 0x81, the release leaves 0x01, the poll still counts it as
// down and clears it to 0, and the next poll reports the release.
constexpr uint8_t kPressLatch = 0x01;

bool downOrLatched(uint8_t state) {
    return (state & (kDownBit | kPressLatch)) != 0;
}

// Fills a key record from the down test of each of its 32 entries.
template <class IsDown>
void updateKeys(abi::KeyState& k, IsDown isDown, uint32_t first, uint32_t count,
                const uint8_t* keys) {
    // Bits are relative to first: with first = 64, entry 70 sets bit 6. A zero in the table marks
    // an empty slot and never counts as down.
    uint32_t down = 0;
    for (uint32_t i = first; i < count && i < first + 32; ++i)
        if (keys[i] && isDown(keys[i])) down |= 1u << (i - first);
    // The old down mask has to be saved before it is overwritten, because the edges come from
    // comparing the two. With before = 0011 and down = 0110, changed is 0101, pressed 0100 and
    // released 0001.
    k.keysBefore = k.keysDown;
    k.keysDown = down;
    k.keysChanged = k.keysDown ^ k.keysBefore;
    k.keysPressed = k.keysChanged & k.keysDown;
    k.keysReleased = k.keysChanged & k.keysBefore;
}

// The same edge arithmetic as for keys, on the eight button bits. Call it once per poll: a second
// call with the same mask would wipe the pressed and released bits.
void updateButtons(abi::PointerState& p, uint8_t down) {
    p.buttonsBefore = p.buttonsDown;
    p.buttonsDown = down;
    p.buttonsChanged = p.buttonsDown ^ p.buttonsBefore;
    p.buttonsPressed = p.buttonsChanged & p.buttonsDown;
    p.buttonsReleased = p.buttonsChanged & p.buttonsBefore;
}

// ---------------------------------------------------------------------------------------------
// The built-in system of the original, fed by window messages.

struct BuiltinInput {
    // This flag and the next are 1 from builtinInit to builtinRelease; inputWindowEvent reads them
    // to decide whether key, button and wheel events go to this system.
    int32_t keyboardFromWindow = 0;
    int32_t mouseFromWindow = 0;
    std::unique_ptr<uint8_t[]> block;    // its private block
    std::unique_ptr<uint8_t[]> keyDown;  // 256 bytes, bit 7 = down, bit 0 = pressed since poll
    std::unique_ptr<uint8_t[]> buttons;  // 32 bytes, likewise
    uint8_t keys[kKeyTableEntries] = {};
    uint32_t keyCount = 0;
    int32_t x = 0, y = 0;
    // The position at the last poll, or at start-up before the first one; the movement is measured
    // from here.
    int32_t lastX = 0, lastY = 0;
    int32_t wheel = 0;
};

// One state shared by the four entry points and the window event functions. It is built on first
// use, so events may arrive before builtinInit has run.
BuiltinInput& builtin() {
    static BuiltinInput state;
    return state;
}

// Allocates only the tables that deviceFlags asks for; a missing table later makes both the event
// functions and the poll skip that device. A failure returns at once with the earlier allocations
// and the two flags still set, so the caller has to run builtinRelease, as loadInputSystem does.
int32_t TOV_STDCALL builtinInit(abi::InputInitRecord* record) {
    if (!record) return 0;
    BuiltinInput& b = builtin();
    b.keyboardFromWindow = 1;
    b.mouseFromWindow = 1;
    b.block.reset(new (std::nothrow) uint8_t[88]());
    if (!b.block) {
        reportOutOfMemory();
        return 0;
    }
    if (record->deviceFlags & abi::kInputKeyboard) {
        b.keyDown.reset(new (std::nothrow) uint8_t[256]());
        if (!b.keyDown) {
            reportOutOfMemory();
            return 0;
        }
        // Capped at the size of b.keys, which the loop below fills; a null table gives no keys.
        b.keyCount = record->keyTable ? std::min<uint32_t>(record->keyCount, kKeyTableEntries) : 0;
        for (uint32_t i = 0; i < b.keyCount; ++i) b.keys[i] = translateKey(record->keyTable[i]);
    }
    if (record->deviceFlags & abi::kInputPointer) {
        b.buttons.reset(new (std::nothrow) uint8_t[32]());
        if (!b.buttons) {
            reportOutOfMemory();
            return 0;
        }
    }
    // builtinPointer records positions even while this system is not running, so the baseline
    // starts at the current one. Otherwise the first poll would report the whole distance from an
    // old position as movement.
    b.lastX = b.x;
    b.lastY = b.y;
    b.wheel = 0;
    record->aux = 0;
    return 1;
}

// Also fits a half-finished builtinInit, since resetting an empty pointer does nothing. The
// pointer position is kept.
int32_t TOV_STDCALL builtinRelease() {
    BuiltinInput& b = builtin();
    b.keyboardFromWindow = 0;
    b.mouseFromWindow = 0;
    b.block.reset();
    b.keyDown.reset();
    b.buttons.reset();
    b.keyCount = 0;
    b.wheel = 0;
    return 1;
}

uint32_t TOV_STDCALL builtinControl(void*, uint32_t) {
    return 0;
}

// A poll consumes what it reports: latches, movement and wheel start afresh afterwards. Each half
// runs only when its table exists and the caller supplied the record, so a skipped half keeps its
// pending input for a later poll.
int32_t TOV_STDCALL builtinGetInput(abi::InputPollRecord* poll) {
    if (!poll) return 0;
    BuiltinInput& b = builtin();
    if (b.keyDown && poll->keys) {
        // One record: entries 32 and above share bit i mod 32 with the first 32.
        abi::KeyState& k = poll->keys[0];
        // For example entry 32 (F2) shares bit 0 with entry 0 (0x25, left arrow): F2 pressed while
        // the arrow is held gives no new press.
        uint32_t down = 0;
        for (uint32_t i = 0; i < b.keyCount; ++i)
            if (b.keys[i] && downOrLatched(b.keyDown[b.keys[i]])) down |= 1u << (i % 32);
        // Cleared only after every entry has been tested. Several entries can name the same key,
        // as 12 and 13 do, and clearing inside the loop would show a tap to the first of them
        // alone.
        for (int vk = 0; vk < 256; ++vk) b.keyDown[vk] &= static_cast<uint8_t>(~kPressLatch);
        k.keysBefore = k.keysDown;
        k.keysDown = down;
        k.keysChanged = k.keysDown ^ k.keysBefore;
        k.keysPressed = k.keysChanged & k.keysDown;
        k.keysReleased = k.keysChanged & k.keysBefore;
    }
    if (b.buttons && poll->pointer) {
        if (poll->pointerX) *poll->pointerX = b.x;
        if (poll->pointerY) *poll->pointerY = b.y;
        // The original left movement and wheel to device modules, so a drag was never seen and
        // one wheel turn stayed in the record for ever; both are the change since the last poll.
        poll->pointer->moveX = b.x - b.lastX;
        poll->pointer->moveY = b.y - b.lastY;
        // Moved up only after both differences are taken, so the next poll counts from here.
        b.lastX = b.x;
        b.lastY = b.y;
        poll->pointer->wheel = b.wheel;
        b.wheel = 0;
        uint8_t down = 0;
        // The record's mask is one byte, so only buttons 0 to 7 are reported, although the table
        // holds 32 and all their latches are cleared.
        for (int i = 0; i < 8; ++i)
            if (downOrLatched(b.buttons[i])) down |= static_cast<uint8_t>(1u << i);
        for (int i = 0; i < 32; ++i) b.buttons[i] &= static_cast<uint8_t>(~kPressLatch);
        updateButtons(*poll->pointer, down);
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------
// The native device module: what a "DirectInput" module reports, from the platform's events.

struct NativeInput {
    // While false, inputWindowEvent stores nothing here.
    bool started = false;
    uint8_t keyDown[256] = {};  // bit 7 = down, bit 0 = pressed since the last poll
    uint8_t buttons = 0;
    uint8_t buttonsLatched = 0;  // pressed since the last poll
    uint8_t keys[kKeyTableEntries] = {};
    uint32_t keyCount = 0;
    // False until the first move event, which has no earlier position to be measured from and so
    // adds no movement.
    bool havePosition = false;
    int32_t x = 0, y = 0;
    int32_t moveX = 0, moveY = 0;
    int32_t wheel = 0;
};

NativeInput& nativeInput() {
    static NativeInput state;
    return state;
}

// Answers 0 without a platform backend, which sends loadInputSystem on to the Default system.
// Starting from a fresh state drops keys, buttons and movement left from an earlier run.
int32_t TOV_STDCALL nativeInputInit(abi::InputInitRecord* record) {
    if (!record || !host().backend) return 0;
    NativeInput& n = nativeInput();
    n = NativeInput{};
    n.started = true;
    n.keyCount = record->keyTable ? std::min<uint32_t>(record->keyCount, kKeyTableEntries) : 0;
    for (uint32_t i = 0; i < n.keyCount; ++i) n.keys[i] = translateKey(record->keyTable[i]);
    // No joystick here: the platform reports none.
    record->deviceFlags &= static_cast<uint16_t>(~abi::kInputJoystick);
    return 1;
}

// Resetting the state also clears started, so later window events are ignored.
int32_t TOV_STDCALL nativeInputRelease() {
    nativeInput() = NativeInput{};
    return 1;
}

uint32_t TOV_STDCALL nativeInputControl(void*, uint32_t) {
    return 0;
}

// Unlike the built-in system, whose single record folds the table, this one spreads it over
// several: with 100 keys, records 0 to 3 start at entries 0, 32, 64 and 96, and the last holds
// only four.
int32_t TOV_STDCALL nativeGetInput(abi::InputPollRecord* poll) {
    if (!poll) return 0;
    NativeInput& n = nativeInput();
    if (poll->keys) {
        // Like a device module: record r holds the entries 32r..32r+31.
        for (uint32_t r = 0; r * 32 < n.keyCount && r < abi::kKeyStateRecords; ++r)
            updateKeys(
                poll->keys[r], [&](uint8_t vk) { return downOrLatched(n.keyDown[vk]); }, r * 32,
                n.keyCount, n.keys);
        // Done after all records, because entries in any of them may name the same key and must
        // see the same latch.
        for (uint8_t& k : n.keyDown) k &= static_cast<uint8_t>(~kPressLatch);
    }
    if (poll->pointer) {
        if (poll->pointerX) *poll->pointerX = n.x;
        if (poll->pointerY) *poll->pointerY = n.y;
        poll->pointer->moveX = n.moveX;
        poll->pointer->moveY = n.moveY;
        poll->pointer->wheel = n.wheel;
        // The movement has been handed over; without this the next poll would report it again.
        n.moveX = n.moveY = n.wheel = 0;
        // A button pressed and released since the last poll is gone from buttons but still in
        // buttonsLatched, so it counts as down this once.
        updateButtons(*poll->pointer, static_cast<uint8_t>(n.buttons | n.buttonsLatched));
        n.buttonsLatched = 0;
    }
    return 1;
}

template <class Fn>
Fn as(void* symbol) {
    return reinterpret_cast<Fn>(symbol);
}

// Frees the module without calling its Release_InputSystem; a running system has to be released
// first, as releaseInputSystem does.
void clearEntry(InputSystemEntry& entry) {
    entry.loaded = 0;
    entry.request = 0;
    std::memset(entry.name, 0, sizeof entry.name);
    entry.module.reset();
    entry.Init_InputSystem = nullptr;
    entry.Release_InputSystem = nullptr;
    entry.Control = nullptr;
    entry.GetInput = nullptr;
    entry.poll = {};
    entry.kind = ModuleKind::None;
    std::memset(entry.keys, 0, sizeof entry.keys);
    entry.pointer = {};
    entry.device = {};
}

// Calls the entry's Init_InputSystem; on 1 stores the poll record and marks it loaded.
bool start(InputSystemEntry& entry, const InputStart& s, uint16_t deviceFlags) {
    abi::InputInitRecord record{};
    record.window = s.window;
    record.instance = s.instance;
    record.deviceFlags = deviceFlags;
    record.aux = s.inputAux;
    record.keyTable = kKeyTable;
    record.keyCount = kKeyTableEntries;
    // Any answer but 1 is a refusal and leaves loaded at 0, so neither pollInput nor
    // releaseInputSystem calls into a system that did not start.
    if (entry.Init_InputSystem(&record) != 1) return false;
    // The poll record points into the entry itself, so a started entry must stay at its address.
    entry.poll.pointer = &entry.pointer;
    entry.poll.keys = entry.keys;
    entry.poll.device = &entry.device;
    // Read back from the record, not from the request, because the system may change it:
    // builtinInit sets aux to 0 and nativeInputInit removes the joystick flag.
    entry.poll.aux = record.aux;
    entry.poll.deviceFlags = record.deviceFlags;
    entry.poll.pointerX = s.pointerX;
    entry.poll.pointerY = s.pointerY;
    entry.loaded = 1;
    return true;
}

void install(InputSystemEntry& entry, ModuleKind kind) {
    // clearEntry zeroes the request, so it is carried across. The same call frees an external
    // module that refused to start.
    const uint32_t request = entry.request;
    clearEntry(entry);
    entry.request = request;
    entry.kind = kind;
    if (kind == ModuleKind::Native) {
        entry.Init_InputSystem = nativeInputInit;
        entry.Release_InputSystem = nativeInputRelease;
        entry.Control = nativeInputControl;
        entry.GetInput = nativeGetInput;
    } else {
        entry.Init_InputSystem = builtinInit;
        entry.Release_InputSystem = builtinRelease;
        entry.Control = builtinControl;
        entry.GetInput = builtinGetInput;
    }
}

}  // namespace

InputStart inputStartFrom(const Configuration& config, int32_t* pointerX, int32_t* pointerY,
                          void* window) {
    InputStart start;
    start.inputRequest = config.inputRequest;
    start.inputAux = config.inputAux;
    start.window = window;
    start.pointerX = pointerX;
    start.pointerY = pointerY;
    return start;
}

// Tries up to three systems in turn: a "DirectInput" module, the native one, then the built-in
// Default. Without a device request only the last is tried. The entry is cleared without being
// released, so release a running system first.
int loadInputSystem(InputSystemEntry& entry, const InputStart& start_) {
    clearEntry(entry);
    if (!start_.pointerX || !start_.pointerY) return 0;
    entry.request = start_.inputRequest;
    uint16_t deviceFlags = abi::kInputPointer | abi::kInputKeyboard;
    // Any bit of the mask is enough to ask for a device system; the stored request then carries
    // the whole mask.
    if (entry.request & kInputDeviceRequest) {
        entry.request |= kInputDeviceRequest;
        if (entry.request & kInputJoystickRequest) deviceFlags |= abi::kInputJoystick;

        const ModuleList list = listModuleFiles();
        FoundModule found;
        if (findModule(list, "DirectInput", NameMatch::NoCase, abi::kInputExports,
                       abi::kInputExportCount, &found)) {
            // The entry takes over the library, which has to stay loaded as long as the function
            // pointers below are in use. The symbols come in the order of abi::kInputExports.
            entry.module = std::move(found.library);
            entry.Init_InputSystem = as<abi::InitInputSystemFn>(found.symbols[0]);
            entry.Release_InputSystem = as<abi::ReleaseInputSystemFn>(found.symbols[1]);
            entry.Control = as<abi::InputControlFn>(found.symbols[2]);
            entry.GetInput = as<abi::GetInputFn>(found.symbols[3]);
            entry.kind = ModuleKind::External;
            copyName64(entry.name, "DirectInput");
            if (start(entry, start_, deviceFlags)) return 1;
        }
        // Reached when no module matched or the one found refused to start.
        install(entry, ModuleKind::Native);
        if (start(entry, start_, deviceFlags)) return 1;
    }
    install(entry, ModuleKind::Default);
    if (start(entry, start_, deviceFlags)) return 1;
    // The entry is not marked loaded after a failed start, so releaseInputSystem would not undo a
    // half-finished builtinInit; it is done directly.
    builtinRelease();
    clearEntry(entry);
    return 0;
}

void releaseInputSystem(InputSystemEntry& entry) {
    if (entry.kind == ModuleKind::None) return;
    // Has to come before clearEntry, which frees the module holding this function.
    if (entry.loaded && entry.Release_InputSystem) entry.Release_InputSystem();
    clearEntry(entry);
}

// Works on the press edge only, so holding Enter gives a single click, and buttonsDown does not
// show it. Bit 0x1 is the left button and 0x2 the right.
void applyDerivedClicks(const abi::KeyState& keys, abi::PointerState& pointer) {
    if (keys.keysPressed & (kKeyBitEnter | kKeyBit137)) pointer.buttonsPressed |= 0x1;
    if (keys.keysPressed & kKeyBitEscape) pointer.buttonsPressed |= 0x2;
}

// The clicks are added after GetInput, which rewrites buttonsPressed. Only the first key record is
// consulted, so the derived keys must lie among the first 32 table entries.
void pollInput(InputSystemEntry& entry) {
    if (entry.loaded && entry.GetInput) entry.GetInput(&entry.poll);
    applyDerivedClicks(entry.keys[0], entry.pointer);
}

int32_t keyboardFromWindow() {
    return builtin().keyboardFromWindow;
}
int32_t mouseFromWindow() {
    return builtin().mouseFromWindow;
}

void builtinKeyDown(int vk) {
    BuiltinInput& b = builtin();
    // A repeated key-down while the key is held makes no new press, because the poll compares down
    // masks.
    if (b.keyDown && vk > 0 && vk < 256) b.keyDown[vk] |= kDownBit | kPressLatch;
}

void builtinKeyUp(int vk) {
    BuiltinInput& b = builtin();
    // Leaves the latch alone, so a tap shorter than a poll interval is not lost.
    if (b.keyDown && vk > 0 && vk < 256) b.keyDown[vk] &= static_cast<uint8_t>(~kDownBit);
}

void builtinButton(int button, bool down) {
    BuiltinInput& b = builtin();
    if (!b.buttons || button < 0 || button >= 32) return;
    if (down)
        b.buttons[button] |= kDownBit | kPressLatch;
    else
        b.buttons[button] &= static_cast<uint8_t>(~kDownBit);
}

// Not tied to a running system: builtinInit takes its starting point from here.
void builtinPointer(int32_t x, int32_t y) {
    builtin().x = x;
    builtin().y = y;
}

void builtinWheel(int32_t delta) {
    // Turns add up until the next poll, and opposite ones cancel: 120 and -120 give 0.
    builtin().wheel += delta;
}

// Offers each event to both the native and the built-in state; each takes it only while its own
// system is running, except that the built-in position is always updated.
void inputWindowEvent(const platform::WindowEvent& event) {
    NativeInput& n = nativeInput();
    const bool fromKeys = keyboardFromWindow() == 1, fromMouse = mouseFromWindow() == 1;
    // An event without a button (0) becomes -1, which the range checks on both paths reject.
    const int button = event.button - 1;  // platform: 1 left, 2 right, 3 middle
    switch (event.type) {
        case platform::EventType::KeyDown:
        case platform::EventType::KeyUp: {
            const bool down = event.type == platform::EventType::KeyDown;
            if (n.started && event.key > 0 && event.key < 256) {
                if (down)
                    n.keyDown[event.key] |= kDownBit | kPressLatch;
                else
                    n.keyDown[event.key] &= static_cast<uint8_t>(~kDownBit);
            }
            if (fromKeys) down ? builtinKeyDown(event.key) : builtinKeyUp(event.key);
            break;
        }
        case platform::EventType::MouseDown:
        case platform::EventType::MouseUp: {
            const bool down = event.type == platform::EventType::MouseDown;
            if (n.started && button >= 0 && button < 8) {
                if (down) {
                    n.buttons |= static_cast<uint8_t>(1u << button);
                    n.buttonsLatched |= static_cast<uint8_t>(1u << button);
                } else
                    n.buttons &= static_cast<uint8_t>(~(1u << button));
            }
            if (fromMouse) builtinButton(button, down);
            break;
        }
        case platform::EventType::MouseMove:
            if (n.started) {
                if (n.havePosition) {
                    // Steps are summed until the poll: after a first event at x = 10, moves to 15
                    // and then 12 give 5 - 3 = 2.
                    n.moveX += event.x - n.x;
                    n.moveY += event.y - n.y;
                }
                n.x = event.x;
                n.y = event.y;
                n.havePosition = true;
            }
            builtinPointer(event.x, event.y);
            break;
        case platform::EventType::MouseWheel:
            if (n.started) n.wheel += event.value * kWheelDelta;
            if (fromMouse) builtinWheel(event.value * kWheelDelta);
            break;
        default:
            break;
    }
}

// Forgets held keys and buttons along with their latches, so the next poll reports them as
// released. Position, pending movement and wheel are kept.
void clearInputTables() {
    BuiltinInput& b = builtin();
    if (b.keyDown) std::memset(b.keyDown.get(), 0, 256);
    if (b.buttons) std::memset(b.buttons.get(), 0, 32);
    NativeInput& n = nativeInput();
    std::memset(n.keyDown, 0, sizeof n.keyDown);
    n.buttons = 0;
    n.buttonsLatched = 0;
}

}  // namespace tov
