// The frame timer: nominal frame timing and the measured speed factor shared by every subsystem.
#pragma once

#include <cstdint>

namespace tov {

struct FrameTimer {
    uint32_t lastTime = 0;
    uint32_t reserved = 0;
    float frameRatio = 0;
    float averageRatio = 0;
    float appSpeed = 0;  // speed factor near 1.0; 0 right after the frame rate was set
    uint32_t intervals[64] = {};
    uint32_t intervalSum = 0;
    float frameMs = 0;
    uint32_t frameMsInt = 0;
    float window64Ms = 0;
    int32_t pauseMs = 0;
    uint32_t ringIndex = 0;
    int32_t timingReset = 0;  // set by anything that stalled the game thread
    bool ringFilled = false;

    // fps <= 0 is the caller's to refuse; here it would divide by zero, so it is taken as 60.
    void setFrameRate(int fps) {
        if (fps <= 0) fps = 60;
        frameMs = 1000.0f / static_cast<float>(fps);
        frameMsInt = static_cast<uint32_t>(frameMs);
        appSpeed = 0;
        window64Ms = 64000.0f / static_cast<float>(fps);
    }
    void setFrameDuration(float ms) {
        frameMs = ms;
        frameMsInt = ms > 0 ? static_cast<uint32_t>(ms) : 0;
        appSpeed = 0;
        window64Ms = ms * 64.0f;
    }
};

}  // namespace tov
