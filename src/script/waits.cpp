// The click and auto-mode waits that the text commands share.
#include "script/waits.h"

#include "base/host.h"
#include "script/interpreter.h"
#include "script/script_state.h"

namespace tov {

namespace {

// The window is asked for a click only while it is present, so without a message window the result
// is false.
bool clickSeen(const ScriptState& state) {
    const MessageWindowPort& w = *state.ports.messageWindow;
    return w.present() && w.clickSeen();
}

int32_t revealed(const ScriptState& state) {
    return state.ports.messageWindow->revealedCount();
}

}  // namespace

// autoTimer counts down in frames, and -1 means that no delay is set up yet. Any skipMode other
// than 2 puts it back to -1, so auto mode starts with a fresh delay.
int AutoWaitPending(ScriptState& state) {
    if (state.skipMode != 2) {
        state.autoTimer = -1.0f;
        return 1;
    }
    const FrameTimer& timer = host().frameTimer;
    float frameMs = timer.frameMs > 0 ? timer.frameMs : 1000.0f / 60.0f;
    const MessageWindowPort& w = *state.ports.messageWindow;
    if (state.autoTimer == -1.0f) {
        if (w.present()) {
            uint32_t n = static_cast<uint32_t>(revealed(state) - state.autoTextLength);
            // Half of autoWait milliseconds for each unit of text: 40 new units at an autoWait of
            // 50 give 1000 ms, about 60 frames of 16.67 ms.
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
    // A playing voice holds the wait even when the countdown has run out.
    if (w.present() && w.voicePlaying()) return 1;
    if (state.autoTimer > 0.0f) return 1;
    state.autoTimer = -1.0f;
    // The next delay counts only text revealed from here on.
    if (w.present()) state.autoTextLength = revealed(state);
    return 0;
}

// The tests run in this order so that the auto delay is stepped only when neither skip bit 0 nor a
// click has ended the wait.
int ClickWait(ScriptState& state) {
    if ((state.skipMode & 1) || clickSeen(state) || AutoWaitPending(state) == 0) return 0;
    return ReadSkipActive(state) ? 0 : 1;
}

int ClickOnlyWait(ScriptState& state) {
    if (clickSeen(state)) return 0;
    return ReadSkipActive(state) ? 0 : 1;
}

}  // namespace tov
