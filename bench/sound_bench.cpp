// The native sound module: the cost of mixing 16 playing channels plus streamed music, and of
// starting a 10-second Ogg voice up to its first mixed frames.
//
//   taskset -c 2 build-release/bench/sound_bench --benchmark_repetitions=5
//
// Mix16ChannelsAndMusic reports the time per 1024-frame buffer; its share of one core is that
// time over the 23.2 ms that 1024 frames last at 44.1 kHz.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/host.h"
#include "platform/platform.h"
#include "plugin/native_sound.h"
#include "plugin/sound_host.h"

namespace tov {
namespace {

std::vector<uint8_t> sineWave(int rate, double seconds, double hz) {
    const int frames = static_cast<int>(rate * seconds);
    std::vector<uint8_t> w(44 + static_cast<size_t>(frames) * 2);
    const auto put = [&](size_t at, uint32_t v, int bytes) {
        for (int b = 0; b < bytes; ++b) w[at + b] = static_cast<uint8_t>(v >> (8 * b));
    };
    std::memcpy(w.data(), "RIFF", 4);
    put(4, static_cast<uint32_t>(w.size() - 8), 4);
    std::memcpy(w.data() + 8, "WAVEfmt ", 8);
    put(16, 16, 4);
    put(20, 1, 2);
    put(22, 1, 2);
    put(24, static_cast<uint32_t>(rate), 4);
    put(28, static_cast<uint32_t>(rate * 2), 4);
    put(32, 2, 2);
    put(34, 16, 2);
    std::memcpy(w.data() + 36, "data", 4);
    put(40, static_cast<uint32_t>(frames * 2), 4);
    for (int i = 0; i < frames; ++i)
        put(44 + static_cast<size_t>(i) * 2,
            static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(2 * M_PI * hz * i / rate))),
            2);
    return w;
}

void setCodec(abi::SoundRecord& r, uint16_t word) {
    r.format[0] = static_cast<uint8_t>(word);
    r.format[1] = static_cast<uint8_t>(word >> 8);
}

// The module installed over a headless backend (whose output nobody pulls: the benchmark
// calls the mixer itself).
struct Module {
    std::unique_ptr<platform::Backend> backend = platform::createHeadlessBackend();
    SoundSystemEntry entry;
    Module() {
        host().backend = backend.get();
        installNativeSoundSystem(entry);
        abi::SoundInitRecord init{};
        entry.Init_SoundSystem(&init);
    }
    ~Module() {
        entry.Release_SoundSystem();
        host().backend = nullptr;
    }
};

const std::string kData = std::string(TOV_SOURCE_DIR) + "/tests/data/sound/";

void Mix16ChannelsAndMusic(benchmark::State& state) {
    Module m;
    std::vector<abi::SoundRecord> sounds(16);
    for (int i = 0; i < 16; ++i) {
        // Rates that need resampling and some that do not, as games mix them.
        std::vector<uint8_t> wave = sineWave(i % 2 ? 22050 : 44100, 2.0, 200.0 + 50 * i);
        abi::SoundRecord& r = sounds[static_cast<size_t>(i)];
        r.data = wave.data();
        r.dataOffset = 44;
        r.sizeOrVolume.size = static_cast<uint32_t>(wave.size() - 44);
        setCodec(r, 0x101);
        if (!m.entry.CreateSoundData(&r)) state.SkipWithError("a sound was refused");
        r.data = nullptr;
        r.sizeOrVolume.volume = 0.05f;
        m.entry.Control(&r, abi::kSoundOpVolume);
        m.entry.Control(&r, abi::kSoundOpPlay);
    }
    std::unique_ptr<platform::File> file = platform::File::open(
        std::string(TOV_SOURCE_DIR) + "/examples/demo/DATA/bgm.ogg", platform::File::Mode::Read);
    abi::SoundRecord music{};
    if (!file || !file->size()) {
        state.SkipWithError("no demo music");
        return;
    }
    music.data = reinterpret_cast<uint8_t*>(file.get());
    music.sizeOrVolume.size = static_cast<uint32_t>(*file->size());
    setCodec(music, 5);
    if (!m.entry.CreateMusicData(&music)) state.SkipWithError("the music was refused");
    m.entry.Control(&music, abi::kSoundOpLoop);
    std::vector<int16_t> out(2 * 1024);
    for (auto _ : state) {
        nativeSoundMix(out.data(), 1024);
        benchmark::DoNotOptimize(out.data());
    }
    for (abi::SoundRecord& r : sounds) m.entry.ReleaseSoundData(&r);
    m.entry.ReleaseMusicData(&music);
}
BENCHMARK(Mix16ChannelsAndMusic)->Unit(benchmark::kMicrosecond);

void StartTenSecondOggVoice(benchmark::State& state) {
    Module m;
    std::optional<std::vector<uint8_t>> ogg = platform::readFile(kData + "voice10.ogg");
    if (!ogg) {
        state.SkipWithError("no fixture");
        return;
    }
    std::vector<int16_t> out(2 * 256);
    for (auto _ : state) {
        abi::SoundRecord r{};
        r.data = ogg->data();
        r.sizeOrVolume.size = static_cast<uint32_t>(ogg->size());
        setCodec(r, 5);
        m.entry.CreateSoundData(&r);
        r.sizeOrVolume.volume = 1.0f;
        m.entry.Control(&r, abi::kSoundOpVolume);
        m.entry.Control(&r, abi::kSoundOpPlay);
        // The first audible frames: one small device buffer.
        nativeSoundMix(out.data(), 256);
        benchmark::DoNotOptimize(out.data());
        state.PauseTiming();
        m.entry.ReleaseSoundData(&r);
        state.ResumeTiming();
    }
}
BENCHMARK(StartTenSecondOggVoice)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tov

BENCHMARK_MAIN();
