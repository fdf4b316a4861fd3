/*
 * tov_module.h: the module authors' kit for the tov host.
 *
 * Everything a plug-in module (a shared library named "*.tdl" in the game's "DLL" directory)
 * exchanges with the host: the records, the exports the host looks up and the callbacks it
 * offers, for the five kinds of module (draw, input, sound, effect, command). The header is
 * self-contained C89 and compiles as C++ too; see docs/module-authors.md for the build line.
 *
 * Integer fields have fixed widths and pointer fields are pointer-sized: on a 32-bit build every
 * offset is the documented one (checked below), on a 64-bit build pointers are simply wider.
 */
#ifndef TOV_MODULE_H
#define TOV_MODULE_H

#include <stddef.h>

/* Calling convention of every export and callback: __stdcall on 32-bit Windows, else none. */
#if defined(_WIN32) && !defined(_WIN64)
#define TOV_MODULE_CALL __stdcall
#else
#define TOV_MODULE_CALL
#endif

#ifdef __cplusplus
#define TOV_MODULE_EXTERN extern "C"
#else
#define TOV_MODULE_EXTERN extern
#endif

/* Marks an export. On 32-bit Windows a module also needs a .def file, so that the __stdcall
 * names are exported undecorated. */
#if defined(_WIN32)
#define TOV_MODULE_EXPORT TOV_MODULE_EXTERN __declspec(dllexport)
#elif defined(__GNUC__)
#define TOV_MODULE_EXPORT TOV_MODULE_EXTERN __attribute__((visibility("default")))
#else
#define TOV_MODULE_EXPORT TOV_MODULE_EXTERN
#endif

typedef signed char tov_i8;
typedef unsigned char tov_u8;
typedef short tov_i16;
typedef unsigned short tov_u16;
typedef int tov_i32;
typedef unsigned int tov_u32;
/* A pointer-sized unsigned word. */
typedef size_t tov_word;

#define TOV_CHECK(name, condition) typedef char tov_check_##name[(condition) ? 1 : -1]
TOV_CHECK(i16, sizeof(tov_i16) == 2);
TOV_CHECK(i32, sizeof(tov_i32) == 4);
TOV_CHECK(word, sizeof(tov_word) == sizeof(void*));

/* Left, top, right, bottom; right and bottom exclusive. */
typedef struct TovRect32 {
    tov_i32 left, top, right, bottom;
} TovRect32;

/* Every kind answers its name (zero-terminated, kept alive by the module):
 * "Command0" and the like for command modules, "Effect" for effect modules, "DirectInput" for
 * input modules, the configured name for draw and sound modules. */
typedef const char*(TOV_MODULE_CALL* TovGetDllNameFn)(void);

/* ========================================================================================== */
/* Draw modules. */

typedef struct TovDrawInitRecord {
    tov_u16 clientWidth;
    tov_u16 clientHeight;
    tov_u32 requestFlags; /* TOV_DRAW_* request bits */
    void* window;         /* the host's window (opaque) */
    tov_u16 bitCount;     /* the wanted colour depth */
    tov_u16 reserved;
} TovDrawInitRecord;

typedef struct TovDrawSurface {
    void* data;      /* in: a rectangle, pixels or a format record; out (lock): first pixel */
    tov_u32 handle;  /* the module's own reference; non-zero once the surface exists */
    tov_i16 bitsPerPixel;
    tov_i16 width;
    tov_i16 height;
    tov_i16 paletteCount;
    tov_u32* palette; /* entries of 4 bytes */
    tov_i32 pitch;    /* width x bytes per pixel rounded up to a multiple of 4 */
    TovRect32 full;   /* 0, 0, width, height */
    tov_u32 colorKey; /* 0x00RRGGBB; during a fill the fill colour */
    void* mask;       /* the host's; not used by the module */
} TovDrawSurface;

typedef struct TovPixelFormatRecord {
    tov_u32 size;
    tov_u32 flags;
    tov_u8 fourCC[4];
    tov_u32 bitCount;
    tov_u32 redMask;
    tov_u32 greenMask;
    tov_u32 blueMask;
    tov_u32 alphaMask;
} TovPixelFormatRecord;

typedef struct TovDrawModeRecord {
    tov_u32 flags;
} TovDrawModeRecord;

#define TOV_DRAW_DEPTH8 0x1u
#define TOV_DRAW_DEPTH16 0x2u
#define TOV_DRAW_DEPTH24 0x4u
#define TOV_DRAW_DEPTH32 0x8u
#define TOV_DRAW_WINDOW_AVAILABLE 0x100u
#define TOV_DRAW_FULLSCREEN_AVAILABLE 0x200u
#define TOV_DRAW_WINDOW_MODE 0x400u
#define TOV_DRAW_FULLSCREEN_MODE 0x800u
#define TOV_DRAW_VIDEO_MEMORY 0x1000u
#define TOV_DRAW_FLIP 0x4000u
#define TOV_DRAW_REFRESH60 0x8000u

/* Control operations. */
#define TOV_DRAW_OP_RESTORE 3u
#define TOV_DRAW_OP_LOCK 4u
#define TOV_DRAW_OP_UNLOCK 5u
#define TOV_DRAW_OP_FULLSCREEN 6u
#define TOV_DRAW_OP_REAPPLY_FULLSCREEN 7u
#define TOV_DRAW_OP_WINDOW 8u
#define TOV_DRAW_OP_REAPPLY_WINDOW 9u
#define TOV_DRAW_OP_CREATE_SCREEN 10u
#define TOV_DRAW_OP_UPLOAD 11u
#define TOV_DRAW_OP_FILL 13u
#define TOV_DRAW_OP_PIXEL_FORMAT 14u
#define TOV_DRAW_CONTENTS_KEPT 3u

/* The source of Blt that stands for the back buffer is all bits set; a null destination is the
 * visible screen. */
#define TOV_DRAW_BACK_BUFFER ((TovDrawSurface*)~(tov_word)0)

typedef tov_u32(TOV_MODULE_CALL* TovInitDrawSystemFn)(TovDrawInitRecord* record);
typedef tov_i32(TOV_MODULE_CALL* TovReleaseDrawSystemFn)(void);
typedef tov_i32(TOV_MODULE_CALL* TovCreateDataFn)(TovDrawSurface* surface);
typedef tov_i32(TOV_MODULE_CALL* TovReleaseDataFn)(TovDrawSurface* surface);
typedef void*(TOV_MODULE_CALL* TovGetHDCFn)(TovDrawSurface* surface);
typedef tov_i32(TOV_MODULE_CALL* TovReleaseHDCFn)(TovDrawSurface* surface, void* context);
typedef tov_i32(TOV_MODULE_CALL* TovBltFn)(TovDrawSurface* destination, tov_i32 x, tov_i32 y,
                                           TovDrawSurface* source, TovRect32* sourceRect);
typedef tov_i32(TOV_MODULE_CALL* TovFlipFn)(void);
/* Control of draw, input and sound modules. */
typedef tov_u32(TOV_MODULE_CALL* TovControlFn)(void* parameter, tov_u32 operation);

/* ========================================================================================== */
/* Input modules. */

/* Bit i stands for entry i of the key table (record r holds entries 32r..32r+31). */
typedef struct TovKeyState {
    tov_u32 keysDown;
    tov_u32 keysBefore;
    tov_u32 keysChanged;
    tov_u32 keysPressed;
    tov_u32 keysReleased;
} TovKeyState;
#define TOV_KEY_STATE_RECORDS 8

typedef struct TovPointerState {
    tov_i32 reserved0;
    tov_i32 reserved4;
    tov_i32 moveX;
    tov_i32 moveY;
    tov_i32 wheel; /* 120 per notch */
    tov_u8 buttonsDown;
    tov_u8 buttonsBefore;
    tov_u8 buttonsChanged;
    tov_u8 buttonsPressed;
    tov_u8 buttonsReleased;
    tov_u8 reserved25[3];
} TovPointerState;

typedef struct TovInputDeviceBlock {
    tov_u8 bytes[88];
} TovInputDeviceBlock;

#define TOV_INPUT_POINTER 0x1u
#define TOV_INPUT_KEYBOARD 0x2u
#define TOV_INPUT_JOYSTICK 0x4u

typedef struct TovInputInitRecord {
    void* window;
    void* instance;
    tov_u16 deviceFlags;
    tov_u16 aux;
    const tov_u8* keyTable;
    tov_u32 keyCount;
} TovInputInitRecord;

typedef struct TovInputPollRecord {
    TovPointerState* pointer;
    TovKeyState* keys; /* TOV_KEY_STATE_RECORDS records */
    TovInputDeviceBlock* device;
    tov_u16 aux;
    tov_u32 deviceFlags;
    tov_i32* pointerX;
    tov_i32* pointerY;
} TovInputPollRecord;

typedef tov_i32(TOV_MODULE_CALL* TovInitInputSystemFn)(TovInputInitRecord* record);
typedef tov_i32(TOV_MODULE_CALL* TovReleaseInputSystemFn)(void);
typedef tov_i32(TOV_MODULE_CALL* TovGetInputFn)(TovInputPollRecord* record);

/* ========================================================================================== */
/* Sound modules. */

typedef void*(TOV_MODULE_CALL* TovSoundAllocateFn)(tov_u32 size);
typedef void*(TOV_MODULE_CALL* TovSoundResizeFn)(void* data, tov_u32 size);
typedef void(TOV_MODULE_CALL* TovSoundFreeFn)(void* data);

typedef struct TovSoundInitRecord {
    void* window;
    tov_u32 version; /* always 2 */
    TovSoundAllocateFn allocate;
    TovSoundResizeFn resize;
    TovSoundFreeFn free;
} TovSoundInitRecord;

typedef struct TovSoundRecord {
    tov_u8* data;   /* the file bytes while CreateSoundData runs */
    tov_u32 handle; /* the module's; non-zero while the record holds a sound */
    /* The first 20 bytes of the wave description; the first 16-bit word is the codec word:
     * 1 PCM, 2 ADPCM, 3 WMA, 4 MP3, 5 Ogg, plus 0x100 for a looping sound. */
    tov_u8 format[20];
    tov_u32 dataOffset;
    union {
        tov_u32 size;
        float volume;
    } sizeOrVolume;
    tov_u8 rest[4];
    void* pool;
} TovSoundRecord;

typedef struct TovSoundSettingsRecord {
    tov_u32 words[11];
} TovSoundSettingsRecord;

#define TOV_SOUND_OP_PLAY 3u
#define TOV_SOUND_OP_STOP 4u
#define TOV_SOUND_OP_VOLUME 10u
#define TOV_SOUND_OP_SETTINGS 11u
#define TOV_SOUND_OP_LOOP 12u
#define TOV_SOUND_OP_STOP_MUSIC 13u
#define TOV_SOUND_OP_QUERY 14u

typedef tov_i32(TOV_MODULE_CALL* TovInitSoundSystemFn)(TovSoundInitRecord* record);
typedef tov_i32(TOV_MODULE_CALL* TovReleaseSoundSystemFn)(void);
typedef tov_i32(TOV_MODULE_CALL* TovSoundDataFn)(TovSoundRecord* record);

/* ========================================================================================== */
/* Effect modules. */

typedef struct TovEffectParams {
    void* shownPixels;
    void* secondPixels;
    void* thirdPixels;
    tov_u32 shownPitch;
    tov_u32 secondPitch;
    tov_u32 thirdPitch;
    tov_u32 targetKey;
    tov_u32 secondKey;
    tov_u32 thirdKey;
    void* mask;
    tov_u16 flags; /* set by InitEffect: TOV_EFFECT_NEEDS_* */
    tov_u16 nameIndex;
    float speed;
    tov_i16 bitsPerPixel;
    tov_i16 width;
    tov_i16 height;
    tov_i16 state54[2];
    tov_i16 param2;
    tov_i16 param3;
    tov_i16 param1;
    float state64[2];
} TovEffectParams;

/* The mask record at TovEffectParams.mask (flag TOV_EFFECT_NEEDS_MASK): a grey level 0..255 per
   pixel of the picture, width x height bytes row after row (top row first), right after the
   header (TOV_EFFECT_MASK_BYTES). format describes the screen's pixels. */
typedef struct TovEffectMask {
    tov_i16 width;
    tov_i16 height;
    tov_i16 kind;
    tov_i16 refCount;
    const TovPixelFormatRecord* format;
    tov_u32 byteSize;
} TovEffectMask;

#define TOV_EFFECT_MASK_BYTES(mask) ((const unsigned char*)(mask) + sizeof(TovEffectMask))

#define TOV_EFFECT_NEEDS_MASK 0x1u
#define TOV_EFFECT_NEEDS_SAVED_COPY 0x8u

/* Effect and command modules list their names. */
typedef const char* const*(TOV_MODULE_CALL* TovGetDllNamesFn)(tov_u32* count);
/* InitEffect, Effect and EndEffect; Effect answers 0 when the effect has finished. */
typedef tov_i32(TOV_MODULE_CALL* TovEffectFn)(TovEffectParams* params);

/* ========================================================================================== */
/* Command modules. */

/* Variable types of SetVariable and GetVariable. */
#define TOV_VARIABLE_FLAG 1u
#define TOV_VARIABLE_INTEGER 2u
#define TOV_VARIABLE_FLOAT 4u
#define TOV_VARIABLE_DOUBLE 8u
#define TOV_VARIABLE_STRING 16u

/* Command flags (GetCommandFlag; the host keeps bits 0x3F). */
#define TOV_COMMAND_NEEDS_ARGS 0x1u /* the command needs a (...) block */
#define TOV_COMMAND_CONTINUES 0x2u  /* the frame goes on after the command finishes */
#define TOV_COMMAND_TEXT_WAIT 0x4u
#define TOV_COMMAND_TEXT_LIKE 0x8u
#define TOV_COMMAND_WAITING 0x10u   /* intercept macros may run while it waits */
#define TOV_COMMAND_ENDS_FRAME 0x20u

/* Results of a command's handler. */
#define TOV_COMMAND_FINISHED 0
#define TOV_COMMAND_RUNNING 1 /* called again next frame */
#define TOV_COMMAND_FAILED 2  /* the host reports the command error */
#define TOV_COMMAND_STOP 3    /* the script stops for this frame */

/* The value is an integer for types 1 and 2, the bits of a float for 4, a pointer to
 * zero-terminated text for 16 (copied). 1 when assigned; 0 when no such variable exists. */
typedef tov_i32(TOV_MODULE_CALL* TovSetVariableFn)(const char* name, tov_word value,
                                                   tov_u32 type);
/* Stores the variable converted to the wanted type at out (text without a length limit). */
typedef tov_i32(TOV_MODULE_CALL* TovGetVariableFn)(const char* name, void* out, tov_u32 wanted);
/* The argument getters take the next argument of the running command; 0 when there is none. */
typedef tov_i32(TOV_MODULE_CALL* TovGetArgRawFn)(char* buffer, tov_u32 size);
typedef tov_i32(TOV_MODULE_CALL* TovGetArgDecimalFn)(tov_i32* out);
typedef tov_i32(TOV_MODULE_CALL* TovGetArgHexFn)(tov_u32* out);
typedef tov_i32(TOV_MODULE_CALL* TovGetArgFloatFn)(float* out);
typedef tov_i32(TOV_MODULE_CALL* TovGetArgDoubleFn)(double* out);
typedef tov_i32(TOV_MODULE_CALL* TovGetArgNumberTextFn)(tov_i32* out, char* buffer,
                                                        tov_u32 size);
typedef tov_i32(TOV_MODULE_CALL* TovGetArgRectFn)(tov_i32* outFour);
typedef tov_i32(TOV_MODULE_CALL* TovGetArgStringFn)(char* buffer, tov_u32 size);
typedef tov_i32(TOV_MODULE_CALL* TovGetArgIntFn)(tov_i32* out);

/* Handed to InitCommand. Word 0 is the number after "Command" in the module's name; the callback
 * words are written for interface 0 only. Copy what you need: the table is reused. */
typedef struct TovCommandHostTable {
    tov_word interfaceNumber;
    TovSetVariableFn setVariable;
    TovGetVariableFn getVariable;
    TovGetArgRawFn getArgRaw;
    TovGetArgDecimalFn getArgDecimal;
    TovGetArgHexFn getArgHex;
    TovGetArgFloatFn getArgFloat;
    TovGetArgDoubleFn getArgDouble;
    TovGetArgNumberTextFn getArgNumberText;
    TovGetArgRectFn getArgRect;
    TovGetArgStringFn getArgString;
    TovGetArgIntFn getArgInt;
} TovCommandHostTable;

typedef tov_u32(TOV_MODULE_CALL* TovGetCommandFlagFn)(tov_u32 index);
typedef tov_i32(TOV_MODULE_CALL* TovInitCommandFn)(TovCommandHostTable* table);
/* A command's handler, exported as the command's name followed by "Proc". */
typedef tov_i32(TOV_MODULE_CALL* TovCommandProcFn)(void);

/* ========================================================================================== */
/* The exports, by kind (define the ones of your kind; the host looks them up by these names). */

TOV_MODULE_EXPORT const char* TOV_MODULE_CALL GetDllName(void);
/* Effect and command modules. */
TOV_MODULE_EXPORT const char* const* TOV_MODULE_CALL GetDllNames(tov_u32* count);
/* Draw, input and sound modules. */
TOV_MODULE_EXPORT tov_u32 TOV_MODULE_CALL Control(void* parameter, tov_u32 operation);
/* Draw. */
TOV_MODULE_EXPORT tov_u32 TOV_MODULE_CALL Init_DrawSystem(TovDrawInitRecord* record);
TOV_MODULE_EXPORT tov_i32 TOV_MODULE_CALL Release_DrawSystem(void);
TOV_MODULE_EXPORT tov_i32 TOV_MODULE_CALL CreateData(TovDrawSurface* surface);
TOV_MODULE_EXPORT tov_i32 TOV_MODULE_CALL ReleaseData(TovDrawSurface* surface);
TOV_MODULE_EXPORT void* TOV_MODULE_CALL GetHDC(TovDrawSurface* surface);
TOV_MODULE_EXPORT tov_i32 TOV_MODULE_CALL ReleaseHDC(TovDrawSurface* surface, void* context);
TOV_MODULE_EXPORT tov_i32 TOV_MODULE_CALL Blt(TovDrawSurface* destination, tov_i32 x, tov_i32 y,
                                              TovDrawSurface* source, TovRect32* sourceRect);
TOV_MODULE_EXPORT tov_i32 TOV_MODULE_CALL Flip(void);
/* Input. */
TOV_MODULE_EXPORT tov_i32 TOV_MODULE_CALL Init_InputSystem(TovInputInitRecord* record);
TOV_MODULE_EXPORT tov_i32 TOV_MODULE_CALL Release_InputSystem(void);
TOV_MODULE_EXPORT tov_i32 TOV_MODULE_CALL GetInput(TovInputPollRecord* record);
/* Sound. */
TOV_MODULE_EXPORT tov_i32 TOV_MODULE_CALL Init_SoundSystem(TovSoundInitRecord* record);
TOV_MODULE_EXPORT tov_i32 TOV_MODULE_CALL Release_SoundSystem(void);
TOV_MODULE_EXPORT tov_i32 TOV_MODULE_CALL CreateSoundData(TovSoundRecord* record);
TOV_MODULE_EXPORT tov_i32 TOV_MODULE_CALL ReleaseSoundData(TovSoundRecord* record);
TOV_MODULE_EXPORT tov_i32 TOV_MODULE_CALL CreateMusicData(TovSoundRecord* record);
TOV_MODULE_EXPORT tov_i32 TOV_MODULE_CALL ReleaseMusicData(TovSoundRecord* record);
/* Effect. */
TOV_MODULE_EXPORT tov_i32 TOV_MODULE_CALL InitEffect(TovEffectParams* params);
TOV_MODULE_EXPORT tov_i32 TOV_MODULE_CALL Effect(TovEffectParams* params);
TOV_MODULE_EXPORT tov_i32 TOV_MODULE_CALL EndEffect(TovEffectParams* params);
/* Command; besides these, one "<name>Proc" handler (TovCommandProcFn) per listed command. */
TOV_MODULE_EXPORT tov_u32 TOV_MODULE_CALL GetCommandFlag(tov_u32 index);
TOV_MODULE_EXPORT tov_i32 TOV_MODULE_CALL InitCommand(TovCommandHostTable* table);

/* ========================================================================================== */
/* The documented sizes where pointers are 32 bits wide. */

#define TOV_CHECK_SIZE(type, pinned) \
    TOV_CHECK(size_##type, sizeof(void*) != 4 || sizeof(type) == (pinned))
TOV_CHECK_SIZE(TovRect32, 16);
TOV_CHECK_SIZE(TovDrawInitRecord, 16);
TOV_CHECK_SIZE(TovDrawSurface, 48);
TOV_CHECK_SIZE(TovPixelFormatRecord, 32);
TOV_CHECK_SIZE(TovKeyState, 20);
TOV_CHECK_SIZE(TovPointerState, 28);
TOV_CHECK_SIZE(TovInputDeviceBlock, 88);
TOV_CHECK_SIZE(TovInputInitRecord, 20);
TOV_CHECK_SIZE(TovInputPollRecord, 28);
TOV_CHECK_SIZE(TovSoundInitRecord, 20);
TOV_CHECK_SIZE(TovSoundRecord, 44);
TOV_CHECK_SIZE(TovSoundSettingsRecord, 44);
TOV_CHECK_SIZE(TovEffectParams, 72);
TOV_CHECK_SIZE(TovCommandHostTable, 48);
#undef TOV_CHECK_SIZE

#endif /* TOV_MODULE_H */
