// What a game sounds like: the headless mix of the native sound module on the virtual clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/core_engine.h"

namespace tov::test {
namespace {

// A 16-bit mono 44.1 kHz wave: a 441 Hz sine of the amplitude (0: silence) for the seconds.
std::string toneWave(double seconds, double amplitude) {
    const int frames = static_cast<int>(seconds * 44100);
    std::string w;
    const auto put16 = [&](uint32_t v) {
        w.push_back(static_cast<char>(v & 0xFF));
        w.push_back(static_cast<char>((v >> 8) & 0xFF));
    };
    const auto put32 = [&](uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    w += "RIFF";
    put32(36 + frames * 2);
    w += "WAVEfmt ";
    put32(16);
    put16(1);
    put16(1);
    put32(44100);
    put32(88200);
    put16(2);
    put16(16);
    w += "data";
    put32(static_cast<uint32_t>(frames * 2));
    for (int i = 0; i < frames; ++i)
        put16(static_cast<uint16_t>(
            static_cast<int16_t>(std::lrint(amplitude * std::sin(2 * M_PI * 441.0 * i / 44100)))));
    return w;
}

// A fixture game run frame by frame with its mix recorded as the headless runner does it.
struct MixRun {
    CoreEngine t;
    uint64_t frame = 0;
    // The mixed frames before each frame ran, and the speed factor each frame used.
    std::vector<uint64_t> before;
    std::vector<float> speed;

    explicit MixRun(std::string_view script) : t("#Start\n" + std::string(script) + "\n") {
        platform::HeadlessOptions options;
        options.recordAudio = true;
        t.engine->backend = platform::createHeadlessBackend(options);
        host().backend = t.engine->backend.get();
        t.game.file("SOUND/tone.wav", toneWave(0.1, 16000));
        t.game.file("SOUND/timer.wav", toneWave(0.25, 0));
    }

    void frames(int n) {
        const double ms = host().frameTimer.frameMs > 0 ? host().frameTimer.frameMs : 1000.0 / 60;
        const auto at = [&](uint64_t k) { return std::llround(static_cast<double>(k) * ms); };
        for (int i = 0; i < n; ++i) {
            before.push_back(platform::audioFramesRendered(*t.engine->backend));
            t.frame();
            speed.push_back(host().frameTimer.appSpeed);
            const auto step = static_cast<uint32_t>(at(frame + 1) - at(frame));
            platform::renderAudio(*t.engine->backend, platform::nowMs() + step);
            platform::advanceVirtualClock(step);
            ++frame;
        }
    }
    // Runs until the variable is 1 (at most limit frames); the frame in which it became 1.
    int64_t until(const char* name, int limit = 600) {
        for (int i = 0; i < limit; ++i) {
            frames(1);
            VariableRecord* v = FindVariable(t.script(), name);
            if (v && v->value.i == 1) return static_cast<int64_t>(frame - 1);
        }
        return -1;
    }
    std::vector<int16_t> mix() const { return platform::recordedAudio(*t.engine->backend); }
};

// The largest magnitude of the left channel over the frames [from, to).
int peakOf(const std::vector<int16_t>& mix, uint64_t from, uint64_t to) {
    int p = 0;
    for (uint64_t i = from; i < to && 2 * i < mix.size(); ++i)
        p = std::max(p, std::abs(mix[2 * i]));
    return p;
}

TEST(SoundMix, NothingPlayingIsSilenceOfTheRunsLength) {
    MixRun r("#Click");
    ASSERT_TRUE(r.t.start());
    r.frames(60);
    const std::vector<int16_t> mix = r.mix();
    // 60 frames at 60 per second: one second, frame-exact.
    EXPECT_EQ(mix.size(), 2u * 44100);
    EXPECT_EQ(peakOf(mix, 0, mix.size() / 2), 0);
}

TEST(SoundMix, ChannelVolumeTimesSettingGivesTheLevelAndLoopsKeepGoingUntilStopped) {
    struct Case {
        const char* what;
        const char* script;
        int level;  // the tone's peak while it plays
    } cases[] = {
        // The effect setting 0.5 (its default) times the channel's 0.5.
        {"looping effect",
         "#SetSoundInit(2)#SetSndVolCh(0,0.5)#SoundCh(0,tone.wav,LOOP)#SoundCh(1,timer.wav)"
         "#WaitSound(SECH,1)#StopSound#SetNumber(stopped=1)#Click",
         4000},
        // The music setting 0.5 (its default); music loops by itself.
        {"music",
         "#SetSoundInit(1)#Music(tone.wav)#SoundCh(0,timer.wav)#WaitSound(SECH,0)#StopMusic"
         "#SetNumber(stopped=1)#Click",
         8000},
    };
    for (const Case& c : cases) {
        MixRun r(c.script);
        ASSERT_TRUE(r.t.start()) << c.what;
        const int64_t stoppedAt = r.until("stopped");
        ASSERT_GT(stoppedAt, 0) << c.what;
        r.frames(20);
        const std::vector<int16_t> mix = r.mix();
        const uint64_t stop = r.before[static_cast<size_t>(stoppedAt)];
        // The first tenth of a second is the tone itself, the rest up to the stop its loop.
        EXPECT_NEAR(peakOf(mix, 0, 4410), c.level, 2) << c.what;
        EXPECT_NEAR(peakOf(mix, 4410, stop), c.level, 2) << c.what;
        EXPECT_GE(stop, 11025u) << c.what;  // the timer's quarter second
        EXPECT_EQ(peakOf(mix, stop, mix.size() / 2), 0) << c.what;
    }
}

TEST(SoundMix, WaitSoundEndsAtTheFirstFrameAfterTheSoundsLength) {
    MixRun r("#SetSoundInit(1)#SoundCh(0,timer.wav)#WaitSound(SECH,0)#SetNumber(done=1)#Click");
    ASSERT_TRUE(r.t.start());
    const int64_t doneAt = r.until("done");
    ASSERT_GT(doneAt, 0);
    const uint64_t length = 11025;  // 0.25 s
    const uint64_t reached = r.before[static_cast<size_t>(doneAt)];
    const uint64_t previous = r.before[static_cast<size_t>(doneAt - 1)];
    EXPECT_GE(reached, length);
    EXPECT_LT(previous, length);
}

TEST(SoundMix, FadeOutFallsByTheRemainingShareOfItsFrames) {
    MixRun r("#Music(tone.wav)#FadeOutMusic(0,30)#Click");
    ASSERT_TRUE(r.t.start());
    r.frames(40);
    const std::vector<int16_t> mix = r.mix();
    const auto block = [&](size_t k) {
        return peakOf(mix, r.before[k], k + 1 < r.before.size() ? r.before[k + 1] : mix.size() / 2);
    };
    EXPECT_NEAR(block(0), 8000, 2);
    // Each frame takes its speed factor off the remaining 30 frames, and plays at the
    // remaining share of the setting's level; at 0 the music is gone.
    float remaining = 30.0f;
    for (size_t k = 1; k < 40; ++k) {
        remaining -= r.speed[k];
        const double want = remaining > 0 ? 8000.0 * remaining / 30 : 0.0;
        EXPECT_NEAR(block(k), want, 2) << k;
    }
    EXPECT_FALSE(r.t.engine->game.sound.music[0].holdsSound());
}

TEST(SoundMix, DamagedSoundsPlayNothingAndTheScriptGoesOn) {
    MixRun r(
        "#SetSoundInit(2)#SoundCh(0,bad.wav)#SoundCh(1,bad.ogg)#Music(bad.mp3)"
        "#SetNumber(done=1)#Click");
    // A RIFF header whose samples are missing, Ogg bytes that are noise, an empty MP3.
    r.t.game.file("SOUND/bad.wav", toneWave(0.1, 1000).substr(0, 30));
    r.t.game.file("bad.ogg", std::string(300, 'x'));
    r.t.game.file("bad.mp3", "");
    ASSERT_TRUE(r.t.start());
    EXPECT_EQ(r.until("done"), 0);
    r.frames(5);
    EXPECT_EQ(peakOf(r.mix(), 0, r.mix().size() / 2), 0);
    EXPECT_EQ(host().fatalError, 0);
}

}  // namespace
}  // namespace tov::test
