// The plug-in ABI: the records, calls and constants exchanged with draw, input, sound, effect and
// command modules.
//
// This header is self-contained (standard headers only) so that a module can be built from it
// alone. Every record keeps the field order the modules were written against; integer fields
// have fixed widths and pointer fields are pointer-sized, so on a 32-bit build every offset is the
// documented one (pinned below), and on a 64-bit build the same records simply have wider
// pointers. Byte order is little-endian on every platform the engine runs on.
#pragma once

#include <cstddef>
#include <cstdint>

// The calling convention of every export and every callback: the callee removes its arguments on
// 32-bit Windows (__stdcall); elsewhere there is one convention and the macro is empty.
#if defined(_WIN32) && !defined(_WIN64)
#define TOV_STDCALL __stdcall
#else
#define TOV_STDCALL
#endif

// Marks a module's export. On 32-bit Windows a module also needs a .def file so that the
// __stdcall names are exported undecorated, as the host looks them up by their plain names.
#if defined(_WIN32)
#define TOV_PLUGIN_EXPORT extern "C" __declspec(dllexport)
#else
#define TOV_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace tov::abi {

inline constexpr bool kPinnedLayout = sizeof(void*) == 4;

// Left, top, right, bottom; right and bottom exclusive.
struct Rect32 {
    int32_t left, top, right, bottom;
};
static_assert(sizeof(Rect32) == 16);

// Every module kind answers its name here (zero-terminated; the module keeps it alive).
using GetDllNameFn = const char*(TOV_STDCALL*)();

// =============================================================================================
// Draw modules.

// Handed to Init_DrawSystem.
struct DrawInitRecord {
    uint16_t clientWidth;
    uint16_t clientHeight;
    uint32_t requestFlags;  // kDraw* request bits below
    void* window;           // the main window (on this host: the platform backend, opaque)
    uint16_t bitCount;      // the wanted colour depth
    uint16_t reserved;
};

// One surface per image; the host embeds it in its image record.
struct DrawSurface {
    // In: a rectangle (lock, fill), a pixel buffer (upload) or a PixelFormatRecord (format query).
    // Out (lock): the address of the first locked pixel, null on failure.
    void* data;
    uint32_t handle;  // the module's own reference; non-zero once the surface exists
    int16_t bitsPerPixel;
    int16_t width;
    int16_t height;
    int16_t paletteCount;
    uint32_t* palette;  // entries of 4 bytes
    int32_t pitch;      // width x bytes per pixel rounded up to a multiple of 4
    Rect32 full;        // 0, 0, width, height
    uint32_t colorKey;  // 0x00RRGGBB (default 0x00FF00); during a fill the fill colour
    void* mask;         // the host's mask record; not used by the module
};

// The DirectDraw pixel-format layout. After the query the host overwrites fourCC with the index
// of the lowest set bit of the red, green and blue masks and a 0 byte (a byte whose mask is 0 is
// left as the module wrote it).
struct PixelFormatRecord {
    uint32_t size;
    uint32_t flags;
    uint8_t fourCC[4];  // after the query: red shift, green shift, blue shift, 0
    uint32_t bitCount;
    uint32_t redMask;
    uint32_t greenMask;
    uint32_t blueMask;
    uint32_t alphaMask;
};
static_assert(sizeof(PixelFormatRecord) == 32);

// Parameter of the full-screen and window-reapply operations (6, 7, 9).
struct DrawModeRecord {
    uint32_t flags;  // depth bit | request flags
};
static_assert(sizeof(DrawModeRecord) == 4);

// Request flags (Init_DrawSystem and the mode operations) and result flags.
inline constexpr uint32_t kDrawDepth8 = 0x1;
inline constexpr uint32_t kDrawDepth16 = 0x2;
inline constexpr uint32_t kDrawDepth24 = 0x4;
inline constexpr uint32_t kDrawDepth32 = 0x8;
inline constexpr uint32_t kDrawDepthBits = 0x2 | 0x4 | 0x8;
inline constexpr uint32_t kDrawWindowAvailable = 0x100;      // request: drawFlags WINDOW
inline constexpr uint32_t kDrawFullScreenAvailable = 0x200;  // request: drawFlags FULLSCREEN
inline constexpr uint32_t kDrawWindowMode = 0x400;
inline constexpr uint32_t kDrawFullScreenMode = 0x800;
inline constexpr uint32_t kDrawModeBits = 0xC00;
inline constexpr uint32_t kDrawVideoMemory = 0x1000;
inline constexpr uint32_t kDrawFlip = 0x4000;
inline constexpr uint32_t kDrawRefresh60 = 0x8000;

// Control operations.
inline constexpr uint32_t kDrawOpRestore =
    3;  // null: can the display be restored; surface: restore it
inline constexpr uint32_t kDrawOpLock = 4;
inline constexpr uint32_t kDrawOpUnlock = 5;
inline constexpr uint32_t kDrawOpFullScreen = 6;
inline constexpr uint32_t kDrawOpReapplyFullScreen = 7;
inline constexpr uint32_t kDrawOpWindow = 8;
inline constexpr uint32_t kDrawOpReapplyWindow = 9;
inline constexpr uint32_t kDrawOpCreateScreen = 10;
inline constexpr uint32_t kDrawOpUpload = 11;
inline constexpr uint32_t kDrawOpFill = 13;
inline constexpr uint32_t kDrawOpPixelFormat = 14;

// Restore results: op 3 with a surface answers 3 when the contents were kept.
inline constexpr uint32_t kDrawContentsKept = 3;

// The source value of Blt that stands for the back buffer (all bits set); a null destination is
// the visible screen.
inline DrawSurface* backBufferSource() {
    return reinterpret_cast<DrawSurface*>(~uintptr_t{0});
}

using InitDrawSystemFn = uint32_t(TOV_STDCALL*)(DrawInitRecord* record);
using ReleaseDrawSystemFn = int32_t(TOV_STDCALL*)();
using CreateDataFn = int32_t(TOV_STDCALL*)(DrawSurface* surface);
using ReleaseDataFn = int32_t(TOV_STDCALL*)(DrawSurface* surface);
using GetHDCFn = void*(TOV_STDCALL*)(DrawSurface* surface);
using ReleaseHDCFn = int32_t(TOV_STDCALL*)(DrawSurface* surface, void* deviceContext);
using BltFn = int32_t(TOV_STDCALL*)(DrawSurface* destination, int32_t x, int32_t y,
                                    DrawSurface* source, Rect32* sourceRect);
using FlipFn = int32_t(TOV_STDCALL*)();
using DrawControlFn = uint32_t(TOV_STDCALL*)(void* parameter, uint32_t operation);

// The draw exports in the order of the host's record.
inline constexpr const char* kDrawExports[] = {
    "Init_DrawSystem", "Release_DrawSystem", "CreateData", "ReleaseData",
    "GetHDC",          "ReleaseHDC",         "Blt",        "Flip",
    "Control"};
inline constexpr size_t kDrawExportCount = sizeof(kDrawExports) / sizeof(kDrawExports[0]);

// =============================================================================================
// Input modules.

// Five bit sets; bit i stands for entry i of the key table (record r holds entries 32r..32r+31).
struct KeyState {
    uint32_t keysDown;
    uint32_t keysBefore;
    uint32_t keysChanged;   // keysDown ^ keysBefore
    uint32_t keysPressed;   // keysChanged & keysDown
    uint32_t keysReleased;  // keysChanged & keysBefore
};
static_assert(sizeof(KeyState) == 20);
inline constexpr int kKeyStateRecords = 8;

struct PointerState {
    int32_t reserved0;
    int32_t reserved4;
    int32_t moveX;  // movement since the last poll
    int32_t moveY;
    int32_t wheel;  // signed wheel movement since the last poll (120 per notch)
    uint8_t buttonsDown;
    uint8_t buttonsBefore;
    uint8_t buttonsChanged;
    uint8_t buttonsPressed;
    uint8_t buttonsReleased;
    uint8_t reserved25[3];
};
static_assert(sizeof(PointerState) == 28);
static_assert(offsetof(PointerState, moveX) == 8 && offsetof(PointerState, moveY) == 12);
static_assert(offsetof(PointerState, wheel) == 16 && offsetof(PointerState, buttonsDown) == 20);
static_assert(offsetof(PointerState, buttonsReleased) == 24);

// Device-specific data that only the module reads.
struct InputDeviceBlock {
    uint8_t bytes[88];
};
static_assert(sizeof(InputDeviceBlock) == 88);

// Device flags.
inline constexpr uint16_t kInputPointer = 0x1;
inline constexpr uint16_t kInputKeyboard = 0x2;
inline constexpr uint16_t kInputJoystick = 0x4;

// Handed to Init_InputSystem.
struct InputInitRecord {
    void* window;
    void* instance;
    uint16_t deviceFlags;
    uint16_t aux;  // the module may answer a value here
    const uint8_t* keyTable;
    uint32_t keyCount;
};

// Handed to GetInput every frame.
struct InputPollRecord {
    PointerState* pointer;
    KeyState* keys;  // an array of kKeyStateRecords records
    InputDeviceBlock* device;
    uint16_t aux;          // the init record's word at 10 as the module left it
    uint32_t deviceFlags;  // the init record's word at 8 as the module left it
    int32_t* pointerX;
    int32_t* pointerY;
};

using InitInputSystemFn = int32_t(TOV_STDCALL*)(InputInitRecord* record);
using ReleaseInputSystemFn = int32_t(TOV_STDCALL*)();
using InputControlFn = uint32_t(TOV_STDCALL*)(void* parameter, uint32_t operation);
using GetInputFn = int32_t(TOV_STDCALL*)(InputPollRecord* record);

inline constexpr const char* kInputExports[] = {"Init_InputSystem", "Release_InputSystem",
                                                "Control", "GetInput"};
inline constexpr size_t kInputExportCount = sizeof(kInputExports) / sizeof(kInputExports[0]);

// =============================================================================================
// Sound modules.

// The memory services the host offers a sound module (backed by the process-wide buffer pool).
using SoundAllocateFn = void*(TOV_STDCALL*)(uint32_t size);
using SoundResizeFn = void*(TOV_STDCALL*)(void* data, uint32_t size);
using SoundFreeFn = void(TOV_STDCALL*)(void* data);

// Handed to Init_SoundSystem.
struct SoundInitRecord {
    void* window;
    uint32_t version;  // always 2
    SoundAllocateFn allocate;
    SoundResizeFn resize;
    SoundFreeFn free;
};

// The part of a sound channel that a module sees: the host embeds it in its slot.
struct SoundRecord {
    uint8_t* data;    // the loaded file bytes while CreateSoundData runs; null otherwise
    uint32_t handle;  // set by the module; non-zero while the record holds a sound
    // The first 20 bytes of the file's wave description; the first 16-bit word is the codec word:
    // 1 PCM, 2 ADPCM, 3 WMA, 4 MP3, 5 Ogg, plus 0x100 for a looping sound.
    uint8_t format[20];
    uint32_t dataOffset;
    // The data size for CreateSoundData; afterwards the volume (a float) for operation 10.
    union {
        uint32_t size;
        float volume;
    } sizeOrVolume;
    uint8_t rest[4];
    void* pool;  // the host's buffer pool, for the module's buffers
};

// Operation 11's settings record (its content is the module's; the host hands it zeroed).
struct SoundSettingsRecord {
    uint32_t words[11];
};
static_assert(sizeof(SoundSettingsRecord) == 44);

inline constexpr uint32_t kSoundOpPlay = 3;
inline constexpr uint32_t kSoundOpStop = 4;
inline constexpr uint32_t kSoundOpVolume = 10;
inline constexpr uint32_t kSoundOpSettings = 11;
inline constexpr uint32_t kSoundOpLoop = 12;
inline constexpr uint32_t kSoundOpStopMusic = 13;
inline constexpr uint32_t kSoundOpQuery = 14;  // bit 0 of the answer: still playing

using InitSoundSystemFn = int32_t(TOV_STDCALL*)(SoundInitRecord* record);
using ReleaseSoundSystemFn = int32_t(TOV_STDCALL*)();
using CreateSoundDataFn = int32_t(TOV_STDCALL*)(SoundRecord* record);
using ReleaseSoundDataFn = int32_t(TOV_STDCALL*)(SoundRecord* record);
using CreateMusicDataFn = int32_t(TOV_STDCALL*)(SoundRecord* record);
using ReleaseMusicDataFn = int32_t(TOV_STDCALL*)(SoundRecord* record);
using SoundControlFn = uint32_t(TOV_STDCALL*)(void* parameter, uint32_t operation);

inline constexpr const char* kSoundExports[] = {
    "Init_SoundSystem", "Release_SoundSystem", "CreateSoundData", "ReleaseSoundData",
    "CreateMusicData",  "ReleaseMusicData",    "Control"};
inline constexpr size_t kSoundExportCount = sizeof(kSoundExports) / sizeof(kSoundExports[0]);

// =============================================================================================
// Effect modules.

// The parameter record of one sprite's screen effect; the host fills it, the effect works on it.
struct EffectParams {
    void* shownPixels;   // the shown picture (locked)
    void* secondPixels;  // flag 8: the saved copy of the old picture; else the new picture
    void* thirdPixels;   // flag 8: the new picture
    uint32_t shownPitch;
    uint32_t secondPitch;
    uint32_t thirdPitch;
    uint32_t targetKey;  // colour key of the sprite's target image
    uint32_t secondKey;  // colour key of the sprite's image (paired with secondPixels)
    uint32_t thirdKey;   // the same key again (paired with thirdPixels)
    void* mask;          // the effect's mask record when flag 1 is set
    uint16_t flags;      // set by InitEffect: kEffectNeedsMask, kEffectNeedsSavedCopy
    uint16_t nameIndex;  // the index of the effect's name within its module
    float speed;         // the frame timer's speed factor, refreshed before every call
    int16_t bitsPerPixel;
    int16_t width;
    int16_t height;
    int16_t state54[2];  // the effect's own ("MixBlend": end level and a second word)
    int16_t param2;      // second script parameter (also the mask picture's number)
    int16_t param3;      // third script parameter
    int16_t param1;      // first script parameter
    float state64[2];    // the effect's own ("MixBlend": current level and step)
};

// The mask record at EffectParams::mask (flag 1): a grey level 0..255 per pixel of the sprite's
// picture, width x height bytes row after row (top row first), right after the header. format
// describes the screen's pixels (bits per pixel and channel masks) for effects that need them.
struct EffectMask {
    int16_t width;
    int16_t height;
    int16_t kind;
    int16_t refCount;
    const PixelFormatRecord* format;
    uint32_t byteSize;  // the bytes that follow the header
};

inline const uint8_t* effectMaskBytes(const EffectMask* mask) {
    return reinterpret_cast<const uint8_t*>(mask) + sizeof(EffectMask);
}

inline constexpr uint16_t kEffectNeedsMask = 0x1;
inline constexpr uint16_t kEffectNeedsSavedCopy = 0x8;

using GetDllNamesFn = const char* const*(TOV_STDCALL*)(uint32_t* count);
// InitEffect, Effect and EndEffect: Effect answers 0 when the effect has finished.
using EffectFn = int32_t(TOV_STDCALL*)(EffectParams* params);

inline constexpr const char* kEffectExports[] = {"InitEffect", "Effect", "EndEffect"};
inline constexpr size_t kEffectExportCount = sizeof(kEffectExports) / sizeof(kEffectExports[0]);

// =============================================================================================
// Command modules.

using SetVariableFn = int32_t(TOV_STDCALL*)(const char* name, uintptr_t value, uint32_t type);
using GetVariableFn = int32_t(TOV_STDCALL*)(const char* name, void* out, uint32_t wantedType);
using GetArgRawFn = int32_t(TOV_STDCALL*)(char* buffer, uint32_t size);
using GetArgDecimalFn = int32_t(TOV_STDCALL*)(int32_t* out);
using GetArgHexFn = int32_t(TOV_STDCALL*)(uint32_t* out);
using GetArgFloatFn = int32_t(TOV_STDCALL*)(float* out);
using GetArgDoubleFn = int32_t(TOV_STDCALL*)(double* out);
using GetArgNumberTextFn = int32_t(TOV_STDCALL*)(int32_t* out, char* buffer, uint32_t size);
using GetArgRectFn = int32_t(TOV_STDCALL*)(int32_t* outFour);
using GetArgStringFn = int32_t(TOV_STDCALL*)(char* buffer, uint32_t size);
using GetArgIntFn = int32_t(TOV_STDCALL*)(int32_t* out);

// Twelve words handed to every command module's InitCommand. Word 0 is rewritten for each
// module; the callback words are written only for interface number 0.
struct CommandHostTable {
    uintptr_t interfaceNumber;
    SetVariableFn setVariable;
    GetVariableFn getVariable;
    GetArgRawFn getArgRaw;
    GetArgDecimalFn getArgDecimal;
    GetArgHexFn getArgHex;
    GetArgFloatFn getArgFloat;
    GetArgDoubleFn getArgDouble;
    GetArgNumberTextFn getArgNumberText;
    GetArgRectFn getArgRect;
    GetArgStringFn getArgString;
    GetArgIntFn getArgInt;
};
static_assert(sizeof(CommandHostTable) == 12 * sizeof(void*));

// Variable types of SetVariable and GetVariable.
inline constexpr uint32_t kVariableFlag = 1;
inline constexpr uint32_t kVariableInteger = 2;
inline constexpr uint32_t kVariableFloat = 4;
inline constexpr uint32_t kVariableDouble = 8;
inline constexpr uint32_t kVariableString = 16;

using GetCommandFlagFn = uint32_t(TOV_STDCALL*)(uint32_t index);
using InitCommandFn = int32_t(TOV_STDCALL*)(CommandHostTable* table);
// A command's handler, exported as the command name followed by "Proc": 0 finished, 1 still
// running, 2 failed, 3 stop the script.
using CommandProcFn = int32_t(TOV_STDCALL*)();

// =============================================================================================
// The documented layout, pinned where pointers are 32 bits wide.

#define TOV_ABI_PIN(type, field, offset)                                           \
    static_assert(!::tov::abi::kPinnedLayout || offsetof(type, field) == (offset), \
                  #type "." #field " is at offset " #offset)
#define TOV_ABI_SIZE(type, pinned, wide)                                             \
    static_assert(sizeof(void*) != 4 || sizeof(type) == (pinned), "size of " #type); \
    static_assert(sizeof(void*) != 8 || sizeof(type) == (wide), "size of " #type)

TOV_ABI_SIZE(DrawInitRecord, 16, 24);
TOV_ABI_PIN(DrawInitRecord, clientWidth, 0);
TOV_ABI_PIN(DrawInitRecord, clientHeight, 2);
TOV_ABI_PIN(DrawInitRecord, requestFlags, 4);
TOV_ABI_PIN(DrawInitRecord, window, 8);
TOV_ABI_PIN(DrawInitRecord, bitCount, 12);

TOV_ABI_SIZE(DrawSurface, 48, 64);
TOV_ABI_PIN(DrawSurface, data, 0);
TOV_ABI_PIN(DrawSurface, handle, 4);
TOV_ABI_PIN(DrawSurface, bitsPerPixel, 8);
TOV_ABI_PIN(DrawSurface, width, 10);
TOV_ABI_PIN(DrawSurface, height, 12);
TOV_ABI_PIN(DrawSurface, paletteCount, 14);
TOV_ABI_PIN(DrawSurface, palette, 16);
TOV_ABI_PIN(DrawSurface, pitch, 20);
TOV_ABI_PIN(DrawSurface, full, 24);
TOV_ABI_PIN(DrawSurface, colorKey, 40);
TOV_ABI_PIN(DrawSurface, mask, 44);

TOV_ABI_SIZE(InputInitRecord, 20, 40);
TOV_ABI_PIN(InputInitRecord, window, 0);
TOV_ABI_PIN(InputInitRecord, instance, 4);
TOV_ABI_PIN(InputInitRecord, deviceFlags, 8);
TOV_ABI_PIN(InputInitRecord, aux, 10);
TOV_ABI_PIN(InputInitRecord, keyTable, 12);
TOV_ABI_PIN(InputInitRecord, keyCount, 16);

TOV_ABI_SIZE(InputPollRecord, 28, 48);
TOV_ABI_PIN(InputPollRecord, pointer, 0);
TOV_ABI_PIN(InputPollRecord, keys, 4);
TOV_ABI_PIN(InputPollRecord, device, 8);
TOV_ABI_PIN(InputPollRecord, aux, 12);
TOV_ABI_PIN(InputPollRecord, deviceFlags, 16);
TOV_ABI_PIN(InputPollRecord, pointerX, 20);
TOV_ABI_PIN(InputPollRecord, pointerY, 24);

TOV_ABI_SIZE(SoundInitRecord, 20, 40);
TOV_ABI_PIN(SoundInitRecord, window, 0);
TOV_ABI_PIN(SoundInitRecord, version, 4);
TOV_ABI_PIN(SoundInitRecord, allocate, 8);
TOV_ABI_PIN(SoundInitRecord, resize, 12);
TOV_ABI_PIN(SoundInitRecord, free, 16);

TOV_ABI_SIZE(SoundRecord, 44, 56);
TOV_ABI_PIN(SoundRecord, data, 0);
TOV_ABI_PIN(SoundRecord, handle, 4);
TOV_ABI_PIN(SoundRecord, format, 8);
TOV_ABI_PIN(SoundRecord, dataOffset, 28);
TOV_ABI_PIN(SoundRecord, sizeOrVolume, 32);
TOV_ABI_PIN(SoundRecord, rest, 36);
TOV_ABI_PIN(SoundRecord, pool, 40);

TOV_ABI_SIZE(EffectParams, 72, 88);
TOV_ABI_SIZE(EffectMask, 16, 24);
TOV_ABI_PIN(EffectMask, format, 8);
TOV_ABI_PIN(EffectMask, byteSize, 12);
TOV_ABI_PIN(EffectParams, shownPixels, 0);
TOV_ABI_PIN(EffectParams, secondPixels, 4);
TOV_ABI_PIN(EffectParams, thirdPixels, 8);
TOV_ABI_PIN(EffectParams, shownPitch, 12);
TOV_ABI_PIN(EffectParams, secondPitch, 16);
TOV_ABI_PIN(EffectParams, thirdPitch, 20);
TOV_ABI_PIN(EffectParams, targetKey, 24);
TOV_ABI_PIN(EffectParams, secondKey, 28);
TOV_ABI_PIN(EffectParams, thirdKey, 32);
TOV_ABI_PIN(EffectParams, mask, 36);
TOV_ABI_PIN(EffectParams, flags, 40);
TOV_ABI_PIN(EffectParams, nameIndex, 42);
TOV_ABI_PIN(EffectParams, speed, 44);
TOV_ABI_PIN(EffectParams, bitsPerPixel, 48);
TOV_ABI_PIN(EffectParams, width, 50);
TOV_ABI_PIN(EffectParams, height, 52);
TOV_ABI_PIN(EffectParams, state54, 54);
TOV_ABI_PIN(EffectParams, param2, 58);
TOV_ABI_PIN(EffectParams, param3, 60);
TOV_ABI_PIN(EffectParams, param1, 62);
TOV_ABI_PIN(EffectParams, state64, 64);

TOV_ABI_SIZE(CommandHostTable, 48, 96);

#undef TOV_ABI_PIN
#undef TOV_ABI_SIZE

}  // namespace tov::abi
