// The sound subsystem's state: the channel table with its groups, the voice, the music slots and
// the fade, and the operations the commands and the core use on them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plugin/abi.h"
#include "render/sprite_ports.h"
#include "text/text_state.h"

namespace tov {

struct DataIndex;
struct FileEntry;
struct ScriptState;
struct ScriptTables;
struct SoundSystemEntry;
struct WaveInfo;

namespace platform {
class File;
}

// slotFlags bits.
inline constexpr uint32_t kSlotLoop = 0x1;
inline constexpr uint32_t kSlotVoice = 0x2;
inline constexpr uint32_t kSlotEffect = 0x4;
inline constexpr uint32_t kSlotMust = 0x8;
inline constexpr uint32_t kSlotStarted = 0x10;  // a loop (or music) started and not stopped
inline constexpr uint32_t kSlotLastInGroup = 0x20;
inline constexpr uint32_t kSlotGroupMask = 0xF000;
inline constexpr int kSoundGroups = 16;
inline constexpr uint32_t kMaxChannels = 63;
// The codec word's loop bit.
inline constexpr uint16_t kCodecLoop = 0x100;

// One channel, the voice, a caller-owned sound or a music slot. The module sees `record`.
struct SoundSlot {
    FileEntry* entry = nullptr;  // borrowed from the data index
    abi::SoundRecord record{};
    uint32_t slotFlags = 0;
    float baseVolume = 1.0f;
    // A music slot's open data stream (record.data points at it while music is loaded).
    std::unique_ptr<platform::File> stream;

    bool holdsSound() const { return record.handle != 0; }
    uint32_t group() const { return (slotFlags & kSlotGroupMask) >> 12; }
    uint16_t codecWord() const {
        return static_cast<uint16_t>(record.format[0] | (record.format[1] << 8));
    }
    uint32_t musicParam() const;
};

struct MusicFade {
    uint32_t state = 0;  // bit 0x1 while a fade-out runs
    float delay = 0.0f;
    float total = 0.0f;
    float remaining = 0.0f;
};

struct SoundState;

// The message window's voice as the text subsystem asks for it.
class VoiceLink final : public VoicePort {
  public:
    explicit VoiceLink(SoundState& sound) : sound_(sound) {}
    bool voicePlaying() const override;

  private:
    SoundState& sound_;
};

// The backlog's voices heard again: loaded as a voice request onto the voice slot.
class BacklogVoiceLink final : public VoiceReplayPort {
  public:
    explicit BacklogVoiceLink(SoundState& sound) : sound_(sound) {}
    void playVoice(std::string_view name, float volume) override;
    void stopVoice() override;

  private:
    SoundState& sound_;
};

// The sounds of action steps and animation frames: one slot of its own per sound name, played
// at the effect volume.
class ActionSoundLink final : public ActionSoundPort {
  public:
    explicit ActionSoundLink(SoundState& sound) : sound_(sound) {}
    void soundStep(const std::string& name, bool play) override;

  private:
    SoundState& sound_;
};

struct SoundState {
    SoundState() = default;
    ~SoundState();
    SoundState(const SoundState&) = delete;
    SoundState& operator=(const SoundState&) = delete;

    // Borrowed; set by InstallSoundSubsystem (or a test).
    SoundSystemEntry* system = nullptr;
    ScriptState* script = nullptr;
    TextState* text = nullptr;
    DataIndex* index = nullptr;
    ScriptTables* tables = nullptr;
    std::string dataDirectory;
    // False while the program is not the active application: every volume given is then 0.
    bool active = true;

    std::unique_ptr<SoundSlot[]> channels;
    uint32_t channelCount = 0;
    SoundSlot voice;
    // Slots of sounds owned by actions, animations and the backlog.
    std::vector<std::unique_ptr<SoundSlot>> owned;
    SoundSlot* lastSound = nullptr;
    // What WaitSound waits for: 0 nothing, 1 a group, 2 a channel, 3 all effects, 4 the voice.
    int32_t waitKind = 0;
    int32_t waitIndex = 0;

    std::unique_ptr<SoundSlot[]> music;
    uint32_t musicCount = 0;
    uint32_t lastMusic = 0;
    MusicFade fade;

    VoiceLink voiceLink{*this};
    BacklogVoiceLink backlogVoiceLink{*this};
    ActionSoundLink actionLink{*this};
    // The render state whose actions play through actionLink (borrowed; the port is taken back
    // when this state goes).
    RenderState* render = nullptr;

    // A sound system is loaded (the commands do nothing and succeed without one).
    bool available() const;
    // The voice exists while there is a message window.
    bool hasVoice() const;
    // Control on a slot's record; 0 for a slot that holds nothing.
    uint32_t control(SoundSlot& slot, uint32_t operation);
    bool playing(SoundSlot& slot);
    // The float system variable (0 when missing).
    float setting(const char* name) const;
    // volume × the slot's base volume, 0 while inactive; applied with Control 10.
    void applyVolume(SoundSlot& slot, float volume);
};

// The record's view of a wave description (format chunk, padding, data offset and size, rest).
void CopyWaveInfo(const WaveInfo& info, abi::SoundRecord& record);
// The codec word of an entry kind: 1 PCM, 2 ADPCM, 3 WMA, 4 MP3, 5 Ogg, 0 for others.
uint16_t SoundCodecOfKind(uint32_t kind);
void SetCodecWord(abi::SoundRecord& record, uint16_t word);

// Channels.
void InitChannels(SoundState& sound, uint32_t count);
void ReleaseChannels(SoundState& sound);
SoundSlot* PickGroupSlot(SoundState& sound, uint32_t requestFlags);
// Loads a sound (kind mask 0xFF0000) into the slot the request names; null when the file or the
// module refuses it, or there is no such slot.
SoundSlot* LoadSound(SoundState& sound, const char* name, uint32_t requestFlags, int32_t channel);
// mode 0 all, 1 only without the loop bit, 2 only with it; group -1 every group; a channel below
// the count stops only that channel.
void StopSounds(SoundState& sound, int mode, int32_t group, int32_t channel);
bool AnySoundPlaying(SoundState& sound, int32_t group);
void StopVoice(SoundState& sound);
void StopAllSounds(SoundState& sound);
void SetEffectVolume(SoundState& sound, float volume);
void SetVoiceVolume(SoundState& sound, float volume);
// The program lost or regained the active state.
void MuteAll(SoundState& sound);
void RestoreVolumes(SoundState& sound);

// Music.
void InitMusicSlots(SoundState& sound);
void ReleaseMusicSlots(SoundState& sound);
SoundSlot* FindMusicSlot(SoundState& sound, const char* name);
SoundSlot* LoadMusic(SoundState& sound, const char* name, uint32_t param);
void SetMusicVolume(SoundState& sound, float volume);
void StopAllMusic(SoundState& sound);
void StartMusicFade(SoundState& sound, int32_t delay, int32_t duration);
// Once per frame, with the frame timer's speed factor.
void StepMusicFade(SoundState& sound, float appSpeed);
void CancelMusicFade(SoundState& sound);
// The name (empty when nothing plays or a fade-out runs) and the play parameter.
std::string PlayingMusicInfo(SoundState& sound, uint32_t* param);

// Gives the render state's actions and animations their sounds.
void AttachActionSounds(SoundState& sound, RenderState& render);

// Everything goes: channels, voice, owned sounds and music (shut-down, before the sound system).
void ReleaseAllSound(SoundState& sound);

// Registers the sound and music commands and joins the state to the others (which must outlive
// its use): the text's voice port, the script, the sound system and the data index.
void InstallSoundSubsystem(SoundState& sound, ScriptState& script, TextState& text,
                           SoundSystemEntry& system, DataIndex& index, ScriptTables& tables,
                           std::string dataDirectory);

}  // namespace tov
