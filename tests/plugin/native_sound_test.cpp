// The native sound module on the SDL audio device: the demo's music reaches the device.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "base/host.h"
#include "platform/platform.h"
#include "plugin/native_sound.h"
#include "support/platform_sdl_skip.h"

namespace tov {
namespace {

TEST(NativeSound, SdlDevicePlaysTheDemosMusic) {
    // SDL's disk driver stands for the sound card: it writes what the device plays to a file.
    const std::string raw = std::string(::testing::TempDir()) + "/tov_native_sound_device.raw";
    platform::removeFile(raw);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    SDL_BACKEND_OR_SKIP(backend);
    resetHost();
    host().backend = backend.get();
    SoundSystemEntry entry;
    installNativeSoundSystem(entry);
    abi::SoundInitRecord init{};
    ASSERT_EQ(entry.Init_SoundSystem(&init), 1);

    std::unique_ptr<platform::File> file = platform::File::open(
        std::string(TOV_SOURCE_DIR) + "/examples/demo/DATA/bgm.ogg", platform::File::Mode::Read);
    ASSERT_TRUE(file);
    abi::SoundRecord music{};
    music.data = reinterpret_cast<uint8_t*>(file.get());
    music.sizeOrVolume.size = static_cast<uint32_t>(file->size().value_or(0));
    music.format[0] = 5;  // Ogg
    ASSERT_EQ(entry.CreateMusicData(&music), 1);
    music.sizeOrVolume.volume = 0.5f;
    entry.Control(&music, abi::kSoundOpVolume);
    entry.Control(&music, abi::kSoundOpLoop);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(entry.Control(&music, abi::kSoundOpQuery) & 1, 1u);
    entry.ReleaseMusicData(&music);
    entry.Release_SoundSystem();
    host().backend = nullptr;
    backend.reset();
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");

    std::optional<std::vector<uint8_t>> played = platform::readFile(raw);
    ASSERT_TRUE(played);
    ASSERT_GT(played->size(), 4096u) << "the device played nothing";
    int peak = 0;
    for (size_t at = 0; at + 1 < played->size(); at += 2) {
        const auto v = static_cast<int16_t>((*played)[at] | ((*played)[at + 1] << 8));
        peak = std::max(peak, std::abs(static_cast<int>(v)));
    }
    EXPECT_GT(peak, 1500);  // the music at half its level
    platform::removeFile(raw);
}

}  // namespace
}  // namespace tov
