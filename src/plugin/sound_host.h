// The sound host: the sound system's record of entry points and loading it.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/platform.h"
#include "plugin/abi.h"
#include "plugin/discovery.h"

namespace tov {

struct SoundSystemEntry {
    SoundSystemEntry() = default;
    SoundSystemEntry(const SoundSystemEntry&) = delete;
    SoundSystemEntry& operator=(const SoundSystemEntry&) = delete;

    int32_t loaded = 0;
    char name[64] = {};
    std::unique_ptr<platform::Library> module;
    abi::InitSoundSystemFn Init_SoundSystem = nullptr;
    abi::ReleaseSoundSystemFn Release_SoundSystem = nullptr;
    abi::CreateSoundDataFn CreateSoundData = nullptr;
    abi::ReleaseSoundDataFn ReleaseSoundData = nullptr;
    abi::CreateMusicDataFn CreateMusicData = nullptr;
    abi::ReleaseMusicDataFn ReleaseMusicData = nullptr;
    abi::SoundControlFn Control = nullptr;
    ModuleKind kind = ModuleKind::None;
};

// Loads the sound system: the first module in "DLL" that answers soundSystemName (compareNames)
// with all seven exports, initialised with the memory services of the process-wide buffer pool;
// when no module fits, or when the module's Init_SoundSystem answers 0 (it is freed), the native
// module (plugin/native_sound.h); when that cannot open an audio output either, the silent
// Default system. Returns 1. entry must not be loaded.
//
// The memory services act on filePool(), which has no lock: a module calls them only from inside
// a call of the host (the thread that holds the turn), never from a thread of its own.
int loadSoundSystem(SoundSystemEntry& entry, const char* soundSystemName, void* window);

// Release_SoundSystem, free the module, zero the record.
void releaseSoundSystem(SoundSystemEntry& entry);

// The three memory services handed to a sound module (exposed for tests).
void* TOV_STDCALL soundAllocate(uint32_t size);
void* TOV_STDCALL soundResize(void* data, uint32_t size);
void TOV_STDCALL soundFree(void* data);

}  // namespace tov
