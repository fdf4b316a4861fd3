// The click and auto-mode waits that the text commands share.
#include "script/waits.h"

#include "base/host.h"
#include "script/interpreter.h"
#include "script/script_state.h"

namespace tov {

namespace {

bool clickSeen(const ScriptState& state) {
    const MessageWindowLink& w = state.messageWindow;
    return w.window && w.clickSeen && w.clickSeen(w.window);
}

int32_t revealed(const ScriptState& state) {
    const MessageWindowLink& w = state.messageWindow;
    return w.revealedCount ? w.revealedCount(w.window) : 0;
}

}  // namespace

int AutoWaitPending(ScriptState& state) {
    if (state.skipMode != 2) {
        state.autoTimer = -1.0f;
        return 1;
    }
    const FrameTimer& timer = host().frameTimer;
    float frameMs = timer.frameMs > 0 ? timer.frameMs : 1000.0f / 60.0f;
    const MessageWindowLink& w = state.messageWindow;
    if (state.autoTimer == -1.0f) {
        if (w.window) {
            uint32_t n = static_cast<uint32_t>(revealed(state) - state.autoTextLength);
            uint32_t ms = (n * state.autoWait) / 2;
            float frames = static_cast<float>(ms) / frameMs;
            float low = static_cast<float>(state.autoMin) / frameMs;
            float high = static_cast<float>(state.autoMax) / frameMs;
            if (frames < low) frames = low;
            if (frames > high) frames = high;
            state.autoTimer = frames;
        } else {
            state.autoTimer =
                static_cast<float>(state.autoMin + (state.autoMax - state.autoMin) / 2) / frameMs;
        }
    }
    state.autoTimer -= timer.appSpeed;
    if (w.window && w.voicePlaying && w.voicePlaying(w.window)) return 1;
    if (state.autoTimer > 0.0f) return 1;
    state.autoTimer = -1.0f;
    if (w.window) state.autoTextLength = revealed(state);
    return 0;
}

int ClickWait(ScriptState& state) {
    if ((state.skipMode & 1) || clickSeen(state) || AutoWaitPending(state) == 0) return 0;
    return ReadSkipActive(state) ? 0 : 1;
}

int ClickOnlyWait(ScriptState& state) {
    if (clickSeen(state)) return 0;
    return ReadSkipActive(state) ? 0 : 1;
}

}  // namespace tov
