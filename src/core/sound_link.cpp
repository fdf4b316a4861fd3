// The core's calls of the sound system.
#include "core/sound_link.h"

#include <cmath>
#include <cstring>

#include "core/engine_system.h"

namespace tov {

float soundMasterVolumeAtStart(EngineSystem& engine) {
    SoundSystemEntry& sound = engine.plugins.sound;
    if (!sound.loaded || !sound.Control) return 0.0f;
    abi::SoundSettingsRecord settings{};
    sound.Control(&settings, abi::kSoundOpSettings);
    float volume = 0.0f;
    std::memcpy(&volume, reinterpret_cast<const uint8_t*>(&settings) + 32, sizeof volume);
    // A module that wrote nonsense there must not poison the volume settings.
    if (!std::isfinite(volume)) volume = 0.0f;
    return volume;
}

void soundMasterVolume(EngineSystem& engine, float volume) {
    SoundSystemEntry& sound = engine.plugins.sound;
    if (!sound.loaded || !sound.Control) return;
    abi::SoundRecord record{};
    record.sizeOrVolume.volume = volume;
    sound.Control(&record, abi::kSoundOpVolume);
}

}  // namespace tov
