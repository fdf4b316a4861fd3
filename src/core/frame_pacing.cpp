// Frame pacing with the running mean over the last 64 frame intervals.
#include "core/frame_pacing.h"

#include <cmath>

#include "platform/platform.h"

namespace tov {

int paceFrame(FrameTimer& timer, PaceListener& listener) {
    if (timer.frameMs <= 0) timer.setFrameRate(60);
    const uint32_t now = platform::nowMs();
    if (timer.timingReset) {
        // The game stood still (messages, dialogs, loading): that stall is not a frame.
        timer.timingReset = 0;
        listener.publishSpeed(0.0f);
        timer.frameRatio = 1.0f;
        timer.appSpeed = 1.0f;
    } else {
        uint32_t elapsed = now - timer.lastTime;
        if (elapsed < timer.frameMsInt) {
            const uint32_t rest = timer.frameMsInt - elapsed;
            platform::sleepMs(rest);
            elapsed += rest;
            timer.lastTime -= rest;
        }
        timer.frameRatio = static_cast<float>(elapsed) / timer.frameMs;
        if (std::fabs(timer.averageRatio - timer.frameRatio) >= 3.0f) {
            // A frame three nominal durations away from the mean starts the measurement anew.
            timer.intervalSum = 0;
            timer.ringIndex = 0;
            for (uint32_t& slot : timer.intervals) slot = 0;
            timer.ringFilled = false;
        }
        timer.intervalSum += elapsed - timer.intervals[timer.ringIndex];
        timer.intervals[timer.ringIndex] = elapsed;
        ++timer.ringIndex;
        if (timer.ringFilled)
            timer.averageRatio = static_cast<float>(timer.intervalSum) / timer.window64Ms;
        else
            timer.averageRatio =
                static_cast<float>(timer.intervalSum / timer.ringIndex) / timer.frameMs;
        if (timer.ringIndex >= 64) {
            timer.ringFilled = true;
            timer.ringIndex = 0;
        }
        timer.appSpeed = timer.averageRatio;
        listener.publishSpeed(timer.appSpeed);
    }
    // The next interval is measured from the moment this frame goes on, after its sleep: taken
    // from before the sleep, the next frame would find its time already used up by this sleep
    // and skip its own, and frames would alternate between sleeping and not, at twice the rate.
    if (timer.pauseMs > 0) {
        timer.pauseMs -= static_cast<int32_t>(now - timer.lastTime);
        platform::sleepMs(timer.frameMsInt);
        timer.lastTime = platform::nowMs();
        listener.updateSound();
        return 0;
    }
    timer.lastTime = platform::nowMs();
    listener.updateSound();
    return 1;
}

}  // namespace tov
