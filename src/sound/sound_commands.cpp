// The sound and music commands.
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

#include "script/arguments.h"
#include "script/command_context.h"
#include "script/interpreter.h"
#include "script/script_state.h"
#include "script/variables.h"
#include "sound/sound_state.h"

namespace tov {

namespace {

// A keyword anywhere in the option text, ASCII case ignored.
bool hasOption(std::string_view options, std::string_view word) {
    // Only the option text is raised to capitals, so word must be given in capitals. A match
    // inside a longer word counts: "NOLOOP" also contains "LOOP", and "SEGROUP" contains "SE",
    // which is why callers test the longer words first.
    if (word.size() > options.size()) return false;
    for (size_t i = 0; i + word.size() <= options.size(); ++i) {
        size_t k = 0;
        while (k < word.size() &&
               std::toupper(static_cast<unsigned char>(options[i + k])) == word[k])
            ++k;
        if (k == word.size()) return true;
    }
    return false;
}

// Options may be left out: when the argument can't be read, the text is empty and no keyword
// matches.
std::string readOptions(ScriptState& s) {
    std::string options;
    if (!GetArgRaw(s, options, 256)) options.clear();
    return options;
}

// Bit 0 of skipMode skips regardless of the text; ReadSkipActive adds the skipping of text already
// read.
bool skipping(const ScriptState& s) {
    return (s.skipMode & 1) || ReadSkipActive(s);
}

bool clicked(const ScriptState& s) {
    return (s.input.buttonsPressed & 1) != 0;
}

// Sound, SoundCh and SoundGr after their first argument.
int playSoundCommand(SoundState& sound, ScriptState& s, uint32_t group, int32_t channel,
                     bool plainSound) {
    // Step 1 is the return to a sound started with WAIT, so the name and options are not read
    // again. The wait ends when the sound ends, on a skip or on a click, and the sound is then
    // stopped. lastSound is null if the channels were released meanwhile, and then the wait simply
    // ends.
    if (s.step == 1) {
        SoundSlot* last = sound.lastSound;
        if (!skipping(s) && last && sound.playing(*last) && !clicked(s)) return kCommandRunning;
        if (last) {
            sound.control(*last, abi::kSoundOpStop);
            last->slotFlags &= ~kSlotStarted;
        }
        s.step = 0;
        return kCommandFinished;
    }
    s.step = 0;
    std::string name;
    if (!GetArgString(s, name, 64)) return kCommandFailed;
    uint32_t flags = kSlotEffect;
    bool wait = false, loadOnly = false;
    const std::string options = readOptions(s);
    if (!options.empty()) {
        // VOICE replaces the effect flag instead of joining it, because LoadSound picks the kind
        // of slot by these two flags. Only the plain Sound command accepts it.
        if (plainSound && hasOption(options, "VOICE")) flags = kSlotVoice;
        if (hasOption(options, "LOOP")) flags |= kSlotLoop;
        if (hasOption(options, "WAIT")) wait = true;
        if (hasOption(options, "MUST")) flags |= kSlotMust;
        if (hasOption(options, "LOADONLY")) loadOnly = true;
    }
    // The group sits in bits 12 to 15: group 3 becomes 0x3000.
    flags |= (group & 0xF) << 12;
    const bool voice = (flags & kSlotVoice) != 0;
    const bool loop = (flags & kSlotLoop) != 0;
    // With bit 0x40 of skipOptions set, skipping passes over one-shot effects and all voices
    // without loading them. A looping effect still starts, because it would go on sounding after
    // the skip, and MUST and LOADONLY also get through.
    if (!loadOnly && (s.skipOptions & 0x40) && !(flags & kSlotMust) && (voice || !loop) &&
        skipping(s))
        return kCommandFinished;
    SoundSlot* slot = LoadSound(sound, name.c_str(), flags, channel);
    sound.lastSound = slot;
    // A sound that can't be loaded does not fail the command, so the script goes on.
    if (!slot) return kCommandFinished;
    const float volume = sound.setting(voice ? "VOICEVOLUME" : "SEVOLUME");
    // At volume 0 a one-shot is not played, and WAIT has nothing to wait for. A loop is started
    // all the same, so that raising the volume later makes it heard.
    if (volume <= 0.0f && !loop) return kCommandFinished;
    sound.applyVolume(*slot, volume);
    if (loadOnly) return kCommandFinished;
    sound.control(*slot, abi::kSoundOpPlay);
    // Only loops get this mark. PickGroupSlot passes over marked slots, while a one-shot's slot
    // may be reused even if it is still sounding.
    if (loop) slot->slotFlags |= kSlotStarted;
    if (!wait) return kCommandFinished;
    // The running command comes back through the step 1 branch at the top.
    s.step = 1;
    return kCommandRunning;
}

// Without a usable sound system the command finishes at once, so scripts run on silently. Channel
// -1 leaves the choice of slot to the rotation within group 0.
int CmdSound(CommandContext& c) {
    if (!c.sound || !c.sound->available()) return kCommandFinished;
    return playSoundCommand(*c.sound, c.script, 0, -1, true);
}

int CmdSoundCh(CommandContext& c) {
    if (!c.sound || !c.sound->available()) return kCommandFinished;
    int32_t channel = 0;
    if (!GetArgInt(c.script, &channel)) return kCommandFailed;
    // The cast turns negative numbers into very large ones, so one comparison rejects both ends:
    // -1 becomes 4294967295.
    if (static_cast<uint32_t>(channel) >= c.sound->channelCount) return kCommandFailed;
    return playSoundCommand(*c.sound, c.script, 0, channel, false);
}

// The group only chooses among the channels assigned to it; with no such channel, PickGroupSlot
// finds no slot and nothing plays.
int CmdSoundGr(CommandContext& c) {
    if (!c.sound || !c.sound->available()) return kCommandFinished;
    int32_t group = 0;
    if (!GetArgInt(c.script, &group)) return kCommandFailed;
    if (static_cast<uint32_t>(group) >= kSoundGroups) return kCommandFailed;
    return playSoundCommand(*c.sound, c.script, static_cast<uint32_t>(group), -1, false);
}

// Plays what a slot already holds, such as a sound loaded with LOADONLY. Channel -1 means the
// voice, and an empty slot is passed over without an error.
int CmdPlayCh(CommandContext& c) {
    if (!c.sound || !c.sound->available()) return kCommandFinished;
    SoundState& sound = *c.sound;
    int32_t channel = 0;
    if (!GetArgDecimal(c.script, &channel)) return kCommandFailed;
    if (channel == -1) {
        if (sound.hasVoice() && sound.voice.holdsSound()) {
            sound.applyVolume(sound.voice, sound.setting("VOICEVOLUME"));
            sound.control(sound.voice, abi::kSoundOpPlay);
        }
        return kCommandFinished;
    }
    if (static_cast<uint32_t>(channel) >= sound.channelCount) return kCommandFailed;
    SoundSlot& slot = sound.channels[channel];
    if (!slot.holdsSound()) return kCommandFinished;
    sound.applyVolume(slot, sound.setting("SEVOLUME"));
    sound.control(slot, abi::kSoundOpPlay);
    // Whether the sound loops was fixed when it was loaded, so it is read from the codec word and
    // not from an argument here.
    if (slot.codecWord() & kCodecLoop) slot.slotFlags |= kSlotStarted;
    return kCommandFinished;
}

// Without options this stops the voice and all channels, loops included. With options, the effect
// part and the voice part are handled separately, so "SE VOICE" stops both.
int CmdStopSound(CommandContext& c) {
    if (!c.sound || !c.sound->available()) return kCommandFinished;
    SoundState& sound = *c.sound;
    ScriptState& s = c.script;
    const std::string options = readOptions(s);
    if (options.empty()) {
        StopAllSounds(sound);
        return kCommandFinished;
    }
    // Mode 1 spares loops, mode 2 stops only loops, and 0 stops both. NOLOOP has to be tested
    // first because it contains LOOP.
    const int mode = hasOption(options, "NOLOOP") ? 1 : hasOption(options, "LOOP") ? 2 : 0;
    int32_t number = 0;
    // The number is read only after its keyword is found. "SEGROUP NOLOOP" with 2 stops the
    // one-shots of group 2; with SECH the mode plays no part, since StopSounds stops a single
    // channel outright.
    if (hasOption(options, "SEGROUP") && GetArgInt(s, &number) &&
        static_cast<uint32_t>(number) < kSoundGroups)
        StopSounds(sound, mode, number, -1);
    else if (hasOption(options, "SECH") && GetArgInt(s, &number) &&
             static_cast<uint32_t>(number) < sound.channelCount)
        StopSounds(sound, mode, -1, number);
    else if (hasOption(options, "SE") ||
             (mode != 0 && !hasOption(options, "VOICE") && !hasOption(options, "SEGROUP") &&
              !hasOption(options, "SECH")))
        // "NOLOOP" or "LOOP" alone names the effect channels too.
        StopSounds(sound, mode, -1, -1);
    if (hasOption(options, "VOICE")) StopVoice(sound);
    return kCommandFinished;
}

// What WaitSound is waiting for. It is kept in SoundState together with waitIndex, because the
// command returns and is called again while the sound plays.
enum WaitKind { kWaitNone = 0, kWaitGroup, kWaitChannel, kWaitEffects, kWaitVoice };

int CmdWaitSound(CommandContext& c) {
    if (!c.sound || !c.sound->available()) return kCommandFinished;
    SoundState& sound = *c.sound;
    ScriptState& s = c.script;
    // The arguments are read on the first call only; later calls work from waitKind and waitIndex.
    if (s.step == 0) {
        const std::string options = readOptions(s);
        int32_t number = 0;
        sound.waitKind = kWaitNone;
        if (hasOption(options, "SEGROUP") && GetArgInt(s, &number) &&
            static_cast<uint32_t>(number) < kSoundGroups) {
            sound.waitKind = kWaitGroup;
            sound.waitIndex = number;
        } else if (hasOption(options, "SECH") && GetArgInt(s, &number) &&
                   static_cast<uint32_t>(number) < sound.channelCount) {
            sound.waitKind = kWaitChannel;
            sound.waitIndex = number;
        } else if (hasOption(options, "SE")) {
            sound.waitKind = kWaitEffects;
        }
        // VOICE wins over an effect target named in the same options. Without a message window
        // there is no voice, so the command finishes.
        if (hasOption(options, "VOICE")) {
            if (!sound.hasVoice()) return kCommandFinished;
            sound.waitKind = kWaitVoice;
        }
        // No target was recognised. The step is still 0, so no wait is left half begun.
        if (sound.waitKind == kWaitNone) return kCommandFailed;
        s.step = 1;
    }
    SoundSlot* slot = nullptr;
    // The index is checked again on each call, because InitChannels can replace the table with a
    // smaller one in between.
    if (sound.waitKind == kWaitChannel &&
        static_cast<uint32_t>(sound.waitIndex) < sound.channelCount)
        slot = &sound.channels[sound.waitIndex];
    else if (sound.waitKind == kWaitVoice)
        slot = &sound.voice;
    // A group of -1 stands for all groups, as it does in AnySoundPlaying and StopSounds.
    const int32_t group = sound.waitKind == kWaitGroup ? sound.waitIndex : -1;
    if (!skipping(s) && !clicked(s)) {
        // A single channel or the voice is waited for even if it loops, until a click or a skip.
        // The wait over a group leaves loops out, as they would not end by themselves.
        const bool playing = slot ? sound.playing(*slot) : AnySoundPlaying(sound, group);
        if (playing) return kCommandRunning;
    }
    if (slot) {
        sound.control(*slot, abi::kSoundOpStop);
        slot->slotFlags &= ~kSlotStarted;
    } else {
        // Mode 1 lets background loops go on when the wait is cut short.
        StopSounds(sound, 1, group, -1);
    }
    s.step = 0;
    return kCommandFinished;
}

// Rebuilds the channel table with 1 to kMaxChannels slots. All sounds on channels are released,
// and groups and base volumes go with the old slots.
int CmdSetSoundInit(CommandContext& c) {
    if (!c.sound) return kCommandFailed;
    int32_t n = 0;
    if (!GetArgDecimal(c.script, &n)) return kCommandFailed;
    if (n <= 0 || static_cast<uint32_t>(n) > kMaxChannels) return kCommandFailed;
    InitChannels(*c.sound, static_cast<uint32_t>(n));
    return kCommandFinished;
}

int CmdSetSoundChGr(CommandContext& c) {
    if (!c.sound) return kCommandFailed;
    int32_t channel = 0, group = 0;
    if (!GetArgDecimal(c.script, &channel) || !GetArgDecimal(c.script, &group))
        return kCommandFailed;
    if (static_cast<uint32_t>(channel) >= c.sound->channelCount ||
        static_cast<uint32_t>(group) >= kSoundGroups)
        return kCommandFailed;
    SoundSlot& slot = c.sound->channels[channel];
    // Only the group bits change, so the loop, started and rotation marks of the slot survive.
    // Group 5 is stored as 0x5000.
    slot.slotFlags = (slot.slotFlags & ~kSlotGroupMask) | (static_cast<uint32_t>(group) << 12);
    return kCommandFinished;
}

float clampVolume(float v) {
    if (!(v > 0.0f)) return 0.0f;  // NaN too
    return v > 1.0f ? 1.0f : v;
}

// The base volume is stored even for an empty slot, and LoadSound leaves it alone, so it also
// applies to sounds loaded there later. A sound that is already loaded is adjusted at once.
void setBaseVolume(SoundState& sound, SoundSlot& slot, float volume) {
    slot.baseVolume = volume;
    if (slot.holdsSound()) sound.applyVolume(slot, sound.setting("SEVOLUME"));
}

int CmdSetSndVolCh(CommandContext& c) {
    if (!c.sound) return kCommandFailed;
    int32_t channel = 0;
    float volume = 0.0f;
    if (!GetArgInt(c.script, &channel) || !GetArgFloat(c.script, &volume)) return kCommandFailed;
    if (static_cast<uint32_t>(channel) >= c.sound->channelCount) return kCommandFailed;
    setBaseVolume(*c.sound, c.sound->channels[channel], clampVolume(volume));
    return kCommandFinished;
}

int CmdSetSndVolGr(CommandContext& c) {
    if (!c.sound) return kCommandFailed;
    SoundState& sound = *c.sound;
    int32_t group = 0;
    float volume = 0.0f;
    if (!GetArgInt(c.script, &group) || !GetArgFloat(c.script, &volume)) return kCommandFailed;
    if (static_cast<uint32_t>(group) >= kSoundGroups) return kCommandFailed;
    volume = clampVolume(volume);
    for (uint32_t i = 0; i < sound.channelCount; ++i)
        if (sound.channels[i].group() == static_cast<uint32_t>(group))
            setBaseVolume(sound, sound.channels[i], volume);
    // Group 0 also takes in the action sounds, which live in owned slots outside the channel
    // table.
    if (group == 0)
        for (auto& slot : sound.owned) setBaseVolume(sound, *slot, volume);
    return kCommandFinished;
}

// The argument is first looked up as a variable, whose text is then the file name; if there is no
// such variable, the argument itself is the name. A variable that is not a string, or is empty,
// leaves the current music untouched.
int CmdMusic(CommandContext& c) {
    if (!c.sound) return kCommandFailed;
    SoundState& sound = *c.sound;
    ScriptState& s = c.script;
    std::string name;
    if (!GetArgRaw(s, name, 64)) return kCommandFailed;
    int32_t param = 0;
    // The number is optional. LoadMusic stores it with the slot, and GetPlayMusicInfo hands it
    // back.
    if (!GetArgInt(s, &param)) param = 0;
    if (VariableRecord* v = FindVariable(s, name)) {
        if (v->value.type != kTypeString || v->value.s.empty()) return kCommandFinished;
        // The name field holds 63 bytes: a longer text names no file.
        if (v->value.s.size() > 63) return kCommandFinished;
        name = v->value.s;
    }
    if (!sound.available()) return kCommandFinished;
    // Compared after the look-up, so a variable holding "NULL" stops the music too.
    if (compareNames(name.c_str(), "NULL") == 0) {
        StopAllMusic(sound);
        return kCommandFinished;
    }
    CancelMusicFade(sound);
    SoundSlot* slot = LoadMusic(sound, name.c_str(), static_cast<uint32_t>(param));
    if (!slot) return kCommandFinished;
    // The volume goes to the module before the loop starts, so the music does not begin at the 0
    // that CancelMusicFade sets.
    slot->record.sizeOrVolume.volume = sound.active ? sound.setting("MUSICVOLUME") : 0.0f;
    sound.control(*slot, abi::kSoundOpVolume);
    sound.control(*slot, abi::kSoundOpLoop);
    // PlayingMusicInfo reports only slots that carry this mark.
    slot->slotFlags |= kSlotStarted;
    return kCommandFinished;
}

// Without a number, or with -1, all music is released. A slot number only stops that slot and
// keeps it loaded, so LoadMusic can find it again by name; a number out of range does nothing.
int CmdStopMusic(CommandContext& c) {
    if (!c.sound) return kCommandFailed;
    SoundState& sound = *c.sound;
    int32_t n = -1;
    if (!GetArgDecimal(c.script, &n)) n = -1;
    if (n == -1) {
        StopAllMusic(sound);
    } else if (n >= 0 && static_cast<uint32_t>(n) < sound.musicCount) {
        SoundSlot& slot = sound.music[n];
        sound.control(slot, abi::kSoundOpStopMusic);
        slot.slotFlags &= ~kSlotStarted;
    }
    return kCommandFinished;
}

int CmdFadeOutMusic(CommandContext& c) {
    if (!c.sound) return kCommandFailed;
    // The defaults are no delay and 180 frames, about three seconds at 60 frames a second. The
    // duration is read only if a delay was given.
    int32_t delay = 0, duration = 180;
    if (!GetArgDecimal(c.script, &delay))
        delay = 0;
    else if (!GetArgDecimal(c.script, &duration))
        duration = 180;
    StartMusicFade(*c.sound, delay, duration);
    return kCommandFinished;
}

int CmdGetPlayMusicInfo(CommandContext& c) {
    if (!c.sound) return kCommandFailed;
    ScriptState& s = c.script;
    std::string nameVar, paramVar;
    if (!GetArgRaw(s, nameVar, 64) || !GetArgRaw(s, paramVar, 64)) return kCommandFailed;
    // Both variables have to exist already. They are looked up before anything is written, so a
    // failure changes neither.
    VariableRecord* nameRecord = FindVariable(s, nameVar);
    VariableRecord* paramRecord = FindVariable(s, paramVar);
    if (!nameRecord || !paramRecord) return kCommandFailed;
    uint32_t param = 0;
    const std::string name = PlayingMusicInfo(*c.sound, &param);
    // "NULL" is the name that the Music command takes as a stop, so a script can pass the saved
    // name back as it is.
    AssignString(s, *nameRecord, name.empty() ? "NULL" : name);
    AssignInt(s, *paramRecord, static_cast<int32_t>(param));
    return kCommandFinished;
}

}  // namespace

// Registers the commands and ties the sound state to its partners. Addresses of sound and of its
// link members are handed out here, so the SoundState must stay where it is for as long as they
// are used.
void InstallSoundSubsystem(SoundState& sound, ScriptState& script, TextState& text,
                           SoundSystemEntry& system, DataIndex& index, ScriptTables& tables,
                           std::string dataDirectory) {
    struct Handler {
        const char* name;
        CommandHandler handler;
    };
    static const Handler kHandlers[] = {
        {"Sound", CmdSound},
        {"SoundCh", CmdSoundCh},
        {"SoundGr", CmdSoundGr},
        {"PlayCh", CmdPlayCh},
        {"StopSound", CmdStopSound},
        {"WaitSound", CmdWaitSound},
        {"SetSoundInit", CmdSetSoundInit},
        {"SetSoundChGr", CmdSetSoundChGr},
        {"SetSndVolCh", CmdSetSndVolCh},
        {"SetSndVolGr", CmdSetSndVolGr},
        {"Music", CmdMusic},
        {"StopMusic", CmdStopMusic},
        {"FadeOutMusic", CmdFadeOutMusic},
        {"GetPlayMusicInfo", CmdGetPlayMusicInfo},
    };
    for (const Handler& h : kHandlers) script.commands.SetCommandHandler(h.name, h.handler);
    sound.script = &script;
    sound.text = &text;
    text.voice = &sound.voiceLink;
    text.voices = &sound.backlogVoiceLink;
    sound.system = &system;
    sound.index = &index;
    sound.tables = &tables;
    sound.dataDirectory = std::move(dataDirectory);
    // A second installation keeps the music slots that are already there.
    if (sound.musicCount == 0) InitMusicSlots(sound);
}

}  // namespace tov
