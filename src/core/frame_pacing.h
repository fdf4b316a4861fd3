// Frame pacing: the sleep to the nominal frame time and the 64-frame speed measurement.
#pragma once

#include <cstdint>

#include "base/frame_timer.h"

namespace tov {

// What the pacing step reaches outside the timer.
struct PaceListener {
    virtual ~PaceListener() = default;
    // Publishes the speed factor as the system variable "AppSpeed".
    virtual void publishSpeed(float speed) = 0;
    // Feeds the sound streams once per frame.
    virtual void updateSound() = 0;
};

// The pacing step of a frame on the millisecond clock (platform::nowMs, platform::sleepMs).
// 1 when the frame is to be composed and drawn, 0 while the timer's pause runs. The timer must
// have a frame rate set (frameMs > 0); a zero frameMs counts as 60 frames per second.
int paceFrame(FrameTimer& timer, PaceListener& listener);

}  // namespace tov
