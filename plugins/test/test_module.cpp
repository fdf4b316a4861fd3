// A plug-in module for the host's tests, built once per configuration into a *.tdl library.
//
// TEST_KIND_DRAW, TEST_KIND_INPUT, TEST_KIND_SOUND or TEST_KIND_EFFECT picks the kind;
// TEST_MODULE_NAME is the answer of GetDllName (TEST_NO_GETDLLNAME leaves it out), TEST_MODULE_ID
// tells the tests which module the host kept, TEST_INIT_RESULT is what the init export answers,
// and TEST_OMIT_BLT / TEST_OMIT_GETDLLNAMES leave one export out.
#include <cstring>

#include "plugin/abi.h"

using namespace tov::abi;

TOV_PLUGIN_EXPORT int32_t TOV_STDCALL TestModuleId() {
    return TEST_MODULE_ID;
}

#ifndef TEST_NO_GETDLLNAME
TOV_PLUGIN_EXPORT const char* TOV_STDCALL GetDllName() {
    return TEST_MODULE_NAME;
}
#endif

namespace {
int32_t gReleases = 0;
}

// How often the release export ran.
TOV_PLUGIN_EXPORT int32_t TOV_STDCALL TestReleaseCount() {
    return gReleases;
}

#ifdef TEST_KIND_DRAW
namespace {
DrawInitRecord gInit{};
int32_t gFlips = 0;
}  // namespace

TOV_PLUGIN_EXPORT const DrawInitRecord* TOV_STDCALL TestLastInitRecord() {
    return &gInit;
}
TOV_PLUGIN_EXPORT int32_t TOV_STDCALL TestFlipCount() {
    return gFlips;
}

TOV_PLUGIN_EXPORT uint32_t TOV_STDCALL Init_DrawSystem(DrawInitRecord* record) {
    gInit = *record;
    return TEST_INIT_RESULT;
}
TOV_PLUGIN_EXPORT int32_t TOV_STDCALL Release_DrawSystem() {
    return ++gReleases;
}
TOV_PLUGIN_EXPORT int32_t TOV_STDCALL CreateData(DrawSurface* s) {
    s->handle = 1;
    return 1;
}
TOV_PLUGIN_EXPORT int32_t TOV_STDCALL ReleaseData(DrawSurface* s) {
    s->handle = 0;
    return 1;
}
TOV_PLUGIN_EXPORT void* TOV_STDCALL GetHDC(DrawSurface*) {
    return nullptr;
}
TOV_PLUGIN_EXPORT int32_t TOV_STDCALL ReleaseHDC(DrawSurface*, void*) {
    return 0;
}
#ifndef TEST_OMIT_BLT
TOV_PLUGIN_EXPORT int32_t TOV_STDCALL Blt(DrawSurface*, int32_t, int32_t, DrawSurface*, Rect32*) {
    return 1;
}
#endif
TOV_PLUGIN_EXPORT int32_t TOV_STDCALL Flip() {
    return ++gFlips;
}
TOV_PLUGIN_EXPORT uint32_t TOV_STDCALL Control(void*, uint32_t operation) {
    return operation == 3 ? 0x30 : 1;
}
#endif

#ifdef TEST_KIND_INPUT
namespace {
InputInitRecord gInit{};
uint32_t gPressed = 0;
}  // namespace

TOV_PLUGIN_EXPORT const InputInitRecord* TOV_STDCALL TestLastInitRecord() {
    return &gInit;
}
// The key record 0 presses and the pointer position the next GetInput reports.
TOV_PLUGIN_EXPORT void TOV_STDCALL TestSetPressed(uint32_t pressed) {
    gPressed = pressed;
}

TOV_PLUGIN_EXPORT int32_t TOV_STDCALL Init_InputSystem(InputInitRecord* record) {
    gInit = *record;
    record->aux = 0x55;  // a module may answer a word here; the poll record carries it
    return TEST_INIT_RESULT;
}
TOV_PLUGIN_EXPORT int32_t TOV_STDCALL Release_InputSystem() {
    return ++gReleases;
}
TOV_PLUGIN_EXPORT uint32_t TOV_STDCALL Control(void*, uint32_t) {
    return 0;
}
TOV_PLUGIN_EXPORT int32_t TOV_STDCALL GetInput(InputPollRecord* poll) {
    poll->keys[0].keysPressed = gPressed;
    poll->keys[0].keysDown = gPressed;
    *poll->pointerX = 100 + static_cast<int32_t>(poll->aux);
    *poll->pointerY = 200;
    return 1;
}
#endif

#ifdef TEST_KIND_SOUND
namespace {
int32_t gProbe = 0;
}

// 1 when the memory services behaved during Init_SoundSystem: a zero after the allocated bytes,
// the contents kept by a resize.
TOV_PLUGIN_EXPORT int32_t TOV_STDCALL TestMemoryProbe() {
    return gProbe;
}

TOV_PLUGIN_EXPORT int32_t TOV_STDCALL Init_SoundSystem(SoundInitRecord* record) {
    uint8_t* data = static_cast<uint8_t*>(record->allocate(16));
    if (data && data[16] == 0 && record->version == 2) {
        std::memcpy(data, "sound-module-buf", 16);
        uint8_t* grown = static_cast<uint8_t*>(record->resize(data, 64));
        if (grown && std::memcmp(grown, "sound-module-buf", 16) == 0) gProbe = 1;
        record->free(grown ? grown : data);
    }
    return TEST_INIT_RESULT;
}
TOV_PLUGIN_EXPORT int32_t TOV_STDCALL Release_SoundSystem() {
    return ++gReleases;
}
TOV_PLUGIN_EXPORT int32_t TOV_STDCALL CreateSoundData(SoundRecord* r) {
    r->handle = 7;
    return 1;
}
TOV_PLUGIN_EXPORT int32_t TOV_STDCALL ReleaseSoundData(SoundRecord* r) {
    r->handle = 0;
    return 1;
}
TOV_PLUGIN_EXPORT int32_t TOV_STDCALL CreateMusicData(SoundRecord*) {
    return 1;
}
TOV_PLUGIN_EXPORT int32_t TOV_STDCALL ReleaseMusicData(SoundRecord*) {
    return 1;
}
TOV_PLUGIN_EXPORT uint32_t TOV_STDCALL Control(void*, uint32_t operation) {
    return operation == 14 ? 1 : 0;
}
#endif

#ifdef TEST_KIND_EFFECT
#ifndef TEST_OMIT_GETDLLNAMES
TOV_PLUGIN_EXPORT const char* const* TOV_STDCALL GetDllNames(uint32_t* count) {
    static const char* const names[] = {"TestWipe", "TestFlash"};
    *count = 2;
    return names;
}
#endif
// InitEffect marks the record with the module's id and the name index, so the tests see which
// entry ran; Effect finishes at once.
TOV_PLUGIN_EXPORT int32_t TOV_STDCALL InitEffect(EffectParams* p) {
    p->param3 = static_cast<int16_t>(TEST_MODULE_ID * 100 + p->nameIndex);
    return 1;
}
TOV_PLUGIN_EXPORT int32_t TOV_STDCALL Effect(EffectParams*) {
    return 0;
}
TOV_PLUGIN_EXPORT int32_t TOV_STDCALL EndEffect(EffectParams*) {
    return 0;
}
#endif
