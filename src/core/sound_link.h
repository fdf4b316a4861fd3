// The core's calls of the sound system: the global settings at start and the master volume.
#pragma once

namespace tov {

struct EngineSystem;

// Control 11 with a zeroed 44-byte settings record; the master volume is the float at byte 32
// (0.0 with the Default system or when the sound system answered nothing there).
float soundMasterVolumeAtStart(EngineSystem& engine);

// Control 10 on a record that carries volume as its volume: the master volume.
void soundMasterVolume(EngineSystem& engine, float volume);

}  // namespace tov
