// The sound commands: channels, groups and their round robin, volumes, stopping and waiting.
#include <gtest/gtest.h>

#include "support/sound_fixture.h"

namespace tov::test {
namespace {

TEST(SoundChannels, GroupRoundRobinTakesTheChannelsInTurnAndAvoidsRunningLoops) {
    SoundHarness s;
    for (const char* n : {"a.wav", "b.wav", "c.wav", "d.wav", "e.wav"}) s.wave(n);
    // Two channels in group 1: the third sound reuses the first channel.
    ASSERT_TRUE(
        s.h.start("#SetSoundInit(3)#SetSoundChGr(0,1)#SetSoundChGr(2,1)"
                  "#SoundGr(1,a.wav)#SoundGr(1,b.wav)#SoundGr(1,c.wav)"));
    s.h.run(3);
    ASSERT_EQ(s.rec().count(3), 3);
    const std::vector<uint32_t> played = s.rec().played();
    EXPECT_EQ(played[0], played[2]);
    EXPECT_NE(played[0], played[1]);
    EXPECT_EQ(s.handleOf(0), played[2]);
    EXPECT_EQ(s.handleOf(2), played[1]);
    EXPECT_EQ(s.handleOf(1), 0u);

    // Three channels in group 1, a loop in the first: after the third sound the round robin
    // passes over the loop and takes the free second channel.
    SoundHarness t;
    for (const char* n : {"a.wav", "b.wav", "c.wav", "d.wav"}) t.wave(n);
    ASSERT_TRUE(
        t.h.start("#SetSoundInit(3)#SetSoundChGr(0,1)#SetSoundChGr(1,1)"
                  "#SetSoundChGr(2,1)#SoundGr(1,a.wav,LOOP)#SoundGr(1,b.wav)"
                  "#SoundGr(1,c.wav)#SoundGr(1,d.wav)"));
    t.h.run(3);
    ASSERT_EQ(t.rec().count(3), 4);
    EXPECT_EQ(t.rec().played()[3], t.handleOf(1));
    EXPECT_TRUE(t.sound.channels[0].slotFlags & kSlotStarted);
}

TEST(SoundChannels, WrongNumbersAreCommandErrors) {
    const char* cases[] = {"#SetSoundInit(64)",
                           "#SetSoundInit(0)",
                           "#SetSoundInit(2)#SoundCh(2,a.wav)",
                           "#SetSoundInit(2)#SetSoundChGr(0,16)",
                           "#SetSoundInit(2)#SetSoundChGr(2,0)",
                           "#SoundGr(16,a.wav)",
                           "#SetSoundInit(2)#PlayCh(5)",
                           "#Sound",
                           "#WaitSound(NOTHING)"};
    for (const char* script : cases) {
        SoundHarness s;
        s.wave("a.wav");
        ASSERT_TRUE(s.h.start(script));
        s.h.run(2);
        EXPECT_EQ(host().fatalError, 2) << script;
    }
    SoundHarness ok;
    ASSERT_TRUE(ok.h.start("#SetSoundInit(63)#SetNumber(done=1)"));
    ok.h.run(2);
    EXPECT_EQ(ok.h.show("done"), "i:1");
}

TEST(SoundChannels, WithoutASoundSystemEveryCommandSucceeds) {
    SoundHarness s(false);
    s.wave("a.wav");
    ASSERT_TRUE(
        s.h.start("#Sound(a.wav,WAIT)#SoundGr(3,a.wav)#StopSound#WaitSound(SE)"
                  "#PlayCh(-1)#Music(a.wav)#SetNumber(done=1)"));
    s.h.run(3);
    EXPECT_EQ(s.h.show("done"), "i:1");
    EXPECT_EQ(host().fatalError, 0);
}

TEST(SoundVolumes, EffectiveVolumeIsSettingTimesBaseVolume) {
    SoundHarness s;
    s.wave("a.wav");
    ASSERT_TRUE(s.h.start("#SetSoundInit(2)#SetSndVolCh(0,0.5)#SoundCh(0,a.wav)"));
    s.h.run(2);
    ASSERT_NE(s.rec().lastOf(10), nullptr);
    EXPECT_FLOAT_EQ(s.rec().lastOf(10)->volume, 0.25f);

    // The setting acts at once on what holds a sound; the base volume is clamped.
    SetEffectVolume(s.sound, 1.0f);
    EXPECT_FLOAT_EQ(s.rec().lastOf(10)->volume, 0.5f);
    for (auto [given, stored] : {std::pair{"1.5", 1.0f}, {"-1", 0.0f}, {"0.3", 0.3f}}) {
        SoundHarness t;
        ASSERT_TRUE(t.h.start(std::string("#SetSoundInit(2)#SetSndVolCh(1,") + given + ")"));
        t.h.run(2);
        EXPECT_FLOAT_EQ(t.sound.channels[1].baseVolume, stored) << given;
    }

    // A group's volume reaches its channels only.
    SoundHarness g;
    ASSERT_TRUE(g.h.start("#SetSoundInit(3)#SetSoundChGr(1,2)#SetSndVolGr(2,0.25)"));
    g.h.run(2);
    EXPECT_FLOAT_EQ(g.sound.channels[0].baseVolume, 1.0f);
    EXPECT_FLOAT_EQ(g.sound.channels[1].baseVolume, 0.25f);
}

TEST(SoundVolumes, ZeroEffectVolumeStartsOnlyLoopsSilently) {
    SoundHarness s;
    s.wave("a.wav");
    s.wave("b.wav");
    s.setVolume("SEVOLUME", 0.0f);
    ASSERT_TRUE(s.h.start("#SetSoundInit(2)#SoundCh(0,a.wav)#SoundCh(1,b.wav,LOOP)"));
    s.h.run(2);
    ASSERT_EQ(s.rec().played().size(), 1u);
    EXPECT_EQ(s.rec().played()[0], s.handleOf(1));
    EXPECT_FLOAT_EQ(s.rec().lastOf(10)->volume, 0.0f);
    // The loop carries the codec word's loop bit: a PCM wave is 1, looping 0x101.
    EXPECT_EQ(s.rec().lastOf(100)->codec, 0x101);
}

TEST(SoundVolumes, InactiveProgramMutesAndRestores) {
    SoundHarness s;
    s.wave("a.wav");
    ASSERT_TRUE(s.h.start("#SetSoundInit(1)#SoundCh(0,a.wav,LOOP)"));
    s.h.run(2);
    MuteAll(s.sound);
    EXPECT_FLOAT_EQ(s.rec().lastOf(10)->volume, 0.0f);
    // While inactive a new setting gives 0 too.
    SetEffectVolume(s.sound, 0.8f);
    EXPECT_FLOAT_EQ(s.rec().lastOf(10)->volume, 0.0f);
    RestoreVolumes(s.sound);
    EXPECT_FLOAT_EQ(s.rec().lastOf(10)->volume, 0.5f);
}

TEST(SoundStop, OptionsChooseWhatStops) {
    struct Case {
        const char* stop;
        std::vector<int> stopped;  // channels that got Control 4
    } cases[] = {
        {"#StopSound(SE|NOLOOP)", {0, 2}}, {"#StopSound(NOLOOP)", {0, 2}},
        {"#StopSound(LOOP)", {1}},         {"#StopSound(VOICE)", {}},
        {"#StopSound(LOOP|SE)", {1}},      {"#StopSound(SECH,0)", {0}},
        {"#StopSound(SEGROUP,3)", {2}},    {"#StopSound", {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SoundHarness s;
        for (const char* n : {"a.wav", "b.wav", "c.wav"}) s.wave(n);
        ASSERT_TRUE(s.h.start(std::string("#SetSoundInit(3)#SetSoundChGr(2,3)#SoundCh(0,a.wav)"
                                          "#SoundCh(1,b.wav,LOOP)#SoundCh(2,c.wav)") +
                              c.stop));
        s.h.run(2);
        std::vector<int> stopped;
        for (const SoundCall& call : s.rec().calls) {
            if (call.op != 4) continue;
            for (int ch = 0; ch < 3; ++ch)
                if (call.handle == s.handleOf(ch)) stopped.push_back(ch);
        }
        EXPECT_EQ(stopped, c.stopped) << c.stop;
        const bool loopStopped =
            std::find(c.stopped.begin(), c.stopped.end(), 1) != c.stopped.end();
        EXPECT_EQ((s.sound.channels[1].slotFlags & kSlotStarted) != 0, !loopStopped) << c.stop;
    }
}

TEST(SoundWait, WaitSoundAndWaitOptionRunUntilTheSoundEndsOrAClick) {
    SoundHarness s;
    s.wave("a.wav");
    ASSERT_TRUE(s.h.start("#SetSoundInit(2)#SoundCh(1,a.wav)#WaitSound(SECH,1)#SetNumber(x=1)"));
    EXPECT_EQ(s.h.runFrame(), 1);
    EXPECT_EQ(s.h.runFrame(), 1);
    EXPECT_EQ(s.h.var("x"), nullptr);
    s.rec().playing[s.handleOf(1)] = false;
    s.h.run(2);
    EXPECT_EQ(s.h.show("x"), "i:1");

    // The WAIT option: a click stops the sound and goes on.
    SoundHarness w;
    w.wave("a.wav");
    w.h.useMessageWindow();
    ASSERT_TRUE(w.h.start("#Sound(a.wav,VOICE|WAIT)#SetNumber(x=1)"));
    EXPECT_EQ(w.h.runFrame(), 1);
    EXPECT_TRUE(w.sound.voice.holdsSound());
    EXPECT_TRUE(w.text.voice->voicePlaying());
    w.h.clickAt(w.h.frame);
    w.h.run(2);
    EXPECT_EQ(w.h.show("x"), "i:1");
    EXPECT_EQ(w.rec().lastOf(4)->handle, w.sound.voice.record.handle);

    // In a skip mode the voice stops and the script goes on at once.
    SoundHarness k;
    k.wave("a.wav");
    k.h.useMessageWindow();
    k.h.state.skipMode = 1;
    ASSERT_TRUE(k.h.start("#Sound(a.wav,VOICE|WAIT|MUST)#SetNumber(x=1)"));
    k.h.run(2);
    EXPECT_EQ(k.h.show("x"), "i:1");
    EXPECT_EQ(k.rec().lastOf(4)->handle, k.sound.voice.record.handle);
}

// The backlog's voice replay loads the voice onto the voice slot and plays it at the volume it
// is given; closing the backlog stops it.
TEST(SoundVoice, TheBacklogReplaysAVoiceOnTheVoiceSlot) {
    SoundHarness s;
    s.wave("v1.wav");
    s.h.useMessageWindow();
    ASSERT_TRUE(s.text.voices == &s.sound.backlogVoiceLink);
    s.text.voices->playVoice("v1.wav", 0.5f);
    ASSERT_TRUE(s.sound.voice.holdsSound());
    EXPECT_TRUE(s.text.voice->voicePlaying());
    EXPECT_EQ(s.rec().played().back(), s.sound.voice.record.handle);
    ASSERT_TRUE(s.rec().lastOf(10));
    EXPECT_FLOAT_EQ(s.rec().lastOf(10)->volume, 0.5f);
    s.text.voices->stopVoice();
    EXPECT_EQ(s.rec().lastOf(4)->handle, s.sound.voice.record.handle);
    s.text.voices->playVoice("missing.wav", 1.0f);  // nothing to play: nothing happens
}

TEST(SoundWait, SoundSkipSettingDropsVoicesWhileSkipping) {
    SoundHarness s;
    s.wave("a.wav");
    s.h.useMessageWindow();
    s.h.state.skipMode = 1;
    s.h.state.skipOptions = 0x40;
    ASSERT_TRUE(s.h.start("#Sound(a.wav,VOICE)#SetSoundInit(1)#SoundCh(0,a.wav,LOOP)"));
    s.h.run(2);
    // The voice was never loaded; the loop plays.
    EXPECT_FALSE(s.sound.voice.holdsSound());
    EXPECT_EQ(s.rec().played().size(), 1u);
}

TEST(SoundActions, ActionSoundsKeepOneSlotPerNameAndFollowGroupZero) {
    SoundHarness s;
    s.wave("a.wav");
    s.sound.actionLink.soundStep("a.wav", true);
    s.sound.actionLink.soundStep("a.wav", true);
    s.sound.actionLink.soundStep("missing.wav", true);
    EXPECT_EQ(s.rec().count(100), 1);  // loaded once
    EXPECT_EQ(s.rec().count(3), 2);    // played twice
    ASSERT_EQ(s.sound.owned.size(), 1u);
    EXPECT_FLOAT_EQ(s.rec().lastOf(10)->volume, 0.5f);
    // Group 0's volume reaches the action's slot; a stop without a name stops it.
    ASSERT_TRUE(s.h.start("#SetSndVolGr(0,0.5)"));
    s.h.run(1);
    EXPECT_FLOAT_EQ(s.rec().lastOf(10)->volume, 0.25f);
    s.sound.actionLink.soundStep("", false);
    EXPECT_EQ(s.rec().lastOf(4)->handle, s.sound.owned[0]->record.handle);
}

TEST(Music, PlayStopFadeAndInfo) {
    SoundHarness s;
    s.file("bgm.ogg");
    ASSERT_TRUE(s.h.start("#SetNumber(n=0)#SetNumber(p=0)#Music(bgm.ogg,7)#GetPlayMusicInfo(n,p)"));
    s.h.run(2);
    EXPECT_EQ(s.h.show("n"), "s:bgm.ogg");
    EXPECT_EQ(s.h.show("p"), "i:7");
    EXPECT_EQ(s.rec().count(102), 1);
    EXPECT_EQ(s.rec().lastOf(102)->codec, 5);
    EXPECT_FLOAT_EQ(s.rec().lastOf(10)->volume, 0.5f);

    // The music that plays already is kept: volume and play again, no new load.
    ASSERT_TRUE(s.h.start("#Music(bgm.ogg)#StopMusic(0)#GetPlayMusicInfo(n,p)"));
    s.h.run(2);
    EXPECT_EQ(s.rec().count(102), 1);
    EXPECT_EQ(s.rec().count(12), 2);
    EXPECT_EQ(s.h.show("n"), "s:NULL");
    EXPECT_TRUE(s.sound.music[0].holdsSound());  // stopped, still loaded

    ASSERT_TRUE(s.h.start("#StopMusic"));
    s.h.run(2);
    EXPECT_FALSE(s.sound.music[0].holdsSound());
    EXPECT_EQ(s.rec().count(103), 1);

    // A missing file: nothing plays, no error.
    ASSERT_TRUE(s.h.start("#Music(none.ogg)#SetNumber(done=1)"));
    s.h.run(2);
    EXPECT_EQ(s.h.show("done"), "i:1");
    EXPECT_EQ(host().fatalError, 0);
}

TEST(Music, FadeOutFallsByTheRemainingShareAndReleasesAtTheEnd) {
    SoundHarness s;
    s.file("bgm.ogg");
    ASSERT_TRUE(
        s.h.start("#SetNumber(n=0)#SetNumber(p=0)#Music(bgm.ogg)#FadeOutMusic(2,4)"
                  "#FadeOutMusic(0,100)#GetPlayMusicInfo(n,p)"));
    s.h.run(4);
    EXPECT_EQ(s.h.show("n"), "s:NULL");  // during a fade-out
    std::vector<float> volumes;
    for (int f = 0; f < 6; ++f) {
        StepMusicFade(s.sound, 1.0f);
        if (s.sound.music[0].holdsSound())
            volumes.push_back(s.sound.music[0].record.sizeOrVolume.volume);
    }
    // One frame uses up the delay's rest above one frame, then 3/4, 2/4, 1/4 of the setting,
    // then the music is released (the second fade was ignored).
    ASSERT_EQ(volumes.size(), 4u);
    EXPECT_FLOAT_EQ(volumes[0], 0.5f);
    EXPECT_FLOAT_EQ(volumes[1], 0.5f * 3 / 4);
    EXPECT_FLOAT_EQ(volumes[2], 0.5f * 2 / 4);
    EXPECT_FLOAT_EQ(volumes[3], 0.5f * 1 / 4);
    EXPECT_FALSE(s.sound.music[0].holdsSound());
    EXPECT_EQ(s.sound.fade.state, 0u);

    // Delay 0, duration 0: released at the next frame.
    ASSERT_TRUE(s.h.start("#Music(bgm.ogg)#FadeOutMusic(0,0)"));
    s.h.run(1);
    EXPECT_TRUE(s.sound.music[0].holdsSound());
    StepMusicFade(s.sound, 1.0f);
    EXPECT_FALSE(s.sound.music[0].holdsSound());

    // While inactive new music has volume 0.
    MuteAll(s.sound);
    ASSERT_TRUE(s.h.start("#Music(bgm.ogg)"));
    s.h.run(1);
    EXPECT_FLOAT_EQ(s.rec().lastOf(10)->volume, 0.0f);
}

}  // namespace
}  // namespace tov::test
