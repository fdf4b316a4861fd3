// The native sound module: decoders per sound, one mixer, the platform's audio output.
#include "plugin/native_sound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "base/host.h"
#include "base/message.h"

namespace tov {

namespace {

// Frames mixed in one pass, and the size in frames of the two work buffers. A longer request is
// split: 2500 frames run as 1024, 1024 and 452.
constexpr int kChunk = 1024;

// One sound with its decoder. The mixer uses the decoder without a null check, so it must be set
// before the voice goes into the table.
struct NativeVoice {
    std::unique_ptr<platform::AudioDecoder> decoder;
    float volume = 1.0f;
    bool playing = false;
    bool loop = false;
    bool consumed = false;  // frames were read since the last rewind
};

// State shared by the entry points and the audio output that pulls samples through fill. The lock
// covers the voices, the master volume and both work buffers; find, insert and mixVoice expect the
// caller to hold it.
struct NativeSound final : platform::AudioSource {
    std::mutex lock;
    // Set only once openAudio has succeeded and cleared by nativeRelease; nativeSoundStreamStart
    // refuses to work while it is null.
    platform::Backend* backend = nullptr;
    // handle = index + 1; a freed handle's place is empty until it is given out again.
    std::vector<std::unique_ptr<NativeVoice>> voices;
    float master = 1.0f;
    // Sums are kept as float so that nothing clips before the master volume is applied: two voices
    // at 30000 add up to 60000, which a master of 0.5 brings back to 30000.
    std::vector<float> mix = std::vector<float>(2 * kChunk);
    std::vector<int16_t> scratch = std::vector<int16_t>(2 * kChunk);

    // Writes 2 * frames interleaved samples, silence when nothing plays. The lock is held for the
    // whole request, so a control call takes effect between requests, not inside one.
    void fill(int16_t* out, int frames) override {
        std::lock_guard<std::mutex> guard(lock);
        while (frames > 0) {
            const int n = frames < kChunk ? frames : kChunk;
            std::fill(mix.begin(), mix.begin() + 2 * n, 0.0f);
            for (auto& v : voices)
                if (v && v->playing) mixVoice(*v, n);
            const float gain = master;
            // Plain pointers in the per-sample loops: a checked index costs more than the mix.
            const float* m = mix.data();
            for (int i = 0; i < 2 * n; ++i) {
                const float s = m[i] * gain;
                // Limits come before the conversion, because a bare cast to 16 bits would wrap:
                // 40000 becomes 32767 here instead of a negative value.
                out[i] = static_cast<int16_t>(s >= 32767.0f    ? 32767
                                              : s <= -32768.0f ? -32768
                                                               : std::lrint(s));
            }
            out += 2 * n;
            frames -= n;
        }
    }

    // Adds n frames of the voice to mix, going round as often as needed: a loop of 300 frames
    // asked for 1024 gives 300, 300, 300 and 124. A voice that ends early leaves the rest of the
    // buffer as the other voices made it.
    void mixVoice(NativeVoice& v, int n) {
        int done = 0;
        bool rewound = false;
        while (done < n) {
            // Counts are in frames, two samples each; n is at most kChunk, so a read fits scratch.
            const int got = v.decoder->read(scratch.data(), n - done);
            if (got > 0) {
                v.consumed = true;
                // Only an empty read straight after a rewind counts as an empty loop; without this
                // flag such a voice would spin here forever with the lock held.
                rewound = false;
                const float g = v.volume;
                float* m = mix.data() + 2 * done;
                const int16_t* in = scratch.data();
                // A muted voice is still decoded, so it moves on and ends at the usual time.
                if (g > 0.0f)
                    for (int i = 0; i < 2 * got; ++i) m[i] += static_cast<float>(in[i]) * g;
                done += got;
            } else if (rewound) {
                // A loop that holds nothing at all.
                v.playing = false;
                return;
            }
            // The end is known as soon as the last frame is out, so that a query in the next
            // frame already hears that the sound is over.
            if (got == 0 || v.decoder->atEnd()) {
                // A voice that ends without looping is not rewound here; consumed stays true, and
                // the next play operation does the rewind.
                if (!v.loop || !v.decoder->rewind()) {
                    v.playing = false;
                    return;
                }
                rewound = true;
                v.consumed = false;
            }
        }
    }

    // Null for handle 0, for a number beyond the table and for a place already freed.
    NativeVoice* find(uint32_t handle) {
        if (handle == 0 || handle > voices.size()) return nullptr;
        return voices[handle - 1].get();
    }

    // The lowest empty place is used first, so a released number comes back: with handles 1 to 3
    // given out and 2 freed, the next voice gets 2.
    uint32_t insert(std::unique_ptr<NativeVoice> voice) {
        for (size_t i = 0; i < voices.size(); ++i) {
            if (!voices[i]) {
                voices[i] = std::move(voice);
                return static_cast<uint32_t>(i + 1);
            }
        }
        voices.push_back(std::move(voice));
        return static_cast<uint32_t>(voices.size());
    }
};

NativeSound& native() {
    static NativeSound state;
    return state;
}

// Low byte first: format bytes 02 01 give 0x0102, codec 2 with the loop bit set.
uint16_t codecOf(const abi::SoundRecord& r) {
    return static_cast<uint16_t>(r.format[0] | (r.format[1] << 8));
}

// Only the low byte chooses, so the loop bit does not matter here. On false, out is left unset.
bool containerOf(uint16_t codec, platform::AudioContainer* out) {
    switch (codec & 0xFF) {
        case 1:
        case 2:
            *out = platform::AudioContainer::Wave;
            return true;
        case 3:
            *out = platform::AudioContainer::Asf;
            return true;
        case 4:
            *out = platform::AudioContainer::Mp3;
            return true;
        case 5:
            *out = platform::AudioContainer::Ogg;
            return true;
        default:
            return false;
    }
}

void logFailure(const char* what, uint16_t codec, uint64_t size, const std::string& why) {
    char line[256];
    // A long reason is cut to fit the line, which stays terminated for the strlen below.
    std::snprintf(line, sizeof line, "sound: cannot play %s (codec %u, %llu bytes): %s", what,
                  static_cast<unsigned>(codec & 0xFF), static_cast<unsigned long long>(size),
                  why.c_str());
    writeDebugLog(line, std::strlen(line));
}

// Low byte first, as RIFF wants it: 0x1234 is stored as 34 12.
void put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// The RIFF header in front of a streamed wave's samples, from the record's format bytes.
std::vector<uint8_t> waveHeader(const abi::SoundRecord& r, uint32_t size) {
    std::vector<uint8_t> h;
    h.insert(h.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own first 8 bytes: the WAVE mark, the format chunk with its
    // header, the data chunk's header and the samples. For 1000 sample bytes it is 1038.
    put32(h, 4 + 8 + 18 + 8 + size);
    h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(h, 18);
    put16(h, codecOf(r) & 0xFF);                     // the format tag: 1 PCM, 2 ADPCM
    h.insert(h.end(), r.format + 2, r.format + 16);  // channels ... bits per sample
    put16(h, 0);                                     // no extra bytes follow
    h.insert(h.end(), {'d', 'a', 't', 'a'});
    put32(h, size);
    return h;
}

// Moves the voice out under the lock and destroys it after the lock is released, so that the mixer
// need not wait while a decoder is torn down.
void releaseHandle(abi::SoundRecord* record) {
    NativeSound& n = native();
    std::unique_ptr<NativeVoice> gone;
    {
        std::lock_guard<std::mutex> guard(n.lock);
        if (record->handle == 0 || record->handle > n.voices.size()) return;
        gone = std::move(n.voices[record->handle - 1]);
    }
    record->handle = 0;
}

int32_t adopt(abi::SoundRecord* record, std::unique_ptr<platform::AudioDecoder> decoder) {
    auto voice = std::unique_ptr<NativeVoice>(new (std::nothrow) NativeVoice);
    if (!voice) return 0;
    voice->decoder = std::move(decoder);
    // Comes after the allocation, so that a failure keeps the record's old sound, and before the
    // guard below, because it takes the same non-recursive lock itself.
    releaseHandle(record);
    NativeSound& n = native();
    std::lock_guard<std::mutex> guard(n.lock);
    record->handle = n.insert(std::move(voice));
    return 1;
}

int32_t TOV_STDCALL nativeInit(abi::SoundInitRecord*) {
    NativeSound& n = native();
    platform::Backend* backend = host().backend;
    if (!backend) return 0;
    {
        // Old voices go before the output opens, since fill may be called as soon as it does. The
        // lock is dropped again for openAudio, so such a call can proceed.
        std::lock_guard<std::mutex> guard(n.lock);
        n.voices.clear();
        n.master = 1.0f;
    }
    if (!backend->openAudio(&n)) return 0;
    n.backend = backend;
    return 1;
}

int32_t TOV_STDCALL nativeRelease() {
    NativeSound& n = native();
    // Closed without holding the lock, so that a fill still under way can take it and finish; the
    // voices are freed afterwards.
    if (n.backend) n.backend->closeAudio();
    n.backend = nullptr;
    std::lock_guard<std::mutex> guard(n.lock);
    n.voices.clear();
    return 1;
}

int32_t TOV_STDCALL nativeCreateSound(abi::SoundRecord* record) {
    if (!record || !record->data) return 0;
    const uint16_t codec = codecOf(*record);
    platform::AudioContainer container;
    // For a wave with 1000 sample bytes starting at offset 44 this becomes 1044.
    uint64_t length = record->sizeOrVolume.size;
    // A wave's bytes are the whole RIFF file up to the end of its samples.
    if ((codec & 0xFF) == 1 || (codec & 0xFF) == 2) length += record->dataOffset;
    if (!containerOf(codec, &container)) {
        logFailure("a sound", codec, length, "unknown codec word");
        return 0;
    }
    if (length == 0) {
        logFailure("a sound", codec, length, "no data");
        return 0;
    }
    std::vector<uint8_t> bytes;
    // Running out of memory for the copy becomes the answer 0 instead of an exception leaving the
    // entry point.
    try {
        bytes.assign(record->data, record->data + length);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    std::string why;
    auto decoder =
        platform::AudioDecoder::open(platform::memoryReader(std::move(bytes)), container, &why);
    // The record is untouched up to here, so a sound it already holds survives a failed open.
    if (!decoder) {
        logFailure("a sound", codec, length, why);
        return 0;
    }
    return adopt(record, std::move(decoder));
}

int32_t TOV_STDCALL nativeCreateMusic(abi::SoundRecord* record) {
    if (!record || !record->data) return 0;
    const uint16_t codec = codecOf(*record);
    platform::AudioContainer container;
    const uint32_t size = record->sizeOrVolume.size;
    if (!containerOf(codec, &container) || size == 0) {
        logFailure("music", codec, size, size ? "unknown codec word" : "no data");
        return 0;
    }
    auto* file = reinterpret_cast<platform::File*>(record->data);
    std::vector<uint8_t> prefix;
    // The file stands at bare samples for a wave, so the decoder needs a header put in front; the
    // other containers carry their own.
    if (container == platform::AudioContainer::Wave) prefix = waveHeader(*record, size);
    std::string why;
    auto decoder = platform::AudioDecoder::open(
        platform::fileReader(*file, file->tell(), size, std::move(prefix)), container, &why);
    if (!decoder) {
        logFailure("music", codec, size, why);
        return 0;
    }
    return adopt(record, std::move(decoder));
}

// Serves sounds and music alike, as both are voices in one table; it answers 1 even when there was
// nothing to release.
int32_t TOV_STDCALL nativeReleaseData(abi::SoundRecord* record) {
    if (record) releaseHandle(record);
    return 1;
}

// NaN, infinities and negative values become 0, and anything above 16 becomes 16, so one bad value
// cannot spoil the whole mix.
float saneVolume(float v) {
    return std::isfinite(v) && v > 0.0f ? (v > 16.0f ? 16.0f : v) : 0.0f;
}

uint32_t TOV_STDCALL nativeControl(void* parameter, uint32_t operation) {
    if (!parameter) return 0;
    NativeSound& n = native();
    // Handled before the cast below, because the parameter is written as raw bytes here and must
    // have room for at least 36.
    if (operation == abi::kSoundOpSettings) {
        const float master = 1.0f;
        std::memcpy(static_cast<uint8_t*>(parameter) + 32, &master, sizeof master);
        return 1;
    }
    auto* record = static_cast<abi::SoundRecord*>(parameter);
    std::lock_guard<std::mutex> guard(n.lock);
    // Must come before the lookup, which finds nothing for handle 0.
    if (operation == abi::kSoundOpVolume && record->handle == 0) {
        n.master = saneVolume(record->sizeOrVolume.volume);
        return 1;
    }
    NativeVoice* v = n.find(record->handle);
    if (!v) return 0;
    switch (operation) {
        case abi::kSoundOpVolume:
            v->volume = saneVolume(record->sizeOrVolume.volume);
            return 1;
        case abi::kSoundOpPlay:
        case abi::kSoundOpLoop: {
            // The loop bit is read from the record at each play, not kept from its creation.
            const bool loop = operation == abi::kSoundOpLoop || (codecOf(*record) & 0x100);
            // Repeating the loop operation does not restart the sound, whereas operation 3 on a
            // playing voice starts it over.
            if (operation == abi::kSoundOpLoop && v->playing) return 1;
            // A voice nobody has read from yet already stands at its start, so the rewind is
            // skipped; after a stop in the middle it is needed.
            if (v->consumed) {
                if (!v->decoder->rewind()) {
                    v->playing = false;
                    return 0;
                }
                v->consumed = false;
            }
            v->loop = loop;
            v->playing = true;
            return 1;
        }
        case abi::kSoundOpStop:
        case abi::kSoundOpStopMusic:
            v->playing = false;
            return 1;
        case abi::kSoundOpQuery:
            return v->playing ? 1 : 0;
        default:
            return 0;
    }
}

}  // namespace

void installNativeSoundSystem(SoundSystemEntry& entry) {
    entry.Init_SoundSystem = nativeInit;
    entry.Release_SoundSystem = nativeRelease;
    entry.CreateSoundData = nativeCreateSound;
    entry.ReleaseSoundData = nativeReleaseData;
    entry.CreateMusicData = nativeCreateMusic;
    entry.ReleaseMusicData = nativeReleaseData;
    entry.Control = nativeControl;
    entry.kind = ModuleKind::Native;
}

// The voice is filled in before the lock is taken, as the mixer cannot reach it until insert; from
// then on it sounds with the next fill.
uint32_t nativeSoundStreamStart(std::unique_ptr<platform::AudioDecoder> decoder, float volume) {
    NativeSound& n = native();
    if (!n.backend || !decoder) return 0;
    auto voice = std::make_unique<NativeVoice>();
    voice->decoder = std::move(decoder);
    voice->volume = volume;
    voice->playing = true;
    std::lock_guard<std::mutex> guard(n.lock);
    return n.insert(std::move(voice));
}

// Keeps the decoder's position, so a resumed stream goes on where it was held, unlike operation 3.
void nativeSoundStreamPlaying(uint32_t handle, bool playing) {
    NativeSound& n = native();
    std::lock_guard<std::mutex> guard(n.lock);
    if (NativeVoice* v = n.find(handle)) v->playing = playing;
}

void nativeSoundStreamStop(uint32_t handle) {
    NativeSound& n = native();
    // Must be declared before the guard: locals are destroyed in reverse order, so the lock is
    // released first.
    std::unique_ptr<NativeVoice> gone;  // freed outside the lock
    std::lock_guard<std::mutex> guard(n.lock);
    if (handle == 0 || handle > n.voices.size()) return;
    gone = std::move(n.voices[handle - 1]);
}

// Advances the playing voices just as the audio output does; samples needs room for 2 * frames
// values.
void nativeSoundMix(int16_t* samples, int frames) {
    native().fill(samples, frames);
}

}  // namespace tov
