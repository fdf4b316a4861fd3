// The music slots, the music streamed from an open data stream, and the fade-out.
#include <algorithm>
#include <cstring>
#include <new>

#include "base/buffer_pool.h"
#include "base/host.h"
#include "base/name_table.h"
#include "data/data_index.h"
#include "data/file_lock.h"
#include "platform/platform.h"
#include "plugin/sound_host.h"
#include "sound/sound_state.h"

namespace tov {

namespace {

// The module lets go first, while the stream that record.data points to is still open. The fresh
// record then holds no handle, so a second release of the same slot does not call the module
// again.
void releaseMusic(SoundState& sound, SoundSlot& slot) {
    if (slot.holdsSound() && sound.system && sound.system->ReleaseMusicData)
        sound.system->ReleaseMusicData(&slot.record);
    slot.record = abi::SoundRecord{};
    slot.stream.reset();
    slot.entry = nullptr;
    slot.slotFlags &= ~kSlotStarted;
}

// Steps round the slots and empties the one it lands on. With the single slot of InitMusicSlots,
// (0 + 1) % 1 is 0, so a new piece replaces the old one. musicCount must not be 0, which LoadMusic
// checks beforehand.
SoundSlot& nextMusicSlot(SoundState& sound) {
    sound.lastMusic = (sound.lastMusic + 1) % sound.musicCount;
    SoundSlot& slot = sound.music[sound.lastMusic];
    releaseMusic(sound, slot);
    return slot;
}

}  // namespace

void InitMusicSlots(SoundState& sound) {
    ReleaseMusicSlots(sound);
    sound.music.reset(new (std::nothrow) SoundSlot[1]);
    if (!sound.music) {
        // musicCount is still 0 here from the release above, so LoadMusic returns null and the
        // loops over the slots do nothing.
        host().fatalError = 1;
        return;
    }
    sound.musicCount = 1;
    sound.lastMusic = 0;
}

void ReleaseMusicSlots(SoundState& sound) {
    for (uint32_t i = 0; i < sound.musicCount; ++i) releaseMusic(sound, sound.music[i]);
    sound.music.reset();
    sound.musicCount = 0;
    sound.lastMusic = 0;
}

SoundSlot* FindMusicSlot(SoundState& sound, const char* name) {
    for (uint32_t i = 0; i < sound.musicCount; ++i) {
        SoundSlot& slot = sound.music[i];
        if (slot.holdsSound() && slot.entry && compareNames(slot.entry->name, name) == 0)
            return &slot;
    }
    return nullptr;
}

// Music that is already loaded is reused without opening its file again. CancelMusicFade leaves
// that slot at volume 0, so the caller has to set the volume before playing it.
SoundSlot* LoadMusic(SoundState& sound, const char* name, uint32_t param) {
    if (!sound.available() || !sound.index || sound.musicCount == 0) return nullptr;
    if (SoundSlot* found = FindMusicSlot(sound, name)) {
        CancelMusicFade(sound);
        return found;
    }
    // The slot is emptied before the new file is opened, so a name that can't be opened still ends
    // the music that was in it.
    SoundSlot& slot = nextMusicSlot(sound);
    StreamResult opened = sound.index->OpenDataStream(sound.dataDirectory, name, kind::MusicMask);
    if (!opened) return nullptr;
    DataStream& stream = *opened;
    FileEntry& entry = *stream.entry;
    slot.entry = &entry;
    slot.record.pool = &filePool();
    if (const WaveInfo* wave = entry.wave.get()) {
        CopyWaveInfo(*wave, slot.record);
        // The module reads a wave's samples from where the stream stands: a loose wave's
        // stream is there already, an archived one stands at the start of the RIFF file.
        if (!(entry.kind & kind::Loose)) {
            FileLock lock;
            // The data offset counts from the start of the RIFF file, the entry offset from the
            // start of the archive: 4096 and 44 give 4140. The lock covers just this seek.
            if (!stream.file->seek(static_cast<uint64_t>(entry.offset) + wave->dataOffset)) {
                slot.entry = nullptr;
                return nullptr;
            }
        }
    } else {
        slot.record.dataOffset = entry.offset;
        slot.record.sizeOrVolume.size = entry.size;
    }
    SetCodecWord(slot.record, SoundCodecOfKind(entry.kind));
    // Has to follow CopyWaveInfo, which zeroes rest. SoundSlot::musicParam reads the number back
    // from the same bytes.
    std::memcpy(slot.record.rest, &param, sizeof param);
    slot.stream = std::move(stream.file);
    // For music, data carries the stream object and not sample bytes. The slot owns the stream, so
    // the pointer holds until releaseMusic.
    slot.record.data = reinterpret_cast<uint8_t*>(slot.stream.get());
    const int32_t created = sound.system->CreateMusicData(&slot.record);
    if (!slot.holdsSound()) {
        // Nothing to read from (the Default system keeps no music): the stream goes now.
        slot.stream.reset();
        slot.record.data = nullptr;
    }
    if (!created) {
        slot.entry = nullptr;
        return nullptr;
    }
    host().frameTimer.timingReset = 1;
    return &slot;
}

void SetMusicVolume(SoundState& sound, float volume) {
    for (uint32_t i = 0; i < sound.musicCount; ++i) {
        SoundSlot& slot = sound.music[i];
        if (!slot.holdsSound()) continue;
        slot.record.sizeOrVolume.volume = sound.active ? volume : 0.0f;
        sound.control(slot, abi::kSoundOpVolume);
    }
}

void StopAllMusic(SoundState& sound) {
    for (uint32_t i = 0; i < sound.musicCount; ++i) releaseMusic(sound, sound.music[i]);
}

// Both times are in frames. A fade that is already running is kept as it is, and the times are
// held between 0 and one hour, which is 216000 frames at 60 frames a second.
void StartMusicFade(SoundState& sound, int32_t delay, int32_t duration) {
    MusicFade& f = sound.fade;
    if (f.state & 1) return;
    const float frameMs = host().frameTimer.frameMs > 0 ? host().frameTimer.frameMs : 1000.0f / 60;
    const int32_t hour = static_cast<int32_t>(3600000.0f / frameMs);
    f.state = 1;
    f.delay = static_cast<float>(std::clamp(delay, 0, hour));
    f.total = f.remaining = static_cast<float>(std::clamp(duration, 0, hour));
}

void StepMusicFade(SoundState& sound, float appSpeed) {
    MusicFade& f = sound.fade;
    if (!(f.state & 1)) return;
    if (f.delay > appSpeed) {
        f.delay -= appSpeed;
        return;
    }
    // The step that uses up the delay is also taken off the fade in full.
    f.delay = 0.0f;
    f.remaining -= appSpeed;
    // A duration of 0 ends here, before the division by total further down.
    if (f.remaining <= 0.0f) {
        f.state = 0;
        f.remaining = 0.0f;
        StopAllMusic(sound);
        return;
    }
    // The setting is read again at each step, so a change during the fade counts. With a total of
    // 180 and 90 remaining, the music plays at half of MUSICVOLUME.
    SetMusicVolume(sound, sound.setting("MUSICVOLUME") * f.remaining / f.total);
}

// The music is left silent but loaded; whoever starts it next sets its volume.
void CancelMusicFade(SoundState& sound) {
    sound.fade.state &= ~1u;
    sound.fade.remaining = 0.0f;
    SetMusicVolume(sound, 0.0f);
}

// Music that is fading out counts as no longer playing. The parameter is zeroed first, so the
// caller gets 0 together with the empty name.
std::string PlayingMusicInfo(SoundState& sound, uint32_t* param) {
    if (param) *param = 0;
    if (sound.fade.state & 1) return {};
    for (uint32_t i = 0; i < sound.musicCount; ++i) {
        SoundSlot& slot = sound.music[i];
        if ((slot.slotFlags & kSlotStarted) && slot.entry) {
            if (param) *param = slot.musicParam();
            return slot.entry->name;
        }
    }
    return {};
}

}  // namespace tov
