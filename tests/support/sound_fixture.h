// The sound commands over a recording sound module: a script harness with a sound state, a game
// directory with waves in "SOUND" and a module that notes every call and answers the queries as
// the test says. Header-only, so that it links after the sound layer in any test program.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/host.h"
#include "data/data_index.h"
#include "plugin/sound_host.h"
#include "sound/sound_state.h"
#include "support/data_archive.h"
#include "support/script_harness.h"
#include "text/text_state.h"

namespace tov::test {

// What the recording module saw. The module's entry points have no context: one recorder serves
// the test that runs.
struct SoundCall {
    uint32_t op = 0;  // a Control code, or 100 create, 101 release, 102 create music,
                      // 103 release music
    uint32_t handle = 0;
    float volume = 0.0f;
    uint16_t codec = 0;
};

struct SoundRecorder {
    std::vector<SoundCall> calls;
    std::map<uint32_t, bool> playing;  // by handle; a started sound plays until the test says
    std::map<uint32_t, std::string> names;
    uint32_t nextHandle = 0;
    bool refuse = false;

    static SoundRecorder& current() {
        static SoundRecorder recorder;
        return recorder;
    }
    // The handles of the play calls (3 and 12) in order.
    std::vector<uint32_t> played() const {
        std::vector<uint32_t> out;
        for (const SoundCall& c : calls)
            if (c.op == 3 || c.op == 12) out.push_back(c.handle);
        return out;
    }
    int count(uint32_t op) const {
        int n = 0;
        for (const SoundCall& c : calls) n += c.op == op;
        return n;
    }
    const SoundCall* lastOf(uint32_t op) const {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->op == op) return &*it;
        return nullptr;
    }
};

namespace sound_detail {

inline uint16_t codecOf(const abi::SoundRecord* r) {
    return static_cast<uint16_t>(r->format[0] | (r->format[1] << 8));
}
inline int32_t TOV_STDCALL init(abi::SoundInitRecord*) {
    return 1;
}
inline int32_t TOV_STDCALL release() {
    return 1;
}
inline int32_t TOV_STDCALL create(abi::SoundRecord* r) {
    SoundRecorder& rec = SoundRecorder::current();
    if (rec.refuse || !r->data) return 0;
    if (!r->handle) r->handle = ++rec.nextHandle;
    rec.calls.push_back({100, r->handle, 0.0f, codecOf(r)});
    return 1;
}
inline int32_t TOV_STDCALL releaseData(abi::SoundRecord* r) {
    SoundRecorder::current().calls.push_back({101, r->handle, 0.0f, codecOf(r)});
    return 1;
}
inline int32_t TOV_STDCALL createMusic(abi::SoundRecord* r) {
    SoundRecorder& rec = SoundRecorder::current();
    if (rec.refuse || !r->data) return 0;
    r->handle = ++rec.nextHandle;
    rec.calls.push_back({102, r->handle, 0.0f, codecOf(r)});
    return 1;
}
inline int32_t TOV_STDCALL releaseMusic(abi::SoundRecord* r) {
    SoundRecorder::current().calls.push_back({103, r->handle, 0.0f, codecOf(r)});
    return 1;
}
inline uint32_t TOV_STDCALL control(void* p, uint32_t op) {
    SoundRecorder& rec = SoundRecorder::current();
    auto* r = static_cast<abi::SoundRecord*>(p);
    if (op == abi::kSoundOpSettings) return 1;
    rec.calls.push_back({op, r->handle, r->sizeOrVolume.volume, codecOf(r)});
    if (op == 3 || op == 12) rec.playing[r->handle] = true;
    if (op == 4 || op == 13) rec.playing[r->handle] = false;
    if (op == 14) return rec.playing[r->handle] ? 1 : 0;
    return 1;
}

}  // namespace sound_detail

// A harness whose commands reach a sound state over the recording module and a game directory.
struct SoundHarness {
    TempGameDir game;
    testing::ScriptHarness h;
    DataIndex index;
    SoundSystemEntry system;
    TextState text;
    SoundState sound;

    explicit SoundHarness(bool withModule = true) {
        SoundRecorder::current() = SoundRecorder{};
        host().baseDirectory = game.path;
        if (withModule) {
            system.loaded = 1;
            system.kind = ModuleKind::External;
            system.Init_SoundSystem = sound_detail::init;
            system.Release_SoundSystem = sound_detail::release;
            system.CreateSoundData = sound_detail::create;
            system.ReleaseSoundData = sound_detail::releaseData;
            system.CreateMusicData = sound_detail::createMusic;
            system.ReleaseMusicData = sound_detail::releaseMusic;
            system.Control = sound_detail::control;
        }
        InstallSoundSubsystem(sound, h.state, text, system, index, h.tables, "");
        h.context.sound = &sound;
        setVolume("SEVOLUME", 0.5f);
        setVolume("VOICEVOLUME", 0.5f);
        setVolume("MUSICVOLUME", 0.5f);
    }
    ~SoundHarness() { ReleaseAllSound(sound); }

    // A 16-bit mono PCM wave of n samples in "SOUND".
    void wave(const std::string& name, size_t samples = 100) {
        game.write("SOUND/" + name,
                   waveFile(1, 1, 22050, 16, std::vector<uint8_t>(samples * 2, 0)));
    }
    // A loose file of the data directory (music other than waves).
    void file(const std::string& name, size_t size = 64) {
        game.write(name, std::vector<uint8_t>(size, 0x55));
    }
    void setVolume(const char* name, float v) {
        SetFloatVar(h.state, h.state.systemVariables, name, v);
    }
    SoundRecorder& rec() { return SoundRecorder::current(); }
    // The module handle a channel holds (0 when none).
    uint32_t handleOf(uint32_t channel) const {
        return channel < sound.channelCount ? sound.channels[channel].record.handle : 0;
    }
};

}  // namespace tov::test
