// The host's own sound module: sounds and music decoded as they play and mixed into the
// platform's audio output.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/platform.h"
#include "plugin/sound_host.h"

namespace tov {

// Fills entry with the native module's entry points (no library behind them). Its
// Init_SoundSystem answers 0 when host().backend is null or opens no audio output, so that the
// Default system takes over.
//
// What the module makes of the records: the codec word picks the container (1 and 2 a RIFF wave,
// 3 ASF, 4 MP3, 5 Ogg) and its bit 0x100 makes operation 3 loop. CreateSoundData copies the
// file's bytes (the whole RIFF file for waves: dataOffset + size bytes) and opens a decoder on
// them; CreateMusicData reads size bytes from where the open platform::File in `data` stands,
// a wave's samples behind a header made from the record's format bytes, and streams them from
// there while it plays. A record that already holds one of its sounds gets the new one in its
// place. A volume (operation 10) is linear, 0 ... 1 (more amplifies, clipped at the end); on a
// record without a handle it is the master volume, 1.0 at the start, which operation 11
// reports at byte 32. Operation 3 plays from the start, 12 plays in a loop (from the start
// unless it plays already), 4 and 13 stop, 14 answers bit 0 while it plays. A sound that cannot
// be decoded writes one line to the debug log and its create call answers 0.
//
// The module's entry points have no context: its state is the one instance of this process,
// like the native draw module's.
void installNativeSoundSystem(SoundSystemEntry& entry);

// A stream the host plays beside the module's sounds (a movie's sound track), under the master
// volume. 0 when the native module is not the one playing; else a handle for the calls below.
uint32_t nativeSoundStreamStart(std::unique_ptr<platform::AudioDecoder> decoder, float volume);
// Holds (false) or resumes (true) a stream; stopping frees it. Unknown handles do nothing.
void nativeSoundStreamPlaying(uint32_t handle, bool playing);
void nativeSoundStreamStop(uint32_t handle);

// The mixer itself, for the benchmark: fills frames of the current mix.
void nativeSoundMix(int16_t* samples, int frames);

}  // namespace tov
