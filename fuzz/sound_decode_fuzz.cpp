// Fuzz target: the native sound module's decoding entry. The first byte picks the codec word
// (1 PCM or 2 ADPCM wave, 3 WMA, 4 MP3, 5 Ogg, with the loop bit from 0x80), the rest is the
// file; it is created, played and mixed for a quarter of a second, then released.
#include <cstdint>
#include <vector>

#include "base/host.h"
#include "platform/platform.h"
#include "plugin/native_sound.h"

namespace {

// A quarter of a second (in the small pieces an audio device asks for) plays most of an input
// of the size libFuzzer makes and crosses a short loop's end many times; mixing longer costs
// time in the mixer's per-sample loop and reaches no other decoding.
constexpr int kMixFrames = 256;
constexpr int kMixChunks = 44;

struct Module {
    std::unique_ptr<tov::platform::Backend> backend = tov::platform::createHeadlessBackend();
    tov::SoundSystemEntry entry;
    Module() {
        tov::host().backend = backend.get();
        tov::installNativeSoundSystem(entry);
        tov::abi::SoundInitRecord init{};
        entry.Init_SoundSystem(&init);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Module module;
    if (size < 1) return 0;
    std::vector<uint8_t> bytes(data + 1, data + size);
    tov::abi::SoundRecord r{};
    const uint16_t codec = static_cast<uint16_t>(1 + data[0] % 5) | ((data[0] & 0x80) ? 0x100 : 0);
    r.format[0] = static_cast<uint8_t>(codec);
    r.format[1] = static_cast<uint8_t>(codec >> 8);
    r.data = bytes.data();
    // A wave's size counts from its data offset; here the data is all of it.
    r.sizeOrVolume.size = static_cast<uint32_t>(bytes.size());
    if (!module.entry.CreateSoundData(&r)) return 0;
    r.data = nullptr;
    r.sizeOrVolume.volume = 1.0f;
    module.entry.Control(&r, tov::abi::kSoundOpVolume);
    module.entry.Control(&r, tov::abi::kSoundOpPlay);
    int16_t out[2 * kMixFrames];
    for (int i = 0; i < kMixChunks && (module.entry.Control(&r, tov::abi::kSoundOpQuery) & 1); ++i)
        tov::nativeSoundMix(out, kMixFrames);
    module.entry.ReleaseSoundData(&r);
    return 0;
}
