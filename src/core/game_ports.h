// The calls the frame and the settings make into subsystems that are not part of this build
// yet, each behind a small interface with a null implementation (the default). The subsystem
// that lands implements its interface, or the core calls it directly.
#pragma once

#include <cstdint>

namespace tov {

// Sound as the frame, the window and the settings reach it.
struct SoundPort {
    virtual ~SoundPort() = default;
    // While the window is inactive, and after.
    virtual void pause() = 0;
    virtual void resume() = 0;
    // Feeds the streams once per frame.
    virtual void update() = 0;
    // Skipping stops the voice and the sounds.
    virtual void stopVoiceAndSounds() = 0;
    // The voice volume on the message window's voice slot.
    virtual void setVoiceVolume(float volume) = 0;
};

// The backlog's text ring.
struct BacklogPort {
    virtual ~BacklogPort() = default;
    // Writes the ring to the debug log (F9).
    virtual void writeLog() = 0;
};

SoundPort& nullSound();
BacklogPort& nullBacklog();

// The game's ports; never null.
struct GamePorts {
    SoundPort* sound = &nullSound();
    BacklogPort* backlog = &nullBacklog();
};

}  // namespace tov
