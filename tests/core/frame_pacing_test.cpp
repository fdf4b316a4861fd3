// Frame pacing on the virtual clock: the sleep to the nominal frame, the 64-frame mean and the
// "AppSpeed" it publishes, stalls, the restart rule and the pause.
#include <gtest/gtest.h>

#include <vector>

#include "core/frame_pacing.h"
#include "platform/platform.h"

namespace tov {
namespace {

std::vector<float> gPublished;
int gSoundUpdates = 0;

struct RecordingListener final : PaceListener {
    void publishSpeed(float v) override { gPublished.push_back(v); }
    void updateSound() override { ++gSoundUpdates; }
};

struct Pacing : ::testing::Test {
    void SetUp() override {
        platform::useVirtualClock(true);
        gPublished.clear();
        gSoundUpdates = 0;
        timer.setFrameRate(60);
    }
    void TearDown() override { platform::useVirtualClock(false); }

    // One pacing step after a frame that took ms of work.
    int frameTaking(uint32_t ms) {
        platform::advanceVirtualClock(ms);
        return paceFrame(timer, hooks);
    }

    FrameTimer timer;
    RecordingListener hooks;
};

TEST_F(Pacing, SixtyFramesPerSecondGivesTheNominalFigures) {
    EXPECT_FLOAT_EQ(timer.frameMs, 1000.0f / 60.0f);
    EXPECT_EQ(timer.frameMsInt, 16u);
    EXPECT_FLOAT_EQ(timer.window64Ms, 64000.0f / 60.0f);
    EXPECT_EQ(timer.appSpeed, 0.0f);
}

TEST_F(Pacing, ShortFrameSleepsToTheNominalDurationAndCountsTheSleep) {
    timer.lastTime = platform::nowMs();
    const uint32_t before = platform::nowMs();
    EXPECT_EQ(frameTaking(5), 1);
    EXPECT_EQ(platform::nowMs() - before, 16u);  // 5 of work, 11 of sleep
    EXPECT_EQ(timer.intervals[0], 16u);
    EXPECT_FLOAT_EQ(timer.frameRatio, 16.0f / timer.frameMs);
    ASSERT_EQ(gPublished.size(), 1u);
    EXPECT_FLOAT_EQ(gPublished[0], 16.0f / timer.frameMs);
    EXPECT_EQ(gSoundUpdates, 1);
}

TEST_F(Pacing, LightFramesRunAtTheNominalRateNotFaster) {
    // Each frame does 2 ms of work; sixty of them must take about sixty nominal durations. (Taking
    // the next interval from before the sleep would let every second frame skip its sleep.)
    timer.lastTime = platform::nowMs();
    const uint32_t start = platform::nowMs();
    for (int i = 0; i < 60; ++i) frameTaking(2);
    EXPECT_GE(platform::nowMs() - start, 60u * 16u);
    EXPECT_LE(platform::nowMs() - start, 60u * 17u);
    EXPECT_NEAR(timer.appSpeed, 16.0f / timer.frameMs, 0.01f);
}

TEST_F(Pacing, FirstFrameAfterAStallPublishesZeroAndUsesRatioOne) {
    frameTaking(16);
    timer.timingReset = 1;
    EXPECT_EQ(frameTaking(500), 1);
    EXPECT_EQ(timer.timingReset, 0);
    EXPECT_FLOAT_EQ(timer.frameRatio, 1.0f);
    EXPECT_FLOAT_EQ(timer.appSpeed, 1.0f);
    EXPECT_EQ(gPublished.back(), 0.0f);
    // The stalled interval went into no measurement.
    EXPECT_EQ(timer.ringIndex, 1u);
}

TEST_F(Pacing, FewerThan64FramesUseTheIntegerQuotientOfSumAndCount) {
    timer.lastTime = platform::nowMs();
    frameTaking(16);
    frameTaking(17);
    frameTaking(17);
    // (16 + 17 + 17) / 3 = 16 in integers, then divided by 16.666...
    EXPECT_FLOAT_EQ(timer.averageRatio, 16.0f / timer.frameMs);
    EXPECT_FLOAT_EQ(timer.appSpeed, timer.averageRatio);
}

TEST_F(Pacing, AFullRingUsesTheSumOverThe64FrameWindow) {
    timer.lastTime = platform::nowMs();
    for (int i = 0; i < 64; ++i) frameTaking(i % 3 == 0 ? 16 : 17);
    EXPECT_TRUE(timer.ringFilled);
    EXPECT_EQ(timer.ringIndex, 0u);
    frameTaking(17);
    EXPECT_FLOAT_EQ(timer.averageRatio, static_cast<float>(timer.intervalSum) / timer.window64Ms);
    uint32_t sum = 0;
    for (uint32_t v : timer.intervals) sum += v;
    EXPECT_EQ(sum, timer.intervalSum);
}

TEST_F(Pacing, AFrameThreeDurationsFromTheMeanRestartsTheMeasurement) {
    timer.lastTime = platform::nowMs();
    for (int i = 0; i < 10; ++i) frameTaking(17);
    ASSERT_NEAR(timer.averageRatio, 1.0f, 0.05f);
    frameTaking(77);  // ratio 4.6, three or more away from the mean of ~1.0
    EXPECT_EQ(timer.ringIndex, 1u);
    EXPECT_EQ(timer.intervalSum, 77u);
    EXPECT_FLOAT_EQ(timer.averageRatio, 77.0f / timer.frameMs);
    // And back: a normal frame is three away from that mean again.
    frameTaking(17);
    EXPECT_EQ(timer.ringIndex, 1u);
    EXPECT_EQ(timer.intervalSum, 17u);
}

TEST_F(Pacing, SlightlySlowFramesKeepTheirHistory) {
    timer.lastTime = platform::nowMs();
    for (int i = 0; i < 5; ++i) frameTaking(17);
    frameTaking(40);  // ratio 2.4: less than three away
    EXPECT_EQ(timer.ringIndex, 6u);
}

TEST_F(Pacing, WhilePausedFramesAreSkippedAndEachSleepsOneFrame) {
    timer.lastTime = platform::nowMs();
    frameTaking(16);
    timer.pauseMs = 30;
    int skipped = 0;
    for (int i = 0; i < 10 && timer.pauseMs > 0; ++i) {
        const uint32_t before = platform::nowMs();
        if (paceFrame(timer, hooks) == 0) ++skipped;
        EXPECT_GE(platform::nowMs() - before, 16u);
    }
    EXPECT_GE(skipped, 1);
    EXPECT_LE(timer.pauseMs, 0);
    EXPECT_EQ(frameTaking(0), 1);
}

}  // namespace
}  // namespace tov
