// The sound host: loading the sound system and the memory services it is offered.
#include "plugin/sound_host.h"

#include <cstring>

#include "base/buffer_pool.h"
#include "plugin/native_sound.h"

namespace tov {

namespace {

// Fills a sound system record with working entry points and empties it again. loadSoundSystem
// tries an external module first, then the native one, then the silent default made of the small
// functions here, and moves on whenever Init_SoundSystem answers 0. As the default's init always
// answers 1, loading ends with a usable record. The memory services given to the module all work
// on the one filePool(), so a block from one may be passed to the others. releaseSoundSystem lets
// the module shut down before its library is dropped.
int32_t TOV_STDCALL defaultInit(abi::SoundInitRecord*) {
    return 1;
}
int32_t TOV_STDCALL defaultRelease() {
    return 0;
}
// Reports success without touching the record, so callers carry on as if the sound had been
// loaded.
int32_t TOV_STDCALL defaultCreate(abi::SoundRecord*) {
    return 1;
}
int32_t TOV_STDCALL defaultReleaseData(abi::SoundRecord*) {
    return 0;
}
uint32_t TOV_STDCALL defaultControl(void*, uint32_t) {
    return 1;
}

// Nothing checks that Fn matches the function behind the symbol; a wrong type would show only when
// it is called.
template <class Fn>
Fn as(void* symbol) {
    return reinterpret_cast<Fn>(symbol);
}

// Drops the library together with the pointers into it, for they dangle once it is gone. It does
// not call Release_SoundSystem; that is up to the caller.
void clearEntry(SoundSystemEntry& entry) {
    entry.loaded = 0;
    std::memset(entry.name, 0, sizeof entry.name);
    entry.module.reset();
    entry.Init_SoundSystem = nullptr;
    entry.Release_SoundSystem = nullptr;
    entry.CreateSoundData = nullptr;
    entry.ReleaseSoundData = nullptr;
    entry.CreateMusicData = nullptr;
    entry.ReleaseMusicData = nullptr;
    entry.Control = nullptr;
    entry.kind = ModuleKind::None;
}

void installDefault(SoundSystemEntry& entry) {
    clearEntry(entry);
    entry.Init_SoundSystem = defaultInit;
    entry.Release_SoundSystem = defaultRelease;
    entry.CreateSoundData = defaultCreate;
    entry.ReleaseSoundData = defaultReleaseData;
    entry.CreateMusicData = defaultCreate;
    entry.ReleaseMusicData = defaultReleaseData;
    entry.Control = defaultControl;
    entry.kind = ModuleKind::Default;
}

}  // namespace

void* TOV_STDCALL soundAllocate(uint32_t size) {
    return filePool().acquireData(size, 0);
}

void* TOV_STDCALL soundResize(void* data, uint32_t size) {
    return filePool().resize(static_cast<uint8_t*>(data), size);
}

void TOV_STDCALL soundFree(void* data) {
    filePool().release(data);
}

int loadSoundSystem(SoundSystemEntry& entry, const char* soundSystemName, void* window) {
    clearEntry(entry);
    const ModuleList list = listModuleFiles();
    FoundModule found;
    if (findModule(list, soundSystemName, NameMatch::CompareNames, abi::kSoundExports,
                   abi::kSoundExportCount, &found)) {
        // The entry has to own the library from here on: the seven pointers below lead into its
        // code.
        entry.module = std::move(found.library);
        const std::vector<void*>& s = found.symbols;
        // The indices follow the order of abi::kSoundExports; a change to that table must be
        // matched here.
        entry.Init_SoundSystem = as<abi::InitSoundSystemFn>(s[0]);
        entry.Release_SoundSystem = as<abi::ReleaseSoundSystemFn>(s[1]);
        entry.CreateSoundData = as<abi::CreateSoundDataFn>(s[2]);
        entry.ReleaseSoundData = as<abi::ReleaseSoundDataFn>(s[3]);
        entry.CreateMusicData = as<abi::CreateMusicDataFn>(s[4]);
        entry.ReleaseMusicData = as<abi::ReleaseMusicDataFn>(s[5]);
        entry.Control = as<abi::SoundControlFn>(s[6]);
        entry.kind = ModuleKind::External;
        // Only an external module gets a name; for the native and default systems it stays zeroed
        // by clearEntry.
        copyName64(entry.name, soundSystemName);
    } else {
        // Ours plays through the platform; without an audio output it gives way to Default.
        clearEntry(entry);
        installNativeSoundSystem(entry);
    }
    abi::SoundInitRecord record{window, 2, soundAllocate, soundResize, soundFree};
    bool ready = entry.Init_SoundSystem(&record) != 0;
    if (!ready && entry.kind == ModuleKind::External) {
        // A module that fails gives way to ours, as a missing one does.
        clearEntry(entry);
        installNativeSoundSystem(entry);
        // Filled in anew because the failed init was given a pointer to the record and may have
        // changed it.
        record = {window, 2, soundAllocate, soundResize, soundFree};
        ready = entry.Init_SoundSystem(&record) != 0;
    }
    if (!ready) {
        installDefault(entry);
        record = {window, 2, soundAllocate, soundResize, soundFree};
        entry.Init_SoundSystem(&record);
    }
    entry.loaded = 1;
    return 1;
}

void releaseSoundSystem(SoundSystemEntry& entry) {
    // clearEntry sets the kind to None, so a second release does nothing.
    if (entry.kind == ModuleKind::None) return;
    // Has to run before clearEntry, which frees the library that holds this function.
    if (entry.Release_SoundSystem) entry.Release_SoundSystem();
    clearEntry(entry);
}

}  // namespace tov
