// The channel table, its groups and round robin, the voice and the volumes.
#include "sound/sound_state.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/buffer_pool.h"
#include "base/host.h"
#include "base/name_table.h"
#include "data/data_index.h"
#include "plugin/sound_host.h"
#include "render/render_state.h"
#include "script/script_state.h"
#include "script/variables.h"

namespace tov {

namespace {}  // namespace

// The kind is masked first, so bits outside the sound mask don't disturb the match. Anything that
// is not exactly one of these kinds gives 0.
uint16_t SoundCodecOfKind(uint32_t k) {
    switch (k & kind::SoundMask) {
        case kind::Wave:
            return 1;
        case kind::WaveAdpcm:
            return 2;
        case kind::Wma:
            return 3;
        case kind::Mp3:
            return 4;
        case kind::Ogg:
            return 5;
        default:
            return 0;
    }
}

// Stored low byte first: 0x0102 becomes 02 01. These two bytes are the format tag of a wave
// header, so this has to come after CopyWaveInfo, which would overwrite them.
void SetCodecWord(abi::SoundRecord& record, uint16_t word) {
    record.format[0] = static_cast<uint8_t>(word);
    record.format[1] = static_cast<uint8_t>(word >> 8);
}

namespace {

// Clearing the handle marks the slot as empty, so releasing it again does not call the module.
// Group, flags and base volume stay.
void releaseSound(SoundState& sound, SoundSlot& slot) {
    if (slot.holdsSound() && sound.system && sound.system->ReleaseSoundData)
        sound.system->ReleaseSoundData(&slot.record);
    slot.record.handle = 0;
}

// The sound stays loaded and can be played again. Without the started mark, the rotation may give
// the slot to another sound.
void stopSlot(SoundState& sound, SoundSlot& slot) {
    sound.control(slot, abi::kSoundOpStop);
    slot.slotFlags &= ~kSlotStarted;
}

}  // namespace

uint32_t SoundSlot::musicParam() const {
    uint32_t v;
    // Reads back the four bytes that LoadMusic copied in; a byte copy puts no demand on the
    // alignment of rest.
    std::memcpy(&v, record.rest, sizeof v);
    return v;
}

// The module's view of a wave description: the 18 bytes of the format chunk, two bytes of
// padding, the data offset and size, four bytes of rest.
void CopyWaveInfo(const WaveInfo& info, abi::SoundRecord& record) {
    std::memset(record.format, 0, sizeof record.format);
    std::memcpy(record.format, info.format, sizeof info.format);
    record.dataOffset = info.dataOffset;
    record.sizeOrVolume.size = info.dataSize;
    std::memset(record.rest, 0, sizeof record.rest);
}

bool VoiceLink::voicePlaying() const {
    return sound_.playing(sound_.voice);
}

void BacklogVoiceLink::playVoice(std::string_view name, float volume) {
    // A string_view need not end in a zero byte, and LoadSound takes a C string.
    const std::string file(name);
    SoundSlot* slot = LoadSound(sound_, file.c_str(), kSlotVoice, -1);
    // Null when there is no message window as well as when the file can't be loaded.
    if (!slot) return;
    // applyVolume gives 0 while the program is not the active one.
    sound_.applyVolume(*slot, volume);
    sound_.control(*slot, abi::kSoundOpPlay);
}

void BacklogVoiceLink::stopVoice() {
    StopVoice(sound_);
}

// The text and render states hold pointers to members of this object, so they are switched to the
// null links before it goes. Each pointer is compared first, so a link that someone else has put
// there is kept. Both states must still exist at this point.
SoundState::~SoundState() {
    if (text && text->voice == &voiceLink) text->voice = &nullVoice();
    if (text && text->voices == &backlogVoiceLink) text->voices = &nullVoiceReplay();
    if (render && render->ports.sound == &actionLink) render->ports.sound = &nullActionSound();
}

void AttachActionSounds(SoundState& sound, RenderState& render) {
    sound.render = &render;
    render.ports.sound = &sound.actionLink;
}

// Starts or stops a sound for an action. These sounds live in owned slots, apart from the
// channels, so the rotation of script effects does not take their slots.
void ActionSoundLink::soundStep(const std::string& name, bool play) {
    SoundState& s = sound_;
    if (!s.available()) return;
    SoundSlot* slot = nullptr;
    for (auto& owned : s.owned)
        if (owned->holdsSound() && owned->entry &&
            compareNames(owned->entry->name, name.c_str()) == 0)
            slot = owned.get();
    if (!play) {
        // A stop names no sound: every action sound stops.
        for (auto& owned : s.owned)
            if (name.empty() || owned.get() == slot) stopSlot(s, *owned);
        return;
    }
    // The same sound again plays the slot it was loaded into.
    if (!slot) slot = LoadSound(s, name.c_str(), 0, -1);
    if (!slot) return;
    const float volume = s.setting("SEVOLUME");
    // At volume 0 the sound stays loaded but is not started.
    if (volume <= 0.0f) return;
    s.applyVolume(*slot, volume);
    s.control(*slot, abi::kSoundOpPlay);
}

bool SoundState::available() const {
    return system && system->loaded && system->Control;
}

// The voice belongs to the message window: without one, voice requests find no slot.
bool SoundState::hasVoice() const {
    return script && script->ports.messageWindow->present();
}

uint32_t SoundState::control(SoundSlot& slot, uint32_t operation) {
    // The silent Default system answers 1 to everything; a slot it never gave a handle to holds
    // no sound, so nothing waits for it to end.
    if (!available() || !slot.holdsSound()) return 0;
    return system->Control(&slot.record, operation);
}

// Bit 0 of the module's answer means playing. An empty slot or a missing module gives 0 and so
// false.
bool SoundState::playing(SoundSlot& slot) {
    return (control(slot, abi::kSoundOpQuery) & 1) != 0;
}

// The volumes are system variables of the script. Before a script is attached, or when the
// variable does not exist, the result is 0 and the sound is silent.
float SoundState::setting(const char* name) const {
    return script ? GetFloatVar(script->systemVariables, name) : 0.0f;
}

// The base volume scales the setting: 0.8 with a base of 0.5 gives 0.4. While the program is
// inactive 0 is sent, and baseVolume itself is left alone.
void SoundState::applyVolume(SoundSlot& slot, float volume) {
    slot.record.sizeOrVolume.volume = active ? volume * slot.baseVolume : 0.0f;
    control(slot, abi::kSoundOpVolume);
}

void ReleaseChannels(SoundState& sound) {
    for (uint32_t i = 0; i < sound.channelCount; ++i) releaseSound(sound, sound.channels[i]);
    // Has to run before the array is freed, since it compares addresses against it. A lastSound
    // that points to the voice or to an owned slot is kept.
    if (sound.lastSound >= sound.channels.get() &&
        sound.lastSound < sound.channels.get() + sound.channelCount)
        sound.lastSound = nullptr;
    sound.channels.reset();
    sound.channelCount = 0;
}

// The old table goes first, so if memory runs out there are no channels at all and the count stays
// 0.
void InitChannels(SoundState& sound, uint32_t count) {
    ReleaseChannels(sound);
    sound.channels.reset(new (std::nothrow) SoundSlot[count]);
    if (!sound.channels) {
        host().fatalError = 1;
        return;
    }
    sound.channelCount = count;
}

// Chooses the channel for the next effect of a group, going round its channels in turn. The
// kSlotLastInGroup mark remembers the channel chosen last; the result is null when no channel
// belongs to the group.
SoundSlot* PickGroupSlot(SoundState& sound, uint32_t requestFlags) {
    const uint32_t g = (requestFlags & kSlotGroupMask) >> 12;
    const int32_t n = static_cast<int32_t>(sound.channelCount);
    SoundSlot* c = sound.channels.get();
    int32_t lowest = -1, marked = -1;
    // The scan runs downwards, so if no channel is marked, lowest ends up as the first channel of
    // the group, which is where the rotation starts.
    for (int32_t i = n - 1; i >= 0; --i) {
        if (c[i].group() != g) continue;
        lowest = i;
        if (c[i].slotFlags & kSlotLastInGroup) {
            marked = i;
            break;
        }
    }
    if (lowest < 0) return nullptr;
    int32_t taken = lowest;
    if (marked >= 0) {
        c[marked].slotFlags &= ~kSlotLastInGroup;
        taken = -1;
        int32_t firstMet = -1;
        // Starts behind the marked channel and wraps round. With channels 0 to 3 in the group and
        // 3 marked, 0 is tried first; if 0 runs a loop, 1 is taken. The marked channel itself is
        // not tried here.
        for (int32_t k = 1; k < n; ++k) {
            const int32_t i = (marked + k) % n;
            if (c[i].group() != g) continue;
            if (firstMet < 0) firstMet = i;
            if (!(c[i].slotFlags & kSlotStarted)) {
                taken = i;
                break;
            }
        }
        if (taken < 0) {
            // Every other slot of the group runs a loop: the starting slot, unless it does too.
            taken = !(c[marked].slotFlags & kSlotStarted) || firstMet < 0 ? marked : firstMet;
        }
    }
    // Moves the mark to the chosen channel, so the group carries a single rotation mark after each
    // pick.
    c[taken].slotFlags |= kSlotLastInGroup;
    return &c[taken];
}

// Loads the file into memory, picks a slot by the request flags and has the module create the
// sound. Nothing is played here: the caller sets the volume and starts it. A null result means
// that no file, no slot or no sound could be had.
SoundSlot* LoadSound(SoundState& sound, const char* name, uint32_t requestFlags, int32_t channel) {
    if (!sound.index || !sound.tables || !sound.available()) return nullptr;
    LoadResult loaded =
        sound.index->LoadDataFile(*sound.tables, sound.dataDirectory, name, kind::SoundMask);
    if (!loaded) return nullptr;
    LoadedData& data = *loaded;
    SoundSlot* slot = nullptr;
    if (requestFlags & kSlotVoice) {
        slot = sound.hasVoice() ? &sound.voice : nullptr;
    } else if (!(requestFlags & kSlotEffect)) {
        auto own = std::unique_ptr<SoundSlot>(new (std::nothrow) SoundSlot);
        if (!own) {
            host().fatalError = 1;
            return nullptr;
        }
        slot = own.get();
        // Moving the pointer into the vector does not move the slot itself, so slot stays valid,
        // also when the vector grows later.
        sound.owned.push_back(std::move(own));
    } else if (channel >= 0 && static_cast<uint32_t>(channel) < sound.channelCount) {
        slot = &sound.channels[channel];
    } else {
        // Channel -1, or a number outside the table, leaves the choice to the group.
        slot = PickGroupSlot(sound, requestFlags);
    }
    if (!slot) return nullptr;
    // The group in the request only served to pick the slot; the slot keeps its own group and
    // rotation mark. The started mark of the sound it held before is dropped, so the slot no
    // longer counts as running a loop.
    slot->slotFlags =
        (requestFlags & ~kSlotGroupMask) | (slot->slotFlags & (kSlotGroupMask | kSlotLastInGroup));
    slot->entry = data.entry;
    slot->record.pool = &filePool();
    // The module reads the bytes during CreateSoundData only; they go back to the pool after.
    slot->record.data = const_cast<uint8_t*>(data.data());
    if (const WaveInfo* wave = data.wave()) {
        CopyWaveInfo(*wave, slot->record);
    } else {
        std::memset(slot->record.format, 0, sizeof slot->record.format);
        // The data in memory begins with the file itself, so the offset is 0, unlike in LoadMusic,
        // where it is the position within the opened file.
        slot->record.dataOffset = 0;
        slot->record.sizeOrVolume.size = static_cast<uint32_t>(data.size());
    }
    uint16_t codec = SoundCodecOfKind(data.entry->kind);
    // CmdPlayCh later reads this bit to tell whether the loaded sound loops.
    if (requestFlags & kSlotLoop) codec |= kCodecLoop;
    SetCodecWord(slot->record, codec);
    const int32_t created = sound.system->CreateSoundData(&slot->record);
    slot->record.data = nullptr;
    if (!created) return nullptr;
    host().frameTimer.timingReset = 1;
    return slot;
}

// A valid channel is stopped whatever the mode and group. Otherwise all channels are gone through:
// mode 0 stops everything, 1 spares loops, 2 stops only loops, and a group of -1 matches all
// groups.
void StopSounds(SoundState& sound, int mode, int32_t group, int32_t channel) {
    if (channel >= 0 && static_cast<uint32_t>(channel) < sound.channelCount) {
        stopSlot(sound, sound.channels[channel]);
        return;
    }
    for (uint32_t i = 0; i < sound.channelCount; ++i) {
        SoundSlot& slot = sound.channels[i];
        if (group >= 0 && slot.group() != static_cast<uint32_t>(group)) continue;
        const bool loops = (slot.slotFlags & kSlotLoop) != 0;
        if (mode == 1 && loops) continue;
        if (mode == 2 && !loops) continue;
        stopSlot(sound, slot);
    }
}

bool AnySoundPlaying(SoundState& sound, int32_t group) {
    for (uint32_t i = 0; i < sound.channelCount; ++i) {
        SoundSlot& slot = sound.channels[i];
        // A loop does not end by itself and would keep WaitSound waiting.
        if (slot.slotFlags & kSlotLoop) continue;
        if (group >= 0 && slot.group() != static_cast<uint32_t>(group)) continue;
        if (sound.playing(slot)) return true;
    }
    return false;
}

void StopVoice(SoundState& sound) {
    stopSlot(sound, sound.voice);
}

// Covers the voice and the channels; music and the action sounds in owned slots play on.
void StopAllSounds(SoundState& sound) {
    StopVoice(sound);
    StopSounds(sound, 0, -1, -1);
}

void SetEffectVolume(SoundState& sound, float volume) {
    for (uint32_t i = 0; i < sound.channelCount; ++i) {
        SoundSlot& slot = sound.channels[i];
        if (slot.holdsSound()) sound.applyVolume(slot, volume);
    }
}

void SetVoiceVolume(SoundState& sound, float volume) {
    if (!sound.hasVoice() || !sound.voice.holdsSound()) return;
    sound.applyVolume(sound.voice, volume);
}

void MuteAll(SoundState& sound) {
    // The flag outlasts this call: sounds started while it is false also get volume 0, through
    // applyVolume and the Music command.
    sound.active = false;
    SetMusicVolume(sound, 0.0f);
    SetEffectVolume(sound, 0.0f);
    sound.applyVolume(sound.voice, 0.0f);
    for (auto& slot : sound.owned) sound.applyVolume(*slot, 0.0f);
}

void RestoreVolumes(SoundState& sound) {
    // Must be set before the volumes are sent, because applyVolume and SetMusicVolume send 0 while
    // it is false.
    sound.active = true;
    SetMusicVolume(sound, sound.setting("MUSICVOLUME"));
    SetEffectVolume(sound, sound.setting("SEVOLUME"));
    sound.applyVolume(sound.voice, sound.setting("VOICEVOLUME"));
    const float se = sound.setting("SEVOLUME");
    for (auto& slot : sound.owned) sound.applyVolume(*slot, se);
}

// Gives everything back to the module, so the sound system must still be loaded when this runs.
void ReleaseAllSound(SoundState& sound) {
    ReleaseChannels(sound);
    releaseSound(sound, sound.voice);
    for (auto& slot : sound.owned) releaseSound(sound, *slot);
    sound.owned.clear();
    // ReleaseChannels clears lastSound only if it points into the channel table; it may also have
    // pointed to the voice.
    sound.lastSound = nullptr;
    ReleaseMusicSlots(sound);
}

}  // namespace tov
